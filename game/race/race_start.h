#pragma once
// The start of a race and what runs beside it: the set-up game state, the demo control of the input
// frames (recording, playback speed, the viewer's keys), the start countdown with the gearbox choice,
// and the controllers' rumble patterns. The words each keeps in game memory are named here once.
#include "game/abi.h"
#include "game/game_states.h"
#include "game/race/race_globals.h"

namespace zrv::game {

// demo_playback_words: the playback speed control (cleared by demo_start_playback).
namespace demo_playback {
constexpr uint32_t kSlowLevel = 0x00;   // s32 0..6: a step runs once every level + 1 input frames
constexpr uint32_t kSkipCount = 0x04;   // s32 input frames still to skip
constexpr uint32_t kFrozen = 0x08;      // s32
constexpr uint32_t kSingleStep = 0x0C;  // s32 request of one step while frozen
constexpr int32_t kSlowest = 6;
}  // namespace demo_playback

// start_countdown and the per-player camera swing and gearbox choice (two players).
namespace countdown {
constexpr uint32_t kAddress = race_globals::kStartCountdown;
constexpr uint32_t kClock = kAddress + 0x00;     // f32 seconds left, 0.0 = no countdown
constexpr uint32_t kLastStep = kAddress + 0x04;  // s32 last announced step 0..4
constexpr uint32_t kHold = race_globals::kCountdownRunning;  // s32 1 while the cars are held
constexpr uint32_t kStartDistance = 0x800DF420;  // 2 x f32 each
constexpr uint32_t kStartHeight = 0x800DF428;
constexpr uint32_t kStartYaw = 0x800DF430;
constexpr uint32_t kEndDistance = 0x800DF438;
constexpr uint32_t kEndHeight = 0x800DF440;
constexpr uint32_t kEndYaw = 0x800DF448;
constexpr uint32_t kChoice = 0x800DF450;  // 2 x s32 start_option_choice: 0 closed, 1 automatic, 2 manual
constexpr uint32_t kFrame = 0x80092D34;   // s32 frames in which the clock ran
constexpr uint32_t kPlayers = 2;
constexpr int32_t kAutomatic = 1;
constexpr int32_t kManual = 2;
constexpr uint32_t player(uint32_t array, uint32_t p) { return array + 4 * p; }
}  // namespace countdown

// rumble_state and rumble_flags, ports 0 and 1.
namespace rumble {
constexpr uint32_t kReady = 0x800DF460;      // u8 per port
constexpr uint32_t kActive = 0x800DF464;     // s16 per port
constexpr uint32_t kPhase = 0x800DF468;      // s16: 0 the next switch starts the motor, 1 stops it
constexpr uint32_t kOnCycles = 0x800DF46C;   // s16
constexpr uint32_t kOffCycles = 0x800DF470;  // s16
constexpr uint32_t kTimer = 0x800DF474;      // s16 cycles to the next switch
constexpr uint32_t kDuration = 0x800DF478;   // s16 cycles left of the pattern
constexpr uint32_t kPakSeen = 0x800DF480;    // s32 per port: status bit 0 at the previous poll
constexpr uint32_t kStopAllRequest = 0x80092DE3;  // u8
constexpr uint32_t kEnabled = 0x80092DE7;         // u8
constexpr uint32_t kStoppedAfterRace = 0x80092DEC;  // s32
constexpr uint32_t kInitialised = 0x80092DF0;       // s32
constexpr uint32_t kPorts = 2;
constexpr uint32_t half(uint32_t array, uint32_t port) { return array + 2 * port; }
}  // namespace rumble

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)

// race_setup_state.cpp
ZRV_GAME_FN(race_setup_state);  // the game's race_setup: the name race_setup is the RaceSetup record's layout

// demo_control.cpp (race_input_frame and race_demo_controls: game/race/race_loop.h)
ZRV_GAME_FN(race_tick_flash_counters);
ZRV_GAME_FN(race_pad_callback);  // a0 input block just read by the controller thread
ZRV_GAME_FN(demo_mode_off);

// countdown.cpp (countdown_update, countdown_sound_step, countdown_draw: game/race/race_loop.h)
ZRV_GAME_FN(countdown_start);

// rumble.cpp (the controller thread's calls: game/race/race_services.h)
ZRV_GAME_FN(rumble_car_event);    // a0 port, a1 event kind, a2 strength, a3 speed (f32 bits)
ZRV_GAME_FN(rumble_start_pulse);  // a0 port, a1 timer, a2 phase, a3 on, sp+16 off, sp+20 duration
ZRV_GAME_FN(rumble_reset_motors);

#undef ZRV_GAME_FN

}  // namespace zrv::game
