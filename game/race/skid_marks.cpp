// The skid-mark pool. A wheel writes quads into one node at a time; a node that is full or that the
// marks have left is retired into the ring and keeps being drawn while it ages, until a wheel needs a
// fresh node and the oldest one is taken again.
#include "game/race/skid_marks.h"

#include <cmath>

#include "game/call_args.h"
#include "game/career/game_tables.h"
#include "game/console_arith.h"
#include "game/kernel/math_types.h"
#include "game/module_lists.h"
#include "game/race/race_globals.h"
#include "game/render/camera_math.h"

namespace zrv::game {

namespace sn = skid_node;
namespace sq = skid_quad;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

constexpr float kSkidUnitsPerWorldUnit = 32.0f;
constexpr float kOriginLead = 2097152.0f;  // 32 world units ahead, in 16.16
// In world units, compared with the length of the node's last quad.
constexpr float kLongestStretch = 2.5f;
constexpr int32_t kFreshStripVertices = 4;
constexpr int32_t kContinuedStripVertices = 2;
// Enough for 14 separate quads (14 * 4) or one strip of 27 (4 + 26 * 2), unless kMaxQuads is
// reached first.
constexpr int32_t kMaxVertices = 56;

// A point in whole 1/32 units.
struct SkidPoint {
    int32_t v[3];
};
// Truncates toward zero, so 1.5 becomes 48. The same point always gives the same whole numbers,
// which lets vertex_equals recognise a shared edge by exact comparison.
SkidPoint skid_units(const uint8_t* rdram, uint32_t point) {
    const Vec3 p = load_vec3(rdram, point);
    return {{trunc_to_s32(p.x * kSkidUnitsPerWorldUnit), trunc_to_s32(p.y * kSkidUnitsPerWorldUnit),
             trunc_to_s32(p.z * kSkidUnitsPerWorldUnit)}};
}
// Drops the fraction of the stored origin. All vertices of a node are measured from this
// whole-number origin, so it must not move once the node holds a quad.
SkidPoint node_origin_units(const uint8_t* rdram, uint32_t node) {
    SkidPoint o;
    for (uint32_t a = 0; a < 3; a++) o.v[a] = load_s32(rdram, node + sn::kOrigin + 4 * a) >> sn::kOriginShift;
    return o;
}
SkidPoint relative(const SkidPoint& p, const SkidPoint& origin) {
    return {{p.v[0] - origin.v[0], p.v[1] - origin.v[1], p.v[2] - origin.v[2]}};
}
// Both limits belong to the window: a coordinate of exactly kWindow still fits.
bool in_window(const SkidPoint& p) {
    for (int32_t c : p.v) {
        if (c < -sn::kWindow || c > sn::kWindow) return false;
    }
    return true;
}
uint32_t vertex_at(uint32_t node, int32_t index) {
    return node + sn::kVertices + sn::kVertexBytes * static_cast<uint32_t>(index);
}
// Keeps the low 16 bits of each coordinate, so the point must already be relative to the node's
// origin and close to it.
void store_vertex(uint8_t* rdram, uint32_t node, int32_t index, const SkidPoint& p) {
    for (uint32_t a = 0; a < 3; a++) store_s16(rdram, vertex_at(node, index) + 2 * a, static_cast<int16_t>(p.v[a]));
}
bool vertex_equals(const uint8_t* rdram, uint32_t node, int32_t index, const SkidPoint& p) {
    for (uint32_t a = 0; a < 3; a++) {
        if (load_s16(rdram, vertex_at(node, index) + 2 * a) != p.v[a]) return false;
    }
    return true;
}
uint32_t quad_at(uint32_t node, int32_t index) { return node + sn::kQuads + sq::kBytes * static_cast<uint32_t>(index); }
// The kind goes above the low four bits and the intensity's top four bits below it: kind 1 with
// intensity 200 gives 16 | 12 = 28. Intensity must stay within 0 to 255, since 256 would spill
// into the kind.
int16_t colour_index(int32_t kind, int32_t intensity) { return static_cast<int16_t>((kind << 4) | (intensity >> 4)); }

uint32_t take_node(uint8_t* rdram, CpuContext* ctx, uint32_t pool) {
    call_game(rdram, ctx, skid_node_take, pool);
    return result_u32(ctx);
}

// The node's origin lies 32 units beyond p2 along the direction from p0 to p2, so that a strip
// running on in that direction stays inside the node's window as long as possible.
void place_origin(uint8_t* rdram, uint32_t node, const Vec3& p0, const Vec3& p2, const SkidPoint& p2_units) {
    const Vec3 u = camera_math::unit(camera_math::sub(p2, p0));
    const float axis[3] = {u.x, u.y, u.z};
    for (uint32_t a = 0; a < 3; a++) {
        // Shift and sum are unsigned, so a negative coordinate keeps its two's complement bits;
        // node_origin_units reads the word back as signed.
        const uint32_t whole = static_cast<uint32_t>(p2_units.v[a]) << sn::kOriginShift;
        store_u32(rdram, node + sn::kOrigin + 4 * a, static_cast<uint32_t>(trunc_to_s32(axis[a] * kOriginLead)) + whole);
    }
}

// Writes the quad into the node when its points fit (or need not) and the node has room: true when done.
bool try_add_quad(uint8_t* rdram, uint32_t node, const SkidPoint (&absolute)[4], bool check_fit, int32_t intensity,
                  int32_t previous, int32_t kind) {
    // Every return of false comes before the first store, so a refused node is unchanged and can
    // be retired with its old marks intact.
    const SkidPoint origin = node_origin_units(rdram, node);
    SkidPoint p[4];
    for (uint32_t k = 0; k < 4; k++) {
        p[k] = relative(absolute[k], origin);
        if (check_fit && !in_window(p[k])) return false;
    }
    const int32_t quads = load_s32(rdram, node + sn::kQuadCount);
    if (quads >= sn::kMaxQuads) return false;
    const int32_t count = load_s32(rdram, node + sn::kVertexCount);
    const uint32_t quad = quad_at(node, quads);
    // Points 0 and 1 are the quad's start edge, 2 and 3 its end edge. If point 0 equals the first
    // vertex of the last end edge, the strip goes on; point 1 is not compared, and the stored
    // vertex serves for it. With 4 vertices present, the new quad uses 2 and 3 as its start, adds
    // 4 and 5, and the count becomes 6.
    if (count > 0 && vertex_equals(rdram, node, count - 2, p[0])) {
        // A count of 54 still passes and fills the node to 56; a fresh strip needs four places and
        // is refused above 52.
        if (count > kMaxVertices - kContinuedStripVertices) return false;
        store_vertex(rdram, node, count, p[2]);
        store_vertex(rdram, node, count + 1, p[3]);
        store_s16(rdram, quad + sq::kCorner1, static_cast<int16_t>(count - 1));
        store_s16(rdram, quad + sq::kCorner0, static_cast<int16_t>(count - 2));
        store_s16(rdram, quad + sq::kCorner2, static_cast<int16_t>(count));
        store_s16(rdram, quad + sq::kCorner3, static_cast<int16_t>(count + 1));
        store_s32(rdram, node + sn::kVertexCount, count + kContinuedStripVertices);
    } else {
        if (count > kMaxVertices - kFreshStripVertices) return false;
        for (int32_t k = 0; k < 4; k++) store_vertex(rdram, node, count + k, p[k]);
        store_s16(rdram, quad + sq::kCorner1, static_cast<int16_t>(count + 1));
        store_s16(rdram, quad + sq::kCorner0, static_cast<int16_t>(count));
        store_s16(rdram, quad + sq::kCorner2, static_cast<int16_t>(count + 2));
        store_s16(rdram, quad + sq::kCorner3, static_cast<int16_t>(count + 3));
        store_s32(rdram, node + sn::kVertexCount, count + kFreshStripVertices);
    }
    // The start edge takes the previous intensity and the end edge the current one, so the shade
    // runs on from one quad to the next.
    for (uint32_t k = 0; k < 2; k++) {
        store_s16(rdram, quad + sq::kStartColours + 2 * k, colour_index(kind, previous));
        store_s16(rdram, quad + sq::kEndColours + 2 * k, colour_index(kind, intensity));
    }
    store_s16(rdram, quad + sq::kLength, sq::kFreshLength);
    store_s32(rdram, node + sn::kQuadCount, quads + 1);
    return true;
}

// The arguments of skid_add_quad and skid_stretch_quad.
struct QuadArgs {
    uint32_t pool, points, node;
    int32_t intensity, previous, kind;
};
QuadArgs quad_args(const uint8_t* rdram, const CpuContext* ctx) {
    return {arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2),
            arg_s32(rdram, ctx, 3), arg_s32(rdram, ctx, 4), arg_s32(rdram, ctx, 5)};
}
// Goes through call_game like a call from the game, with a stack frame because six arguments do
// not fit in the registers.
uint32_t call_add_quad(uint8_t* rdram, CpuContext* ctx, const QuadArgs& a) {
    GameStackFrame frame(ctx, outgoing_area_size(6));
    call_game(rdram, ctx, skid_add_quad, a.pool, a.points, a.node, a.intensity, a.previous, a.kind);
    return result_u32(ctx);
}
// The wheel wrappers: their five arguments shifted behind skid_mark_pool.
void call_on_pool(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn) {
    const QuadArgs a{kSkidMarkPool, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1),
                     arg_s32(rdram, ctx, 2), arg_s32(rdram, ctx, 3), arg_s32(rdram, ctx, 4)};
    GameStackFrame frame(ctx, outgoing_area_size(6));
    call_game(rdram, ctx, fn, a.pool, a.points, a.node, a.intensity, a.previous, a.kind);
}

}  // namespace

