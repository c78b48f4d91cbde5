// The career record's own fields: flags, the message queue, the chosen team, series, cars and
// courses, the race slots and the packed best positions.
#include "game/career/career_state_accessors.h"

#include <cstdio>

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_layout.h"
#include "game/career/course_series.h"
#include "game/career/game_tables.h"
#include "game/frontend/frontend_words.h"
#include "game/module_lists.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Kind given to messages from career_push_message. It lies just beyond 3 to 6, the kinds that the
// end-of-race code adds itself.
constexpr int32_t kMessageKindTeam = 7;
constexpr int32_t kSecondSetSeriesIds = 8;  // ids 10-17; 18 and 19 are not looked at

// Capped so that a bad car index asked for again and again does not fill the log.
recomp::CappedWarning warn_car_index(4);

// Address of the i-th record in an array, with no bounds check. The cast makes a negative index
// wrap to an address before the array: -1 gives base - bytes.
uint32_t nth(uint32_t base, uint32_t bytes, int32_t i) { return base + bytes * static_cast<uint32_t>(i); }
uint32_t team_at(uint32_t c, int32_t i) { return nth(c + career::kTeams, career_team::kBytes, i); }
uint32_t car_at(uint32_t c, int32_t i) { return nth(c + career::kCars, career_car::kBytes, i); }
uint32_t course_at(uint32_t c, int32_t i) { return nth(c + career::kCourses, career_course::kBytes, i); }
// Series ids count from the first set whatever set is active.
uint32_t series_by_id(uint32_t c, int32_t id) { return nth(c + career::kFirstSetSeries, career_series::kBytes, id); }
// Here i counts within the active set, and a non-zero selector means the first set. Index 3 is
// series id 3 with the first set active and id 13 with the second.
uint32_t active_series(const uint8_t* rdram, uint32_t c, int32_t i) {
    const bool first_set = load_u32(rdram, frontend_words::kSeriesSetSelector) != 0;
    return nth(c + (first_set ? career::kFirstSetSeries : career::kSecondSetSeries), career_series::kBytes, i);
}
// A slot starts with the index of its car and holds its points at kSlotPoints. Both are found by
// slot number, not by place.
uint32_t slot_at(uint32_t c, int32_t slot) { return nth(c + career::kSlots, career::kSlotBytes, slot); }
// Turns a place into a slot number through one of the order lists, either the standings or the
// grid. The slot then has to be looked up separately.
int32_t slot_in_order(const uint8_t* rdram, uint32_t c, uint32_t order, int32_t p) { return word(rdram, nth(c + order, 4, p)); }

void return_addr(CpuContext* ctx, uint32_t addr) { return_u32_sign_extended(ctx, addr); }
// Goes from place to slot, from slot to car index, and from there to the car's address. If place 0
// holds slot 3 and slot 3 holds car 12, the answer is the address of car 12.
void return_slot_car(uint8_t* rdram, CpuContext* ctx, uint32_t order) {
    const uint32_t c = record(rdram, ctx);
    const int32_t slot = slot_in_order(rdram, c, order, arg_s32(rdram, ctx, 1));
    return_addr(ctx, car_at(c, word(rdram, slot_at(c, slot))));
}
// A message is a value word followed by a kind word at + 4, the same layout that the end-of-race
// code writes.
uint32_t message_at(uint32_t c, int32_t i) { return nth(c + career::kMessages, career::kMessageBytes, i); }

}  // namespace

void career_get_reset_flag(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kResetFlag); }
// Bound to two console addresses in the table below, because both need the same store.
void career_clear_race_end_code(uint8_t* rdram, CpuContext* ctx) { store_byte(rdram, ctx, career::kRaceEndCode, 0); }
void career_set_team3_state_done(uint8_t* rdram, CpuContext* ctx) { store_byte(rdram, ctx, career::kTeam3State, 2); }
void career_get_team4_flag(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kTeam4Flag); }
void career_get_team3_state(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kTeam3State); }
void career_get_second_set_opened(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kSecondSetOpened); }
void career_set_second_set_opened(uint8_t* rdram, CpuContext* ctx) { store_byte_arg(rdram, ctx, career::kSecondSetOpened); }
void career_get_rival_race_flag(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kRivalRace); }

