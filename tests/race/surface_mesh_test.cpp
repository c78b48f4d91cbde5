// The collision mesh on small synthetic meshes: the ground-contact slots (the search at set-up and
// the raycast's edge walk) and the surface walk of a car's tracker.
#include "game/race/ground_slots.h"
#include "game/race/surface_mesh.h"
#include "game/race/surface_tracker.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
using zrv::test::expect_vec3_near;

namespace {

constexpr uint32_t kTables = 0x80210000u;    // section table
constexpr uint32_t kSectionRecords = 0x80210100u;  // 0x20 apart
// The strides bound what a test may add: 10-byte triangles up to 0x800 leave room for 204, 20-byte
// vertices up to 0xC00 for 51. More would run into the next block, as add_section does not check.
constexpr uint32_t kData = 0x80220000u;  // per section 0x1000: triangles, then vertices and links
constexpr uint32_t kSectionData = 0x1000, kVertexData = 0x800, kLinkData = 0xC00;
// Four consecutive pieces at +0, +12, +24 and +36. The tracker tests reuse the first two as the
// start and end points of a move.
constexpr uint32_t kRay = 0x80218000u;       // origin, direction, hit, t

// Writes a small mesh straight into game memory in the layout the game code reads, then runs the
// search and the raycast on the body of car 0. A slot is spread over parallel arrays: 4 bytes per
// slot for each pointer, 16 for the plane.
class GroundSlots : public zrv::test::RaceTest {
protected:
    const uint32_t body = car(0) + car_record::kBody;
    // Number of sections added so far, which is also the index of the next one; add_section copies
    // it to game memory.
    int32_t sections = 0;

