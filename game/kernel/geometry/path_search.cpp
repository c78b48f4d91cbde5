// The nearest point of the racing path to a position: projection onto one path segment with mitred
// ends, the walk along the chain from a start segment, and the start taken from the car's section.
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/geometry_data.h"
#include "game/kernel/math_types.h"
#include "game/kernel/geometry/path_records.h"
#include "game/race/surface_mesh.h"
#include "game/race/surface_tracker.h"
#include "game/race/track_locator.h"
#include "game/kernel/vec3.h"
#include "game/kernel/vec2.h"

namespace zrv::game {

namespace {

float f0_of(const CpuContext* ctx) { return result_float(ctx); }

void store_projection(uint8_t* rdram, uint32_t distance_out, uint32_t along_out, uint32_t point_out, float distance,
                      float along, Vec3 point) {
    recomp::store_f32(rdram, distance_out, distance);
    recomp::store_f32(rdram, along_out, along);
    store_vec3(rdram, point_out, point);
}

}  // namespace

// P, node, segment index i; fourth to seventh: addresses of the distance, the distance along the
// segment, the mitred parameter and the nearest point. The segment's span is bounded at each end by
// the horizontal line perpendicular to the mean direction of the two segments meeting there; the
// parameter is 0 on the mitre line at A and the segment length on the one at B. v0 = 1.
void path_segment_project(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0), node = arg_word(rdram, ctx, 1);
    const int32_t i = static_cast<int32_t>(arg_word(rdram, ctx, 2));
    const uint32_t distance_out = arg_word(rdram, ctx, 3), along_out = arg_word(rdram, ctx, 4);
    const uint32_t parameter_out = arg_word(rdram, ctx, 5), point_out = arg_word(rdram, ctx, 6);
    const uint32_t a = path_node_point(node, i), b = path_node_point(node, i + 1);
    const float len = path_segment_length(rdram, node, i);

    GameStackFrame frame(ctx, 0x58);
    const uint32_t d = frame.at(0x10), e = frame.at(0x1C), u = frame.at(0x28);
    const uint32_t pd = frame.at(0x34), nd = frame.at(0x3C), w = frame.at(0x44), q = frame.at(0x4C);
    call_game(rdram, ctx, vec3_sub, d, p, a);
    const Vec3 dv = load_vec3(rdram, d);
    if (dv.x == 0.0f && dv.y == 0.0f && dv.z == 0.0f) {
        recomp::store_f32(rdram, parameter_out, 0.0f);
        store_projection(rdram, distance_out, along_out, point_out, 0.0f, 0.0f, load_vec3(rdram, a));
        return_u32_sign_extended(ctx, 1);
        return;
    }
    call_game(rdram, ctx, vec3_sub, e, b, a);
    if (len == 0.0f) {
        call_game(rdram, ctx, vec3_length, d);
        recomp::store_f32(rdram, parameter_out, 0.0f);
        store_projection(rdram, distance_out, along_out, point_out, f0_of(ctx), 0.0f, load_vec3(rdram, a));
        return_u32_sign_extended(ctx, 1);
        return;
    }
    // The segments before and after this one, across the node links at the node's ends.
    uint32_t prev;
    if (i != 0) {
        prev = path_node_point(node, i - 1);
    } else {
        const uint32_t prev_node = path_node_prev(rdram, node);
        prev = path_node_point(prev_node, path_node_n(rdram, prev_node) - 1);
    }
    const uint32_t next = i < path_node_n(rdram, node) - 1 ? b : path_node_point(path_node_next(rdram, node), 0);
    call_game(rdram, ctx, vec2_direction, pd, prev, prev + path_point::size);
    call_game(rdram, ctx, vec3_div, u, e, len);
    call_game(rdram, ctx, vec2_direction, nd, next, next + path_point::size);
    call_game(rdram, ctx, vec2_add_in_place, nd, u);
    call_game(rdram, ctx, vec2_normalize_in_place, nd);
    call_game(rdram, ctx, vec2_add_in_place, pd, u);
    call_game(rdram, ctx, vec2_normalize_in_place, pd);
    call_game(rdram, ctx, vec2_sub, w, p, b);
    call_game(rdram, ctx, vec2_dot, u, pd);
    const float c0 = f0_of(ctx);
    call_game(rdram, ctx, vec2_dot, w, nd);
    const float a1 = f0_of(ctx);
    call_game(rdram, ctx, vec2_dot, u, nd);
    const float c1 = f0_of(ctx);
    call_game(rdram, ctx, vec2_dot, d, pd);
    const float a0 = f0_of(ctx);
    const float parameter = len / (1.0f - (c0 * a1) / (c1 * a0));
    recomp::store_f32(rdram, parameter_out, parameter);
    if (parameter < 0.0f) {
        call_game(rdram, ctx, vec3_length, d);
        store_projection(rdram, distance_out, along_out, point_out, f0_of(ctx), 0.0f, load_vec3(rdram, a));
    } else if (parameter > len) {
        call_game(rdram, ctx, vec3_distance, p, b);
        store_projection(rdram, distance_out, along_out, point_out, f0_of(ctx), len, load_vec3(rdram, b));
    } else {
        // q: the unit vector perpendicular to the segment in the plane of the segment and P.
        call_game(rdram, ctx, vec3_cross, q, e, d);
        call_game(rdram, ctx, vec3_cross, q, q, e);
        call_game(rdram, ctx, vec3_normalize_in_place, q);
        call_game(rdram, ctx, vec3_dot, q, d);
        const float distance = f0_of(ctx);
        recomp::store_f32(rdram, distance_out, distance);
        recomp::store_f32(rdram, along_out, parameter);
        call_game(rdram, ctx, vec3_add_scaled, point_out, a, u, parameter);
    }
    return_u32_sign_extended(ctx, 1);
}