// Puts all nodes into the ring, so the first take gives node 0 and no wheel owns one yet. This
// must run before a mark is written.
void skid_pool_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pool = arg_word(rdram, ctx, 0);
    for (uint32_t n = 0; n < skid_pool::kNodeCount; n++) {
        call_game(rdram, ctx, skid_node_init, skid_pool_node(pool, n));
        store_u32(rdram, pool + skid_pool::kRing + 4 * n, skid_pool_node(pool, n));
    }
    store_s32(rdram, pool + skid_pool::kRingHead, 0);
    store_s32(rdram, pool + skid_pool::kRingCount, static_cast<int32_t>(skid_pool::kNodeCount));
    // Each level's alpha ramps from 32 to 159 over the track's colour of the surface kind.
    const uint32_t def = game_tables::kTrackDefs + track_def::kBytes * load_u32(rdram, race_globals::kTrackIndex);
    for (uint32_t k = 0; k < skid_pool::kKinds; k++) {
        const uint32_t colour = load_u32(rdram, def + track_def::kSkidColours + 4 * k);
        for (uint32_t i = 0; i < skid_pool::kLevels; i++) {
            // The alpha steps are spread by repeating the level's high bits: level 8 gives (64 |
            // 4) + 32 = 100 and level 15 gives (120 | 7) + 32 = 159. They are ORed in, which
            // relies on the colour's alpha byte being 0.
            store_u32(rdram, pool + skid_pool::kColours + 4 * (skid_pool::kLevels * k + i), colour | (((i << 3) | (i >> 1)) + 32));
        }
    }
}

