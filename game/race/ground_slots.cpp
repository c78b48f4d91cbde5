// The raycast runs in every derivative evaluation of every car: it works on host copies of the few
// vertices and the plane it needs and decodes each triangle once per move.
#include "game/race/ground_slots.h"

#include <cmath>

#include "game/kernel/math_types.h"
#include "game/race/car_record.h"
#include "game/race/debug_text.h"
#include "game/race/surface_mesh.h"

namespace zrv::game {

namespace {

namespace cb = car_body;
using recomp::load_f32;
using recomp::load_u32;
using recomp::store_u32;

struct Plane {
    Vec3 normal;
    float offset;
};

struct Triangle {
    uint32_t address, section;
    uint32_t vertex[3];
    Vec3 corner[3];
};

float dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

Triangle decode(const uint8_t* rdram, uint32_t section, uint32_t triangle) {
    Triangle t{triangle, section, {}, {}};
    for (unsigned k = 0; k < 3; k++) {
        t.vertex[k] = surface_vertex_of(rdram, section, triangle, k);
        t.corner[k] = load_vec3(rdram, t.vertex[k]);
    }
    return t;
}

// Unit normal of (V1 - V0) x (V2 - V0), (0, 0, 1) for a degenerate triangle, as the game's
// normalisation gives.
Plane plane_of(const Triangle& t) {
    const Vec3& v0 = t.corner[0];
    const Vec3 a{t.corner[1].x - v0.x, t.corner[1].y - v0.y, t.corner[1].z - v0.z};
    const Vec3 b{t.corner[2].x - v0.x, t.corner[2].y - v0.y, t.corner[2].z - v0.z};
    Vec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const float q = dot(n, n);
    if (q == 0.0f) {
        n = {0.0f, 0.0f, 1.0f};
    } else {
        const float inv = 1.0f / std::sqrt(q);
        n = {n.x * inv, n.y * inv, n.z * inv};
    }
    return {n, dot(n, v0)};
}

// Bit k set when edge k (corner k to corner k + 1) has the point on its outer side beyond eps.
unsigned violated_edges(const Triangle& t, const Vec3& x, float eps) {
    unsigned mask = 0;
    for (unsigned k = 0; k < 3; k++) {
        const Vec3& a = t.corner[k];
        const Vec3& b = t.corner[(k + 1) % 3];
        const float cross = (b.x - a.x) * (x.y - a.y) - (b.y - a.y) * (x.x - a.x);
        if (cross < eps) mask |= 1u << k;
    }
    return mask;
}

void store_slot_triangle(uint8_t* rdram, uint32_t body, uint32_t slot, const Triangle& t) {
    store_u32(rdram, body + cb::kSlotTriangles + 4 * slot, t.address);
    store_u32(rdram, body + cb::kSlotSections + 4 * slot, t.section);
    store_u32(rdram, body + cb::kSlotVertex0 + 4 * slot, t.vertex[0]);
    store_u32(rdram, body + cb::kSlotVertex1 + 4 * slot, t.vertex[1]);
    store_u32(rdram, body + cb::kSlotVertex2 + 4 * slot, t.vertex[2]);
}

uint32_t plane_address(uint32_t body, uint32_t slot) { return body + cb::kSlotPlanes + slot * cb::kSlotPlaneBytes; }

void store_plane(uint8_t* rdram, uint32_t body, uint32_t slot, const Plane& p) {
    store_vec3(rdram, plane_address(body, slot), p.normal);
    recomp::store_f32(rdram, plane_address(body, slot) + 12, p.offset);
}

Plane load_plane(const uint8_t* rdram, uint32_t body, uint32_t slot) {
    return {load_vec3(rdram, plane_address(body, slot)), load_f32(rdram, plane_address(body, slot) + 12)};
}

Vec3 along(const Vec3& o, const Vec3& d, float t) { return {o.x + d.x * t, o.y + d.y * t, o.z + d.z * t}; }

uint32_t current_mesh(const uint8_t* rdram) {
    return load_u32(rdram, car_data::kTrackState) != 0 ? load_u32(rdram, car_data::kTrackState) + surface_mesh::kTrackDataMesh : 0;
}

}  // namespace

// A triangle parallel to the straight-down ray (a wall) has no crossing with it and is passed over.
void ground_find_triangle(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0), slot = arg_word(rdram, ctx, 1);
    const Vec3 p = load_vec3(rdram, body + cb::kPosition);
    const Vec3 down{0.0f, 0.0f, -1.0f};
    const float eps = load_f32(rdram, ground_data::kSearchTolerance);
    const uint32_t mesh = current_mesh(rdram);
    const uint32_t table = mesh != 0 ? load_u32(rdram, mesh + surface_mesh::kSections) : 0;
    const int32_t sections = mesh != 0 ? recomp::load_s32(rdram, mesh + surface_mesh::kSectionCount) : 0;
    for (int32_t i = 0; i < sections; i++) {
        const uint32_t section = load_u32(rdram, table + 4u * static_cast<uint32_t>(i));
        if (section == 0) continue;
        const uint32_t triangles = load_u32(rdram, section + surface_section::kTriangles);
        const int32_t count = recomp::load_s32(rdram, section + surface_section::kTriangleCount);
        for (int32_t k = 0; k < count; k++) {
            const Triangle t = decode(rdram, section, triangles + static_cast<uint32_t>(k) * surface_triangle::kBytes);
            const Plane plane = plane_of(t);
            const float facing = dot(plane.normal, down);
            if (facing == 0.0f) continue;
            const Vec3 hit = along(p, down, (plane.offset - dot(plane.normal, p)) / facing);
            if (violated_edges(t, hit, eps) != 0) continue;
            store_slot_triangle(rdram, body, slot, t);
            store_plane(rdram, body, slot, plane);
            recomp::store_s32(rdram, ground_data::kFoundFlag, 1);
            return_u32_sign_extended(ctx, 1);
            return;
        }
    }
    return_u32_sign_extended(ctx, 0);
}

