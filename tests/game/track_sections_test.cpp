// The track passes on a synthetic track of five segments: the walk of the segment list and its order,
// the shortened walks of four-view races and insets, the box test, detail levels, the end of the pass
// on a polygon of no segment, the far mesh, and the marks with their ages and range.
#include "tests/game/track_scene.h"

using namespace zrv::game;
using namespace zrv::test;
namespace tp = zrv::game::track_pass;
namespace vp = zrv::game::view_pass;

namespace {

using track_cmd::kLoadObject;
using track_cmd::kSignal;
// The two words of the command that multiplies the loaded object matrix by the view, shortened for
// the expected word lists below.
constexpr uint32_t kProduct0 = track_cmd::kProductWithView0, kProduct1 = track_cmd::kProductWithView1;

// Counts commands by their first word. Stepping by two keeps an operand that happens to equal the
// wanted word out of the count.
uint32_t count_of(const std::vector<uint32_t>& words, uint32_t first_word) {
    uint32_t n = 0;
    for (size_t i = 0; i + 1 < words.size(); i += 2) n += words[i] == first_word;
    return n;
}

}  // namespace

TEST(TrackSections, ListIsTheCameraSegmentThenLinkZeroThenLinkFourQueuedFarthestLinkFourFirst) {
    TrackScene t;
    // The walk lengths are read from the segment the followed car stands on, here segment 0: two
    // steps along link +0 and one along link +4. In the ring of five, link +4 of segment 0 leads
    // to segment 4.
    t.set_walks(0, 2, 1);
    t.call(draw_track_sections, {camera_track::kTrackState});
    const uint32_t s0 = TrackScene::seg(0), s1 = TrackScene::seg(1), s2 = TrackScene::seg(2), s4 = TrackScene::seg(4);
    EXPECT_EQ(t.visible(), (std::vector<uint32_t>{s0, s1, s2, s4}));
    std::vector<uint32_t> queued;
    for (const auto& q : t.queue(0)) {
        EXPECT_EQ(q.kind, draw_item::kMesh);
        queued.push_back(t.word(q.payload + mesh_item::kModel));
    }
    // The queue runs through the visible list backwards, so the camera's own segment comes last.
    EXPECT_EQ(queued, (std::vector<uint32_t>{s4, s2, s1, s0}));
}

TEST(TrackSections, WalksShortenInFourViewRacesAndInsetsWhichQueueNoBillboards) {
    struct Case {
        const char* what;
        uint32_t view, view_count;
        uint8_t a, b;
        uint32_t want_a, want_b;
    };
    // The four-view figures agree with seven eighths rounded down, at least 1: 9 gives 7.875, so
    // 7, and 1 stays 1. The inset figures agree with an eighth rounded down, at least 2: 15 gives
    // 1, raised to 2, and 24 gives 3.
    const Case cases[] = {
        {"four views 8 and 9", 0, 4, 8, 9, 7, 7},  {"four views 1 and 2", 0, 4, 1, 2, 1, 1},
        {"inset 15 and 16", 1, 2, 15, 16, 2, 2},   {"inset 0 and 24", 1, 2, 0, 24, 2, 3},
        {"player view unchanged", 0, 2, 3, 4, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackScene t;
        t.set_word(views::kViewCount, c.view_count);
        // The fixture has already opened view 0; the inset cases need view 1 made current, with
        // its own camera and an empty queue.
        t.open_view(c.view);
        t.set_walks(0, c.a, c.b);
        const uint32_t from = t.head();
        t.call(draw_track_sections, {camera_track::kTrackState});
        const auto list = t.visible();
        // The camera's segment counts once, between neither walk: entries 1 to want_a come from
        // link +0 and the rest from link +4. Walks longer than the ring go round it again, so a
        // segment can appear more than once.
        ASSERT_EQ(list.size(), c.want_a + 1 + c.want_b);
        for (uint32_t k = 1; k <= c.want_a; k++) EXPECT_EQ(list[k], TrackScene::seg(k % 5));
        // 40 is a multiple of five that keeps the unsigned difference positive for the longest
        // walk here, 7. Step 1 gives 39 % 5 = 4, the segment before 0.
        for (uint32_t k = 1; k <= c.want_b; k++) EXPECT_EQ(list[c.want_a + k], TrackScene::seg((5 * 8 - k) % 5));
        // One object matrix per queued segment, one more per billboard in player views.
        const size_t drawn = t.queue(c.view).size();
        const bool inset = c.view == 1;
        // Counting against the queue instead of the visible list allows for culled segments, which
        // get no matrix.
        EXPECT_EQ(count_of(t.commands_since(from), kLoadObject), inset ? drawn : 2 * drawn);
        // The parts pointer is zero exactly in the inset, where no billboard records are made.
        for (const auto& q : t.queue(c.view)) EXPECT_EQ(t.word(q.payload + mesh_item::kParts) == 0, inset);
    }
}

TEST(TrackSections, WalksLongerThanTheListLoseTheirFarEndsAndWriteNothingBeyondIt) {
    TrackScene t;
    t.set_walks(0, 200, 100);
    // Guard words directly behind the 64th slot, where a longer list would run on.
    for (uint32_t k = 0; k < 8; k++) t.set_word(tp::kVisibleSegments + 4 * (64 + k), 0xDEAD0000u + k);
    t.call(draw_track_sections, {camera_track::kTrackState});
    const auto list = t.visible();
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list[0], TrackScene::seg(0));
    // 32 through link +0 and 31 through link +4: the longer walk was cut down to the other first.
    EXPECT_EQ(list[32], TrackScene::seg(32 % 5));
    EXPECT_EQ(list[33], TrackScene::seg(4));
    // 31 steps back from segment 0 in a ring of five: (35 - 31) % 5 = 4.
    EXPECT_EQ(list[63], TrackScene::seg((5 * 7 - 31) % 5));
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(t.word(tp::kVisibleSegments + 4 * (64 + k)), 0xDEAD0000u + k);
}