    void SetUp() override {
        RaceTest::SetUp();
        recomp::store_u32(rdram, kTrackData + surface_mesh::kTrackDataMesh + surface_mesh::kSections, kTables);
    }
    static uint32_t section(int32_t i) { return kSectionRecords + 0x20 * static_cast<uint32_t>(i); }
    static uint32_t triangle(int32_t i, int32_t k) { return kData + kSectionData * static_cast<uint32_t>(i) + 10 * static_cast<uint32_t>(k); }
    // A section of triangles {corners, neighbour bytes} over its own vertices; links optional.
    struct Tri {
        // Corner numbers index the vertices of the triangle's own section. Edge k runs from corner
        // k to the next one, edge 2 back to corner 0.
        uint16_t c[3];
        // A neighbour byte is a step relative to the triangle's own index: -1 in triangle 1 leads
        // to triangle 0. 0 means no neighbour, and -128 in the last byte makes a border triangle
        // whose edges go through the links instead.
        int8_t n[3];
    };
    void add_section(std::initializer_list<Vec3> vertices, std::initializer_list<Tri> tris,
                     std::initializer_list<int16_t> links = {}) {
        // Sections must be added in order, because this index picks the table entry, the record
        // and the data block together.
        const int32_t i = sections++;
        const uint32_t s = section(i), base = kData + kSectionData * static_cast<uint32_t>(i);
        recomp::store_u32(rdram, kTables + 4 * static_cast<uint32_t>(i), s);
        recomp::store_s32(rdram, kTrackData + surface_mesh::kTrackDataMesh + surface_mesh::kSectionCount, sections);
        recomp::store_u32(rdram, s + surface_section::kTriangles, base);
        recomp::store_s32(rdram, s + surface_section::kTriangleCount, static_cast<int32_t>(tris.size()));
        recomp::store_u32(rdram, s + surface_section::kVertices, base + kVertexData);
        recomp::store_u32(rdram, s + surface_section::kLinks, base + kLinkData);
        uint32_t a = base;
        for (const Tri& t : tris) {
            for (unsigned k = 0; k < 3; k++) {
                recomp::store_u16(rdram, a + 2 * k, t.c[k]);
                recomp::store_u8(rdram, a + 6 + k, static_cast<uint8_t>(t.n[k]));
            }
            // Six bytes of corners and three of neighbours are written; the tenth byte of the
            // record is left as it was.
            a += 10;
        }
        a = base + kVertexData;
        for (const Vec3& v : vertices) {
            store_vec3(rdram, a, v);
            // The position takes 12 of a vertex's 20 bytes; the rest is not written.
            a += 20;
        }
        a = base + kLinkData;
        for (int16_t w : links) {
            recomp::store_s16(rdram, a, w);
            a += 2;
        }
    }
    // Section 0: the square 0..10 at z = 0 as T0 (0, 1, 3), a border triangle with link 0, and T1
    // (0, 3, 2) sharing the diagonal (its edge 1 leads back to T0, as no real mesh would).
    // Section 1: triangle 0 at z = 1 right of x = 10, triangle 1 at z = 0 below y = 0 and right of
    // x = 5. T0's edge 0 has no neighbour (-1) unless edge0_to_below links it to triangle 1.
    void build_two_sections(bool edge0_to_below = false) {
        const int16_t edge0 = edge0_to_below ? 1 : -1;
        add_section({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}},
                    {{{0, 1, 3}, {0, 0, -128}}, {{0, 3, 2}, {-1, -1, 0}}}, {edge0, edge0, 1, 0, 0, 1});
        add_section({{10, 0, 1}, {20, 0, 1}, {10, 10, 1}, {5, -10, 0}, {20, -10, 0}, {10, 0, 0}},
                    {{{0, 1, 2}, {0, 0, 0}}, {{3, 4, 5}, {0, 0, 0}}});
    }
    uint32_t slot_triangle(uint32_t s) const { return recomp::load_u32(rdram, body + car_body::kSlotTriangles + 4 * s); }
    uint32_t slot_section(uint32_t s) const { return recomp::load_u32(rdram, body + car_body::kSlotSections + 4 * s); }
    float plane_offset(uint32_t s) const { return f32(body + car_body::kSlotPlanes + 16 * s + 12); }
    // Puts a slot on a triangle without a search. The plane is level, its normal straight up and
    // its offset the height z, so this suits horizontal triangles alone. The slot's vertex
    // pointers are not set.
    void place_in_slot(uint32_t s, int32_t sec, int32_t k, float z) {
        recomp::store_u32(rdram, body + car_body::kSlotTriangles + 4 * s, triangle(sec, k));
        recomp::store_u32(rdram, body + car_body::kSlotSections + 4 * s, section(sec));
        store_vec3(rdram, body + car_body::kSlotPlanes + 16 * s, {0.0f, 0.0f, 1.0f});
        recomp::store_f32(rdram, body + car_body::kSlotPlanes + 16 * s + 12, z);
    }
    // The ray points straight down with unit length, so t is the origin's height less the plane's:
    // from z = 5 onto z = 1 it is 4. A return of 1 is expected even where the walk finds no
    // triangle under the point, since the last plane still gives a hit.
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
    // (2, 2) lies inside both floors, so the expected offset of -10 shows that table order decides
    // and not distance: the floor at -1 comes later and is passed over.
    store_vec3(rdram, body + car_body::kPosition, {2.0f, 2.0f, 5.0f});
    EXPECT_EQ(Call(rdram).arg(body).arg(4).run(ground_find_triangle).v0(), 1u);
    EXPECT_EQ(slot_triangle(4), triangle(0, 1));
    EXPECT_EQ(slot_section(4), section(0));
    EXPECT_EQ(plane_offset(4), -10.0f);
    // Slot 4's pointer is 4 * 4 = 16 bytes into the array. The chosen triangle names vertex 5
    // first, so the corner order of the record is kept.
    EXPECT_EQ(recomp::load_u32(rdram, body + car_body::kSlotVertex0 + 16), kData + kVertexData + 5 * 20);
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
    EXPECT_EQ(recomp::load_u32(rdram, body + car_body::kSlotVertex2 + 4), kData + kSectionData + kVertexData + 2 * 20);
}

TEST_F(GroundSlots, RaycastEndsWhereNoNeighbourLeadsOrItWouldTurnBack) {
    build_two_sections();
    place_in_slot(0, 0, 0, 0.0f);
    // The walk stops at T0 and the hit is taken on its plane extended past the edge, hence z = 0
    // at y = -3.
    cast(0, {5.0f, -3.0f, 5.0f});  // beyond edge 0, whose link names no section
    EXPECT_EQ(slot_triangle(0), triangle(0, 0));
    expect_vec3_near(hit(), 5.0f, -3.0f, 0.0f);

    cast(0, {8.0f, 12.0f, 5.0f});  // T0 -> T1, whose edge 1 leads straight back
    EXPECT_EQ(slot_triangle(0), triangle(0, 0));
}

TEST_F(GroundSlots, RaycastAroundACycleOfThreeTrianglesStops) {
    // Three copies of one triangle, linked over edge 1 by steps of +1, +1 and -2, so 0 leads to 1,
    // 1 to 2 and 2 to 0. None leads straight back to the one before it, so a check for turning
    // back alone would not end this walk.
    add_section({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                {{{0, 1, 2}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 0}}, {{0, 1, 2}, {0, -2, 0}}});
    place_in_slot(2, 0, 0, 0.0f);
    cast(2, {50.0f, 50.0f, 1.0f});
    EXPECT_EQ(slot_triangle(2), triangle(0, 0));
    expect_vec3_near(hit(), 50.0f, 50.0f, 0.0f);
}

