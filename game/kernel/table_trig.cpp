#include "game/kernel/table_trig.h"

#include <bit>

#include "game/module_lists.h"

namespace zrv::game {

namespace {

// 4096 steps per turn: the angle times this, plus 1.5 x 2^23, leaves the nearest step count in the low
// bits of the sum's bit pattern (the cosine adds a quarter turn of 1024 steps more).
constexpr float kStepsPerRadian = std::bit_cast<float>(0x4422F983u);
constexpr float kSineBias = std::bit_cast<float>(0x4B400000u);
constexpr float kCosineBias = std::bit_cast<float>(0x4B400400u);

float table_lookup(const uint8_t* rdram, float angle, float bias) {
    const float steps = angle * kStepsPerRadian;
    const uint32_t k = std::bit_cast<uint32_t>(steps + bias);
    uint32_t offset = k & 0x3FC;                  // quarter-turn position as a byte offset
    if (k & 0x400) offset = 1024 - offset;        // second and fourth quarters run backward
    const float v = recomp::load_f32(rdram, kSineTable + offset);
    return (k & 0x800) ? -v : v;                  // second half turn is negative
}

}  // namespace

void sin_from_table(uint8_t* rdram, CpuContext* ctx) {
    return_f32(ctx, table_lookup(rdram, arg_f12(ctx), kSineBias));
}

void cos_from_table(uint8_t* rdram, CpuContext* ctx) {
    return_f32(ctx, table_lookup(rdram, arg_f12(ctx), kCosineBias));
}

namespace {
const GameFunction kTableTrigFunctions[] = {
    {0x8001A620, sin_from_table},
    {0x8001A674, cos_from_table},
};
}  // namespace

FunctionList table_trig_functions() { return kTableTrigFunctions; }

}  // namespace zrv::game
