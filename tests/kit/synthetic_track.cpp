/*
 * Turns a TrackDesign into the big-endian bytes of a track model and its part items, and places
 * them in a synthetic cartridge image. One builder per part kind lays out an item whose internal
 * links are offsets from the item's own start. build() compresses those items into one area and
 * writes their offsets, with the layout lists and the remaining records, into the model.
 * place_synthetic_track then puts the compressed model and, directly behind it, that area into the
 * image and records the model's address, which seed_track_def needs to have been set before it
 * runs.
 */
#include "tests/kit/synthetic_track.h"

#include <algorithm>
#include <cstring>

#include "common/game_memory.h"
#include "game/career/game_tables.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/render/mesh_layout.h"
#include "game/render/track_drawing.h"
#include "tests/kit/compressed_resource.h"

namespace zrv::test {

namespace {

namespace td = game::track_data;

// Offsets of the model's part tables, in the order of TrackDesign::layout_lists.
constexpr uint32_t kPartTables[8] = {td::kSurfaceParts, td::kViewSetParts, td::kSectionParts, 0x068, 0x080, 0x098, 0x0B0, td::kPathParts};
// Part table word of each part's TrackRomEntry array.
constexpr uint32_t kRomEntryWords[8] = {0x10, 0x10, 0x18, 0x14, 0x14, 0x14, 0x14, 0x10};

// Copies the float's bit pattern instead of converting its value: 1.0f gives 0x3F800000, not 1.
uint32_t bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// A byte stream of big-endian words and halfwords that grows as it is written.
class Bytes {
public:
    // The first n bytes are a zeroed header with fields at fixed offsets; alloc appends everything
    // else behind it.
    explicit Bytes(size_t n = 0) : b_(n, 0) {}
    // Rounds the end of the stream up to `align`, which must be a power of two, and appends n zero
    // bytes there. With 42 bytes present and align 4 the new block starts at 44. The result is an
    // offset, not a pointer, so it stays valid when later calls make the vector move its storage.
    uint32_t alloc(uint32_t n, uint32_t align = 4) {
        const uint32_t at = (static_cast<uint32_t>(b_.size()) + align - 1) & ~(align - 1);
        b_.resize(at + n, 0);
        return at;
    }
    void w(uint32_t at, uint32_t v) { put_be32(b_, at, v); }
    void f(uint32_t at, float v) { w(at, bits(v)); }
    // Does not grow the stream: both bytes must already lie in the header or in a block from
    // alloc.
    void h(uint32_t at, uint16_t v) {
        b_[at] = static_cast<uint8_t>(v >> 8);
        b_[at + 1] = static_cast<uint8_t>(v);
    }
    void point(uint32_t at, const TrackPoint& p) {
        f(at, p.x);
        f(at + 4, p.y);
        f(at + 8, p.z);
    }
    std::vector<uint8_t>& bytes() { return b_; }

private:
    std::vector<uint8_t> b_;
};

// One part item in the two pieces that are stored separately: `unpacked` is compressed by build(),
// while `blocks` goes into the items area as it is and stays empty for kinds that do not vary by
// layout.
struct BuiltItem {
    std::vector<uint8_t> unpacked;
    std::vector<uint8_t> blocks;  // per-layout blocks back to back
};

// Lays out a 0x20-byte header, then triangles of 10 bytes, vertices of 20, links of 12 and the
// reference table. The header is filled last, once the offsets of all four arrays are known.
BuiltItem mesh_item(const MeshSection& m) {
    Bytes b(0x20);
    const uint32_t tris = b.alloc(static_cast<uint32_t>(10 * m.triangles.size()));
    for (size_t i = 0; i < m.triangles.size(); i++) {
        const MeshTriangle& t = m.triangles[i];
        const uint32_t at = tris + static_cast<uint32_t>(10 * i);
        for (uint32_t k = 0; k < 3; k++) b.h(at + 2 * k, t.corners[k]);
        // Bytes 6 to 8 have two forms. A border triangle holds its link number as a halfword and
        // 0x80 in byte 8; an ordinary one holds a neighbour per edge. Byte 8 is then the third
        // neighbour, so a value of 0x80 or more there would set the same bit as the border mark.
        if (t.border) {
            b.h(at + 6, static_cast<uint16_t>(t.link));
            b.bytes()[at + 8] = 0x80;
        } else {
            for (uint32_t k = 0; k < 3; k++) b.bytes()[at + 6 + k] = t.neighbours[k];
        }
    }
    const uint32_t verts = b.alloc(static_cast<uint32_t>(20 * m.vertices.size()));
    for (size_t i = 0; i < m.vertices.size(); i++) {
        const uint32_t at = verts + static_cast<uint32_t>(20 * i);
        b.point(at, m.vertices[i].position);
        b.h(at + 0x10, m.vertices[i].section);
        b.h(at + 0x12, m.vertices[i].segment);
    }
    const uint32_t links = b.alloc(static_cast<uint32_t>(12 * m.links.size()));
    // Each link takes three pairs of halfwords, one pair per edge; a section of -1 is stored as
    // 0xFFFF.
    for (size_t i = 0; i < m.links.size(); i++) {
        for (uint32_t k = 0; k < 3; k++) {
            b.h(links + static_cast<uint32_t>(12 * i) + 4 * k, static_cast<uint16_t>(m.links[i][k][0]));
            b.h(links + static_cast<uint32_t>(12 * i) + 4 * k + 2, static_cast<uint16_t>(m.links[i][k][1]));
        }
    }
    // The first layout fixes the entry count, so every layout needs as many entries as it has. The
    // table inside the item is only reserved, as zeros; the values go into the blocks. With one
    // entry and three layouts, as in the default design, the blocks are 3 x 4 = 12 bytes, and
    // layout 2 starts at byte 8.
    const uint32_t refs = m.layout_refs.empty() ? 0 : static_cast<uint32_t>(m.layout_refs[0].size());
    const uint32_t ref_table = b.alloc(4 * refs);
    b.w(0x00, tris);
    b.w(0x04, static_cast<uint32_t>(m.triangles.size()));
    b.w(0x08, verts);
    b.w(0x0C, static_cast<uint32_t>(m.vertices.size()));
    b.w(0x10, links);
    b.w(0x18, ref_table);
    b.w(0x1C, refs);
    BuiltItem item{b.bytes(), {}};
    for (const auto& layout : m.layout_refs) {
        for (const auto& r : layout) {
            for (uint16_t v : r) {
                item.blocks.push_back(static_cast<uint8_t>(v >> 8));
                item.blocks.push_back(static_cast<uint8_t>(v));
            }
        }
    }
    return item;
}

// A section of n + 1 points stores n, so at least one point is required; an empty list would wrap
// the count. Each point takes 24 bytes, of which the last 12 stay zero: three points give n = 2
// and 0x28 + 72 = 112 bytes.
BuiltItem section_item(const TrackSectionSpec& s) {
    const uint32_t n = static_cast<uint32_t>(s.points.size()) - 1;
    Bytes b(0x28 + 24 * (n + 1));
    b.w(0x08, n);
    for (uint32_t p = 0; p <= n; p++) b.point(0x28 + 24 * p, s.points[p]);
    BuiltItem item;
    // As with the mesh references, the first layout sets the size of every layout's block, and the
    // item itself only reserves zeroed room for one block.
    const uint32_t count = s.view_sets.empty() ? 0 : static_cast<uint32_t>(s.view_sets[0].size());
    if (count != 0) {
        b.w(0x1C, count);
        b.w(0x20, b.alloc(2 * count, 2));
        for (const auto& layout : s.view_sets) {
            for (uint16_t v : layout) {
                item.blocks.push_back(static_cast<uint8_t>(v >> 8));
                item.blocks.push_back(static_cast<uint8_t>(v));
            }
        }
    }
    item.unpacked = b.bytes();
    return item;
}

// Stores the number of points less one, then two floats per point from 0x14 on. Two points give a
// count of 1 and 36 bytes; the list must not be empty.
BuiltItem racing_line_item(const RacingLineSpec& r) {
    Bytes b(0x14 + 8 * r.points.size());
    b.w(0x08, static_cast<uint32_t>(r.points.size()) - 1);
    b.f(0x0C, r.speed);
    b.f(0x10, r.other);
    for (size_t p = 0; p < r.points.size(); p++) {
        b.f(0x14 + static_cast<uint32_t>(8 * p), r.points[p][0]);
        b.f(0x18 + static_cast<uint32_t>(8 * p), r.points[p][1]);
    }
    return {b.bytes(), {}};
}

// A linked record without entries: its own slot names a block of five words inside the item, the
// segment's MeshRecord (empty without a model).
BuiltItem view_set_item(const SegmentModel* model) {
    namespace mr = game::mesh_record;
    namespace mf = game::mesh_face;
    namespace seg = game::track_segment;
    constexpr uint32_t kMesh = 0x24;
    Bytes b(kMesh + 0x28);
    b.w(seg::kMesh, kMesh);
    if (model == nullptr) return {b.bytes(), {}};
    constexpr double kFixed16 = 65536.0;
    // The centre is stored as signed 16.16 fixed point: 1.5 becomes 0x00018000. Finer fractions
    // are cut off towards zero, and a coordinate must lie within -32768 to just under 32768 to
    // fit.
    b.w(seg::kCentre, static_cast<uint32_t>(static_cast<int32_t>(model->centre.x * kFixed16)));
    b.w(seg::kCentre + 4, static_cast<uint32_t>(static_cast<int32_t>(model->centre.y * kFixed16)));
    b.w(seg::kCentre + 8, static_cast<uint32_t>(static_cast<int32_t>(model->centre.z * kFixed16)));
    std::vector<std::array<int16_t, 3>> vertices = model->vertices;
    // The extent starts from the first vertex, so a model needs at least one. It is taken before
    // the box corners are added.
    std::array<int16_t, 3> low = vertices.front(), high = vertices.front();
    for (const auto& v : vertices) {
        for (size_t k = 0; k < 3; k++) low[k] = std::min(low[k], v[k]), high[k] = std::max(high[k], v[k]);
    }
    // Bits 0, 1 and 2 of the corner number choose the high end of x, y and z: corner 5 is high x,
    // low y, high z. The corners go behind the design's own vertices, so the vertex numbers in the
    // faces stay right.
    for (uint32_t corner = 0; corner < seg::kBoxCorners; corner++) {
        vertices.push_back({(corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1], (corner & 4) ? high[2] : low[2]});
    }
    // The microcode's DMA moves whole 8-byte units from 8-byte boundaries: the array starts on one.
    const uint32_t verts = b.alloc(static_cast<uint32_t>(6 * vertices.size()), 8);
    for (size_t i = 0; i < vertices.size(); i++) {
        for (uint32_t k = 0; k < 3; k++) b.h(verts + static_cast<uint32_t>(6 * i) + 2 * k, static_cast<uint16_t>(vertices[i][k]));
    }
    const uint32_t faces = b.alloc(static_cast<uint32_t>(mf::kBytes * model->faces.size()));
    for (size_t i = 0; i < model->faces.size(); i++) {
        const SegmentFace& f = model->faces[i];
        const uint32_t at = faces + static_cast<uint32_t>(mf::kBytes * i);
        b.bytes()[at + mf::kStateIndex] = f.state;
        for (uint32_t k = 0; k < 4; k++) {
            b.h(at + mf::kVertex + 2 * k, k < f.corners.size() ? f.corners[k] : 0xFFFF);  // a negative fourth: a triangle
            b.h(at + mf::kColourIndex + 2 * k, f.colour);
        }
    }
    const uint32_t texture_words = b.alloc(4);  // one word, 0: the faces are shaded only
    const uint32_t colours = b.alloc(static_cast<uint32_t>(4 * model->colours.size()));
    for (size_t i = 0; i < model->colours.size(); i++) b.w(colours + static_cast<uint32_t>(4 * i), model->colours[i]);
    b.w(kMesh + mr::kVertices, verts);
    b.w(kMesh + mr::kVertexCount, static_cast<uint32_t>(vertices.size()));
    b.w(kMesh + mr::kFaces, faces);
    b.w(kMesh + mr::kFaceCount, static_cast<uint32_t>(model->faces.size()));
    b.w(kMesh + mr::kTextureWords, texture_words);
    b.w(kMesh + mr::kColourWords, colours);
    b.w(kMesh + mr::kNormals, texture_words);  // no normals
    return {b.bytes(), {}};
}

// The three display sets alike: state table 0 names the blocks, tables 1 and 2 none.
void write_state_tables(Bytes& m, const TrackDesign& d) {
    namespace ds = game::dl_set;
    if (d.state_blocks.empty()) return;
    const uint32_t count = static_cast<uint32_t>(d.state_blocks.size());
    std::vector<uint32_t> blocks;
    for (const auto& block : d.state_blocks) {
        const uint32_t at = m.alloc(static_cast<uint32_t>(8 * block.size()), 8);
        for (size_t k = 0; k < block.size(); k++) {
            m.w(at + static_cast<uint32_t>(8 * k), block[k][0]);
            m.w(at + static_cast<uint32_t>(8 * k) + 4, block[k][1]);
        }
        // The command blocks are written once and shared; only the tables that point to them are
        // separate for each set.
        blocks.push_back(at);
    }
    // Each set its own tables: the load relocates every table's entries once per set.
    for (uint32_t set = 0; set < td::kDlSetCount; set++) {
        const uint32_t at = td::kDlSets + ds::kBytes * set;
        for (uint32_t t = 0; t < 3; t++) {
            const uint32_t table = m.alloc(4 * count);
            if (t == 0) {
                for (uint32_t i = 0; i < count; i++) m.w(table + 4 * i, blocks[i]);
            }
            m.w(at + ds::kPtrArrays + 4 * t, table);
        }
        m.w(at + ds::kPtrCount, count);
    }
}

// The word at 0x04 holds the offset of the point list at 0x10, which starts with the number of
// points less one. The points follow from 0x14 at a stride of 16 bytes, whose last four stay zero.
BuiltItem path_item(const PathSpec& p) {
    Bytes b(0x10 + 4 + 16 * p.points.size());
    b.w(0x00, p.flags);
    b.w(0x04, 0x10);
    b.f(0x08, 2.0f);
    b.w(0x10, static_cast<uint32_t>(p.points.size()) - 1);
    for (size_t i = 0; i < p.points.size(); i++) b.point(0x14 + static_cast<uint32_t>(16 * i), p.points[i]);
    return {b.bytes(), {}};
}

struct BuiltTrack {
    std::vector<uint8_t> model;
    std::vector<uint8_t> items_area;  // placed right behind the compressed model
};

// Cuts the data into pieces of at most 16000 bytes for the compressor: 40000 bytes give 16000,
// 16000 and 8000. Empty data gives no pieces.
std::vector<std::vector<uint8_t>> pieces_of(const std::vector<uint8_t>& data) {
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t at = 0; at < data.size(); at += 16000) {
        pieces.emplace_back(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(std::min(data.size(), at + 16000)));
    }
    return pieces;
}

// Builds the items first, since each part table needs its item count, then writes the model and
// the items area together. The result depends on the design alone, so building twice gives the
// same bytes.
BuiltTrack build(const TrackDesign& d) {
    // The index is the part number of TrackDesign::layout_lists and must match kPartTables and
    // kRomEntryWords: 0 meshes, 1 view sets, 2 sections, 3 to 6 racing lines, 7 paths.
    std::array<std::vector<BuiltItem>, 8> parts;
    for (const MeshSection& m : d.meshes) parts[0].push_back(mesh_item(m));
    for (int32_t i = 0; i < d.view_sets; i++) {
        parts[1].push_back(view_set_item(static_cast<size_t>(i) < d.segments.size() ? &d.segments[static_cast<size_t>(i)] : nullptr));
    }
    for (const TrackSectionSpec& s : d.sections) parts[2].push_back(section_item(s));
    for (uint32_t l = 0; l < 4; l++) {
        for (const RacingLineSpec& r : d.racing_lines[l]) parts[3 + l].push_back(racing_line_item(r));
    }
    for (const PathSpec& p : d.paths) parts[7].push_back(path_item(p));

    BuiltTrack t;
    Bytes m(0x400);
    std::vector<uint8_t>& area = t.items_area;
    for (uint32_t p = 0; p < 8; p++) {
        const uint32_t table = kPartTables[p];
        const uint32_t count = static_cast<uint32_t>(parts[p].size());
        // One zeroed word per item, plus a spare. The spare gives even an empty part an array of
        // its own; a block of no bytes would share its offset with whatever is allocated next.
        m.w(table + 0x00, m.alloc(4 * count + 4));
        m.w(table + 0x04, count);
        const uint32_t lists = m.alloc(4 * static_cast<uint32_t>(d.layouts));
        m.w(table + 0x08, lists);
        m.w(table + 0x0C, static_cast<uint32_t>(d.layouts));
        for (int32_t l = 0; l < d.layouts; l++) {
            const std::vector<uint16_t> none;
            const auto& numbers = static_cast<size_t>(l) < d.layout_lists[p].size() ? d.layout_lists[p][static_cast<size_t>(l)] : none;
            const uint32_t list = m.alloc(8);
            const uint32_t array = m.alloc(static_cast<uint32_t>(2 * numbers.size() + 2));
            m.w(lists + 4 * static_cast<uint32_t>(l), list);
            m.w(list + 0, static_cast<uint32_t>(numbers.size()));
            m.w(list + 4, array);
            for (size_t k = 0; k < numbers.size(); k++) m.h(array + static_cast<uint32_t>(2 * k), numbers[k]);
        }
        const uint32_t entries = m.alloc(12 * count + 4);
        m.w(table + kRomEntryWords[p], entries);
        for (uint32_t i = 0; i < count; i++) {
            const std::vector<uint8_t> resource = make_compressed_resource(pieces_of(parts[p][i].unpacked), 0).bytes;
            // The resource and its blocks each start on a multiple of 8 within the area: a
            // resource of 13 bytes at offset 0 puts its blocks at 16. The entry's offsets count
            // from the start of the area, not of the image, so the area can be placed anywhere as
            // one piece.
            area.resize((area.size() + 7) & ~size_t{7});
            m.w(entries + 12 * i + 0, static_cast<uint32_t>(area.size()));
            area.insert(area.end(), resource.begin(), resource.end());
            area.resize((area.size() + 7) & ~size_t{7});
            m.w(entries + 12 * i + 4, static_cast<uint32_t>(area.size()));
            area.insert(area.end(), parts[p][i].blocks.begin(), parts[p][i].blocks.end());
        }
    }
    const uint32_t markers = m.alloc(44 * static_cast<uint32_t>(d.markers.size()) + 4);
    m.w(td::kMarkerList + 4, markers);
    m.w(td::kMarkerList + 8, static_cast<uint32_t>(d.markers.size()));
    for (size_t i = 0; i < d.markers.size(); i++) {
        const uint32_t at = markers + static_cast<uint32_t>(44 * i);
        m.point(at + 0x08, d.markers[i].a);
        m.point(at + 0x14, d.markers[i].b);
        m.w(at + 0x20, d.markers[i].flags);
        m.h(at + 0x28, d.markers[i].excluded_layouts);
    }
    // The shot records, 56 bytes each, stay zero; only their number comes from the design.
    const uint32_t shots = m.alloc(56 * static_cast<uint32_t>(d.shots) + 4);
    m.w(td::kShotList + 0, shots);
    m.w(td::kShotList + 4, static_cast<uint32_t>(d.shots));
    if (d.start_grid.empty()) {
        // Each word holds half its byte offset, so the values run 0, 2, 4 and so on. The run does
        // not restart after the first grid's bytes, so every word differs.
        for (uint32_t k = 0; k < 2 * td::kStartGridBytes; k += 4) m.f(td::kStartGrid + k, 0.5f * static_cast<float>(k));
    }
    for (uint32_t grid : {td::kStartGrid, td::kStartGridB}) {
        // A slot is 24 bytes, point A and then point B. The grids have a fixed size in the header,
        // so the design must not name more slots than fit.
        for (size_t s = 0; s < d.start_grid.size(); s++) {
            m.point(grid + static_cast<uint32_t>(24 * s), d.start_grid[s][0]);
            m.point(grid + static_cast<uint32_t>(24 * s) + 12, d.start_grid[s][1]);
        }
    }
    write_state_tables(m, d);
    // The block relocated with the model (its slot's offset 0 would name the model's own header).
    m.w(td::kBlockSlot, m.alloc(0x28));
    const uint32_t light = m.alloc(28);
    m.w(td::kLightRecord, light);
    m.w(td::kLightRecordCount, 1);
    m.point(light + 0x10, d.light);
    // Allocates nothing but pads the model to a multiple of 16 bytes. It has to come after the
    // last block and before the size is recorded, or kModelBytes would not cover the whole model.
    m.alloc(0, 16);
    m.w(td::kModelBytes, static_cast<uint32_t>(m.bytes().size()));
    t.model = m.bytes();
    return t;
}

}  // namespace

