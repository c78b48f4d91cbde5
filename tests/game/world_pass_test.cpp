// The world pass on the views of a one-player layout: what it hands the microcode and in which
// order, the projection against the SDK's own perspective, mirroring, which views and drawers it
// skips, the per-car measures, and the saves that the overlay pass restores.
#include <cmath>

#include "game/race/car_particles.h"
#include "game/render/track_drawing.h"
#include "game/render/transform_queue.h"
#include "game/sdk/sdk_matrix.h"
#include "tests/game/view_pass_fixture.h"

using namespace zrv::game;
using namespace zrv::test;
namespace dlw = zrv::game::display_list_words;
namespace vp = zrv::game::view_pass;

namespace {

struct World : PassMemory {
    // The side row comes out as (-1, 0, 0), so anything at a larger x than the camera measures
    // negative along it.
    World() { place_camera(camera_of(view_at(0)), {90.0f, 47.0f, 2.0f}, {0.0f, 1.0f, 0.0f}); }
    // A command takes two words, 8 bytes. The count is right only while the list still starts at
    // the buffer the fixture opened.
    uint32_t transform_commands() { return (word(dlw::kTransformListHead) - kTransformList) / 8; }
    // Index k counts signed 16-bit halves through the view's viewport pointer, so it reads
    // whichever viewport the view names at that moment.
    int16_t viewport_half(uint32_t v, uint32_t k) { return recomp::load_s16(rdram(), word(v + view::kViewport) + 2 * k); }
    std::vector<float> matrix(uint32_t at) {
        std::vector<float> out;
        for (uint32_t k = 0; k < 16; k++) out.push_back(f32(at + 4 * k));
        return out;
    }
};

}  // namespace

TEST(WorldPass, HandsViewportFogTableNormalisationAndMatrixToTheMicrocodeInOrder) {
    World t;
    const uint32_t v = view_at(0);
    t.set_word(vp::kModelDrawSwitch, 1);
    t.call(render_world_view, {v});
    // Four commands are exactly the eight words compared below. The fixture's track has no
    // segments, so no track geometry adds to the list.
    ASSERT_EQ(t.transform_commands(), 4u);
    const uint32_t viewport = t.word(v + view::kViewport);
    const uint32_t norm = recomp::load_u16(t.rdram(), v + view::kPerspNorm);
    // Address operands are compared by their low 24 bits: 0x80400000 would appear as 0x400000. The
    // normalisation word is the plain 16-bit value.
    EXPECT_EQ(t.words(PassMemory::kTransformList, 8),
              (std::vector<uint32_t>{0x0400F000u, viewport & 0xFFFFFFu, 0x040FF730u, (v + 0x12F8) & 0xFFFFFFu, 0x06000010u,
                                     norm, 0x0403F870u, t.word(vp::kFixedViewProj) & 0xFFFFFFu}));
    EXPECT_EQ(viewport, t.word(vp::kDrawViewport));
    EXPECT_EQ(norm, recomp::load_u16(t.rdram(), vp::kPerspNorm));
    EXPECT_NE(norm, 0u);
    // The view keeps its own copy of the shared matrix. The overlay pass relies on that copy once
    // another view has overwritten the shared one.
    EXPECT_EQ(t.matrix(v + view::kViewProjection), t.matrix(vp::kViewProjMatrix));
    EXPECT_EQ(t.word(views::kCurrentView), v);
    EXPECT_EQ(t.word(vp::kDrawCamera), t.camera_of(v));
    // The viewport's depth words as the fog table leaves them: 511, 0x555, 511, -128.
    EXPECT_EQ(t.viewport_half(v, 2), 511);
    EXPECT_EQ(t.viewport_half(v, 3), 0x555);
    EXPECT_EQ(t.viewport_half(v, 6), 511);
    EXPECT_EQ(t.viewport_half(v, 7), -128);
    // The reflection record of the view, with the two bytes the model renderer must not see.
    const uint32_t lookat = t.word(vp::kViewLookatRecord);
    // Stop here on a null record, since the two byte checks below read relative to this address.
    ASSERT_NE(lookat, 0u);
    EXPECT_EQ(recomp::load_u8(t.rdram(), lookat + 0x11), 0);
    EXPECT_EQ(recomp::load_u8(t.rdram(), lookat + 0x15), 0);
}

