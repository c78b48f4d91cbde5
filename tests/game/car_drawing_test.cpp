// Cars in the world pass: which cars a view draws, their level, tint, shading and transform words,
// and the model renderer's handling of the car's draw item.
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "game/render/car_drawing.h"
#include "game/render/deferred_cars.h"
#include "game/render/mesh_layout.h"
#include "game/render/model_emitters.h"
#include "n64os/src/message_queue.h"
#include "tests/kit/child_process.h"
#include "tests/game/track_scene.h"

using namespace zrv::game;
using namespace zrv::test;
namespace cd = zrv::game::car_draw;
namespace cdr = zrv::game::car_drawing;
namespace cmd = zrv::game::car_model_draw;
namespace dlw = zrv::game::display_list_words;

namespace {

// A track scene with one car that view 0 draws as it stands, at depth 50 and side 0. A test
// changes the conditions it is about and then calls draw(), which runs draw_car and hands back the
// queued payload. The set-up order matters: the sections pass has to run before draw_car, which
// looks up whether the car's segment was found visible.
struct CarScene : TrackScene {
    static constexpr uint32_t kCarMesh = 0x807B0000u, kCarVerts = 0x807B1000u, kTintLeft = 0x807C0000u;
    CarScene() {
        set_word(cdr::kCarSwitch, 1);
        set_f32(view_at(0) + view::kDepthScale, 384.0f);
        set_f32(view_at(0) + view::kFocalLength, 160.0f);
        set_f32(camera_of(view_at(0)) + camera::kFovHorizontalTan, 1.0f);
        set_word(view_at(0) + view::kCameraMode, 3);
        // The followed car is an address 0x10000 past kCar, so kCar counts as not followed until a
        // test overwrites this word.
        set_word(view_at(0) + view::kFollowedCar, kCar + 0x10000);
        set_word(kTrack + 0x304, 0x807D0000u);
        // The 40 part entries, 16 bytes apart, name one small mesh, so whichever part or level
        // draw_car picks leads to valid vertices and normals.
        for (uint32_t e = 0; e < 40; e++) set_word(kCarModel + cd::kPartTable + 16 * e, kCarMesh);
        set_word(kCarMesh + mesh_record::kVertices, kCarVerts);
        set_word(kCarMesh + mesh_record::kVertexCount, 6);
        set_word(kCarMesh + mesh_record::kNormals, kCarVerts);
        set_word(kCarMesh + mesh_record::kNormalCount, 4);
        place(50.0f, 0.0f);
        set_colour(200, 100, 50);
        // The camera's segment alone is visible.
        call(draw_track_sections, {camera_track::kTrackState});
        open_view(0);
    }
    // Distance is set equal to depth and ignores the side offset, so a test that moves the car
    // changes the two range inputs together.
    void place(float depth, float side) {
        set_f32(kCar + car_view::kDepth, depth);
        set_f32(kCar + car_view::kSide, side);
        set_f32(kCar + car_view::kDistance, depth);
    }
    void set_colour(uint8_t r, uint8_t g, uint8_t b) {
        set_byte(kCar + cd::kGroundColour, r);
        set_byte(kCar + cd::kGroundColour + 1, g);
        set_byte(kCar + cd::kGroundColour + 2, b);
    }
    // Runs draw_car; the payload of its item, or 0.
    uint32_t draw() {
        // The reset drops whatever earlier calls left in the queue, so that q[0] can only be the
        // item of the draw_car call below.
        call(draw_queue_reset, {view_at(0)});
        call(draw_car, {kCar});
        const auto q = queue(0);
        return q.empty() ? 0 : q[0].payload;
    }
};

}  // namespace

