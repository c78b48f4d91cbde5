#pragma once
// The ground's push on a car body: the wheels touching the ground are averaged into one contact, and
// one rigid-body impulse stops the contact point moving into the ground.
#include "game/abi.h"

namespace zrv::game {

namespace ground_data {
constexpr uint32_t kWheelContactThreshold = 0x8009A99C;  // f32: travel above it is a wheel on the ground
constexpr uint32_t kGroundImpulseFactor = 0x8009A998;    // f32
}  // namespace ground_data

void body_ground_contact(uint8_t* rdram, CpuContext* ctx);  // a0 CarBody
// a0 CarBody, a1 contact point (body axes), a2 unit contact normal (world axes); v0 1 when applied.
void body_apply_contact_impulse(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
