// The career file on the Controller Pak: three save slots, the course records, the game options and
// the unlock bits, packed into the file buffer before a write and unpacked after a read. Fields are
// staged in the game's own staging records and copied into the buffer, big-endian as the console
// stores them.
#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/game_tables.h"
#include "game/career/pak_manager.h"
#include "game/console_arith.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/frontend_words.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"
#include "game/race/car_loader.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;
namespace cf = career_file;
namespace pm = pak_manager;

namespace {

constexpr int32_t kFirstSetCars = 17;   // cars 0-16 in one word, 17-34 in the other
// Courses 0-29 fill bits 29 to 0 of one word; the 58 course definitions do not fit in 32 bits, so
// the rest go into a second word.
constexpr int32_t kFirstWordCourses = 30;
constexpr float kHundredths = 100.0f;

// One warning object serves every held value, so volume, lap choice and car colour messages draw
// on the same limit.
recomp::CappedWarning warn_option_range(4);

// A value of the file held to first..last (the game multiplies the volume settings by 7 and indexes
// tables with the others); a value outside is logged under `name`.
int32_t held_to(int32_t v, int32_t first, int32_t last, const char* name) {
    // Both ends are inclusive: with the range 0-9, 9 passes unchanged, 12 becomes 9 and -3 becomes
    // 0.
    if (v >= first && v <= last) return v;
    warn_option_range("[carreira] arquivo de carreira: %s %d fora de %d-%d, ajustado\n", name, v, first, last);
    return v < first ? first : last;
}

uint32_t file_at(const uint8_t* rdram, uint32_t offset) { return pak_file_buffer(rdram) + offset; }
// This runs the game's own copy routine through ctx, so any earlier result still needed from ctx
// must be read out first.
void copy_bytes(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t src, uint32_t n) { call_game(rdram, ctx, mem_copy, dst, src, n); }

// For game functions that return in the float register; the integer result helpers would read a
// different register.
float game_float(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn, uint32_t a0) {
    call_game(rdram, ctx, fn, a0);
    return result_float(ctx);
}

// Items first..last as bits, the first in the highest bit used.
uint32_t pack_flags(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* flag_of, uint32_t (*item)(uint32_t, int32_t), int32_t first,
                    int32_t last) {
    // The shift comes before each item except the first, which leaves the last item in bit 0. For
    // items 0-2 being set, clear, set, bits goes 1, 10, 101 in binary, so the result is 5. A range
    // may cover at most 32 items, or the first ones would be shifted out.
    uint32_t bits = 0;
    for (int32_t i = first; i <= last; i++) {
        if (i != first) bits <<= 1;
        if (call_game_u32(rdram, ctx, flag_of, item(kCareerState, i)) != 0) bits |= 1;
    }
    return bits;
}
// Gives the address lookup the plain signature pack_flags expects, so that one loop serves both
// cars and courses.
uint32_t car_item(uint32_t c, int32_t i) { return career_car_addr(c, i); }
uint32_t course_item(uint32_t c, int32_t i) { return career_course_addr(c, i); }

// Item i of a word whose last item sits in bit 0.
bool bit_for(uint32_t bits, int32_t last, int32_t i) { return ((bits >> static_cast<uint32_t>(last - i)) & 1u) != 0; }

uint32_t selected_port_file(const uint8_t* rdram, uint32_t pmgr) {
    const int32_t port = word(rdram, pmgr + pm::kSelectedPort);
    // A port out of range counts as holding an unknown file, which keeps the lookup below inside
    // the port words.
    if (port < 0 || port >= pm::kPorts) return static_cast<uint32_t>(pm::kFileUnknown);
    return load_u32(rdram, pm::port_word(pmgr, pm::kPortFile, port));
}
void set_finished(uint8_t* rdram, uint32_t pmgr) { store_u8(rdram, pmgr + pm::kFinished, 1); }
void file_debug(const char* text) { shell::debug_print_line(shell::debug_clock_seconds(), text); }

// Whole part and hundredths, each truncated toward zero in single precision.
void pack_time(uint8_t* rdram, float value, uint32_t whole_at, uint32_t hundredths_at) {
    // 83.456 is stored as 83 and 45, because the remaining 0.6 of a hundredth is dropped, not
    // rounded. The whole part has 16 bits and the hundredths one byte.
    const int32_t whole = trunc_to_s32(value);
    store_u16(rdram, whole_at, static_cast<uint16_t>(whole));
    const float fraction = (value - static_cast<float>(whole)) * kHundredths;
    store_u8(rdram, hundredths_at, static_cast<uint8_t>(trunc_to_s32(fraction)));
}
float unpack_time(const uint8_t* rdram, uint32_t whole_at, uint32_t hundredths_at) {
    // The whole part is read as signed and the hundredths as unsigned, so 83 and 45 give about
    // 83.45.
    return static_cast<float>(static_cast<int16_t>(load_u16(rdram, whole_at))) +
           static_cast<float>(load_u8(rdram, hundredths_at)) / kHundredths;
}

}  // namespace

