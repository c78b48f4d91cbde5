// Crossing tests of 2D segments P1P2 and Q1Q2 (the first two floats at each address).
// Results: 0 apart, 1 crossing or touching, 2 on one line.
#include <algorithm>

#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"

namespace zrv::game {

namespace {

struct Point2 {
    float x, y;
};

Point2 load_point2(const uint8_t* rdram, uint32_t addr) {
    return {recomp::load_f32(rdram, addr), recomp::load_f32(rdram, addr + 4)};
}

// Which side of the line from `from` to `to` the point q lies on (0 on the line).
float side_of_line(Point2 from, Point2 to, Point2 q) {
    return (q.x - from.x) * (to.y - from.y) - (q.y - from.y) * (to.x - from.x);
}

bool strictly_one_side(float s1, float s2) { return s1 != 0.0f && s2 != 0.0f && s1 * s2 > 0.0f; }

// The boxes of the segments are disjoint along one axis (touching boxes are not).
bool boxes_apart(float p1, float p2, float q1, float q2) {
    return std::min(q1, q2) > std::max(p1, p2) || std::max(q1, q2) < std::min(p1, p2);
}

struct Sides {
    bool apart;
    float d1, d2;  // sides of Q1 and Q2 relative to the line P1P2
};

Sides segment_sides(const uint8_t* rdram, const CpuContext* ctx) {
    const Point2 p1 = load_point2(rdram, arg_word(rdram, ctx, 0)), p2 = load_point2(rdram, arg_word(rdram, ctx, 1));
    const Point2 q1 = load_point2(rdram, arg_word(rdram, ctx, 2)), q2 = load_point2(rdram, arg_word(rdram, ctx, 3));
    if (boxes_apart(p1.x, p2.x, q1.x, q2.x) || boxes_apart(p1.y, p2.y, q1.y, q2.y)) return {true, 0.0f, 0.0f};
    const float d1 = side_of_line(p1, p2, q1), d2 = side_of_line(p1, p2, q2);
    if (strictly_one_side(d1, d2)) return {true, d1, d2};
    if (strictly_one_side(side_of_line(q1, q2, p1), side_of_line(q1, q2, p2))) return {true, d1, d2};
    return {false, d1, d2};
}

}  // namespace

void segments_intersect_2d(uint8_t* rdram, CpuContext* ctx) {
    const Sides s = segment_sides(rdram, ctx);
    return_u32_sign_extended(ctx, s.apart ? 0 : (s.d1 == s.d2 ? 2 : 1));
}

// With result 1 also stores, at the fifth argument, the crossing's parameter t along Q1Q2
// (the crossing point is Q1 + t (Q2 - Q1)).
void segment_intersection_2d(uint8_t* rdram, CpuContext* ctx) {
    const Sides s = segment_sides(rdram, ctx);
    if (s.apart) {
        return_u32_sign_extended(ctx, 0);
    } else if (s.d1 != s.d2) {
        recomp::store_f32(rdram, arg_word(rdram, ctx, 4), s.d1 / (s.d1 - s.d2));
        return_u32_sign_extended(ctx, 1);
    } else {
        return_u32_sign_extended(ctx, 2);
    }
}

// Whether the segment Q1Q2 meets the infinite line through P1 and P2.
void segment_crosses_line_2d(uint8_t* rdram, CpuContext* ctx) {
    const Point2 p1 = load_point2(rdram, arg_word(rdram, ctx, 0)), p2 = load_point2(rdram, arg_word(rdram, ctx, 1));
    const Point2 q1 = load_point2(rdram, arg_word(rdram, ctx, 2)), q2 = load_point2(rdram, arg_word(rdram, ctx, 3));
    const float d1 = side_of_line(p1, p2, q1), d2 = side_of_line(p1, p2, q2);
    return_u32_sign_extended(ctx, strictly_one_side(d1, d2) ? 0 : (d1 == d2 ? 2 : 1));
}

}  // namespace zrv::game
