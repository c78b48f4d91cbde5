// Intersections keep the console's integer rules: the view-space lerp in 64 bits rounded to nearest,
// the near plane's fraction as an unsigned 20.12 value, screen positions and colours in 32-bit
// products with arithmetic shifts, divisions with the console's results.
#include "game/render/polygon_clipper.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "game/console_arith.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"
#include "game/render/ordering_chains.h"

namespace zrv::game {

namespace dlw = display_list_words;
namespace cv = clip_vertex;
namespace cs = clip_state;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s16;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// A plane's p is the side's view-space slope times this value, so p = 384 stands for X/Z = 1 and p
// = 672 for X/Z = 1.75.
constexpr int32_t kNormalScale = 384;
constexpr int32_t kNarrowScale = 401;  // below this x scale the bounds are fixed distances from the centre
constexpr int32_t kNarrowHalfWidth = 0x400, kNarrowHalfHeight = 0x200;
// The limit is symmetric and fits a signed 16-bit field, so a projected position far off screen
// keeps its sign when it is stored.
constexpr int32_t kScreenLimit = 0x7FFF;
constexpr uint32_t kInverseDepthNumerator = 0x7FFF0000;

// The shift is done on the unsigned value so that negative input is well defined and overflow
// wraps to 32 bits.
int32_t shl12(int32_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) << 12); }
int32_t clamp_screen(int32_t v) { return std::clamp(v, -kScreenLimit, kScreenLimit); }

// Scales and centre of the projection: screen x is X * xs / Z + xo, and screen y is Y * ys / Z +
// yo.
struct Viewport {
    int32_t xs, ys, xo, yo;
};
Viewport current_viewport(const uint8_t* rdram) {
    const uint32_t vp = load_u32(rdram, dlw::kCurrentViewport);
    return {load_s16(rdram, vp), load_s16(rdram, vp + 2), load_s16(rdram, vp + 8), load_s16(rdram, vp + 0xA)};
}

struct ScreenBounds {
    int32_t top, left, right, bottom;
};
ScreenBounds screen_bounds(const uint8_t* rdram) {
    auto bound = [rdram](uint32_t i) -> int32_t { return load_s16(rdram, clip_plane::at(i) + clip_plane::kBound); };
    // The values are listed in the member order of ScreenBounds, not in the usual left-right
    // order; change both together.
    return {bound(clip_plane::kTop), bound(clip_plane::kLeft), bound(clip_plane::kRight), bound(clip_plane::kBottom)};
}
// The bounds are inclusive: a vertex exactly on a bound is inside, which is why a cut vertex
// placed on its plane's bound is not outside that plane any more. The near bit is not set here;
// setup_clip adds it from view Z.
uint8_t screen_outcode(int32_t x, int32_t y, const ScreenBounds& b) {
    uint8_t out = 0;
    if (x < b.left) {
        out |= cs::kOutLeft;
    } else if (x > b.right) {
        out |= cs::kOutRight;
    }
    if (y > b.bottom) {
        out |= cs::kOutBottom;
    } else if (y < b.top) {
        out |= cs::kOutTop;
    }
    return out;
}

// The view-space part of a clip vertex that intersections interpolate.
struct ViewPoint {
    // The stored fields are 16 bits wide; they are widened here so that differences and products
    // of them do not wrap early.
    int32_t X, Y, Z, s, t;
};
ViewPoint view_point(const uint8_t* rdram, uint32_t v) {
    return {load_s16(rdram, v + cv::kViewX), load_s16(rdram, v + cv::kViewY), load_s16(rdram, v + cv::kViewZ),
            load_s16(rdram, v + cv::kTextureS), load_s16(rdram, v + cv::kTextureT)};
}