// Makes the node describe itself: the header's pointers lead to the arrays inside the same node.
// The colours are the exception, as all nodes share the table in skid_mark_pool.
void skid_node_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t node = arg_word(rdram, ctx, 0);
    store_u32(rdram, node + sn::kFirstPair, node + sn::kVertexArray);
    store_u32(rdram, node + sn::kVertexArray, node + sn::kVertices);
    store_s32(rdram, node + sn::kVertexCount, 0);
    store_u32(rdram, node + sn::kQuadArray, node + sn::kQuads);
    store_s32(rdram, node + sn::kQuadCount, 0);
    store_u32(rdram, node + sn::kBlockArray, node + sn::kBlock);
    store_s32(rdram, node + sn::kBlockCount, 1);
    store_u32(rdram, node + sn::kColourArray, kSkidMarkPool + skid_pool::kColours);
    store_s32(rdram, node + sn::kColourCount, static_cast<int32_t>(skid_pool::kLevels));
    for (int32_t q = 0; q < sn::kMaxQuads; q++) {
        const uint32_t quad = quad_at(node, q);
        store_s16(rdram, quad + sq::kLength, sq::kFreshLength);
        store_u8(rdram, quad + sq::kFlag, 0);
        for (uint32_t h = sq::kCleared; h < sq::kBytes; h += 2) store_s16(rdram, quad + h, 0);
    }
    store_s32(rdram, node + sn::kAge, 0);
}