// The far plane follows the view's depth scale: 32 * 384 = 12288 for the player view and 32 * 128
// = 4096 for the inset, whose scale the fixture sets. The near plane is 32 for both. The matrices
// must match exactly, so the pass has to feed the SDK routine the same rounded inputs.
TEST(WorldPass, ProjectionIsTheSdkPerspectiveWithAFarPlaneOf32TimesTheDepthScale) {
    for (uint32_t k : {0u, 1u}) {
        World t;
        const uint32_t v = view_at(k);
        const uint32_t cam = t.camera_of(v);
        t.call(render_world_view, {v});
        const float depth = t.f32(v + view::kDepthScale);
        ASSERT_EQ(depth, k == 0 ? 384.0f : 128.0f);
        // The trailing factor is the pixel ratio that the fixture gives the current video mode.
        const float aspect = static_cast<float>(t.s32(v + view::kWidth)) / static_cast<float>(t.s32(v + view::kHeight)) * 1.0f;
        const float fov = PassMemory::kDegreesPerRadian * t.f32(cam + camera::kFovHalfAngle);
        // Scratch space for the reference result: 16 floats take 0x40 bytes, so the norm lies
        // directly behind the matrix.
        constexpr uint32_t kExpected = 0x80700000u, kExpectedNorm = 0x80700040u;
        Call c(t.rdram());
        // The two pointers come first, so the floats travel as bits: field of view and aspect fill
        // a2 and a3, and near, far and scale go on the stack.
        c.arg(kExpected).arg(kExpectedNorm).arg_float_bits(fov).arg_float_bits(aspect).arg_float_bits(32.0f);
        c.arg_float_bits(k == 0 ? 12288.0f : 4096.0f).arg_float_bits(1.0f).run(mtx_perspective_f);
        EXPECT_EQ(t.matrix(vp::kProjMatrix), t.matrix(kExpected)) << "view " << k;
        EXPECT_EQ(recomp::load_u16(t.rdram(), vp::kPerspNorm), recomp::load_u16(t.rdram(), kExpectedNorm));
        const float horizontal = t.f32(cam + camera::kFovTan) * aspect;
        EXPECT_EQ(t.f32(cam + camera::kFovHorizontalTan), horizontal);
        // The half width is an integer shift, and the reciprocal is taken before the
        // multiplication. Dividing directly could round differently and break the exact
        // comparison.
        EXPECT_EQ(t.f32(v + view::kFocalLength), static_cast<float>(t.s32(v + view::kWidth) >> 1) * (1.0f / horizontal));
    }
}

TEST(WorldPass, MirrorTurnsPlayerViewsOverAndInsetsBack) {
    World t;
    // World places only the player view's camera, so the inset gets one here, facing the opposite
    // way.
    t.place_camera(t.camera_of(view_at(1)), {90.0f, 47.0f, 2.0f}, {0.0f, -1.0f, 0.0f});
    // One World serves both settings, so the second round also proves that a viewport flipped or
    // unflipped earlier is rewritten.
    for (uint32_t mirror : {0u, 1u}) {
        t.call(set_views_mirror_mode, {mirror});
        for (uint32_t k : {0u, 1u}) {
            t.call(render_world_view, {view_at(k)});
            const int32_t width = t.s32(view_at(k) + view::kWidth);
            // The fixture flips the inset from the start, and mirror mode inverts each view's
            // state. With mirror 0 only view 1 is flipped; with mirror 1 only view 0 is.
            const bool flipped = (k == 1) != (mirror == 1);
            // Viewport scales hold half the size in quarter pixels, so a width of 320 gives 640,
            // or -640 when flipped.
            EXPECT_EQ(t.viewport_half(view_at(k), 0), flipped ? -2 * width : 2 * width) << "mirror " << mirror << " view " << k;
        }
    }
}