// Where the edge a-b meets the plane q X - p Z = 0; false for an edge parallel to it.
bool intersect(const ViewPoint& a, const ViewPoint& b, int64_t p, int64_t q, ViewPoint& out) {
    // fa is the plane equation at a, and den is its change from a to b, so the cut lies at
    // fraction -fa / den. With p = 672, q = 384, a at X 0, Z 100 and b at X 300, Z 100: fa =
    // -67200, den = 115200, and X becomes 67200 * 300 / 115200 = 175, which is 1.75 times Z.
    const int64_t fa = q * a.X - p * a.Z;
    const int64_t num = -fa, den = q * b.X - p * b.Z - fa;
    // On this path out is left unwritten, so callers must test the result before they read it.
    if (den == 0) return false;
    const int64_t half = den >> 1;
    // Most edges stay within 32 bits, where the host's division is the faster one; the quotient is the same.
    const bool narrow_den = den >= INT32_MIN && den <= INT32_MAX;
    auto lerp = [&](int32_t from, int32_t to) {
        const int64_t product = num * (static_cast<int64_t>(to) - from);
        // half has den's sign, so adding it when the quotient is positive and subtracting it when
        // negative moves the result away from zero before the division drops the remainder. For
        // example, -25 over -10 becomes -30 over -10, which gives 3.
        const int64_t rounded = (product < 0) == (den < 0) ? product + half : product - half;
        if (narrow_den && rounded >= INT32_MIN && rounded <= INT32_MAX) {
            return static_cast<int32_t>(from + div_s32(static_cast<int32_t>(rounded), static_cast<int32_t>(den)));
        }
        return static_cast<int32_t>(from + div_s64(rounded, den));
    };
    out = {lerp(a.X, b.X), lerp(a.Y, b.Y), lerp(a.Z, b.Z), lerp(a.s, b.s), lerp(a.t, b.t)};
    return true;
}
uint32_t inverse_depth(const uint8_t* rdram, int32_t z) {
    // The result is 0x7FFF0000 divided by depth scale times z, so nearer points get larger values.
    // With a scale of 16 and z = 1024 it is 0x7FFF0000 / 16384 = 131068.
    return static_cast<uint32_t>(div_s32(static_cast<int32_t>(kInverseDepthNumerator), mul_s32(load_u16(rdram, cs::kDepthScale), z)));
}
void store_view_point(uint8_t* rdram, uint32_t v, const ViewPoint& p) {
    // Each value is cut to 16 bits here, so callers cast hit.Z the same way before using it, to
    // keep depth and projection in step with the stored Z.
    store_s16(rdram, v + cv::kViewX, static_cast<int16_t>(p.X));
    store_s16(rdram, v + cv::kViewY, static_cast<int16_t>(p.Y));
    store_s16(rdram, v + cv::kViewZ, static_cast<int16_t>(p.Z));
    store_s16(rdram, v + cv::kTextureS, static_cast<int16_t>(p.s));
    store_s16(rdram, v + cv::kTextureT, static_cast<int16_t>(p.t));
}

// Each colour byte moved from a's toward b's by the 20.12 fraction f.
void lerp_colour(uint8_t* rdram, uint32_t a, uint32_t b, int32_t f, uint32_t out) {
    for (uint32_t i = 0; i < 4; i++) {
        const int32_t ca = load_u8(rdram, a + cv::kColour + i), cb = load_u8(rdram, b + cv::kColour + i);
        // 4096 stands for a whole step, so 200 toward 100 with f = 1024 gives 200 + (-102400 >>
        // 12) = 175. The shift rounds down, also for negative differences, and the sum is not
        // clamped before it is cut to a byte, so f is expected within 0..4096.
        store_u8(rdram, out + cv::kColour + i, static_cast<uint8_t>(ca + (mul_s32(cb - ca, f) >> 12)));
    }
}

void copy_clip_vertex(uint8_t* rdram, uint32_t from, uint32_t to) {
    for (uint32_t w = 0; w < cv::kBytes; w += 4) store_u32(rdram, to + w, load_u32(rdram, from + w));
}

