// Racing lines as a computer driver follows them: four consecutive line points make a Catmull-Rom
// segment (cardinal spline, s = 0.5), sampled at five parameters from a basis table built once at
// boot; the follower steps point by point from node to node round the lap.
#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec2.h"
#include "game/race/ai_driver.h"
#include "game/race/race_services.h"
#include "game/race/track_data.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace {

namespace lf = line_follower;
namespace rl = racing_line_node;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;

constexpr float kSplineSplineS = 0.5f;
recomp::CappedWarning warn_empty_line_node(8);

uint32_t spline_line_point(uint32_t node, int32_t index) {
    return node + rl::kPoints + rl::kPointBytes * static_cast<uint32_t>(index);
}
int32_t spline_line_segments(const uint8_t* rdram, uint32_t node) { return load_s32(rdram, node + rl::kSegments); }
uint32_t spline_line_next(const uint8_t* rdram, uint32_t node) { return load_u32(rdram, node + rl::kNext); }
void spline_copy_point(uint8_t* rdram, uint32_t dst, uint32_t src) { store_vec2(rdram, dst, load_vec2(rdram, src)); }
float follower_constant(const uint8_t* rdram, uint32_t offset) { return load_f32(rdram, ai_constants::at(offset)); }
void spline_set_follower_speed(uint8_t* rdram, uint32_t follower, uint32_t node, uint32_t scale_offset) {
    store_f32(rdram, follower + lf::kSpeed, follower_constant(rdram, scale_offset) * load_f32(rdram, node + rl::kSpeed));
}

}  // namespace

uint32_t racing_line_usable_node(const uint8_t* rdram, uint32_t node, uint32_t link) {
    for (int32_t skipped = 0; node != 0; skipped++) {
        if (spline_line_segments(rdram, node) >= 1) return node;
        if (skipped == kMaxEmptyLineNodes) break;
        warn_empty_line_node("[corrida] linha de corrida: no %08x sem segmentos, passado adiante\n", node);
        node = load_u32(rdram, node + link);
    }
    warn_empty_line_node("[corrida] linha de corrida sem no com segmentos: o seguidor para\n");
    return 0;
}

void init_spline_basis(uint8_t* rdram, CpuContext*) {
    const float s = kSplineSplineS;
    for (uint32_t k = 0; k < kSplineBasisRows; k++) {
        const float u = 0.25f * static_cast<float>(k);
        const float u2 = u * u, u3 = u2 * u;
        const float row[4] = {
            -s * u3 + 2.0f * s * u2 - s * u,
            (2.0f - s) * u3 + (s - 3.0f) * u2 + 1.0f,
            (s - 2.0f) * u3 + (3.0f - 2.0f * s) * u2 + s * u,
            s * u3 - s * u2,
        };
        for (uint32_t j = 0; j < 4; j++) store_f32(rdram, kSplineBasisTable + 16 * k + 4 * j, row[j]);
    }
}

void follower_sample(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t follower = arg_word(rdram, ctx, 0);
    const Vec2 p[4] = {load_vec2(rdram, follower + lf::kP0), load_vec2(rdram, follower + lf::kP1),
                       load_vec2(rdram, follower + lf::kP2), load_vec2(rdram, follower + lf::kP3)};
    for (uint32_t k = 0; k < kSplineBasisRows; k++) {
        float x = 0.0f, y = 0.0f;
        for (uint32_t j = 0; j < 4; j++) {
            const float b = load_f32(rdram, kSplineBasisTable + 16 * k + 4 * j);
            x = x + b * p[j].x;
            y = y + b * p[j].y;
        }
        store_vec2(rdram, follower + lf::kSamples + 8 * k, {x, y});
    }
}

// The control points that remain beyond the node's last point come from the next node, and the
// follower then holds that node and the index there. Within the start node P3 is point i + 3, and
// the follower keeps that index for advancing to count on. A start on a node of no segment starts at
// the first point of the next node that has one; a start index beyond the node's last point takes
// every control point from the next node.
void follower_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t follower = arg_word(rdram, ctx, 0), car = arg_word(rdram, ctx, 1);
    uint32_t node = arg_word(rdram, ctx, 2);
    int32_t i = arg_s32(rdram, ctx, 3);
    recomp::store_u32(rdram, follower + lf::kNode, node);
    if (node == 0) return;
    if (spline_line_segments(rdram, node) < 1) {
        node = racing_line_usable_node(rdram, node, rl::kNext);
        i = 0;
        recomp::store_u32(rdram, follower + lf::kNode, node);
        if (node == 0) return;
    }
    spline_copy_point(rdram, follower + lf::kP0, car + car_record::kPosition);
    const int32_t n = spline_line_segments(rdram, node);
    const uint32_t controls[3] = {follower + lf::kP1, follower + lf::kP2, follower + lf::kP3};
    int32_t from_here = n - 1 - i < 3 ? n - 1 - i : 3;  // control points still in this node
    if (from_here < 0) from_here = 0;
    for (int32_t k = 0; k < from_here; k++) spline_copy_point(rdram, controls[k], spline_line_point(node, i + 1 + k));
    int32_t index = i + 3;
    if (from_here < 3) {
        const uint32_t next = racing_line_usable_node(rdram, spline_line_next(rdram, node), rl::kNext);
        if (next == 0) {
            recomp::store_u32(rdram, follower + lf::kNode, 0);
            return;
        }
        node = next;
        for (int32_t k = from_here; k < 3; k++) spline_copy_point(rdram, controls[k], spline_line_point(node, k - from_here));
        index = 2 - from_here;
    }
    recomp::store_u32(rdram, follower + lf::kNode, node);
    recomp::store_s32(rdram, follower + lf::kIndex, index);
    call_game(rdram, ctx, follower_sample, follower);
    spline_set_follower_speed(rdram, follower, node, ai_constants::kInitSpeedScale);
}

