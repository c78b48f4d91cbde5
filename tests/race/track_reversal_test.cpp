// Track reversal and the section chain's measurement on a hand-built TrackData with every kind of
// part: a collision-mesh section with layout-dependent references, a chain of three sections, racing
// lines (a ring of one among them), a path that turns with the track and one that does not, markers,
// shots and the two start grids.
#include <gtest/gtest.h>

#include <vector>

#include "common/game_memory.h"
#include "game/kernel/geometry/path_records.h"
#include "game/kernel/math_types.h"
#include "game/race/race_progress.h"
#include "game/race/surface_mesh.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/race/track_state.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_u16;
using recomp::store_u32;
using zrv::test::Call;

namespace {

constexpr uint32_t kT = 0x80200000u;  // TrackData
// The structures below all start inside this range, so one sweep over it can clear the model or
// take a snapshot of it.
constexpr uint32_t kTrackBytes = 0x2000;
constexpr uint32_t kMesh0 = kT + 0x1100, kVertices = kT + 0x1200, kVertexRefs = kT + 0x1300;
constexpr uint32_t kS1 = kT + 0x1400, kS2 = kT + 0x1600, kS3 = kT + 0x1800;
constexpr uint32_t kN0 = kT + 0x1A00, kN1 = kT + 0x1A40, kN2 = kT + 0x1A80, kN3 = kT + 0x1AC0;
constexpr uint32_t kPath0 = kT + 0x1B00, kPath1 = kT + 0x1B20, kList0 = kT + 0x1B40, kList1 = kT + 0x1C00;
constexpr uint32_t kK0 = kT + 0x1D00, kK1 = kT + 0x1D30, kK2 = kT + 0x1D60;
constexpr uint32_t kShots = kT + 0x1E00;

// Builds the same model afresh for each test and measures its section chain, so a test starts with
// valid start distances. The helpers write raw records through the game's own offsets, and the
// values differ from point to point so that a reversed order shows.
class TrackReversal : public ::testing::Test {
protected:
    TrackReversal() : rdram(mem.rdram()) {}
    void SetUp() override {
        zrv::test::set_game_float_mode();
        store_u32(rdram, track_state::kAddress + track_state::kData, kT);
        // Layout 1 selects the second reference of a shot and bit 1 of its exclusion mask; the
        // shots built below rely on both.
        store_u32(rdram, track_state::kAddress + track_state::kLayout, 1);
        build();
    }
    // A reference is two halfwords: the section's index in the item list, then the segment within
    // that section.
    void ref(uint32_t at, uint16_t section, uint16_t segment) {
        store_u16(rdram, at, section);
        store_u16(rdram, at + 2, segment);
    }
    std::pair<uint16_t, uint16_t> ref_at(uint32_t at) const { return {load_u16(rdram, at), load_u16(rdram, at + 2)}; }
    // The chain head is passed apart from the list because the two are independent: a part can
    // have a head with no items, or items with no chain.
    void part(uint32_t table, uint32_t items, std::vector<uint32_t> list, uint32_t head = 0) {
        store_u32(rdram, table + track_part::kItems, items);
        store_u32(rdram, table + track_part::kItemCount, static_cast<uint32_t>(list.size()));
        for (size_t i = 0; i < list.size(); i++) store_u32(rdram, items + 4 * static_cast<uint32_t>(i), list[i]);
        store_u32(rdram, table + track_part::kChainHead, head);
    }
    // Word 0 is the next link and word 4 the previous one. The modulo closes the ring, and adding
    // the size before subtracting 1 keeps index 0 from wrapping below zero. A single item ends up
    // linked to itself both ways.
    void ring(const std::vector<uint32_t>& items) {
        for (size_t i = 0; i < items.size(); i++) {
            store_u32(rdram, items[i] + 0, items[(i + 1) % items.size()]);
            store_u32(rdram, items[i] + 4, items[(i + items.size() - 1) % items.size()]);
        }
    }
    // Section with n segments: point p at (10 s + p, p * p, s), segment values wall 100 + p, view 200 + p.
    void section(uint32_t s, uint32_t at, int32_t n) {
        // A section of n segments has n + 1 points, hence the inclusive loop. For s = 3, point 2
        // lies at (32, 4, 3).
        recomp::store_s32(rdram, at + path_node::n, n);
        for (int32_t p = 0; p <= n; p++) {
            const uint32_t point = path_node_point(at, p);
            store_vec3(rdram, point, {static_cast<float>(10 * s + static_cast<uint32_t>(p)), static_cast<float>(p * p), static_cast<float>(s)});
            // Wall and view values belong to the segment that starts at the point, so the one on
            // point n belongs to no segment.
            store_u16(rdram, point + path_point::wall_list, static_cast<uint16_t>(100 + p));
            store_u16(rdram, point + path_point::view_set, static_cast<uint16_t>(200 + p));
        }
    }
    void line_node(uint32_t at, int32_t n, float speed, float other) {
        recomp::store_s32(rdram, at + racing_line_node::kSegments, n);
        recomp::store_f32(rdram, at + racing_line_node::kSpeed, speed);
        recomp::store_f32(rdram, at + racing_line_node::kOther, other);
        // One coordinate rises while the other falls: speed 5 and other 7 with two segments give
        // (5, 7), (6, 6), (7, 5).
        for (int32_t p = 0; p <= n; p++) store_vec2(rdram, at + racing_line_node::kPoints + 8 * static_cast<uint32_t>(p), {speed + p, other - p});
    }
    void point_list(uint32_t at, int32_t n) {
        recomp::store_s32(rdram, at + point_list::n, n);
        for (int32_t p = 0; p <= n; p++) {
            const uint32_t point = point_list::point(at, p);
            store_vec3(rdram, point, {static_cast<float>(p), 1.0f, 2.0f});
            // Lengths are 0.5, 1.5, 2.5 and so on, distinct so that a test can tell which segment
            // a length came from.
            recomp::store_f32(rdram, point + point_list::point_length, 0.5f + p);
        }
    }