// The address is fetched from the pak request on every use, so the request's data pointer must
// already be set when a pack or unpack function runs.
uint32_t pak_file_buffer(const uint8_t* rdram) { return load_u32(rdram, pak_words::kRequest + pak_request::kData); }

// Builds one record at a time in a single staging area and copies it to its place in the file, in
// course order. Unpacking relies on the same order, since a record carries no course number of its
// own.
void pakmgr_pack_course_records(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = cf::kCourseStaging;
    for (int32_t i = 0; i < career::kCourseCount; i++) {
        call_game(rdram, ctx, career_get_course, kCareerState, i);
        // The address is kept in a local because the getter calls below put their own results in
        // the same context.
        const uint32_t course = result_u32(ctx);
        const float best_lap = game_float(rdram, ctx, course_get_best_lap, course);
        const float best_time = game_float(rdram, ctx, course_get_best_time, course);
        // Each name's terminator lands on the next field, which is written after it.
        call_game(rdram, ctx, str_copy_max12, s + cf::kBestLapHolder, call_game_u32(rdram, ctx, course_get_best_lap_holder, course));
        call_game(rdram, ctx, str_copy_max12, s + cf::kBestTimeHolder, call_game_u32(rdram, ctx, course_get_best_time_holder, course));
        call_game(rdram, ctx, str_copy_max12, s + cf::kTopHolder, call_game_u32(rdram, ctx, course_get_top_record_holder, course));
        pack_time(rdram, best_lap, s + cf::kBestLapWhole, s + cf::kBestLapHundredths);
        pack_time(rdram, best_time, s + cf::kBestTimeWhole, s + cf::kBestTimeHundredths);
        // The getter returns a float, but the file keeps its whole part in one byte, which
        // unpacking hands back as an integer.
        store_u8(rdram, s + cf::kTopRecord, static_cast<uint8_t>(trunc_to_s32(game_float(rdram, ctx, course_get_top_record, course))));
        copy_bytes(rdram, ctx, file_at(rdram, cf::kCourseRecords + cf::kCourseRecordBytes * static_cast<uint32_t>(i)), s, cf::kCourseRecordBytes);
    }
}

