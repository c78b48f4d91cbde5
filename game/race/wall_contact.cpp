// The car's footprint (a rectangle in the ground plane) against the wall edges of its ring: a 2D
// separating-plane test in which each edge remembers the plane that last separated it, so that the
// common case costs one plane test per edge and only a failed plane starts a search.
#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/race/car_dynamics.h"
#include "game/race/wall_contacts.h"

namespace zrv::game {

namespace {

namespace cb = car_body;
namespace we = wall_edge;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;

constexpr int32_t kWallClear = 0;
constexpr int32_t kWallTouches = -1;

float wall_dot3(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// The signed distances of the centre and of the four corners from the plane given by the arguments.
struct WallFootprintDistances {
    float centre;
    float corners[4];
};

WallFootprintDistances wall_footprint_distances(const uint8_t* rdram, const CpuContext* ctx) {
    const uint32_t plane = arg_word(rdram, ctx, 0), m = arg_word(rdram, ctx, 1);
    const uint32_t centre = arg_word(rdram, ctx, 2), half = arg_word(rdram, ctx, 3);
    const Vec3 n = load_vec3(rdram, plane);
    WallFootprintDistances d;
    d.centre = wall_dot3(n, load_vec3(rdram, centre)) - load_f32(rdram, plane + 12);
    const float f = load_f32(rdram, half) * wall_dot3(n, load_vec3(rdram, m + mtx_elem(0, 0)));
    const float h = load_f32(rdram, half + 4) * wall_dot3(n, load_vec3(rdram, m + mtx_elem(1, 0)));
    d.corners[0] = d.centre + f + h;
    d.corners[1] = d.centre + f - h;
    d.corners[2] = d.centre - f + h;
    d.corners[3] = d.centre - f - h;
    return d;
}

int32_t wall_plane_test(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* test, uint32_t plane, uint32_t body,
                   uint32_t centre) {
    call_game(rdram, ctx, test, plane, body + cb::kOrientation, centre, wall_data::kBoxHalfSize);
    return result_s32(ctx);
}

// The normal is made unit in game memory by the kernel's routine (a zero one becomes (0, 0, 1)).
void wall_set_unit_normal(uint8_t* rdram, CpuContext* ctx, uint32_t plane, Vec3 n) {
    store_vec3(rdram, plane, n);
    call_game(rdram, ctx, vec3_normalize_in_place, plane);
}

void wall_keep_plane(uint8_t* rdram, uint32_t edge, uint32_t plane, int32_t state) {
    store_vec3(rdram, edge + we::kPlane, load_vec3(rdram, plane));
    store_f32(rdram, edge + we::kPlaneOffset, load_f32(rdram, plane + 12));
    store_s32(rdram, edge + we::kState, state);
}

// One of the car's axes with z = 0, through an end point: towards the car's side of that end.
bool wall_axis_plane_separates(uint8_t* rdram, CpuContext* ctx, uint32_t plane, Vec3 axis, bool positive, Vec3 end,
                          uint32_t body, uint32_t centre) {
    const Vec3 n = positive ? axis : Vec3{-axis.x, -axis.y, -axis.z};
    wall_set_unit_normal(rdram, ctx, plane, {n.x, n.y, 0.0f});
    store_f32(rdram, plane + 12, wall_dot3(load_vec3(rdram, plane), end));
    return wall_plane_test(rdram, ctx, box_clear_of_plane, plane, body, centre) == kWallClear;
}

}  // namespace

// A corner exactly on the plane counts as in front.
void box_clear_of_plane(uint8_t* rdram, CpuContext* ctx) {
    const WallFootprintDistances d = wall_footprint_distances(rdram, ctx);
    if (d.centre > wall_data::kFarFromPlane) {
        return_s32(ctx, kWallClear);
        return;
    }
    for (float corner : d.corners) {
        if (corner < 0.0f) {
            return_s32(ctx, kWallTouches);
            return;
        }
    }
    return_s32(ctx, kWallClear);
}

// Two-sided: a corner exactly on the plane is on the back side.
void box_one_side_of_plane(uint8_t* rdram, CpuContext* ctx) {
    const WallFootprintDistances d = wall_footprint_distances(rdram, ctx);
    if (d.centre > wall_data::kFarFromPlane || d.centre < -wall_data::kFarFromPlane) {
        return_s32(ctx, kWallClear);
        return;
    }
    const bool front = d.centre > 0.0f;
    for (float corner : d.corners) {
        if ((corner > 0.0f) != front) {
            return_s32(ctx, kWallTouches);
            return;
        }
    }
    return_s32(ctx, kWallClear);
}

void wall_edge_classify(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t edge = arg_word(rdram, ctx, 0), body = arg_word(rdram, ctx, 1), centre = arg_word(rdram, ctx, 2);
    const int32_t state = load_s32(rdram, edge + we::kState), prev = load_s32(rdram, edge + we::kPrevState);
    const uint32_t cached = edge + we::kPlane;

    if (state == we::kEdgeLine) {
        if (wall_plane_test(rdram, ctx, box_one_side_of_plane, cached, body, centre) == kWallClear) return return_s32(ctx, kWallClear);
    } else if (state == we::kTouching) {
        recomp::recomp_func_t* test = prev == we::kEdgeLine ? box_one_side_of_plane : box_clear_of_plane;
        if (wall_plane_test(rdram, ctx, test, cached, body, centre) == kWallClear) {
            store_s32(rdram, edge + we::kState, prev);
            return return_s32(ctx, kWallClear);
        }
    } else if (state != we::kNew) {
        if (wall_plane_test(rdram, ctx, box_clear_of_plane, cached, body, centre) == kWallClear) return return_s32(ctx, kWallClear);
    }

    GameStackFrame frame(ctx, outgoing_area_size(4) + 16);
    const uint32_t plane = frame.at(outgoing_area_size(4));
    const Vec3 a = load_vec3(rdram, edge + we::kA), b = load_vec3(rdram, edge + we::kB);
    if (state != we::kEdgeLine) {
        wall_set_unit_normal(rdram, ctx, plane, {b.y - a.y, a.x - b.x, 0.0f});
        const Vec3 n = load_vec3(rdram, plane);
        store_f32(rdram, plane + 12, n.x * b.x + n.y * b.y);
        if (wall_plane_test(rdram, ctx, box_one_side_of_plane, plane, body, centre) == kWallClear) {
            wall_keep_plane(rdram, edge, plane, we::kEdgeLine);
            return return_s32(ctx, kWallClear);
        }
    }
    wall_set_unit_normal(rdram, ctx, plane, {a.x - b.x, a.y - b.y, 0.0f});
    const Vec3 u = load_vec3(rdram, plane);
    const uint32_t m = body + cb::kOrientation;
    const Vec3 forward = load_vec3(rdram, m + mtx_elem(0, 0)), left = load_vec3(rdram, m + mtx_elem(1, 0));
    const struct {
        Vec3 axis;
        bool through_a;
    } candidates[] = {{forward, true}, {left, true}, {forward, false}, {left, false}};
    for (const auto& c : candidates) {
        const float along = wall_dot3(u, c.axis);
        const bool positive = c.through_a ? along > 0.0f : along < 0.0f;
        if (wall_axis_plane_separates(rdram, ctx, plane, c.axis, positive, c.through_a ? a : b, body, centre)) {
            wall_keep_plane(rdram, edge, plane, c.through_a ? we::kThroughA : we::kThroughB);
            return return_s32(ctx, kWallClear);
        }
    }
    if (state != we::kTouching) {
        store_s32(rdram, edge + we::kPrevState, state);
        store_s32(rdram, edge + we::kState, we::kTouching);
    }
    return_s32(ctx, kWallTouches);
}

// Scans from the tail, so the touching edge nearest the back of the window wins.
void wall_find_contact(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0), centre = arg_word(rdram, ctx, 1);
    const int32_t head = load_s32(rdram, body + cb::kWallEnd);
    for (int32_t i = load_s32(rdram, body + cb::kWallFirst); i != head; i = i + 1 == cb::kWallSlots ? 0 : i + 1) {
        const uint32_t edge = body + cb::kWalls + static_cast<uint32_t>(i) * cb::kWallBytes;
        call_game(rdram, ctx, wall_edge_classify, edge, body, centre, 0u);
        if (result_s32(ctx) == kWallTouches) return return_u32_sign_extended(ctx, edge);
    }
    return_u32_sign_extended(ctx, 0);
}

}  // namespace zrv::game
