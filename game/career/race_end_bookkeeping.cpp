// The career's side of a race end: it reads race_results (entry k for race slot k) and books the
// outcome by game mode.
#include "game/career/race_end_bookkeeping.h"

#include <cstdio>

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/game_tables.h"
#include "game/career/race_setup.h"
#include "game/career/race_setup_builders.h"
#include "game/kernel/random.h"
#include "game/module_lists.h"
#include "n64os/src/replacements/event_replacements.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_f32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

namespace rs = race_setup;
namespace rr = race_results;

// Books a finished race into the career record, with a separate path for each kind of race. In a
// career race a field is simulated around the player's time, and the positions this writes are
// what career_apply_race_points later turns into points and standings. Ghost runs compare two
// times, while versus and single races update win counts or unlocks. The standings and the grid
// order list race slots by place, with the player as slot 0; both must hold each slot exactly
// once, and the reordering steps keep it so.
constexpr int32_t kMaxVersusWins = 999;
constexpr float kDefaultFieldStart = 10.0f;
constexpr int32_t kNearGapPlaces = 4;  // places 1-3 use the first scale and offset, 4-7 the second
constexpr float kRunTimeStep = 1.5f;

recomp::CappedWarning warn_versus_wins(4);

int32_t slot_points(const uint8_t* rdram, uint32_t c, int32_t slot) { return word(rdram, career_slot_addr(c, slot) + career::kSlotPoints); }
// Takes a place and returns a slot number. Points, positions and times are looked up by slot, so
// the two must not be mixed.
int32_t standing(const uint8_t* rdram, uint32_t c, int32_t p) { return word(rdram, career_order_addr(c, career::kStandings, p)); }
void set_standing(uint8_t* rdram, uint32_t c, int32_t p, int32_t slot) { put_word(rdram, career_order_addr(c, career::kStandings, p), slot); }
int32_t finishing_position(const uint8_t* rdram, uint32_t slot) { return word(rdram, rr::entry(slot) + rr::kPosition); }
float race_time(const uint8_t* rdram, uint32_t slot) { return load_f32(rdram, rr::entry(slot) + rr::kRaceTime); }

uint32_t race_series(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    call_game(rdram, ctx, career_get_current_series, c);
    return result_u32(ctx);
}
// Two chained calls: the current series is fetched first and then asked for its base time.
float series_base_time(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    call_game(rdram, ctx, career_series_get_base_time, race_series(rdram, ctx, c));
    return result_float(ctx);
}
bool in_mode(const uint8_t* rdram, int32_t mode) { return word(rdram, rs::kCurrent + rs::kGameMode) == mode; }
// The player words of the race just run go with the stored set-up.
void keep_player_word(uint8_t* rdram, uint32_t player) {
    store_u32(rdram, rs::player_word(rs::kNext, player), load_u32(rdram, rs::player_word(rs::kCurrent, player)));
}
void bookkeeping_debug(const char* text) { shell::debug_print_line(shell::debug_clock_seconds(), text); }

}  // namespace

// Every slot is counted whatever the number of cars; equal points never swap in the sort, and the
// player then goes behind a car with the same points right behind it.
void career_apply_race_points(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const uint32_t series = race_series(rdram, ctx, c);
    // Walks the standings rather than the slot numbers. A slot listed twice would be paid twice.
    for (int32_t k = 0; k < career::kSlotCount; k++) {
        const int32_t s = standing(rdram, c, k);
        call_game(rdram, ctx, career_get_position_points, series, finishing_position(rdram, static_cast<uint32_t>(s)));
        put_word(rdram, career_slot_addr(c, s) + career::kSlotPoints, slot_points(rdram, c, s) + result_s32(ctx));
    }
    // Sorts by points, highest first. Both places are read again on each pass because a swap
    // changes who stands at i. Slots with 10, 12 and 15 points end up as 15, 12, 10.
    for (int32_t i = 0; i < career::kSlotCount - 1; i++) {
        for (int32_t j = i + 1; j < career::kSlotCount; j++) {
            const int32_t a = standing(rdram, c, i);
            const int32_t b = standing(rdram, c, j);
            if (slot_points(rdram, c, a) >= slot_points(rdram, c, b)) continue;
            set_standing(rdram, c, i, b);
            set_standing(rdram, c, j, a);
        }
    }
    int32_t p = 0;
    while (p < career::kSlotCount && standing(rdram, c, p) != 0) p++;
    // Excludes the last place, which has nobody behind it, and the case where slot 0 was not
    // found. The player moves down by one place at most, even if more cars have the same points.
    if (p <= career::kSlotCount - 2) {
        const int32_t behind = standing(rdram, c, p + 1);
        if (slot_points(rdram, c, 0) == slot_points(rdram, c, behind)) {
            set_standing(rdram, c, p, behind);
            set_standing(rdram, c, p + 1, 0);
        }
    }
}