// A side plane's cut: the plane's screen coordinate is its bound, the other one projects from the
// new view-space point. Top and bottom work on the same routine with X and Y exchanged.
void clip_edge_side(uint8_t* rdram, uint32_t a, uint32_t b, uint32_t plane, uint32_t out, bool horizontal) {
    // Both ends are read before anything is stored, but their screen positions and colours are
    // read again after out has been written, so out must not be the same vertex as a or b.
    ViewPoint pa = view_point(rdram, a), pb = view_point(rdram, b);
    if (horizontal) {
        std::swap(pa.X, pa.Y);
        std::swap(pb.X, pb.Y);
    }
    ViewPoint hit;
    if (!intersect(pa, pb, load_s16(rdram, plane + clip_plane::kNormal), load_s16(rdram, plane + clip_plane::kNormal + 2),
                   hit)) {
        // With no crossing to compute, the inside vertex stands in for the cut point, so out still
        // holds a complete vertex.
        copy_clip_vertex(rdram, a, out);
        return;
    }
    if (horizontal) std::swap(hit.X, hit.Y);
    store_view_point(rdram, out, hit);
    store_u32(rdram, out + cv::kInverseDepth, inverse_depth(rdram, static_cast<int16_t>(hit.Z)));
    const Viewport vp = current_viewport(rdram);
    // The projection divides by z, so a zero depth is replaced by 1; the stored view Z and the
    // inverse depth keep the real value.
    const int32_t z = static_cast<int16_t>(hit.Z) == 0 ? 1 : static_cast<int16_t>(hit.Z);
    const int32_t bound = load_s16(rdram, plane + clip_plane::kBound);
    // On the bound's axis (x for vertical planes) the vertices' own screen positions give the fraction.
    const uint32_t on = horizontal ? cv::kY : cv::kX, off = horizontal ? cv::kX : cv::kY;
    const int32_t projected = horizontal ? clamp_screen(div_s32(mul_s32(static_cast<int16_t>(hit.X), vp.xs), z) + vp.xo)
                                         : clamp_screen(div_s32(mul_s32(static_cast<int16_t>(hit.Y), vp.ys), z) + vp.yo);
    // The bound is written directly instead of being projected, so rounding cannot leave the new
    // vertex just outside the plane that made it.
    store_s16(rdram, out + on, static_cast<int16_t>(bound));
    store_s16(rdram, out + off, static_cast<int16_t>(projected));
    const int32_t a_on = load_s16(rdram, a + on), b_on = load_s16(rdram, b + on);
    // Colour follows the distance on screen, while texture coordinates followed the view-space
    // fraction in intersect. With a at 100, b at 300 and the bound at 150, f = (50 << 12) / 200 =
    // 1024, a quarter of the way. In clip_and_emit a is inside and b outside the bound, so the
    // divisor is not zero.
    lerp_colour(rdram, a, b, div_s32(shl12(bound - a_on), b_on - a_on), out);
}

uint32_t mesh_of(const uint8_t* rdram, uint32_t instance) {
    // Two loads are needed: the instance holds the address of a word, and that word holds the mesh
    // address.
    return load_u32(rdram, load_u32(rdram, instance + model_instance::kMeshWord));
}

// A negative fourth vertex index marks a triangle, so index 3 must be tested here before it is
// used as a vertex number.
bool is_quad(const uint8_t* rdram, uint32_t face) { return load_s16(rdram, face + mesh_face::kVertex + 6) >= 0; }

uint32_t clip_vertex_at(uint32_t i) { return cs::kVertices + cv::kBytes * i; }

