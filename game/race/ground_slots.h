#pragma once
// Ground-contact slots of a CarBody: the triangle under a wheel or the body centre with its plane,
// found by a search of the whole mesh at set-up and followed by edge walks during the race.
#include "game/abi.h"
#include "game/race/car_record.h"

namespace zrv::game {

namespace ground_data {
constexpr uint32_t kSearchTolerance = 0x8009A9A0;  // f32
constexpr uint32_t kWalkTolerance = 0x8009A96C;    // f32
constexpr uint32_t kFoundFlag = 0x8007E824;        // s32 ground_found_flag
constexpr uint32_t kMaxWalkMoves = 32;
}  // namespace ground_data

// The triangle of a body's slot; 0 when the slot holds none (a car set up over no collision
// triangle): such a wheel has no ground, and nothing casts its ray or reads its surface.
inline uint32_t ground_slot_triangle(const uint8_t* rdram, uint32_t body, uint32_t slot) {
    return recomp::load_u32(rdram, body + car_body::kSlotTriangles + 4 * slot);
}

// a0 CarBody, a1 slot: the first triangle in mesh order straight above or below the body; v0 1/0.
void ground_find_triangle(uint8_t* rdram, CpuContext* ctx);
// a0 CarBody, a1 slot, a2 ray origin, a3 ray direction, sp+16 hit point out, sp+20 ray parameter out;
// v0 1, or 0 without a cast (nothing written) when the slot holds no triangle.
void wheel_ground_raycast(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
