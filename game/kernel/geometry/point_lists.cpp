// Point lists: measuring, preparing the records that own them, and poses along them.
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/geometry_data.h"
#include "game/kernel/math_types.h"
#include "game/kernel/geometry/path_pose.h"
#include "game/kernel/geometry/path_records.h"
#include "game/race/relocation.h"
#include "game/kernel/vec3.h"

namespace zrv::game {

namespace {

float point_length(const uint8_t* rdram, uint32_t list, int32_t k) {
    return recomp::load_f32(rdram, point_list::point(list, k) + point_list::point_length);
}

float squared_distance(uint8_t* rdram, CpuContext* ctx, uint32_t a, uint32_t b) {
    call_game(rdram, ctx, vec3_distance_sq, a, b);
    return result_float(ctx);
}

}  // namespace

// Fills each point's segment length (0 for the last point).
void path_measure_segments(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t list = arg_word(rdram, ctx, 0);
    const int32_t n = recomp::load_s32(rdram, list + point_list::n);
    for (int32_t k = 0; k < n; k++) {
        call_game(rdram, ctx, vec3_distance, point_list::point(list, k), point_list::point(list, k + 1));
        recomp::store_f32(rdram, point_list::point(list, k) + point_list::point_length, result_float(ctx));
    }
    recomp::store_f32(rdram, point_list::point(list, n) + point_list::point_length, 0.0f);
}

// record, load base: relocates and measures the record's list, applies its flags, and replaces the
// divisor at +8 by the total length divided by it (0 for a zero divisor).
void path_prepare(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    const uint32_t flags = recomp::load_u32(rdram, record + path_record::flags);
    if ((flags & path_record::has_list) == 0) return;
    call_game(rdram, ctx, reloc_ptr, record + path_record::list, base);
    const uint32_t list = recomp::load_u32(rdram, record + path_record::list);
    call_game(rdram, ctx, path_measure_segments, list);
    int32_t n = recomp::load_s32(rdram, list + point_list::n);
    if (flags & path_record::drop_last_point) {
        n = n - 1;
        recomp::store_s32(rdram, list + point_list::n, n);
    }
    const int32_t counted = (flags & path_record::first_half_only) ? (n >> 1) : n;
    float total = 0.0f;
    for (int32_t k = 0; k < counted; k++) total = total + point_length(rdram, list, k);
    const float divisor = recomp::load_f32(rdram, record + path_record::rate);
    recomp::store_f32(rdram, record + path_record::rate, divisor != 0.0f ? total / divisor : 0.0f);
}

// pose, list, i, t, fifth: first index, sixth: last index (-1: the list's n). The pose on segment i
// at fraction t; the end tangents average the neighbouring segments' directions where the range
// has them, and a list whose ends meet counts as closed.
void polyline_pose_at(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pose = arg_word(rdram, ctx, 0), list = arg_word(rdram, ctx, 1);
    const int32_t i = static_cast<int32_t>(arg_word(rdram, ctx, 2));
    const float t = arg_float(rdram, ctx, 3);
    const int32_t first = static_cast<int32_t>(arg_word(rdram, ctx, 4));
    const int32_t last = static_cast<int32_t>(arg_word(rdram, ctx, 5));
    const int32_t list_n = recomp::load_s32(rdram, list + point_list::n);
    const int32_t n = last == -1 ? list_n : last;
    const uint32_t p0 = point_list::point(list, i), p1 = point_list::point(list, i + 1);
    uint32_t next = i + 1 < n ? p1 : p0;
    uint32_t prev = first < i ? point_list::point(list, i - 1) : p0;
    const float closed_at_start = recomp::load_f32(rdram, geometry_data::polyline_closed_limits);
    const float closed_at_end = recomp::load_f32(rdram, geometry_data::polyline_closed_limits + 4);
    if (prev == p0 && squared_distance(rdram, ctx, point_list::point(list, list_n), p0) < closed_at_start) {
        prev = point_list::point(list, list_n - 1);
    }
    if (next == p0 && squared_distance(rdram, ctx, point_list::point(list, 0), p1) < closed_at_end) {
        next = point_list::point(list, 0);
    }

    GameStackFrame frame(ctx, pose_frame::size);
    const uint32_t before = frame.at(pose_frame::before), segment = frame.at(pose_frame::segment);
    const uint32_t after = frame.at(pose_frame::after);
    const uint32_t t0 = frame.at(pose_frame::block_t0), t1 = frame.at(pose_frame::block_t1);
    store_segment_vectors(rdram, ctx, frame.sp(), prev, p0, p1, next, point_list::point_size);
    for (uint32_t v : {before, segment, after}) call_game(rdram, ctx, vec3_normalize_in_place, v);
    if (prev != p0) {
        call_game(rdram, ctx, vec3_midpoint, t0, before, segment);
    } else {
        call_game(rdram, ctx, vec3_copy, t0, before);
    }
    if (next != p0) {
        call_game(rdram, ctx, vec3_midpoint, t1, segment, after);
    } else {
        call_game(rdram, ctx, vec3_copy, t1, segment);
    }
    // The sharper the corner, the shorter the averaged direction and the longer the tangent.
    const float s = point_length(rdram, list, i);
    for (uint32_t tangent : {t0, t1}) {
        call_game(rdram, ctx, vec3_length, tangent);
        const float length = result_float(ctx);
        call_game(rdram, ctx, vec3_scale_in_place, tangent, s / (length * length));
    }
    finish_path_pose(rdram, ctx, frame.sp(), p0, p1, pose, list, i, t);
}

}  // namespace zrv::game
