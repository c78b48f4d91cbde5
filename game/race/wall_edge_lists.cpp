// The wall edge lists: for every segment of the loaded centre line, the collision-mesh border edges
// that touch it, grouped by mesh section. A counting pass sizes every list exactly in a slot per
// segment, then the lists are filled in place behind a moving write position that always holds minus
// the distance back to its list's start, the halfword before it being the current group's end marker.
#include "game/call_args.h"
#include "game/kernel/geometry/path_records.h"
#include "game/race/debug_text.h"
#include "game/race/surface_mesh.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_u16;

namespace {

constexpr uint32_t kWallListLimit = 10240;  // halfwords
recomp::CappedWarning warn_wall_lists(4);

// The halfwords of the lists' area, indexed from its start.
struct WallHalfwords {
    uint8_t* rdram;
    uint32_t base;
    int16_t get(uint32_t i) const { return load_s16(rdram, base + 2 * i); }
    void set(uint32_t i, int32_t v) const { store_s16(rdram, base + 2 * i, static_cast<int16_t>(v)); }
};

template <class Fn>
void for_each_segment(const uint8_t* rdram, uint32_t head, Fn fn) {
    uint32_t section = head;
    do {
        for (int32_t i = 0; i < path_node_n(rdram, section); i++) fn(section, path_node_point(section, i));
        section = path_node_next(rdram, section);
    } while (section != head);
}

uint32_t wall_position(const uint8_t* rdram, uint32_t point) { return load_u16(rdram, point + path_point::wall_list); }
void set_wall_position(uint8_t* rdram, uint32_t point, uint32_t p) { store_u16(rdram, point + path_point::wall_list, static_cast<uint16_t>(p)); }

// Whether edge k of a triangle has nothing beyond it in the current layout.
bool border_edge(const uint8_t* rdram, uint32_t mesh_table, uint32_t section, uint32_t triangle, uint32_t k) {
    namespace tri = surface_triangle;
    if (static_cast<int8_t>(recomp::load_u8(rdram, triangle + tri::kBorderMark)) != tri::kBorder) {
        return recomp::load_u8(rdram, triangle + tri::kNeighbours + k) == 0;
    }
    const uint32_t entry = load_u32(rdram, section + surface_section::kLinks) +
                           static_cast<uint32_t>(load_s16(rdram, triangle + tri::kLinkIndex)) * surface_link::kBytes +
                           k * surface_link::kEdgeBytes;
    const int16_t to = load_s16(rdram, entry);
    return to == -1 || load_u32(rdram, mesh_table + 4u * static_cast<uint16_t>(to)) == 0;
}

// Every border edge of the layout's mesh sections, handed to `reach`(point of the segment, a, b, s)
// once for each segment its corners belong to.
template <class Reach>
void scan_border_edges(const uint8_t* rdram, uint32_t data, int32_t layout, Reach reach) {
    const uint32_t mesh = data + track_data::kSurfaceParts;
    const uint32_t mesh_table = load_u32(rdram, mesh + track_part::kItems);
    const uint32_t sections = load_u32(rdram, data + track_data::kSectionParts + track_part::kItems);
    const uint32_t list = load_u32(rdram, load_u32(rdram, mesh + track_part::kLayoutLists) + 4 * static_cast<uint32_t>(layout));
    for (int32_t k = 0; k < load_s32(rdram, list + 0); k++) {
        const uint16_t s = load_u16(rdram, load_u32(rdram, list + 4) + 2 * static_cast<uint32_t>(k));
        const uint32_t m = load_u32(rdram, mesh_table + 4u * s);
        const uint32_t triangles = load_u32(rdram, m + surface_section::kTriangles);
        for (int32_t t = 0; t < load_s32(rdram, m + surface_section::kTriangleCount); t++) {
            const uint32_t triangle = triangles + surface_triangle::kBytes * static_cast<uint32_t>(t);
            bool border[3];
            for (uint32_t e = 0; e < 3; e++) border[e] = border_edge(rdram, mesh_table, m, triangle, e);
            for (uint32_t e = 0; e < 3; e++) {
                if (!border[e]) continue;
                const uint16_t a = load_u16(rdram, triangle + surface_triangle::kCorners + 2 * e);
                const uint16_t b = load_u16(rdram, triangle + surface_triangle::kCorners + 2 * ((e + 1) % 3));
                uint32_t last = 0xFFFFFFFFu;  // none yet
                for (uint16_t corner : {a, b}) {
                    const uint32_t vertex = load_u32(rdram, m + surface_section::kVertices) + surface_vertex::kBytes * corner;
                    uint32_t ref = vertex + surface_vertex::kPathNode;
                    if (load_u16(rdram, ref) == surface_vertex::kByLayout) {
                        ref = load_u32(rdram, m + surface_section::kVertexRefs) + vertex_ref::kBytes * load_u16(rdram, vertex + surface_vertex::kSegment);
                    }
                    const uint16_t number = load_u16(rdram, ref), segment = load_u16(rdram, ref + 2);
                    const uint32_t section = load_u32(rdram, sections + 4u * number);
                    if (section == 0) continue;
                    const uint32_t key = (uint32_t{number} << 16) | segment;
                    if (key == last) continue;
                    last = key;
                    reach(path_node_point(section, segment), a, b, s);
                }
            }
        }
    }
}

}  // namespace

