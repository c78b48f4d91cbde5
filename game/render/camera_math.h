#pragma once
// Vector arithmetic of the camera code on host copies of game vectors, one single-precision
// operation at a time in the order the camera routines use.
#include <cmath>

#include "game/kernel/math_types.h"

namespace zrv::game::camera_math {

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline Vec3 neg(const Vec3& v) { return {-v.x, -v.y, -v.z}; }
inline float dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
// (0, 0, 1) for a zero vector, as the game's normaliser gives.
inline Vec3 unit(const Vec3& v) {
    const float q = dot(v, v);
    if (q == 0.0f) return {0.0f, 0.0f, 1.0f};
    return scale(v, 1.0f / std::sqrt(q));
}
// Two-dimensional unit vector; (0, 1) for a zero vector.
inline Vec2 unit2(Vec2 v) {
    const float q = v.x * v.x + v.y * v.y;
    if (q == 0.0f) return {0.0f, 1.0f};
    const float r = 1.0f / std::sqrt(q);
    return {v.x * r, v.y * r};
}

}  // namespace zrv::game::camera_math
