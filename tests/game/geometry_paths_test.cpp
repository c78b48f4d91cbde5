// Relocation, point lists, path chains with their poses, and the nearest racing-path search, on a
// synthetic 16 x 8 rectangle of three chain nodes of four 4-unit segments each.
#include <gtest/gtest.h>

#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/geometry_data.h"
#include "game/kernel/geometry/path_records.h"
#include "game/race/relocation.h"
#include "game/race/surface_mesh.h"
#include "game/race/surface_tracker.h"
#include "game/race/track_locator.h"
#include "tests/game/geometry_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
using zrv::test::expect_vec3_eq;
using zrv::test::expect_vec3_near;

namespace {

constexpr uint32_t kBase = 0x80210000u;               // load base of the synthetic block
constexpr uint32_t kNodeOffsets[3] = {0x10, 0xB0, 0x150};  // none at offset 0, which relocation keeps null
constexpr uint32_t kPose = 0x80220000u, kPathOut = 0x80220100u;

class Paths : public zrv::test::GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        put_floats(geometry_data::hermite_tangent_constants, {0.0625f, 0.0f, 0.9375f, 1.0f, 0.0625f});
        put_vec3(geometry_data::camera_axis_constant, 0, 0, 1);
        put_floats(geometry_data::polyline_closed_limits, {0.01f, 0.01f});
    }

    uint32_t node(int k) const { return kBase + kNodeOffsets[k]; }

    // Lays the rectangle out with base-relative links and relocates every node (which measures it).
    void build_rectangle() {
        const float corners[3][5][2] = {{{0, 0}, {4, 0}, {8, 0}, {12, 0}, {16, 0}},
                                        {{16, 0}, {16, 4}, {16, 8}, {12, 8}, {8, 8}},
                                        {{8, 8}, {4, 8}, {0, 8}, {0, 4}, {0, 0}}};
        for (int k = 0; k < 3; k++) {
            const uint32_t n = node(k);
            recomp::store_u32(rdram, n + path_node::next, kNodeOffsets[(k + 1) % 3]);
            recomp::store_u32(rdram, n + path_node::prev, kNodeOffsets[(k + 2) % 3]);
            recomp::store_s32(rdram, n + path_node::n, 4);
            recomp::store_u32(rdram, n + path_node::extra_flag, k == 0 ? 1 : 0);
            recomp::store_u32(rdram, n + path_node::extra, k == 0 ? 0 : 0x1234);
            recomp::store_u32(rdram, n + path_node::link, 0);
            for (int p = 0; p < 5; p++) put_vec3(path_node_point(n, p), corners[k][p][0], corners[k][p][1], 0);
        }
        for (int k = 0; k < 3; k++) Call(rdram).arg(node(k)).arg(kBase).run(path_chain_node_relocate);
    }

    void pose_at(int k, int32_t segment, float t) {
        Call(rdram).arg(kPose).arg(node(k)).arg(static_cast<uint32_t>(segment)).arg_float_bits(t).run(path_chain_pose_at);
    }
    void expect_pose_on(int k, int32_t segment, float fraction) {
        EXPECT_EQ(recomp::load_u32(rdram, kPose + path_pose::path), node(k));
        EXPECT_EQ(recomp::load_s32(rdram, kPose + path_pose::segment), segment);
        EXPECT_EQ(recomp::load_f32(rdram, kPose + path_pose::fraction), fraction);
    }
};

TEST_F(Paths, RelocationAddsTheBaseOnceAndKeepsNullLinksNull) {
    recomp::store_u32(rdram, kPathOut, 0x40);
    recomp::store_u32(rdram, kPathOut + 4, 0);
    Call nonnull(rdram);
    nonnull.arg(kPathOut).arg(kBase).run(reloc_ptr_nonnull);
    EXPECT_EQ(nonnull.v0(), 0x40u);
    EXPECT_EQ(recomp::load_u32(rdram, kPathOut), kBase + 0x40);
    Call(rdram).arg(kPathOut + 4).arg(kBase).run(reloc_ptr_nonnull);
    EXPECT_EQ(recomp::load_u32(rdram, kPathOut + 4), 0u);
    Call(rdram).arg(kPathOut + 4).arg(kBase).run(reloc_ptr);
    EXPECT_EQ(recomp::load_u32(rdram, kPathOut + 4), kBase);  // a plain field turns 0 into the base
    recomp::store_u32(rdram, kPathOut, 0);
    recomp::store_u32(rdram, kPathOut + 4, 8);
    Call(rdram).arg(kPathOut).arg(kBase).run(reloc_ptr_pair_nonnull);
    EXPECT_EQ(recomp::load_u32(rdram, kPathOut), 0u);
    EXPECT_EQ(recomp::load_u32(rdram, kPathOut + 4), kBase + 8);
}