TEST(TrackSections, BoxTestCullsASegmentWhoseCornersAreAllBeyondOnePlane) {
    struct Case {
        const char* what;
        Vec3 centre;
        bool culled;
    };
    // Corners lie one unit from the centre, and the projection gives X = x, Y = z, W = y. In the
    // first case X is at least 99 while W runs from -1 to 1, so X > W holds at each corner, though
    // X / W would change sign behind the camera. In the fifth case the corners at x = 49.5, y = 51
    // have X < W, which is enough to keep the segment.
    const Case cases[] = {
        {"beyond the right plane on both sides of the near plane", {100.0f, 0.0f, 0.0f}, true},
        {"beyond the left plane", {-100.0f, 50.0f, 0.0f}, true},
        {"above the top plane", {0.0f, 50.0f, 80.0f}, true},
        {"wholly behind the camera", {0.0f, -20.0f, 0.0f}, true},
        {"one corner inside the right plane", {50.5f, 50.0f, 0.0f}, false},
        {"in view", {0.0f, 50.0f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackScene t;
        // One step along link +0 puts segment 1 to the test. Segment 0 is the camera's own and is
        // drawn regardless, hence a count of at least one below.
        t.set_walks(0, 1, 0);
        t.set_centre(1, c.centre);
        t.call(draw_track_sections, {camera_track::kTrackState});
        ASSERT_EQ(t.visible().size(), 2u);
        // A culled segment keeps its slot in the list with a zero in it, so the list's length does
        // not change and readers must expect zeros.
        EXPECT_EQ(t.visible()[1], c.culled ? 0u : TrackScene::seg(1));
        EXPECT_EQ(t.queue(0).size(), c.culled ? 1u : 2u);
    }
}

TEST(TrackSections, DetailLevelByDepthPicksFaceMaskAndStateTables) {
    struct Case {
        float depth;
        int32_t lod_limit, remap_mode;
        uint32_t mask;
        bool near;
    };
    // A level spans 48 units of depth and the mask is 0x100 shifted left by the level: 300 / 48
    // gives 6, so 0x4000. A depth behind the camera counts as level 0. Levels from the limit
    // upwards take the other state tables: with limit 3, depth 100 is level 2 and near, depth 150
    // is level 3 and not.
    const Case cases[] = {
        {-10.0f, 8, 0, 0x100, true},  {47.99f, 8, 0, 0x100, true}, {48.0f, 8, 0, 0x200, true},
        {300.0f, 8, 0, 0x4000, true}, {100.0f, 3, 0, 0x400, true}, {150.0f, 3, 0, 0x800, false},
        {50.0f, 8, 2, 0x2000, true},  // the second remap turns level 1 into 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        TrackScene t;
        t.set_word(tp::kLodLimit, static_cast<uint32_t>(c.lod_limit));
        t.set_word(tp::kLevelRemapMode, static_cast<uint32_t>(c.remap_mode));
        // Entries are four bytes, so this is the one for level 1. It is set in each case, and
        // depth 48 with mode 0 still expects level 1, which shows that the mode selects the table.
        t.set_word(tp::kLevelRemapAlt + 4, 5);
        // The camera looks along +y, so the y of the centre is its depth.
        t.set_centre(0, {0.0f, c.depth, 0.0f});
        t.call(draw_track_sections, {camera_track::kTrackState});
        const auto q = t.queue(0);
        ASSERT_EQ(q.size(), 1u) << "the camera's own segment is never culled";
        EXPECT_EQ(t.word(q[0].payload + mesh_item::kFaceMask), c.mask);
        EXPECT_EQ(t.word(q[0].payload + mesh_item::kStateTables), PassMemory::kTrack + (c.near ? 0xF4u : 0x144u));
    }
}

TEST(TrackSections, PolygonOfNoSegmentEndsThePassAndKeepsTheLastList) {
    TrackScene t;
    // With the top bit set, the remaining bits index the cell's indirection table: index 3 of
    // two-byte entries is the one at +6. There 0xFFFF stands for no segment.
    t.set_polygon_ref(0, 0x8000 | 3);
    recomp::store_u16(t.rdram(), TrackScene::kIndirection + 6, 0xFFFF);
    t.set_word(TrackScene::kCell + cell_polygon::kIndirection, TrackScene::kIndirection);
    // Plants a list as an earlier frame would have left it. The pass has to give up before it
    // touches the list or its count.
    t.set_word(tp::kVisibleCount, 3);
    for (uint32_t k = 0; k < 3; k++) t.set_word(tp::kVisibleSegments + 4 * k, 0xABC0 + k);
    const uint32_t from = t.head();
    t.call(draw_track_sections, {camera_track::kTrackState});
    EXPECT_EQ(t.visible(), (std::vector<uint32_t>{0xABC0, 0xABC1, 0xABC2}));
    EXPECT_EQ(t.head(), from);
    EXPECT_TRUE(t.queue(0).empty());
    // Through the indirection table to a segment.
    recomp::store_u16(t.rdram(), TrackScene::kIndirection + 6, 2);
    t.call(draw_track_sections, {camera_track::kTrackState});
    // With a usable entry the old list is replaced. Segment 2 has no walk lengths set, so it
    // stands alone.
    EXPECT_EQ(t.visible(), (std::vector<uint32_t>{TrackScene::seg(2)}));
}

TEST(TrackSections, TransformWordsOfOneSegmentWithOneBillboard) {
    TrackScene t;
    // The half unit in y separates the halves of the fixed-point matrix: the whole-unit half
    // checked below reads 40, not 40.5.
    t.set_centre(0, {1.0f, 40.5f, -2.0f});
    const uint32_t from = t.head();
    t.call(draw_track_sections, {camera_track::kTrackState});
    const auto q = t.queue(0);
    ASSERT_EQ(q.size(), 1u);
    const uint32_t instance = t.word(q[0].payload + mesh_item::kInstance);
    const uint32_t billboard = t.word(q[0].payload + mesh_item::kParts);
    EXPECT_EQ(t.word(instance), TrackScene::seg(0) + track_segment::kMesh);
    EXPECT_EQ(t.word(billboard), TrackScene::kBillboards);
    const auto words = t.commands_since(from);
    // Two words load the view-projection, then the segment and its billboard take ten each: four
    // for the matrix and its product with the view, six to transfer, transform and write back. The
    // signal adds the last two.
    ASSERT_EQ(words.size(), 24u);
    // Commands carry addresses without their top byte; setting the top bit makes them readable
    // again. The two matrices lie back to back, 64 bytes each.
    const uint32_t m0 = words[3] | 0x80000000u, m1 = words[13] | 0x80000000u;
    EXPECT_EQ(m1, m0 + 64);
    // The second word of an instance record points at its result buffer, for a billboard just as
    // for a segment.
    const uint32_t segment_results = t.word(instance + 4), billboard_results = t.word(billboard + 4);
    EXPECT_EQ(words, (std::vector<uint32_t>{
                         0x0403F870, TrackScene::kFixedVp & 0xFFFFFF,
                         kLoadObject, m0 & 0xFFFFFF, kProduct0, kProduct1,
                         0x0402F440, TrackScene::kVerts0 & 0xFFFFFF, 0x0C0008B0, 0x07440030, 0x0487F030, segment_results & 0xFFFFFF,
                         kLoadObject, m1 & 0xFFFFFF, kProduct0, kProduct1,
                         0x04017440, TrackScene::kBillboardVerts & 0xFFFFFF, 0x0C0008B0, 0x03440030, 0x0483F030, billboard_results & 0xFFFFFF,
                         kSignal, 0}));
    // The segment in 1/32 units about its centre, the billboard about its own position.
    const Vec3 seg_t = t.fixed_translation(m0), bb_t = t.fixed_translation(m1);
    EXPECT_EQ(seg_t.x, 1.0f);
    EXPECT_EQ(seg_t.y, 40.0f);
    EXPECT_EQ(seg_t.z, -2.0f);
    EXPECT_EQ(bb_t.x, 2.0f);
    EXPECT_EQ(bb_t.y, 3.0f);
    EXPECT_EQ(bb_t.z, 4.0f);
    // 1/32 in 16.16 fixed point is 65536 / 32 = 0x0800 with a whole part of zero. A stored corner
    // coordinate of 32 thus comes out one unit from the centre.
    EXPECT_EQ(recomp::load_u16(t.rdram(), m0 + mtx_fixed_frac(0)), 0x0800u);
    EXPECT_EQ(recomp::load_u16(t.rdram(), m0 + mtx_fixed_int(0)), 0u);
}

TEST(TrackSections, FarMeshKeepsTheViewRotationOnly) {
    TrackScene t;
    t.set_word(PassMemory::kTrack + track_words::kFarMesh, TrackScene::kMesh0);
    const uint32_t from = t.head();
    t.call(queue_far_mesh, {camera_track::kTrackState});
    // The switch is still zero at this point. Since the head is noted before both calls, the word
    // list below would also show anything this first call had written.
    EXPECT_EQ(t.head(), from) << "switched off";
    t.set_word(tp::kFarMeshSwitch, 1);
    t.call(queue_far_mesh, {camera_track::kTrackState});
    const auto q = t.queue(0);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].kind, draw_item::kFarMesh);
    const uint32_t instance = t.word(q[0].payload);
    EXPECT_EQ(t.word(instance), PassMemory::kTrack + track_words::kFarMesh);
    // Here the object matrix is loaded before the view-projection, and from a constant address,
    // whereas segments load theirs from a matrix placed during the pass.
    EXPECT_EQ(t.commands_since(from),
              (std::vector<uint32_t>{kLoadObject, 0x07E8E0, 0x0403F870, TrackScene::kFixedVp & 0xFFFFFF, kProduct0, kProduct1,
                                     0x0402F440, TrackScene::kVerts0 & 0xFFFFFF, 0x0C0008B0, 0x07440030, 0x0487F030,
                                     t.word(instance + 4) & 0xFFFFFF, kSignal, 0}));
}

