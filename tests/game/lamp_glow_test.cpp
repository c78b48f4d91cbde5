// Lamp markers and glows on the views of a one-player layout: point projection through a simple
// view-projection, the car's lamps and their markers, the glow's count of surviving marker pixels on
// a synthetic RGBA5551 framebuffer with the quads it draws, and the glow records as views start them.
#include <string>
#include <vector>

#include "game/render/car_draw_words.h"
#include "game/render/display_list_format.h"
#include "game/render/glow_record.h"
#include "game/render/glow_services.h"
#include "game/render/lamp_markers.h"
#include "tests/game/view_pass_fixture.h"

using namespace zrv::game;
using namespace zrv::test;
namespace gr = zrv::game::glow_record;
namespace gd = zrv::game::glow_data;
namespace vw = zrv::game::video_mode_words;
namespace dlw = zrv::game::display_list_words;
namespace vp = zrv::game::view_pass;

namespace {

constexpr uint32_t kGlowViewport = 0x80700000u, kProjOut = 0x80700100u, kProjPoint = 0x80700200u, kMarkerCell = 0x80700300u;
constexpr uint32_t kGlowFramebuffer = 0x80100000u, kGlowShape = 0x80710000u, kGlowTextures = 0x80711000u;
constexpr uint32_t kGlowFbWidth = 320;

// One car seen by view 0, with lamps switched on in the preset and a camera 100 units ahead of the
// car. Tests change single words of this setup, so a marker that fails to appear can be traced to
// the word they changed.
struct Lamps : PassMemory {
    Lamps() {
        set_word(gd::kGlowSwitch, 1);
        set_preset_flags(vp::kPresetLamps);
        set_word(views::kCurrentView, view_at(0));
        set_word(vp::kDrawCamera, camera_of(view_at(0)));
        // Quarter pixels of a 320 x 240 view at the screen's top left.
        const int16_t vpw[6] = {640, -480, 511, 85, 640, 480};
        // The first two values scale and the last two give the centre, so X' = 1 lands at 640 +
        // 640 = 1280 and Y' = -1 at 480 + 480 = 960. The negative y scale turns upwards in the
        // view into smaller screen rows.
        for (uint32_t k = 0; k < 6; k++) recomp::store_s16(rdram(), kGlowViewport + 2 * k, vpw[k]);
        set_word(vp::kDrawViewport, kGlowViewport);
        // A W between the two guards is replaced by the one on its own side of zero before the
        // division: 0.5 becomes 1 and -0.5 becomes -1.
        set_f32(gd::kProjectWGuard, -1.0f);
        set_f32(gd::kProjectWGuard + 4, 1.0f);
        // The camera looks along -x: X = y, Y = z, W = -x.
        set_matrix({0, 0, 0, -1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
        // Lamp 0 at (0, 25, 12.5) of the model, lamp 1 25 units to its right; lamps 2 and 3 the same
        // 100 units behind.
        store_vec3(rdram(), kCarModel + 0x5C, {0.0f, 25.0f, 12.5f});
        set_f32(kCarModel + 0x6C, -12.5f);
        store_vec3(rdram(), kCarModel + 0x44, {-100.0f, 25.0f, 12.5f});
        set_f32(kCarModel + 0x54, -12.5f);
        // An empty chain: the head holds the end tag, and the tail word holds the address of the
        // cell where the next block is linked, which here is the head itself.
        set_word(kCar + car_draw::kBodyChain, dl::kEmptyChain);
        set_word(kCar + car_draw::kBodyChainTail, kCar + car_draw::kBodyChain);
        place_camera(camera_of(view_at(0)), {200.0f, 50.0f, 2.0f}, {-1.0f, 0.0f, 0.0f});
    }
    // Sixteen floats in row order for a point taken as a row vector: the first four are what x
    // adds to X, Y, Z and W, the next four belong to y, then z, then the translation.
    void set_matrix(std::initializer_list<float> m) {
        uint32_t k = 0;
        for (float f : m) set_f32(vp::kViewProjMatrix + 4 * k++, f);
    }
    uint32_t lamp_glow(uint32_t k) { return view_glow_slots::lamp(view_at(0), 0, k); }
    // Positions are three floats, 12 bytes apart, so lamp 2 starts at 0x9C8 + 24 = 0x9E0.
    Vec3 lamp_position(uint32_t k) { return vec(kCar + 0x9C8 + 12 * k); }
    // The fill-rectangle words of the markers on a chain, in chain order.
    std::vector<std::pair<uint32_t, uint32_t>> markers(uint32_t head) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // A tag keeps bits 4 to 23 of a 16-byte aligned block address, and 0x80000000 puts the
        // segment back. Each block holds the next tag, the state block, its command list and a
        // zero; its list must be one fill command followed by the end command.
        for (uint32_t tag = word(head); tag != dl::kEmptyChain;) {
            const uint32_t block = 0x80000000u + (tag & 0xFFFFF0u);
            EXPECT_EQ(tag & 0xF, 0u);
            EXPECT_EQ(word(block + 4), gd::kMarkerStateBlock);
            EXPECT_EQ(word(block + 12), 0u);
            const uint32_t w = word(block + 8);
            EXPECT_EQ(word(w + 8), dl::kEndBlock);
            out.push_back({word(w), word(w + 4)});
            tag = word(block);
        }
        return out;
    }
};

// Packs a pixel corner as a fill-rectangle word does: ten bits of x from bit 14 and ten bits of y
// from bit 2, the two bits below each being quarter pixels. (202, 107) gives 0x328000 | 0x1AC =
// 0x3281AC. In the command the first word carries the bottom right corner and the second the top
// left.
uint32_t fill_corner(int32_t x, int32_t y) { return (static_cast<uint32_t>(x) & 0x3FF) << 14 | (static_cast<uint32_t>(y) & 0x3FF) << 2; }

}  // namespace

// Visibility is judged on the divided coordinates and the sign of W, not on the clamped result.
// With a scale of 10000, X' = 1 gives 640 + 10000 = 10640, cut to 8192 but still visible, while X'
// = -2 gives -19360, cut to -8192 and outside. With W = 0.5 raised to 1, X' is 0.25 and not 0.5,
// hence 640 + 160 = 800.
TEST(LampMarkers, ProjectionKeepsEdgesRejectsBehindClampsAndGuardsW) {
    struct Case {
        const char* what;
        Vec3 p;  // relative to the camera: X = y, Y = z, W = -x
        int16_t x_scale;
        uint32_t visible;
        float sx, sy, w;
    };
    const Case cases[] = {
        {"right edge, X' = 1", {-10.0f, 10.0f, 0.0f}, 640, 1, 1280.0f, 480.0f, 10.0f},
        {"bottom edge, Y' = -1", {-10.0f, 0.0f, -10.0f}, 640, 1, 640.0f, 960.0f, 10.0f},
        {"behind the camera", {10.0f, 0.0f, 0.0f}, 640, 0, 640.0f, 480.0f, -10.0f},
        {"visible beyond +8192", {-10.0f, 10.0f, 0.0f}, 10000, 1, 8192.0f, 480.0f, 10.0f},
        {"outside beyond -8192", {-10.0f, -20.0f, 0.0f}, 10000, 0, -8192.0f, 480.0f, 10.0f},
        {"W 0.5 takes the upper guard", {-0.5f, 0.25f, 0.0f}, 640, 1, 800.0f, 480.0f, 1.0f},
        {"W -0.5 takes the lower guard", {0.5f, 0.0f, 0.0f}, 640, 0, 640.0f, 480.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lamps t;
        // Replaces just the x scale of the fixture's viewport; the centre stays at 640.
        recomp::store_s16(t.rdram(), kGlowViewport, c.x_scale);
        store_vec3(t.rdram(), kProjPoint, c.p);
        EXPECT_EQ(t.call(project_point, {kProjOut, kProjPoint}), c.visible);
        EXPECT_EQ(t.f32(kProjOut), c.sx);
        EXPECT_EQ(t.f32(kProjOut + 4), c.sy);
        EXPECT_EQ(t.f32(kProjOut + 8), c.w);
    }
}

// 0.03125 is exactly 1/32 and must not pass, which shows that the limit itself is excluded. The
// point projects to X' = 25 / 100 and Y' = 12.5 / 100, so to 640 + 160 = 800 and 480 - 60 = 420 in
// quarter pixels. That is pixel (200, 105), and the marker reaches two pixels to each side of it.
TEST(LampMarkers, MarkerNeedsAnIntensityAbove1Over32AndWritesItsFillBehindTheStateBlock) {
    for (float weight : {0.03125f, 0.0625f}) {
        Lamps t;
        const uint32_t g = t.lamp_glow(0);
        t.set_word(g + gr::kPositionMode, 1);
        t.set_f32(g + gr::kWeight, weight);
        // A leftover value that both cases must replace: with 0 when the glow is too faint, or
        // with the new marker otherwise.
        t.set_word(g + gr::kMarkerPending, 7);
        // The cell holds the address of the chain's link word, in the same way as a car's tail
        // word.
        t.set_word(kMarkerCell, kMarkerCell + 16);
        t.set_word(kMarkerCell + 16, dl::kEmptyChain);
        store_vec3(t.rdram(), kProjPoint, {-100.0f, 25.0f, 12.5f});
        t.call(draw_lamp_marker, {g, kMarkerCell, kProjPoint});
        EXPECT_EQ(t.f32(g + gr::kIntensity), weight);
        EXPECT_EQ(t.s32(g + gr::kMarker), 800);
        EXPECT_EQ(t.s32(g + gr::kMarker + 4), 420);
        EXPECT_EQ(t.word(g + gr::kMarkerDrawn), t.word(g + gr::kMarkerPending));
        if (weight == 0.03125f) {
            EXPECT_EQ(t.word(g + gr::kMarkerDrawn), 0u);
            EXPECT_EQ(t.word(kMarkerCell + 16), dl::kEmptyChain);
        } else {
            const auto m = t.markers(kMarkerCell + 16);
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0].first, 0xF6000000u | fill_corner(202, 107));
            EXPECT_EQ(m[0].second, fill_corner(198, 103));
            EXPECT_NE(t.word(g + gr::kMarkerDrawn), 0u);
        }
    }
}