// P, start node, start segment index; fourth to seventh: addresses of the result node, segment
// index, distance along and point. Walks backward while P lies before the current segment and
// forward while it lies beyond, keeping the closest segment seen; each direction is taken at most
// once (a change of direction restarts from the start segment), each walk is at most 255 segments
// long, and a walk that comes back to the start segment ends the search.
void path_search_nearest(uint8_t* rdram, CpuContext* ctx) {
    namespace data = geometry_data;
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint32_t node_out = arg_word(rdram, ctx, 3), index_out = arg_word(rdram, ctx, 4);
    const uint32_t along_out = arg_word(rdram, ctx, 5), point_out = arg_word(rdram, ctx, 6);
    auto slot_node = [&](unsigned s) { return recomp::load_u32(rdram, data::path_search_nodes + 4 * s); };
    auto slot_index = [&](unsigned s) { return recomp::load_s32(rdram, data::path_search_indices + 4 * s); };
    auto set_slot = [&](unsigned s, uint32_t node, int32_t index) {
        recomp::store_u32(rdram, data::path_search_nodes + 4 * s, node);
        recomp::store_s32(rdram, data::path_search_indices + 4 * s, index);
    };
    set_slot(0, arg_word(rdram, ctx, 1), static_cast<int32_t>(arg_word(rdram, ctx, 2)));

    GameStackFrame frame(ctx, 0x38);
    const uint32_t distance = frame.at(0x1C), along = frame.at(0x20), parameter = frame.at(0x24);
    const uint32_t point = frame.at(0x28);
    enum class Walk { none, forward, backward } direction = Walk::none;
    bool forward_used = false, backward_used = false;
    bool have_best = false;
    uint32_t best_node = 0;
    int32_t best_index = 0;
    float best_distance = 0.0f, best_along = 0.0f;
    Vec3 best_point{};
    unsigned k = 0;
    unsigned current = 0;
    for (;;) {
        const uint32_t node = slot_node(current);
        const int32_t index = slot_index(current);
        call_game(rdram, ctx, path_segment_project, p, node, static_cast<uint32_t>(index), distance, along, parameter, point);
        const float dist = recomp::load_f32(rdram, distance);
        if (!have_best || dist < best_distance) {
            have_best = true;
            best_node = node;
            best_index = index;
            best_distance = dist;
            best_along = recomp::load_f32(rdram, along);
            best_point = load_vec3(rdram, point);
        }
        const float t = recomp::load_f32(rdram, parameter);
        const bool backward = t < 0.0f;
        if (!backward && !(t > path_segment_length(rdram, node, index))) break;  // this segment holds P
        const Walk wanted = backward ? Walk::backward : Walk::forward;
        if (direction != Walk::none && direction != wanted) k = 0;
        if (k == 0) {
            direction = wanted;
            bool& used = backward ? backward_used : forward_used;
            if (used) break;
            used = true;
        }
        const unsigned s = k + 1;
        k = s;
        if (s == data::path_search_slots) break;
        const uint32_t from_node = slot_node(s - 1);
        const int32_t from_index = slot_index(s - 1);
        if (backward) {
            if (from_index != 0) {
                set_slot(s, from_node, from_index - 1);
            } else {
                const uint32_t prev_node = path_node_prev(rdram, from_node);
                set_slot(s, prev_node, path_node_n(rdram, prev_node) - 1);
            }
        } else if (from_index + 1 == path_node_n(rdram, from_node)) {
            set_slot(s, path_node_next(rdram, from_node), 0);
        } else {
            set_slot(s, from_node, from_index + 1);
        }
        current = s;
        if (slot_node(s) == slot_node(0) && slot_index(s) == slot_index(0)) break;  // the whole circuit
    }
    recomp::store_u32(rdram, node_out, best_node);
    recomp::store_s32(rdram, index_out, best_index);
    recomp::store_f32(rdram, along_out, best_along);
    store_vec3(rdram, point_out, best_point);
}