// Stops at the first unlocked series it finds. career_select_series_set uses the answer to decide
// whether the second set may be shown at all.
void career_any_second_set_series_unlocked(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    for (int32_t k = 0; k < kSecondSetSeriesIds; k++) {
        if (load_u8(rdram, series_by_id(c, career::kSeriesPerSet + k) + career_series::kUnlocked) != 0) {
            return_s32(ctx, 1);
            return;
        }
    }
    return_s32(ctx, 0);
}
// Tests the teams' own unlocked bytes from the second set's first team to the last team. An
// unlocked car does not count here while its team is still closed.
void career_any_second_set_team_unlocked(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    for (int32_t t = career::kFirstSecondSetTeam; t < career::kTeamCount; t++) {
        if (load_u8(rdram, team_at(c, t) + career_team::kUnlocked) != 0) {
            return_s32(ctx, 1);
            return;
        }
    }
    return_s32(ctx, 0);
}

// career_update_course_records hands out this field as the holder's name, so whatever is here when
// a record falls is what the course is given.
void career_set_record_name(uint8_t* rdram, CpuContext* ctx) {
    copy_name12(rdram, record(rdram, ctx) + career::kRecordName, arg_word(rdram, ctx, 1));
}
void career_get_record_name(uint8_t* rdram, CpuContext* ctx) { return_addr(ctx, record(rdram, ctx) + career::kRecordName); }
void career_get_restart_credits(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career::kRestartCredits); }
// Values of 10 and above are refused before the option is looked at, so 12 changes nothing. An
// accepted value is stored as it is, or as 9 when kOptionC is set: 3 gives 3 without the option
// and 9 with it.
void career_set_restart_credits(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const int32_t n = arg_s32(rdram, ctx, 1);
    if (n >= 10) return;
    put_word(rdram, c + career::kRestartCredits, load_u8(rdram, c + career::kOptionC) != 0 ? 9 : n);
}

// The queue holds eight messages; the words after it are the cursor and the record name, so a push
// onto a full queue is refused.
void career_push_message(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const int32_t count = word(rdram, c + career::kMessageCount);
    // The lower bound matters as much as the upper one: a negative count would place the message
    // in front of the queue.
    if (count < 0 || count >= career::kMessageSlots) return;
    put_word(rdram, message_at(c, count), arg_s32(rdram, ctx, 1));
    put_word(rdram, message_at(c, count) + 4, kMessageKindTeam);
    // The count rises after both words are written, so it covers complete messages.
    put_word(rdram, c + career::kMessageCount, count + 1);
}
void career_get_message_count(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career::kMessageCount); }
// Messages not yet read: with five queued and the cursor at 2, three are left. Once
// career_next_message has passed the last one, both numbers are zero and so is the answer.
void career_pending_message_count(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    return_s32(ctx, word(rdram, c + career::kMessageCount) - word(rdram, c + career::kMessageCursor));
}
// Reads the message under the cursor without moving it. An empty queue is not detected and would
// give whatever the first entry last held, so callers check the pending count first.
void career_get_message_value(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    return_s32(ctx, word(rdram, message_at(c, word(rdram, c + career::kMessageCursor))));
}
// Reads the second word of the same message as career_get_message_value, so the two belong
// together until career_next_message is called.
void career_get_message_kind(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    return_s32(ctx, word(rdram, message_at(c, word(rdram, c + career::kMessageCursor)) + 4));
}
// Moves to the next message, or empties the queue after the last one so that new messages start at
// entry 0 again. With three messages, cursor 1 becomes 2, and the next call finds 3 >= 3 and
// clears both words. Calling it on an empty queue leaves it empty.
void career_next_message(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const int32_t cursor = word(rdram, c + career::kMessageCursor) + 1;
    if (cursor >= word(rdram, c + career::kMessageCount)) {
        put_word(rdram, c + career::kMessageCursor, 0);
        put_word(rdram, c + career::kMessageCount, 0);
    } else {
        put_word(rdram, c + career::kMessageCursor, cursor);
    }
}