TEST_F(Paths, ChainNodesAreRelocatedAndMeasured) {
    build_rectangle();
    for (int k = 0; k < 3; k++) {
        const uint32_t n = node(k);
        EXPECT_EQ(path_node_next(rdram, n), node((k + 1) % 3));
        EXPECT_EQ(path_node_prev(rdram, n), node((k + 2) % 3));
        EXPECT_EQ(recomp::load_u32(rdram, n + path_node::link), 0u);
        EXPECT_EQ(recomp::load_f32(rdram, n + path_node::total_length), 16.0f);
        for (int p = 0; p < 5; p++) {
            EXPECT_EQ(path_segment_length(rdram, n, p), p < 4 ? 4.0f : 0.0f);
            EXPECT_EQ(recomp::load_f32(rdram, path_node_point(n, p) + path_point::along), 4.0f * p);
        }
    }
    EXPECT_EQ(recomp::load_u32(rdram, node(0) + path_node::extra), kBase);  // plain: 0 became the base
    EXPECT_EQ(recomp::load_u32(rdram, node(1) + path_node::extra), 0x1234u);  // flag clear: untouched
}

TEST_F(Paths, AdvancingWalksAcrossNodeLinksBothWays) {
    build_rectangle();
    // 2.5 node lengths (40) forward from a quarter into node 0's first segment: 41 of the 48 around.
    pose_at(0, 0, 0.25f);
    Call(rdram).arg(kPose).arg_float_bits(40.0f).run(path_chain_advance);
    expect_pose_on(2, 2, 0.25f);
    // And 2.5 node lengths back: 1 - 40 = -39, i.e. 9 around, node 0's third segment.
    pose_at(0, 0, 0.25f);
    Call(rdram).arg(kPose).arg_float_bits(-40.0f).run(path_chain_advance);
    expect_pose_on(0, 2, 0.25f);
    expect_vec3_eq(vec3_at(kPose + path_pose::position), 9, 0, 0);
    expect_vec3_eq(vec3_at(kPose + path_pose::matrix), 1, 0, 0);  // along the path, up = z
    expect_vec3_eq(vec3_at(kPose + 16), 0, 1, 0);
    // Ending exactly on a segment's end stays in that segment with fraction 1.
    pose_at(1, 3, 0.0f);
    Call(rdram).arg(kPose).arg_float_bits(4.0f).run(path_chain_advance);
    expect_pose_on(1, 3, 1.0f);
    // Backward from the first segment arrives at the previous node's last segment.
    pose_at(1, 0, 0.5f);
    Call(rdram).arg(kPose).arg_float_bits(-3.0f).run(path_chain_advance);
    expect_pose_on(0, 3, 0.75f);
}

