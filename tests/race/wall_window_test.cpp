// The wall-edge window on a synthetic ring of path sections whose points carry edge lists of their
// own: set-up, standing still, steps over several points and section links both ways, the strict
// window distance, empty lists, the tail wrap, a ring kept below 50 edges and a first point too large
// for it.
#include <algorithm>
#include <string>
#include <vector>

#include "game/kernel/geometry/path_records.h"
#include "game/race/surface_mesh.h"
#include "game/race/wall_contacts.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

namespace cb = car_body;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;

constexpr uint32_t kWwTrack = 0x80250000u;
constexpr uint32_t kWwMeshTable = 0x80250100u;
constexpr uint32_t kWwSurfaceA = 0x80250200u;
constexpr uint32_t kWwSurfaceB = 0x80250300u;
constexpr uint32_t kWwVertexArray = 0x80260000u;  // two vertices per edge id: A = 2 id, B = 2 id + 1
constexpr uint32_t kWwSections = 0x80280000u;     // 0x1000 apart
constexpr uint32_t kWwLists = 0x802C0000u;        // 0x1000 apart

// Each path point lists `edges[point]` edges with ids of their own; the ring slot's A.x tells the id.
struct WwSectionDesign {
    std::vector<float> lengths;
    std::vector<int> edges;
};

class WallWindow : public zrv::test::RaceTest {
protected:
    const uint32_t car_ = car(0);
    const uint32_t body = car_ + car_record::kBody;
    std::vector<WwSectionDesign> design;
    std::vector<std::vector<std::vector<int>>> ids;  // [section][point] -> edge ids

    static uint32_t section(size_t s) { return kWwSections + 0x1000u * static_cast<uint32_t>(s); }

    void build(const std::vector<WwSectionDesign>& sections) {
        design = sections;
        recomp::store_u32(rdram, car_data::kTrackState, kWwTrack);
        recomp::store_u32(rdram, kWwTrack + surface_mesh::kTrackDataMesh + surface_mesh::kSections, kWwMeshTable);
        recomp::store_u32(rdram, kWwMeshTable, kWwSurfaceA);
        recomp::store_u32(rdram, kWwMeshTable + 4, kWwSurfaceB);
        recomp::store_u32(rdram, kWwSurfaceA + surface_section::kVertices, kWwVertexArray);
        recomp::store_u32(rdram, kWwSurfaceB + surface_section::kVertices, kWwVertexArray);
        int next_id = 1;
        ids.assign(sections.size(), {});
        for (size_t s = 0; s < sections.size(); s++) {
            const uint32_t node = section(s), lists = kWwLists + 0x1000u * static_cast<uint32_t>(s);
            const size_t n = sections[s].lengths.size();
            recomp::store_u32(rdram, node + path_node::next, section((s + 1) % sections.size()));
            recomp::store_u32(rdram, node + path_node::prev, section((s + sections.size() - 1) % sections.size()));
            recomp::store_s32(rdram, node + path_node::n, static_cast<int32_t>(n));
            recomp::store_u32(rdram, node + path_node::link, lists);
            uint32_t h = 0;
            const auto put = [&](int v) { recomp::store_u16(rdram, lists + 2 * h++, static_cast<uint16_t>(v)); };
            for (size_t p = 0; p < n; p++) {
                const uint32_t point = path_node_point(node, static_cast<int32_t>(p));
                recomp::store_f32(rdram, point + path_point::length, sections[s].lengths[p]);
                recomp::store_u16(rdram, point + path_point::wall_list, static_cast<uint16_t>(h));
                std::vector<int> point_ids;
                // Groups of at most three edges, alternating between the two surface sections.
                for (int e = 0; e < sections[s].edges[p]; e++) {
                    if (e % 3 == 0) {
                        if (e > 0) put(-3);
                        put((e / 3) % 2);
                    }
                    const int id = next_id++;
                    point_ids.push_back(id);
                    put(2 * id);
                    put(2 * id + 1);
                    store_vec3(rdram, kWwVertexArray + 40u * static_cast<uint32_t>(id), {static_cast<float>(id), 0.0f, 0.0f});
                    store_vec3(rdram, kWwVertexArray + 40u * static_cast<uint32_t>(id) + 20, {static_cast<float>(id), 1.0f, 0.0f});
                }
                if (sections[s].edges[p] > 0) put(-3);
                put(-1);
                ids[s].push_back(point_ids);
            }
        }
    }

