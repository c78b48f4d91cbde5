// Ground-contact slots on small synthetic meshes: the search at set-up and the raycast's edge walk.
#include "game/race/ground_slots.h"
#include "game/race/surface_mesh.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
using zrv::test::expect_vec3_near;

namespace {

constexpr uint32_t kTables = 0x80210000u;    // section table
constexpr uint32_t kSectionRecords = 0x80210100u;  // 0x20 apart
constexpr uint32_t kData = 0x80211000u;      // triangles, vertices and links, 0x400 per section
constexpr uint32_t kRay = 0x80212000u;       // origin, direction, hit, t

class GroundSlots : public zrv::test::RaceTest {
protected:
    const uint32_t body = car(0) + car_record::kBody;
    int32_t sections = 0;

    void SetUp() override {
        RaceTest::SetUp();
        recomp::store_u32(rdram, kTrackData + surface_mesh::kTrackDataMesh + surface_mesh::kSections, kTables);
    }
    static uint32_t section(int32_t i) { return kSectionRecords + 0x20 * static_cast<uint32_t>(i); }
    static uint32_t triangle(int32_t i, int32_t k) { return kData + 0x400 * static_cast<uint32_t>(i) + 10 * static_cast<uint32_t>(k); }
    // A section of triangles {corners, neighbour bytes} over its own vertices; links optional.
    struct Tri {
        uint16_t c[3];
        int8_t n[3];
    };
    void add_section(std::initializer_list<Vec3> vertices, std::initializer_list<Tri> tris,
                     std::initializer_list<int16_t> links = {}) {
        const int32_t i = sections++;
        const uint32_t s = section(i), base = kData + 0x400 * static_cast<uint32_t>(i);
        recomp::store_u32(rdram, kTables + 4 * static_cast<uint32_t>(i), s);
        recomp::store_s32(rdram, kTrackData + surface_mesh::kTrackDataMesh + surface_mesh::kSectionCount, sections);
        recomp::store_u32(rdram, s + surface_section::kTriangles, base);
        recomp::store_s32(rdram, s + surface_section::kTriangleCount, static_cast<int32_t>(tris.size()));
        recomp::store_u32(rdram, s + surface_section::kVertices, base + 0x100);
        recomp::store_u32(rdram, s + surface_section::kLinks, base + 0x300);
        uint32_t a = base;
        for (const Tri& t : tris) {
            for (unsigned k = 0; k < 3; k++) {
                recomp::store_u16(rdram, a + 2 * k, t.c[k]);
                recomp::store_u8(rdram, a + 6 + k, static_cast<uint8_t>(t.n[k]));
            }
            a += 10;
        }
        a = base + 0x100;
        for (const Vec3& v : vertices) {
            store_vec3(rdram, a, v);
            a += 20;
        }
        a = base + 0x300;
        for (int16_t w : links) {
            recomp::store_s16(rdram, a, w);
            a += 2;
        }
    }
    // Section 0: the square 0..10 at z = 0 as T0 (0, 1, 3), a border triangle with link 0, and T1
    // (0, 3, 2) sharing the diagonal (its edge 1 leads back to T0, as no real mesh would).
    // Section 1: one triangle at z = 1 right of x = 10. T0's edge 0 has no neighbour (-1).
    void build_two_sections() {
        add_section({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}},
                    {{{0, 1, 3}, {0, 0, -128}}, {{0, 3, 2}, {-1, -1, 0}}}, {-1, -1, 1, 0, 0, 1});
        add_section({{10, 0, 1}, {20, 0, 1}, {10, 10, 1}}, {{{0, 1, 2}, {0, 0, 0}}});
    }
    uint32_t slot_triangle(uint32_t s) const { return recomp::load_u32(rdram, body + car_body::kSlotTriangles + 4 * s); }
    uint32_t slot_section(uint32_t s) const { return recomp::load_u32(rdram, body + car_body::kSlotSections + 4 * s); }
    float plane_offset(uint32_t s) const { return f32(body + car_body::kSlotPlanes + 16 * s + 12); }
    void place_in_slot(uint32_t s, int32_t sec, int32_t k, float z) {
        recomp::store_u32(rdram, body + car_body::kSlotTriangles + 4 * s, triangle(sec, k));
        recomp::store_u32(rdram, body + car_body::kSlotSections + 4 * s, section(sec));
        store_vec3(rdram, body + car_body::kSlotPlanes + 16 * s, {0.0f, 0.0f, 1.0f});
        recomp::store_f32(rdram, body + car_body::kSlotPlanes + 16 * s + 12, z);
    }
    void cast(uint32_t s, Vec3 origin) {
        store_vec3(rdram, kRay, origin);
        store_vec3(rdram, kRay + 12, {0.0f, 0.0f, -1.0f});
        EXPECT_EQ(Call(rdram).arg(body).arg(s).arg(kRay).arg(kRay + 12).arg(kRay + 24).arg(kRay + 36).run(wheel_ground_raycast).v0(), 1u);
    }
    Vec3 hit() const { return load_vec3(rdram, kRay + 24); }
};