// Runs the tracker of car 0 over meshes made with the base class's helpers. The resume position
// tells a walk from a scan: a scan moves it, a walk leaves it alone.
class SurfaceWalk : public GroundSlots {
protected:
    const uint32_t tracker = car(0) + car_record::kTracker;
    void SetUp() override {
        GroundSlots::SetUp();
        recomp::store_f32(rdram, 0x8009A440u, 1000.0f);  // the best gaps' starting value
        Call(rdram).arg(tracker).run(surface_tracker_init);
    }
    void query(Vec3 from, Vec3 to) {
        store_vec3(rdram, kRay, from);
        store_vec3(rdram, kRay + 12, to);
        Call(rdram).arg(tracker).arg(kRay).arg(kRay + 12).run(track_query_movement);
    }
    // The first query scans the whole mesh; later ones walk or run the budgeted scan.
    void first_query(Vec3 at) {
        // Start and end are equal, so this query crosses no edge and depends on the scan alone.
        // Clearing the flag afterwards is what lets the following queries use the walk or the
        // limited scan.
        query(at, at);
        recomp::store_s32(rdram, tracker + surface_tracker::kCompleteScan, 0);
    }
    void set_resume(int32_t section, int32_t triangle) {
        recomp::store_s32(rdram, tracker + surface_tracker::kResumeSection, section);
        recomp::store_s32(rdram, tracker + surface_tracker::kResumeTriangle, triangle);
    }
    void expect_resume(int32_t section, int32_t triangle) const {
        EXPECT_EQ(s32(tracker + surface_tracker::kResumeSection), section);
        EXPECT_EQ(s32(tracker + surface_tracker::kResumeTriangle), triangle);
    }
    uint32_t current() const { return recomp::load_u32(rdram, tracker + surface_tracker::kTriangle); }
};

TEST_F(SurfaceWalk, FindsTheFloorThenStaysOnASharedEdge) {
    build_two_sections();
    first_query({2.0f, 1.0f, 0.5f});
    EXPECT_EQ(current(), triangle(0, 0));
    EXPECT_EQ(recomp::load_u32(rdram, tracker + surface_tracker::kSection), section(0));
    // A floor's gap is the height above it plus 1.5: here 0.5 + 1.5 = 2.
    EXPECT_EQ(f32(tracker + surface_tracker::kGap), 2.0f);
    expect_vec3_near(load_vec3(rdram, tracker + surface_tracker::kSurfacePoint), 2.0f, 1.0f, 0.0f);
    expect_vec3_near(load_vec3(rdram, tracker + surface_tracker::kNormal), 0.0f, 0.0f, 1.0f);
    expect_vec3_near(load_vec3(rdram, tracker + surface_tracker::kCorners + 24), 10.0f, 10.0f, 0.0f);
    // Edge normals are pairs of floats, so edge 1's begins at +8. It points into the triangle: -x
    // for the edge at x = 10.
    EXPECT_EQ(f32(tracker + surface_tracker::kEdgeNormals + 8), -1.0f);  // edge 1 runs up x = 10

    // With four triangles a full scan of 512 tests from index 1 would end on (1 + 511) mod 4 = 0,
    // so an unchanged (0, 1) means that no such scan ran.
    set_resume(0, 1);  // a scan would move these
    query({2.0f, 1.0f, 0.5f}, {5.0f, 5.0f, 0.5f});
    EXPECT_EQ(current(), triangle(0, 0));
    expect_resume(0, 1);
}

TEST_F(SurfaceWalk, AMoveThroughAVertexLeavesByTheFirstQualifyingEdge) {
    build_two_sections(true);
    first_query({8.0f, 6.0f, 0.5f});
    ASSERT_EQ(current(), triangle(0, 0));
    set_resume(0, 1);
    // The line falls 6 of its 9 units by y = 0, where x = 8 + 3 * 6 / 9 = 10. Edge 0 leads to the
    // triangle at z = 0 that holds the end point; edge 1 would lead to the one at z = 1, which
    // does not reach below y = 0.
    query({8.0f, 6.0f, 0.5f}, {11.0f, -3.0f, 0.5f});  // exactly through (10, 0): edges 0 and 1 qualify
    EXPECT_EQ(current(), triangle(1, 1));
    EXPECT_EQ(recomp::load_u32(rdram, tracker + surface_tracker::kSection), section(1));
    expect_resume(0, 1);
}

