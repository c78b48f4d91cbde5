// Geometry of two car boxes: the separating-axis test of two oriented boxes, and the contact point as
// the mean of the other car's footprint clipped to this car's footprint.
#include <cmath>

#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/race/wall_contacts.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace {

namespace ccd = car_contact_data;
using recomp::load_f32;

// Decides whether two car boxes overlap and finds a contact point from their footprints. The
// overlap test copies its arguments into plain arrays and checks them on the host. The contact
// point takes the other car's corners from a fixed scratch array, which must be filled beforehand,
// moves them into this car's frame and cuts them by one face after another, swapping two fixed
// scratch polygons as input and output. Each polygon carries a copy of its first point after its
// last one, so that the clipper can walk the closing edge without wrapping its index.
recomp::CappedWarning warn_clip_overflow(8);

// The fifteen axes, every one evaluated; equality counts as overlap.
bool obb_axes_overlap(const float r[3][3], const float t[3], const float a[3], const float b[3]) {
    float abs_r[3][3];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) abs_r[i][j] = std::fabs(r[i][j]);
    }
    bool overlap = true;
    for (int i = 0; i < 3; i++) {
        // The box's own half size plus the other box's three half sizes projected on this axis.
        // With aligned boxes of half sizes 2 and 1 the reach is 3: a distance of 3 still overlaps,
        // 3.1 does not. A NaN fails the comparison and so counts as separated.
        const float reach = a[i] + b[0] * abs_r[i][0] + b[1] * abs_r[i][1] + b[2] * abs_r[i][2];
        overlap = (std::fabs(t[i]) <= reach) && overlap;
    }
    for (int j = 0; j < 3; j++) {
        // Column j of r is the other box's axis j in this box's frame, so this is the centre
        // distance along that axis.
        const float along = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        const float reach = a[0] * abs_r[0][j] + a[1] * abs_r[1][j] + a[2] * abs_r[2][j] + b[j];
        overlap = (std::fabs(along) <= reach) && overlap;
    }
    for (int i = 0; i < 3; i++) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; j++) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The axis is the cross product of edge i of one box and edge j of the other. For
            // parallel edges it vanishes: with r the identity and i = j, both along and reach are
            // 0. The <= below lets that pass; a strict < would report aligned boxes as separated.
            const float along = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            const float reach = a[i1] * abs_r[i2][j] + a[i2] * abs_r[i1][j] + b[j1] * abs_r[i][j2] + b[j2] * abs_r[i][j1];
            overlap = (std::fabs(along) <= reach) && overlap;
        }
    }
    return overlap;
}

void store_clip_plane(uint8_t* rdram, uint32_t plane, float nx, float ny, float d) {
    recomp::store_f32(rdram, plane, nx);
    recomp::store_f32(rdram, plane + 4, ny);
    recomp::store_f32(rdram, plane + 8, d);
}

}  // namespace

void obb_overlap_test(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rot = arg_word(rdram, ctx, 0), tr = arg_word(rdram, ctx, 1);
    const uint32_t ha = arg_word(rdram, ctx, 2), hb = arg_word(rdram, ctx, 3);
    float r[3][3], t[3], a[3], b[3];
    for (uint32_t i = 0; i < 3; i++) {
        // The matrix has four entries per row, so the index steps by 4 and the fourth column is
        // left out.
        for (uint32_t j = 0; j < 3; j++) r[i][j] = load_mtx(rdram, rot, 4 * i + j);
        t[i] = load_f32(rdram, tr + 4 * i);
        a[i] = load_f32(rdram, ha + 4 * i);
        b[i] = load_f32(rdram, hb + 4 * i);
    }
    return_s32(ctx, obb_axes_overlap(r, t, a, b) ? 1 : 0);
}

// The other car's footprint corners in this car's frame, clipped by this car's four faces in turn;
// the result ends in clip_poly_a.
void box_overlap_centroid(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0), tr = arg_word(rdram, ctx, 1), half = arg_word(rdram, ctx, 2);
    const uint32_t out = arg_word(rdram, ctx, 4);
    const Vec2 t = load_vec2(rdram, tr);
    const uint32_t outgoing = outgoing_area_size(4);
    GameStackFrame frame(ctx, outgoing + 16);
    // The plane lies above the space set aside for outgoing call arguments, so that the clip calls
    // below do not overwrite it.
    const uint32_t plane = frame.at(outgoing);
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t p = ccd::kClipPolyA + 8 * k;
        call_game(rdram, ctx, vec2_rotate_by_mtx, p, ccd::kBoxCorners + 8 * k, m);
        const Vec2 v = load_vec2(rdram, p);
        store_vec2(rdram, p, {v.x - t.x, v.y - t.y});
    }
    // Closes the polygon: point 4, at byte 32, repeats point 0, and the clipper reads it as the
    // end of the last edge.
    store_vec2(rdram, ccd::kClipPolyA + 32, load_vec2(rdram, ccd::kClipPolyA));
    const float hx = load_f32(rdram, half), hy = load_f32(rdram, half + 4);
    const struct {
        float nx, ny, d;
    } faces[4] = {{1.0f, 0.0f, hx}, {-1.0f, 0.0f, hx}, {0.0f, 1.0f, hy}, {0.0f, -1.0f, hy}};
    int32_t count = 4;
    for (uint32_t f = 0; f < 4; f++) {
        store_clip_plane(rdram, plane, faces[f].nx, faces[f].ny, faces[f].d);
        // The buffers alternate A to B, B to A, A to B, B to A. An even number of faces is what
        // leaves the result in A, where the mean is read; a fifth face would leave it in B.
        const uint32_t from = f % 2 == 0 ? ccd::kClipPolyA : ccd::kClipPolyB;
        const uint32_t to = f % 2 == 0 ? ccd::kClipPolyB : ccd::kClipPolyA;
        call_game(rdram, ctx, polygon_clip_halfplane, from, static_cast<uint32_t>(count), plane, to);
        count = result_s32(ctx);
    }
    Vec2 mean{0.0f, 0.0f};
    // An empty intersection skips the division and gives the point (0, 0), so callers must look at
    // the returned count. Otherwise this is the mean of the corner points without the closing
    // copy, not the centre of the area.
    if (count > 0) {
        for (int32_t k = 0; k < count; k++) {
            const Vec2 v = load_vec2(rdram, ccd::kClipPolyA + 8 * static_cast<uint32_t>(k));
            mean = {mean.x + v.x, mean.y + v.y};
        }
        mean = {mean.x / static_cast<float>(count), mean.y / static_cast<float>(count)};
    }
    store_vec2(rdram, out, mean);
    return_s32(ctx, count);
}

