// Rumble on controller ports 0 and 1: car events queue a pulse pattern (motor on for some controller
// cycles, off for some, until the pattern's duration has run out) and the controller thread runs the
// patterns once per cycle, right after its status poll, so every motor command comes from that
// thread. Outside a running, unpaused race the motors are stopped once; demos never start a pulse.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/game_state.h"
#include "game/kernel/input_records.h"
#include "game/module_lists.h"
#include "game/race/race_loop.h"
#include "game/race/race_start.h"
#include "game/sound/race_sound_layout.h"
#include "n64os/src/replacements/peripheral_replacements.h"

namespace zrv::game {

namespace {

namespace rg = race_globals;
namespace rb = rumble;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u8;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u8;

constexpr uint32_t kRumblePulseTable = 0x80092DF4;  // game data: 3 bytes per surface kind
constexpr uint32_t kRumblePulseTableBytes = 3;
constexpr uint32_t kRumbleKindOneOff = 0;    // off cycles of a kind-1 event
constexpr uint32_t kRumbleSurfaceOn = 1;     // base on cycles
constexpr uint32_t kRumbleSurfaceOff = 2;    // base off cycles
constexpr uint32_t kRumbleSpeedFactor = 0x8009DD70;  // f32 game data: on cycles per speed unit above 10
constexpr uint32_t kRumbleSurfaceKind = race_sound::kState + race_sound::state::kSurfaceType;  // s16, -1 none
constexpr uint32_t kRumbleStatusBytes = 4;
constexpr uint32_t kRumbleStatusByte = 2;  // u8 status of a controller status record; bit 0: pak slot used
constexpr int32_t kRumbleMotorOk = 0;

// The libultra motor calls take a pak file-system record, so each port's entry of that array is
// handed to them.
uint32_t rumble_motor_record(uint32_t port) { return controller_words::kPakFileSystems + controller_words::kPakFileSystemBytes * port; }
int16_t rumble_word(const uint8_t* rdram, uint32_t array, uint32_t port) { return load_s16(rdram, rb::half(array, port)); }
void rumble_set_word(uint8_t* rdram, uint32_t array, uint32_t port, int32_t v) {
    store_s16(rdram, rb::half(array, port), static_cast<int16_t>(v));
}
bool rumble_ready(const uint8_t* rdram, uint32_t port) { return load_u8(rdram, rb::kReady + port) != 0; }
void rumble_set_ready(uint8_t* rdram, uint32_t port, bool on) { store_u8(rdram, rb::kReady + port, on ? 1 : 0); }

// Any result other than 0 counts as "no motor here", whatever the reason.
bool rumble_motor_init(uint8_t* rdram, CpuContext* ctx, uint32_t port) {
    call_game(rdram, ctx, n64os::osMotorInit_recomp, input_words::kSiQueue, rumble_motor_record(port), port);
    return result_s32(ctx) == kRumbleMotorOk;
}
void rumble_motor_start(uint8_t* rdram, CpuContext* ctx, uint32_t port) {
    call_game(rdram, ctx, n64os::osMotorStart_recomp, rumble_motor_record(port));
}
void rumble_motor_stop(uint8_t* rdram, CpuContext* ctx, uint32_t port) {
    call_game(rdram, ctx, n64os::osMotorStop_recomp, rumble_motor_record(port));
}

// The port's pattern ends and its motor is set up again and stopped.
void rumble_reinit_and_stop(uint8_t* rdram, CpuContext* ctx, uint32_t port) {
    // The ready flag is cleared before the motor is tried, so a port whose motor does not answer
    // ends up not ready, and rumble_update then leaves it alone.
    rumble_set_word(rdram, rb::kActive, port, 0);
    rumble_set_ready(rdram, port, false);
    if (rumble_motor_init(rdram, ctx, port)) {
        rumble_set_ready(rdram, port, true);
        rumble_motor_stop(rdram, ctx, port);
    }
}

bool rumble_racing(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, is_game_state, kRaceLoopState);
    return result_s32(ctx) != 0 && load_s32(rdram, rg::kPaused) == 0 && load_s32(rdram, rg::kFadeActive) == 0;
}

// One controller cycle of a pattern. The timer is loaded in one call and counted down in the
// following ones, so a phase of n lasts n + 1 calls. With on = 3, off = 6 and duration 10, call 1
// starts the motor, calls 2 to 4 count 3 down to 0, call 5 stops it, and call 11 finds the
// duration at 0 and ends the pattern.
void rumble_run_pattern(uint8_t* rdram, CpuContext* ctx, uint32_t port) {
    const int32_t timer = rumble_word(rdram, rb::kTimer, port);
    if (timer == 0) {
        const int32_t phase = rumble_word(rdram, rb::kPhase, port);
        if (phase == 0) {
            rumble_set_word(rdram, rb::kTimer, port, rumble_word(rdram, rb::kOnCycles, port));
            rumble_motor_start(rdram, ctx, port);
        } else {
            rumble_set_word(rdram, rb::kTimer, port, rumble_word(rdram, rb::kOffCycles, port));
            rumble_motor_stop(rdram, ctx, port);
        }
        // Flips between 0 and 1: the phase names what happens when the timer next reaches 0, not
        // what the motor is doing now.
        rumble_set_word(rdram, rb::kPhase, port, phase ^ 1);
    } else {
        rumble_set_word(rdram, rb::kTimer, port, timer - 1);
    }
    // Tested after the phase change, so a motor started in this very call is stopped again when
    // the duration has run out.
    const int32_t duration = rumble_word(rdram, rb::kDuration, port);
    if (duration == 0) {
        rumble_motor_stop(rdram, ctx, port);
        rumble_set_word(rdram, rb::kPhase, port, 0);
        rumble_set_word(rdram, rb::kTimer, port, 0);
        rumble_set_word(rdram, rb::kActive, port, 0);
    } else {
        rumble_set_word(rdram, rb::kDuration, port, duration - 1);
    }
}

// Timer and phase are passed as 0, so the motor starts in the first cycle that runs the pattern.
// The call has six arguments and needs a stack frame with room for those that do not go in
// registers.
void rumble_arm_pulse(uint8_t* rdram, CpuContext* ctx, uint32_t port, int32_t on, int32_t off, int32_t duration) {
    GameStackFrame frame(ctx, outgoing_area_size(6));
    call_game(rdram, ctx, rumble_start_pulse, port, 0, 0, on, off, duration);
}

}  // namespace

