// What the car drawing needs of a car, made at most once per frame behind the draw-cache bits: the
// draw matrix standing on the ground under the car, and the shadow outline projected along the light.
#include <algorithm>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/race/body_axes.h"
#include "game/race/car_functions.h"
#include "game/race/car_record.h"
#include "game/race/surface_tracker.h"

namespace zrv::game {

namespace {

namespace cr = car_record;
namespace st = surface_tracker;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s16;
using recomp::store_u32;

constexpr uint32_t kWheelContactCount = 4;

// Shadow outline entries by quadrant: which way the high point's projection may push each entry.
struct Quadrant {
    uint32_t first, last;
    bool larger_x, larger_y;
};
constexpr Quadrant kQuadrants[] = {{0, 6, true, true}, {7, 11, false, true}, {12, 18, true, false}, {19, 23, false, false}};

int16_t projected(float coordinate, float slope, float height) {
    return static_cast<int16_t>(trunc_to_s32(coordinate + slope * height));
}

// In a live race the ground plane comes from the four wheel contacts the dynamics left; otherwise
// from the surface under the car.
void build_draw_matrix(uint8_t* rdram, CpuContext* ctx, uint32_t car) {
    const uint32_t tracker = car + cr::kTracker;
    const uint32_t draw = car + cr::kDrawMatrix, translation = car + cr::kDrawTranslation;
    if (recomp::load_s32(rdram, car_data::kRaceIsLive) != 0) {
        uint32_t p[kWheelContactCount];
        for (uint32_t k = 0; k < kWheelContactCount; k++) p[k] = car + cr::kBody + car_body::kWheelContacts + 12 * k;
        GameStackFrame frame(ctx, 40);
        const uint32_t first = frame.at(0), second = frame.at(12), up = frame.at(24);
        call_game(rdram, ctx, tri_unit_normal, first, p[0], p[2], p[1]);
        call_game(rdram, ctx, tri_unit_normal, second, p[1], p[2], p[3]);
        call_game(rdram, ctx, vec3_midpoint, up, first, second);
        call_game(rdram, ctx, vec3_normalize_in_place, up);
        call_game(rdram, ctx, mtx_orient_along, draw, up, car + cr::kForward);
        const Vec3 surface = load_vec3(rdram, tracker + st::kSurfacePoint);
        store_f32(rdram, translation, surface.x);
        store_f32(rdram, translation + 4, surface.y);
        const float z = ((load_f32(rdram, p[0] + 8) + load_f32(rdram, p[1] + 8)) + load_f32(rdram, p[2] + 8)) +
                        load_f32(rdram, p[3] + 8);
        store_f32(rdram, translation + 8, z * 0.25f);
    } else {
        call_game(rdram, ctx, mtx_orient_along, draw, tracker + st::kNormal, car + cr::kForward);
        store_vec3(rdram, translation, load_vec3(rdram, tracker + st::kSurfacePoint));
    }
}

// Each outline entry is the low point's shadow, pushed outwards (per quadrant) by the high point's.
void build_shadow_outline(uint8_t* rdram, CpuContext* ctx, uint32_t car, uint32_t light) {
    GameStackFrame frame(ctx, 16);
    const uint32_t local = frame.at(0);
    call_game(rdram, ctx, vec3_unrotate_by_mtx, local, light, car + cr::kDrawMatrix);
    const Vec3 d = load_vec3(rdram, local);
    const auto entry = [car](uint32_t k) { return car + cr::kShadowOutline + k * cr::kOutlinePointBytes; };
    const auto point = [car](uint32_t k, uint32_t high) { return car + cr::kShadowPoints + k * cr::kShadowPointBytes + 12 * high; };
    for (uint32_t k = 0; k < cr::kShadowPointCount; k++) {
        const Vec3 p = load_vec3(rdram, point(k, 0));
        store_s16(rdram, entry(k), projected(p.x, d.x, p.z));
        store_s16(rdram, entry(k) + 2, projected(p.y, d.y, p.z));
    }
    for (const Quadrant& q : kQuadrants) {
        for (uint32_t k = q.first; k <= q.last; k++) {
            const Vec3 p = load_vec3(rdram, point(k, 1));
            const int16_t x = projected(p.x, d.x, p.z), y = projected(p.y, d.y, p.z);
            const int16_t old_x = load_s16(rdram, entry(k)), old_y = load_s16(rdram, entry(k) + 2);
            store_s16(rdram, entry(k), q.larger_x ? std::max(x, old_x) : std::min(x, old_x));
            store_s16(rdram, entry(k) + 2, q.larger_y ? std::max(y, old_y) : std::min(y, old_y));
        }
    }
}

}  // namespace

void car_prepare_render(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t light = arg_word(rdram, ctx, 1);
    const uint32_t want_outline = arg_word(rdram, ctx, 2);
    if (load_u32(rdram, car + cr::kTracker + st::kTriangle) == 0) return;
    const uint32_t cache = car + cr::kDrawCache;
    if ((load_u32(rdram, cache) & cr::kDrawMatrixValid) == 0) {
        build_draw_matrix(rdram, ctx, car);
        store_u32(rdram, cache, load_u32(rdram, cache) | cr::kDrawMatrixValid);
    }
    if (want_outline != 0 && (load_u32(rdram, cache) & cr::kOutlineValid) == 0) {
        build_shadow_outline(rdram, ctx, car, light);
        store_u32(rdram, cache, load_u32(rdram, cache) | cr::kOutlineValid);
    }
}

}  // namespace zrv::game