    void place(size_t s, int32_t index, float value) {
        recomp::store_u32(rdram, car_ + car_record::kPathNode, section(s));
        recomp::store_s32(rdram, car_ + car_record::kPathIndex, index);
        recomp::store_f32(rdram, car_ + car_record::kPathValue, value);
        recomp::store_s32(rdram, body + cb::kWallFirst, 0);
        recomp::store_s32(rdram, body + cb::kWallEnd, 0);
        Call(rdram).arg(car_).run(wall_window_init);
    }
    void move(float d) {
        recomp::store_f32(rdram, car_ + car_progress::kDistanceDelta, d);
        Call(rdram).arg(car_).run(wall_window_update);
    }

    std::vector<int> ring() const {
        std::vector<int> out;
        const int32_t head = load_s32(rdram, body + cb::kWallEnd);
        for (int32_t i = load_s32(rdram, body + cb::kWallFirst); i != head; i = (i + 1) % cb::kWallSlots) {
            const uint32_t slot = body + cb::kWalls + static_cast<uint32_t>(i) * cb::kWallBytes;
            out.push_back(static_cast<int>(load_f32(rdram, slot + wall_edge::kA)));
            EXPECT_EQ(load_f32(rdram, slot + wall_edge::kB + 4), 1.0f);
            if (out.size() > 60) break;
        }
        return out;
    }
    size_t section_of(uint32_t node) const { return (node - kWwSections) / 0x1000u; }
    // The ring against the points from the back cursor to the front cursor, in path order: each point's
    // edges in one block (a point added at the tail lies there in reverse).
    testing::AssertionResult holds_window() const {
        size_t s = section_of(load_u32(rdram, body + cb::kWallBackNode));
        int32_t p = load_s32(rdram, body + cb::kWallBackIndex);
        const size_t front_s = section_of(load_u32(rdram, body + cb::kWallFrontNode));
        const int32_t front_p = load_s32(rdram, body + cb::kWallFrontIndex);
        const std::vector<int> held = ring();
        size_t at = 0;
        for (int guard = 0; guard < 200; guard++) {
            std::vector<int> expected = ids[s][static_cast<size_t>(p)];
            if (at + expected.size() > held.size()) return testing::AssertionFailure() << "ring too short at point " << p;
            std::vector<int> block(held.begin() + static_cast<long>(at), held.begin() + static_cast<long>(at + expected.size()));
            std::sort(block.begin(), block.end());
            if (block != expected) return testing::AssertionFailure() << "point " << s << "/" << p << " at slot " << at;
            at += expected.size();
            if (s == front_s && p == front_p) break;
            if (++p == static_cast<int32_t>(design[s].lengths.size())) {
                p = 0;
                s = (s + 1) % design.size();
            }
        }
        if (at != held.size()) return testing::AssertionFailure() << held.size() - at << " edges beyond the front point";
        return testing::AssertionSuccess();
    }
    std::pair<size_t, int32_t> back() const {
        return {section_of(load_u32(rdram, body + cb::kWallBackNode)), load_s32(rdram, body + cb::kWallBackIndex)};
    }
    std::pair<size_t, int32_t> front() const {
        return {section_of(load_u32(rdram, body + cb::kWallFrontNode)), load_s32(rdram, body + cb::kWallFrontIndex)};
    }
    float back_distance() const { return f32(body + cb::kWallBackDistance); }
    float front_distance() const { return f32(body + cb::kWallFrontDistance); }
};

