// The view records' setters and the viewport layout: rectangles by layout and video mode, when a
// requested layout is committed, and which views are enabled.
#include <array>

#include "tests/game/view_fixture.h"

using namespace zrv::game;
using namespace zrv::test;
namespace vmw = zrv::game::video_mode_words;

namespace {

struct Rect {
    int32_t x, y, w, h;
    bool operator==(const Rect&) const = default;
};
// Lets a failed comparison print the four numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

// Starts from freshly initialised views with the parity word at 0. A test makes a request and then
// calls layout_viewports, which is the step that acts on it.
struct Layout : ViewMemory {
    Layout() { set_word(dlw_parity, 0); }
    static constexpr uint32_t dlw_parity = 0x8007EDC0;
    Rect rect(uint32_t v) { return {s32(v + view::kX), s32(v + view::kY), s32(v + view::kWidth), s32(v + view::kHeight)}; }
    // Only records what is wanted. The high-resolution flag is written straight to its word
    // because the setter takes just the layout and the split.
    void request(uint32_t layout, uint32_t split, uint32_t hr) {
        call(set_view_layout_request, {layout, split});
        set_word(views::kHiResRequested, hr);
    }
};

struct Row {
    uint32_t layout, split, hr, mode;
    int32_t view_count;
    Rect v0, v2, inset;  // v2 and inset unused (all 0) where the layout has none
    uint32_t layout_word, hud_block;
    float depth1;
};

// Each row gets its own memory, so it is the first layout of its views. Parity stays 0 throughout,
// yet the high-resolution rows commit as well: a first layout does not wait for a matching frame.
TEST(ViewLayout, LaysOutEveryLayoutInEachOfItsVideoModes) {
    const Rect none{};
    const Row rows[] = {
        {0, 1, 0, 1, 2, {8, 8, 304, 224}, none, {108, 16, 104, 37}, 0, 0, 128.0f},
        {0, 1, 1, 3, 2, {8, 16, 304, 448}, none, {108, 32, 104, 74}, 0, 2, 128.0f},
        {0, 2, 0, 1, 4, {8, 8, 304, 111}, {8, 120, 304, 112}, none, 264, 1, 384.0f},
        {0, 2, 1, 3, 4, {8, 16, 304, 223}, {8, 241, 304, 223}, none, 264, 3, 384.0f},
        {1, 1, 0, 6, 2, {8, 0, 304, 240}, none, {120, 16, 80, 40}, 0, 4, 128.0f},
        {1, 1, 1, 8, 2, {16, 0, 608, 240}, none, {240, 16, 160, 40}, 0, 6, 128.0f},
        {1, 2, 0, 6, 4, {8, 0, 151, 240}, {160, 0, 152, 240}, none, 264, 5, 384.0f},
        {1, 2, 1, 8, 4, {16, 0, 303, 240}, {321, 0, 303, 240}, none, 264, 7, 384.0f},
        {3, 1, 0, 1, 2, {8, 60, 304, 120}, none, {120, 76, 80, 40}, 0, 4, 128.0f},
        {3, 1, 1, 3, 2, {8, 120, 304, 240}, none, {120, 136, 80, 40}, 0, 6, 128.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "layout " << r.layout << " split " << r.split << " hr " << r.hr);
        Layout t;
        // Taken before the layout pass, to show that a two-player layout leaves the rectangle of
        // view 1 as it was.
        const Rect old_inset = t.rect(view_at(1));
        t.request(r.layout, r.split, r.hr);
        t.call(layout_viewports);
        EXPECT_EQ(t.word(vmw::kVideoModeRequest), vmw::record_address(r.mode));
        EXPECT_EQ(t.s32(views::kViewCount), r.view_count);
        EXPECT_EQ(t.rect(view_at(0)), r.v0);
        // Views 0 and 2 belong to the players and views 1 and 3 are their insets, so a count of 4
        // means two players.
        const bool two_players = r.view_count == 4;
        if (two_players) {
            EXPECT_EQ(t.rect(view_at(2)), r.v2);
            EXPECT_EQ(t.rect(view_at(1)), old_inset);
            EXPECT_EQ(t.word(view_at(2) + view::kLayoutWord), 264u);
        } else {
            EXPECT_EQ(t.rect(view_at(1)), r.inset);
            EXPECT_EQ(t.word(view_at(1) + view::kLayoutWord), 344u);
            EXPECT_EQ(t.word(view_at(1) + view::kInsetFlag), 1u);
        }
        EXPECT_EQ(t.word(view_at(0) + view::kLayoutWord), r.layout_word);
        EXPECT_EQ(t.f32(view_at(1) + view::kDepthScale), r.depth1);
        EXPECT_EQ(t.f32(view_at(0) + view::kDepthScale), 384.0f);
        // Enables: player views always; the inset of a one-player layout with split 1 and mode 0.
        EXPECT_EQ(t.word(view_at(0) + view::kEnabled), 1u);
        // Holds for one-player layouts too, although the view count is then only 2.
        EXPECT_EQ(t.word(view_at(2) + view::kEnabled), 1u);
        EXPECT_EQ(t.word(view_at(1) + view::kEnabled), two_players ? 0u : 1u);
        // View 2 is still in mode 0 here, so its inset follows the same rule.
        EXPECT_EQ(t.word(view_at(3) + view::kEnabled), two_players ? 0u : 1u);
        EXPECT_EQ(t.word(view_at(0) + view::kLinkedInset), view_at(1));
        EXPECT_EQ(t.word(view_at(2) + view::kLinkedInset), view_at(3));
        const std::array<uint32_t, 4> flips = {0, 1, 0, 1};
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(t.word(view_at(k) + view::kFlip), flips[k]) << k;
        // Both players take the same HUD block. Block 5, for instance, was seeded from 0x6000, so
        // its first word is 0x6000 and its sixth, at byte 20, is 0x6005.
        for (uint32_t k = 0; k < (two_players ? 2u : 1u); k++) {
            EXPECT_EQ(t.word(view_at(2 * k) + view::kHudPlacement), 0x1000 * (r.hud_block + 1));
            EXPECT_EQ(t.word(view_at(2 * k) + view::kHudPlacement + 20), 0x1000 * (r.hud_block + 1) + 5);
        }
    }
}

// The layout and split choose the zoom, field of view and look height together. An inset_fov of 0
// marks a case where the inset's factor is not checked.
TEST(ViewLayout, FramesTheCamerasOfEachLayout) {
    struct Case {
        uint32_t layout, split;
        float zoom, fov, look_z, inset_fov;
    };
    const Case cases[] = {{0, 1, 1.0f, 1.0f, 0.0f, 0.9f},
                          {0, 2, 1.1f, 0.65f, -0.4f, 0.0f},
                          {1, 2, 0.9f, 1.0f, 0.0f, 0.0f},
                          {1, 1, 1.05f, 0.65f, -0.4f, 0.585f},
                          {3, 0, 1.1f, 0.65f, -0.4f, 0.585f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " split " << c.split);
        Layout t;
        const uint32_t chase = view_at(0) + view::kChaseCamera;
        // Set before the layout pass, so the pass has to rescale a distance that is already there:
        // with a zoom of 1.1, 6 becomes 6.6.
        t.call_f(camera_set_distance, chase, 6.0f);
        t.request(c.layout, c.split, 0);
        t.call(layout_viewports);
        EXPECT_EQ(t.f32(chase + camera::kZoom), c.zoom);
        EXPECT_EQ(t.f32(chase + camera::kScaledDistance), 6.0f * c.zoom);
        EXPECT_EQ(t.f32(chase + camera::kFovFactor), c.fov);
        EXPECT_EQ(t.f32(view_at(0) + view::kDirectCamera + camera::kFovFactor), c.fov);
        // The factor scales the default half angle of 0.5, so 0.65 gives 0.325.
        EXPECT_EQ(t.f32(view_at(0) + view::kDirectCamera + camera::kFovHalfAngle), c.fov * kDefaultFov);
        EXPECT_EQ(t.f32(chase + camera::kLookOffset + 8), c.look_z);
        if (c.inset_fov != 0.0f) {
            EXPECT_EQ(t.f32(view_at(1) + view::kDirectCamera + camera::kFovFactor), c.inset_fov);
        }
    }
}

// A request that changes the frame size stays pending until the parity word fits; one that keeps
// the size goes through at once. The steps build on each other, so their order matters.
TEST(ViewLayout, CommitsASizeChangeOnlyOnTheFrameOfMatchingParity) {
    Layout t;
    t.request(0, 1, 0);
    t.call(layout_viewports);
    ASSERT_EQ(t.word(vmw::kVideoModeRequest), vmw::record_address(1));

    // Layout 1 needs a 320 x 240 frame as well: committed at once, whatever the parity.
    t.set_word(Layout::dlw_parity, 1);
    t.request(1, 1, 0);
    t.call(layout_viewports);
    EXPECT_EQ(t.word(vmw::kVideoModeRequest), vmw::record_address(6));
    EXPECT_EQ(t.word(views::kLayoutInUse), 1u);
    EXPECT_EQ(t.rect(view_at(1)), (Rect{120, 16, 80, 40}));

    // The high-resolution flag doubles the frame: only parity 1 lets it in.
    t.set_word(Layout::dlw_parity, 0);
    // Mode 8 has a 640 x 240 frame against the 320 x 240 of mode 6. While the request is held, the
    // video mode, the flag in use and the rectangles all keep their old values.
    t.request(1, 1, 1);
    t.call(layout_viewports);
    EXPECT_EQ(t.word(vmw::kVideoModeRequest), vmw::record_address(6));
    EXPECT_EQ(t.word(views::kHiResInUse), 0u);
    EXPECT_EQ(t.rect(view_at(0)), (Rect{8, 0, 304, 240}));
    // Only the parity changes here. The request made earlier is still stored, and the next pass
    // commits it.
    t.set_word(Layout::dlw_parity, 1);
    t.call(layout_viewports);
    EXPECT_EQ(t.word(vmw::kVideoModeRequest), vmw::record_address(8));
    EXPECT_EQ(t.word(views::kHiResInUse), 1u);
    EXPECT_EQ(t.rect(view_at(0)), (Rect{16, 0, 608, 240}));

    // And halving it waits for parity 0.
    t.request(1, 1, 0);
    t.call(layout_viewports);
    EXPECT_EQ(t.word(vmw::kVideoModeRequest), vmw::record_address(8));
    t.set_word(Layout::dlw_parity, 0);
    t.call(layout_viewports);
    EXPECT_EQ(t.word(vmw::kVideoModeRequest), vmw::record_address(6));
}

// The rectangles and video mode equal those of layout 0 with the same split and resolution, but
// the layout in use still reads 2, so code that reads it has to expect that value.
TEST(ViewLayout, LayoutTwoLaysOutAsZeroAndStaysStored) {
    Layout t;
    t.request(2, 1, 1);
    t.call(layout_viewports);
    EXPECT_EQ(t.word(views::kLayoutInUse), 2u);
    EXPECT_EQ(t.word(vmw::kVideoModeRequest), vmw::record_address(3));
    EXPECT_EQ(t.rect(view_at(0)), (Rect{8, 16, 304, 448}));
    EXPECT_EQ(t.rect(view_at(1)), (Rect{108, 32, 104, 74}));
}

TEST(ViewLayout, APassWithNothingRequestedChangesNothingUntilInvalidated) {
    Layout t;
    t.request(0, 1, 0);
    t.call(layout_viewports);
    // Scribble on the laid-out fields: a pass with nothing new must leave them.
    t.set_word(view_at(0) + view::kX, 999);
    t.set_word(view_at(1) + view::kEnabled, 7);
    // Zeroed so that the 2 expected at the end can only come from the pass after the invalidation.
    t.set_word(vmw::kScreenClearFrames, 0);
    std::vector<uint32_t> before;
    // Copies all four records word by word, the scribbled fields included, so any write to a view
    // that changes a value is caught.
    for (uint32_t a = 0; a < 4 * views::kRecordBytes; a += 4) before.push_back(t.word(views::kRecords + a));
    t.call(layout_viewports);
    for (uint32_t a = 0; a < 4 * views::kRecordBytes; a += 4) ASSERT_EQ(t.word(views::kRecords + a), before[a / 4]) << a;

    // Invalidating clears the video mode request but lays nothing out by itself. The next pass
    // does the full layout again from the stored request, which replaces both scribbled values.
    t.call(invalidate_view_layout);
    EXPECT_EQ(t.word(vmw::kVideoModeRequest), 0u);
    t.call(layout_viewports);
    EXPECT_EQ(t.s32(view_at(0) + view::kX), 8);
    EXPECT_EQ(t.word(view_at(1) + view::kEnabled), 1u);
    EXPECT_EQ(t.word(vmw::kVideoModeRequest), vmw::record_address(1));
    EXPECT_EQ(t.word(vmw::kScreenClearFrames), 2u);
}

// The inset needs split 1 and camera mode 0 together. In every case its rectangle is laid out and
// the view count stays 2, so the enable word alone tells whether it is shown.
TEST(ViewLayout, InsetShowsOnlyWithSplitOneBehindTheInCarCamera) {
    struct Case {
        uint32_t split;
        int32_t mode;
        uint32_t enabled;
    };
    for (const Case& c : {Case{1, 0, 1}, Case{1, 1, 0}, Case{1, 3, 0}, Case{0, 0, 0}, Case{3, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "split " << c.split << " mode " << c.mode);
        Layout t;
        // The camera mode has to be in place before the pass, because the pass works out the
        // enable word from it.
        t.set_word(view_at(0) + view::kCameraMode, static_cast<uint32_t>(c.mode));
        t.request(0, c.split, 0);
        t.call(layout_viewports);
        EXPECT_EQ(t.s32(views::kViewCount), 2);
        EXPECT_EQ(t.word(view_at(1) + view::kEnabled), c.enabled);
        EXPECT_EQ(t.rect(view_at(1)), (Rect{108, 16, 104, 37}));
    }
}

// No layout pass runs here, so the first checks see the values that initialisation gave view 2.
// The setter checks after them build on one another.
TEST(ViewRecords, SettersAndDefaults) {
    Layout t;
    const uint32_t v = view_at(2);
    EXPECT_EQ(t.rect(v), (Rect{80, 60, 160, 120}));
    // The right and bottom edges are stored as sums: 80 + 160 = 240 and 60 + 120 = 180.
    EXPECT_EQ(t.s32(v + view::kRight), 240);
    EXPECT_EQ(t.s32(v + view::kBottom), 180);
    // The shift drops the lowest byte and leaves red, green and blue, here 80, 112 and 176.
    EXPECT_EQ(t.word(v + view::kBackground) >> 8, (80u << 16) | (112u << 8) | 176u);
    EXPECT_EQ(t.s32(v + view::kHoldCounter), -1);
    EXPECT_EQ(t.word(v + view::kDemoIndex), 5u);
    EXPECT_EQ(t.f32(v + view::kChaseCamera + camera::kZoom), 1.0f);
    EXPECT_EQ(t.f32(v + view::kDirectCamera + camera::kFovHalfAngle), kDefaultFov);
    const uint32_t direct = v + view::kDirectCamera;
    EXPECT_NEAR(t.f32(direct + camera::kFovSin), 0.47942554f, 1e-6f);
    // Tangent and cotangent must be exact quotients of the stored sine and cosine, while the sine
    // itself is only checked to within 1e-6.
    EXPECT_EQ(t.f32(direct + camera::kFovTan), t.f32(direct + camera::kFovSin) / t.f32(direct + camera::kFovCos));
    EXPECT_EQ(t.f32(direct + camera::kFovCot), t.f32(direct + camera::kFovCos) / t.f32(direct + camera::kFovSin));

    // A flag is stored as 0 or 1; the effective flip is own flip XOR the race mirror.
    t.call(view_set_flip, {v, 5});
    EXPECT_EQ(t.word(v + view::kOwnFlip), 1u);
    EXPECT_EQ(t.word(v + view::kFlip), 1u);
    t.call(set_views_mirror_mode, {3});
    // The race flag keeps the raw 3, while the view stores 1. View 2 had flipped itself, so 1 XOR
    // 1 gives 0; view 1 had not, so the mirror alone turns its flip on.
    EXPECT_EQ(t.word(views::kRaceMirrorFlag), 3u);
    EXPECT_EQ(t.word(v + view::kMirror), 1u);
    EXPECT_EQ(t.word(v + view::kFlip), 0u);
    EXPECT_EQ(t.word(view_at(1) + view::kFlip), 1u);

    // Each channel keeps its low 8 bits and is not clamped: 0x1FF becomes 0xFF and 0x102 becomes
    // 0x02.
    t.call(view_set_background_color, {v, 0x1FF, 0x102, 0x3});
    EXPECT_EQ(t.word(v + view::kBackground) >> 8, 0xFF0203u);

    // The queue keeps the order of its appends.
    const uint32_t a = 0x80600000u, b = a + 48, c = b + 48;
    // A stale link in the first item, which the second append has to replace with the address of
    // b.
    t.set_word(a, 0xDEAD);
    t.call(draw_queue_reset, {v});
    // In an empty queue the tail slot points at the head word itself, so the first append fills
    // the head the same way later ones fill the link of the item before.
    EXPECT_EQ(t.word(v + view::kQueueTailSlot), v + view::kQueueHead);
    for (uint32_t item : {a, b, c}) t.call(draw_queue_append, {v, item});
    EXPECT_EQ(t.word(v + view::kQueueHead), a);
    EXPECT_EQ(t.word(a), b);
    EXPECT_EQ(t.word(b), c);
    // The last item's link is 0, which ends the chain.
    EXPECT_EQ(t.word(c), 0u);
}

}  // namespace