void follower_advance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t follower = arg_word(rdram, ctx, 0);
    uint32_t node = load_u32(rdram, follower + lf::kNode);
    if (node == 0) {
        return_s32(ctx, 0);
        return;
    }
    int32_t index = load_s32(rdram, follower + lf::kIndex) + 1;
    int32_t entered = 0;
    if (index >= spline_line_segments(rdram, node)) {
        node = racing_line_usable_node(rdram, spline_line_next(rdram, node), rl::kNext);
        if (node == 0) {  // nowhere to go on: the follower stops where it is
            recomp::store_u32(rdram, follower + lf::kNode, 0);
            return_s32(ctx, 0);
            return;
        }
        index = 0;
        recomp::store_u32(rdram, follower + lf::kNode, node);
        spline_set_follower_speed(rdram, follower, node, ai_constants::kNodeSpeedScale);
        entered = 1;
    }
    recomp::store_s32(rdram, follower + lf::kIndex, index);
    spline_copy_point(rdram, follower + lf::kP0, follower + lf::kP1);
    spline_copy_point(rdram, follower + lf::kP1, follower + lf::kP2);
    spline_copy_point(rdram, follower + lf::kP2, follower + lf::kP3);
    spline_copy_point(rdram, follower + lf::kP3, spline_line_point(node, index));
    call_game(rdram, ctx, follower_sample, follower);
    return_s32(ctx, entered);
}

// Of equally near points the first keeps the place.
void line_nearest_point(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0), node = arg_word(rdram, ctx, 1);
    const Vec2 p = load_vec2(rdram, car + car_record::kPosition);
    float best = follower_constant(rdram, ai_constants::kNearestStart);
    int32_t result = 0;
    const int32_t n = spline_line_segments(rdram, node);
    for (int32_t j = 0; j < n; j++) {
        const Vec2 q = load_vec2(rdram, spline_line_point(node, j));
        const float dx = p.x - q.x, dy = p.y - q.y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            result = j;
        }
    }
    return_s32(ctx, result);
}

// Positive to the right of the line's direction at point i.
void line_lateral_offset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0), node = arg_word(rdram, ctx, 1);
    const int32_t i = arg_s32(rdram, ctx, 2);
    const Vec2 a = load_vec2(rdram, spline_line_point(node, i));
    const Vec2 b = i + 1 < spline_line_segments(rdram, node) ? load_vec2(rdram, spline_line_point(node, i + 1))
                                                      : load_vec2(rdram, spline_line_point(spline_line_next(rdram, node), 0));
    GameStackFrame frame(ctx, outgoing_area_size(4) + 8);
    const uint32_t u_at = frame.at(outgoing_area_size(4));
    store_vec2(rdram, u_at, {b.x - a.x, b.y - a.y});
    call_game(rdram, ctx, vec2_normalize_in_place, u_at);
    const Vec2 u = load_vec2(rdram, u_at);
    const Vec2 p = load_vec2(rdram, car + car_record::kPosition);
    return_f32(ctx, (p.x - b.x) * u.y + (p.y - b.y) * -u.x);
}

// Nothing in the game calls the two below.
void point_line_distance(uint8_t* rdram, CpuContext* ctx) {
    const Vec2 p = load_vec2(rdram, arg_word(rdram, ctx, 0));
    const Vec2 a = load_vec2(rdram, arg_word(rdram, ctx, 1)), b = load_vec2(rdram, arg_word(rdram, ctx, 2));
    GameStackFrame frame(ctx, outgoing_area_size(4) + 8);
    const uint32_t u_at = frame.at(outgoing_area_size(4));
    store_vec2(rdram, u_at, {b.x - a.x, b.y - a.y});
    call_game(rdram, ctx, vec2_normalize_in_place, u_at);
    const Vec2 u = load_vec2(rdram, u_at);
    const float d = (p.x - a.x) * u.y - (p.y - a.y) * u.x;
    return_f32(ctx, d < 0.0f ? -d : d);
}

void move_toward(uint8_t* rdram, CpuContext* ctx) {
    const float current = arg_f12(ctx), target = arg_f14(ctx), step = arg_float(rdram, ctx, 2);
    const float gap = target - current;
    if ((gap < 0.0f ? -gap : gap) < step) {
        return_f32(ctx, target);
        return;
    }
    return_f32(ctx, gap > 0.0f ? current + step : current - step);
}

}  // namespace zrv::game