uint32_t build_wall_edge_lists(uint8_t* rdram, CpuContext* ctx, uint32_t data, uint32_t cursor, int32_t layout) {
    const uint32_t head = load_u32(rdram, data + track_data::kSectionHead);
    const WallHalfwords h{rdram, cursor};

    // Counting slots of (pairs, groups, last mesh section), three halfwords per segment.
    uint32_t segments = 0;
    for_each_segment(rdram, head, [&](uint32_t, uint32_t) { segments++; });
    if (!fits_track_buffer(rdram, cursor, cursor + 6 * segments)) return 0;
    uint32_t slot = 0;
    for_each_segment(rdram, head, [&](uint32_t, uint32_t point) {
        set_wall_position(rdram, point, slot);
        h.set(slot, 0);
        h.set(slot + 1, 0);
        h.set(slot + 2, -1);
        slot += 3;
    });
    scan_border_edges(rdram, data, layout, [&](uint32_t point, uint16_t, uint16_t, uint16_t s) {
        const uint32_t at = wall_position(rdram, point);
        h.set(at, h.get(at) + 1);
        if (h.get(at + 2) != static_cast<int16_t>(s)) {
            h.set(at + 1, h.get(at + 1) + 1);
            h.set(at + 2, s);
        }
    });

    uint32_t w = 0;
    uint32_t section = head;
    do {
        recomp::store_u32(rdram, section + path_node::link, cursor + 2 * w);
        for (int32_t i = 0; i < path_node_n(rdram, section); i++) {
            const uint32_t point = path_node_point(section, i);
            const uint32_t at = wall_position(rdram, point);
            const uint32_t pairs = static_cast<uint16_t>(h.get(at)), groups = static_cast<uint16_t>(h.get(at + 1));
            set_wall_position(rdram, point, w);
            w += 1 + 2 * pairs + 2 * groups;
        }
        section = path_node_next(rdram, section);
    } while (section != head);

    debug_print_text(rdram, ctx, "listas de arestas de muro: %d bytes", 2, [&] { set_arg(rdram, ctx, 1, 2 * w); });
    if (w > kWallListLimit) warn_wall_lists("[pista] listas de arestas de muro com %u meias-palavras (limite %u)\n", w, kWallListLimit);
    if (!fits_track_buffer(rdram, cursor, cursor + 2 * w)) return 0;
    const uint32_t after = cursor + 2 * ((w + 7) & ~7u);

    for_each_segment(rdram, head, [&](uint32_t, uint32_t point) { h.set(wall_position(rdram, point), 0); });
    scan_border_edges(rdram, data, layout, [&](uint32_t point, uint16_t a, uint16_t b, uint16_t s) {
        uint32_t p = wall_position(rdram, point);
        if (h.get(p) == 0 || h.get(p - 1 + static_cast<uint32_t>(static_cast<int32_t>(h.get(p - 1)))) != static_cast<int16_t>(s)) {
            const int16_t old = h.get(p);
            h.set(p, s);
            h.set(p + 1, a);
            h.set(p + 2, b);
            h.set(p + 3, -3);
            h.set(p + 4, old - 4);
            p += 4;
        } else {
            const int16_t end_marker = h.get(p - 1), back = h.get(p);
            h.set(p - 1, a);
            h.set(p, b);
            h.set(p + 1, end_marker - 2);
            h.set(p + 2, back - 2);
            p += 2;
        }
        set_wall_position(rdram, point, p);
    });

    // Each write position becomes the list's end, and the segment's word its start within its section.
    section = head;
    do {
        const uint32_t first = (load_u32(rdram, section + path_node::link) - cursor) / 2;
        for (int32_t i = 0; i < path_node_n(rdram, section); i++) {
            const uint32_t point = path_node_point(section, i);
            const uint32_t p = wall_position(rdram, point);
            const int32_t d = h.get(p);
            h.set(p, -1);
            set_wall_position(rdram, point, static_cast<uint32_t>(static_cast<int32_t>(p) + d) - first);
        }
        section = path_node_next(rdram, section);
    } while (section != head);
    return after;
}

}  // namespace zrv::game