TEST(WorldPass, DisabledViewsAndInsetsOfALookingBackPlayerAreSkippedByBothPasses) {
    struct Case {
        const char* what;
        uint32_t view;
        uint32_t enabled, look_back;
    };
    // The last row leaves the inset itself enabled: only the player's look-back word, written to
    // view 0 below, hides it.
    const Case cases[] = {{"disabled player view", 0, 0, 0}, {"disabled inset", 1, 0, 0}, {"inset of a player looking back", 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World t;
        const uint32_t v = view_at(c.view);
        t.set_word(v + view::kEnabled, c.enabled);
        t.set_word(view_at(0) + view::kLookBack, c.look_back);
        // Marker values that a pass would overwrite if it began the view, so a skip must leave
        // both the queue and the current view as they were.
        t.set_word(v + view::kQueueHead, 0x80123450u);
        t.set_word(views::kCurrentView, 0x80EEEEEEu);
        const uint32_t marks = t.marks();
        // Both passes run before the checks, so a write by either one shows. Neither list head may
        // move, and no profiler mark may be added.
        t.call(render_world_view, {v});
        t.call(render_view_overlay, {v});
        EXPECT_EQ(t.word(dlw::kTransformListHead), PassMemory::kTransformList);
        EXPECT_EQ(t.word(dlw::kMainListHead), PassMemory::kMainList);
        EXPECT_EQ(t.word(v + view::kQueueHead), 0x80123450u);
        EXPECT_EQ(t.word(views::kCurrentView), 0x80EEEEEEu);
        EXPECT_EQ(t.marks(), marks);
    }
    // A player looking back hides only the inset.
    World t;
    t.set_word(view_at(0) + view::kLookBack, 1);
    t.call(render_world_view, {view_at(0)});
    EXPECT_EQ(t.word(views::kCurrentView), view_at(0));
}

// Profiler marks show which drawers ran and in which order, as each has its own colour. A mark
// does not prove output: the fly-by still marks the cars but queues no car item, which is why the
// queue is checked separately.
TEST(WorldPass, DrawersRunByViewKindAndCarsEndTheQueueUnlessInFlyBy) {
    using V = std::vector<uint32_t>;
    const uint32_t fog = PassMemory::colour(0x80, 0x80, 0x80), far_mesh = PassMemory::colour(0x40, 0xC0, 0xFF);
    const uint32_t track = PassMemory::colour(0x60, 0x40, 0x20), objects = PassMemory::colour(0xFF, 0x90, 0);
    const uint32_t cars = PassMemory::colour(0, 0xC0, 0);
    struct Case {
        const char* what;
        uint32_t view, inset_flag, game_mode;
        V marks;  // after the fog table's own two
        bool car_item;
    };
    const Case cases[] = {
        {"player view", 0, 0, 0, {far_mesh, track, objects, cars}, true},
        {"inset of a one-player race", 1, 1, 0, {track, cars}, true},
        {"inset of a two-player race", 1, 0, 0, {far_mesh, track, cars}, true},
        {"fly-by", 0, 0, 10, {far_mesh, track, objects, cars}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World t;
        const uint32_t v = view_at(c.view);
        // Written for each row because the fixture sets it to 1 on view 1. The flag alone decides
        // whether an inset draws the far mesh.
        t.set_word(v + view::kInsetFlag, c.inset_flag);
        t.set_word(camera_programs::kGameMode, c.game_mode);
        const uint32_t before = t.marks();
        t.call(render_world_view, {v});
        const V marks = t.marks_since(before);
        // The fog table adds two marks ahead of the listed ones, so a player view has 4 + 2 = 6.
        // The size must hold before the list is indexed and sliced.
        ASSERT_EQ(marks.size(), c.marks.size() + 2);
        EXPECT_EQ(marks[0], fog);
        EXPECT_EQ(V(marks.begin() + 2, marks.end()), c.marks);
        const uint32_t item = t.word(v + view::kQueueHead);
        // The first word of an item links to the next. A lone car item is therefore both head and
        // tail, with a zero link.
        if (c.car_item) {
            ASSERT_NE(item, 0u);
            EXPECT_EQ(t.word(item + 4), 0x307u);
            EXPECT_EQ(t.word(item), 0u);
            EXPECT_EQ(t.word(v + view::kQueueTailSlot), item);
        } else {
            EXPECT_EQ(item, 0u);
        }
    }
}

// The car lies (10, 3, 0) from the camera. Along forward (0, 1, 0) that is 3, along side (-1, 0,
// 0) it is -10, and the distance is the root of 100 + 9.
TEST(WorldPass, CarsAreMeasuredAgainstTheViewCamera) {
    World t;  // camera at (90, 47, 2) looking along +y; car 0 at (100, 50, 2)
    t.set_word(kCar + 0x9F8, 3);
    t.set_word(kCar + 0x9FC, 1);
    t.call(render_world_view, {view_at(0)});
    EXPECT_FLOAT_EQ(t.f32(kCar + 0x624), 3.0f);
    EXPECT_FLOAT_EQ(t.f32(kCar + 0x628), -10.0f);
    EXPECT_FLOAT_EQ(t.f32(kCar + 0x630), std::sqrt(109.0f));
    // The per-frame render words are cleared once per frame, not by the pass.
    EXPECT_EQ(t.word(kCar + 0x9F8), 3u);
    // The fixture's car count is 1, so this word in the second record must survive the clearing.
    t.set_word(kCar + kCarRecordBytes + 0x9FC, 5);
    t.call(clear_car_render_flags);
    EXPECT_EQ(t.word(kCar + 0x9F8), 0u);
    EXPECT_EQ(t.word(kCar + 0x9FC), 0u);
    EXPECT_EQ(t.word(kCar + kCarRecordBytes + 0x9FC), 5u);  // beyond car_count
}

TEST(WorldPass, OverlayPassRestoresWhatTheWorldPassSavedForItsView) {
    World t;
    t.place_camera(t.camera_of(view_at(1)), {90.0f, 47.0f, 2.0f}, {0.0f, -1.0f, 0.0f});
    t.call(render_world_view, {view_at(0)});
    const std::vector<float> saved = t.matrix(view_at(0) + view::kViewProjection);
    const uint16_t norm = recomp::load_u16(t.rdram(), vp::kPerspNorm);
    t.call(render_world_view, {view_at(1)});
    // The inset must really have replaced the shared values, or the restore below would pass
    // without doing anything. The differing far planes give the two views different norms.
    ASSERT_NE(t.matrix(vp::kViewProjMatrix), saved);
    ASSERT_NE(recomp::load_u16(t.rdram(), vp::kPerspNorm), norm);
    t.call(render_view_overlay, {view_at(0)});
    EXPECT_EQ(t.matrix(vp::kViewProjMatrix), saved);
    EXPECT_EQ(recomp::load_u16(t.rdram(), vp::kPerspNorm), norm);
    EXPECT_EQ(t.word(vp::kDrawViewport), t.word(view_at(0) + view::kViewport));
    EXPECT_EQ(t.word(vp::kDrawCamera), t.camera_of(view_at(0)));
    EXPECT_EQ(t.word(views::kCurrentView), view_at(0));
}

// A car's smoke set at the view's own position, so that it is queued whenever the pass draws it.
TEST(WorldPass, CarAttachmentsOnlyInThePlayerViewOfAOnePlayerRaceWithTrackDetail) {
    constexpr uint32_t kSet = 0x80123400u, kPool = 0x80123440u, kPositions = 0x80124000u, kViewMatrix = 0x80125000u;
    struct Case {
        const char* what;
        uint32_t view, view_count, detail, game_mode, attachment;
        bool drawn;
    };
    // Each undrawn row differs from the last row in one field, so a failure points at the
    // condition that was not honoured.
    const Case cases[] = {
        {"inset", 1, 2, 1, 0, kSet, false},          {"four views", 0, 4, 1, 0, kSet, false},
        {"no track detail", 0, 2, 0, 0, kSet, false}, {"fly-by", 0, 2, 1, 10, kSet, false},
        {"no attachment", 0, 2, 1, 0, 0, false},      {"drawn", 0, 2, 1, 0, kSet, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World t;
        t.set_word(views::kViewCount, c.view_count);
        t.set_word(vp::kTrackDetailSwitch, c.detail);
        t.set_word(camera_programs::kGameMode, c.game_mode);
        // The chain the drawer follows: the car points to the set, the set to its pool, and the
        // pool to its positions. One live particle is enough to have something to queue.
        t.set_word(kCar + 0xB78, c.attachment);
        t.set_word(kSet + car_particles::kPool, kPool);
        t.set_word(kSet + car_particles::kLiveCount, 1);
        t.set_word(kPool + particle_pool::kPositions, kPositions);
        t.set_word(kPool + particle_pool::kSlotCount, particle_pool::kSlots);
        t.set_word(track_pass::kViewMatrix, kViewMatrix);
        t.call(render_world_view, {view_at(c.view)});
        // Count by kind, since the queue may also hold the car's own item. Link words lead from
        // item to item until a zero.
        uint32_t smoke_items = 0;
        for (uint32_t item = t.word(view_at(c.view) + view::kQueueHead); item != 0; item = t.word(item)) {
            smoke_items += t.word(item + draw_item::kKind) == particle_item::kDrawType ? 1 : 0;
        }
        EXPECT_EQ(smoke_items, c.drawn ? 1u : 0u);
    }
}