// tracker; addresses of the result node, the distance along, the segment index; fifth: the point.
// The start segment comes from the first vertex of the tracker's triangle (or the layout entry it names).
// v0 = 1 with the outputs written, or 0 with them untouched.
void path_find_nearest(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t locator = arg_word(rdram, ctx, 0);
    const uint32_t node_out = arg_word(rdram, ctx, 1), along_out = arg_word(rdram, ctx, 2);
    const uint32_t index_out = arg_word(rdram, ctx, 3), point_out = arg_word(rdram, ctx, 4);
    const uint32_t triangle = recomp::load_u32(rdram, locator + surface_tracker::kTriangle);
    if (triangle == 0) {
        return_u32_sign_extended(ctx, 0);
        return;
    }
    // The path reference of the triangle's first vertex, or the layout's entry it names.
    const uint32_t section = recomp::load_u32(rdram, locator + surface_tracker::kSection);
    const uint32_t vertex = surface_vertex_of(rdram, section, triangle, 0);
    uint16_t node_number = recomp::load_u16(rdram, vertex + surface_vertex::kPathNode);
    uint16_t index = recomp::load_u16(rdram, vertex + surface_vertex::kSegment);
    if (node_number == surface_vertex::kByLayout) {
        const uint32_t ref = recomp::load_u32(rdram, section + surface_section::kVertexRefs) + index * vertex_ref::kBytes;
        node_number = recomp::load_u16(rdram, ref + vertex_ref::kPathNode);
        index = recomp::load_u16(rdram, ref + vertex_ref::kSegment);
    }
    const uint32_t track = recomp::load_u32(rdram, track_state::kAddress);
    const uint32_t node = recomp::load_u32(rdram, recomp::load_u32(rdram, track + track_data::path_nodes) + 4u * node_number);
    // A section without a path node would have the search read through a null node.
    if (node == 0) {
        return_u32_sign_extended(ctx, 0);
        return;
    }
    GameStackFrame frame(ctx, 0x48);
    const uint32_t found_node = frame.at(0x20), found_index = frame.at(0x24), found_along = frame.at(0x28);
    const uint32_t found_point = frame.at(0x2C);
    call_game(rdram, ctx, path_search_nearest, locator + surface_tracker::kSurfacePoint, node, static_cast<uint32_t>(index), found_node, found_index,
         found_along, found_point);
    const uint32_t result = recomp::load_u32(rdram, found_node);
    if (result == 0) {
        return_u32_sign_extended(ctx, 0);
        return;
    }
    recomp::store_u32(rdram, node_out, result);
    recomp::store_f32(rdram, along_out, recomp::load_f32(rdram, found_along));
    recomp::store_u32(rdram, index_out, recomp::load_u32(rdram, found_index));
    store_vec3(rdram, point_out, load_vec3(rdram, found_point));
    return_u32_sign_extended(ctx, 1);
}

}  // namespace zrv::game