    void build() {
        namespace td = track_data;
        for (uint32_t a = 0; a < kTrackBytes; a += 4) store_u32(rdram, kT + a, 0);
        // The null second item stands for an empty slot, which the reversal has to step over.
        part(kT + td::kSurfaceParts, kT + 0x1000, {kMesh0, 0});
        store_u32(rdram, kMesh0 + surface_section::kVertices, kVertices);
        recomp::store_s32(rdram, kMesh0 + surface_section::kVertexCount, 3);
        // Vertices are 20 bytes apart with the reference at 0x10. Section 0xFFFF marks a vertex
        // whose reference depends on the layout and is kept in the separate table filled below.
        ref(kVertices + 0 * 20 + 0x10, 0, 1);
        ref(kVertices + 1 * 20 + 0x10, 0xFFFF, 0);
        ref(kVertices + 2 * 20 + 0x10, 2, 9);
        store_u32(rdram, kMesh0 + surface_section::kVertexRefs, kVertexRefs);
        recomp::store_s32(rdram, kMesh0 + surface_section::kVertexRefCount, 2);
        ref(kVertexRefs, 1, 0);
        ref(kVertexRefs + 4, 2, 3);

        // Index 7 names the third section again after four null slots. A walk over the list meets
        // that section twice, while the ring holds it once; reversing it twice would undo the
        // work.
        part(kT + td::kSectionParts, kT + 0x1010, {kS1, kS2, kS3, 0, 0, 0, 0, kS3}, kS1);
        section(1, kS1, 4);
        section(2, kS2, 3);
        section(3, kS3, 10);
        ring({kS1, kS2, kS3});

        part(kT + td::kRacingLineParts, kT + 0x1040, {kN0}, kN0);
        ring({kN0});
        line_node(kN0, 2, 5.0f, 7.0f);
        // Racing line headers follow one another at 0x18 bytes. This second line has two nodes
        // where the first has one, so an exchange of the two tables is visible.
        part(kT + td::kRacingLineParts + 0x18, kT + 0x1048, {kN1, kN2}, kN1);
        ring({kN1, kN2});
        line_node(kN1, 1, 1.0f, 2.0f);
        line_node(kN2, 3, 3.0f, 4.0f);
        part(kT + td::kRacingLineParts + 0x30, kT + 0x1050, {}, kN3);  // count 0, a head all the same
        ring({kN3});
        line_node(kN3, 2, 8.0f, 9.0f);

        // Both paths have a point list, but the flag is set on the first alone, and it is the flag
        // that decides whether a path turns with the track.
        part(kT + td::kPathParts, kT + 0x1060, {kPath0, kPath1, 0});
        store_u32(rdram, kPath0 + path_record::flags, path_record::has_list);
        store_u32(rdram, kPath0 + path_record::list, kList0);
        point_list(kList0, 3);
        store_u32(rdram, kPath1 + path_record::list, kList1);
        point_list(kList1, 2);

        store_u32(rdram, kT + td::kMarkerList, kK0);
        ring({kK0, kK1, kK2});
        for (uint32_t k : {kK0, kK1, kK2}) {
            // The x values 1 and 2 tell the two line points apart, and the low address bits give
            // each marker its own coordinates.
            store_vec3(rdram, k + track_marker::kP0, {1.0f, static_cast<float>(k & 0xFFF), 0.0f});
            store_vec3(rdram, k + track_marker::kP1, {2.0f, 0.0f, static_cast<float>(k & 0xFFF)});
        }

        store_u32(rdram, kT + td::kShotList, kShots);
        store_u32(rdram, kT + td::kShotList + 4, 3);
        for (uint32_t i = 0; i < 3; i++) {
            const uint32_t shot = kShots + track_shot::kBytes * i;
            store_u32(rdram, shot, 0x5000 + i);
            // One reference per layout: slot 0 leads into the section at index 2, slot 1 into the
            // one at index 1. Under layout 1 the reversal may touch slot 1 alone.
            ref(shot + track_shot::kRefs + 4 * 0, 2, static_cast<uint16_t>(i));
            ref(shot + track_shot::kRefs + 4 * 1, 1, static_cast<uint16_t>(i));
            // 0x0002 excludes the middle shot from layout 1; 0x0001 excludes the other two from
            // layout 0, so they exist here.
            store_u16(rdram, shot + track_shot::kExcludedLayouts, i == 1 ? 0x0002 : 0x0001);
        }
        // The two grids lie back to back. Multiples of 0.25 are exact in a float, so the exchange
        // can be checked for equality.
        for (uint32_t k = 0; k < 2 * track_data::kStartGridBytes; k += 4) recomp::store_f32(rdram, kT + td::kStartGrid + k, 0.25f * k);
        // Measuring comes last because it needs the points and the ring. It also puts the
        // distances into the snapshot, without which a double toggle would differ from it by the
        // freshly measured values.
        Call(rdram).arg(kT + td::kSectionParts).run(section_chain_measure);
    }
    // Raw words rather than floats, so the comparison is bit for bit and covers links, counts and
    // coordinates alike.
    std::vector<uint32_t> words() const {
        std::vector<uint32_t> w;
        for (uint32_t a = 0; a < kTrackBytes; a += 4) w.push_back(load_u32(rdram, kT + a));
        return w;
    }

