// The window of racing-path points around a car whose wall edges its ring holds: about 10 units
// behind the car to 10 units ahead, moved by whole points once per race step. The ring never holds
// 50 edges (head = tail would read as empty): a side whose next point does not fit stops growing for
// the step, and the back cursor never passes the front one, so the ring always holds exactly the
// edges of the points between the cursors.
#include "game/call_args.h"
#include "game/kernel/geometry/path_records.h"
#include "game/kernel/math_types.h"
#include "game/race/debug_text.h"
#include "game/race/surface_mesh.h"
#include "game/race/wall_contacts.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace {

namespace cb = car_body;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;

// Both directions share this limit. Points behind are dropped once the end of their segment is
// beyond it but taken back only when their start is nearer than it, so a car rocking around one
// spot does not swap the same point in and out.
constexpr float kWallWindowDistance = 10.0f;
constexpr int32_t kWallRingSlots = cb::kWallSlots;
recomp::CappedWarning warn_window_unset(8);

// One point of the racing path: a path node and the point's index in it, 0 to n - 1. Node 0 marks
// a window that was never set up.
struct WallCursor {
    uint32_t node;
    int32_t index;
};

bool wall_same_point(const WallCursor& a, const WallCursor& b) { return a.node == b.node && a.index == b.index; }

WallCursor wall_cursor_forward(const uint8_t* rdram, WallCursor c) {
    // Past the node's last point the cursor moves to point 0 of the next node: in a node of 12
    // points, index 11 is followed by index 0 of the next.
    if (++c.index >= path_node_n(rdram, c.node)) return {path_node_next(rdram, c.node), 0};
    return c;
}

WallCursor wall_cursor_back(const uint8_t* rdram, WallCursor c) {
    if (--c.index < 0) {
        const uint32_t prev = path_node_prev(rdram, c.node);
        // The previous node has its own point count, so its last index must be read from that
        // node, not from the one being left.
        return {prev, path_node_n(rdram, prev) - 1};
    }
    return c;
}

WallCursor wall_load_cursor(const uint8_t* rdram, uint32_t body, uint32_t node_field, uint32_t index_field) {
    return {load_u32(rdram, body + node_field), load_s32(rdram, body + index_field)};
}

void wall_store_cursor(uint8_t* rdram, uint32_t body, uint32_t node_field, uint32_t index_field, WallCursor c) {
    store_u32(rdram, body + node_field, c.node);
    store_s32(rdram, body + index_field, c.index);
}

float wall_point_length(const uint8_t* rdram, WallCursor c) { return path_segment_length(rdram, c.node, c.index); }

// First halfword of the point's edge list.
uint32_t wall_edge_list_at(const uint8_t* rdram, uint32_t node, int32_t index) {
    // The point's wall_list counts halfwords from the node's link address, hence the doubling: 5
    // means 10 bytes in.
    return load_u32(rdram, node + path_node::link) + 2u * load_u16(rdram, path_node_point(node, index) + path_point::wall_list);
}

// Calls visit(surface section index, a, b) for each edge of the list, in list order.
template <class Visit>
void wall_for_each_listed_edge(const uint8_t* rdram, uint32_t list, Visit visit) {
    for (;;) {
        const int16_t section = load_s16(rdram, list);
        list += 2;
        if (section < 0) return;
        for (;;) {
            const int16_t a = load_s16(rdram, list);
            list += 2;
            if (a < 0) break;
            visit(section, a, load_s16(rdram, list));
            list += 2;
        }
    }
}

// Walks the same list as the add functions, so a point's count when it is dropped equals the
// number of slots it took when it was added. The drop functions rely on this.
int32_t wall_listed_edge_count(const uint8_t* rdram, uint32_t node, int32_t index) {
    int32_t n = 0;
    wall_for_each_listed_edge(rdram, wall_edge_list_at(rdram, node, index), [&](int16_t, int16_t, int16_t) { n++; });
    return n;
}

int32_t wall_ring_count(const uint8_t* rdram, uint32_t body) {
    const int32_t n = load_s32(rdram, body + cb::kWallEnd) - load_s32(rdram, body + cb::kWallFirst);
    // kWallFirst is the oldest edge's slot and kWallEnd the slot after the newest. When the edges
    // wrap past the last slot the difference goes negative: with 50 slots, first 47 and end 3 give
    // -44, so 6 edges.
    return n < 0 ? n + kWallRingSlots : n;
}