// A polygon emptied by an earlier clip stays empty. A convex footprint clipped by a rectangle keeps
// at most eight points; more (from corners of a patched image that make no convex footprint) would
// run past the scratch's nine points, so such a polygon is dropped as empty, with one line.
void polygon_clip_halfplane(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t in = arg_word(rdram, ctx, 0), plane = arg_word(rdram, ctx, 2), out = arg_word(rdram, ctx, 3);
    const int32_t count = static_cast<int32_t>(arg_word(rdram, ctx, 1));
    if (count <= 0) return return_s32(ctx, 0);
    const Vec2 n = load_vec2(rdram, plane);
    const float d = load_f32(rdram, plane + 8);
    const float tolerance = load_f32(rdram, ccd::kClipInsideTolerance);
    const float min_den = load_f32(rdram, ccd::kClipMinDenominator);
    const auto point = [&](int32_t i) { return load_vec2(rdram, in + 8 * static_cast<uint32_t>(i)); };
    const auto inside = [&](Vec2 v) { return n.x * v.x + n.y * v.y - d < tolerance; };
    constexpr uint32_t kMaxPoints = ccd::kClipPolyPoints - 1;  // and the closing copy
    uint32_t k = 0;
    bool overflow = false;
    const auto emit = [&](Vec2 v) {
        if (k == kMaxPoints) {
            overflow = true;
            return;
        }
        store_vec2(rdram, out + 8 * k++, v);
    };
    // The first point is settled here; the i < count test in the loop keeps its closing copy from
    // being emitted a second time.
    if (inside(point(0))) emit(point(0));
    for (int32_t i = 1; i <= count; i++) {
        const Vec2 p = point(i - 1), v = point(i);
        const bool in_now = inside(v);
        if (in_now != inside(p)) {
            const Vec2 e{v.x - p.x, v.y - p.y};
            float den = n.x * e.x + n.y * e.y;
            // Keeps the division below away from zero for an edge nearly parallel to the face. The
            // sign is preserved, and exactly 0 becomes -min_den.
            if (std::fabs(den) < min_den) den = min_den * (den > 0.0f ? 1.0f : -1.0f);
            // Fraction of the edge at which it meets the face. With n = (1, 0), d = 2, p = (1, 0)
            // and v = (4, 0), den is 3 and t is 1/3, which gives the point (2, 0).
            const float t = (d - (n.x * p.x + n.y * p.y)) / den;
            emit({p.x + e.x * t, p.y + e.y * t});
        }
        if (in_now && i < count) emit(v);
    }
    if (overflow) {
        warn_clip_overflow("[corrida] recorte do contato entre carros com mais de %u pontos; sem ponto de contato\n", kMaxPoints);
        return return_s32(ctx, 0);
    }
    // Restores the closing copy for the next clip. With k = 0 it copies the first slot onto itself
    // and changes nothing.
    store_vec2(rdram, out + 8 * k, load_vec2(rdram, out));
    return_s32(ctx, static_cast<int32_t>(k));
}

void vec2_rotate_by_mtx(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t out = arg_word(rdram, ctx, 0), m = arg_word(rdram, ctx, 2);
    const Vec2 v = load_vec2(rdram, arg_word(rdram, ctx, 1));
    // Row vector times matrix. The input was copied before this store, so out may be the same
    // address as the input.
    store_vec2(rdram, out, {v.x * load_mtx(rdram, m, 0) + v.y * load_mtx(rdram, m, 4), v.x * load_mtx(rdram, m, 1) + v.y * load_mtx(rdram, m, 5)});
}

void vec2_unrotate_by_mtx(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t out = arg_word(rdram, ctx, 0), m = arg_word(rdram, ctx, 2);
    const Vec2 v = load_vec2(rdram, arg_word(rdram, ctx, 1));
    // Uses the transposed entries, which undoes vec2_rotate_by_mtx only for a pure rotation. With
    // entries 0, 1, -1, 0 at 0, 1, 4 and 5, that function turns (1, 0) into (0, 1), and this one
    // turns it back.
    store_vec2(rdram, out, {v.x * load_mtx(rdram, m, 0) + v.y * load_mtx(rdram, m, 1), v.x * load_mtx(rdram, m, 4) + v.y * load_mtx(rdram, m, 5)});
}

}  // namespace zrv::game