    // Must stay declared before rdram: members are initialised in declaration order, and the
    // constructor takes rdram from mem.
    zrv::test::GameMemory mem;
    uint8_t* rdram;
};

TEST_F(TrackReversal, SectionPointsPairEndsAndSegmentValues) {
    struct Case {
        uint32_t section;
        int32_t n;
    };
    // Four and three segments cover both parities: with n = 4 the middle point stays in place,
    // with n = 3 the middle segment does.
    for (const Case c : {Case{kS1, 4}, Case{kS2, 3}}) {
        std::vector<Vec3> before;
        for (int32_t p = 0; p <= c.n; p++) before.push_back(load_vec3(rdram, path_node_point(c.section, p)));
        Call(rdram).arg(c.section).run(section_reverse_points);
        for (int32_t p = 0; p <= c.n; p++) {
            const uint32_t point = path_node_point(c.section, p);
            EXPECT_EQ(load_vec3(rdram, point).x, before[static_cast<size_t>(c.n - p)].x) << c.n << " " << p;
            // The last point starts no segment, so its two values are checked separately after the
            // loop.
            if (p == c.n) continue;
            // Segment p takes the values of old segment n - 1 - p, one less than the index used
            // for points. With n = 4 the wall values become 103, 102, 101, 100.
            EXPECT_EQ(load_u16(rdram, point + path_point::wall_list), 100 + c.n - 1 - p) << c.n << " " << p;
            EXPECT_EQ(load_u16(rdram, point + path_point::view_set), 200 + c.n - 1 - p) << c.n << " " << p;
        }
        // The last point's segment values are not the segments' and stay.
        EXPECT_EQ(load_u16(rdram, path_node_point(c.section, c.n) + path_point::wall_list), 100 + c.n);
    }
}

TEST_F(TrackReversal, ChainMeasureGivesStartDistancesAndTheLapLength) {
    const uint32_t table = kT + track_data::kSectionParts;
    // Two straight sections of lengths 10 and 20.
    section(0, kS1, 1);
    section(0, kS2, 1);
    store_vec3(rdram, path_node_point(kS1, 1), {10.0f, 0.0f, 0.0f});
    store_vec3(rdram, path_node_point(kS2, 0), {0.0f, 0.0f, 0.0f});
    store_vec3(rdram, path_node_point(kS2, 1), {0.0f, 20.0f, 0.0f});
    store_vec3(rdram, path_node_point(kS1, 0), {0.0f, 0.0f, 0.0f});
    // The new ring leaves the third section out, so its length must not enter the total.
    ring({kS1, kS2});
    Call(rdram).arg(table).run(section_chain_measure);
    EXPECT_EQ(recomp::load_f32(rdram, kS1 + path_node::start_distance), 0.0f);
    // The second section starts at 10, the length of the first. The gap between the end of one at
    // (10, 0, 0) and the start of the next at the origin is not counted, or the lap would be 40.
    EXPECT_EQ(recomp::load_f32(rdram, kS2 + path_node::start_distance), 10.0f);
    EXPECT_EQ(recomp::load_f32(rdram, table + track_part::kChainLength), 30.0f);
    // With no chain the lap length becomes 1 rather than 0.
    store_u32(rdram, table + track_part::kChainHead, 0);
    Call(rdram).arg(table).run(section_chain_measure);
    EXPECT_EQ(recomp::load_f32(rdram, table + track_part::kChainLength), 1.0f);
}

TEST_F(TrackReversal, ReversesEveryPartOnceAndTogglingTwiceRestoresEverything) {
    namespace td = track_data;
    // Taken after the fixture's measurement and before the first toggle; this is the state that
    // two toggles must give back.
    const std::vector<uint32_t> before = words();
    const uint32_t state = track_state::kAddress;
    Call(rdram).arg(state).run(track_toggle_reverse);
    EXPECT_EQ(recomp::load_s32(rdram, state + track_state::kReversed), 1);

    // Chain S1 -> S2 -> S3 with head S1 drives S3, S2, S1.
    EXPECT_EQ(load_u32(rdram, kT + td::kSectionHead), kS3);
    EXPECT_EQ(load_u32(rdram, kS3), kS2);
    EXPECT_EQ(load_u32(rdram, kS2), kS1);
    EXPECT_EQ(load_u32(rdram, kS1), kS3);
    EXPECT_EQ(recomp::load_f32(rdram, kS3 + path_node::start_distance), 0.0f);
    // References: (0, 1) into 4 segments -> (0, 2); (2, 9) into 10 -> (2, 0); by-layout ones stay;
    // the layout table's (1, 0) into 3 -> (1, 2), (2, 3) -> (2, 6).
    EXPECT_EQ(ref_at(kVertices + 0x10), (std::pair<uint16_t, uint16_t>{0, 2}));
    EXPECT_EQ(ref_at(kVertices + 20 + 0x10), (std::pair<uint16_t, uint16_t>{0xFFFF, 0}));
    EXPECT_EQ(ref_at(kVertices + 40 + 0x10), (std::pair<uint16_t, uint16_t>{2, 0}));
    EXPECT_EQ(ref_at(kVertexRefs), (std::pair<uint16_t, uint16_t>{1, 2}));
    EXPECT_EQ(ref_at(kVertexRefs + 4), (std::pair<uint16_t, uint16_t>{2, 6}));
    // Racing lines 0 and 1 exchanged their tables; the ring of one is still itself; count 0 is left.
    EXPECT_EQ(load_u32(rdram, kT + td::kRacingLineParts + track_part::kChainHead), kN2);
    // The single node moves to table 1, while table 0 receives the ring of two. Its head is now
    // the second node, since a reversed chain starts at the old head's predecessor.
    EXPECT_EQ(load_u32(rdram, kT + td::kRacingLineParts + 0x18 + track_part::kChainHead), kN0);
    EXPECT_EQ(load_u32(rdram, kN0), kN0);
    EXPECT_EQ(load_u32(rdram, kN0 + 4), kN0);
    // Besides the order of the points, speed and other change places within a node: 5 and 7 become
    // 7 and 5.
    EXPECT_EQ(recomp::load_f32(rdram, kN0 + racing_line_node::kSpeed), 7.0f);
    // The item count governs here, not the head: with count 0 the node keeps its speed of 8.
    EXPECT_EQ(recomp::load_f32(rdram, kN3 + racing_line_node::kSpeed), 8.0f);
    // Only the path that follows the track turns.
    EXPECT_EQ(recomp::load_f32(rdram, point_list::point(kList0, 0)), 3.0f);
    // Point 0 takes the position of old point 3 but the length of old segment 2, 0.5 + 2 = 2.5,
    // because a length belongs to a segment.
    EXPECT_EQ(recomp::load_f32(rdram, point_list::point(kList0, 0) + point_list::point_length), 2.5f);
    EXPECT_EQ(recomp::load_f32(rdram, point_list::point(kList1, 0)), 0.0f);
    // Markers: the head stays, links and line points exchanged.
    EXPECT_EQ(load_u32(rdram, kT + td::kMarkerList), kK0);
    // The first marker's next was the second; it is now the third, formerly its previous.
    EXPECT_EQ(load_u32(rdram, kK0 + track_marker::kNext), kK2);
    EXPECT_EQ(recomp::load_f32(rdram, kK1 + track_marker::kP0), 2.0f);
    // Shots in the other order; the layout's references of those that exist in layout 1 reversed.
    EXPECT_EQ(load_u32(rdram, kShots), 0x5002u);
    // This shot was the last one. Section index 1 has three segments, so segment 2 becomes 3 - 1 -
    // 2 = 0.
    EXPECT_EQ(ref_at(kShots + track_shot::kRefs + 4), (std::pair<uint16_t, uint16_t>{1, 0}));  // was (1, 2)
    EXPECT_EQ(ref_at(kShots + track_shot::kBytes + track_shot::kRefs + 4), (std::pair<uint16_t, uint16_t>{1, 1}));  // excluded
    // Turned as well, this reference would read (2, 7), since section index 2 has ten segments.
    EXPECT_EQ(ref_at(kShots + track_shot::kRefs), (std::pair<uint16_t, uint16_t>{2, 2}));  // other layout: as it was
    // The start grids exchanged.
    EXPECT_EQ(recomp::load_f32(rdram, kT + td::kStartGrid), 0.25f * track_data::kStartGridBytes);

    // The second toggle starts from the reversed model, so it must undo the links, heads,
    // exchanged tables and measured distances alike.
    Call(rdram).arg(state).run(track_toggle_reverse);
    EXPECT_EQ(recomp::load_s32(rdram, state + track_state::kReversed), 0);
    const std::vector<uint32_t> after = words();
    // A mismatch prints the address of the differing word in hexadecimal, which can be matched
    // with the constants at the top to find the structure.
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(after[i], before[i]) << std::hex << kT + 4 * i;
}

}  // namespace