TEST_F(SurfaceWalk, ABorderEdgeWithoutSectionLosesTheTrackerAndKeepsTheLastSurface) {
    build_two_sections();
    first_query({5.0f, 2.0f, 0.5f});
    // The scan that follows the lost walk finds nothing either: at y = -3 triangle 1 of section 1
    // begins at x = 8.5, right of the end point.
    query({5.0f, 2.0f, 0.5f}, {5.0f, -3.0f, 0.5f});
    EXPECT_EQ(current(), 0u);
    EXPECT_EQ(recomp::load_u32(rdram, tracker + surface_tracker::kSection), 0u);
    EXPECT_EQ(f32(tracker + surface_tracker::kGap), 2.0f);
    expect_vec3_near(load_vec3(rdram, tracker + surface_tracker::kSurfacePoint), 5.0f, 2.0f, 0.0f);
    // Counting from index 0, the last test falls on 511 mod 4 = 3, which is triangle 1 of section
    // 1.
    expect_resume(1, 1);  // 512 tests over four triangles end on the last one
}

TEST_F(SurfaceWalk, FloorsReachOnly1Point5DownAndCeilingsNeedTheirOwnStartingGap) {
    build_two_sections();
    // The floor's gap would be -2 + 1.5 = -0.5, and a negative gap is refused.
    first_query({2.0f, 1.0f, -2.0f});  // 2 below the only surface over the point
    EXPECT_EQ(current(), 0u);

    // With a negative starting value a surface overhead can win. Its gap is the plain height
    // difference, -2, without the 1.5 added for floors.
    recomp::store_f32(rdram, 0x8009A440u, -1000.0f);
    Call(rdram).arg(tracker).run(surface_tracker_init);
    first_query({2.0f, 1.0f, -2.0f});
    EXPECT_EQ(current(), triangle(0, 0));
    EXPECT_EQ(f32(tracker + surface_tracker::kGap), -2.0f);
}

TEST_F(SurfaceWalk, WallsAreNeverChosen) {
    add_section({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, {{{0, 1, 2}, {0, 0, 0}}});
    // The point lies on the wall itself, and seen from above the wall shrinks to a line through
    // it. Edge tests alone would therefore not rule the triangle out.
    first_query({5.0f, 0.0f, 1.0f});
    EXPECT_EQ(current(), 0u);
}

TEST_F(SurfaceWalk, BudgetedScanMakes512TestsAndResumesThere) {
    // The vertices lie far from the queried origin, so no triangle matches and each scan uses its
    // whole budget. The triangle count is raised by hand below, with corners 1 and 2 filled in for
    // each record.
    add_section({{100, 100, 0}, {101, 100, 0}, {100, 101, 0}}, {});
    recomp::store_s32(rdram, section(0) + surface_section::kTriangleCount, 100);
    for (int32_t k = 0; k < 100; k++) recomp::store_u16(rdram, triangle(0, k) + 2, 1), recomp::store_u16(rdram, triangle(0, k) + 4, 2);
    Call(rdram).arg(tracker).run(surface_tracker_clear);
    recomp::store_s32(rdram, tracker + surface_tracker::kCompleteScan, 0);
    query({0, 0, 0}, {0, 0, 0});
    // Starting at 0, the 512th test falls on 511 mod 100 = 11.
    expect_resume(0, 11);
    query({0, 0, 0}, {0, 0, 0});
    // The scan begins again with triangle 11 itself, not the one after it: (11 + 511) mod 100 =
    // 22.
    expect_resume(0, 22);
    recomp::store_s32(rdram, tracker + surface_tracker::kCompleteScan, 1);
    query({0, 0, 0}, {0, 0, 0});
    // A complete scan ignores the limit and leaves the resume position at the start of the mesh.
    expect_resume(0, 0);
    EXPECT_EQ(current(), 0u);
}

TEST_F(SurfaceWalk, EmptyMeshEndsTheScan) {
    Call(rdram).arg(tracker).run(surface_tracker_clear);
    recomp::store_s32(rdram, tracker + surface_tracker::kCompleteScan, 0);
    // No triangle is tested in either query, so a budget that counts tests could not end the loop
    // by itself; the scan must also stop when the sections run out.
    query({0, 0, 0}, {0, 0, 0});  // no sections
    EXPECT_EQ(current(), 0u);
    recomp::store_s32(rdram, kTrackData + surface_mesh::kTrackDataMesh + surface_mesh::kSectionCount, 2);
    set_resume(1, 0);  // two empty entries, from the middle
    query({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(current(), 0u);
}

}  // namespace
