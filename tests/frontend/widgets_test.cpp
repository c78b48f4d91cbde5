// Ticker lines, picture boxes and colour strips. The picture cases load compressed pictures and
// badges from a synthetic cartridge image on a game thread (in a child process).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/frontend/frontend_words.h"
#include "game/frontend/picture_box.h"
#include "game/frontend/ticker_line.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/main_heap.h"
#include "runtime/src/rom.h"
#include "tests/frontend/toolkit_fixture.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/compressed_resource.h"
#include "tests/game/kernel_game_thread.h"
#include "tests/kit/child_process.h"
#include "tests/kit/synthetic_rom.h"

using namespace zrv::game;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using zrv::test::Call;
using zrv::test::ToolkitMemory;
using zrv::test::kText;

namespace {

constexpr uint32_t kTicker = 0x80250000u;
constexpr uint32_t kItemText = 0x80211000u;

// Sets up the label pool by hand: the pool table holds one 4-byte word per slot, so slot 19 sits
// 76 bytes in, and the size word of 30 puts that slot inside the pool. The tests then run game
// functions on the ticker at kTicker and read its fields back through field().
struct Tickers : ToolkitMemory {
    // Labels of kind 0 take pool slot 19.
    Tickers() {
        install_fonts();
        store_u32(rdram(), fonts::kKind[0].pool_table + 4 * 19, zrv::test::test_pool_buffer(0));
        store_u32(rdram(), fonts::kKind[0].pool_size_word, 30);
    }
    // ticker_init takes the text by its game address, so the string has to be in memory before the
    // call. The fourth argument stays 0 here; a test that wants the label to move right passes 1
    // and makes the call itself.
    void init(const char* text, uint32_t rest_y, uint32_t kind = 0) {
        zrv::test::poke_string(rdram(), kText, text);
        Call(rdram()).arg(kTicker).arg(kText).arg(kind).arg(0).arg(rest_y).run(ticker_init);
    }
    // Read as signed, since the scroll offset goes below zero: -100 is stored as 0xFFFFFF9C.
    int32_t field(uint32_t f) { return static_cast<int32_t>(load_u32(rdram(), kTicker + f)); }
};

}  // namespace

TEST(Ticker, CopiesCoverTheScreenAndTheScrollRepeatsEveryLabelWidth) {
    Tickers t;
    t.init(std::string(25, ' ').c_str(), 32);  // 25 blanks: a 100-pixel label
    // 312 / 100 + 2 = 5: three whole labels fit into 312 pixels, and two more cover the partly
    // visible ones at the ends while the row moves.
    EXPECT_EQ(t.field(ticker::kCopies), 5);
    EXPECT_EQ(t.field(ticker::kOffset), -100);
    std::vector<int32_t> offsets;
    // Two full cycles, since a 100-pixel label takes 100 updates to come round. The second hundred
    // offsets are compared with the first to show that the scroll does not drift.
    for (int i = 0; i < 200; i++) {
        t.call(ticker_update, {kTicker});
        offsets.push_back(t.field(ticker::kOffset));
    }
    EXPECT_EQ(offsets[99] + 0, 0);  // -100 again, one label further on
    EXPECT_EQ(std::vector<int32_t>(offsets.begin(), offsets.begin() + 100), std::vector<int32_t>(offsets.begin() + 100, offsets.end()));
    for (int32_t o : offsets) {
        EXPECT_LE(o, 0);
        // The range is half open, which leaves exactly 100 positions, -99 to 0. The -100 set by
        // ticker_init is only a starting value; if the scroll also stopped there, one position
        // would be shown twice per cycle.
        EXPECT_GT(o, -100);
    }

    // An empty label has no width to divide by: ten copies, in ticker_init as in ticker_set_text.
    t.init("", 32);
    EXPECT_EQ(t.field(ticker::kCopies), 10);
    zrv::test::poke_string(t.rdram(), kText, "");
    t.call(ticker_set_text, {kTicker, kText, 0});
    EXPECT_EQ(t.field(ticker::kCopies), 10);
    EXPECT_EQ(t.field(ticker::kCopiesDrawn), 10);
    // The starting offset is minus the label width, so a width of zero leaves it at 0.
    EXPECT_EQ(t.field(ticker::kOffset), 0);
}

