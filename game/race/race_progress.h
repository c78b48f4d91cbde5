#pragma once
// Race progress: lap counting over the track's markers, track distance and the two position tables
// of race_course_state.
#include <cstdint>

#include "game/abi.h"

namespace zrv::game {

// race_course_state (100 bytes).
namespace race_course {
constexpr uint32_t kState = 0x8007DDB0;
constexpr uint32_t kRaceOrder = 0x00;     // 8 x u32 cars by track distance (slot 0 leads)
constexpr uint32_t kGapOrder = 0x20;      // 8 x u32 cars by gap to car 0
constexpr uint32_t kFinished = 0x40;      // s32: the first that many race slots are frozen
constexpr uint32_t kLaps = 0x44;          // s32
constexpr uint32_t kFinishFlag = 0x48;    // s32: 1 = completing the last lap finishes the car
constexpr uint32_t kStartLine = 0x4C;     // u32 start-line marker
constexpr uint32_t kStartMid = 0x50;      // Vec2
constexpr uint32_t kStartNormal = 0x58;   // Vec2
constexpr uint32_t kStartLengthSq = 0x60;  // f32
constexpr uint32_t kBytes = 100;
constexpr int32_t kDefaultLaps = 3;       // open lapping keeps this many lap times
constexpr int32_t kMaxLaps = 29;          // the lap-time array has one entry beyond the last lap
}  // namespace race_course

// A track marker: a segment across the track, linked in driving order.
namespace track_marker {
constexpr uint32_t kNext = 0x00;
constexpr uint32_t kPrev = 0x04;
constexpr uint32_t kP0 = 0x08;    // Vec2
constexpr uint32_t kP1 = 0x14;    // Vec2
constexpr uint32_t kFlags = 0x20;
constexpr uint32_t kMark = 0x2A;  // s16
constexpr uint32_t kStartLineFlag = 1u << 0;
}  // namespace track_marker

namespace progress_data {
constexpr uint32_t kFirstMarker = 0xDC;  // TrackData
constexpr uint32_t kLapLength = 0x60;    // TrackData, f32
constexpr uint32_t kNodeStartDistance = 0x10;  // path node, f32
constexpr uint32_t kStartCountdownRunning = 0x80092CC8;  // start_countdown + 0x08
}  // namespace progress_data

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)
ZRV_GAME_FN(race_course_init);         // a0 course state, a1 laps
ZRV_GAME_FN(car_progress_init);        // a0 car
ZRV_GAME_FN(race_add_frame_time);      // a0 course state
ZRV_GAME_FN(car_add_frame_time);       // a0 car
ZRV_GAME_FN(car_check_line_crossings);  // a0 car
ZRV_GAME_FN(car_crossed_marker);       // a0 marker, a1 position, a2 previous position -> v0
ZRV_GAME_FN(car_update_track_distance);  // a0 car
ZRV_GAME_FN(car_update_ranks);         // a0 car
ZRV_GAME_FN(rank_by_gap);              // a0 course state, a1 slot
ZRV_GAME_FN(rank_by_distance);         // a0 course state, a1 slot
ZRV_GAME_FN(car_check_lap_complete);   // a0 car
ZRV_GAME_FN(car_has_finished);         // a0 car -> v0
#undef ZRV_GAME_FN

}  // namespace zrv::game