// The camera stands at a right angle to the car's heading, so the weight, a cosine, is 0 for front
// and rear lamps alike. The lamp switch is on, so the missing tail markers can't be put down to
// it.
TEST(LampMarkers, SideOnCarWeighsNothingAndMarksNoLamp) {
    Lamps t;
    t.set_word(kCar + 0x2E4, 1);
    t.place_camera(t.camera_of(view_at(0)), {100.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.0f});
    t.call(draw_car_lamp_markers, {kCar});
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(t.f32(t.lamp_glow(k) + gr::kWeight), 0.0f) << k;
    EXPECT_EQ(t.word(kCar + car_draw::kBodyChain), dl::kEmptyChain);
}

// The weight is the cosine between the car's heading and the line joining camera and car, with the
// negative side cut to 0. From (40, -30) the car is (60, 80) away, a distance of 100, so the tail
// lamps weigh 60 / 100 = 0.6.
TEST(LampMarkers, HeadLampsWeighFromAheadAndTailLampsFromBehind) {
    struct Case {
        const char* what;
        Vec3 camera;
        float front, rear;
    };
    // The car stands at (100, 50, 2) heading along +x.
    const Case cases[] = {{"ahead", {200.0f, 50.0f, 2.0f}, 1.0f, 0.0f},
                          {"behind", {0.0f, 50.0f, 2.0f}, 0.0f, 1.0f},
                          {"behind at an angle", {40.0f, -30.0f, 2.0f}, 0.0f, 0.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lamps t;
        t.set_word(kCar + 0x2E8, 1);
        // The viewing direction is the same in each case, even where it points away from the car,
        // so the weights must come from the camera's position.
        t.place_camera(t.camera_of(view_at(0)), c.camera, {1.0f, 0.0f, 0.0f});
        t.call(draw_car_lamp_markers, {kCar});
        for (uint32_t k = 0; k < 4; k++) EXPECT_FLOAT_EQ(t.f32(t.lamp_glow(k) + gr::kWeight), k < 2 ? c.front : c.rear) << k;
    }
}

TEST(LampMarkers, TailLampsArePlacedAndMarkedOnlyWhileALampSwitchIsSet) {
    for (uint32_t lamp_switch : {0u, 1u}) {
        SCOPED_TRACE(lamp_switch);
        Lamps t;
        // Seen from behind: only the tail lamps weigh.
        t.place_camera(t.camera_of(view_at(0)), {-100.0f, 50.0f, 2.0f}, {1.0f, 0.0f, 0.0f});
        // This camera looks along +x, so W = x; with the fixture's matrix the car would count as
        // behind the camera.
        t.set_matrix({0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
        // A value no placement would give, written over lamp 2's position. It shows whether the
        // lamp was placed or left alone.
        store_vec3(t.rdram(), kCar + 0x9E0, {-1.0f, -1.0f, -1.0f});
        t.set_word(kCar + 0x2E4, lamp_switch);
        t.call(draw_car_lamp_markers, {kCar});
        const auto m = t.markers(kCar + car_draw::kBodyChain);
        if (lamp_switch == 0) {
            EXPECT_EQ(t.lamp_position(2).x, -1.0f);
            EXPECT_TRUE(m.empty());
        } else {
            // Lamp 2 lies 100 units behind the car's x of 100, so at 0. Seen from x = -100 it is
            // 25 to the side at W = 100, which gives column 800 / 4 = 200; lamp 3 has no offset
            // and stays at 640 / 4 = 160.
            EXPECT_EQ(t.lamp_position(2).x, 0.0f);
            EXPECT_EQ(t.lamp_position(3).y, 50.0f);
            // Lamp 3 (on the view's centre line) first, then lamp 2.
            ASSERT_EQ(m.size(), 2u);
            EXPECT_EQ(m[0].second, fill_corner(160 - 2, 105 - 2));
            EXPECT_EQ(m[1].second, fill_corner(200 - 2, 105 - 2));
        }
    }
}

// Lamp positions are the car's position plus the model offsets: 50 + 25 = 75 and 50 + 0 = 50
// across, 2 + 12.5 = 14.5 up. They are worked out while the car's drawn flag is 0 and kept while
// it is 1.
TEST(LampMarkers, FirstViewOfTheFramePlacesTheLampsAndTheNextReusesThem) {
    Lamps t;
    t.call(draw_car_lamp_markers, {kCar});
    EXPECT_EQ(t.lamp_position(0).x, 100.0f);
    EXPECT_EQ(t.lamp_position(0).y, 75.0f);
    EXPECT_EQ(t.lamp_position(1).y, 50.0f);
    EXPECT_EQ(t.lamp_position(1).z, 14.5f);
    // Head lamps from ahead, lamp 1 on the centre line, both behind the car's body chain.
    const auto m = t.markers(kCar + car_draw::kBodyChain);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], std::make_pair(0xF6000000u | fill_corner(162, 107), fill_corner(158, 103)));
    EXPECT_EQ(m[1], std::make_pair(0xF6000000u | fill_corner(202, 107), fill_corner(198, 103)));

    // Moving the car to the origin makes a fresh placement differ from a kept one: lamp 0 would go
    // from x = 100 to x = 0.
    store_vec3(t.rdram(), kCar + car_record::kPosition, {0.0f, 0.0f, 0.0f});
    t.set_word(kCar + car_draw::kDrawnThisFrame, 1);
    t.call(draw_car_lamp_markers, {kCar});
    EXPECT_EQ(t.lamp_position(0).x, 100.0f) << "the second view keeps the first view's positions";
    t.set_word(kCar + car_draw::kDrawnThisFrame, 0);
    t.call(draw_car_lamp_markers, {kCar});
    EXPECT_EQ(t.lamp_position(0).x, 0.0f);
}

// Each pass breaks one condition: the first selects another view and keeps the preset, the second
// clears the preset and keeps the view.
TEST(LampMarkers, InsetViewsAndPresetsWithoutLampsGetNoMarkers) {
    for (bool inset : {true, false}) {
        Lamps t;
        if (inset) {
            t.set_word(views::kCurrentView, view_at(1));
        } else {
            t.set_preset_flags(0);
        }
        t.call(draw_car_lamp_markers, {kCar});
        EXPECT_EQ(t.word(kCar + car_draw::kBodyChain), dl::kEmptyChain);
        // The car stands at x = 100, so a 0 here means the lamps were not even placed.
        EXPECT_EQ(t.lamp_position(0).x, 0.0f);
    }
}

// The two addresses are the record just past the last slot and the one just before the first. An
// index taken from either must be refused before any glow, position or chain is written.
TEST(LampMarkers, ACarOutsideTheCarRecordsHasNoLampSlotAndChangesNothing) {
    for (uint32_t car : {car_record_at(view_glow_slots::kCarSlots), kCarRecords - kCarRecordBytes}) {
        Lamps t;
        // The record gets a model and an empty chain like a normal car, so that its address is
        // what sets it apart.
        t.set_word(car + car_record::kModel, kCarModel);
        t.set_word(car + car_draw::kBodyChain, dl::kEmptyChain);
        t.set_word(car + car_draw::kBodyChainTail, car + car_draw::kBodyChain);
        // The glows just past the eight cars' slots, and the car's lamp positions, as they were.
        const uint32_t past = view_glow_slots::lamp(view_at(0), view_glow_slots::kCarSlots, 0);
        for (uint32_t a = past; a < past + view_glow_slots::kCarBlockBytes; a += 4) t.set_word(a, 0xA5A5A5A5u);
        // Stderr is captured around the call alone, so the text checked below comes from this
        // call.
        testing::internal::CaptureStderr();
        t.call(draw_car_lamp_markers, {car});
        const std::string log = testing::internal::GetCapturedStderr();
        for (uint32_t a = past; a < past + view_glow_slots::kCarBlockBytes; a += 4) EXPECT_EQ(t.word(a), 0xA5A5A5A5u) << std::hex << car;
        EXPECT_EQ(t.vec(car + 0x9C8).x, 0.0f);
        EXPECT_EQ(t.word(car + car_draw::kBodyChain), dl::kEmptyChain);
        EXPECT_EQ(log.rfind("[desenho] "), 0u) << log;  // one line for the bad slot
    }
}

namespace {

// A glow of view 0 over a 320 x 240 framebuffer whose pixels all have their coverage bit set, with
// its marker two frames back at pixel (100, 100); elements of size 256 (size 64 on screen).
struct Glow : Lamps {
    uint32_t g = view_glow_slots::lamp(view_at(0), 0, 0);
    Glow() {
        set_word(vw::kFramebufferShown, kGlowFramebuffer);
        set_word(vw::record_address(1) + vw::kLineWidth, kGlowFbWidth);
        for (uint32_t i = 0; i < kGlowFbWidth * 240; i++) recomp::store_u16(rdram(), kGlowFramebuffer + 2 * i, 0x0001);
        set_rect(0, 0, 320, 240);
        set_f32(gd::kGlowScreenScale, 1.0f);
        set_f32(gd::kGlowScreenScale + 4, 1.0f);
        // Texture k lies at 0x80720000 + 0x1000 x k, so the address in a load command tells which
        // texture an element chose.
        for (uint32_t k = 0; k < 6; k++) set_word(kGlowTextures + 4 * k, 0x80720000u + 0x1000 * k);
        set_word(g + gr::kShape, kGlowShape);
        set_word(g + gr::kTextures, kGlowTextures);
        set_word(g + gr::kView, view_at(0));
        // Three frames of marker positions in quarter pixels: 400 / 4 = 100 is the pixel whose
        // surroundings are counted, and the newest is where the light is drawn. All three differ,
        // so a shift by one frame can be told from the values left behind.
        set_marker(gr::kMarkerOldest, 400, 400);
        set_marker(gr::kMarkerPrevious, 4, 8);
        set_marker(gr::kMarker, 1000, 800);
        set_f32(g + gr::kIntensity, 1.0f);
        set_f32(g + gr::kSize, 64.0f);
        set_word(g + gr::kMarkerPending, 0x80123450u);
        // A view starts with a camera cut, which holds glows back; this frame has none.
        set_word(view_at(0) + view::kCutCounter, 0);
        set_word(camera_of(view_at(0)) + camera::kCutFlag, 0);
        elements({{256, 256, 1}});
    }
    void set_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
        const int32_t r[4] = {x, y, w, h};
        for (uint32_t k = 0; k < 4; k++) set_word(view_at(0) + 4 * k, static_cast<uint32_t>(r[k]));
    }
    void set_marker(uint32_t field, int32_t x, int32_t y) {
        set_word(g + field, static_cast<uint32_t>(x));
        set_word(g + field + 4, static_cast<uint32_t>(y));
    }
    // Size and position are fractions of 256: size 256 is the glow's full size, and position 256
    // lies on the light, 0 on the reference point and negative values beyond it.
    struct Element {
        int16_t size, position;
        uint32_t texture;
    };
    void elements(std::vector<Element> es) {
        uint32_t k = 0;
        for (const Element& e : es) {
            const uint32_t at = kGlowShape + 16 * k++;
            recomp::store_s16(rdram(), at, e.size);
            recomp::store_s16(rdram(), at + 2, e.position);
            set_word(at + 4, e.texture);
            // k has already moved on here, so the first element gets alpha 0xFE and the second
            // 0xFD. The different colours let a test tell which element a command list belongs to.
            set_word(at + 8, 0x11223300u | (0xFF - k));
            set_word(at + 12, 0xA0B0C0D0u + k);
        }
        // A size of 0 ends the table, so a shorter list hides what an earlier call wrote behind
        // it.
        recomp::store_s16(rdram(), kGlowShape + 16 * k, 0);
        set_word(g + gr::kElementCount, k);
    }
    // 0xFFFE sets every bit but the coverage bit, so a count that looked at colour would go wrong.
    void clear_pixel(int32_t x, int32_t y) { recomp::store_u16(rdram(), kGlowFramebuffer + 2 * (static_cast<uint32_t>(y) * kGlowFbWidth + static_cast<uint32_t>(x)), 0xFFFE); }
    // Clears the first n of the twelve pixels the count reads around pixel (100, 100).
    void clear_marker_pixels(uint32_t n) {
        uint32_t done = 0;
        // The area is the 4 x 4 block from 98 to 101 without its four corners, which leaves 12
        // pixels.
        for (int32_t row = 98; row < 102; row++) {
            for (int32_t col = 98; col < 102; col++) {
                const bool corner_pixel = (row == 98 || row == 101) && (col == 98 || col == 101);
                if (!corner_pixel && done < n) {
                    clear_pixel(col, row);
                    done++;
                }
            }
        }
    }
    // Read before the constructor's body runs and never updated, so drew() tells whether the list
    // has grown since the fixture was built. A test that draws twice would still see the first
    // draw.
    uint32_t main_before = word(dlw::kMainListHead);
    bool drew() { return word(dlw::kMainListHead) != main_before; }
    // The quads behind the chain command, and their element commands.
    std::vector<uint32_t> quads() {
        std::vector<uint32_t> out;
        if (!drew()) return out;
        EXPECT_EQ(word(main_before + 4), dl::kEmptyChain);
        // The tag's low four bits are 4 here, where a marker has 0, and four vertices follow the
        // block's four header words. The limit of 16 stops the walk if a broken chain loops.
        for (uint32_t tag = word(main_before); tag != dl::kEmptyChain && out.size() < 16; tag = word(out.back())) {
            EXPECT_EQ(tag & 0xF, 4u);
            out.push_back(0x80000000u + (tag & 0xFFFFF0u));
        }
        return out;
    }
    std::vector<uint32_t> commands_of(uint32_t quad) {
        EXPECT_EQ(word(quad + 4), gd::kGlowStateBlock);
        EXPECT_EQ(word(quad + 12), 0u);
        std::vector<uint32_t> out;
        // Collects the commands as pairs of words, including the closing pair, so comparing whole
        // lists also checks where they end.
        for (uint32_t at = word(quad + 8);; at += 8) {
            out.push_back(word(at));
            out.push_back(word(at + 4));
            if (word(at) == dl::kEndBlock) break;
        }
        return out;
    }
    // Alpha is the low byte of the first command's second word. 0xDEAD can't be a byte, so a glow
    // that was not drawn fails the comparison instead of passing as dark.
    uint32_t alpha_of_first() {
        const auto q = quads();
        return q.empty() ? 0xDEAD : commands_of(q[0]).at(1) & 0xFF;
    }
    std::pair<int32_t, int32_t> top_left(uint32_t quad) {
        const uint32_t xy = word(quad + 16);
        return {static_cast<int16_t>(xy >> 16), static_cast<int16_t>(xy & 0xFFFF)};
    }
};

}  // namespace