// Must be asked before each add, because the add functions do not check for room themselves. The
// count comes from the ring cursors in memory, which every add and drop updates at once, so the
// answer is current even while the window's path cursors are still in locals.
bool wall_point_fits(uint8_t* rdram, CpuContext* ctx, uint32_t body, WallCursor c) {
    const int32_t total = wall_ring_count(rdram, body) + wall_listed_edge_count(rdram, c.node, c.index);
    // Strictly less, so at most 49 of 50 slots fill: 45 held plus 4 fits, 45 plus 5 is refused.
    if (total < kWallRingSlots) return true;
    debug_print_text(rdram, ctx, "janela de muros cheia: %d arestas, o ponto %d fica de fora\n", 3, [&] {
        set_arg(rdram, ctx, 1, static_cast<uint32_t>(total));
        set_arg(rdram, ctx, 2, static_cast<uint32_t>(c.index));
    });
    return false;
}

void wall_fill_slot(uint8_t* rdram, uint32_t slot, uint32_t vertices, int16_t a, int16_t b) {
    // The slot may still hold an edge that was dropped earlier, so both states are reset;
    // otherwise the new edge would inherit the old one's state.
    store_s32(rdram, slot + wall_edge::kState, wall_edge::kNew);
    store_s32(rdram, slot + wall_edge::kPrevState, wall_edge::kNew);
    store_vec3(rdram, slot + wall_edge::kA, load_vec3(rdram, vertices + static_cast<uint32_t>(a) * surface_vertex::kBytes));
    store_vec3(rdram, slot + wall_edge::kB, load_vec3(rdram, vertices + static_cast<uint32_t>(b) * surface_vertex::kBytes));
}

template <class NextSlot>
void wall_add_point_edges(uint8_t* rdram, CpuContext* ctx, NextSlot next_slot) {
    const uint32_t body = arg_word(rdram, ctx, 0), node = arg_word(rdram, ctx, 1);
    const int32_t index = static_cast<int32_t>(arg_word(rdram, ctx, 2));
    // Section indices in the edge lists refer to this table of 4-byte surface addresses in the
    // loaded track's mesh. It is read on each call, not kept.
    const uint32_t table = load_u32(rdram, load_u32(rdram, car_data::kTrackState) + surface_mesh::kTrackDataMesh + surface_mesh::kSections);
    wall_for_each_listed_edge(rdram, wall_edge_list_at(rdram, node, index), [&](int16_t section, int16_t a, int16_t b) {
        const uint32_t surface = load_u32(rdram, table + 4u * static_cast<uint32_t>(section));
        const uint32_t slot = body + cb::kWalls + static_cast<uint32_t>(next_slot(body)) * cb::kWallBytes;
        wall_fill_slot(rdram, slot, load_u32(rdram, surface + surface_section::kVertices), a, b);
    });
}

// The argument order is what the add and drop functions read back: word 0 the body, word 1 the
// node, word 2 the point index.
void wall_call_point(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn, uint32_t body, WallCursor c) {
    call_game(rdram, ctx, fn, body, c.node, c.index);
}

