#pragma once
// The sounds of the cars drawn near a camera (the car drawer calls car_engine_sound within 140 units
// and car_sound_release beyond), with the CarRecord fields and the game data they read.
#include "game/abi.h"
#include "game/sound/race_sound_layout.h"

namespace zrv::game {

namespace race_sound {
namespace car_sound {
constexpr uint32_t kTerrainPitch = 0xA14;  // u32
}  // namespace car_sound

namespace car_sound_data {
// CarRecord words read here.
constexpr uint32_t kSkidA = 0x188;            // s32: wheel record 1's skid value
constexpr uint32_t kSkidB = 0x290;            // s32: wheel record 3's
constexpr uint32_t kSurfaceClass = 0xB7C;     // u32 surface class record under the car, 0 = none
constexpr uint32_t kTerrainClassByte = 11;    // of that record
constexpr uint32_t kFirstImpact = 0xF10;      // f32: the body's wall impact value
constexpr uint32_t kSecondImpact = 0xF14;     // f32: its car impact value
constexpr uint32_t kSpecEngineSound = 0x7C;   // word of the car's data record: sound heard close by
// impact_values: the second impact values scraped this frame.
constexpr uint32_t kImpactValues = 0x800B21C0;
constexpr uint32_t kImpactValueCount = 16;
// Single-precision game data.
constexpr uint32_t kSkidKeepsSecondImpact = 0x8009A9D8;
constexpr uint32_t kTerrainPitchPerRate = 0x8009A9DC;
constexpr uint32_t kTerrainCloseVolume = 0x8009A9E0;
constexpr uint32_t kEngineBoostBelow = 0x8009AA1C;
constexpr uint32_t kEngineRateDivisor = 0x8009AA20;
constexpr uint32_t kEngineBoostPerUnit = 0x8009AA24;
constexpr uint32_t kEngineSilentRate = 0x8009AA28;
constexpr uint32_t kScrape70Slope = 0x8009AA48;
constexpr uint32_t kSecondImpactLow = 0x8009AA4C;
constexpr uint32_t kScrape76Slope = 0x8009AA50;
constexpr uint32_t kDrivetrainToRate = 0x8009AA54;
constexpr uint32_t kHighestRate = 0x8009AA58;
}  // namespace car_sound_data
}  // namespace race_sound

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)
ZRV_GAME_FN(car_engine_sound);          // a0 car
ZRV_GAME_FN(car_sound_release);         // a0 car
ZRV_GAME_FN(car_sound_emit);            // a0 0 engine / 1 effect, a1 car, a2 kind, a3 close-camera flag
ZRV_GAME_FN(car_engine_rpm_update);     // a0 car
ZRV_GAME_FN(player_car_terrain_sound);  // a0 car
ZRV_GAME_FN(player_car_road_sound);     // a0 car
#undef ZRV_GAME_FN

}  // namespace zrv::game