// The player's time must already be in entry 0. The simulation writes that same time back, so the
// value added to the career afterwards is the one that was run.
void career_simulate_results(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    keep_player_word(rdram, 0);
    call_game(rdram, ctx, career_simulate_field, c);
    call_game(rdram, ctx, career_add_race_time, c, race_time(rdram, 0));
}

// The field is drawn from the count register and the game's own random sequence is restored after,
// so it continues as if no draw had been made.
void career_simulate_field(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    // Taken before anything else because the result entries are rewritten at the end.
    const float t = race_time(rdram, 0);
    float x[career::kSlotCount];
    // x[k] is the time for place k, not for slot k, until the final loop pairs the two.
    x[0] = in_mode(rdram, game_mode::kCareerRun) ? series_base_time(rdram, ctx, c) : kDefaultFieldStart;

    const uint32_t saved = load_u32(rdram, kRandomState);
    n64os::osGetCount_recomp(rdram, ctx);
    call_game(rdram, ctx, random_seed, result_u32(ctx));
    for (int32_t k = 1; k < career::kSlotCount; k++) {
        // Two pairs of floats, a scale and an offset: places 1 to 3 use the pair at byte 0, later
        // places the one at byte 8.
        const uint32_t params = game_tables::kFieldGapParams + (k < kNearGapPlaces ? 0u : 8u);
        call_game(rdram, ctx, random_next);
        // The top 8 bits of the draw give 0 to 255. Each time builds on the one before, so the
        // times rise as long as the gaps are positive, and the search for the player's place below
        // relies on that.
        const float r = static_cast<float>(static_cast<int32_t>(result_u32(ctx) >> 24));
        x[k] = (x[k - 1] + r * load_f32(rdram, params)) + load_f32(rdram, params + 4);
    }
    call_game(rdram, ctx, random_seed, saved);

    // Slot 0 goes to the end of the grid order first, so that a second run keeps every slot once.
    const auto grid = [&](int32_t k) { return career_order_addr(c, career::kGridOrder, k); };
    int32_t at = 0;
    while (at < career::kSlotCount && word(rdram, grid(at)) != 0) at++;
    if (at < career::kSlotCount) {
        // Closes the gap that slot 0 leaves. With four slots, 2 0 1 3 becomes 2 1 3 0.
        for (int32_t k = at; k < career::kSlotCount - 1; k++) put_word(rdram, grid(k), word(rdram, grid(k + 1)));
        put_word(rdram, grid(career::kSlotCount - 1), 0);
    }

    // Finds the first time slower than the player's. An equal time does not stop the search, so
    // the player is placed behind it.
    int32_t place = 0;
    while (place < career::kSlotCount && !(x[place] > t)) place++;
    if (place < career::kSlotCount - 1) {
        // Moves from the back so that nothing is overwritten before it is copied. With the order 2
        // 1 3 0, times 10, 12, 14, 16 and t = 11, place is 1 and the result is 2 0 1 3 with 10,
        // 11, 12, 14. The slowest simulated time drops out, and so does the 0 parked at the end.
        for (int32_t k = career::kSlotCount - 2; k >= place; k--) {
            x[k + 1] = x[k];
            put_word(rdram, grid(k + 1), word(rdram, grid(k)));
        }
    } else if (place == career::kSlotCount) {
        // Slower than the whole field: slot 0 takes the last place and its own time replaces the
        // last simulated one.
        place = career::kSlotCount - 1;
    }
    put_word(rdram, grid(place), 0);
    x[place] = t;

    // Stores the outcome both ways: time and position under the slot, and the slot under its
    // place. Positions count from 0; the log line shows them from 1.
    for (int32_t k = 0; k < career::kSlotCount; k++) {
        const int32_t slot = word(rdram, grid(k));
        store_f32(rdram, rr::entry(static_cast<uint32_t>(slot)) + rr::kRaceTime, x[k]);
        put_word(rdram, rr::entry(static_cast<uint32_t>(slot)) + rr::kPosition, k);
        put_word(rdram, rr::kFinishOrder + 4 * static_cast<uint32_t>(k), slot);
        char line[64];
        std::snprintf(line, sizeof line, "lugar %d: vaga %d %.2f", k + 1, slot, static_cast<double>(x[k]));
        bookkeeping_debug(line);
    }
}

// Sets the player's time from a step number. With a base time of 100, n = 4 gives 4 * 1.5 + 99 =
// 105. In other modes the stored time is left alone and just logged.
void career_set_run_time(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const int32_t n = arg_s32(rdram, ctx, 1);
    if (in_mode(rdram, game_mode::kCareerRun)) {
        const float base = series_base_time(rdram, ctx, c);
        store_f32(rdram, rr::entry(0) + rr::kRaceTime, static_cast<float>(n) * kRunTimeStep + (base - 1.0f));
    }
    char line[48];
    std::snprintf(line, sizeof line, "tempo da corrida: %.2f", static_cast<double>(race_time(rdram, 0)));
    bookkeeping_debug(line);
}