TEST_F(WallWindow, SetUpHoldsThePreviousCurrentAndNextPointsHoweverLong) {
    build({{{25.0f, 30.0f, 35.0f}, {1, 2, 3}}, {{40.0f, 45.0f}, {2, 0}}});
    place(1, 0, 3.0f);  // the previous point is the last of section 0
    EXPECT_EQ(back(), (std::pair<size_t, int32_t>{0, 2}));
    EXPECT_EQ(front(), (std::pair<size_t, int32_t>{1, 1}));
    EXPECT_EQ(ring(), (std::vector<int>{4, 5, 6, 7, 8}));
    EXPECT_EQ(back_distance(), 3.0f);
    EXPECT_EQ(front_distance(), 40.0f - 3.0f + 45.0f);

    // Standing still keeps it: both distances are within the window's reach.
    move(0.0f);
    EXPECT_EQ(back(), (std::pair<size_t, int32_t>{0, 2}));
    EXPECT_EQ(front(), (std::pair<size_t, int32_t>{1, 1}));
    EXPECT_EQ(ring(), (std::vector<int>{4, 5, 6, 7, 8}));
}

TEST_F(WallWindow, AStepOverSeveralPointsFollowsTheSectionLinksBothWays) {
    build({{{2, 2, 2, 2, 2, 2, 2, 2}, {1, 2, 1, 0, 1, 1, 2, 1}},
           {{2, 2, 2, 2}, {3, 1, 2, 1}},
           {{2, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1}}});
    place(0, 0, 1.0f);  // back: the last point of section 2
    EXPECT_EQ(back(), (std::pair<size_t, int32_t>{2, 7}));
    move(0.0f);  // grows to 10 units ahead
    EXPECT_EQ(front(), (std::pair<size_t, int32_t>{0, 5}));
    EXPECT_TRUE(holds_window());

    move(15.0f);  // drops three points across the link into section 0, adds seven on across section 1
    EXPECT_EQ(back(), (std::pair<size_t, int32_t>{0, 2}));
    EXPECT_EQ(front(), (std::pair<size_t, int32_t>{2, 0}));
    EXPECT_EQ(back_distance(), 10.0f);
    EXPECT_EQ(front_distance(), 10.0f);
    EXPECT_TRUE(holds_window());

    move(-15.0f);  // and back across the same links, the back cursor on into section 2
    EXPECT_EQ(front(), (std::pair<size_t, int32_t>{0, 5}));
    EXPECT_EQ(back(), (std::pair<size_t, int32_t>{2, 3}));
    EXPECT_EQ(front_distance(), 11.0f);
    EXPECT_EQ(back_distance(), 9.0f);
    EXPECT_TRUE(holds_window());
}

TEST_F(WallWindow, ADistanceOfExactlyTenNeitherAddsNorDrops) {
    build({{{5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f}, {1, 1, 1, 1, 1, 1, 1, 1}}});
    place(0, 3, 0.0f);  // back 2 at 0.0, front 4 at 10.0
    EXPECT_EQ(front_distance(), 10.0f);
    const std::vector<int> start = ring();
    move(0.0f);
    EXPECT_EQ(ring(), start);
    recomp::store_f32(rdram, body + cb::kWallBackDistance, 6.0f);
    recomp::store_f32(rdram, body + cb::kWallFrontDistance, 14.0f);
    move(4.0f);  // g = 10.0 and t = 10.0 exactly
    EXPECT_EQ(ring(), start);
    EXPECT_EQ(back_distance(), 10.0f);
    EXPECT_EQ(front_distance(), 10.0f);
    // Backwards: the front point ends 5.0 + 10.0 ahead and the back point reaches exactly 10.0.
    recomp::store_f32(rdram, body + cb::kWallFrontDistance, 13.0f);
    recomp::store_f32(rdram, body + cb::kWallBackDistance, 7.0f);
    move(-2.0f);
    EXPECT_EQ(ring(), start);
    EXPECT_EQ(front_distance(), 15.0f);
    EXPECT_EQ(back_distance(), 5.0f);
}