TEST(Ticker, ItemTextsKeepNineteenCharacters) {
    Tickers t;
    t.init("AB", 32);
    // Item 3 lies directly behind item 2, so a copy into item 2 that ran too long would show up
    // here.
    zrv::test::poke_string(t.rdram(), kTicker + ticker::kItems + 3 * ticker::kItemBytes, "untouched");
    // 25 characters, a to y. The first 19 end at s, and with the closing zero they take 20 bytes.
    zrv::test::poke_string(t.rdram(), kItemText, "abcdefghijklmnopqrstuvwxy");
    t.call(ticker_set_item, {kTicker, kItemText, 2});
    EXPECT_EQ(zrv::test::peek_string(t.rdram(), kTicker + ticker::kItems + 2 * ticker::kItemBytes), "abcdefghijklmnopqrs");
    EXPECT_EQ(zrv::test::peek_string(t.rdram(), kTicker + ticker::kItems + 3 * ticker::kItemBytes), "untouched");
}

TEST(Ticker, ShowingAnItemSlidesOutFastChangesTheLabelAndSlidesBackIn) {
    Tickers t;
    t.init(std::string(25, ' ').c_str(), 196);
    zrv::test::poke_string(t.rdram(), kItemText, "AB");
    t.call(ticker_set_item, {kTicker, kItemText, 4});
    // Only starts the slide. The label itself is replaced later, by ticker_update, once the old
    // one has moved down.
    t.call(ticker_show_item, {kTicker, 4});
    std::vector<int32_t> ys;
    std::vector<int32_t> states;
    // 24 updates cover the whole slide, which settles on the 22nd, and two more that must leave
    // the ticker at rest.
    for (int i = 0; i < 24; i++) {
        t.call(ticker_update, {kTicker});
        ys.push_back(t.field(ticker::kY));
        states.push_back(t.field(ticker::kSlideState));
    }
    // Out at 7 pixels a step: 196 + 7 x 7 = 245. One step stays at 245 while the label changes,
    // then it comes back at 4 a step. 245 - 13 x 4 = 193 passes the resting line by 3 pixels, and
    // the next step puts it on 196 exactly.
    const std::vector<int32_t> expected_y = {203, 210, 217, 224, 231, 238, 245, 245, 241, 237, 233, 229, 225,
                                             221, 217, 213, 209, 205, 201, 197, 193, 196, 196, 196};
    EXPECT_EQ(ys, expected_y);
    // State 5 means that the slide-out has ended and the new label is due on the next update;
    // state 4 is the way back in.
    EXPECT_EQ(states[6], 5);
    EXPECT_EQ(states[7], 4);  // the label changed on this step
    EXPECT_EQ(states[20], 4);
    // The state returns to 0 on the step that corrects y to 196, not on the one before, where y
    // was already past it.
    EXPECT_EQ(states[21], 0);
    EXPECT_EQ(t.field(ticker::kLabel + panel::kWidth), 17);
    // The number of copies has to follow the new label: 312 / 17 + 2 = 20, where the 100-pixel
    // label needed 5.
    EXPECT_EQ(t.field(ticker::kCopies), 312 / 17 + 2);
}

