// The wall edge lists: for every segment of the loaded centre line, the collision-mesh border edges
// that touch it, grouped by mesh section. A counting pass sizes every list exactly in a slot per
// segment, then the lists are filled in place behind a moving write position that always holds minus
// the distance back to its list's start, the halfword before it being the current group's end marker.
// The references the scan follows (vertex numbers, layout table entries, sections and segments) are
// checked against what they index, and every position must fit the points' 16-bit words: a layout
// whose data fails either gets no lists and stops loading.
#include <string>

#include "game/call_args.h"
#include "game/kernel/fault_report.h"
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
constexpr uint64_t kWallPositions = 0x10000;  // what a point's u16 word can name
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
// once for each segment its corners belong to. False, with the reason in `fault`, at the first corner
// whose reference names what does not exist; nothing is reached for it.
template <class Reach>
bool scan_border_edges(const uint8_t* rdram, uint32_t data, int32_t layout, Reach reach, std::string* fault) {
    const uint32_t mesh = data + track_data::kSurfaceParts;
    const uint32_t mesh_table = load_u32(rdram, mesh + track_part::kItems);
    const uint32_t sections = load_u32(rdram, data + track_data::kSectionParts + track_part::kItems);
    const int32_t section_count = load_s32(rdram, data + track_data::kSectionParts + track_part::kItemCount);
    const uint32_t list = load_u32(rdram, load_u32(rdram, mesh + track_part::kLayoutLists) + 4 * static_cast<uint32_t>(layout));
    for (int32_t k = 0; k < load_s32(rdram, list + 0); k++) {
        const uint16_t s = load_u16(rdram, load_u32(rdram, list + 4) + 2 * static_cast<uint32_t>(k));
        const uint32_t m = load_u32(rdram, mesh_table + 4u * s);
        const uint32_t triangles = load_u32(rdram, m + surface_section::kTriangles);
        const int32_t vertices = load_s32(rdram, m + surface_section::kVertexCount);
        const int32_t refs = load_s32(rdram, m + surface_section::kVertexRefCount);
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
                    if (corner >= vertices) {
                        *fault = "tem o vertice de muro " + std::to_string(corner) + " fora da malha de colisao " + std::to_string(s) +
                                 " (" + std::to_string(vertices) + " vertices)";
                        return false;
                    }
                    const uint32_t vertex = load_u32(rdram, m + surface_section::kVertices) + surface_vertex::kBytes * corner;
                    uint32_t ref = vertex + surface_vertex::kPathNode;
                    if (load_u16(rdram, ref) == surface_vertex::kByLayout) {
                        const uint16_t entry = load_u16(rdram, vertex + surface_vertex::kSegment);
                        if (entry >= refs) {
                            *fault = "tem a referencia de vertice " + std::to_string(entry) + " fora da tabela da malha de colisao " +
                                     std::to_string(s) + " (" + std::to_string(refs) + " entradas)";
                            return false;
                        }
                        ref = load_u32(rdram, m + surface_section::kVertexRefs) + vertex_ref::kBytes * entry;
                    }
                    const uint16_t number = load_u16(rdram, ref), segment = load_u16(rdram, ref + 2);
                    if (number >= section_count) {
                        *fault = "tem um vertice de muro na secao " + std::to_string(number) + ", fora da tabela de " +
                                 std::to_string(section_count) + " secoes";
                        return false;
                    }
                    const uint32_t section = load_u32(rdram, sections + 4u * number);
                    if (section == 0) continue;
                    if (segment >= path_node_n(rdram, section)) {
                        *fault = "tem um vertice de muro no segmento " + std::to_string(segment) + " da secao " + std::to_string(number) +
                                 ", que tem " + std::to_string(path_node_n(rdram, section)) + " segmentos";
                        return false;
                    }
                    const uint32_t key = (uint32_t{number} << 16) | segment;
                    if (key == last) continue;
                    last = key;
                    reach(path_node_point(section, segment), a, b, s);
                }
            }
        }
    }
    return true;
}

// The game's fault report names the over-long lists with a text of ours, kept in the TrackData buffer
// behind the lists for as long as the track is; `after` moves past it. The build goes on either way.
void record_long_lists(uint8_t* rdram, CpuContext* ctx, uint32_t& after, uint32_t w) {
    const std::string text = "pista: listas de arestas de muro com " + std::to_string(w) + " meias-palavras, acima do limite de " +
                             std::to_string(kWallListLimit);
    const uint32_t bytes = (static_cast<uint32_t>(text.size()) + 1 + 7) & ~7u;
    if (!fits_track_buffer(rdram, after, after + bytes)) return;
    recomp::copy_to_game(rdram, after, reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
    call_game(rdram, ctx, fatal_error, after);
    after += bytes;
}

}  // namespace

uint32_t build_wall_edge_lists(uint8_t* rdram, CpuContext* ctx, uint32_t data, uint32_t cursor, int32_t layout, std::string* fault) {
    const uint32_t head = load_u32(rdram, data + track_data::kSectionHead);
    const WallHalfwords h{rdram, cursor};

    // Counting slots of (pairs, groups, last mesh section), three halfwords per segment; the last
    // slot's position must fit a point's word.
    uint64_t segments = 0;
    uint32_t ring = head;
    do {
        if (path_node_n(rdram, ring) > 0) segments += static_cast<uint64_t>(path_node_n(rdram, ring));
        ring = path_node_next(rdram, ring);
    } while (ring != head);
    const auto positions_fault = [&](uint64_t halfwords) {
        *fault = "tem listas de arestas de muro alem do que posicoes de 16 bits alcancam (" + std::to_string(halfwords) + " meias-palavras)";
        return 0u;
    };
    if (segments > 0 && 3 * (segments - 1) >= kWallPositions) return positions_fault(3 * segments);
    if (!fits_track_buffer(rdram, cursor, cursor + 6 * static_cast<uint32_t>(segments))) {
        *fault = "nao cabe no buffer da pista";
        return 0;
    }
    uint32_t slot = 0;
    for_each_segment(rdram, head, [&](uint32_t, uint32_t point) {
        set_wall_position(rdram, point, slot);
        h.set(slot, 0);
        h.set(slot + 1, 0);
        h.set(slot + 2, -1);
        slot += 3;
    });
    // Every list's count, and the size they add up to, counted on the host where nothing wraps.
    uint64_t reached = 0;
    const bool sound = scan_border_edges(rdram, data, layout, [&](uint32_t point, uint16_t, uint16_t, uint16_t s) {
        const uint32_t at = wall_position(rdram, point);
        h.set(at, h.get(at) + 1);
        reached += 2;
        if (h.get(at + 2) != static_cast<int16_t>(s)) {
            h.set(at + 1, h.get(at + 1) + 1);
            h.set(at + 2, s);
            reached += 2;
        }
    }, fault);
    if (!sound) return 0;
    if (segments + reached > kWallPositions) return positions_fault(segments + reached);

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
    if (!fits_track_buffer(rdram, cursor, cursor + 2 * w)) {
        *fault = "nao cabe no buffer da pista";
        return 0;
    }
    uint32_t after = cursor + 2 * ((w + 7) & ~7u);
    if (w > kWallListLimit) record_long_lists(rdram, ctx, after, w);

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
    }, fault);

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