TEST_F(WallWindow, APointWithAnEmptyListMovesTheCursorOnly) {
    build({{{20.0f, 20.0f, 20.0f, 20.0f, 20.0f}, {2, 1, 3, 0, 2}}});
    place(0, 1, 0.0f);  // back 0, front 2
    const int32_t head = s32(body + cb::kWallEnd);
    move(35.0f);  // the front reaches point 3, whose list is empty; the back drops points 0 and 1
    EXPECT_EQ(front(), (std::pair<size_t, int32_t>{0, 3}));
    EXPECT_EQ(s32(body + cb::kWallEnd), head);
    EXPECT_TRUE(holds_window());
}

TEST_F(WallWindow, DroppingFromTheTailWrapsOnce) {
    build({{{5.0f, 5.0f}, {5, 0}}});
    recomp::store_s32(rdram, body + cb::kWallFirst, 48);
    Call(rdram).arg(body).arg(section(0)).arg(0).run(wall_window_drop_back);
    EXPECT_EQ(s32(body + cb::kWallFirst), 3);
    recomp::store_s32(rdram, body + cb::kWallEnd, 2);
    Call(rdram).arg(body).arg(section(0)).arg(0).run(wall_window_drop_front);
    EXPECT_EQ(s32(body + cb::kWallEnd), 47);
    Call(rdram).arg(body).arg(section(0)).arg(1).run(wall_window_drop_front);
    EXPECT_EQ(s32(body + cb::kWallEnd), 47);
}

// A previous point that alone carries more edges than the ring holds (a patched image) is not
// added at set-up: the ring stays empty, untouched, the car has no window to move, and one line says so.
TEST_F(WallWindow, SetUpRefusesAPreviousPointTooLargeForTheRing) {
    build({{{5.0f, 5.0f, 5.0f, 5.0f}, {60, 1, 1, 1}}});
    const uint32_t ring_start = body + cb::kWalls, ring_end = ring_start + cb::kWallSlots * cb::kWallBytes;
    for (uint32_t a = ring_start; a < ring_end; a += 4) recomp::store_u32(rdram, a, 0x5A5A5A5Au);
    recomp::store_u32(rdram, body + cb::kWallBackNode, section(0));  // what an earlier race left
    recomp::store_u32(rdram, body + cb::kWallFrontNode, section(0));
    testing::internal::CaptureStderr();
    place(0, 1, 0.0f);  // the previous point is point 0
    move(12.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s32(body + cb::kWallFirst), 0);
    EXPECT_EQ(s32(body + cb::kWallEnd), 0);
    EXPECT_EQ(load_u32(rdram, body + cb::kWallBackNode), 0u);
    EXPECT_EQ(load_u32(rdram, body + cb::kWallFrontNode), 0u);
    for (uint32_t a = ring_start; a < ring_end; a += 4) ASSERT_EQ(load_u32(rdram, a), 0x5A5A5A5Au) << std::hex << a;
    EXPECT_NE(log.find("[corrida]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[corrida]"), log.rfind("[corrida]")) << log;
}

TEST_F(WallWindow, RingOfTwentyEdgesAPointNeverReachesFifty) {
    std::vector<float> lengths(12, 3.0f);
    build({{lengths, std::vector<int>(12, 20)}});
    place(0, 5, 1.0f);
    EXPECT_EQ(ring().size(), 40u);  // set-up may hold only two of its three points
    for (int k = 0; k < 40; k++) {
        move(k < 25 ? 1.5f : -2.5f);
        const std::vector<int> held = ring();
        ASSERT_LE(held.size(), 49u) << k;
        ASSERT_TRUE(holds_window()) << k;
    }
}

}  // namespace