// Removes the node at the ring's head, which is the one retired longest ago. Its old marks vanish
// at this moment, when the counts go to 0. The ring must not be empty: the count is lowered
// without a test.
void skid_node_take(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pool = arg_word(rdram, ctx, 0);
    const int32_t head = load_s32(rdram, pool + skid_pool::kRingHead);
    const uint32_t node = load_u32(rdram, pool + skid_pool::kRing + 4 * static_cast<uint32_t>(head));
    store_s32(rdram, pool + skid_pool::kRingHead, (head + 1) % static_cast<int32_t>(skid_pool::kNodeCount));
    store_s32(rdram, pool + skid_pool::kRingCount, load_s32(rdram, pool + skid_pool::kRingCount) - 1);
    store_s32(rdram, node + sn::kVertexCount, 0);
    store_s32(rdram, node + sn::kQuadCount, 0);
    store_s32(rdram, node + sn::kAge, 0);
    return_u32_sign_extended(ctx, node);
}

// Appends the node behind the youngest in the ring. With N nodes, head N - 1 and count 2, the slot
// is (N + 1) % N = 1. The node must have been taken before, or it would stand in the ring twice.
void skid_node_retire(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pool = arg_word(rdram, ctx, 0);
    const uint32_t node = arg_word(rdram, ctx, 1);
    const int32_t count = load_s32(rdram, pool + skid_pool::kRingCount);
    const int32_t slot = (load_s32(rdram, pool + skid_pool::kRingHead) + count) % static_cast<int32_t>(skid_pool::kNodeCount);
    store_u32(rdram, pool + skid_pool::kRing + 4 * static_cast<uint32_t>(slot), node);
    store_s32(rdram, pool + skid_pool::kRingCount, count + 1);
    // Nonzero marks a retired node; skid_node_take sets it back to 0.
    store_s32(rdram, node + sn::kAge, 1);
}

// Returns the node the caller should go on with: the same one while the point is in its window, or
// 0 once it has been retired. The caller must replace its own copy with this result, since a
// retired node can be handed to another wheel.
void skid_node_release_if_outside(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pool = arg_word(rdram, ctx, 0);
    const uint32_t point = arg_word(rdram, ctx, 1);
    const uint32_t node = arg_word(rdram, ctx, 2);
    if (node == 0) {
        return_u32_sign_extended(ctx, 0);
        return;
    }
    if (in_window(relative(skid_units(rdram, point), node_origin_units(rdram, node)))) {
        return_u32_sign_extended(ctx, node);
        return;
    }
    call_game(rdram, ctx, skid_node_retire, pool, node);
    return_u32_sign_extended(ctx, 0);
}

// Returns the node that took the quad, which may not be the one passed in, so the caller must keep
// the result. Node 0 means that the wheel has none yet.
void skid_add_quad(uint8_t* rdram, CpuContext* ctx) {
    const QuadArgs a = quad_args(rdram, ctx);
    SkidPoint absolute[4];
    for (uint32_t k = 0; k < 4; k++) absolute[k] = skid_units(rdram, a.points + 12 * k);
    uint32_t node = a.node != 0 ? a.node : take_node(rdram, ctx, a.pool);
    // Only the node handed in is tested for fit: a fresh node is placed around the points.
    for (bool check_fit = true;; check_fit = false) {
        // The origin is set only while the node is empty, because stored vertices are relative to
        // it and moving it would shift them all.
        if (load_s32(rdram, node + sn::kQuadCount) == 0) {
            place_origin(rdram, node, load_vec3(rdram, a.points), load_vec3(rdram, a.points + 24), absolute[2]);
        }
        if (try_add_quad(rdram, node, absolute, check_fit, a.intensity, a.previous, a.kind)) break;
        // The full or left node keeps its marks and goes on ageing in the ring, while the quad
        // goes into the next one on the second round.
        call_game(rdram, ctx, skid_node_retire, a.pool, node);
        node = take_node(rdram, ctx, a.pool);
    }
    return_u32_sign_extended(ctx, node);
}