TrackDesign default_track_design() {
    TrackDesign d;
    // Three straight sections round a rectangle: 10 along x, 20 along y, then 30 back.
    d.layouts = 3;
    d.sections = {{{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, {{1, 2}, {3, 4}, {1, 2}}},
                  {{{10, 0, 0}, {10, 20, 0}}, {{5, 6}, {7, 8}, {5, 6}}},
                  {{{10, 20, 0}, {0, 20, 0}, {0, 0, 0}}, {{9, 10}, {11, 12}, {9, 10}}}};
    // Mesh section 0: two triangles, one of them a border triangle whose edge 1 leads to mesh section 1.
    MeshSection a;
    // The fourth vertex has section 0xFFFF, so its segment 0 is an entry of the reference table:
    // layouts 0 and 2 resolve it to section 2, segment 1, and layout 1 to section 0, segment 0.
    a.vertices = {{{0, -1, 0}, 0, 0}, {{10, -1, 0}, 0, 1}, {{10, 1, 0}, 1, 0}, {{0, 1, 0}, 0xFFFF, 0}};
    a.triangles = {{{0, 1, 2}, {0, 1, 1}}, {{0, 2, 3}, {}, true, 0}};
    a.links = {{{{-1, 0}, {1, 0}, {-1, 0}}}};
    a.layout_refs = {{{{2, 1}}}, {{{0, 0}}}, {{{2, 1}}}};
    MeshSection b;
    b.vertices = {{{10, 1, 0}, 1, 0}, {{11, 1, 0}, 1, 0}, {{11, 2, 0}, 2, 0}};
    b.triangles = {{{0, 1, 2}, {0, 0, 0}}};
    d.meshes = {a, b};
    // No segment models are given, so this view set is built with an empty mesh record.
    d.view_sets = 1;
    d.racing_lines[0] = {{{{0, 0}, {1, 1}}, 4.0f, 5.0f}};
    d.racing_lines[1] = {{{{0, 0}, {2, 0}}}, {{{2, 0}, {2, 2}, {0, 2}}}};
    d.paths = {{0x1000, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}}, {0, {{1, 1, 1}, {2, 2, 2}}}};
    d.layout_lists[0] = {{0, 1}, {0}, {0, 1}};
    d.layout_lists[1] = {{0}, {0}, {0}};
    d.layout_lists[2] = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
    d.layout_lists[3] = {{0}, {0}, {0}};
    d.layout_lists[4] = {{0, 1}, {1, 0}, {0, 1}};
    d.layout_lists[7] = {{0, 1}, {0}, {0, 1}};
    // The excluded layouts are a bit mask: 0x0002 is bit 1, so the second marker is missing from
    // layout 1 only.
    d.markers = {{{0, -5, 0}, {0, 5, 0}, 1, 0}, {{10, 5, 0}, {10, 15, 0}, 0, 0x0002}, {{5, 15, 0}, {5, 25, 0}, 0, 0}};
    return d;
}