// A drawn car yields a payload and a level other than -1; a skipped one yields no payload and
// level -1. The surface entry must be refreshed either way, so that part of draw_car cannot sit
// behind the visibility tests.
TEST(CarDrawing, ViewDrawsCarsInItsDepthAndSideRangeUnlessItFollowsThemFromInside) {
    struct Case {
        const char* what;
        float depth, side;
        uint32_t mode;
        bool followed, drawn;
    };
    // The limits themselves still count as inside. With a horizontal tangent of 1 and a depth of
    // 20 the side limit is 1 x 20 + 5 = 25, so 25.0 is drawn on either side and 25.01 is not.
    // Following matters by mode: a followed car is skipped in modes 0 and 2 and drawn in mode 3.
    const Case cases[] = {
        {"depth -1.5", -1.5f, 0.0f, 3, false, true},      {"depth -1.51", -1.51f, 0.0f, 3, false, false},
        {"at the depth scale", 384.0f, 0.0f, 3, false, true}, {"beyond it", 384.5f, 0.0f, 3, false, false},
        {"side t d + 5", 20.0f, 25.0f, 3, false, true},   {"side -(t d + 5)", 20.0f, -25.0f, 3, false, true},
        {"side beyond", 20.0f, 25.01f, 3, false, false},  {"followed, mode 0", 20.0f, 0.0f, 0, true, false},
        {"followed, mode 2", 20.0f, 0.0f, 2, true, false}, {"followed, mode 3", 20.0f, 0.0f, 3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarScene t;
        t.place(c.depth, c.side);
        t.set_word(view_at(0) + view::kCameraMode, c.mode);
        if (c.followed) t.set_word(view_at(0) + view::kFollowedCar, kCar);
        // Cleared first, so the value found after the draw must have been written by draw_car and
        // not left from before.
        t.set_word(kCar + cd::kSurfaceEntry, 0);
        const uint32_t payload = t.draw();
        EXPECT_EQ(payload != 0, c.drawn);
        EXPECT_EQ(t.s32(kCar + cd::kLevel) == -1, !c.drawn);
        EXPECT_EQ(t.word(kCar + cd::kSurfaceEntry), 0x807D0000u) << "the surface entry is refreshed in every case";
    }
}

// Up to a distance of 32 the car is drawn whatever its segment, so a car close to the camera does
// not vanish at a segment border. Beyond that its polygon's segment must be among the visible
// ones, unless the polygon belongs to no segment.
TEST(CarDrawing, SegmentTestOnlyBeyond32UnitsAndNotForPolygonsOfNoSegment) {
    struct Case {
        const char* what;
        float depth;
        uint16_t ref;
        bool drawn;
    };
    // Segment 3 is not among the visible ones (0, 1 and 4 after the pass below).
    const Case cases[] = {{"visible segment", 100.0f, 1, true}, {"hidden segment", 100.0f, 3, false},
                          {"hidden segment within 32", 32.0f, 3, true}, {"no segment", 100.0f, 0x8000 | 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarScene t;
        t.set_walks(0, 1, 1);
        t.call(draw_track_sections, {camera_track::kTrackState});
        t.set_word(TrackScene::kCell + cell_polygon::kIndirection, TrackScene::kIndirection);
        // Reference 0x8000 | 5 goes through this table of 16-bit entries: entry 5 lies at byte 10,
        // and its 0xFFFF stands for no segment.
        recomp::store_u16(t.rdram(), TrackScene::kIndirection + 10, 0xFFFF);
        t.set_polygon_ref(0, c.ref);
        t.place(c.depth, 0.0f);
        EXPECT_EQ(t.draw() != 0, c.drawn);
    }
}

// The figures follow from two sizes: 180 x 2.5 / 10 = 45 and 60 x 2.5 / 10 = 15. The first lies
// above the table's 20 and gives level 0, the second below it and gives level 1. At size 15 the
// highlight h is 0 and its share goes into the base colour: b = 100 becomes i = 100 + 100 / 8 =
// 112, seen as red 0x6F (111), while the tint keeps red 0x63 (99).
TEST(CarDrawing, LevelTintAndShadingFollowSizeAndGroundColour) {
    struct Case {
        const char* what;
        float depth, focal;
        uint8_t r, g, b;
        int32_t lod_mode;
        uint32_t tint, base, shading;
        int32_t level;
    };
    // size = focal x 2.5 / depth. Level table: 60, 20, 0.
    const Case cases[] = {
        {"black", 10.0f, 180.0f, 0, 0, 0, 1, 0xFF, 0xFF, 0x3F3F3FFF, 0},
        {"size 45: h 63, i = b", 10.0f, 180.0f, 200, 100, 50, 1, 0xBF5F2FFF, 0xBF5F2FFF, 0x3F3F3FFF, 0},
        {"size 15: h 0, i = b + b / 8", 10.0f, 60.0f, 100, 50, 25, 1, 0x633118FF, 0x6F371BFF, 0, 1},
        {"draw mode word 0 keeps level 0", 10.0f, 60.0f, 100, 50, 25, 0, 0x633118FF, 0x6F371BFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarScene t;
        // Level entries are 8 bytes apart and only the first word of each is a size, hence the
        // offsets 0, 8 and 16.
        t.set_f32(cdr::kLodTable, 60.0f);
        t.set_f32(cdr::kLodTable + 8, 20.0f);
        t.set_f32(cdr::kLodTable + 16, 0.0f);
        t.set_word(cdr::kDrawModeWord, static_cast<uint32_t>(c.lod_mode));
        t.place(c.depth, 0.0f);
        t.set_f32(view_at(0) + view::kFocalLength, c.focal);
        t.set_colour(c.r, c.g, c.b);
        const uint32_t p = t.draw();
        ASSERT_NE(p, 0u);
        EXPECT_EQ(t.s32(kCar + cd::kLevel), c.level);
        EXPECT_EQ(t.word(kCar + cd::kTint), c.tint);
        EXPECT_EQ(t.word(p + cmd::kBaseColour), c.base);
        EXPECT_EQ(t.word(p + cmd::kShading), c.shading);
    }
    // The brightness of (200, 100, 50) is capped at 192.
    CarScene t;
    t.draw();
    EXPECT_EQ(t.s32(kCar + cd::kBrightness), 192);
}

// Checks the command stream draw_car writes, not the item alone. The signal must be the last
// command, because it tells the model renderer that the transforms before it are done; a second
// signal would leave one too many in the queue.
TEST(CarDrawing, TransformWordsOfBodyPartsReflectionAndWheelsEndWithOneSignal) {
    CarScene t;
    t.set_word(view_pass::kModelDrawSwitch, 1);
    t.set_word(view_pass::kViewLookatRecord, 0x807E0000u);
    // At the scene's depth of 50 the size is 1000 x 2.5 / 50 = 50, above the 45 that already gave
    // the full h of 63.
    t.set_f32(view_at(0) + view::kFocalLength, 1000.0f);  // near: full shading, so a reflection
    const uint32_t from = t.head();
    const uint32_t p = t.draw();
    ASSERT_NE(p, 0u);
    const auto w = t.commands_since(from);
    ASSERT_GE(w.size(), 8u);
    EXPECT_EQ(w[0], 0x0403F870u);
    EXPECT_EQ(w[2], track_cmd::kLoadObject);
    EXPECT_EQ(w[w.size() - 2], track_cmd::kSignal);
    uint32_t signals = 0, objects = 0, transforms = 0, lookats = 0;
    // Commands are pairs of words, so the loop steps by two and looks at first words only; a
    // second word that happens to equal a command is not counted.
    for (size_t i = 0; i < w.size(); i += 2) {
        signals += w[i] == track_cmd::kSignal;
        objects += w[i] == track_cmd::kLoadObject;
        transforms += w[i] == track_cmd::kTransform;
        lookats += w[i] == 0x0400F638u || w[i] == 0x0400F650u;
    }
    EXPECT_EQ(signals, 1u);
    EXPECT_EQ(objects, 5u) << "the body and four wheels";
    EXPECT_EQ(transforms, 1u + 4 + 4) << "body, four parts with the body, four wheels";
    EXPECT_EQ(lookats, 2u);
    EXPECT_EQ(t.word(p + cmd::kCar), kCar);
    EXPECT_NE(t.word(p + cmd::kParts), 0u);
    EXPECT_EQ(t.word(p + cmd::kGround), 0u);
    EXPECT_NE(t.word(t.word(p + cmd::kBody) + model_instance::kReflection), 0u);
}

namespace {

// The model renderer on the car's item: a body of six vertices (the last five reference points).
struct ModelScene : CarScene {
    static constexpr uint32_t kPayload = 0x807F0000u, kBody = 0x807F0100u, kScreen = 0x807F1000u;
    static constexpr uint32_t kTails = 0x807F4000u, kFaces = 0x807F5000u;
    ModelScene() {
        // The payload is written by hand and draw_car is not run, so the renderer's input is known
        // to the word. The body record holds the part table first and the transformed screen
        // vertices at +4.
        set_word(kPayload + cmd::kCar, kCar);
        set_word(kPayload + cmd::kBody, kBody);
        set_word(kPayload + cmd::kShading, 0x404040FF);
        set_word(kPayload + cmd::kBaseColour, 0x11223344);
        set_word(kBody, kCarModel + cd::kPartTable);
        set_word(kBody + 4, kScreen);
        set_word(kCarMesh + mesh_record::kFaces, kFaces);
        set_word(kCarMesh + mesh_record::kFaceCount, 1);
        // Face 0: a triangle of vertices 0, 1, 2 facing the camera.
        for (uint32_t k = 0; k < 4; k++) recomp::store_s16(rdram(), kFaces + 8 + 2 * k, static_cast<int16_t>(k < 3 ? k : -1));
        // The edges from vertex 0 are (100, 0) and (0, -100), with cross product 100 x -100 =
        // -10000. Negative is the sign the face emitter keeps while its flip word is 0.
        vertex(0, 0, 0, 0);
        vertex(1, 100, 0, 0);
        vertex(2, 0, -100, 0);
        // The last vertex is the car's centre and the four before it give its extents. With six
        // vertices those four are 1 to 4, so vertices 1 and 2 serve both the triangle and the
        // extents.
        for (uint32_t k = 3; k < 6; k++) vertex(k, static_cast<int16_t>(10 * k), 0, 64);
        set_word(dlw::kOtableBucketCount, 64);
        set_word(dlw::kOtableBuckets, kTails);
        set_word(kCar + car_record::kDrawWord, 255);
        // Part order list 0: part 0, then the end. Material 0: kind 0, no hide mask, slot 0, mode 0x200.
        order({0, 0x1000});
        set_word(0x8007F754 + 4, 0x200);
        set_f32(0x8007FA30, 1.0e9f);
        // One signal lies ready in the queue and is counted as pending, the state after the car's
        // transforms have run. The tests read the count back as 0 to see that the renderer took
        // it.
        n64os::osCreateMesgQueue(rdram(), dlw::kRspSignalQueue, dlw::kRspSignalBuffer, dlw::kRspSignalSlots);
        n64os::place_message(rdram(), dlw::kRspSignalQueue, 0, false);
        set_word(dlw::kRspSignalsPending, 1);
        call(deferred_cars_reset);
    }
    // Writes x, y and the depth at +0xE of a 16-byte screen vertex and leaves the bytes between
    // them alone, so a test that needs an alpha sets it separately.
    void vertex(uint32_t k, int16_t x, int16_t y, int16_t z) {
        const uint32_t v = kScreen + 16 * k;
        recomp::store_s16(rdram(), v, x);
        recomp::store_s16(rdram(), v + 2, y);
        recomp::store_s16(rdram(), v + 0xE, z);
    }
    // The same order for every region around the car.
    void order(std::vector<uint16_t> list) {
        // Each of the 18 lists has 96 bytes, room for 48 entries. A longer list would run into the
        // next region's.
        for (uint32_t r = 0; r < 18; r++) {
            for (uint32_t k = 0; k < list.size(); k++) recomp::store_u16(rdram(), 0x8007EF60 + 96 * r + 2 * k, list[k]);
        }
    }
    // A tag holds the block's type in its low four bits and its offset from 0x80000000, raised by
    // 0x10000000, in the rest. Tag 0x10234562 is thus a block of type 2 at 0x80234560.
    static uint32_t block_of(uint32_t tag) { return tag - (tag & 15) - 0x10000000u + 0x80000000u; }
    // The blocks of the car's body chain from its head: (address, type).
    std::vector<std::pair<uint32_t, uint32_t>> body_chain() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // The first word of a block is the tag of the next one, and the bare tag 0x10000000 ends
        // the chain. The limit of 64 blocks stops the walk on a chain that loops or was never
        // closed.
        for (uint32_t tag = word(kCar + cd::kBodyChain); tag != 0x10000000u && out.size() < 64; tag = word(block_of(tag))) {
            out.push_back({block_of(tag), tag & 15});
        }
        return out;
    }
    // The commands of a state block up to its end command.
    std::vector<std::pair<uint32_t, uint32_t>> commands(uint32_t at) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (; word(at) != 0xDF000000u && out.size() < 32; at += 8) out.push_back({word(at), word(at + 4)});
        return out;
    }
    // The commands of the lead block: the third state word of the chain's first block.
    std::vector<std::pair<uint32_t, uint32_t>> lead_commands() {
        const auto chain = body_chain();
        return chain.empty() ? std::vector<std::pair<uint32_t, uint32_t>>{} : commands(word(chain[0].first + 12));
    }
};

// Looks for the pair anywhere in the list, so the tests that use it do not depend on the order of
// commands.
bool has_command(const std::vector<std::pair<uint32_t, uint32_t>>& cmds, uint32_t w0, uint32_t w1) {
    for (const auto& c : cmds) {
        if (c.first == w0 && c.second == w1) return true;
    }
    return false;
}

}  // namespace

TEST(CarModelRenderer, CarBeyondTheTableOrWithoutPartsIsNotDeferredButTakesItsSignal) {
    struct Case {
        const char* what;
        int16_t centre_depth;
        std::vector<uint16_t> order;
        bool deferred;
    };
    // Depth 342 brings b + 33 to 64, which is the bucket count and so one past the last bucket;
    // depth 330 in the extents test gives 63 and still fits. A reflection marker in a car without
    // reflection coordinates is passed over and does not drop the car.
    const Case cases[] = {{"b + 33 at the bucket count", 342, {0, 0x1000}, false},
                          {"list starting with the end", 64, {0x1000}, false},
                          {"one part", 64, {0, 0x1000}, true},
                          {"reflection marker without reflection coordinates", 64, {0, 0x1001, 0x1000}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelScene t;
        t.vertex(5, 40, 0, c.centre_depth);
        t.order(c.order);
        t.call(draw_car_model_node, {ModelScene::kPayload});
        // The signal is taken for a dropped car too. Left in the queue, it would answer the next
        // wait before that car's own transforms were done.
        EXPECT_EQ(t.s32(dlw::kRspSignalsPending), 0);
        EXPECT_EQ(t.s32(deferred_cars::kCount), c.deferred ? 1 : 0);
        EXPECT_EQ(t.word(kCar + cd::kDrawnThisFrame), c.deferred ? 1u : 0u);
    }
}

TEST(CarModelRenderer, NearlyFullBlockAreaStopsTheCarAndWritesNothingBelowTheMainList) {
    ModelScene t;
    const uint32_t top = t.word(frame_pool::kDlBlockTop);
    // Blocks are handed out downwards from the top while the main list grows upwards towards them.
    // Moving the list's head to 100 bytes below the top leaves less than the 128 bytes the
    // smallest body here needs.
    t.set_word(dlw::kMainListHead, top - 100);
    t.call(draw_car_model_node, {ModelScene::kPayload});
    EXPECT_EQ(t.s32(deferred_cars::kCount), 0);
    EXPECT_GE(t.word(frame_pool::kDlBlockTop), top - 100);
    EXPECT_EQ(t.s32(dlw::kRspSignalsPending), 0);
}

TEST(CarModelRenderer, BucketExtentsShadingAndTranslucency) {
    struct Case {
        const char* what;
        int16_t centre;
        std::array<std::array<int16_t, 2>, 4> refs;  // (x, depth) of vertices N-5 .. N-2
        int32_t opacity;
        int32_t bucket, left_x, left_z, right_x, right_z;
    };
    // The search starts from vertex N-2 and goes down, replacing only on a strictly smaller or
    // larger x. In the second case it starts at (50, 40); vertex N-3 takes the left with (10, 11),
    // N-4 takes the right with (90, 12), and N-5 at x = 10 is a tie and changes nothing. Depth 64
    // gives b + 33 = 39 and bucket 64 - 39 - 1 = 24, and a negative b + 33 counts as 0, hence 63.
    const Case cases[] = {
        {"ties keep vertex N-2", 64, {{{50, 10}, {50, 20}, {50, 30}, {50, 40}}}, 255, 64 - 39 - 1, 50, 40, 50, 40},
        {"strictly beyond replaces", 64, {{{10, 13}, {90, 12}, {10, 11}, {50, 40}}}, 252, 24, 10, 11, 90, 12},
        {"translucent: depths lowered by 8", 64, {{{10, 13}, {90, 12}, {10, 11}, {50, 40}}}, 251, 24, 10, 3, 90, 4},
        {"b + 33 negative: bucket 0", -400, {{{50, 10}, {50, 20}, {50, 30}, {50, 40}}}, 255, 63, 50, 40, 50, 40},
        {"last bucket", 330, {{{50, 10}, {50, 20}, {50, 30}, {50, 40}}}, 255, 0, 50, 40, 50, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelScene t;
        // With eight vertices the extents come from 3 to 6 and the centre from 7, clear of the
        // triangle's vertices 0 to 2.
        t.set_word(ModelScene::kCarMesh + mesh_record::kVertexCount, 8);
        for (uint32_t k = 0; k < 4; k++) t.vertex(3 + k, c.refs[k][0], 0, c.refs[k][1]);
        t.vertex(7, 40, 0, c.centre);
        t.set_byte(ModelScene::kScreen + 16 * 7 + screen_vertex::kAlpha, 128);
        t.set_word(kCar + car_record::kDrawWord, static_cast<uint32_t>(c.opacity));
        t.call(draw_car_model_node, {ModelScene::kPayload});
        EXPECT_EQ(t.s32(kCar + cd::kBucket), c.bucket);
        EXPECT_EQ(t.s32(kCar + cd::kLeftX), c.left_x);
        EXPECT_EQ(t.s32(kCar + cd::kLeftDepth), c.left_z);
        EXPECT_EQ(t.s32(kCar + cd::kRightX), c.right_x);
        EXPECT_EQ(t.s32(kCar + cd::kRightDepth), c.right_z);
        // Intensity 0x40 faded by alpha 128: 0x20 in R, G and B, A kept.
        EXPECT_EQ(t.word(ModelScene::kPayload + cmd::kShading), 0x202020FFu);
        const auto lead = t.lead_commands();
        ASSERT_FALSE(lead.empty());
        const uint32_t opacity = static_cast<uint32_t>(c.opacity);
        EXPECT_TRUE(has_command(lead, 0xFB000000u, opacity));
        // The faded intensity is scaled once more by the opacity: 0x20 x 255 = 8160, and shifted
        // right by 8 that is 31.
        EXPECT_EQ(lead[0].second & 0xFF, (0x20 * opacity) >> 8) << "fog alpha";
        // Translucency starts below 252, so 252 itself is still drawn as opaque. Both extra
        // commands, and the depths lowered by 8, must switch at this same limit.
        EXPECT_EQ(has_command(lead, 0xE200001Cu, 0xC81041C8u), c.opacity < 252);
        EXPECT_EQ(has_command(lead, 0xE3000A01u, 0x00100000u), c.opacity < 252);
    }
}

TEST(CarModelRenderer, PalettesAndStateBlocksHoldOnlyWhatChanged) {
    for (const uint8_t slot : {uint8_t{0}, uint8_t{3}}) {
        SCOPED_TRACE(slot);
        ModelScene t;
        // Parts 0 and 1 share material 0; part 2 has material 1, its field B 3 instead of 2.
        t.set_byte(0x8007F754 + 3, slot);
        // Material records are 8 bytes: the texture slot is the byte at +3 and the mode the word
        // at +4. Both materials get the same slot, so only the mode tells part 2 from the others.
        t.set_byte(0x8007F754 + 8 + 3, slot);
        t.set_byte(0x8007F7AC + 2, 1);
        // Bits 8 and up of the mode pick the command of field B: 0x300 >> 8 = 3, the entry at 8 x
        // 3 filled in below.
        t.set_word(0x8007F754 + 8 + 4, 0x300);
        t.set_word(0x8007F838 + 8 * 3, 0xE2001D00u);
        t.set_word(0x8007F838 + 8 * 3 + 4, 0xB3B3B3B3u);
        t.order({0, 1, 2, 0x1000});
        t.call(draw_car_model_node, {ModelScene::kPayload});
        const auto lead = t.lead_commands();
        // The colours are 2 bytes each and 16 to a palette, so palette 6 starts 6 x 32 = 0xC0
        // bytes in: 0x3E0 + 0xC0 = 0x4A0.
        EXPECT_EQ(has_command(lead, 0xFD100000u, kCar + 0x4A0), slot == 0) << "16 colours of palette 6";
        EXPECT_EQ(has_command(lead, 0xFD100000u, kCar + 0x3E0), slot != 0) << "all 112 colours";
        // The load count is stored less one and shifted left by 14: 111 << 14 = 0x1BC000 for all
        // colours and 15 << 14 = 0x3C000 for one palette.
        EXPECT_EQ(has_command(lead, 0xF0000000u, 0x061BC000u), slot != 0);
        EXPECT_EQ(has_command(lead, 0xF0000000u, 0x0603C000u), slot == 0);

        std::vector<uint32_t> states;
        for (const auto& b : t.body_chain()) {
            if (b.second != 2) continue;
            states.push_back(t.word(b.first + 4));
            EXPECT_EQ(t.word(b.first + 12), 0x8007F8B8u + 32 * slot) << "the slot's load block";
        }
        ASSERT_EQ(states.size(), 3u);
        // The addresses are compared, not the contents: part 1 must reuse part 0's state block,
        // which also saves room in the block area.
        EXPECT_EQ(states[1], states[0]) << "unchanged colour and mode: no new state block";
        EXPECT_NE(states[2], states[0]);
        using Cmds = std::vector<std::pair<uint32_t, uint32_t>>;
        EXPECT_EQ(t.commands(states[0]), (Cmds{{0xFA001700u, 0x11223344u}}));
        EXPECT_EQ(t.commands(states[2]), (Cmds{{0xE7000000u, 0}, {0xE2001D00u, 0xB3B3B3B3u}})) << "mode B only";
    }
}

TEST(CarModelRenderer, FullBlockAreaSaysSoOnce) {
    auto r = run_in_child([] {
        ModelScene t;
        poke_string(t.rdram(), 0x8009AB70u, "lista de blocos cheia");
        const uint32_t top = t.word(frame_pool::kDlBlockTop);
        t.set_word(dlw::kMainListHead, top - 100);
        // Three parts give the renderer three chances to find the area full, while the text may be
        // printed once.
        t.order({0, 1, 2, 0x1000});
        t.call(draw_car_model_node, {ModelScene::kPayload});
        EXPECT_EQ(t.s32(deferred_cars::kCount), 0);
        EXPECT_EQ(t.word(kCar + cd::kDrawnThisFrame), 0u);
        EXPECT_GE(t.word(frame_pool::kDlBlockTop), top - 100);
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string text = "lista de blocos cheia";
    const size_t first = r.output.find(text);
    ASSERT_NE(first, std::string::npos) << r.output;
    // The second search starts one character past the first hit, so it finds a repeat but not the
    // same hit again.
    EXPECT_EQ(r.output.find(text, first + 1), std::string::npos) << r.output;
}

TEST(CarModelRenderer, ABodyThatFitsWithoutRoomForItsLeadOrTailIsDroppedAndWritesNothingBelowTheMainList) {
    // The body: one state block and one triangle, 128 bytes. Then the lead (160 bytes) and its
    // 16-byte entry at the chain's front, and the 16-byte tail entry.
    struct Case {
        const char* what;
        uint32_t room;
        bool deferred;
    };
    // The sizes add up to 128 + 160 + 16 + 16 = 320 bytes. With 228 the lead finds 100 bytes left,
    // with 296 its entry finds 8, and with 312 the tail finds 8. At 320 the last block ends
    // exactly on the main list's head, which is allowed.
    const Case cases[] = {
        {"no room for the lead", 128 + 100, false},
        {"no room for the lead's entry", 128 + 160 + 8, false},
        {"no room for the tail", 128 + 160 + 16 + 8, false},
        {"room for all, to the byte", 128 + 160 + 16 + 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelScene t;
        const uint32_t top = t.word(frame_pool::kDlBlockTop);
        const uint32_t head = top - c.room;
        t.set_word(dlw::kMainListHead, head);
        // The 64 bytes below the head belong to the main list. They are filled with a pattern so
        // that a block written too low shows up even when the allocation pointer looks right.
        for (uint32_t a = head - 64; a < head; a += 4) t.set_word(a, 0x5A5A5A5Au);
        t.call(draw_car_model_node, {ModelScene::kPayload});
        EXPECT_EQ(t.s32(deferred_cars::kCount), c.deferred ? 1 : 0);
        EXPECT_EQ(t.word(kCar + cd::kDrawnThisFrame), c.deferred ? 1u : 0u);
        EXPECT_EQ(t.s32(dlw::kRspSignalsPending), 0);
        EXPECT_GE(t.word(frame_pool::kDlBlockTop), head);
        for (uint32_t a = head - 64; a < head; a += 4) ASSERT_EQ(t.word(a), 0x5A5A5A5Au) << std::hex << a;
        if (c.deferred) {
            // State blocks and the lead's commands are reached through the state words of other
            // blocks, so they use room but are not links of the chain.
            EXPECT_EQ(t.body_chain().size(), 3u) << "lead, triangle, tail";
        }
    }
}

TEST(CarModelRenderer, AWheelSpeedPastEveryThresholdKeepsTheTablesLastEntry) {
    // Part 0 is a wheel (material kind 2). Five thresholds of 1.0 with texture indices 10 to 14; the
    // tail block after the table would read as a threshold of 5.0 with index 99.
    constexpr uint32_t kBlocks = 0x807F6100u;
    const float inf = std::numeric_limits<float>::infinity();
    // Minus infinity must end on the last entry as well, so it is the size of the speed that
    // counts and not its sign. Infinity passes any threshold, which makes the entry count the one
    // thing that can stop the search.
    for (float speed : {2.0f, -inf, inf}) {
        SCOPED_TRACE(speed);
        ModelScene t;
        recomp::store_u16(t.rdram(), 0x8007F754, 2);
        for (uint32_t e = 0; e < 5; e++) {
            t.set_f32(0x8007FA30 + 8 * e, 1.0f);
            recomp::store_u16(t.rdram(), 0x8007FA30 + 8 * e + 6, static_cast<uint16_t>(10 + e));
        }
        // Five entries of 8 bytes end at 0x8007FA30 + 40 = 0x8007FA58. A search that read on would
        // accept speed 2.0 under this 5.0 and pick texture 99.
        t.set_f32(0x8007FA58, 5.0f);
        recomp::store_u16(t.rdram(), 0x8007FA58 + 6, 99);
        t.set_word(kCarModel + 0x9C + 4, kBlocks);  // the model's texture set, its block array
        // Each texture address carries its own index, so the second state word of a triangle tells
        // which one was chosen.
        for (uint32_t i = 0; i < 100; i++) t.set_word(kBlocks + 4 * i, 0x80ABC000u + i);
        t.set_f32(kCar + 0x3A0, speed);
        t.call(draw_car_model_node, {ModelScene::kPayload});
        std::vector<uint32_t> textures;
        for (const auto& b : t.body_chain()) {
            if (b.second == 2) textures.push_back(t.word(b.first + 8));
        }
        EXPECT_EQ(textures, std::vector<uint32_t>{0x80ABC000u + 14});
    }
}

TEST(CarModelRenderer, ReflectionMarkerDrawsTheEntriesBeforeIt) {
    struct Case {
        const char* what;
        std::vector<uint16_t> order;
        uint32_t reflected;
    };
    // A marker reflects the entries since the previous marker. With two parts and two markers that
    // makes 1 + 1 = 2 reflected triangles; had the second marker gone back to the start, it would
    // be 3. Bit 0x8000 keeps a part out of the reflection but not out of the normal drawing.
    const Case cases[] = {{"marker first", {0x1001, 0, 0x1000}, 0},
                          {"marker after part 0", {0, 0x1001, 0x1000}, 1},
                          {"part kept out of the reflection", {0x8000, 0x1001, 0x1000}, 0},
                          {"two markers cover their own entries", {0, 0x1001, 1, 0x1001, 0x1000}, 2}};
    constexpr uint32_t kCoords = 0x807F8000u, kSurface = 0x807F9000u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelScene t;
        // Coordinate 0 maps to v = 0xE4: t = 0x733 + 2v lies past the hidden band, so the face is kept.
        t.set_word(ModelScene::kBody + model_instance::kReflection, kCoords);
        recomp::store_s16(t.rdram(), kCoords, 0x200);
        recomp::store_s16(t.rdram(), kCoords + 2, 0x260);
        t.set_word(kCar + cd::kSurfaceEntry, kSurface);
        // The first word of the surface entry is the address of the reflection image, which must
        // come back in the lead's first command.
        t.set_word(kSurface, 0x80123400u);
        t.order(c.order);
        t.call(draw_car_model_node, {ModelScene::kPayload});
        uint32_t normal = 0, reflected = 0;
        for (const auto& b : t.body_chain()) {
            if (b.second != 2) continue;
            const uint32_t third = t.word(b.first + 12);
            // Reflected and normal triangles share one block type. They are told apart by the load
            // block their third state word points to.
            if (t.word(third) == 0xE8000000u && t.word(third + 8) == 0xF54004C0u) {
                reflected++;
            } else {
                normal++;
            }
        }
        EXPECT_EQ(reflected, c.reflected);
        // The one list of five entries is the one with two parts; the others draw a single part
        // normally.
        EXPECT_EQ(normal, c.order.size() == 5 ? 2u : 1u);
        const auto lead = t.lead_commands();
        ASSERT_FALSE(lead.empty());
        // The image is loaded whenever the car has reflection coordinates, even if no triangle
        // ends up reflected, as with the marker first.
        EXPECT_EQ(lead[0], (std::pair<uint32_t, uint32_t>{0xFD100000u, 0x80123400u})) << "the reflection image first";
    }
}
