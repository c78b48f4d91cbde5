#pragma once
// AI constants and a speed table of our own making (the real ones come with the cartridge image),
// shared by the AI tests and the AI benchmark: a car aims 0.3 s of speed plus 4.5 units ahead, steers
// with gain 0.1 x speed, overtakes in steps of 1.0 and brakes its rear wheels with 500 and 400.
#include <cstdint>

#include "common/game_memory.h"
#include "game/race/ai_driver.h"

namespace zrv::test {

inline void seed_ai_constants(uint8_t* rdram) {
    namespace ac = game::ai_constants;
    const struct {
        uint32_t offset;
        float value;
    } constants[] = {
        {ac::kNearestStart, 1e9f},   {ac::kInitSpeedScale, 1.0f},  {ac::kNodeSpeedScale, 2.0f},
        {ac::kSpecialReverse, 0.5f}, {ac::kSpecialLowLimit, 5.0f}, {ac::kSpecialHighLimit, 10.0f},
        {ac::kSpecialThrottle, 0.75f}, {ac::kLowSpeedLimit, 5.0f}, {ac::kRearBrakes, 500.0f},
        {ac::kRearBrakes + 4, 400.0f}, {ac::kNearestCarStart, 1e9f}, {ac::kSpeedMargin, 1.0f},
        {ac::kMinClosing, 1.0f},     {ac::kClosingFloor, 1.0f},    {ac::kConeCos, 0.3f},
        {ac::kCosFloor, 0.2f},       {ac::kCosBelowFloor, 0.2f},   {ac::kOffsetStepNeg, 1.0f},
        {ac::kOffsetStepPos, 1.0f},  {ac::kReturnDeadBand, 0.5f},  {ac::kReturnFromNeg, 0.25f},
        {ac::kReturnFromPos, 0.25f}, {ac::kFastGainFactor, 0.05f}, {ac::kFastGainLimit, 1.5f},
        {ac::kFastGainValue, 1.5f},  {ac::kGainFactor, 0.1f},      {ac::kSpecialSteerLimit, 0.4f},
        {ac::kSpecialSteerScale, 0.8f}, {ac::kDampSteerNeg, -10.0f}, {ac::kDampYawNeg, -10.0f},
        {ac::kDampSteerPos, 10.0f},  {ac::kDampYawPos, 10.0f},     {ac::kDampMagnitude, 10.0f},
        {ac::kDampScale, 1.0f},      {ac::kBehindCos, -0.5f},      {ac::kRampSteer, 0.05f},
        {ac::kSlowSpeedFactor, 0.8f}, {ac::kSlowThrottleFactor, 0.9f}, {ac::kMinTarget, 2.0f},
        {ac::kTargetBelowMin, 5.0f}, {ac::kSpecialTrackSpeed, 0.0f}, {ac::kSpecialTrackFactor, 1.0f},
        {ac::kSpecialOtherSpeed, 0.0f}, {ac::kCoastMargin, 1.0f},  {ac::kDriftAccelerate, 0.5f},
        {ac::kBackNodeSpeedScale, 1.0f}, {ac::kLookAhead, 0.3f},   {ac::kDriftReverse, 0.5f},
        {ac::kDriftDriveOut, 0.5f},  {ac::kSpecialOutNeg, -0.3f},  {ac::kSpecialOutPos, 0.3f},
        {ac::kOutNeg, -0.4f},        {ac::kOutPos, 0.4f},
    };
    for (const auto& c : constants) recomp::store_f32(rdram, ac::at(c.offset), c.value);
    for (uint32_t id = 0; id < 40; id++) recomp::store_f32(rdram, game::ai_globals::kSpeedTable + 4 * id, 1.0f);
}

}  // namespace zrv::test
