#pragma once
// Game data that the math routines read, seeded by tests with values of our own making (the real
// values come from the cartridge image): Taylor coefficients and a two-part pi for the SDK sine and
// cosine, and the quarter-wave step of the sine table.
#include <cstdint>

namespace zrv::test {

constexpr double kPi = 3.14159265358979323846;

// Sine and cosine polynomial tables, reduction constants, and the huge/NaN results.
void seed_sdk_trig_constants(uint8_t* rdram);
// The SDK constants, the table step pi / 512, then the game's own build_sine_table.
void seed_sine_table(uint8_t* rdram);

}  // namespace zrv::test