// The field holds the address of a car record, which career_record_race_result passes straight to
// the car functions. The selected car, by contrast, is kept as an index.
void career_get_chosen_car(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career::kChosenCar); }
void career_is_loaded(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kLoaded); }
void career_set_loaded(uint8_t* rdram, CpuContext* ctx) { store_byte_arg(rdram, ctx, career::kLoaded); }
// Seven teams belong to the first set and eight to the second, which together make up the fifteen
// rosters in career_records.cpp.
void career_get_team_set_size(uint8_t* rdram, CpuContext* ctx) {
    return_s32(ctx, load_u32(rdram, frontend_words::kSeriesSetSelector) != 0 ? 7 : 8);
}
// Answers with the id stored in the team's record, where career_get_current_team gives the
// record's address.
void career_get_current_team_id(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    return_s32(ctx, word(rdram, team_at(c, word(rdram, c + career::kCurrentTeam)) + career_team::kId));
}
// The address points into the career record itself, so a caller that writes through it, as
// career_record_race_result does with the level, changes the career.
void career_get_current_team(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    return_addr(ctx, team_at(c, word(rdram, c + career::kCurrentTeam)));
}
void career_set_current_team_index(uint8_t* rdram, CpuContext* ctx) { store_word_arg(rdram, ctx, career::kCurrentTeam); }
void career_get_team(uint8_t* rdram, CpuContext* ctx) { return_addr(ctx, team_at(record(rdram, ctx), arg_s32(rdram, ctx, 1))); }
// Clears two words per slot in one run, the car index as well as the points, so afterwards the
// slots read as car 0. The standings and the grid order are separate lists and keep their
// contents.
void career_reset_slot_results(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    for (uint32_t i = 0; i < 2 * career::kSlotCount; i++) store_u32(rdram, c + career::kSlots + 4 * i, 0);
}
// Takes an id that counts from the first set, so the selector plays no part: id 12 is the third
// series of the second set even while the first set is active.
void career_unlock_series_by_id(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, career_series_unlock, series_by_id(record(rdram, ctx), arg_s32(rdram, ctx, 1)));
}
// The stored index is a position within a set. When the selector changes, the same index leads to
// the series at that position in the other set.
void career_get_current_series(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    return_addr(ctx, active_series(rdram, c, word(rdram, c + career::kCurrentSeries)));
}
void career_set_current_series_index(uint8_t* rdram, CpuContext* ctx) { store_word_arg(rdram, ctx, career::kCurrentSeries); }
// Takes a position in the active set, unlike career_unlock_series_by_id, which takes an id across
// both sets.
void career_get_series(uint8_t* rdram, CpuContext* ctx) { return_addr(ctx, active_series(rdram, record(rdram, ctx), arg_s32(rdram, ctx, 1))); }

// Two bits per series, series id 10 + k (a1) or k (a2) at bits 2k and 2k + 1. Best positions only
// ever fall, so a load resets the series before it applies the saved words.
void career_apply_best_positions(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const uint32_t second = arg_word(rdram, ctx, 1);
    const uint32_t first = arg_word(rdram, ctx, 2);
    for (int32_t set = 1; set >= 0; set--) {
        const uint32_t bits = set == 1 ? second : first;
        for (int32_t k = 0; k < career::kSeriesPerSet; k++) {
            // Set 1 starts kSeriesPerSet ids after set 0, so k = 3 is series id 13 in the second
            // set and id 3 in the first.
            const uint32_t series = series_by_id(c, set * career::kSeriesPerSet + k);
            // The mask keeps a value from 0 to 3. Ten series take up bits 0 to 19, and the bits
            // above them are ignored.
            call_game(rdram, ctx, career_series_update_best_position, series, (bits >> (2 * k)) & 3u);
        }
    }
}
// Builds one word per set from the series' best positions, in the layout that
// career_apply_best_positions reads back.
void career_pack_best_positions(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    for (int32_t set = 1; set >= 0; set--) {
        uint32_t bits = 0;
        // Goes from the last series down, so that series 0 ends up in the lowest bits. With
        // positions 1, 3 and 0 in series 0 to 2 and zeros above, the word goes 0, then 3, then 3 *
        // 4 + 1 = 13, which is 1101 in binary.
        for (int32_t k = career::kSeriesPerSet - 1; k >= 0; k--) {
            // The position goes in without a mask, so it has to be between 0 and 3. A larger one
            // would run into the bits of the neighbouring series.
            bits = (bits << 2) | static_cast<uint32_t>(word(rdram, series_by_id(c, set * career::kSeriesPerSet + k) + career_series::kBestPosition));
        }
        // a1 receives the second set and a2 the first, in the same order as the arguments of
        // career_apply_best_positions. Here they are addresses to write to, not the words
        // themselves.
        store_u32(rdram, arg_word(rdram, ctx, set == 1 ? 1 : 2), bits);
    }
}

void career_get_slot_car(uint8_t* rdram, CpuContext* ctx) { return_slot_car(rdram, ctx, career::kStandings); }
// The same lookup as career_get_slot_car, but a1 is a place on the grid instead of a place in the
// standings.
void career_get_slot_car_b(uint8_t* rdram, CpuContext* ctx) { return_slot_car(rdram, ctx, career::kGridOrder); }