// Drops behind before adding ahead, so the freed slots are available to the new points. The back
// distance runs from the end of the back point's segment to the car, the front distance from the
// car to the end of the front point's segment.
void wall_window_forward(uint8_t* rdram, CpuContext* ctx, uint32_t body, float d) {
    WallCursor back = wall_load_cursor(rdram, body, cb::kWallBackNode, cb::kWallBackIndex);
    WallCursor front = wall_load_cursor(rdram, body, cb::kWallFrontNode, cb::kWallFrontIndex);
    float g = load_f32(rdram, body + cb::kWallBackDistance) + d;
    // Stops at the front point even if that is still too far behind, which keeps one point in the
    // window. After a long step the leftover goes on a later call, once the front has moved on.
    while (g > kWallWindowDistance && !wall_same_point(back, front)) {
        wall_call_point(rdram, ctx, wall_window_drop_back, body, back);
        back = wall_cursor_forward(rdram, back);
        // The distance is measured to the end of the back segment, so it shrinks by the length of
        // the point just reached, not of the one dropped. With 9 stored and a step of 2, g is 11;
        // if the new back point is 4 long, 7 remains.
        g = g - wall_point_length(rdram, back);
    }
    wall_store_cursor(rdram, body, cb::kWallBackNode, cb::kWallBackIndex, back);
    store_f32(rdram, body + cb::kWallBackDistance, g);

    float t = load_f32(rdram, body + cb::kWallFrontDistance) - d;
    while (t < kWallWindowDistance) {
        const WallCursor next = wall_cursor_forward(rdram, front);
        // Tested before the cursor moves, so a refused point leaves front and its distance
        // unchanged and the next forward step tries the same point again.
        if (!wall_point_fits(rdram, ctx, body, next)) break;
        front = next;
        wall_call_point(rdram, ctx, wall_window_add_front, body, front);
        t = t + wall_point_length(rdram, front);
    }
    wall_store_cursor(rdram, body, cb::kWallFrontNode, cb::kWallFrontIndex, front);
    store_f32(rdram, body + cb::kWallFrontDistance, t);
}

void wall_window_backward(uint8_t* rdram, CpuContext* ctx, uint32_t body, float d) {
    WallCursor back = wall_load_cursor(rdram, body, cb::kWallBackNode, cb::kWallBackIndex);
    WallCursor front = wall_load_cursor(rdram, body, cb::kWallFrontNode, cb::kWallFrontIndex);
    // The step is negative here, so subtracting it lengthens the distance ahead, and adding it
    // below shortens the distance behind.
    float g = load_f32(rdram, body + cb::kWallFrontDistance) - d;
    // The front point goes only when its start, not just its end, is more than 10 ahead; otherwise
    // the window would end short of that distance.
    while (g - wall_point_length(rdram, front) > kWallWindowDistance && !wall_same_point(front, back)) {
        wall_call_point(rdram, ctx, wall_window_drop_front, body, front);
        g = g - wall_point_length(rdram, front);
        front = wall_cursor_back(rdram, front);
    }
    wall_store_cursor(rdram, body, cb::kWallFrontNode, cb::kWallFrontIndex, front);
    store_f32(rdram, body + cb::kWallFrontDistance, g);

    float b = load_f32(rdram, body + cb::kWallBackDistance) + d;
    while (b + wall_point_length(rdram, back) < kWallWindowDistance) {
        const WallCursor prev = wall_cursor_back(rdram, back);
        if (!wall_point_fits(rdram, ctx, body, prev)) break;
        // The new back point ends where the old one starts, so the old point's length is added
        // before the cursor changes.
        b = b + wall_point_length(rdram, back);
        back = prev;
        wall_call_point(rdram, ctx, wall_window_add_back, body, back);
    }
    wall_store_cursor(rdram, body, cb::kWallBackNode, cb::kWallBackIndex, back);
    store_f32(rdram, body + cb::kWallBackDistance, b);
}

}  // namespace

void wall_window_add_front(uint8_t* rdram, CpuContext* ctx) {
    wall_add_point_edges(rdram, ctx, [&](uint32_t body) {
        const int32_t slot = load_s32(rdram, body + cb::kWallEnd);
        // Takes the slot at the end cursor, then moves the cursor on, with slot 49 of 50 followed
        // by 0.
        store_s32(rdram, body + cb::kWallEnd, slot + 1 > kWallRingSlots - 1 ? slot + 1 - kWallRingSlots : slot + 1);
        return slot;
    });
}

void wall_window_add_back(uint8_t* rdram, CpuContext* ctx) {
    wall_add_point_edges(rdram, ctx, [&](uint32_t body) {
        // kWallFirst is itself an occupied slot, so it steps back before the slot is filled. A
        // point added here lies in the ring in reverse list order, which does no harm because
        // points are dropped by count.
        int32_t slot = load_s32(rdram, body + cb::kWallFirst) - 1;
        if (slot < 0) slot += kWallRingSlots;
        store_s32(rdram, body + cb::kWallFirst, slot);
        return slot;
    });
}