// Without a career file on the selected port, the courses keep their present records and the
// manager is marked finished at once. After a successful read this function leaves that mark
// alone; pakmgr_unpack_unlocks and pakmgr_unpack_career set it.
void pakmgr_unpack_course_records(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    if (selected_port_file(rdram, pmgr) != static_cast<uint32_t>(pm::kCareerFile)) {
        set_finished(rdram, pmgr);
        return;
    }
    const uint32_t s = cf::kCourseStaging;
    for (int32_t i = 0; i < career::kCourseCount; i++) {
        // The record goes through staging first, so the field offsets below are the ones the
        // packer used and the setters can be given addresses inside it.
        copy_bytes(rdram, ctx, s, file_at(rdram, cf::kCourseRecords + cf::kCourseRecordBytes * static_cast<uint32_t>(i)), cf::kCourseRecordBytes);
        const float best_lap = unpack_time(rdram, s + cf::kBestLapWhole, s + cf::kBestLapHundredths);
        const float best_time = unpack_time(rdram, s + cf::kBestTimeWhole, s + cf::kBestTimeHundredths);
        call_game(rdram, ctx, career_get_course, kCareerState, i);
        const uint32_t course = result_u32(ctx);
        // The lap is passed as a float argument, which reaches the setter as its bit pattern in
        // a1.
        call_game(rdram, ctx, course_set_best_lap, course, best_lap);
        call_game(rdram, ctx, course_set_best_lap_holder, course, s + cf::kBestLapHolder);
        call_game(rdram, ctx, course_set_best_time, course, best_time);
        call_game(rdram, ctx, course_set_best_time_holder, course, s + cf::kBestTimeHolder);
        call_game(rdram, ctx, course_set_top_record, course, static_cast<uint32_t>(load_u8(rdram, s + cf::kTopRecord)));
        call_game(rdram, ctx, course_set_top_record_holder, course, s + cf::kTopHolder);
    }
}

// The options block goes into the file byte for byte, so changing the size or field order of
// GameOptions also changes the file's layout.
void pakmgr_pack_options(uint8_t* rdram, CpuContext* ctx) {
    copy_bytes(rdram, ctx, file_at(rdram, cf::kOptions), game_options::kAddress, game_options::kBytes);
}
// The options come back as they were saved, each setting held to its range.
void pakmgr_unpack_options(uint8_t* rdram, CpuContext* ctx) {
    namespace go = game_options;
    // The copy lands directly on the live options, and the limits are then applied in place, so
    // the checks must follow it.
    copy_bytes(rdram, ctx, go::kAddress, file_at(rdram, cf::kOptions), go::kBytes);
    for (uint32_t field : {go::kMusicSetting, go::kEffectSetting}) {
        const uint32_t at = go::kAddress + field;
        put_word(rdram, at, held_to(word(rdram, at), 0, go::kLastVolumeSetting, "volume"));
    }
    // The lap choice is an unsigned byte, so just the upper limit can act: 200 becomes 11, the
    // last entry of the twelve lap choices.
    const uint32_t laps = go::kAddress + go::kLapChoice;
    store_u8(rdram, laps, static_cast<uint8_t>(held_to(load_u8(rdram, laps), 0, go::kLastLapChoice, "escolha de voltas")));
}

// Packs what belongs to the file as a whole: which cars are available and which courses are
// unlocked. The cars a player owns are a separate set of bits, stored in the save slot by
// career_pack_save.
void pakmgr_pack_unlocks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t u = cf::kUnlockStaging;
    store_u32(rdram, u + cf::kAvailableLastCars, pack_flags(rdram, ctx, career_car_is_available, car_item, kFirstSetCars, career::kCarCount - 1));
    store_u32(rdram, u + cf::kAvailableFirstCars, pack_flags(rdram, ctx, career_car_is_available, car_item, 0, kFirstSetCars - 1));
    store_u32(rdram, u + cf::kFirstCourses, pack_flags(rdram, ctx, career_course_is_unlocked, course_item, 0, kFirstWordCourses - 1));
    store_u32(rdram, u + cf::kLastCourses,
              pack_flags(rdram, ctx, career_course_is_unlocked, course_item, kFirstWordCourses, career::kCourseCount - 1));
    copy_bytes(rdram, ctx, file_at(rdram, cf::kUnlocks), u, cf::kUnlockBytes);
}