namespace {

// Prepares what the mark drawer depends on: the switch, the segment matrix that the sections pass
// builds for the view, and an empty queue. Marks are then placed by slot number in the pool.
struct MarkScene : TrackScene {
    static constexpr uint32_t kMarkVerts = 0x80780000u;
    MarkScene() {
        set_word(tp::kMarkSwitch, 1);
        // Builds this view's segment matrix.
        call(draw_track_sections, {camera_track::kTrackState});
        // The sections pass has queued segment 0. Opening the view again empties the queue, so the
        // tests count marks alone.
        open_view(0);
    }
    static uint32_t mark(uint32_t k) { return kSkidMarkPool + track_mark::kFirstOffset + track_mark::kBytes * k; }
    void place_mark(uint32_t k, Vec3 position, uint32_t age) {
        const uint32_t m = mark(k);
        // The mark's first word points at a mesh record inside the mark itself, at +0x10. Marks
        // share one vertex array.
        set_word(m, m + 0x10);
        set_word(m + 0x10 + mesh_record::kVertices, kMarkVerts);
        set_word(m + 0x10 + mesh_record::kVertexCount, 4);
        set_fixed(m + track_mark::kPosition, position);
        set_word(m + track_mark::kFaceCount, 2);
        set_word(m + track_mark::kAge, age);
    }
};

}  // namespace