// Keeps only the unpacked model, for comparison or direct use; the items area is dropped and
// model_rom stays 0 until the track is placed.
SyntheticTrack build_synthetic_track(const TrackDesign& design) {
    SyntheticTrack t;
    t.design = design;
    t.model = build(design).model;
    return t;
}

// Builds again from track.design, so a change made to track.model alone does not reach the image.
uint32_t place_synthetic_track(SyntheticRom& rom, SyntheticTrack& track, uint32_t rom_offset, uint32_t track_number) {
    const BuiltTrack built = build(track.design);
    // The model starts at an even offset: 0x200001 becomes 0x200002.
    const uint32_t at = (rom_offset + 1) & ~1u;
    track.model_rom = at;
    const std::vector<uint8_t> resource = make_compressed_resource(pieces_of(built.model), at).bytes;
    rom.put_bytes(at, resource);
    // The resource's first word, big-endian, is its length. Rounded up to even, it gives the end
    // of the model, where the items area must begin because the model's item offsets count from
    // there.
    const uint32_t total = (uint32_t{resource[0]} << 24) | (uint32_t{resource[1]} << 16) | (uint32_t{resource[2]} << 8) | resource[3];
    const uint32_t end = at + ((total + 1) & ~1u);
    rom.put_bytes(end, built.items_area);
    std::vector<uint8_t> word(4);
    put_be32(word, 0, at);
    // Written at the TrackDef's place in the image, so the boot carries the address into game
    // memory with the rest of the initialised data.
    rom.put_game_bytes(game::game_tables::kTrackDefs + game::track_def::kBytes * track_number + game::track_model::kTrackDefRom, word);
    return end + static_cast<uint32_t>(built.items_area.size());
}

// Stores the same word at the same game address as the boot would. Call it after
// place_synthetic_track, which sets model_rom; before that it stores 0.
void seed_track_def(uint8_t* rdram, const SyntheticTrack& track, uint32_t track_number) {
    recomp::store_u32(rdram, game::game_tables::kTrackDefs + game::track_def::kBytes * track_number + game::track_model::kTrackDefRom,
                      track.model_rom);
}

}  // namespace zrv::test