void wall_window_drop_front(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0);
    int32_t head = load_s32(rdram, body + cb::kWallEnd) -
                   wall_listed_edge_count(rdram, arg_word(rdram, ctx, 1), static_cast<int32_t>(arg_word(rdram, ctx, 2)));
    // One correction is enough, since a point in the ring has fewer edges than there are slots:
    // end 2 minus 5 edges gives -3, so slot 47.
    if (head < 0) head += kWallRingSlots;
    store_s32(rdram, body + cb::kWallEnd, head);
}

void wall_window_drop_back(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0);
    // The edges are not cleared; moving the cursor past them is what removes them. From slot 48, 4
    // edges lead to 52, which wraps to 2.
    int32_t tail = load_s32(rdram, body + cb::kWallFirst) +
                   wall_listed_edge_count(rdram, arg_word(rdram, ctx, 1), static_cast<int32_t>(arg_word(rdram, ctx, 2)));
    if (tail >= kWallRingSlots) tail -= kWallRingSlots;
    store_s32(rdram, body + cb::kWallFirst, tail);
}

// The window starts as the previous, current and next points, however long they are; the body's
// set-up has emptied the ring. A car placed off every track section (path node 0) has no point to
// start from: its ring stays empty, as its update then leaves it. So does a car whose previous point
// alone carries more edges than the ring holds (a patched image): it races without walls.
void wall_window_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t body = car + car_record::kBody;
    const WallCursor current{load_u32(rdram, car + car_record::kPathNode), load_s32(rdram, car + car_record::kPathIndex)};
    if (current.node == 0) return;
    const float x = load_f32(rdram, car + car_record::kPathValue);
    const WallCursor back = wall_cursor_back(rdram, current);
    debug_print_text(rdram, ctx, "janela de muros: secao %08x ponto %d\n", 3, [&] {
        set_arg(rdram, ctx, 1, back.node);
        set_arg(rdram, ctx, 2, static_cast<uint32_t>(back.index));
    });
    if (!wall_point_fits(rdram, ctx, body, back)) {
        warn_window_unset("[corrida] carro %08x: o ponto %d da secao %08x tem arestas demais para a janela de muros; carro sem muros\n",
                          car, back.index, back.node);
        // Zero nodes make the update return before it reads the distances, so those need no value
        // here.
        wall_store_cursor(rdram, body, cb::kWallBackNode, cb::kWallBackIndex, {0, 0});
        wall_store_cursor(rdram, body, cb::kWallFrontNode, cb::kWallFrontIndex, {0, 0});
        return;
    }
    // With an empty ring either end would do; adding at the front keeps all three points in path
    // order.
    wall_call_point(rdram, ctx, wall_window_add_front, body, back);
    wall_store_cursor(rdram, body, cb::kWallBackNode, cb::kWallBackIndex, back);
    store_f32(rdram, body + cb::kWallBackDistance, x);

    WallCursor front = back;
    // The path value x is how far the car is past the start of the current point, which is also
    // the end of the previous one. With front still at the previous point its distance is
    // therefore -x. For x = 3 and lengths 8 and 6, t goes -3, 5, 11.
    float t = -x;
    for (const WallCursor& next : {current, wall_cursor_forward(rdram, current)}) {
        // Stops rather than skips, because the cursors describe an unbroken run of points.
        if (!wall_point_fits(rdram, ctx, body, next)) break;
        wall_call_point(rdram, ctx, wall_window_add_front, body, next);
        front = next;
        t = t + wall_point_length(rdram, next);
    }
    wall_store_cursor(rdram, body, cb::kWallFrontNode, cb::kWallFrontIndex, front);
    store_f32(rdram, body + cb::kWallFrontDistance, t);
}

// A car whose window was never set up has no section to step from and keeps its empty ring.
void wall_window_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t body = car + car_record::kBody;
    if (load_u32(rdram, body + cb::kWallBackNode) == 0 || load_u32(rdram, body + cb::kWallFrontNode) == 0) return;
    const float d = load_f32(rdram, car + car_progress::kDistanceDelta);
    // A step of zero also goes forward, so a standing car still has its window filled up to 10
    // units ahead.
    if (d >= 0.0f) {
        wall_window_forward(rdram, ctx, body, d);
    } else {
        wall_window_backward(rdram, ctx, body, d);
    }
}

}  // namespace zrv::game