// Patterns are cleared on each call, but the pak flags and the enable byte are set on the first
// call alone, so a later call keeps the current enable setting.
void rumble_init(uint8_t* rdram, CpuContext*) {
    const bool first = load_s32(rdram, rb::kInitialised) == 0;
    for (uint32_t p = 0; p < rb::kPorts; p++) {
        for (uint32_t array : {rb::kActive, rb::kPhase, rb::kOnCycles, rb::kOffCycles, rb::kTimer, rb::kDuration}) {
            rumble_set_word(rdram, array, p, 0);
        }
        if (first) store_s32(rdram, rb::kPakSeen + 4 * p, 0);
    }
    if (first) {
        store_u8(rdram, rb::kEnabled, 1);
        store_s32(rdram, rb::kInitialised, 1);
    }
}

// Stores this poll's pak bits as the "previous" ones for rumble_probe_paks. It has to run after
// that function in a poll, or a newly inserted pak would already look seen.
void rumble_update_pak_flags(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t status = arg_word(rdram, ctx, 0);
    for (uint32_t p = 0; p < rb::kPorts; p++) {
        store_s32(rdram, rb::kPakSeen + 4 * p, load_u8(rdram, status + kRumbleStatusBytes * p + kRumbleStatusByte) & 1);
    }
}

// A pak inserted since the previous poll is tried as a motor.
void rumble_probe_paks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t status = arg_word(rdram, ctx, 0);
    for (uint32_t p = 0; p < rb::kPorts; p++) {
        if ((load_u8(rdram, status + kRumbleStatusBytes * p + kRumbleStatusByte) & 1) == 0) {
            // Tries the motor just when the pak bit goes from 0 to 1. A pak that fails is not
            // tried again here while it stays in the slot.
            rumble_set_ready(rdram, p, false);
        } else if (load_s32(rdram, rb::kPakSeen + 4 * p) == 0 && load_u8(rdram, rb::kEnabled) != 0) {
            rumble_set_ready(rdram, p, false);
            if (rumble_motor_init(rdram, ctx, p)) rumble_set_ready(rdram, p, true);
        }
    }
}

void rumble_update(uint8_t* rdram, CpuContext* ctx) {
    if (load_u8(rdram, rb::kEnabled) == 0) return;
    // A stop request comes first and works in or out of a race. With rumble disabled the function
    // has already returned, and the request stays set.
    if (load_u8(rdram, rb::kStopAllRequest) != 0) {
        for (uint32_t p = 0; p < rb::kPorts; p++) rumble_reinit_and_stop(rdram, ctx, p);
        store_u8(rdram, rb::kStopAllRequest, 0);
    } else if (rumble_racing(rdram, ctx)) {
        // Cleared in each racing cycle, so the next pause, fade or end of the race stops the
        // motors once more.
        store_s32(rdram, rb::kStoppedAfterRace, 0);
    } else if (load_s32(rdram, rb::kStoppedAfterRace) == 0) {
        for (uint32_t p = 0; p < rb::kPorts; p++) {
            if (load_s32(rdram, input_words::kSerialUseCount) == 0) rumble_reinit_and_stop(rdram, ctx, p);
        }
        store_s32(rdram, rb::kStoppedAfterRace, 1);
    }
    // While the serial bus is busy the patterns stand still.
    if (load_s32(rdram, input_words::kSerialUseCount) != 0) return;
    // Needed again, because the branch for the stop request does not look at the race state.
    if (!rumble_racing(rdram, ctx)) return;
    for (uint32_t p = 0; p < rb::kPorts; p++) {
        if (rumble_ready(rdram, p) && rumble_word(rdram, rb::kActive, p) != 0) rumble_run_pattern(rdram, ctx, p);
    }
}