TEST_F(Paths, HermiteSegmentsStartAtP0EndAtP1AndUseTheExactEndTangents) {
    const uint32_t block = 0x80230000u;
    put_vec3(block, 1, 2, 3);
    put_vec3(block + 12, 5, 6, 7);
    put_vec3(block + 24, -1, 0, 2);
    put_vec3(block + 36, 3, -2, 0);
    Call(rdram).arg(block).arg(kPathOut).arg_float_bits(0.0f).run(hermite_eval);
    expect_vec3_eq(vec3_at(kPathOut), 1, 2, 3);
    Call(rdram).arg(block).arg(kPathOut).arg_float_bits(1.0f).run(hermite_eval);
    expect_vec3_eq(vec3_at(kPathOut), 5, 6, 7);
    Call(rdram).arg(block).arg(kPathOut).arg_float_bits(0.0f).run(hermite_tangent);
    expect_vec3_eq(vec3_at(kPathOut), -1, 0, 2);
    Call(rdram).arg(block).arg(kPathOut).arg_float_bits(1.0f).run(hermite_tangent);
    expect_vec3_eq(vec3_at(kPathOut), 3, -2, 0);
    // In the middle: the difference of the curve points at t + K4 and t - K0.
    Call(rdram).arg(block).arg(kPathOut).arg_float_bits(0.5f).run(hermite_tangent);
    const uint32_t ahead = kPathOut + 16, behind = kPathOut + 32;
    Call(rdram).arg(block).arg(ahead).arg_float_bits(0.5625f).run(hermite_eval);
    Call(rdram).arg(block).arg(behind).arg_float_bits(0.4375f).run(hermite_eval);
    const Vec3 a = vec3_at(ahead), b = vec3_at(behind);
    expect_vec3_eq(vec3_at(kPathOut), a.x - b.x, a.y - b.y, a.z - b.z);
}

TEST_F(Paths, PreparingAPointListAppliesItsFlags) {
    const uint32_t record = 0x80230000u, list_offset = 0x100;
    const uint32_t list = kBase + list_offset;
    const float xs[6] = {0, 1, 3, 6, 10, 15};  // segment lengths 1 to 5
    const struct {
        uint32_t flags;
        float divisor;
        int32_t n_after;
        float stored;
    } cases[] = {{0x1000, 2, 5, 7.5f}, {0x1200, 2, 4, 5.0f}, {0x1040, 2, 5, 1.5f}, {0x1000, 0, 5, 0.0f}, {0x0200, 2, 5, 2.0f}};
    for (const auto& c : cases) {
        recomp::store_s32(rdram, list + point_list::n, 5);
        for (int k = 0; k < 6; k++) put_vec3(point_list::point(list, k), xs[k], 0, 0);
        recomp::store_u32(rdram, record + path_record::flags, c.flags);
        recomp::store_u32(rdram, record + path_record::list, list_offset);
        recomp::store_f32(rdram, record + path_record::rate, c.divisor);
        Call(rdram).arg(record).arg(kBase).run(path_prepare);
        EXPECT_EQ(recomp::load_s32(rdram, list + point_list::n), c.n_after) << c.flags;
        EXPECT_EQ(recomp::load_f32(rdram, record + path_record::rate), c.stored) << c.flags;
        EXPECT_EQ(recomp::load_u32(rdram, record + path_record::list), c.flags & 0x1000 ? list : list_offset);
    }
    // The dropped point keeps its measured length in the point before it.
    EXPECT_EQ(recomp::load_f32(rdram, point_list::point(list, 4) + point_list::point_length), 5.0f);
}