// The level is the count less 5, as three bits repeated to fill a byte. Six pixels give 1, so 32 +
// 4 = 36; twelve give 7, so 224 + 28 + 3 = 255. Five give 0 and nothing is drawn, and clearing the
// corners as well changes nothing because they are not counted.
TEST(Glows, LevelFollowsTheSurvivingMarkerPixels) {
    struct Case {
        uint32_t cleared;
        bool corners;
        int32_t alpha;  // (0xFE x level) >> 8, -1 when nothing is drawn
    };
    const Case cases[] = {{5, false, -1}, {5, true, -1}, {6, false, (0xFE * 36) >> 8}, {12, false, (0xFE * 255) >> 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cleared << (c.corners ? " and the corners" : ""));
        Glow t;
        t.clear_marker_pixels(c.cleared);
        if (c.corners) {
            for (int32_t y : {98, 101}) {
                for (int32_t x : {98, 101}) t.clear_pixel(x, y);
            }
        }
        t.call(draw_glow, {t.g});
        EXPECT_EQ(t.drew(), c.alpha >= 0);
        if (c.alpha >= 0) {
            EXPECT_EQ(t.alpha_of_first(), static_cast<uint32_t>(c.alpha));
            // A drawn glow uses up its pending marker; one that is not drawn leaves the word as it
            // was.
            EXPECT_EQ(t.word(t.g + gr::kMarkerPending), 0u);
        } else {
            EXPECT_EQ(t.word(t.g + gr::kMarkerPending), 0x80123450u);
        }
        // The history moves on in either case.
        EXPECT_EQ(t.s32(t.g + gr::kMarkerOldest), 4);
        EXPECT_EQ(t.s32(t.g + gr::kMarkerOldest + 4), 8);
        EXPECT_EQ(t.s32(t.g + gr::kMarkerPrevious), 1000);
        EXPECT_EQ(t.s32(t.g + gr::kMarkerPrevious + 4), 800);
    }
}