// The face's vertices as clip vertices 0..n-1; the OR of their clip outcodes.
uint8_t setup_clip(uint8_t* rdram, uint32_t instance, uint32_t face) {
    const uint32_t mesh = mesh_of(rdram, instance);
    const uint32_t texture_words = load_u32(rdram, mesh + mesh_record::kTextureWords);
    const uint32_t colour_words = load_u32(rdram, mesh + mesh_record::kColourWords);
    const uint32_t vertices = load_u32(rdram, instance + model_instance::kScreenVertices);
    const bool copy_alpha = load_u32(rdram, render_switches::kAlphaCopy) != 0;
    const ScreenBounds bounds = screen_bounds(rdram);
    const uint32_t n = is_quad(rdram, face) ? 4 : 3;
    uint8_t any = 0;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t v = vertices + screen_vertex::kBytes * static_cast<uint32_t>(load_s16(rdram, face + mesh_face::kVertex + 2 * k));
        const uint32_t c = clip_vertex_at(k);
        // The screen vertex is copied first and texture, colour and clip outcode are stored over
        // it afterwards; in the other order the copy could overwrite them.
        for (uint32_t w = 0; w < screen_vertex::kBytes; w += 4) store_u32(rdram, c + w, load_u32(rdram, v + w));
        store_u32(rdram, c + cv::kTextureS, load_u32(rdram, texture_words + 4 * load_u16(rdram, face + mesh_face::kTextureIndex + 2 * k)));
        uint32_t colour = load_u32(rdram, colour_words + 4 * load_u16(rdram, face + mesh_face::kColourIndex + 2 * k));
        // Alpha is the low byte of the colour word, so 0x102030FF with a vertex alpha of 0x80
        // becomes 0x10203080.
        if (copy_alpha) colour = (colour & ~0xFFu) | load_u8(rdram, v + screen_vertex::kAlpha);
        store_u32(rdram, c + cv::kColour, colour);
        uint8_t out = screen_outcode(load_s16(rdram, c + cv::kX), load_s16(rdram, c + cv::kY), bounds);
        // A depth of exactly 32 counts as inside, which matches the Z that clip_edge_near gives
        // its new vertices.
        if (load_s16(rdram, c + cv::kViewZ) < cs::kNearZ) out |= cs::kOutNear;
        store_u8(rdram, c + cv::kClipOutcode, out);
        any |= out;
    }
    return any;
}

uint8_t clip_outcode(const uint8_t* rdram, uint32_t v) { return load_u8(rdram, v + cv::kClipOutcode); }

void call_edge_routine(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* routine, uint32_t plane, uint32_t in,
                       uint32_t out_vertex, uint32_t result) {
    // These calls overwrite the argument words in ctx, so a caller that takes its own arguments
    // from there has to read them all before the first cut.
    set_arg(rdram, ctx, 0, in);
    set_arg(rdram, ctx, 1, out_vertex);
    set_arg(rdram, ctx, 2, plane);
    set_arg(rdram, ctx, 3, result);
    routine(rdram, ctx);
}

// A triangle of the clip list: three clip-vertex addresses and a word carried to its pieces.
struct ClipTriangle {
    uint32_t v[3];
    uint32_t carried;
};
// Each plane at most doubles the list, so a quad's two triangles become at most 2 x 2^5 after the
// five planes, and the clip vertices at most 4 + 2 x 62.
constexpr uint32_t kMaxClipTriangles = 64;

}  // namespace

// Derives both the screen bound and the view-space slope of the four side planes from one
// viewport, so that the outcode tests and the intersections agree on where a side lies. It must
// run again when the viewport changes. Only p of each normal is written; q stays as the table
// holds it.
void set_clip_planes(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t vp = arg_word(rdram, ctx, 0);
    const int32_t xs = load_s16(rdram, vp), ys = load_s16(rdram, vp + 2);
    const int32_t xo = load_s16(rdram, vp + 8), yo = load_s16(rdram, vp + 0xA);
    int32_t half_width = kNarrowHalfWidth, half_height = kNarrowHalfHeight;
    if (xs >= kNarrowScale) {
        // The clip area is wider than the view: 1.75 times the x scale to each side and 1.5 times
        // the y scale up and down. Scales of 640 and -240 give half sizes of 640 + 320 + 160 =
        // 1120 and 240 + 120 = 360.
        half_width = xs + (xs >> 1) + (xs >> 2);
        const int32_t b = ys < 0 ? -ys : ys;
        half_height = b + (b >> 1);
    }
    // The near plane has no entry because it is cut at a fixed view Z and needs no screen bound.
    const struct {
        uint32_t plane;
        int32_t bound, centre, scale;
    } sides[] = {
        {clip_plane::kTop, yo - half_height, yo, ys},
        {clip_plane::kLeft, xo - half_width, xo, xs},
        {clip_plane::kRight, xo + half_width, xo, xs},
        {clip_plane::kBottom, yo + half_height, yo, ys},
    };
    for (const auto& s : sides) {
        const uint32_t plane = clip_plane::at(s.plane);
        store_s16(rdram, plane + clip_plane::kBound, static_cast<int16_t>(s.bound));
        // Dividing by the signed scale turns the screen offset back into a view-space slope. With
        // ys = -240 the top side gives -360 * 384 / -240 = 576, positive because view Y then runs
        // opposite to screen y.
        store_s16(rdram, plane + clip_plane::kNormal, static_cast<int16_t>(div_s32(mul_s32(s.bound - s.centre, kNormalScale), s.scale)));
    }
}