TEST_F(GroundSlots, SearchTakesTheFirstCoveringTriangleAndSkipsWalls) {
    // A wall first (parallel to the ray), then a floor far below, then a nearer one.
    add_section({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {0, 10, -10}, {10, 0, -10}, {0, 0, -10}, {0, 0, -1}, {10, 0, -1}, {0, 10, -1}},
                {{{0, 1, 2}, {0, 0, 0}}, {{5, 4, 3}, {0, 0, 0}}, {{6, 7, 8}, {0, 0, 0}}});
    store_vec3(rdram, body + car_body::kPosition, {2.0f, 2.0f, 5.0f});
    EXPECT_EQ(Call(rdram).arg(body).arg(4).run(ground_find_triangle).v0(), 1u);
    EXPECT_EQ(slot_triangle(4), triangle(0, 1));
    EXPECT_EQ(slot_section(4), section(0));
    EXPECT_EQ(plane_offset(4), -10.0f);
    EXPECT_EQ(recomp::load_u32(rdram, body + car_body::kSlotVertex0 + 16), kData + 0x100 + 5 * 20);
    EXPECT_EQ(s32(ground_data::kFoundFlag), 1);

    // Nothing under the point: the slot stays.
    store_vec3(rdram, body + car_body::kPosition, {50.0f, 50.0f, 5.0f});
    EXPECT_EQ(Call(rdram).arg(body).arg(4).run(ground_find_triangle).v0(), 0u);
    EXPECT_EQ(slot_triangle(4), triangle(0, 1));
}

TEST_F(GroundSlots, RaycastStaysOnAnEdgeAndWalksOverABorderLink) {
    build_two_sections();
    place_in_slot(1, 0, 0, 0.0f);
    cast(1, {5.0f, 5.0f, 5.0f});  // on the shared diagonal, tolerance 0
    EXPECT_EQ(slot_triangle(1), triangle(0, 0));
    expect_vec3_near(hit(), 5.0f, 5.0f, 0.0f);
    EXPECT_EQ(f32(kRay + 36), 5.0f);

    cast(1, {15.0f, 2.0f, 5.0f});  // over section 1, through T0's edge 1 and its link
    EXPECT_EQ(slot_triangle(1), triangle(1, 0));
    EXPECT_EQ(slot_section(1), section(1));
    EXPECT_EQ(plane_offset(1), 1.0f);
    expect_vec3_near(hit(), 15.0f, 2.0f, 1.0f);
    EXPECT_EQ(f32(kRay + 36), 4.0f);
    EXPECT_EQ(recomp::load_u32(rdram, body + car_body::kSlotVertex2 + 4), kData + 0x400 + 0x100 + 2 * 20);
}

TEST_F(GroundSlots, RaycastEndsWhereNoNeighbourLeadsOrItWouldTurnBack) {
    build_two_sections();
    place_in_slot(0, 0, 0, 0.0f);
    cast(0, {5.0f, -3.0f, 5.0f});  // beyond edge 0, whose link names no section
    EXPECT_EQ(slot_triangle(0), triangle(0, 0));
    expect_vec3_near(hit(), 5.0f, -3.0f, 0.0f);

    cast(0, {8.0f, 12.0f, 5.0f});  // T0 -> T1, whose edge 1 leads straight back
    EXPECT_EQ(slot_triangle(0), triangle(0, 0));
}

TEST_F(GroundSlots, RaycastAroundACycleOfThreeTrianglesStops) {
    add_section({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                {{{0, 1, 2}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 0}}, {{0, 1, 2}, {0, -2, 0}}});
    place_in_slot(2, 0, 0, 0.0f);
    cast(2, {50.0f, 50.0f, 1.0f});
    EXPECT_EQ(slot_triangle(2), triangle(0, 0));
    expect_vec3_near(hit(), 50.0f, 50.0f, 0.0f);
}

}  // namespace
