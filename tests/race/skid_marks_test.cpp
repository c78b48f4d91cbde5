// The skid-mark pool and the track's runtime reset on plain game memory: node windows, strips of
// quads, the retire ring, the stretch limit and the colour table.
#include <gtest/gtest.h>

#include <vector>

#include "common/game_memory.h"
#include "game/career/game_tables.h"
#include "game/kernel/math_types.h"
#include "game/race/race_globals.h"
#include "game/race/skid_marks.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_s32;
using recomp::store_u32;
using zrv::test::Call;

namespace {

namespace sn = skid_node;
namespace sq = skid_quad;
constexpr uint32_t kSkidPool = kSkidMarkPool;
constexpr uint32_t kSkidPoints = 0x80300000u;  // four Vec3
// A nonzero track makes the colour lookup depend on the index: def_colour(k) lies two whole track
// definitions past the table's start, so code that ignored the index would read other words.
constexpr int32_t kSkidTrack = 2;

// Each test starts from a freshly initialised pool and drives the game functions through Call,
// with arguments in the game's order: pool, points, node, then the quad's values. Results come
// back in v0 as game addresses, 0 standing for no node.
class SkidMarks : public ::testing::Test {
protected:
    SkidMarks() : rdram(mem.rdram()) {}
    void SetUp() override {
        zrv::test::set_game_float_mode();
        // The track index and its eight colours have to be in memory before skid_pool_init, which
        // builds the pool's colour table from them. Each colour gets its own top byte, k + 1, so
        // an entry in the table shows which kind it came from: kind 3 gives 0x04.
        store_s32(rdram, race_globals::kTrackIndex, kSkidTrack);
        for (uint32_t k = 0; k < 8; k++) store_u32(rdram, def_colour(k), (k + 1) << 24 | 0x00AA0000u);
        Call(rdram).arg(kSkidPool).run(skid_pool_init);
    }
    static uint32_t def_colour(uint32_t k) {
        return game_tables::kTrackDefs + track_def::kBytes * kSkidTrack + track_def::kSkidColours + 4 * k;
    }
    int32_t s32(uint32_t a) const { return load_s32(rdram, a); }
    uint32_t take() { return Call(rdram).arg(kSkidPool).run(skid_node_take).v0(); }
    void points(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3) {
        const Vec3 p[4] = {p0, p1, p2, p3};
        for (uint32_t k = 0; k < 4; k++) store_vec3(rdram, kSkidPoints + 12 * k, p[k]);
    }
    // A quad across x = a .. b at y = y (p0, p2 on y, p1, p3 on y + 1).
    uint32_t quad(recomp::recomp_func_t* fn, uint32_t node, float a, float b, float y = 0.0f, int32_t intensity = 160,
                  int32_t previous = 32, int32_t kind = 3) {
        // p0 and p1 form the start edge, p2 and p3 the end edge. A following quad whose a equals
        // this one's b, at the same y, therefore starts exactly on the old end edge, which is what
        // makes it a continuation. The default intensities 160 and 32 become colour levels 10 and
        // 2, a sixteenth of each.
        points({a, y, 0.0f}, {a, y + 1.0f, 0.0f}, {b, y, 0.0f}, {b, y + 1.0f, 0.0f});
        return Call(rdram).arg(kSkidPool).arg(kSkidPoints).arg(node).arg(static_cast<uint32_t>(intensity)).arg(static_cast<uint32_t>(previous))
            .arg(static_cast<uint32_t>(kind)).run(fn).v0();
    }
    uint32_t add(uint32_t node, float a, float b, float y = 0.0f) { return quad(skid_add_quad, node, a, b, y); }
    int32_t corner(uint32_t node, int32_t q, uint32_t field) const {
        // The fields are signed 16-bit values, and the sign extension matters for kLength, which
        // the tests expect to be negative.
        return load_s16(rdram, node + sn::kQuads + sq::kBytes * static_cast<uint32_t>(q) + field);
    }
    void set_origin(uint32_t node, int32_t x_units) {
        // The origin is 16.16 fixed point while x_units counts thirty-seconds of a unit, so one
        // step is 65536 / 32 = 2048, a shift by 11.
        store_s32(rdram, node + sn::kOrigin, x_units << 11);
        store_s32(rdram, node + sn::kOrigin + 4, 0);
        store_s32(rdram, node + sn::kOrigin + 8, 0);
    }