// Set bits unlock; clear bits never lock.
void pakmgr_unpack_unlocks(uint8_t* rdram, CpuContext* ctx) {
    // The manager's address is taken from the context before the first call, because the calls
    // pass their own arguments through that context.
    const uint32_t pmgr = record(rdram, ctx);
    const uint32_t u = cf::kUnlockStaging;
    copy_bytes(rdram, ctx, u, file_at(rdram, cf::kUnlocks), cf::kUnlockBytes);
    struct Word {
        uint32_t field;
        int32_t first, last;
        bool cars;
    };
    // The ranges must match those in pakmgr_pack_unlocks exactly, as a bit's place is counted back
    // from the last item of its word. Moving a boundary on one side would unlock the wrong cars or
    // courses.
    const Word words[] = {{cf::kAvailableLastCars, kFirstSetCars, career::kCarCount - 1, true},
                          {cf::kAvailableFirstCars, 0, kFirstSetCars - 1, true},
                          {cf::kFirstCourses, 0, kFirstWordCourses - 1, false},
                          {cf::kLastCourses, kFirstWordCourses, career::kCourseCount - 1, false}};
    for (const Word& w : words) {
        const uint32_t bits = load_u32(rdram, u + w.field);
        for (int32_t i = w.first; i <= w.last; i++) {
            if (!bit_for(bits, w.last, i)) continue;
            if (w.cars) {
                call_game(rdram, ctx, career_car_set_available, career_car_addr(kCareerState, i), 1);
            } else {
                call_game(rdram, ctx, career_course_set_unlocked, career_course_addr(kCareerState, i), 1);
            }
        }
    }
    // Runs after the loop so that the team unlocks are worked out with the restored cars and
    // courses already in place.
    call_game(rdram, ctx, career_refresh_team_unlocks, kCareerState);
    file_debug("desbloqueios lidos do cartao");
    set_finished(rdram, pmgr);
}

// Refreshes the shared parts of the file, then writes the career into the selected slot. The other
// slots are not touched, so the buffer must already hold their contents if they are to survive a
// write of the whole file.
void career_pack_save(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    const uint32_t c = kCareerState;
    call_game(rdram, ctx, pakmgr_pack_course_records, pmgr);
    call_game(rdram, ctx, pakmgr_pack_options, pmgr);
    call_game(rdram, ctx, pakmgr_pack_unlocks, pmgr);

    const uint32_t s = cf::kSlotStaging;
    call_game(rdram, ctx, str_copy_max12, s + cf::kName, c + career_profile::kName);
    store_u32(rdram, s + cf::kPoints, load_u32(rdram, c + career_profile::kPoints));
    // The callee writes two packed words to the addresses given, the second set's before the
    // first's; career_unpack passes the values back in that same order.
    call_game(rdram, ctx, career_pack_best_positions, c, s + cf::kSecondSetBest, s + cf::kFirstSetBest);
    // The career holds the chosen car as an address, which the file replaces with the car's id so
    // that loading can look the car up again.
    const uint32_t chosen = load_u32(rdram, c + career::kChosenCar);
    store_u8(rdram, s + cf::kChosenCar, static_cast<uint8_t>(load_u32(rdram, chosen + career_car::kCarId)));
    store_u8(rdram, s + cf::kChosenOption, static_cast<uint8_t>(load_u32(rdram, chosen + career_car::kOption)));
    store_u16(rdram, s + cf::kSeriesCount, static_cast<uint16_t>(load_u32(rdram, c + career_profile::kSeriesCount)));
    store_u32(rdram, s + cf::kRaceTime, load_u32(rdram, c + career_profile::kRaceTime));
    // career_unpack does not read this byte back; it restores the points instead.
    store_u8(rdram, s + cf::kRank, static_cast<uint8_t>(call_game_u32(rdram, ctx, career_rank_from_points, c)));
    const uint32_t team = call_game_u32(rdram, ctx, career_get_current_team, c);
    store_u8(rdram, s + cf::kTeamLevel, static_cast<uint8_t>(load_u32(rdram, team + career_team::kLevel)));
    store_u8(rdram, s + cf::kSetSelector, static_cast<uint8_t>(load_u32(rdram, frontend_words::kSeriesSetSelector)));
    // Two values share the byte: a team 4 flag of 1 and a team 3 state of 3 give 0x13. The state
    // must stay within 0-15, or it would run into the flag's half.
    store_u8(rdram, s + cf::kTeamFlags,
             static_cast<uint8_t>((load_u8(rdram, c + career::kTeam4Flag) << 4) | load_u8(rdram, c + career::kTeam3State)));
    store_u32(rdram, s + cf::kRestartCredits, call_game_u32(rdram, ctx, career_get_restart_credits, c));
    // Ownership is asked with career_car_is_unlocked, not with the availability test used for the
    // shared unlocks, but the split into two words is the same.
    store_u32(rdram, s + cf::kOwnedFirstCars, pack_flags(rdram, ctx, career_car_is_unlocked, car_item, 0, kFirstSetCars - 1));
    store_u32(rdram, s + cf::kOwnedLastCars, pack_flags(rdram, ctx, career_car_is_unlocked, car_item, kFirstSetCars, career::kCarCount - 1));
    const uint32_t slot = load_u32(rdram, pmgr + pm::kSelectedSlot);
    // The slot is copied last, once its staging record is complete. Slot 0 starts at the beginning
    // of the file and the others follow at kSlotStride intervals.
    copy_bytes(rdram, ctx, file_at(rdram, cf::kSlotStride * slot), s, cf::kSlotBytes);
}

