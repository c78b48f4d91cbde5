// The overlay pass after a world pass: what it puts in the main list (scissor, background, ordering
// table, borders) for empty and filled queues, the fog-colour entry, the kinds that only set up, a
// mesh item through the real drawer, the lamp glows, and the drawing context it leaves for the
// drawers.
#include <array>
#include <string>

#include "game/kernel/angle_functions.h"
#include "game/render/mesh_emitters.h"
#include "game/render/mesh_layout.h"
#include "n64os/src/message_queue.h"
#include "tests/game/mesh_scene.h"
#include "tests/game/view_pass_fixture.h"

using namespace zrv::game;
using namespace zrv::test;
namespace dlw = zrv::game::display_list_words;
namespace vp = zrv::game::view_pass;
using V = std::vector<uint32_t>;

namespace {

constexpr uint32_t kItems = 0x80700000u;  // 48 bytes per item
// The link word that ends a bucket's chain. Two of them side by side in the main list are read as
// a pad command.
constexpr uint32_t kEmpty = 0x10000000u;

// Sets up views, queues draw items and decodes what the overlay pass wrote. The usual order is
// world(), then changes to single words, then queue(), then main_start, then the pass; the
// decoding methods read from main_start to the current head of the main list.
struct Overlay : PassMemory {
    // Views 0 and 1 after their world passes, with no car items (fly-by) and fog colour (0xC8, 0x63, 0x32).
    Overlay() {
        place_camera(camera_of(view_at(0)), {500.0f, 500.0f, 10.0f}, {0.0f, 1.0f, 0.0f});
        place_camera(camera_of(view_at(1)), {500.0f, 500.0f, 10.0f}, {0.0f, -1.0f, 0.0f});
        set_word(camera_programs::kGameMode, 10);
    }
    void world(uint32_t v) {
        call(render_world_view, {v});
        // Written after the world pass, so the overlay finds these bytes whatever that pass left
        // there.
        const uint8_t fog[4] = {0xC8, 0x63, 0x32, 0x80};
        for (uint32_t k = 0; k < 4; k++) recomp::store_u8(rdram(), v + view_fog::kColour + k, fog[k]);
    }
    // Starts a fresh queue and appends one item per kind, in order, from kItems on. Only the kind
    // word at +4 is set; the payload from +8 is left to the test, which can fill it in after this
    // call.
    void queue(uint32_t v, std::initializer_list<uint32_t> kinds) {
        call(draw_queue_reset, {v});
        uint32_t item = kItems;
        for (uint32_t kind : kinds) {
            set_word(item + 4, kind);
            call(draw_queue_append, {v, item});
            item += 48;
        }
    }
    // The main list in letters: S scissor, F fill, B border, P alignment pad, T the ordering table's head words.
    std::string main_list() {
        std::string out;
        const uint32_t slot = word(dlw::kOtableDlSlot), buckets = word(dlw::kOtableBucketCount);
        for (uint32_t at = main_start; at < word(dlw::kMainListHead); at += 8) {
            // Without this jump the head words would be decoded as commands, and pairs of empty
            // heads would look like pads. Slot 0 means that no table was placed.
            if (slot != 0 && at == slot) {
                out += 'T';
                // A head is 4 bytes, so n heads fill n / 2 commands of 8 bytes. The loop adds 8
                // itself, hence the -8: 384 heads advance by 1,536 bytes in total.
                at += (buckets / 2) * 8 - 8;
                continue;
            }
            const uint32_t w0 = word(at), w1 = word(at + 4);
            if (w0 == kEmpty && w1 == kEmpty) {
                out += 'P';
            } else if (w0 == 0x0E000000u) {
                // The command holds the block's address without its top bit; setting the bit again
                // gives the address that word() takes.
                out += block_letter(0x80000000u | w1);
            } else {
                out += '?';
            }
        }
        return out;
    }
    // The first command it recognises names the block, so a block that sets a scissor before
    // anything else is S whatever follows. The search stops at the end command or after 0x100
    // bytes, so a wrong address gives '?' and not an endless loop.
    char block_letter(uint32_t block) {
        for (uint32_t at = block; word(at) != 0xDF000000u && at < block + 0x100; at += 8) {
            if ((word(at) & 0xFF000000u) == 0xED000000u) return 'S';
            if (word(at) == 0xF7000000u) return 'F';
            if (word(at) == 0xE200001Cu) return 'B';
        }
        return '?';
    }
    // The fill colour of the first fill block.
    uint32_t fill_colour() {
        for (uint32_t at = main_start; at < word(dlw::kMainListHead); at += 8) {
            // Head words of an ordering table may lie in this range too, but they start with 0x10
            // and so are passed over.
            if (word(at) != 0x0E000000u) continue;
            const uint32_t block = 0x80000000u | word(at + 4);
            for (uint32_t w = block; word(w) != 0xDF000000u; w += 8) {
                if (word(w) == 0xF7000000u) return word(w + 4);
            }
        }
        // No fill block found. The caller asks only when the letters contain an F.
        return 0;
    }
    // The rectangles of the scissor blocks, in order: x0, y0, x1, y1 in pixels.
    std::vector<std::array<uint32_t, 4>> scissors() {
        std::vector<std::array<uint32_t, 4>> out;
        for (uint32_t at = main_start; at < word(dlw::kMainListHead); at += 8) {
            if (word(at) != 0x0E000000u) continue;
            const uint32_t block = 0x80000000u | word(at + 4);
            for (uint32_t w = block; word(w) != 0xDF000000u; w += 8) {
                const uint32_t w0 = word(w), w1 = word(w + 4);
                if ((w0 & 0xFF000000u) == 0xED000000u) {
                    // Each word packs x into bits 12 to 23 and y into bits 0 to 11, in quarter
                    // pixels. The corner (80, 60) is 320 and 240, so the word is 0xED1400F0.
                    out.push_back({(w0 >> 12 & 0xFFF) / 4, (w0 & 0xFFF) / 4, (w1 >> 12 & 0xFFF) / 4, (w1 & 0xFFF) / 4});
                }
            }
        }
        return out;
    }
    // The address of bucket n's head word, not its content. It is meaningful only once a pass has
    // placed a table.
    uint32_t head(uint32_t n) { return word(dlw::kOtableDlSlot) + 4 * n; }
    // The first queued item made a mesh item of the mesh scene's instance, its signal delivered.
    void mesh_item_with_its_signal() {
        // Fills the payload of the item at kItems, so the mesh item must be the first kind given
        // to queue().
        constexpr uint32_t kModel = 0x80710000u;
        set_word(kItems + 8 + mesh_item::kModel, kModel);
        set_word(kItems + 8 + mesh_item::kInstance, MeshScene::kInstance);
        set_word(kItems + 8 + mesh_item::kStateTables, MeshScene::kStateTables);
        // The message is put in before the pass runs, so a receive finds it at once. The pending
        // count must agree with it: one message, one signal.
        n64os::osCreateMesgQueue(rdram(), dlw::kRspSignalQueue, dlw::kRspSignalBuffer, dlw::kRspSignalSlots);
        n64os::place_message(rdram(), dlw::kRspSignalQueue, 0, false);
        recomp::store_s32(rdram(), dlw::kRspSignalsPending, 1);
    }
    // Tests move this to where the pass will start writing, so that commands of the world pass are
    // not decoded.
    uint32_t main_start = kMainList;
};

// Cuts each channel to 5 bits, sets the alpha bit and repeats the pixel, because a fill colour
// word holds two 16-bit pixels. (140, 105, 113) becomes 17, 13, 14, so 0x8B5D, and the word is
// 0x8B5D8B5D.
uint32_t rgba5551_pair(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t c = (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | 1;
    return c << 16 | c;
}

}  // namespace

TEST(OverlayPass, EmptyQueuePlacesNoTableButClearsWhenAskedAndDrawsBordersAndTheHud) {
    struct Case {
        const char* what;
        uint32_t view;
        float forward_z;
        const char* main_list;
    };
    // A player view is cleared only when the forward z is below -0.5; exactly -0.5 is not enough.
    // The inset is cleared even when it looks ahead.
    const Case cases[] = {
        {"player view looking ahead", 0, 0.0f, "SB"},
        {"player view looking steeply down", 0, -0.6f, "SFB"},
        {"player view at the limit", 0, -0.5f, "SB"},
        {"inset: cleared, then framed twice", 1, 0.0f, "SFBSBS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Overlay t;
        const uint32_t v = view_at(c.view);
        t.world(v);
        // Changed after the world pass, so only the overlay sees the steep look.
        t.set_f32(t.camera_of(v) + camera::kForward + 8, c.forward_z);
        recomp::store_u8(t.rdram(), v + view_fog::kDensity, 0x80);
        t.queue(v, {});
        t.main_start = t.word(dlw::kMainListHead);
        const uint32_t marks = t.marks();
        t.call(render_view_overlay, {v});
        EXPECT_EQ(t.main_list(), c.main_list);
        EXPECT_EQ(t.word(dlw::kOtableDlSlot), 0u);
        // Both marks come from the HUD; an empty queue runs no drawer that would add another.
        EXPECT_EQ(t.marks_since(marks), (V{PassMemory::colour(0xFF, 0, 0x80), PassMemory::colour(0xFF, 0xFF, 0)}));
        // Background (80, 112, 176) halfway to the fog colour (200, 99, 50), with arithmetic shifts.
        if (std::string(c.main_list).find('F') != std::string::npos) {
            // Density 0x80 is half of 256. Red: 80 + (120 * 128 >> 8) = 140. Green: 112 + (-13 *
            // 128 >> 8) = 112 - 7 = 105. Blue: 176 - 63 = 113.
            EXPECT_EQ(t.fill_colour(), rgba5551_pair(140, 105, 113));
        }
        // The view's rectangle (80, 60, 160, 120); an inset's frame is one pixel wider on every side.
        using R = std::array<uint32_t, 4>;
        const std::vector<R> view_only{R{80, 60, 240, 180}};
        // The middle rectangle opens the scissor by a pixel so that the second border can be drawn
        // outside the view; the last one puts the view's own rectangle back.
        const std::vector<R> framed{R{80, 60, 240, 180}, R{79, 59, 241, 181}, R{80, 60, 240, 180}};
        EXPECT_EQ(t.scissors(), c.view == 1 ? framed : view_only);
    }
}

TEST(OverlayPass, FirstTableItemPlacesTheTableThenTheFogColourInBucketZero) {
    struct Case {
        uint32_t view;
        uint32_t main_offset;  // the scissor command comes first: offset 0 leaves the head at bit 3
        uint32_t buckets;
        const char* main_list;
    };
    // The table must start on a 16-byte boundary. An inset writes a scissor and a fill first, 16
    // bytes, so its pad appears at offset 8 where the player view's appears at offset 0.
    const Case cases[] = {{0, 0, 1152, "SPTB"}, {0, 8, 1152, "STB"}, {1, 0, 384, "SFTBSBS"}, {1, 8, 384, "SFPTBSBS"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " offset " << c.main_offset);
        Overlay t;
        const uint32_t v = view_at(c.view);
        t.world(v);
        t.main_start = PassMemory::kMainList + c.main_offset;
        // Rewinding the head to a chosen offset drops the world pass's commands and fixes the
        // alignment that the pass meets.
        t.set_word(dlw::kMainListHead, t.main_start);
        // The deferred-car flush: a table item that, with no car drawn, adds nothing of its own.
        t.queue(v, {0x307});
        const uint32_t marks = t.marks();
        t.call(render_view_overlay, {v});
        EXPECT_EQ(t.word(dlw::kOtableBucketCount), c.buckets);
        EXPECT_EQ(t.main_list(), c.main_list);
        EXPECT_EQ(t.word(dlw::kOtableDlSlot) % 16, 0u);
        EXPECT_EQ(t.marks_since(marks).front(), PassMemory::colour(0x80, 0xFF, 0x80));
        // Bucket 0 holds the fog-colour entry, every other bucket is an empty chain.
        const uint32_t tails = t.word(dlw::kOtableBuckets);
        for (uint32_t n = 1; n < c.buckets; n++) {
            ASSERT_EQ(t.word(t.head(n)), kEmpty) << n;
            // The tail word of an empty bucket points at the bucket's own head, so the first entry
            // appended is linked from there.
            ASSERT_EQ(t.word(tails + 4 * n), t.head(n)) << n;
        }
        // With one entry in the bucket, the tail points at that entry and the head links to it.
        // The link is 0x10000000 plus the address without its top bit, with type 0 in the low four
        // bits.
        const uint32_t entry = t.word(tails);
        EXPECT_EQ(t.word(t.head(0)), 0x10000000u + (entry - 0x80000000u));
        EXPECT_EQ(t.words(entry, 4)[0], kEmpty);
        EXPECT_EQ(t.words(entry, 4)[1], vp::kFogStateBlock);
        EXPECT_EQ(t.words(entry, 4)[3], 0u);
        const uint32_t fog_block = t.words(entry, 4)[2];
        // A set-fog-colour command with the four bytes stored by world(), then the end command.
        EXPECT_EQ(t.words(fog_block, 4), (V{0xF8000000u, 0xC8633280u, 0xDF000000u, 0u}));
    }
}

TEST(OverlayPass, KindsWithoutDrawersSetUpWhatTheirBitsAskForOnce) {
    struct Case {
        std::initializer_list<uint32_t> kinds;
        bool fog;
    };
    // 0x3AB and 0x1AB differ only in bit 0x200, and only the first gets the fog colour; a table is
    // placed in all cases. In the last case the table comes with the first item and the fog colour
    // with the second, and the third must add neither again.
    const Case cases[] = {{{0x302}, true}, {{0x303}, true}, {{0x3AB}, true}, {{0x1AB}, false},
                          {{0x1AB, 0x302, 0x303}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first kind 0x" << std::hex << *c.kinds.begin() << ", " << c.kinds.size() << " items");
        Overlay t;
        t.world(view_at(0));
        t.queue(view_at(0), c.kinds);
        const uint32_t marks = t.marks();
        t.call(render_view_overlay, {view_at(0)});
        ASSERT_NE(t.word(dlw::kOtableDlSlot), 0u);
        EXPECT_EQ(t.marks_since(marks).size(), 2u);  // the HUD's only
        const uint32_t head0 = t.word(t.head(0));
        if (c.fog) {
            ASSERT_NE(head0, kEmpty);
            // Follows the head's link, without its type bits, to the entry's own link word. A
            // second fog entry would show up here as another link.
            EXPECT_EQ(t.word(0x80000000u + (head0 & 0xFFFFF0u)), kEmpty);  // one entry
        } else {
            EXPECT_EQ(head0, kEmpty);
        }
    }
}

TEST(OverlayPass, MeshItemReachesTheSortedEmitterAndItsFacesLandInTheirDepthBuckets) {
    Overlay t;
    uint8_t* m = t.rdram();
    const uint32_t v = view_at(0);
    t.world(v);
    MeshScene s(m, 8);  // its own table words are replaced by the pass's
    s.vertex(0, 0, 0, 100);
    s.vertex(1, 0, 100, 100);
    s.vertex(2, 100, 0, 100);
    // The second triangle copies the screen x and y of the first and differs in depth, so only the
    // depth decides the bucket.
    for (uint32_t i = 0; i < 3; i++) s.vertex(3 + i, recomp::load_s16(m, MeshScene::vertex_at(i)), recomp::load_s16(m, MeshScene::vertex_at(i) + 2), 320);
    s.face({0, 1, 2});
    s.face({3, 4, 5});
    // Must come after the MeshScene constructor, which points the main list head at its own list.
    // Offset 8 lets the scissor end on a 16-byte boundary, so no pad is needed.
    t.set_word(dlw::kMainListHead, PassMemory::kMainList + 8);
    t.main_start = PassMemory::kMainList + 8;
    t.queue(v, {0x301});
    t.mesh_item_with_its_signal();
    const uint32_t marks = t.marks();

    t.call(render_view_overlay, {v});
    EXPECT_EQ(t.marks_since(marks).front(), PassMemory::colour(0x60, 0x40, 0x20));
    // Depth sums 300 and 960, shifted by 5: buckets 1,151 - 9 and 1,151 - 30.
    for (uint32_t n : {1142u, 1121u}) {
        const auto chain = s.chain_from(t.head(n));
        ASSERT_EQ(chain.size(), 1u) << n;
        EXPECT_EQ(chain[0].type, 2u);
        const uint32_t first = n == 1142 ? 0 : 3;
        EXPECT_EQ(t.word(chain[0].at + 0x10), t.word(MeshScene::vertex_at(first)));
    }
    EXPECT_EQ(s.chain_from(t.head(0)).size(), 1u);  // the fog colour only
    EXPECT_EQ(t.main_list(), "STB");
}

// With no buckets there is nowhere to link a face, yet the mesh item's signal must still be
// received, or the pending count would stay at 1.
TEST(OverlayPass, AViewWithoutBucketsDrawsNothingButTakesItsItemsSignals) {
    struct Case {
        const char* what;
        float depth_scale;
    };
    const Case cases[] = {
        {"a depth scale below one bucket", 0.5f},
        {"a negative depth scale", -2.0f},
        {"more head words than the main list holds", 1e9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Overlay t;
        uint8_t* m = t.rdram();
        const uint32_t v = view_at(0);
        t.world(v);
        // Set after the world pass, so only the overlay works out its bucket count from this
        // scale.
        t.set_f32(v + view::kDepthScale, c.depth_scale);
        // A face whose depth bias would put it in bucket maxb, which is -1 without buckets.
        MeshScene s(m, 8);
        for (uint32_t i = 0; i < 3; i++) s.vertex(i, static_cast<int16_t>(100 * (i & 1)), static_cast<int16_t>(100 * (i >> 1)), 100);
        s.face({0, 2, 1}, 100);  // facing the camera
        t.queue(v, {0x301, 0x307});
        t.mesh_item_with_its_signal();
        // An empty tail table taken from the top of the frame pool would start at the rounded-down
        // top, so this is where the tail of bucket -1 would be. The marker must survive the pass.
        const uint32_t below_tails = (t.word(frame_pool::kFramePoolTop) & ~15u) - 4;
        t.set_word(below_tails, 0xA5A5A5A5u);

        t.call(render_view_overlay, {v});
        EXPECT_EQ(t.word(dlw::kOtableBucketCount), 0u);
        EXPECT_EQ(t.s32(dlw::kRspSignalsPending), 0);  // the mesh item's signal, taken
        EXPECT_EQ(t.word(below_tails), 0xA5A5A5A5u);
    }
}

TEST(OverlayPass, LampGlowsKeepTheirNearSizeBelow16UnitsAndOnlyPlayerViewsGetThem) {
    Overlay t;
    const uint32_t v = view_at(0);
    t.world(v);
    t.set_preset_flags(vp::kPresetLamps);
    t.set_word(kCarCount, 2);
    // Car 0 lacks this word and shows only lamps 0 and 1, so its lamps 2 and 3 must keep the -1
    // stored below.
    t.set_word(kCar + kCarRecordBytes + 0x2E8, 1);  // car 1 shows four lamps
    // Four glows of 124 bytes make up the 496 bytes of a car. In a glow, +0x30 is the distance,
    // +0x58 the base size and +0x60 the size the pass writes.
    const auto glow = [&](uint32_t view, uint32_t car, uint32_t k) { return view + 0x370 + 496 * car + 124 * k; };
    const float distance[2][4] = {{16.0f, 10.0f, 50.0f, 50.0f}, {25.0f, 100.0f, 0.0f, 16.5f}};
    for (uint32_t view : {view_at(0), view_at(1)}) {
        for (uint32_t car = 0; car < 2; car++) {
            for (uint32_t k = 0; k < 4; k++) {
                t.set_f32(glow(view, car, k) + 0x30, distance[car][k]);
                t.set_f32(glow(view, car, k) + 0x58, 2.0f);
                t.set_f32(glow(view, car, k) + 0x60, -1.0f);
            }
        }
    }
    t.queue(v, {});
    t.call(render_view_overlay, {v});
    // The size is base * 100 / distance, with the distance held at 16 or more: 25 gives 8, while
    // 16, 10 and 0 all give 12.5. The last value is written in this order of operations because
    // the comparison is exact.
    const float size[2][4] = {{12.5f, 12.5f, -1.0f, -1.0f}, {8.0f, 2.0f, 12.5f, 2.0f * (100.0f / 16.5f)}};
    for (uint32_t car = 0; car < 2; car++) {
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(t.f32(glow(v, car, k) + 0x60), size[car][k]) << car << " " << k;
    }
    t.world(view_at(1));
    t.queue(view_at(1), {});
    t.call(render_view_overlay, {view_at(1)});
    // Lamp 0 of car 0 is one that a player view would have resized, so the untouched -1 shows that
    // an inset skips the glows.
    EXPECT_EQ(t.f32(glow(view_at(1), 0, 0) + 0x60), -1.0f);
}

TEST(OverlayPass, LeavesTheDrawingContextOfTheViewForTheDrawers) {
    struct Case {
        const char* what;
        uint32_t view, mirror, view_count, overlay_mode;
        int32_t lod_base;
        uint32_t mask_before;
        int32_t backface_flip, lod_min;
        uint32_t mask;
    };
    // The flip is -1 when exactly one of inset and mirroring applies; together they cancel out. An
    // inset raises the lowest level of detail from 0 to 1. Only the low 16 bits of the mask
    // survive: 0x12345678 keeps 0x5678, gains 0x8080 and loses 0x20, which gives 0xD6D8.
    const Case cases[] = {
        {"player view, one player", 0, 0, 2, 0, 0, 0xFFFF00FFu, 0, 0, 0x00FFu},
        {"inset", 1, 0, 2, 1, 0, 0x80A0u, -1, 1, 0x8000u},
        {"mirrored player view, two players", 0, 1, 4, 0, 2, 0, -1, 2, 0x8080u},
        {"mirrored inset", 1, 1, 2, 0, 0, 0x12345678u, 0, 1, 0xD6D8u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Overlay t;
        const uint32_t v = view_at(c.view);
        t.call(set_views_mirror_mode, {c.mirror});
        t.set_word(views::kViewCount, c.view_count);
        t.world(v);
        // These words are set after the world pass, so the overlay starts from exactly the values
        // in the case.
        t.set_word(vp::kViewOverlayMode, c.overlay_mode);
        t.set_word(vp::kModelLodBase, static_cast<uint32_t>(c.lod_base));
        t.set_word(render_switches::kFaceMask, c.mask_before);
        t.set_word(t.camera_of(v) + camera::kSideTravel, static_cast<uint32_t>(-1000));
        t.queue(v, {});
        t.call(render_view_overlay, {v});
        EXPECT_EQ(t.s32(render_switches::kBackfaceFlip), c.backface_flip);
        EXPECT_EQ(t.s32(vp::kModelLodMin), c.lod_min);
        EXPECT_EQ(t.word(render_switches::kFaceMask), c.mask);

        const Vec3 forward = t.vec(t.camera_of(v) + camera::kForward);
        // The heading comes from the game's own table function, so the expected scroll has the
        // same rounding as the pass.
        Call heading(t.rdram());
        heading.arg_f12(forward.x).arg_f14(forward.y).run(atan2_by_table);
        const int32_t turn = static_cast<int32_t>(t.f32(vp::kPanoramaUnits) * heading.f0());
        // The shift rounds down, so -1000 >> 6 is -16, and the mask wraps the sum into 0 to 511.
        // With a turn of 0 the scroll would be 495.
        EXPECT_EQ(t.s32(vp::kSkyScroll), ((-1000 >> 6) - turn + 0x1FF) & 0x1FF);
        // Viewport of (80, 60, 160, 120) or (108, 16, 104, 37): scales 2w and -2h, centres 4x + 2w and 4y + 2h.
        const int32_t x = t.s32(v + view::kX), y = t.s32(v + view::kY), w = t.s32(v + view::kWidth), h = t.s32(v + view::kHeight);
        const int32_t xs = c.backface_flip != 0 ? -2 * w : 2 * w;
        // Negated centre, then 65536 over each scale, in quarter pixels. The player view gives
        // -640, -480, 204 and -273, as the division cuts towards zero. A flip changes only the
        // sign of the x scale.
        EXPECT_EQ(t.words(vp::kScreenUnproject, 4),
                  (V{static_cast<uint32_t>(-(4 * x + 2 * w)), static_cast<uint32_t>(-(4 * y + 2 * h)),
                     static_cast<uint32_t>(65536 / xs), static_cast<uint32_t>(65536 / (-2 * h))}));
        const uint32_t norm = recomp::load_u16(t.rdram(), vp::kPerspNorm);
        EXPECT_EQ(t.word(0x8007EF44u), 0x80000000u / (norm << 5));
    }
}

TEST(OverlayPass, InitOrderingTableCoversEveryEvenCount) {
    // 6 is even but not a multiple of four, so a loop that clears larger groups would miss entries
    // or run past the end.
    for (uint32_t count : {6u, 1152u}) {
        Overlay t;
        constexpr uint32_t kHeads = 0x80700000u, kTails = 0x80710000u;
        // Markers just behind both tables, stored before the call, show whether it writes one
        // entry too many.
        t.set_word(kHeads + 4 * count, 0xAAAAAAAAu);
        t.set_word(kTails + 4 * count, 0xBBBBBBBBu);
        t.call(init_ordering_table, {kHeads, kTails, count});
        for (uint32_t n = 0; n < count; n++) {
            ASSERT_EQ(t.word(kHeads + 4 * n), kEmpty) << n;
            ASSERT_EQ(t.word(kTails + 4 * n), kHeads + 4 * n) << n;
        }
        EXPECT_EQ(t.word(kHeads + 4 * count), 0xAAAAAAAAu);
        EXPECT_EQ(t.word(kTails + 4 * count), 0xBBBBBBBBu);
    }
}