// Walks from the slot's triangle across the edges the hit lies beyond until a triangle holds it. A slot
// without a triangle has no ground to cast at.
// The walk ends without moving the slot's triangle when no violated edge has a neighbour, when it
// would turn straight back, when the plane is parallel to the ray, or after 32 moves.
void wheel_ground_raycast(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0), slot = arg_word(rdram, ctx, 1);
    const Vec3 o = load_vec3(rdram, arg_word(rdram, ctx, 2));
    const Vec3 d = load_vec3(rdram, arg_word(rdram, ctx, 3));
    const uint32_t hit_out = arg_word(rdram, ctx, 4), t_out = arg_word(rdram, ctx, 5);
    if (ground_slot_triangle(rdram, body, slot) == 0) {
        return_u32_sign_extended(ctx, 0);
        return;
    }
    const uint32_t mesh = current_mesh(rdram);
    const float eps = load_f32(rdram, ground_data::kWalkTolerance);
    Triangle t = decode(rdram, load_u32(rdram, body + cb::kSlotSections + 4 * slot),
                        load_u32(rdram, body + cb::kSlotTriangles + 4 * slot));
    uint32_t previous = 0;
    for (uint32_t moves = 0;; moves++) {
        const Plane plane = load_plane(rdram, body, slot);
        const float facing = dot(plane.normal, d);
        if (facing == 0.0f) break;
        const float ray_t = (plane.offset - dot(plane.normal, o)) / facing;
        const Vec3 hit = along(o, d, ray_t);
        recomp::store_f32(rdram, t_out, ray_t);
        store_vec3(rdram, hit_out, hit);
        const unsigned violated = violated_edges(t, hit, eps);
        if (violated == 0) {
            store_slot_triangle(rdram, body, slot, t);
            break;
        }
        SurfaceNeighbour next{0, 0, false};
        for (unsigned edge = 0; edge < 3 && next.triangle == 0; edge++) {
            if ((violated & (1u << edge)) == 0) continue;
            next = surface_neighbour(rdram, mesh, t.section, t.address, edge);
            if (next.broken_link) {
                debug_print_text(rdram, ctx, "raio da roda: triangulo %08x sem vizinho na aresta %d", 3, [&] {
                    set_arg(rdram, ctx, 1, t.address);
                    set_arg(rdram, ctx, 2, edge);
                });
            }
        }
        if (next.triangle == 0) break;
        if (next.triangle == previous) {
            debug_print_text(rdram, ctx, "raio da roda: volta ao triangulo %08x", 2,
                             [&] { set_arg(rdram, ctx, 1, next.triangle); });
            break;
        }
        if (moves + 1 > ground_data::kMaxWalkMoves) break;
        previous = t.address;
        t = decode(rdram, next.section, next.triangle);
        store_plane(rdram, body, slot, plane_of(t));
    }
    return_u32_sign_extended(ctx, 1);
}

}  // namespace zrv::game