TEST(TrackMarks, DrawnWhileYoungerThan2048FramesAndWithin128Units) {
    struct Case {
        const char* what;
        Vec3 position;
        uint32_t age;
        bool drawn;
        uint32_t offset;
    };
    // The offset falls by one for every 64 frames of age, from 31: age 64 gives 30, and age 2,047
    // gives 31 - 31 = 0. The range is a true distance that includes 128 itself, and the case at z
    // = -129 shows that it is not just depth along the view.
    const Case cases[] = {
        {"age 2,047", {0.0f, 100.0f, 0.0f}, 2047, true, 0},    {"age 2,048", {0.0f, 100.0f, 0.0f}, 2048, false, 0},
        {"exactly 128 units", {0.0f, 128.0f, 0.0f}, 0, true, 31}, {"129 units", {0.0f, 0.0f, -129.0f}, 0, false, 0},
        {"age 64", {10.0f, 20.0f, 0.0f}, 64, true, 30},
        // Three squares of 30,000 pass 2^31: far, not wrapped round to near.
        {"30,000 units on each axis", {30000.0f, 30000.0f, 30000.0f}, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkScene t;
        t.place_mark(0, c.position, c.age);
        const uint32_t from = t.head();
        t.call(draw_track_mark, {MarkScene::mark(0)});
        const auto q = t.queue(0);
        ASSERT_EQ(q.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) {
            EXPECT_EQ(t.head(), from);
            continue;
        }
        EXPECT_EQ(q[0].kind, draw_item::kTrackMark);
        const uint32_t p = q[0].payload;
        EXPECT_EQ(t.word(p + track_mark_item::kStateTables), tp::kMarkStateBlock);
        EXPECT_EQ(t.word(p + track_mark_item::kAlphaCopy), 0u);
        EXPECT_EQ(t.word(p + track_mark_item::kThirdTableOffset), c.offset);
        const uint32_t instance = t.word(p + track_mark_item::kInstance);
        EXPECT_EQ(t.word(instance), MarkScene::mark(0));
        const auto words = t.commands_since(from);
        // As for a segment without a billboard: two words for the view-projection, four for the
        // matrix and its product, six for the vertices and two for the signal.
        ASSERT_EQ(words.size(), 14u);
        EXPECT_EQ(words[0], 0x0403F870u);
        EXPECT_EQ(words[2], kLoadObject);
        const Vec3 tr = t.fixed_translation(words[3] | 0x80000000u);
        EXPECT_EQ(tr.x, c.position.x);
        EXPECT_EQ(tr.y, c.position.y);
        EXPECT_EQ(words[12], kSignal);
    }
}

TEST(TrackMarks, OnlyInThePlayerViewOfAOnePlayerRaceWhichAlsoAgesThemOncePerFrame) {
    struct Case {
        const char* what;
        uint32_t view, view_count, mark_switch;
        bool drawn;
    };
    const Case cases[] = {
        {"player view", 0, 2, 1, true}, {"inset", 1, 2, 1, false}, {"four views", 0, 4, 1, false}, {"switched off", 0, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkScene t;
        t.place_mark(3, {0.0f, 50.0f, 0.0f}, 5);
        t.place_mark(7, {0.0f, 60.0f, 0.0f}, 0);
        t.place_mark(9, {0.0f, 60.0f, 0.0f}, 9);
        // Has to follow place_mark, which gives a mark two faces. Without faces mark 9 is not
        // queued, which leaves marks 3 and 7 for the count of two.
        t.set_word(MarkScene::mark(9) + track_mark::kFaceCount, 0);
        t.set_word(views::kViewCount, c.view_count);
        t.set_word(tp::kMarkSwitch, c.mark_switch);
        t.open_view(c.view);
        t.call(draw_track_marks, {kSkidMarkPool});
        EXPECT_EQ(t.queue(c.view).size(), c.drawn ? 2u : 0u);
        // Ageing is tied to the same conditions as drawing. If the inset aged the marks as well, a
        // frame that draws both views would add two to the age instead of one.
        EXPECT_EQ(t.word(MarkScene::mark(3) + track_mark::kAge), c.drawn ? 6u : 5u);
        EXPECT_EQ(t.word(MarkScene::mark(7) + track_mark::kAge), 0u) << "a mark that is not ageing stays so";
        EXPECT_EQ(t.word(MarkScene::mark(9) + track_mark::kAge), c.drawn ? 10u : 9u) << "marks without faces age too";
    }
}