// Just leaves a note; the next rumble_update with rumble enabled sends the motor commands.
void rumble_request_stop_all(uint8_t* rdram, CpuContext*) { store_u8(rdram, rb::kStopAllRequest, 1); }

// A running pattern is never replaced.
void rumble_start_pulse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t port = arg_word(rdram, ctx, 0);
    if (load_s32(rdram, race_setup::kCurrent + race_setup::kReplay) != 0 || rumble_word(rdram, rb::kActive, port) != 0) return;
    rumble_set_word(rdram, rb::kTimer, port, static_cast<int16_t>(arg_word(rdram, ctx, 1)));
    rumble_set_word(rdram, rb::kPhase, port, static_cast<int16_t>(arg_word(rdram, ctx, 2)));
    rumble_set_word(rdram, rb::kOnCycles, port, static_cast<int16_t>(arg_word(rdram, ctx, 3)));
    rumble_set_word(rdram, rb::kOffCycles, port, static_cast<int16_t>(arg_word(rdram, ctx, 4)));
    rumble_set_word(rdram, rb::kDuration, port, static_cast<int16_t>(arg_word(rdram, ctx, 5)));
    // Set last, when all the other words are in place: rumble_update runs a pattern only once this
    // one is nonzero.
    rumble_set_word(rdram, rb::kActive, port, 1);
}

// Picks one of three patterns: a knock for kinds 2 and 3, a strong kind-1 event, or the surface's
// own rumble. Events too weak for the first two fall through to the third.
void rumble_car_event(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t port = static_cast<uint32_t>(static_cast<int16_t>(arg_word(rdram, ctx, 0)));
    const int16_t kind = static_cast<int16_t>(arg_word(rdram, ctx, 1));
    const float strength = arg_float(rdram, ctx, 2);
    const float speed = arg_float(rdram, ctx, 3);
    const int16_t surface = load_s16(rdram, kRumbleSurfaceKind);
    // For surface -1 this address lies before the table. It is not read then, because both
    // branches that use it return first.
    const uint32_t entry = kRumblePulseTable + kRumblePulseTableBytes * static_cast<uint32_t>(static_cast<int32_t>(surface));

    if ((kind == 2 || kind == 3) && strength > 1.0f) {
        // Strength 5 gives 3 cycles on and 6 off; from 13 upwards it stays at 7 on and 2 off. On
        // and off add up to 9, which with a duration of 10 makes exactly one pulse.
        int16_t n = static_cast<int16_t>(trunc_to_s32(strength * 0.5f + 0.5f));
        if (n > 7) n = 7;
        rumble_arm_pulse(rdram, ctx, port, n, 9 - n, 10);
        return;
    }
    if (kind == 1 && strength >= 128.0f && speed > 5.0f) {
        if (surface == -1) return;
        const int16_t above = static_cast<int16_t>(trunc_to_s32(strength) - 128);
        // One cycle more for each 16 above 128: strength 200 gives (72 >> 4) + 1 = 5. The duration
        // of on + off ends the pattern before a second pulse can start.
        const int16_t on = static_cast<int16_t>((above >> 4) + 1);
        const int16_t off = load_u8(rdram, entry + kRumbleKindOneOff);
        rumble_arm_pulse(rdram, ctx, port, on, off, on + off);
        return;
    }
    if (surface == -1 || speed <= 5.0f) return;
    int16_t on = load_u8(rdram, entry + kRumbleSurfaceOn);
    int16_t off = load_u8(rdram, entry + kRumbleSurfaceOff);
    // Slower cars get longer gaps: at speed 10 the table's off count grows by 20 * 0.25 = 5, and
    // near 30 by nothing.
    if (speed < 30.0f) off = static_cast<int16_t>(trunc_to_s32((30.0f - speed) * 0.25f) + load_u8(rdram, entry + kRumbleSurfaceOff));
    if (speed > 10.0f) {
        on = static_cast<int16_t>(trunc_to_s32(load_f32(rdram, kRumbleSpeedFactor) * (speed - 10.0f)) + load_u8(rdram, entry + kRumbleSurfaceOn));
    }
    if (on == 0 || off == 0) return;
    rumble_arm_pulse(rdram, ctx, port, on, off, 8);
}

// Unlike rumble_reinit_and_stop, this leaves a running pattern alone and does not clear the ready
// flag when a motor fails to answer.
void rumble_reset_motors(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t p = 0; p < rb::kPorts; p++) {
        if (rumble_motor_init(rdram, ctx, p)) {
            rumble_set_ready(rdram, p, true);
            rumble_motor_stop(rdram, ctx, p);
        }
    }
}

namespace {
const GameFunction kRumbleFunctions[] = {
    {0x8004D450u, rumble_update},
    {0x8004D79Cu, rumble_init},
    {0x8004D854u, rumble_probe_paks},
    {0x8004D968u, rumble_update_pak_flags},
    {0x8004D99Cu, rumble_request_stop_all},
    {0x8004D9B0u, rumble_start_pulse},
    {0x8004DA58u, rumble_car_event},
    {0x8004DCA0u, rumble_reset_motors},
};
}  // namespace

FunctionList rumble_functions() { return kRumbleFunctions; }

}  // namespace zrv::game