// A car in no slot answers 0, which reads the same as first place.
void career_find_car_position(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const int32_t car = arg_s32(rdram, ctx, 1);
    for (int32_t p = 0; p < career::kSlotCount; p++) {
        if (word(rdram, slot_at(c, slot_in_order(rdram, c, career::kStandings, p))) == car) {
            return_s32(ctx, p);
            return;
        }
    }
    return_s32(ctx, 0);
}
// Here a1 is a place in the standings. career_get_car_result finds the same points by car index.
void career_get_slot_result(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const int32_t slot = slot_in_order(rdram, c, career::kStandings, arg_s32(rdram, ctx, 1));
    return_s32(ctx, word(rdram, slot_at(c, slot) + career::kSlotPoints));
}
// Searches the slots directly, since the order of places does not matter for a car's points. A car
// that is in no slot gives 0, the same as a car without points.
void career_get_car_result(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const int32_t car = arg_s32(rdram, ctx, 1);
    for (int32_t slot = 0; slot < career::kSlotCount; slot++) {
        if (word(rdram, slot_at(c, slot)) == car) {
            return_s32(ctx, word(rdram, slot_at(c, slot) + career::kSlotPoints));
            return;
        }
    }
    return_s32(ctx, 0);
}

// Both sets have the same size, so neither the record nor the selector is consulted.
void career_get_series_set_size(uint8_t*, CpuContext* ctx) { return_s32(ctx, career::kSeriesPerSet); }
// Above the last car the first one stands in, as the game has it; so does a negative index, which a
// damaged pak file can bring and which would point before the table.
void career_get_car(uint8_t* rdram, CpuContext* ctx) {
    const int32_t i = arg_s32(rdram, ctx, 1);
    // A negative index is logged before car 0 is used. One above the table gets the same car
    // without a log line, since that is ordinary game behaviour.
    if (i < 0) warn_car_index("[carreira] carro %d fora da tabela: usado o carro 0\n", i);
    return_addr(ctx, car_at(record(rdram, ctx), i < 0 || i > career::kCarCount - 1 ? 0 : i));
}
void career_get_course(uint8_t* rdram, CpuContext* ctx) { return_addr(ctx, course_at(record(rdram, ctx), arg_s32(rdram, ctx, 1))); }
// Keeps the global selector inside the career record, where career_select_series_set can pick it
// up again.
void career_store_series_set(uint8_t* rdram, CpuContext* ctx) {
    put_word(rdram, record(rdram, ctx) + career::kStoredSetSelector, word(rdram, frontend_words::kSeriesSetSelector));
}
// Restores the stored choice of set, but falls back to the first one when the second was stored
// and has no series open among those looked at.
void career_select_series_set(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    bool first_set = word(rdram, c + career::kStoredSetSelector) != 0;
    if (!first_set) {
        call_game(rdram, ctx, career_any_second_set_series_unlocked, c);
        // The answer is turned round: 0 means that no second-set series is open, which makes the
        // first set the choice.
        first_set = result_s32(ctx) == 0;
    }
    // Written as exactly 1 or 0, whatever non-zero value was stored. career_queue_race_messages
    // compares the selector with 1, so another non-zero value would make it take the second set's
    // teams.
    put_word(rdram, frontend_words::kSeriesSetSelector, first_set ? 1 : 0);
}
void career_get_opponent_window(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career::kOpponentWindow); }
void career_set_opponent_window(uint8_t* rdram, CpuContext* ctx) { store_word_arg(rdram, ctx, career::kOpponentWindow); }

namespace {
// Shared by both players: the car comes from a1 and its option from a2, and the callers name the
// two fields.
void set_choice(uint8_t* rdram, CpuContext* ctx, uint32_t car_field, uint32_t option_field) {
    const uint32_t c = record(rdram, ctx);
    store_u32(rdram, c + car_field, arg_word(rdram, ctx, 1));
    store_u32(rdram, c + option_field, arg_word(rdram, ctx, 2));
}
// Not the mirror image of set_choice: the car is the return value, while the option is written to
// the console address in a1, which therefore has to point to a writable word.
void get_choice(uint8_t* rdram, CpuContext* ctx, uint32_t car_field, uint32_t option_field) {
    const uint32_t c = record(rdram, ctx);
    store_u32(rdram, arg_word(rdram, ctx, 1), load_u32(rdram, c + option_field));
    return_u32_sign_extended(ctx, load_u32(rdram, c + car_field));
}
}  // namespace