TEST_F(Paths, PolylinePoseTakesTheLastSegmentAsPreviousOnAClosedList) {
    const uint32_t list = 0x80230000u;
    const float square[5][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    recomp::store_s32(rdram, list + point_list::n, 4);
    for (int k = 0; k < 5; k++) put_vec3(point_list::point(list, k), square[k][0], square[k][1], 0);
    Call(rdram).arg(list).run(path_measure_segments);
    auto pose = [&](int32_t i, float t, int32_t first, int32_t last) {
        Call(rdram).arg(kPose).arg(list).arg(static_cast<uint32_t>(i)).arg_float_bits(t).arg(static_cast<uint32_t>(first))
            .arg(static_cast<uint32_t>(last)).run(polyline_pose_at);
    };
    // Within the list: the start tangent averages the closing segment (0, -1) with (1, 0).
    pose(0, 0.0f, 0, -1);
    expect_vec3_eq(vec3_at(kPose + path_pose::position), 0, 0, 0);
    expect_vec3_near(vec3_at(kPose + path_pose::matrix), 0.70710678f, -0.70710678f, 0);
    EXPECT_EQ(recomp::load_u32(rdram, kPose + path_pose::path), list);
    // Open (the last point moved away): the start tangent is the segment's own direction.
    put_vec3(point_list::point(list, 4), 0, 1, 0);
    pose(0, 0.0f, 0, -1);
    expect_vec3_eq(vec3_at(kPose + path_pose::position), 0, 0, 0);
    expect_vec3_eq(vec3_at(kPose + path_pose::matrix), 1, 0, 0);
    // The same start with a range that begins before it: the previous point of the range counts.
    pose(1, 0.0f, 0, 3);
    expect_vec3_eq(vec3_at(kPose + path_pose::position), 4, 0, 0);
    expect_vec3_near(vec3_at(kPose + path_pose::matrix), 0.70710678f, 0.70710678f, 0);
    EXPECT_EQ(recomp::load_s32(rdram, kPose + path_pose::segment), 1);
    EXPECT_EQ(recomp::load_f32(rdram, kPose + path_pose::fraction), 0.0f);
}

// ---- Nearest racing-path search ----

constexpr uint32_t kPoint = 0x80224000u;
constexpr uint32_t kResultNode = 0x80224010u, kResultIndex = 0x80224014u, kResultAlong = 0x80224018u;
constexpr uint32_t kResultPoint = 0x80224020u;

class PathSearch : public Paths {
protected:
    void search(int start_node, int32_t start_index, float x, float y) {
        put_vec3(kPoint, x, y, 0);
        for (unsigned s = 0; s < 8; s++) recomp::store_u32(rdram, geometry_data::path_search_nodes + 4 * s, 0xDEAD);
        Call(rdram).arg(kPoint).arg(node(start_node)).arg(static_cast<uint32_t>(start_index)).arg(kResultNode)
            .arg(kResultIndex).arg(kResultAlong).arg(kResultPoint).run(path_search_nearest);
    }
    void expect_result(int k, int32_t index, float along, float x, float y) {
        EXPECT_EQ(recomp::load_u32(rdram, kResultNode), node(k));
        EXPECT_EQ(recomp::load_s32(rdram, kResultIndex), index);
        EXPECT_NEAR(recomp::load_f32(rdram, kResultAlong), along, 1e-5f);
        expect_vec3_near(vec3_at(kResultPoint), x, y, 0);
    }
    uint32_t visited_node(unsigned slot) const {
        return recomp::load_u32(rdram, geometry_data::path_search_nodes + 4 * slot);
    }
    int32_t visited_index(unsigned slot) const {
        return recomp::load_s32(rdram, geometry_data::path_search_indices + 4 * slot);
    }
};

TEST_F(PathSearch, APointBesideTheStartSegmentNeedsOneProjection) {
    build_rectangle();
    search(0, 1, 6, -1);
    expect_result(0, 1, 2.0f, 6, 0);
    EXPECT_EQ(visited_node(1), 0xDEADu);
    // Exactly on point A: distance 0, along 0, the point itself.
    search(0, 1, 4, 0);
    expect_result(0, 1, 0.0f, 4, 0);
}

TEST_F(PathSearch, APointBeforeTheStartWalksBackAcrossTheNodeLink) {
    build_rectangle();
    search(1, 1, 13, -1);
    // Two steps back: node 1 segment 0, then node 0's last segment, whose mitred span holds the point.
    EXPECT_EQ(visited_node(1), node(1));
    EXPECT_EQ(visited_index(1), 0);
    EXPECT_EQ(visited_node(2), node(0));
    EXPECT_EQ(visited_index(2), 3);
    expect_result(0, 3, 0.8f, 12.8f, 0);
}

TEST_F(PathSearch, ASegmentReportingThePointBeyondItTurnsTheWalkForwardFromTheStart) {
    build_rectangle();
    // Before node 0's last segment, beyond the one before it: the walk restarts forward round the
    // corner and stops on the top side.
    search(0, 3, 13, 10);
    EXPECT_EQ(visited_node(1), node(1));
    EXPECT_EQ(visited_index(1), 0);
    EXPECT_EQ(visited_node(3), node(1));
    EXPECT_EQ(visited_index(3), 2);
    expect_result(1, 2, 4.0f / 1.2f, 16 - 4.0f / 1.2f, 8);
}

TEST_F(PathSearch, ASecondChangeOfDirectionEndsTheSearchAndTheFirstOfEqualDistancesStays) {
    build_rectangle();
    // Inside the rectangle above node 0's second segment: before it, beyond the first segment (the walk
    // turns forward), before the third (a second turn: the search ends). The start segment's A and the
    // first segment's B are the same point, so both report sqrt(40); the start segment, seen first, stays.
    search(0, 1, 2, 6);
    EXPECT_EQ(visited_node(1), node(0));
    EXPECT_EQ(visited_index(1), 2);
    EXPECT_EQ(visited_node(2), 0xDEADu);
    expect_result(0, 1, 0.0f, 4, 0);
}

constexpr uint32_t kTrackData = 0x80250000u, kNodeTable = 0x80250100u;
constexpr uint32_t kLocator = 0x80260000u, kTriangle = 0x80260100u, kSection = 0x80260200u;
constexpr uint32_t kVertices = 0x80260300u, kVertexRefs = 0x80260400u;

class TrackLocator : public PathSearch {
protected:
    void build_track() {
        build_rectangle();
        recomp::store_u32(rdram, track_state::kAddress, kTrackData);
        recomp::store_u32(rdram, kTrackData + track_data::path_nodes, kNodeTable);
        const uint32_t nodes[4] = {node(0), node(1), node(2), 0};
        for (int k = 0; k < 4; k++) recomp::store_u32(rdram, kNodeTable + 4 * k, nodes[k]);
        recomp::store_u32(rdram, kLocator + surface_tracker::kTriangle, kTriangle);
        recomp::store_u32(rdram, kLocator + surface_tracker::kSection, kSection);
        recomp::store_u32(rdram, kSection + surface_section::kVertices, kVertices);
        recomp::store_u32(rdram, kSection + surface_section::kVertexRefs, kVertexRefs);
        const uint16_t references[3][2] = {{0, 1}, {surface_vertex::kByLayout, 1}, {3, 0}};
        for (int k = 0; k < 3; k++) {
            const uint32_t v = kVertices + surface_vertex::kBytes * k;
            recomp::store_u16(rdram, v + surface_vertex::kPathNode, references[k][0]);
            recomp::store_u16(rdram, v + surface_vertex::kSegment, references[k][1]);
        }
        recomp::store_u16(rdram, kVertexRefs + vertex_ref::kBytes + vertex_ref::kPathNode, 2);
        recomp::store_u16(rdram, kVertexRefs + vertex_ref::kBytes + vertex_ref::kSegment, 0);
        recomp::store_u32(rdram, kResultNode, 0xAAAA);
    }
    // The tracker's triangle has `vertex` as its first corner.
    uint32_t find(uint16_t vertex, float x, float y) {
        recomp::store_u16(rdram, kTriangle + surface_triangle::kCorners, vertex);
        put_vec3(kLocator + surface_tracker::kSurfacePoint, x, y, 0);
        Call call(rdram);
        call.arg(kLocator).arg(kResultNode).arg(kResultAlong).arg(kResultIndex).arg(kResultPoint).run(path_find_nearest);
        return call.v0();
    }
};

TEST_F(TrackLocator, TheFirstVertexNamesTheStartSegmentDirectlyOrThroughTheLayoutTable) {
    build_track();
    EXPECT_EQ(find(0, 6, -1), 1u);
    expect_result(0, 1, 2.0f, 6, 0);
    EXPECT_EQ(find(1, 6, 9), 1u);  // 0xFFFF: layout entry 1 names node 2, segment 0
    expect_result(2, 0, 2.0f, 6, 8);
}

TEST_F(TrackLocator, NoTriangleOrNoPathNodeFindsNothingAndWritesNothing) {
    build_track();
    recomp::store_u32(rdram, kLocator + surface_tracker::kTriangle, 0);
    EXPECT_EQ(find(0, 6, -1), 0u);
    EXPECT_EQ(recomp::load_u32(rdram, kResultNode), 0xAAAAu);
    recomp::store_u32(rdram, kLocator + surface_tracker::kTriangle, kTriangle);
    EXPECT_EQ(find(2, 6, -1), 0u);  // the node table has no node 3
    EXPECT_EQ(recomp::load_u32(rdram, kResultNode), 0xAAAAu);
}

}  // namespace