// A run equal to the ghost's time keeps the old ghost.
void career_check_ghost_result(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    // A replay being watched is not a new run and must not count as one.
    if (load_u8(rdram, c + career::kReplayActive) != 0) return;
    // Without a ghost any time is kept. Otherwise entry 1 holds the ghost's time, and the flag has
    // to be tested first because that entry means nothing without a ghost.
    if (load_u8(rdram, c + career::kGhostPresent) == 0 || race_time(rdram, 0) < race_time(rdram, 1)) {
        store_u8(rdram, c + career::kRaceEndFlag, 1);
        call_game(rdram, ctx, career_keep_ghost, c);
    }
}

void career_record_versus_result(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    keep_player_word(rdram, 0);
    keep_player_word(rdram, 1);
    store_u8(rdram, c + career::kRaceEndCode, 1);
    // Both counts stop at 999; only a damaged career holds one above it.
    for (uint32_t player = 0; player < 2; player++) {
        // Both counts are brought into range before the winner's is raised, so the loser's is
        // corrected as well.
        const uint32_t count = c + career::kVersusWins + 4 * player;
        if (word(rdram, count) <= kMaxVersusWins) continue;
        warn_versus_wins("[carreira] vitorias do jogador %u em %d: ficam %d\n", player + 1, word(rdram, count), kMaxVersusWins);
        put_word(rdram, count, kMaxVersusWins);
    }
    // The lower position wins, as 0 is first place. Equal positions would count for the second
    // player.
    const uint32_t winner = finishing_position(rdram, 0) < finishing_position(rdram, 1) ? 0 : 1;
    const uint32_t wins = c + career::kVersusWins + 4 * winner;
    const int32_t n = word(rdram, wins);
    // 998 becomes 999, and 999 stays.
    put_word(rdram, wins, n < kMaxVersusWins ? n + 1 : kMaxVersusWins);
}

// A won single race pays its car's reward for the lap count: a car (negative) or a course (positive).
void career_award_single_race(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    keep_player_word(rdram, 0);
    store_u8(rdram, c + career::kRaceEndCode, 1);
    // Position 0 is the win. The player word and the end code are written before this, so a lost
    // race still leaves them behind.
    if (finishing_position(rdram, 0) != 0) return;
    const int32_t car = word(rdram, rs::slot_car(rs::kCurrent, 0));
    uint32_t field = 0;
    switch (word(rdram, rs::kCurrent + rs::kLaps)) {
    case 2: field = car_race_def::kReward2Laps; break;
    case 3: field = car_race_def::kReward3Laps; break;
    case 4: field = car_race_def::kReward4Laps; break;
    case 5: field = car_race_def::kReward5Laps; break;
    // Other lap counts carry no reward.
    default: return;
    }
    // The sign picks the kind and the size the number: -7 makes car 7 available, 12 unlocks course
    // 12, and 0 gives nothing.
    const int32_t reward = car_race_def::field(rdram, car, field);
    if (reward < 0) {
        call_game(rdram, ctx, career_get_car, c, -reward);
        call_game(rdram, ctx, career_car_set_available, result_u32(ctx), 1);
        // Comes after the car is made available, so that the refresh takes the new car into
        // account.
        call_game(rdram, ctx, career_refresh_team_unlocks, c);
    } else if (reward > 0) {
        call_game(rdram, ctx, career_get_course, c, reward);
        call_game(rdram, ctx, career_course_set_unlocked, result_u32(ctx), 1);
    }
}

// Clears the marks that career_check_ghost_result and start_replay_race set. The ghost itself
// stays, as kGhostPresent and the stored set-up are not touched.
void career_abandon_ghost_race(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    store_u8(rdram, c + career::kRaceEndFlag, 0);
    store_u8(rdram, c + career::kReplayActive, 0);
    char line[48];
    std::snprintf(line, sizeof line, "corrida fantasma abandonada: carro %d", word(rdram, rs::slot_car(rs::kNext, 0)));
    bookkeeping_debug(line);
}

namespace {
// Game addresses of the functions above, in ascending order.
const GameFunction kRaceEndFunctions[] = {
    {0x80066190, career_simulate_results},
    {0x800661D4, career_check_ghost_result},
    {0x80066254, career_record_versus_result},
    {0x800662EC, career_award_single_race},
    {0x80066440, career_abandon_ghost_race},
    {0x800674E0, career_apply_race_points},
    {0x8006794C, career_simulate_field},
    {0x80067D14, career_set_run_time},
};
}  // namespace

FunctionList race_end_functions() { return kRaceEndFunctions; }

}  // namespace zrv::game