// The ten items are all a ticker holds: an item number beyond them stores nothing, and a slide-out
// that ends on one keeps the label as it was and still slides back in.
TEST(Ticker, AnItemBeyondTheTenIsNeitherStoredNorShown) {
    Tickers t;
    t.init(std::string(25, ' ').c_str(), 196);
    constexpr uint32_t kAround = 0x400;  // the ticker and what lies after it
    std::vector<uint32_t> before;
    // Taken before the first refused store, so that each later comparison is against the ticker as
    // ticker_init left it.
    for (uint32_t i = 0; i < kAround; i += 4) before.push_back(load_u32(t.rdram(), kTicker + i));
    zrv::test::poke_string(t.rdram(), kItemText, "AB");
    // Valid items are 0 to 9, so 10 is the first number outside. Read as signed, 0x80000000 and
    // 0xFFFFFFFF are negative and would pass a check that only compared with the upper end.
    for (uint32_t item : {10u, 17u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(t.call(ticker_set_item, {kTicker, kItemText, item}), 0u) << item;
        for (uint32_t i = 0; i < kAround; i += 4) ASSERT_EQ(load_u32(t.rdram(), kTicker + i), before[i / 4]) << item << " at " << i;
    }
    for (uint32_t item : {10u, 0xFFFFFFFFu}) {
        t.call(ticker_show_item, {kTicker, item});
        // As many updates as a normal slide needs, so the ticker must be back at rest before the
        // next item number is tried.
        for (int i = 0; i < 24; i++) t.call(ticker_update, {kTicker});
        EXPECT_EQ(t.field(ticker::kSlideState), 0) << item;
        EXPECT_EQ(t.field(ticker::kY), 196) << item;
        // 100 is the width of the 25 blanks; 17 would mean that "AB" had been taken as the label.
        EXPECT_EQ(t.field(ticker::kLabel + panel::kWidth), 100) << item << ": the label as it was";
    }
}

TEST(Ticker, AnUnknownSlideStateOnlyPrints) {
    Tickers t;
    t.init("AB", 32);
    // The message format is read from this address in game memory, so the test has to place a text
    // there. The %d receives the state.
    zrv::test::poke_string(t.rdram(), 0x8009DE30u, "estado %d desconhecido");
    store_u32(t.rdram(), kTicker + ticker::kSlideState, 7);
    testing::internal::CaptureStdout();
    t.call(ticker_slide_step, {kTicker});
    // Called twice because the message is expected on each call, not just on the first.
    t.call(ticker_slide_step, {kTicker});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(t.field(ticker::kY), 32);
    EXPECT_EQ(t.field(ticker::kSlideState), 7);
    EXPECT_NE(out.find("estado 7 desconhecido"), std::string::npos) << out;
    // The search starts one character after the first hit, so it succeeds only if the message was
    // printed a second time.
    EXPECT_NE(out.find("estado 7 desconhecido", out.find("estado 7 desconhecido") + 1), std::string::npos) << out;
}

TEST(Ticker, KindTwoLabelsDrawTheRuleAndMarkersMirroredWhenMovingRight) {
    Tickers t;
    zrv::test::poke_string(t.rdram(), kText, "AB");
    // Not t.init(), which passes 0 as the fourth argument; 1 makes the label move right.
    Call(t.rdram()).arg(kTicker).arg(kText).arg(2).arg(1).arg(32).run(ticker_init);
    ASSERT_EQ(t.field(ticker::kLabel + panel::kWidth), 57);
    // Fixes the length of the display list whatever number of copies ticker_init worked out: 3
    // blocks for the rule and 2 x (3 + 3) for the copies make 15.
    store_u32(t.rdram(), kTicker + ticker::kCopiesDrawn, 2);
    t.call(ticker_draw, {kTicker});
    // The rule (state, load, rectangle), then per copy a label (3 blocks) and a marker (3 blocks).
    const auto blocks = t.run_blocks();
    ASSERT_EQ(blocks.size(), 15u);
    const int32_t offset = t.field(ticker::kOffset);
    // Blocks 0 to 2 are the rule, 3 to 5 the first label and 6 to 8 the first marker, whose
    // rectangle comes last.
    const uint32_t marker_rect = blocks[8];
    // Coordinates are in quarter pixels, x from bit 12 up and y in the low 12 bits, so y 32 is
    // stored as 128. The mask keeps x within its 12 bits, since a negative x would otherwise spill
    // into the bits above.
    EXPECT_EQ(load_u32(t.rdram(), marker_rect + 4), static_cast<uint32_t>((offset + 57 - 28) * 4 & 0xFFC) << 12 | 32 * 4);
    EXPECT_EQ(load_u32(t.rdram(), marker_rect + 12) >> 16, 0x4000u - 16 * 16);  // mirrored
}

TEST(ColorStrip, FollowsTheSeriesSetAtTheNextPaletteUpdate) {
    ToolkitMemory m;
    constexpr uint32_t kStrip = 0x80260000u;
    // The image and both palette addresses must be in place before strip_init, which copies a
    // palette address into the strip's sprite.
    store_u32(m.rdram(), color_strip::kImage, 0x80270000u);
    store_u32(m.rdram(), color_strip::kPalettes, 0x80271000u);
    store_u32(m.rdram(), color_strip::kPalettes + 4, 0x80272000u);
    m.call(strip_init, {kStrip, 100});
    EXPECT_EQ(load_u32(m.rdram(), kStrip + color_strip::kSprite + sprite::kPalette), 0x80272000u);
    store_u32(m.rdram(), frontend_words::kSeriesSetSelector, 1);
    // Writing the selector changes nothing in the strip by itself: the sprite holds its own
    // palette address until strip_update_palette runs.
    EXPECT_EQ(load_u32(m.rdram(), kStrip + color_strip::kSprite + sprite::kPalette), 0x80272000u);
    m.call(strip_update_palette, {kStrip});
    EXPECT_EQ(load_u32(m.rdram(), kStrip + color_strip::kSprite + sprite::kPalette), 0x80271000u);
    // The strip also keeps the selector value that its palette belongs to.
    EXPECT_EQ(load_u32(m.rdram(), kStrip + color_strip::kSelector), 1u);
    m.call(strip_draw, {kStrip});
    const auto blocks = m.run_blocks();
    ASSERT_EQ(blocks.size(), 3u);
    // The count is stored minus one from bit 14 up: 15 << 14 = 0x3C000, with tile 7 in the top
    // byte.
    EXPECT_EQ(load_u32(m.rdram(), blocks[0] + 36), 0x0703C000u);  // 16-entry palette
    // x 8 and y 100 in quarter pixels: 32 in the upper field and 400 in the lower.
    EXPECT_EQ(load_u32(m.rdram(), blocks[2] + 4), (8u * 4) << 12 | 400);
}

namespace {

constexpr uint32_t kBox = 0x80280000u;
constexpr uint32_t kFirstPictureOffset = 0x9DA590;  // also the resource that sizes the buffers
constexpr uint32_t kPicture20Offset = 0x720000;
constexpr uint32_t kBadgeOffset = 0x9B52E0;
constexpr uint32_t kBadge2Offset = 0x9B5330;

std::vector<uint8_t> game_bytes(const uint8_t* rdram, uint32_t addr, size_t n) {
    std::vector<uint8_t> out(n);
    recomp::copy_from_game(rdram, addr, out.data(), n);
    return out;
}

zrv::test::CompressedResource picture(uint32_t seed, uint32_t offset) {
    std::vector<std::vector<uint8_t>> pieces;
    // 16000 + 2240 = 18240 bytes, which is 304 x 60 at one byte per pixel. Two pieces make the
    // loader join its output across a piece boundary.
    for (size_t size : {16000u, 2240u}) pieces.push_back(zrv::test::make_piece(size, seed, false));
    return zrv::test::make_compressed_resource(pieces, offset);
}

}  // namespace

// Loads picture 7, queues picture 20 and steps the fade until it rests. The states are recorded
// along the way, and the memory behind the picture, badge and caption is checked at the end. It
// runs in a child process, so the ROM contents and game threads set up here do not reach other
// tests.
TEST(PictureBox, AFadeBrightensDarkensSwapsAndFadesInTheNextPicture) {
    const auto first = picture(1, kFirstPictureOffset);
    const auto twenty = picture(2, kPicture20Offset);
    const auto badge = zrv::test::make_compressed_resource({std::vector<uint8_t>(64, 7)}, kBadgeOffset);
    const auto badge2 = zrv::test::make_compressed_resource({std::vector<uint8_t>(64, 9)}, kBadge2Offset);
    // The two badges are only 80 bytes apart in the ROM, so the first one's compressed form must
    // not reach the second.
    ASSERT_LE(kBadgeOffset + badge.bytes.size(), kBadge2Offset);
    zrv::test::SyntheticRom rom(0xA10000);
    rom.put_bytes(kFirstPictureOffset, first.bytes);
    rom.put_bytes(kPicture20Offset, twenty.bytes);
    rom.put_bytes(kBadgeOffset, badge.bytes);
    rom.put_bytes(kBadge2Offset, badge2.bytes);
    std::vector<uint8_t> palette(512);
    for (size_t i = 0; i < palette.size(); i++) palette[i] = static_cast<uint8_t>(i);
    rom.put_bytes(0x9F9110, palette);
    const std::vector<uint8_t> rom_bytes = rom.big_endian();

    auto r = zrv::test::run_in_child([&] {
        recomp::set_rom_contents(std::vector<uint8_t>(rom_bytes));
        uint8_t* done = zrv::test::run_game_body([&](uint8_t* rdram, recomp::CpuContext* ctx) {
            zrv::test::start_dma_relay(rdram, ctx);
            const auto call = [&](recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args) {
                // The calls run on the stack of the current game thread, 0x400 bytes below its
                // pointer, to stay clear of the frames already in use.
                Call c(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u);
                for (uint32_t a : args) c.arg(a);
                return c.run(fn).v0();
            };
            // zlib compares the version text it is given with its own and refuses to start if the
            // first character differs.
            zrv::test::poke_string(rdram, inflate_arena::kZlibVersionText, "1.1.4");
            call(heap_init, {});
            call(heap_reset, {});
            call(alloc_stream_buffer, {});
            call(set_inflate_arena, {0x80600000u, 0x20000});
            // Fonts for the caption (kind 1, slot 14), the picture table and the caption text.
            zrv::test::install_test_fonts(rdram);
            recomp::store_u32(rdram, fonts::kKind[1].pool_table + 4 * 14, zrv::test::test_pool_buffer(1));
            recomp::store_u32(rdram, fonts::kKind[1].pool_size_word, 20);
            // Table entries are 8 bytes: the picture's ROM offset in the first word and a byte at
            // +4.
            store_u32(rdram, picture_box::kTable + 8 * 7, kFirstPictureOffset);
            recomp::store_u8(rdram, picture_box::kTable + 8 * 7 + 4, 1);
            store_u32(rdram, picture_box::kTable + 8 * 20, kPicture20Offset);
            zrv::test::poke_string(rdram, 0x8009DE8Cu, "AB");

            call(picture_load_graphics, {});
            call(picture_init, {kBox, 0});
            EXPECT_EQ(game_bytes(rdram, load_u32(rdram, picture_box::kPalettes), 512), palette);
            EXPECT_EQ(game_bytes(rdram, load_u32(rdram, picture_box::kBadge + sprite::kImage), 64), badge.unpacked);
            call(picture_set, {kBox, 7});
            EXPECT_EQ(game_bytes(rdram, load_u32(rdram, picture_box::kBuffers), first.unpacked.size()), first.unpacked);
            EXPECT_EQ(load_u32(rdram, kBox + picture_box::kY), 5u);

            call(picture_set_next, {kBox, 20});
            // picture_set_next only notes the picture to come; picture 7 stays until the fade has
            // gone dark.
            call(picture_start_fade, {kBox, 0});
            EXPECT_EQ(load_u32(rdram, kBox + picture_box::kGrey), 10u);
            std::vector<int32_t> states;
            int swapped_at = -1;
            for (int i = 0; i < 50; i++) {
                // Recorded before the update, so each entry is the state that the update starts
                // from.
                states.push_back(static_cast<int32_t>(load_u32(rdram, kBox + picture_box::kFadeState)));
                call(picture_update, {kBox});
                if (swapped_at < 0 && load_u32(rdram, kBox + picture_box::kShown) == 20) swapped_at = i;
            }
            // 8 steps brighten, 17 darken, 20 fade in, and the last 5 show that state 3 lasts.
            // That makes 50, the loop count, and 8 + 17 - 1 = 24 is the index at which the picture
            // changes.
            std::vector<int32_t> expected(8, 0);
            expected.insert(expected.end(), 17, 1);
            expected.insert(expected.end(), 20, 2);
            expected.insert(expected.end(), 5, 3);
            EXPECT_EQ(states, expected);
            EXPECT_EQ(swapped_at, 24);  // the last step of state 1
            EXPECT_EQ(load_u32(rdram, kBox + picture_box::kScale), 240u);
            EXPECT_EQ(load_u8(rdram, kBox + sprite::kTint), 0);
            EXPECT_EQ(load_u8(rdram, picture_box::kBadge + sprite::kColor + 2), 240);

            // Picture 20: its image, the second palette, the second badge and the red caption.
            EXPECT_EQ(game_bytes(rdram, load_u32(rdram, picture_box::kBuffers), twenty.unpacked.size()), twenty.unpacked);
            EXPECT_EQ(load_u32(rdram, kBox + sprite::kPalette), load_u32(rdram, picture_box::kPalettes + 4));
            EXPECT_EQ(game_bytes(rdram, load_u32(rdram, picture_box::kBadge + sprite::kImage), 64), badge2.unpacked);
            EXPECT_EQ(load_u32(rdram, picture_box::kBadge + sprite::kPalette), load_u32(rdram, picture_box::kPalettes + 4));
            const uint32_t caption = kBox + picture_box::kCaption + panel::kSprite + sprite::kColor;
            EXPECT_EQ(game_bytes(rdram, caption, 3), (std::vector<uint8_t>{230, 138, 138}));
            EXPECT_EQ(load_u32(rdram, kBox + picture_box::kCaption + panel::kKind), 1u);
        });
        if (done == nullptr) {
            ADD_FAILURE() << "the game thread did not finish";
            // A non-zero exit code, so the parent fails as well when the body never completed.
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(r.timed_out);
}

// sprite_load_image unpacks into the sprite's buffer: an image larger than the capacity that
// sprite_alloc_image set is refused, the buffer and what follows it untouched. A sprite whose capacity
// was never set is trusted, and a picture (one 304 x 60 CI8 image) loads whatever the capacity says,
// as the game loads its pictures through such sprites.
TEST(Sprite, AnImageLargerThanTheCapacitySetForItIsNotLoaded) {
    constexpr uint32_t kSmall = 0x700000, kLarge = 0x700100, kPicture = 0x701000;
    const auto small = zrv::test::make_compressed_resource({std::vector<uint8_t>(16, 1)}, kSmall);
    const auto large = zrv::test::make_compressed_resource({std::vector<uint8_t>(256, 2)}, kLarge);
    const auto pic = picture(3, kPicture);
    // Ties picture() to the size that sprite_load_image exempts from the capacity check; with
    // another size the last case would test something else.
    ASSERT_EQ(pic.unpacked.size(), static_cast<size_t>(sprite::kPictureBytes));
    zrv::test::SyntheticRom rom(0x720000);
    rom.put_bytes(kSmall, small.bytes);
    rom.put_bytes(kLarge, large.bytes);
    rom.put_bytes(kPicture, pic.bytes);
    zrv::test::run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::prepare_compressed_loader(rdram, ctx, 0x80600000u);
        zrv::test::game_call(rdram, ctx).arg(0x80600000u).arg(0x20000u).run(set_inflate_arena);
        constexpr uint32_t kSprite = 0x80280000u, kImage = 0x80640000u, kArea = 0x5000;
        struct Case {
            const char* name;
            uint32_t capacity, resource;
            uint8_t first, at_300;  // the image's first byte and byte 300 after the load
        };
        // 0xEE marks bytes that were not written. The 256-byte image fills bytes 0 to 255, so byte
        // 300 stays 0xEE even when it loads, while a picture of 18240 bytes covers it. 0x80000000
        // is not zero and so counts as a capacity that was set, but as a negative one it has room
        // for nothing.
        const Case cases[] = {
            {"fits", 16, kSmall, 1, 0xEE},
            {"larger than the capacity", 16, kLarge, 0xEE, 0xEE},
            {"a negative capacity", 0x80000000u, kLarge, 0xEE, 0xEE},
            {"no capacity set", 0, kLarge, 2, 0xEE},
            {"a picture", 16, kPicture, pic.unpacked[0], pic.unpacked[300]},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Refilled for each case, or bytes of an earlier image would pass for a fresh load.
            // The area of 20480 bytes reaches past the 18240 of a picture, so the byte right
            // behind it is covered too.
            for (uint32_t i = 0; i < kArea; i++) recomp::store_u8(rdram, kImage + i, 0xEE);
            store_u32(rdram, kSprite + sprite::kImage, kImage);
            store_u32(rdram, kSprite + sprite::kCapacity, c.capacity);
            zrv::test::game_call(rdram, ctx).arg(kSprite).arg(c.resource).run(sprite_load_image);
            EXPECT_EQ(load_u8(rdram, kImage), c.first);
            EXPECT_EQ(load_u8(rdram, kImage + 300), c.at_300);
            EXPECT_EQ(load_u8(rdram, kImage + sprite::kPictureBytes), 0xEE) << "nothing past the largest image";
        }
    });
}