void setup_clip_vertices(uint8_t* rdram, CpuContext* ctx) {
    return_s32(ctx, setup_clip(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1)));
}

// Fills only the view position, texture coordinates and inverse depth of out; screen position,
// colour and outcode are left to the caller. When it returns 2, out is untouched.
void clip_edge_intersect(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t a = arg_word(rdram, ctx, 0), b = arg_word(rdram, ctx, 1);
    const uint32_t normal = arg_word(rdram, ctx, 2), out = arg_word(rdram, ctx, 3);
    ViewPoint hit;
    if (!intersect(view_point(rdram, a), view_point(rdram, b), load_s16(rdram, normal), load_s16(rdram, normal + 2), hit)) {
        return_s32(ctx, 2);
        return;
    }
    store_view_point(rdram, out, hit);
    store_u32(rdram, out + cv::kInverseDepth, inverse_depth(rdram, static_cast<int16_t>(hit.Z)));
    return_s32(ctx, 1);
}

void clip_edge_vertical(uint8_t* rdram, CpuContext* ctx) {
    clip_edge_side(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 3), false);
}

void clip_edge_horizontal(uint8_t* rdram, CpuContext* ctx) {
    clip_edge_side(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 3), true);
}

// The near plane is cut first, in view space at Z = 32; the new screen position projects from there
// and the inverse depth is the near plane's own.
void clip_edge_near(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t a = arg_word(rdram, ctx, 0), b = arg_word(rdram, ctx, 1), out = arg_word(rdram, ctx, 3);
    const ViewPoint pa = view_point(rdram, a), pb = view_point(rdram, b);
    const uint32_t ahead = static_cast<uint32_t>(pa.Z - cs::kNearZ) << 12;
    // With a at or beyond Z = 32 and b nearer, both differences are positive, as the unsigned
    // division needs: Z from 96 to -32 gives (64 << 12) / 128 = 2048, halfway. Equal depths skip
    // the division, which would be by zero.
    const int32_t f = static_cast<int32_t>(pa.Z == pb.Z ? ahead : div_u32(ahead, static_cast<uint32_t>(pa.Z - pb.Z)));
    auto step = [f](int32_t from, int32_t to) { return from + (mul_s32(to - from, f) >> 12); };
    const Viewport vp = current_viewport(rdram);
    // The sum is X at the cut in 20.12, and shifting by 5 divides it by the near depth of 32,
    // leaving X/Z in 20.12. X from 64 to 0 with f = 2048 gives 131072 >> 5 = 4096, a ratio of 1,
    // so the vertex lands xs away from the centre.
    const int32_t x_near = (mul_s32(pb.X - pa.X, f) + shl12(pa.X)) >> 5;
    const int32_t y_near = (mul_s32(pb.Y - pa.Y, f) + shl12(pa.Y)) >> 5;
    store_s16(rdram, out + cv::kX, static_cast<int16_t>(clamp_screen((mul_s32(vp.xs, x_near) >> 12) + vp.xo)));
    store_s16(rdram, out + cv::kY, static_cast<int16_t>(clamp_screen((mul_s32(vp.ys, y_near) >> 12) + vp.yo)));
    store_u32(rdram, out + cv::kInverseDepth, load_u32(rdram, cs::kNearDepthWord));
    store_view_point(rdram, out, {step(pa.X, pb.X), step(pa.Y, pb.Y), cs::kNearZ, step(pa.s, pb.s), step(pa.t, pb.t)});
    lerp_colour(rdram, a, b, f, out);
}