    // mem has to stay declared before rdram: members are initialised in declaration order, and the
    // constructor takes rdram from mem.
    zrv::test::GameMemory mem;
    uint8_t* rdram;
};

TEST_F(SkidMarks, PoolStartsWithEveryNodeFreeAndTheTracksColoursUnderAnAlphaRamp) {
    EXPECT_EQ(s32(kSkidPool + skid_pool::kRingHead), 0);
    EXPECT_EQ(s32(kSkidPool + skid_pool::kRingCount), 48);
    const uint32_t node = skid_pool_node(kSkidPool, 5);
    EXPECT_EQ(load_u32(rdram, kSkidPool + skid_pool::kRing + 4 * 5), node);
    // The node's pointers lead back into the node itself, first pair to vertex array to vertices,
    // so they hold only for a node at this address. The colour array instead points to the start
    // of the pool, where the table shared by the nodes lies.
    EXPECT_EQ(load_u32(rdram, node + sn::kFirstPair), node + sn::kVertexArray);
    EXPECT_EQ(load_u32(rdram, node + sn::kVertexArray), node + sn::kVertices);
    EXPECT_EQ(load_u32(rdram, node + sn::kBlockArray), node + sn::kBlock);
    EXPECT_EQ(s32(node + sn::kBlockCount), 1);
    EXPECT_EQ(load_u32(rdram, node + sn::kColourArray), kSkidPool);
    EXPECT_EQ(s32(node + sn::kColourCount), 16);
    // Index 23 is the last of a node's 24 quads, so the preset length is seen to reach the end of
    // the quad array.
    EXPECT_EQ(corner(node, 23, sq::kLength), -44);
    // (kind, level) = (3, 0) and (3, 15); (0, 7).
    EXPECT_EQ(load_u32(rdram, kSkidPool + 4 * (16 * 3 + 0)), 0x04AA0000u | 32u);
    // The low byte ramps with the level: level 15 gives (120 | 7) + 32 = 159, level 7 gives (56 |
    // 3) + 32 = 91 and level 0 gives 32, each added to the colour of the entry's kind.
    EXPECT_EQ(load_u32(rdram, kSkidPool + 4 * (16 * 3 + 15)), 0x04AA0000u | 159u);
    EXPECT_EQ(load_u32(rdram, kSkidPool + 4 * 7), 0x01AA0000u | ((56u | 3u) + 32u));
}

TEST_F(SkidMarks, APointFitsItsNodeUpTo2015UnitsOfAThirtySecondFromTheOrigin) {
    struct Case {
        float x;
        bool kept;
    };
    // All four values are exact in a float, so the limit is tested without rounding: 2016 / 32 =
    // 63 units is already outside, and 2015 / 32 is the last step inside, on both sides of the
    // origin.
    const Case cases[] = {{2015.0f / 32.0f, true}, {2016.0f / 32.0f, false}, {-2015.0f / 32.0f, true}, {-2016.0f / 32.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const uint32_t node = take();
        set_origin(node, 0);
        store_vec3(rdram, kSkidPoints, {c.x, 0.0f, 0.0f});
        // The count is read after the take, so a release shows as ring + 1 and a kept node leaves
        // it unchanged.
        const int32_t ring = s32(kSkidPool + skid_pool::kRingCount);
        const uint32_t kept = Call(rdram).arg(kSkidPool).arg(kSkidPoints).arg(node).run(skid_node_release_if_outside).v0();
        EXPECT_EQ(kept, c.kept ? node : 0u);
        EXPECT_EQ(s32(node + sn::kAge), c.kept ? 0 : 1);
        EXPECT_EQ(s32(kSkidPool + skid_pool::kRingCount), c.kept ? ring : ring + 1);
    }
    const int32_t ring = s32(kSkidPool + skid_pool::kRingCount);
    EXPECT_EQ(Call(rdram).arg(kSkidPool).arg(kSkidPoints).arg(0).run(skid_node_release_if_outside).v0(), 0u);
    EXPECT_EQ(s32(kSkidPool + skid_pool::kRingCount), ring) << "no node: nothing changes";
}

TEST_F(SkidMarks, AFreshStripTakesFourVerticesAndAContinuationTwo) {
    // Passing node 0 makes the call take a node from the ring itself.
    const uint32_t node = add(0, 0.0f, 1.0f);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(s32(node + sn::kVertexCount), 4);
    EXPECT_EQ(s32(node + sn::kQuadCount), 1);
    // The origin lies 32 units beyond p2 along p0 -> p2.
    EXPECT_EQ(s32(node + sn::kOrigin), (32 + 1) * 65536);
    EXPECT_EQ(s32(node + sn::kOrigin + 4), 0);
    // Vertices are 6 bytes, three 16-bit coordinates in thirty-seconds of a unit relative to the
    // origin. Vertex 2 is p2 at x = 1, and the origin is at 33, hence 32 - 1056 = -1024.
    EXPECT_EQ(load_s16(rdram, node + sn::kVertices + 6 * 2), 32 - 33 * 32);
    EXPECT_EQ(corner(node, 0, sq::kCorner1), 1);
    EXPECT_EQ(corner(node, 0, sq::kCorner0), 0);
    EXPECT_EQ(corner(node, 0, sq::kCorner2), 2);
    EXPECT_EQ(corner(node, 0, sq::kCorner3), 3);
    // A colour index is the kind times 16 plus the level: the start edge takes the previous
    // intensity, 32 / 16 = 2, giving 50, and the end edge the current one, 160 / 16 = 10, giving
    // 58.
    EXPECT_EQ(corner(node, 0, sq::kStartColours), (3 << 4) | 2);
    EXPECT_EQ(corner(node, 0, sq::kEndColours + 2), (3 << 4) | 10);
    EXPECT_EQ(corner(node, 0, sq::kLength), -44);

    EXPECT_EQ(add(node, 1.0f, 2.0f), node);
    EXPECT_EQ(s32(node + sn::kVertexCount), 6);
    EXPECT_EQ(s32(node + sn::kQuadCount), 2);
    // The second quad reuses vertices 2 and 3, the first one's end edge, as its start edge and
    // adds only 4 and 5.
    EXPECT_EQ(corner(node, 1, sq::kCorner1), 3);
    EXPECT_EQ(corner(node, 1, sq::kCorner0), 2);
    EXPECT_EQ(corner(node, 1, sq::kCorner2), 4);
    EXPECT_EQ(corner(node, 1, sq::kCorner3), 5);
}

TEST_F(SkidMarks, AFullNodeHandsTheNextQuadToAFreshNodeAndRetiresItself) {
    struct Case {
        const char* what;
        int fresh, continued;  // quads laid first: fresh strips, then continuations of the last
        bool continue_last;    // the quad that no longer fits continues the strip
    };
    // The first case reaches 24 quads with 4 + 23 * 2 = 50 vertices, so the quad limit acts alone.
    // The others reach 56 vertices with 14 and 15 quads, so the vertex limit does: 14 * 4, and 13
    // * 4 + 2 * 2.
    const Case cases[] = {
        {"24 quads", 1, 23, true},
        {"56 vertices, a fresh strip", 14, 0, false},
        {"56 vertices, a continuation", 13, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Running SetUp again puts all 48 nodes back in the ring, so a case does not depend on the
        // nodes its predecessor held.
        SetUp();
        uint32_t node = 0;
        float x = 0.0f, y = 0.0f;
        for (int k = 0; k < c.fresh; k++) {
            // Quads are one unit high and two apart, so none starts on the previous end edge and
            // each costs four vertices. The positions also stay inside the node's window, leaving
            // capacity as the only reason to change nodes.
            y = 2.0f * static_cast<float>(k);
            x = 0.0f;
            node = add(node, x, x + 1.0f, y);
            x += 1.0f;
        }
        for (int k = 0; k < c.continued; k++, x += 1.0f) ASSERT_EQ(add(node, x, x + 1.0f, y), node);
        const int32_t ring = s32(kSkidPool + skid_pool::kRingCount);
        const uint32_t next = c.continue_last ? add(node, x, x + 1.0f, y) : add(node, 0.0f, 1.0f, y + 2.0f);
        EXPECT_NE(next, node);
        EXPECT_EQ(s32(node + sn::kAge), 1);
        EXPECT_EQ(s32(kSkidPool + skid_pool::kRingCount), ring) << "one retired, one taken";
        EXPECT_EQ(s32(next + sn::kVertexCount), 4);
        EXPECT_EQ(s32(next + sn::kQuadCount), 1);
    }
    // With 54 vertices a continuation still fits.
    SetUp();
    uint32_t node = 0;
    // Thirteen fresh strips use 52 vertices, and the last lies at y = 24, where the two
    // continuations below pick it up and bring the count to 54 and then 56.
    for (int k = 0; k < 13; k++) node = add(node, 0.0f, 1.0f, 2.0f * static_cast<float>(k));
    EXPECT_EQ(add(node, 1.0f, 2.0f, 24.0f), node);
    EXPECT_EQ(add(node, 2.0f, 3.0f, 24.0f), node);
    EXPECT_EQ(s32(node + sn::kVertexCount), 56);
}

TEST_F(SkidMarks, AStretchUpToTwoAndAHalfUnitsMovesTheEndEdgeAndLongerAddsAQuad) {
    const uint32_t node = add(0, 0.0f, 1.0f);
    // p0, p1 are the last step's end edge, as a wheel hands them over.
    EXPECT_EQ(quad(skid_stretch_quad, node, 1.0f, 2.5f, 0.0f, 200, 7), node);
    EXPECT_EQ(s32(node + sn::kVertexCount), 4);
    EXPECT_EQ(s32(node + sn::kQuadCount), 1);
    // The origin stays at 33 when the edge moves, so p2 at x = 2.5 becomes 80 - 1056 = -976,
    // written over the old vertex.
    EXPECT_EQ(load_s16(rdram, node + sn::kVertices + 6 * 2), 80 - 33 * 32);
    EXPECT_EQ(load_s16(rdram, node + sn::kVertices + 6 * 3 + 2), 32);
    EXPECT_EQ(corner(node, 0, sq::kLength), -46);
    EXPECT_EQ(corner(node, 0, sq::kEndColours), (3 << 4) | 12);
    EXPECT_EQ(corner(node, 0, sq::kStartColours), (3 << 4) | 2) << "the start edge keeps its colour";

    // The limit is measured from the quad's own start corner at x = 0, not from the edge passed
    // in: this step is only 1/32 long but ends 2.53125 units from the start.
    EXPECT_EQ(quad(skid_stretch_quad, node, 2.5f, 2.5f + 1.0f / 32.0f), node);
    EXPECT_EQ(s32(node + sn::kQuadCount), 2) << "2.53 units from the start corner: a new quad";
    EXPECT_EQ(s32(node + sn::kVertexCount), 6) << "continuing the strip";

    // Out of the node's window: a quad in a fresh node.
    const uint32_t moved = quad(skid_stretch_quad, node, 2.5f + 1.0f / 32.0f, 100.0f);
    EXPECT_NE(moved, node);
    EXPECT_EQ(s32(node + sn::kAge), 1);
}

TEST_F(SkidMarks, After48RetirementsTheNextTakeReturnsTheFirstRetiredNodeEmptied) {
    std::vector<uint32_t> held;
    for (int k = 0; k < 48; k++) held.push_back(take());
    EXPECT_EQ(s32(kSkidPool + skid_pool::kRingCount), 0);
    // Node 17 is retired first so that the expected result differs from the first node taken and
    // from the last one retired: only first-in, first-out order returns it.
    const uint32_t first = held[17];
    // Nonzero counts left in the node show that the take, and not an earlier state, empties it.
    store_s32(rdram, first + sn::kVertexCount, 8);
    store_s32(rdram, first + sn::kQuadCount, 2);
    Call(rdram).arg(kSkidPool).arg(first).run(skid_node_retire);
    for (int k = 0; k < 48; k++) {
        if (k != 17) Call(rdram).arg(kSkidPool).arg(held[static_cast<size_t>(k)]).run(skid_node_retire);
    }
    // The age is still 1 after 47 further retirements, so retiring other nodes does not advance
    // it.
    EXPECT_EQ(s32(first + sn::kAge), 1);
    EXPECT_EQ(take(), first);
    EXPECT_EQ(s32(first + sn::kVertexCount), 0);
    EXPECT_EQ(s32(first + sn::kQuadCount), 0);
    EXPECT_EQ(s32(first + sn::kAge), 0);
}

TEST_F(SkidMarks, TrackResetEmptiesThePoolAndRestartsStreamsAndCycleTablesTwiceAsOnce) {
    constexpr uint32_t kData = 0x80400000u, kStreams = 0x80401000u, kCycles = 0x80402000u;
    const auto run = [&] { Call(rdram).arg(track_state::kAddress).run(track_reset_runtime_state); };
    // Puts the state out of its reset values: two nodes leave the ring, both 48-byte stream
    // entries get a key index and a time-like float, and the second 16-byte cycle table gets a
    // float, so the checks also cover the stride.
    const auto dirty = [&] {
        take();
        take();
        for (uint32_t i = 0; i < 2; i++) {
            store_s32(rdram, kStreams + 48 * i + 4, 5);
            recomp::store_f32(rdram, kStreams + 48 * i + 8, 1.5f);
        }
        recomp::store_f32(rdram, kCycles + 16 + 8, 3.0f);
    };
    // The reset finds the tables through the data pointer in the track state. They are stored as
    // full addresses here, not as the base-relative offsets of a block before relocation.
    store_u32(rdram, track_state::kAddress + track_state::kData, kData);
    store_u32(rdram, kData + track_data::kAnimStreams, kStreams);
    store_s32(rdram, kData + track_data::kAnimStreamCount, 2);
    store_u32(rdram, kData + track_data::kCycleTables, kCycles);
    store_s32(rdram, kData + track_data::kCycleTableCount, 2);
    dirty();
    run();
    EXPECT_EQ(s32(kSkidPool + skid_pool::kRingHead), 0);
    EXPECT_EQ(s32(kSkidPool + skid_pool::kRingCount), 48);
    EXPECT_EQ(s32(kStreams + 48 + 4), -1) << "the stream's key index restarts";
    EXPECT_EQ(recomp::load_f32(rdram, kCycles + 16 + 8), 0.0f);
    std::vector<uint32_t> once;
    // The snapshot covers the three hand-built tables, which end well below 0x80410000. ASSERT in
    // the comparison stops at the first differing word, since a mismatch could otherwise report up
    // to about a million lines.
    for (uint32_t a = 0x80000000u; a < 0x80410000u; a += 4) once.push_back(load_u32(rdram, a));
    run();
    for (uint32_t a = 0x80000000u, i = 0; a < 0x80410000u; a += 4, i++) ASSERT_EQ(load_u32(rdram, a), once[i]) << std::hex << a;

    // No streams or cycle tables: only the pool.
    dirty();
    // The table pointers stay set, so it is the counts, zero and negative, that keep the entries
    // untouched: the 5 and 3.0 written by dirty must survive.
    store_s32(rdram, kData + track_data::kAnimStreamCount, 0);
    store_s32(rdram, kData + track_data::kCycleTableCount, -3);
    run();
    EXPECT_EQ(s32(kSkidPool + skid_pool::kRingCount), 48);
    EXPECT_EQ(s32(kStreams + 4), 5);
    EXPECT_EQ(recomp::load_f32(rdram, kCycles + 16 + 8), 3.0f);
}

}  // namespace
