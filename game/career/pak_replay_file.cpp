// The recorded-race file on the Controller Pak: the stored race set-up, then the input recording with
// its length word, in the 28,672-byte file buffer.
#include <cstdio>

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/pak_manager.h"
#include "game/career/race_setup.h"
#include "game/career/race_setup_builders.h"
#include "game/kernel/demo_buffers.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"
#include "game/race/car_loader.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

constexpr uint32_t kLengthWordBytes = 4;

recomp::CappedWarning warn_damaged_setup(4);

bool within(int32_t v, int32_t first, int32_t last) { return v >= first && v <= last; }

// The first field of a set-up that no race could start from, or nullptr when every one fits: the
// counts the race's tables hold, a human for each pad at most and a car for each human, and for every
// car in the race an entry of the car table, a grid place and one of its colour variants; the track
// and its layout as the screens name them.
const char* race_setup_fault(const uint8_t* rdram, uint32_t setup) {
    namespace rs = race_setup;
    const auto at = [&](uint32_t field) { return static_cast<int32_t>(load_u32(rdram, setup + field)); };
    const int32_t cars = at(rs::kCarsInRace);
    if (!within(cars, 1, rs::kMaxCars)) return "carros";
    if (!within(at(rs::kHumanCount), 0, cars < rs::kMaxHumans ? cars : rs::kMaxHumans)) return "jogadores";
    for (uint32_t i = 0; i < static_cast<uint32_t>(cars); i++) {
        if (!within(at(rs::kSlotCar + 4 * i), 0, career::kCarCount - 1)) return "carro";
        if (!within(at(rs::kSlotGrid + 4 * i), 0, rs::kGridPlaces - 1)) return "posicao de largada";
        if (!within(at(rs::kSlotOption + 4 * i), 0, static_cast<int32_t>(car_spec::kVariantCount) - 1)) return "cor";
    }
    if (!within(at(rs::kTrack), 0, rs::kTracks - 1)) return "pista";
    if (!within(at(rs::kLayout), 0, rs::kLayouts - 1)) return "percurso";
    return nullptr;
}

void replay_debug(const char* what, uint32_t bytes) {
    char line[64];
    std::snprintf(line, sizeof line, "%s: %u bytes", what, bytes);
    shell::debug_print_line(shell::debug_clock_seconds(), line);
}

}  // namespace

// A mode-5 recording lives in the second demo buffer alone, the others may fill both: the length
// copied is held to that room, and the file's length word says what was copied.
void pakmgr_pack_replay(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    const uint32_t file = pak_file_buffer(rdram);
    call_game(rdram, ctx, mem_copy, file + replay_file::kSetup, race_setup::kNext, race_setup::kBytes);
    const bool ghost_kind = load_u8(rdram, pmgr + pak_manager::kReplayKind) != 0;
    const uint32_t recording = load_u32(rdram, ghost_kind ? demo_buffers::kDemoBuffer2 : demo_buffers::kDemoBuffer);
    const uint32_t room = ghost_kind ? demo_buffers::kBufferBytes : replay_file::kRecordingRoom;
    uint32_t n = load_u32(rdram, recording);
    if (n > room) n = room;
    call_game(rdram, ctx, mem_copy, file + replay_file::kRecording, recording, n);
    store_u32(rdram, file + replay_file::kRecording, n);
    replay_debug("corrida gravada", replay_file::kRecording + n);
}

bool replay_length_accepted(const uint8_t* rdram) {
    const uint32_t n = load_u32(rdram, pak_file_buffer(rdram) + replay_file::kRecording);
    return n >= kLengthWordBytes && n <= replay_file::kRecordingRoom;
}

bool replay_setup_accepted(const uint8_t* rdram) {
    const uint32_t setup = pak_file_buffer(rdram) + replay_file::kSetup;
    const char* fault = race_setup_fault(rdram, setup);
    if (fault == nullptr) return true;
    warn_damaged_setup("[carreira] corrida gravada danificada (%s fora do limite): recusada\n", fault);
    return false;
}

// A file whose length cannot be a recording (shorter than its own length word, or more than the two
// demo buffers hold), or whose set-up no race could start from, is refused whole: nothing is copied
// and no replay starts.
void pakmgr_unpack_replay(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    const uint32_t file = pak_file_buffer(rdram);
    const uint32_t n = load_u32(rdram, file + replay_file::kRecording);
    if (!replay_length_accepted(rdram) || !replay_setup_accepted(rdram)) {
        replay_debug("corrida gravada recusada", n);
        store_u8(rdram, pmgr + pak_manager::kFinished, 1);
        return;
    }
    call_game(rdram, ctx, mem_copy, race_setup::kNext, file + replay_file::kSetup, race_setup::kBytes);
    call_game(rdram, ctx, mem_copy, load_u32(rdram, demo_buffers::kDemoBuffer), file + replay_file::kRecording, n);
    replay_debug("corrida lida", replay_file::kRecording + n);
    if (load_u8(rdram, pmgr + pak_manager::kReplayKind) != 0) {
        call_game(rdram, ctx, load_demo_preset, kCareerState, 0u);  // loads nothing: the ghost stays as read
    } else {
        call_game(rdram, ctx, start_saved_replay, kCareerState);
    }
    store_u8(rdram, pmgr + pak_manager::kFinished, 1);
}

namespace {
const GameFunction kPakReplayFileFunctions[] = {
    {0x80064C20, pakmgr_pack_replay},
    {0x80064D38, pakmgr_unpack_replay},
};
}  // namespace

FunctionList pak_replay_file_functions() { return kPakReplayFileFunctions; }

}  // namespace zrv::game