// Cuts the face plane by plane in a fixed list of triangles, then emits the pieces that pass the
// outcode and facing tests. Triangles are replaced or appended but not removed while cutting, so
// rejected ones stay in the list until the emit loop skips them.
uint32_t clip_and_emit(uint8_t* rdram, CpuContext* ctx, uint32_t instance, uint32_t cell, uint32_t tables,
                       BlockCarver& area, uint32_t face) {
    const uint8_t any = setup_clip(rdram, instance, face);
    // The face lies inside all the planes, so no block is carved and the triangle count in memory
    // keeps its earlier value; the 0 leaves drawing the face to the caller.
    if (any == 0) return 0;

    std::array<ClipTriangle, kMaxClipTriangles> list;
    uint32_t count = 1;
    list[0] = {{clip_vertex_at(0), clip_vertex_at(1), clip_vertex_at(2)}, 0};
    uint32_t next_free = 3;
    if (is_quad(rdram, face)) {
        // The quad is split along the diagonal from vertex 0 to vertex 2. Both halves use the same
        // four slots, so new vertices start at slot 4.
        list[count++] = {{clip_vertex_at(0), clip_vertex_at(2), clip_vertex_at(3)}, 0};
        next_free = 4;
    }
    const ScreenBounds bounds = screen_bounds(rdram);
    for (uint32_t i = 0; i < clip_plane::kCount; i++) {
        const uint32_t plane = clip_plane::at(i);
        const uint8_t mask = load_u8(rdram, plane + clip_plane::kMask);
        if ((mask & any) == 0) continue;
        auto outside = [rdram, mask](uint32_t v) { return (clip_outcode(rdram, v) & mask) != 0; };
        // Looked up at the plane's first cut: the table does not change while a face is cut.
        recomp::recomp_func_t* routine = nullptr;
        // The count is fixed before the loop because pieces appended during this plane already lie
        // on its inner side and need no second look.
        const uint32_t present = count;
        for (uint32_t t = 0; t < present; t++) {
            // The reference stays valid while pieces are appended, since the list is a fixed array
            // that does not move.
            ClipTriangle& tri = list[t];
            const uint8_t o0 = clip_outcode(rdram, tri.v[0]), o1 = clip_outcode(rdram, tri.v[1]), o2 = clip_outcode(rdram, tri.v[2]);
            // A triangle whose vertices share an outside bit of one plane cannot reach the visible
            // area, so it is left uncut and skipped when emitting. One with no vertex outside this
            // plane needs no cut.
            if ((o0 & o1 & o2) != 0 || ((o0 | o1 | o2) & mask) == 0) continue;
            // Some vertex is inside and some outside, so within three turns a is inside and b outside.
            for (int turn = 0; turn < 3 && (outside(tri.v[0]) || !outside(tri.v[1])); turn++) {
                // Rotating keeps the winding, on which the later facing test depends. An outside,
                // inside, inside triangle takes two turns to become inside, outside, inside.
                tri = {{tri.v[1], tri.v[2], tri.v[0]}, tri.carried};
            }
            const uint32_t a = tri.v[0], b = tri.v[1], c = tri.v[2];
            const uint32_t p = clip_vertex_at(next_free), q = clip_vertex_at(next_free + 1);
            next_free += 2;
            if (routine == nullptr) routine = recomp::get_function(static_cast<int32_t>(load_u32(rdram, plane + clip_plane::kEdgeRoutine)));
            call_edge_routine(rdram, ctx, routine, plane, a, b, p);
            if (!outside(c)) {
                call_edge_routine(rdram, ctx, routine, plane, c, b, q);
                // With only b outside, the remaining part is the four-sided a, p, q, c, which
                // becomes a, p, q in place and a, q, c at the end of the list. With b and c both
                // outside, the single triangle a, p, q is enough.
                list[count++] = {{a, q, c}, tri.carried};
            } else {
                call_edge_routine(rdram, ctx, routine, plane, a, c, q);
            }
            tri = {{a, p, q}, tri.carried};
            for (uint32_t v : {p, q}) {
                // Later planes and the emit loop read these outcodes, so they must be set before
                // the next plane. A new vertex may still lie outside another side.
                store_u8(rdram, v + cv::kClipOutcode, screen_outcode(load_s16(rdram, v + cv::kX), load_s16(rdram, v + cv::kY), bounds));
            }
        }
    }
    store_u32(rdram, cs::kTriangleCount, count);

    const int32_t flip = load_s32(rdram, render_switches::kBackfaceFlip);
    const StateWords state = state_words_of(rdram, tables, load_u8(rdram, face + mesh_face::kStateIndex));
    for (uint32_t t = 0; t < count; t++) {
        const ClipTriangle& tri = list[t];
        if ((clip_outcode(rdram, tri.v[0]) & clip_outcode(rdram, tri.v[1]) & clip_outcode(rdram, tri.v[2])) != 0) continue;
        int32_t x[3], y[3];
        for (uint32_t k = 0; k < 3; k++) {
            x[k] = load_s16(rdram, tri.v[k] + cv::kX);
            y[k] = load_s16(rdram, tri.v[k] + cv::kY);
        }
        // Facing is tested for each piece on its final screen positions, and before carving, so
        // that rejected pieces take no block space.
        if (!faces_camera(screen_cross(x[0], y[0], x[1], y[1], x[2], y[2]), flip)) continue;
        const uint32_t block = area.carve(prim_block::kTriangleBytes);
        // When the area has no room left, the rest of the face's pieces are dropped; those already
        // linked stay in the chain.
        if (block == 0) break;
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t v = tri.v[k];
            write_slot(rdram, block, k,
                       {load_u32(rdram, v + cv::kX), load_u32(rdram, v + cv::kColour), load_u32(rdram, v + cv::kTextureS),
                        load_u32(rdram, v + cv::kInverseDepth)});
        }
        write_state_words(rdram, block, state);
        append_to_chain(rdram, cell, block, prim_block::kTriangleType);
    }
    // The top is returned even when every piece was rejected, so the caller can tell a face
    // handled here from one that needed no cutting.
    return area.top();
}

