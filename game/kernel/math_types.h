#pragma once
// The vector and matrix records that all game code shares, as they lie in game memory.
//   Vec3        three f32 x, y, z (12 bytes)
//   Vec2        two f32 x, y (8 bytes)
//   Mtx44       16 f32, row-major (element (r, c) at index 4r + c); points are row vectors, p' = p x M,
//               so the translation is row 3
//   MtxFixed    the graphics microcode's 16.16 matrix: element k's integer half (s16) at byte 2k, its
//               fraction half (u16) at byte 32 + 2k
//   Fixed16Vec3 three s32 16.16 values
#include <cstdint>

#include "common/game_memory.h"

namespace zrv::game {

struct Vec3 {
    float x, y, z;
};
struct Vec2 {
    float x, y;
};

inline Vec3 load_vec3(const uint8_t* rdram, uint32_t addr) {
    return {recomp::load_f32(rdram, addr), recomp::load_f32(rdram, addr + 4), recomp::load_f32(rdram, addr + 8)};
}
inline void store_vec3(uint8_t* rdram, uint32_t addr, const Vec3& v) {
    recomp::store_f32(rdram, addr, v.x);
    recomp::store_f32(rdram, addr + 4, v.y);
    recomp::store_f32(rdram, addr + 8, v.z);
}
inline Vec2 load_vec2(const uint8_t* rdram, uint32_t addr) {
    return {recomp::load_f32(rdram, addr), recomp::load_f32(rdram, addr + 4)};
}
inline void store_vec2(uint8_t* rdram, uint32_t addr, const Vec2& v) {
    recomp::store_f32(rdram, addr, v.x);
    recomp::store_f32(rdram, addr + 4, v.y);
}

// Mtx44 element by index (4r + c) or by row and column.
constexpr uint32_t kMtx44Size = 64;
constexpr uint32_t mtx_elem(unsigned k) { return 4 * k; }
constexpr uint32_t mtx_elem(unsigned row, unsigned col) { return 4 * (4 * row + col); }
inline float load_mtx(const uint8_t* rdram, uint32_t m, unsigned k) { return recomp::load_f32(rdram, m + mtx_elem(k)); }
inline void store_mtx(uint8_t* rdram, uint32_t m, unsigned k, float f) { recomp::store_f32(rdram, m + mtx_elem(k), f); }

// MtxFixed halves of element k.
constexpr uint32_t kMtxFixedSize = 64;
constexpr uint32_t mtx_fixed_int(unsigned k) { return 2 * k; }
constexpr uint32_t mtx_fixed_frac(unsigned k) { return 32 + 2 * k; }

}  // namespace zrv::game