// Copies the selected slot into staging, where career_unpack expects it. If the port holds no
// career file the current career stays as it is, and the manager is marked finished either way.
void pakmgr_unpack_career(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    if (selected_port_file(rdram, pmgr) == static_cast<uint32_t>(pm::kCareerFile)) {
        const uint32_t slot = load_u32(rdram, pmgr + pm::kSelectedSlot);
        copy_bytes(rdram, ctx, cf::kSlotStaging, file_at(rdram, cf::kSlotStride * slot), cf::kSlotBytes);
        call_game(rdram, ctx, career_unpack, kCareerState);
    }
    set_finished(rdram, pmgr);
}

// A new career first, then the slot's values over it; car indices above 34 read as car 0, and the
// chosen car's colour is one of its variants.
void career_unpack(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const uint32_t s = cf::kSlotStaging;
    // The name goes in ahead of career_new, while the other slot values have to come after it,
    // since they are laid over the fresh career.
    call_game(rdram, ctx, career_set_name, c, s + cf::kName);
    call_game(rdram, ctx, career_new, c, 1);
    call_game(rdram, ctx, career_set_points, c, load_u32(rdram, s + cf::kPoints));
    // Must come before the checks on series 9 and 19 below, which read the best positions from the
    // series entries.
    call_game(rdram, ctx, career_apply_best_positions, c, load_u32(rdram, s + cf::kSecondSetBest), load_u32(rdram, s + cf::kFirstSetBest));
    call_game(rdram, ctx, career_get_car, c, static_cast<uint32_t>(load_u8(rdram, s + cf::kChosenCar)));
    const uint32_t chosen = result_u32(ctx);
    call_game(rdram, ctx, career_choose_car, c, chosen);
    const int32_t option = load_u8(rdram, s + cf::kChosenOption);
    call_game(rdram, ctx, career_car_set_option, chosen,
              static_cast<uint32_t>(held_to(option, 0, static_cast<int32_t>(car_spec::kVariantCount) - 1, "cor do carro")));
    // The slot stores no team number, so the team is derived from the chosen car. This has to
    // precede the team level below, which is applied to whichever team is current.
    call_game(rdram, ctx, career_set_current_team_index, c, call_game_u32(rdram, ctx, car_spec_get_team, chosen));
    call_game(rdram, ctx, career_set_loaded, c, 1);
    // The 16 stored bits are sign-extended before being passed on as a full word.
    call_game(rdram, ctx, career_set_series_count, c, static_cast<int32_t>(static_cast<int16_t>(load_u16(rdram, s + cf::kSeriesCount))));
    // The word is converted by value, not reinterpreted: a stored 3600 is passed as 3600.0.
    call_game(rdram, ctx, career_add_race_time, c, static_cast<float>(static_cast<int32_t>(load_u32(rdram, s + cf::kRaceTime))));
    call_game(rdram, ctx, career_team_set_level, call_game_u32(rdram, ctx, career_get_current_team, c),
              static_cast<uint32_t>(load_u8(rdram, s + cf::kTeamLevel)));
    store_u32(rdram, frontend_words::kSeriesSetSelector, load_u8(rdram, s + cf::kSetSelector));
    const uint8_t flags = load_u8(rdram, s + cf::kTeamFlags);
    // Undoes the packing of the two nibbles: 0x13 gives state 3 here and flag 1 on the next line.
    store_u8(rdram, c + career::kTeam3State, flags & 0x0F);
    store_u8(rdram, c + career::kTeam4Flag, static_cast<uint8_t>(flags >> 4));
    store_u32(rdram, c + career::kRestartCredits, load_u32(rdram, s + cf::kRestartCredits));

    const uint32_t owned_first = load_u32(rdram, s + cf::kOwnedFirstCars);
    // Clear bits take a car away here, unlike in the shared unlocks, so the slot's ownership
    // replaces what the new career set up. Each car's bit is looked up by its index: car 16 is bit
    // 0 of this word and car 0 is bit 16.
    for (int32_t i = kFirstSetCars - 1; i >= 0; i--) {
        call_game(rdram, ctx, career_car_set_unlocked, career_car_addr(c, i), bit_for(owned_first, kFirstSetCars - 1, i) ? 1 : 0);
    }
    const uint32_t owned_last = load_u32(rdram, s + cf::kOwnedLastCars);
    for (int32_t i = career::kCarCount - 1; i >= kFirstSetCars; i--) {
        call_game(rdram, ctx, career_car_set_unlocked, career_car_addr(c, i),
                  bit_for(owned_last, career::kCarCount - 1, i) ? 1 : 0);
    }
    // A won series 9 opens the second set; a won series 19 gives the rival car.
    if (word(rdram, career_series_addr(c, 9) + career_series::kBestPosition) == 0) {
        call_game(rdram, ctx, career_series_unlock, career_series_addr(c, career::kSeriesPerSet));
        file_debug("serie 9 vencida: segundo conjunto aberto");
    }
    // Has to follow the ownership loops, which would otherwise clear the rival car again when its
    // stored bit is 0.
    if (word(rdram, career_series_addr(c, 19) + career_series::kBestPosition) == 0) {
        call_game(rdram, ctx, career_car_set_unlocked, career_car_addr(c, career::kRivalCar), 1);
        file_debug("serie 19 vencida: carro 34");
    }
    // The updates run last, when the points, best positions and cars they may depend on have been
    // restored.
    call_game(rdram, ctx, career_update_series_unlocks, c);
    call_game(rdram, ctx, career_update_unlocks, c);
}

namespace {
// Pairs addresses in the game's code with the functions here that stand for them. pak_file_buffer
// has no entry because it is a plain C++ helper without the shared calling form.
const GameFunction kPakCareerFileFunctions[] = {
    {0x80064044, pakmgr_unpack_course_records},
    {0x80064274, pakmgr_unpack_unlocks},
    {0x800643DC, pakmgr_unpack_options},
    {0x80064424, pakmgr_unpack_career},
    {0x800644A0, pakmgr_pack_course_records},
    {0x80064800, pakmgr_pack_unlocks},
    {0x8006497C, pakmgr_pack_options},
    {0x800649C4, career_pack_save},
    {0x80065D30, career_unpack},
};
}  // namespace

// The table has static storage, so the returned list stays valid for as long as the program runs.
FunctionList pak_career_file_functions() { return kPakCareerFileFunctions; }

}  // namespace zrv::game