void clip_and_emit_face(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t instance = arg_word(rdram, ctx, 0), cell = arg_word(rdram, ctx, 1), tables = arg_word(rdram, ctx, 2);
    const uint32_t top = arg_word(rdram, ctx, 3), face = arg_word(rdram, ctx, 4);
    BlockCarver area(rdram, top);
    const uint32_t result = clip_and_emit(rdram, ctx, instance, cell, tables, area, face);
    // clip_and_emit only stops when space runs out; reporting it is left to whoever owns the
    // carver, here this wrapper.
    if (area.full()) report_block_area_full(rdram, ctx);
    return_u32_sign_extended(ctx, result);
}

namespace {
// clip_and_emit has no entry because it takes ordinary C++ arguments; clip_and_emit_face is its
// form for callers that pass arguments through ctx.
const GameFunction kPolygonClipFunctions[] = {
    {0x80025C70, clip_edge_intersect},
    {0x80025EE8, setup_clip_vertices},
    {0x80026000, set_clip_planes},
    {0x80026208, clip_and_emit_face},
    {0x8002682C, clip_edge_vertical},
    {0x800269FC, clip_edge_horizontal},
    {0x80026C1C, clip_edge_near},
};
}  // namespace

FunctionList polygon_clip_functions() { return kPolygonClipFunctions; }

}  // namespace zrv::game
