// Demos, ghost runs and replays: recordings loaded from the cartridge into the demo buffers, and the
// set-ups that play them back.
#include <cstdio>
#include <iterator>

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/game_tables.h"
#include "game/career/race_setup.h"
#include "game/career/race_setup_builders.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/demo_buffers.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

namespace rs = race_setup;

// Cartridge offsets of the compressed recordings.
constexpr uint32_t kAttractRecordings[] = {0x9A20D0, 0x9A3470, 0x9A5F20};
constexpr uint32_t kStoredRecordings[] = {0x9A7020, 0x9A7A80, 0x9A8B50, 0x9AAF20, 0x9AD520, 0x9AEA70};
constexpr uint32_t kFirstStoredPreset = 3;  // demo_presets entries 3-8 go with the stored recordings

// Presets are whole race set-ups stored back to back. Entries 0 to 2 go with the attract
// recordings.
uint32_t demo_preset(uint32_t i) { return game_tables::kDemoPresets + rs::kBytes * i; }

// kDemoBuffer holds the buffer's address, not its data, so it is loaded first. The recording that
// was there is overwritten.
void load_recording(uint8_t* rdram, CpuContext* ctx, uint32_t cartridge_offset) {
    call_game(rdram, ctx, load_compressed, load_u32(rdram, demo_buffers::kDemoBuffer), cartridge_offset, 0u);
}

// The recording's first word is its length; a length beyond the buffer is cut to the buffer.
void copy_recording_for_playback(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t from = load_u32(rdram, demo_buffers::kDemoBuffer);
    uint32_t length = load_u32(rdram, from);
    if (length > demo_buffers::kBufferBytes) length = demo_buffers::kBufferBytes;
    // Playback gets its own copy in the second buffer, so the first can take a new recording. The
    // copy starts at the length word and keeps it.
    call_game(rdram, ctx, mem_copy, load_u32(rdram, demo_buffers::kDemoBuffer2), from, length);
}

// Writes into the current set-up, so it must follow any copy_race_setup into kCurrent, which would
// replace the field.
void set_replay(uint8_t* rdram) { store_u32(rdram, rs::kCurrent + rs::kReplay, 1); }

}  // namespace

// n counts from 1 to 3. An n of 0 wraps round to the largest unsigned value and fails the range
// test like 4 does. In that case the recording and set-up stay as they are, but the replay and
// demo marks are still set.
void load_attract_demo(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const uint32_t n = arg_word(rdram, ctx, 1);
    if (n - 1 < std::size(kAttractRecordings)) {
        load_recording(rdram, ctx, kAttractRecordings[n - 1]);
        copy_race_setup(rdram, ctx, rs::kCurrent, demo_preset(n - 1));
    }
    set_replay(rdram);
    store_u8(rdram, c + career::kDemoFlag, 1);
}

// n counts from 1 to 6 and any other value changes nothing. For n = 1 the recording is stored
// entry 0 and the preset entry 3. The set-up goes to kNext, leaving the current race alone.
void load_demo_preset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = arg_word(rdram, ctx, 1);
    if (n - 1 >= std::size(kStoredRecordings)) return;
    load_recording(rdram, ctx, kStoredRecordings[n - 1]);
    copy_race_setup(rdram, ctx, rs::kNext, demo_preset(n - 1 + kFirstStoredPreset));
}

// Makes the run just recorded the ghost; career_check_ghost_result calls it when the run deserves
// it.
void career_keep_ghost(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    copy_recording_for_playback(rdram, ctx);
    copy_race_setup(rdram, ctx, rs::kNext, rs::kCurrent);
    // Must follow the copy, which would bring back the old counts. The current set-up keeps its
    // own.
    store_u32(rdram, rs::kNext + rs::kCarsInRace, 1);
    store_u32(rdram, rs::kNext + rs::kHumanCount, 1);
    store_u8(rdram, c + career::kGhostPresent, 1);
}

// The recorded input drives slot 1 beside the player.
void start_demo_race(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    copy_recording_for_playback(rdram, ctx);
    race_setup_put_ghost_beside_player(rdram, ctx, c);
    // The recording in slot 1 counts as a second human. With kReplayActive at 0,
    // career_check_ghost_result will judge the finished run.
    store_u32(rdram, rs::kCurrent + rs::kHumanCount, 2);
    store_u8(rdram, c + career::kGhostPresent, 1);
    store_u8(rdram, c + career::kReplayActive, 0);
}

// Takes the stored set-up and copies no recording. kReplayActive at 1 makes
// career_check_ghost_result return at once, so watching a replay cannot replace the ghost.
void start_replay_race(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    copy_race_setup(rdram, ctx, rs::kCurrent, rs::kNext);
    set_replay(rdram);
    store_u8(rdram, c + career::kGhostPresent, 1);
    store_u8(rdram, c + career::kReplayActive, 1);
}

// Starts from the stored set-up too, but marks the race with the demo byte and leaves the ghost
// and replay bytes untouched.
void start_saved_replay(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    copy_race_setup(rdram, ctx, rs::kCurrent, rs::kNext);
    set_replay(rdram);
    store_u8(rdram, c + career::kDemoFlag, 1);
    const uint32_t r = rs::kCurrent;
    // The fixed text takes 46 characters and four numbers at most 11 each, 90 in all, so the line
    // fits with its terminator.
    char line[96];
    std::snprintf(line, sizeof line, "replay gravado: modo %d serie %d corrida %d jogador %d", word(rdram, r + rs::kGameMode),
                  word(rdram, r + rs::kSeriesId), word(rdram, r + rs::kRaceIndex), word(rdram, rs::player_word(r, 0)));
    shell::debug_print_line(shell::debug_clock_seconds(), line);
}

namespace {
const GameFunction kRaceDemoFunctions[] = {
    {0x800686C0, career_keep_ghost},
    {0x80068774, load_demo_preset},
    {0x800688F8, start_demo_race},
    {0x800689F0, start_replay_race},
    {0x80068EE4, load_attract_demo},
    {0x80068FD8, start_saved_replay},
};
}  // namespace

FunctionList race_demo_functions() { return kRaceDemoFunctions; }

}  // namespace zrv::game