void career_set_player1_choice(uint8_t* rdram, CpuContext* ctx) { set_choice(rdram, ctx, career::kPlayer1Car, career::kPlayer1Option); }
void career_get_player1_choice(uint8_t* rdram, CpuContext* ctx) { get_choice(rdram, ctx, career::kPlayer1Car, career::kPlayer1Option); }
void career_set_player2_choice(uint8_t* rdram, CpuContext* ctx) { set_choice(rdram, ctx, career::kPlayer2Car, career::kPlayer2Option); }
void career_get_player2_choice(uint8_t* rdram, CpuContext* ctx) { get_choice(rdram, ctx, career::kPlayer2Car, career::kPlayer2Option); }
// The two scores are neighbouring words, with the second player's at + 4, and they are reset
// together so that a new match starts level.
void career_clear_versus_score(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    put_word(rdram, c + career::kVersusWins, 0);
    put_word(rdram, c + career::kVersusWins + 4, 0);
}
void career_get_versus_score1(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career::kVersusWins); }
void career_get_versus_score2(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career::kVersusWins + 4); }

// Works on the global game options and not on a career record. The stored choice is an index into
// the table of lap choices, and the word found there is the answer.
void settings_get_choice_value(uint8_t* rdram, CpuContext* ctx) {
    const uint8_t choice = load_u8(rdram, game_options::kAddress + game_options::kLapChoice);
    return_u32_sign_extended(ctx, load_u32(rdram, nth(game_tables::kLapChoices, 4, choice)));
}
// A non-zero a1 steps down and zero steps up. The choice stops at both ends instead of wrapping: 0
// stays 0 on the way down and kLastLapChoice stays on the way up. That keeps it a valid index for
// settings_get_choice_value.
void settings_step_choice(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t at = game_options::kAddress + game_options::kLapChoice;
    const uint8_t choice = load_u8(rdram, at);
    if (arg_word(rdram, ctx, 1) != 0) {
        if (choice != 0) store_u8(rdram, at, static_cast<uint8_t>(choice - 1));
    } else if (choice != game_options::kLastLapChoice) {
        store_u8(rdram, at, static_cast<uint8_t>(choice + 1));
    }
}

// Drops the ghost and the replay together. career_clear_replay_flag clears the replay alone and
// leaves the ghost flag as it is.
void career_clear_playback_flags(uint8_t* rdram, CpuContext* ctx) {
    store_byte(rdram, ctx, career::kGhostPresent, 0);
    store_byte(rdram, ctx, career::kReplayActive, 0);
}
// Besides answering, it prints the flag to the debug output on each call, so frequent polling
// shows up there. The value returned is the byte as read.
void career_get_replay_flag(uint8_t* rdram, CpuContext* ctx) {
    const uint8_t flag = load_u8(rdram, record(rdram, ctx) + career::kReplayActive);
    // Large enough for the text and the three digits that a byte can need.
    char line[48];
    std::snprintf(line, sizeof line, "replay ativo: %u", flag);
    shell::debug_print_line(shell::debug_clock_seconds(), line);
    return_s32(ctx, flag);
}
void career_clear_replay_flag(uint8_t* rdram, CpuContext* ctx) { store_byte(rdram, ctx, career::kReplayActive, 0); }
void career_get_race_end_flag(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kRaceEndFlag); }
void career_get_race_end_code(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kRaceEndCode); }
void career_get_demo_flag(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kDemoFlag); }
void career_clear_demo_flag(uint8_t* rdram, CpuContext* ctx) { store_byte(rdram, ctx, career::kDemoFlag, 0); }
void career_set_browse_team(uint8_t* rdram, CpuContext* ctx) { store_word_arg(rdram, ctx, career::kBrowseTeam); }
// The team being browsed is stored apart from the current one, so looking through teams does not
// change whom the career drives for.
void career_get_browse_team(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    return_addr(ctx, team_at(c, word(rdram, c + career::kBrowseTeam)));
}
// Used for course records as well: career_update_course_records reads it in all modes,
// career_check_course_records outside career races.
void career_get_selected_course(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    return_addr(ctx, course_at(c, word(rdram, c + career::kSelectedCourse)));
}
void career_get_selected_course_index(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career::kSelectedCourse); }
void career_get_selected_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    return_addr(ctx, car_at(c, word(rdram, c + career::kSelectedCar)));
}
void career_set_selected_car_index(uint8_t* rdram, CpuContext* ctx) { store_word_arg(rdram, ctx, career::kSelectedCar); }
void career_set_selected_course_index(uint8_t* rdram, CpuContext* ctx) { store_word_arg(rdram, ctx, career::kSelectedCourse); }
void career_arm_next_race_option(uint8_t* rdram, CpuContext* ctx) { store_byte(rdram, ctx, career::kArmedTrackOption, 1); }
void career_get_option_b(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kOptionB); }
void career_get_option_a(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career::kOptionA); }