// Moves the end edge of the node's last quad instead of adding one, so a steady mark uses few
// vertices. The node must be nonzero and hold at least one quad.
void skid_stretch_quad(uint8_t* rdram, CpuContext* ctx) {
    const QuadArgs a = quad_args(rdram, ctx);
    const SkidPoint origin = node_origin_units(rdram, a.node);
    const SkidPoint p2 = relative(skid_units(rdram, a.points + 24), origin);
    const SkidPoint p3 = relative(skid_units(rdram, a.points + 36), origin);
    const int32_t count = load_s32(rdram, a.node + sn::kVertexCount);
    bool stretched = false;
    if (in_window(p2) && in_window(p3)) {
        // Whether the last quad began a strip or continued one, its start edge is at count - 4 and
        // its end edge at count - 2.
        const uint32_t first = vertex_at(a.node, count - 4);
        const int32_t dx = load_s16(rdram, first) - p2.v[0];
        const int32_t dy = load_s16(rdram, first + 2) - p2.v[1];
        // Differences of 48 and 64 give 80 / 32 = 2.5 world units, which just passes the limit
        // below.
        const float length = std::sqrt(static_cast<float>(dx * dx + dy * dy)) / kSkidUnitsPerWorldUnit;
        if (length <= kLongestStretch) {
            store_vertex(rdram, a.node, count - 2, p2);
            store_vertex(rdram, a.node, count - 1, p3);
            const uint32_t quad = quad_at(a.node, load_s32(rdram, a.node + sn::kQuadCount) - 1);
            // Only the end edge takes the new intensity; the start colours stay as they were when
            // the quad was added.
            for (uint32_t k = 0; k < 2; k++) store_s16(rdram, quad + sq::kEndColours + 2 * k, colour_index(a.kind, a.intensity));
            // The stored value drops by one for each whole world unit of length: a quad 2.5 long
            // gets kFreshLength - 2.
            store_s16(rdram, quad + sq::kLength, static_cast<int16_t>(sq::kFreshLength - trunc_to_s32(length)));
            stretched = true;
        }
    }
    // Too long, or out of the node: a new quad, which continues the strip from the old end edge.
    return_u32_sign_extended(ctx, stretched ? a.node : call_add_quad(rdram, ctx, a));
}

// Sets no result of its own: what the inner call returned is what the caller finds.
void skid_release_if_outside(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, skid_node_release_if_outside, kSkidMarkPool, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1));
}
void skid_start_quad(uint8_t* rdram, CpuContext* ctx) { call_on_pool(rdram, ctx, skid_add_quad); }
void skid_extend_quad(uint8_t* rdram, CpuContext* ctx) { call_on_pool(rdram, ctx, skid_stretch_quad); }

namespace {
const GameFunction kSkidMarkFunctions[] = {
    {0x80008000u, skid_node_release_if_outside},
    {0x800080D0u, skid_add_quad},
    {0x800085CCu, skid_stretch_quad},
    {0x80008878u, skid_node_take},
    {0x800088CCu, skid_node_retire},
    {0x8000891Cu, skid_node_init},
    {0x80008A20u, skid_pool_init},
    {0x80008BD4u, skid_release_if_outside},
    {0x80008C04u, skid_start_quad},
    {0x80008C54u, skid_extend_quad},
};
}  // namespace

FunctionList skid_mark_functions() { return kSkidMarkFunctions; }

}  // namespace zrv::game
