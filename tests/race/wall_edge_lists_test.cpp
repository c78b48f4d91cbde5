// The wall edge lists built straight from a TrackData laid out in game memory: a layout whose mesh
// names a vertex, a layout table entry, a section or a segment that does not exist, or whose lists
// would outgrow the points' 16-bit positions, gets no lists and writes nothing past its counting
// slots; lists beyond the nominal limit are built in full and recorded through the fault report.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/game_memory.h"
#include "game/kernel/fault_report.h"
#include "game/kernel/geometry/path_records.h"
#include "game/race/surface_mesh.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/race/track_state.h"
#include "runtime/src/game_string.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using recomp::load_s16;
using recomp::load_u32;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;
using zrv::test::Call;

namespace {

constexpr uint32_t kWlBuffer = 0x80400000u;  // the TrackData buffer, TrackData at its start
constexpr uint32_t kWlBufferBytes = 0x80000u;
constexpr uint32_t kWlData = kWlBuffer;
constexpr uint32_t kWlSectionItems = kWlData + 0x1000;
constexpr uint32_t kWlMeshItems = kWlData + 0x1100;
constexpr uint32_t kWlMeshLayouts = kWlData + 0x1200;
constexpr uint32_t kWlMeshList = kWlData + 0x1300;  // layout 0: mesh section 0
constexpr uint32_t kWlSection = kWlData + 0x2000;   // one section of two segments, ringed to itself
constexpr uint32_t kWlMesh = kWlData + 0x3000;
constexpr uint32_t kWlVertices = kWlMesh + 0x400;   // three, all on segment 0 of section 0
constexpr uint32_t kWlRefs = kWlMesh + 0x700;       // one layout reference entry: section 0, segment 1
constexpr uint32_t kWlTriangles = kWlData + 0x8000;  // room for many
constexpr uint32_t kWlCursor = kWlData + 0x40000;
constexpr uint32_t kWlSentinel = 0x5A5A5A5Au;

// Public: the cases' spoilers reach the fixture through a reference.
class WallEdgeLists : public ::testing::Test {
public:
    WallEdgeLists() : rdram(mem.rdram()) {}
    void SetUp() override {
        store_u32(rdram, track_state::kAddress + track_state::kData, kWlBuffer);
        store_u32(rdram, track_state::kAddress + track_state::kDataBytes, kWlBufferBytes);
        store_u32(rdram, kWlData + track_data::kSectionParts + track_part::kItems, kWlSectionItems);
        store_s32(rdram, kWlData + track_data::kSectionParts + track_part::kItemCount, 1);
        store_u32(rdram, kWlData + track_data::kSectionHead, kWlSection);
        store_u32(rdram, kWlSectionItems, kWlSection);
        store_u32(rdram, kWlSection + path_node::next, kWlSection);
        store_u32(rdram, kWlSection + path_node::prev, kWlSection);
        store_s32(rdram, kWlSection + path_node::n, 2);
        store_u32(rdram, kWlData + track_data::kSurfaceParts + track_part::kItems, kWlMeshItems);
        store_s32(rdram, kWlData + track_data::kSurfaceParts + track_part::kItemCount, 1);
        store_u32(rdram, kWlData + track_data::kSurfaceParts + track_part::kLayoutLists, kWlMeshLayouts);
        store_u32(rdram, kWlMeshLayouts, kWlMeshList);
        store_s32(rdram, kWlMeshList, 1);
        store_u32(rdram, kWlMeshList + 4, kWlMeshList + 8);
        store_u16(rdram, kWlMeshList + 8, 0);
        store_u32(rdram, kWlMeshItems, kWlMesh);
        store_u32(rdram, kWlMesh + surface_section::kVertices, kWlVertices);
        store_s32(rdram, kWlMesh + surface_section::kVertexCount, 3);
        store_u32(rdram, kWlMesh + surface_section::kVertexRefs, kWlRefs);
        store_s32(rdram, kWlMesh + surface_section::kVertexRefCount, 1);
        store_u16(rdram, kWlRefs + vertex_ref::kPathNode, 0);
        store_u16(rdram, kWlRefs + vertex_ref::kSegment, 1);
        for (uint32_t v = 0; v < 3; v++) vertex(v, 0, 0);
        triangles(1);
        for (uint32_t a = kWlCursor; a < kWlCursor + 0x20000; a += 4) store_u32(rdram, a, kWlSentinel);
    }
    void vertex(uint32_t v, uint16_t section, uint16_t segment) {
        store_u16(rdram, kWlVertices + surface_vertex::kBytes * v + surface_vertex::kPathNode, section);
        store_u16(rdram, kWlVertices + surface_vertex::kBytes * v + surface_vertex::kSegment, segment);
    }
    // `count` copies of the triangle (0, 1, 2), each edge a border edge.
    void triangles(uint32_t count) {
        store_u32(rdram, kWlMesh + surface_section::kTriangles, kWlTriangles);
        store_s32(rdram, kWlMesh + surface_section::kTriangleCount, static_cast<int32_t>(count));
        for (uint32_t t = 0; t < count; t++) {
            const uint32_t at = kWlTriangles + surface_triangle::kBytes * t;
            for (uint32_t k = 0; k < 3; k++) store_u16(rdram, at + surface_triangle::kCorners + 2 * k, static_cast<uint16_t>(k));
            for (uint32_t k = 0; k < 3; k++) recomp::store_u8(rdram, at + surface_triangle::kNeighbours + k, 0);
        }
    }
    uint32_t build(std::string* fault) {
        Call call(rdram);
        return build_wall_edge_lists(rdram, &call.ctx, kWlData, kWlCursor, 0, fault);
    }
    // The first sentinel word written over from `from` on, or 0.
    uint32_t written_from(uint32_t from) const {
        for (uint32_t a = from; a < kWlCursor + 0x20000; a += 4) {
            if (load_u32(rdram, a) != kWlSentinel) return a;
        }
        return 0;
    }
    std::vector<int16_t> list_of(int32_t segment) const {
        std::vector<int16_t> out;
        uint32_t at = load_u32(rdram, kWlSection + path_node::link) + 2u * recomp::load_u16(rdram, path_node_point(kWlSection, segment) + path_point::wall_list);
        for (;; at += 2) {
            out.push_back(load_s16(rdram, at));
            if (out.back() == -1) return out;
        }
    }