namespace {
// Pairs console addresses with the functions above. career_clear_race_end_code appears twice on
// purpose, so a change to it affects the callers of both addresses.
const GameFunction kCareerStateFunctions[] = {
    {0x8006591C, career_get_reset_flag},
    {0x80066484, career_clear_race_end_code},
    {0x80066490, career_clear_race_end_code},
    {0x8006649C, career_set_team3_state_done},
    {0x800664AC, career_get_team4_flag},
    {0x800664B8, career_get_team3_state},
    {0x800664C4, career_get_second_set_opened},
    {0x800664D0, career_set_second_set_opened},
    {0x800664E8, career_get_rival_race_flag},
    {0x800664F4, career_any_second_set_series_unlocked},
    {0x80066558, career_any_second_set_team_unlocked},
    {0x800665E8, career_set_record_name},
    {0x80066630, career_get_record_name},
    {0x8006663C, career_get_restart_credits},
    {0x80066648, career_set_restart_credits},
    {0x800668CC, career_push_message},
    {0x80066908, career_get_message_count},
    {0x80066914, career_pending_message_count},
    {0x80066928, career_get_message_value},
    {0x80066940, career_get_message_kind},
    {0x80066958, career_next_message},
    {0x80066A04, career_get_chosen_car},
    {0x80066A10, career_is_loaded},
    {0x80066A1C, career_set_loaded},
    {0x80066BE0, career_get_team_set_size},
    {0x80066C08, career_get_current_team_id},
    {0x80066C30, career_get_current_team},
    {0x80066C70, career_set_current_team_index},
    {0x80066C7C, career_get_team},
    {0x80066CB8, career_reset_slot_results},
    {0x80066CF8, career_unlock_series_by_id},
    {0x80066D54, career_get_current_series},
    {0x80066DA0, career_set_current_series_index},
    {0x80066DAC, career_get_series},
    {0x80066DEC, career_apply_best_positions},
    {0x80066E8C, career_pack_best_positions},
    {0x80067220, career_get_slot_car},
    {0x80067254, career_find_car_position},
    {0x800672F8, career_get_slot_result},
    {0x80067318, career_get_car_result},
    {0x8006738C, career_get_slot_car_b},
    {0x800673C0, career_get_series_set_size},
    {0x800673D0, career_get_car},
    {0x800673FC, career_get_course},
    {0x80067484, career_store_series_set},
    {0x80067498, career_select_series_set},
    {0x800676F8, career_get_opponent_window},
    {0x80067704, career_set_opponent_window},
    {0x800682B0, career_set_player1_choice},
    {0x800682C0, career_get_player1_choice},
    {0x800682D4, career_set_player2_choice},
    {0x800682E4, career_get_player2_choice},
    {0x800682F8, career_clear_versus_score},
    {0x80068308, career_get_versus_score1},
    {0x80068314, career_get_versus_score2},
    {0x80068320, settings_get_choice_value},
    {0x80068344, settings_step_choice},
    {0x80068A40, career_clear_playback_flags},
    {0x80068A50, career_get_replay_flag},
    {0x80068A84, career_clear_replay_flag},
    {0x80068A90, career_get_race_end_flag},
    {0x80068A9C, career_get_race_end_code},
    {0x80069120, career_get_demo_flag},
    {0x8006912C, career_clear_demo_flag},
    {0x80069138, career_set_browse_team},
    {0x80069144, career_get_browse_team},
    {0x80069184, career_get_selected_course},
    {0x800691A4, career_get_selected_course_index},
    {0x800691B0, career_get_selected_car},
    {0x800691D0, career_set_selected_car_index},
    {0x800691DC, career_set_selected_course_index},
    {0x800692A0, career_arm_next_race_option},
    {0x8006969C, career_get_option_b},
    {0x800696A8, career_get_option_a},
};
}  // namespace

FunctionList career_state_functions() { return kCareerStateFunctions; }

}  // namespace zrv::game
