#include "input/pads/scheme_judge.h"

#include <cstdint>

#include "common/game_memory.h"
#include "input/pads/input_host.h"
#include "input/pads/pad_types.h"

namespace zrv::input {

namespace {

// Race globals of the game that tell a live race apart from menus, pauses and replays.
constexpr uint32_t kDemoModeAddr = 0x8007DF94;          // demo_mode: 1 while the pads of the race are recorded
constexpr uint32_t kRacePausedAddr = 0x8007D794;        // race_paused
constexpr uint32_t kRaceFrameCounterAddr = 0x8007E530;  // race_frame_counter: one per race step
constexpr int64_t kRaceStalledAfterNs = 300000000;

bool modern_configured = false;
uint32_t last_frame_counter = 0;
int64_t last_change_ns = 0;

}  // namespace

void set_modern_scheme_configured(bool modern) { modern_configured = modern; }
bool modern_scheme_configured() { return modern_configured; }

void reset_scheme_judge() {
    last_frame_counter = 0;
    last_change_ns = 0;
}

unsigned modern_scheme_active() {
    if (!modern_configured) return kSchemeClassic;
    const uint8_t* rdram = input_host().rdram_base();
    if (rdram == nullptr) return kSchemeClassic;
    if (recomp::load_u32(rdram, kDemoModeAddr) != 1) return kSchemeClassic;
    if (recomp::load_u32(rdram, kRacePausedAddr) != 0) return kSchemeClassic;
    const uint32_t counter = recomp::load_u32(rdram, kRaceFrameCounterAddr);
    const int64_t now = input_now_ns();
    if (counter != last_frame_counter) {
        last_frame_counter = counter;
        last_change_ns = now;
        return kSchemeModern;
    }
    return now - last_change_ns < kRaceStalledAfterNs ? kSchemeModern : kSchemeClassic;
}

}  // namespace zrv::input