    zrv::test::GameMemory mem;
    uint8_t* rdram;
};

TEST_F(WallEdgeLists, ATriangleOfThreeBorderEdgesListsThemOnItsSegment) {
    std::string fault;
    EXPECT_EQ(build(&fault), kWlCursor + 32);  // ten halfwords, rounded up to eight
    EXPECT_EQ(fault, "");
    EXPECT_EQ(list_of(0), (std::vector<int16_t>{0, 0, 1, 1, 2, 2, 0, -7, -1}));
    EXPECT_EQ(list_of(1), (std::vector<int16_t>{-1}));
}

TEST_F(WallEdgeLists, AReferenceToWhatDoesNotExistStopsTheListsBeforeAnyWriteBeyondTheirCounts) {
    const struct {
        const char* what;
        std::function<void(WallEdgeLists&)> spoil;
        const char* fault;
    } cases[] = {
        {"corner", [](WallEdgeLists& f) { store_u16(f.rdram, kWlTriangles + surface_triangle::kCorners + 2, 5); },
         "tem o vertice de muro 5 fora da malha de colisao 0 (3 vertices)"},
        {"layout entry", [](WallEdgeLists& f) { f.vertex(1, surface_vertex::kByLayout, 4); },
         "tem a referencia de vertice 4 fora da tabela da malha de colisao 0 (1 entradas)"},
        {"section", [](WallEdgeLists& f) { f.vertex(2, 3, 0); }, "tem um vertice de muro na secao 3, fora da tabela de 1 secoes"},
        // Point 2 closes the section: its word was never given a slot and names one far off.
        {"segment",
         [](WallEdgeLists& f) {
             f.vertex(0, 0, 2);
             store_u16(f.rdram, path_node_point(kWlSection, 2) + path_point::wall_list, 0x4000);
         },
         "tem um vertice de muro no segmento 2 da secao 0, que tem 2 segmentos"},
    };
    for (const auto& c : cases) {
        SetUp();
        c.spoil(*this);
        std::string fault;
        EXPECT_EQ(build(&fault), 0u) << c.what;
        EXPECT_EQ(fault, c.fault) << c.what;
        EXPECT_EQ(written_from(kWlCursor + 6 * 2), 0u) << c.what;  // only the two counting slots
    }
    // A layout reference entry that exists is followed: vertex 1 then lies on segment 1.
    SetUp();
    vertex(1, surface_vertex::kByLayout, 0);
    std::string fault;
    EXPECT_NE(build(&fault), 0u) << fault;
    EXPECT_EQ(list_of(1), (std::vector<int16_t>{0, 0, 1, 1, 2, -5, -1}));
}

TEST_F(WallEdgeLists, PositionsBeyondSixteenBitsRefuseTheLayout) {
    // A section of 30,000 segments: its counting slots alone reach past halfword 65,535.
    store_s32(rdram, kWlSection + path_node::n, 30000);
    std::string fault;
    EXPECT_EQ(build(&fault), 0u);
    EXPECT_NE(fault.find("posicoes de 16 bits"), std::string::npos) << fault;
    EXPECT_EQ(written_from(kWlCursor), 0u);

    // 10,923 triangles on one segment: 32,769 pairs, lists of 65,542 halfwords.
    SetUp();
    triangles(10923);
    fault.clear();
    EXPECT_EQ(build(&fault), 0u);
    EXPECT_NE(fault.find("(65542 meias-palavras)"), std::string::npos) << fault;
    EXPECT_EQ(written_from(kWlCursor + 6 * 2), 0u);
}

TEST_F(WallEdgeLists, ListsBeyondTheNominalLimitAreBuiltAndRecordedThroughTheFaultReport) {
    triangles(1800);  // 5,400 pairs on segment 0: 10,804 halfwords in all
    store_u32(rdram, kFaultMessage, 0);
    testing::internal::CaptureStderr();
    std::string fault;
    const uint32_t after = build(&fault);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[pista] listas de arestas de muro com 10804 meias-palavras (limite 10240)"), std::string::npos) << log;
    const uint32_t lists_end = kWlCursor + 2 * ((10804 + 7) & ~7u);
    const uint32_t message = load_u32(rdram, kFaultMessage);
    EXPECT_EQ(message, lists_end);  // our text, kept behind the lists
    EXPECT_EQ(recomp::load_game_string(rdram, message, 200),
              "pista: listas de arestas de muro com 10804 meias-palavras, acima do limite de 10240");
    EXPECT_GT(after, lists_end);
    EXPECT_EQ(after % 8, 0u);
    const std::vector<int16_t> first = list_of(0);
    ASSERT_EQ(first.size(), 10803u);
    EXPECT_EQ(first[10801], -(2 * 5400 + 1));
    EXPECT_EQ(list_of(1), (std::vector<int16_t>{-1}));
}

}  // namespace