// Six pixels give level 36, so the two intensities fall on either side of the limit. 8.1 is cut to
// 8, and the first element's alpha becomes (254 x 8) >> 8 = 7.
TEST(Glows, LevelTimesIntensityBelow8DrawsNothing) {
    for (float intensity : {0.2f, 0.225f}) {
        Glow t;
        t.clear_marker_pixels(6);
        t.set_f32(t.g + gr::kIntensity, intensity);  // 36 x 0.2 = 7.2, 36 x 0.225 = 8.1
        t.call(draw_glow, {t.g});
        EXPECT_EQ(t.drew(), intensity > 0.21f) << intensity;
        if (t.drew()) {
            EXPECT_EQ(t.alpha_of_first(), (0xFEu * 8) >> 8);
        }
    }
}

// The history must shift even when a glow is held back, or the next count would look at a marker
// from the wrong frame.
TEST(Glows, SkippedGlowsStillMoveTheirHistory) {
    struct Case {
        const char* what;
        uint32_t field;
    };
    const Case cases[] = {{"switch off", gd::kGlowSwitch},
                          {"no marker", 0},
                          {"camera cut", view_at(0) + view::kDirectCamera + camera::kCutFlag},
                          {"view cut counter", view_at(0) + view::kCutCounter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Glow t;
        // All twelve pixels count as surviving, so the glow would be drawn but for the one
        // condition each case changes.
        t.clear_marker_pixels(12);
        if (c.field == 0) {
            t.set_word(t.g + gr::kMarkerPending, 0);
        } else {
            // The switch blocks when it is 0, the two cut words when they are not.
            t.set_word(c.field, c.field == gd::kGlowSwitch ? 0u : 1u);
        }
        t.call(draw_glow, {t.g});
        EXPECT_FALSE(t.drew());
        EXPECT_EQ(t.s32(t.g + gr::kMarkerOldest), 4);
        EXPECT_EQ(t.s32(t.g + gr::kMarkerPrevious), 1000);
    }
}

TEST(Glows, ElementsLieAlongTheLineFromTheLightThroughTheReferencePoint) {
    Glow t;
    t.clear_marker_pixels(12);
    // Reference point (640, 480), light at (1000, 800): d = (360, 320).
    t.elements({{256, 256, 1}, {128, 0, 1}, {512, -256, 2}});
    t.call(draw_glow, {t.g});
    const auto q = t.quads();
    ASSERT_EQ(q.size(), 3u);
    // An element's centre is the reference point plus d x position / 256: (1000, 800), (640, 480)
    // and (280, 160). Its half width is size x 64 / 256, so 64, 32 and 128 quarter pixels.
    EXPECT_EQ(t.top_left(q[0]), std::make_pair(1000 - 64, 800 - 64));
    EXPECT_EQ(t.top_left(q[1]), std::make_pair(640 - 32, 480 - 32));
    EXPECT_EQ(t.top_left(q[2]), std::make_pair(280 - 128, 160 - 128));
    // Slots (left, top), (right, top), (left, bottom), (right, bottom) of the first quad.
    const std::vector<uint32_t> slots = t.words(q[0] + 16, 16);
    // Each slot is four words, starting with x and y packed as halfwords: 1000 - 64 = 936, 1000 +
    // 64 = 1064, 800 - 64 = 736 and 800 + 64 = 864. The third word holds the texture coordinates,
    // where 0x400 is 32 texels; the vertical one is 0x400 at the top and 0 at the bottom.
    EXPECT_EQ(slots, (std::vector<uint32_t>{936u << 16 | 736, 0, 0x400, 0xF000, 1064u << 16 | 736, 0, 0x04000400, 0xF000,
                                            936u << 16 | 864, 0, 0, 0xF000, 1064u << 16 | 864, 0, 0x04000000, 0xF000}));
    // The texture is loaded for the first element and again only where it changes.
    const uint32_t c = 0xFE;
    EXPECT_EQ(t.commands_of(q[0]), (std::vector<uint32_t>{0xFA001700u, 0x11223300u | ((c * 255) >> 8), 0xE7000000u, 0,
                                                          0xFB000000u, 0xA0B0C0D1u, 0xFD100000u, 0x80721000u, 0xE6000000u, 0,
                                                          0xF3000000u, 0x077FF000u, 0xDF000000u, 0}));
    EXPECT_EQ(t.commands_of(q[1]), (std::vector<uint32_t>{0xFA001700u, 0x11223300u | ((0xFDu * 255) >> 8), 0xE7000000u, 0,
                                                          0xFB000000u, 0xA0B0C0D2u, 0xDF000000u, 0}));
    // Words 6 and 7 follow the colour, sync and second colour pairs. The third element changes
    // from texture 1 to 2, so a load stands there, where the second element's list already ends.
    EXPECT_EQ(t.commands_of(q[2]).at(6), 0xFD100000u);
    EXPECT_EQ(t.commands_of(q[2]).at(7), 0x80722000u);
}

TEST(Glows, LightAtTheViewsEdgeCountsOnlyTheCutAreaWithTheMaskInVisitingOrder) {
    // A view from x = 10: the marker's first column (9) lies outside and is not read. Columns 10 to 12
    // of rows 98 to 101 take mask bits 0 to 11: 0, 1, 1 / 0, 1, 1 / 1, 1, 1 / 1, 1, 1, so covering
    // (10, 99), which bit 3 skips, changes nothing, and covering (11, 99) takes one pixel away.
    struct Case {
        int32_t covered_x;
        uint32_t level;
    };
    const Case cases[] = {{10, 160 | 20 | 2}, {11, 128 | 16 | 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.covered_x);
        Glow t;
        t.set_rect(10, 0, 310, 240);
        // Pixel column 11 puts the counted block on columns 9 to 12, one of them left of the view.
        t.set_marker(gr::kMarkerOldest, 4 * 11, 400);
        for (uint32_t i = 0; i < kGlowFbWidth * 240; i++) recomp::store_u16(t.rdram(), kGlowFramebuffer + 2 * i, 0);
        // One covered pixel in a cleared picture. Ten of the twelve mask bits are set: covering
        // the skipped one leaves 10 - 5 = 5 and level 182, covering a counted one leaves 9 - 5 = 4
        // and level 146.
        recomp::store_u16(t.rdram(), kGlowFramebuffer + 2 * (99 * kGlowFbWidth + static_cast<uint32_t>(c.covered_x)), 1);
        t.call(draw_glow, {t.g});
        EXPECT_EQ(t.alpha_of_first(), (0xFEu * c.level) >> 8);
    }
}

TEST(GlowSetUp, ViewGlowsTakeTheirShapesRampsAndPositionModes) {
    PassMemory t;
    // Writes n elements with nonzero sizes; the entry after them must still be 0, since that is
    // where the set-up stops counting.
    const auto shape = [&](uint32_t table, uint32_t n) {
        for (uint32_t k = 0; k < n; k++) recomp::store_s16(t.rdram(), table + 16 * k, static_cast<int16_t>(100 + k));
    };
    shape(gd::kViewGlowShape, 3);
    // The lamp tables lie 32 bytes apart: one element and the end of table A fill the gap.
    shape(gd::kLampGlowShapeA, 1);
    shape(gd::kLampGlowShapeB, 2);
    t.set_f32(gd::kLampGlowFarSize, 2.5f);
    const uint32_t v = view_at(2);
    // A leftover marker, which the set-up has to clear so that a new view does not start from old
    // positions.
    t.set_word(v + view_glow_slots::kViewGlow + gr::kMarker, 77);
    t.call(view_init_glows, {v});
    const uint32_t own = v + view_glow_slots::kViewGlow;
    EXPECT_EQ(t.word(own + gr::kShape), gd::kViewGlowShape);
    EXPECT_EQ(t.word(own + gr::kElementCount), 3u);
    EXPECT_EQ(t.word(own + gr::kPositionMode), 1u);
    EXPECT_EQ(t.word(own + gr::kMarker), 0u);
    EXPECT_EQ(t.words(own + gr::kSizeRamp, 4), t.words(own + gr::kIntensityRamp, 4));
    EXPECT_EQ(t.f32(own + gr::kSizeRamp + 12), 64.0f);
    for (uint32_t car = 0; car < 8; car++) {
        for (uint32_t lamp = 0; lamp < 4; lamp++) {
            const uint32_t g = view_glow_slots::lamp(v, car, lamp);
            SCOPED_TRACE(testing::Message() << car << " " << lamp);
            // Lamps 0 and 1 share table A and lamps 2 and 3 table B, with the same split for every
            // car of the view.
            EXPECT_EQ(t.word(g + gr::kShape), lamp < 2 ? gd::kLampGlowShapeA : gd::kLampGlowShapeB);
            EXPECT_EQ(t.word(g + gr::kElementCount), lamp < 2 ? 1u : 2u);
            EXPECT_EQ(t.word(g + gr::kTextures), gd::kEffectTextures);
            EXPECT_EQ(t.word(g + gr::kView), v);
            EXPECT_EQ(t.word(g + gr::kPositionMode), 0u);
            EXPECT_EQ(t.f32(g + gr::kWeight), 1.0f);
            EXPECT_EQ(t.f32(g + gr::kSizeFactor), 1.0f);
            // The third size value is the far size word stored above; the other numbers do not
            // depend on this test's input.
            const float size_ramp[4] = {1.5f, 0.0f, 2.5f, 4096.0f}, intensity_ramp[4] = {1.0f, 0.0f, 1.0f, 64.0f};
            for (uint32_t k = 0; k < 4; k++) {
                EXPECT_EQ(t.f32(g + gr::kSizeRamp + 4 * k), size_ramp[k]);
                EXPECT_EQ(t.f32(g + gr::kIntensityRamp + 4 * k), intensity_ramp[k]);
            }
        }
    }
}

// The scale is the base times the size of the requested mode: 0.5 x 640 = 320 and 0.25 x 480 =
// 120. A flag of 1 halves y to 60 and leaves x as it is.
TEST(GlowSetUp, ScreenScaleFollowsTheRequestedModeAndHalvesYOnRequest) {
    for (uint32_t flag : {0u, 1u}) {
        PassMemory t;
        t.set_f32(gd::kGlowScaleBase, 0.5f);
        t.set_f32(gd::kGlowScaleBase + 4, 0.25f);
        t.set_word(vw::kVideoModeRequest, vw::record_address(8));
        t.call(set_glow_screen_scale, {flag});
        EXPECT_EQ(t.f32(gd::kGlowScreenScale), 320.0f);
        EXPECT_EQ(t.f32(gd::kGlowScreenScale + 4), flag == 1 ? 60.0f : 120.0f);
    }
}
