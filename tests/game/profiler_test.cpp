/*
 * Checks a profiler that records coloured time marks on several tracks and draws them as bars over
 * the picture. Marks go to the page now recording while the bars are built from the other one, so
 * the drawing tests seed page 1 and leave page 0 recording. Drawing takes the video mode, the list
 * head and the block top from game memory, which the fixture must therefore fill first. It leaves
 * blocks of commands below that top and the commands that run them in the main list. The scale and
 * its hold count stay in memory from one draw to the next.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/game_memory.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/profiler.h"
#include "game/kernel/video_mode_words.h"
#include "game/render/display_list_words.h"
#include "tests/game/kernel_memory.h"

using namespace zrv::game;
using namespace zrv::game::profiler;
using recomp::load_u32;
using recomp::store_u32;

namespace {

using Word = std::pair<uint32_t, uint32_t>;

constexpr uint32_t kMode = 0x80100000u;
constexpr uint32_t kMainList = 0x80300000u;
// Blocks are taken downwards from here, while the main list grows upwards from 64 KiB below.
constexpr uint32_t kBlockTop = 0x80310000u;

// Fill rectangle as the display processor reads it: 10-bit coordinates in 12-bit fields.
Word rect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    // Right and bottom share the first word with the command byte. Nothing is masked, so a
    // coordinate above 1023 would spill into the neighbouring bits. Right 305 and bottom 226 give
    // 0xF64C4388.
    return {0xF6000000u | right << 14 | bottom << 2, left << 14 | top << 2};
}
// The display processor needs this sync between drawn rectangles and a change of fill colour or
// mode, so it stands before such changes in the expected words.
constexpr Word kSync{0xE7000000u, 0};
constexpr Word kEnd{0xDF000000u, 0};
Word color(uint32_t fill) { return {0xF7000000u, fill}; }

struct Profiler : zrv::test::KernelMemory {
    Profiler() {
        store_u32(rdram(), video_mode_words::kVideoModeCurrent, kMode);
        store_u32(rdram(), kMode + video_mode_words::kWidth, 320);
        store_u32(rdram(), kMode + video_mode_words::kHeight, 240);
        store_u32(rdram(), display_list_words::kMainListHead, kMainList);
        store_u32(rdram(), frame_pool::kDlBlockTop, kBlockTop);
        store_u32(rdram(), display_list_words::kTransformListCapacity, 0x1000);
        store_u32(rdram(), display_list_words::kMainListSize, 0x2000);
    }
    // Marks of the finished page (page 1 while page 0 records).
    void seed_track(uint32_t track, const std::vector<std::pair<uint32_t, uint32_t>>& marks) {
        store_u32(rdram(), count_word(1, track), static_cast<uint32_t>(marks.size()));
        for (uint32_t i = 0; i < marks.size(); i++) {
            store_u32(rdram(), mark_ticks(1, track, i), marks[i].first);
            store_u32(rdram(), mark_fill(1, track, i), marks[i].second);
        }
    }
    std::vector<Word> words(uint32_t addr, uint32_t count) {
        std::vector<Word> out;
        for (uint32_t i = 0; i < count; i++) out.push_back({load_u32(rdram(), addr + 8 * i), load_u32(rdram(), addr + 8 * i + 4)});
        return out;
    }
    uint32_t main_list_commands() { return (load_u32(rdram(), display_list_words::kMainListHead) - kMainList) / 8; }
};

}  // namespace

TEST(Profiler, FillWordsAreRgba5551WithAlphaInBothHalves) {
    // 255 keeps its top five bits, 31, and the alpha bit is set: 0xF800 | 0x3E | 1 = 0xF83F. It is
    // written twice because a fill word covers two 16-bit pixels.
    EXPECT_EQ(fill_word(255, 0, 255), 0xF83FF83Fu);
    EXPECT_EQ(fill_word(0, 0, 0), 0x00010001u);
    EXPECT_EQ(fill_word(255, 255, 0), 0xFFC1FFC1u);
    EXPECT_EQ(fill_word(32, 32, 32), 0x21092109u);
}

TEST(Profiler, OverlayWordStreamForASyntheticPage) {
    Profiler p;
    const uint32_t f0 = 0x11111111u, f1 = 0x22222222u, g0 = 0x33333333u;
    // A bar runs from one mark to the next in the colour of the first, so a track's last mark only
    // ends a bar: 0x44444444 is not among the expected words, and a track with one mark gets no
    // bar.
    p.seed_track(0, {{0, f0}, {1000000, f1}, {2000000, 0x44444444u}});
    p.seed_track(1, {{0, 0x55555555u}});
    p.seed_track(2, {{0, g0}, {500000, 0x66666666u}});
    p.seed_track(3, {{0, 0}});
    p.seed_track(4, {{0, 0}});
    // Buffer use of the finished frame, at the index of the page now recording (0).
    store_u32(p.rdram(), kTransformListUsed, 0x800);
    store_u32(p.rdram(), kMainListUsed, 0x800);
    store_u32(p.rdram(), kFramePoolUsed, 0x400);
    store_u32(p.rdram(), kBlockAreaUsed, 0x100);
    // The two words are ORed into 0x00550AA0, the render mode that the block puts back at its end.
    store_u32(p.rdram(), display_list_words::kRenderModeWords, 0x00550000u);
    store_u32(p.rdram(), display_list_words::kRenderModeWords + 4, 0x00000AA0u);

    p.call(prof_draw_bars);

    // A full-screen scissor first (three words, taken as four); then scale 2,000,000 ticks over 208
    // lines from y 16; x0 = 282; three ticks; 20 + 6 + 8 + 4 words reserved.
    const uint32_t scissor = kBlockTop - 4 * 8;
    EXPECT_EQ(p.words(scissor, 3), (std::vector<Word>{kSync, {0xED000000u, 320 * 4 << 12 | 240 * 4}, kEnd}));
    const uint32_t block = scissor - 38 * 8;
    EXPECT_EQ(load_u32(p.rdram(), frame_pool::kDlBlockTop), block);
    EXPECT_EQ(load_u32(p.rdram(), kScaleTicks), 2000000u);
    EXPECT_EQ(load_u32(p.rdram(), kScaleHold), 30u);
    // Tick lines stand a sixtieth of a second apart, 781,250 timer ticks: 781,250 * 208 /
    // 2,000,000 is 81, so they fall at y 16, 97 and 178. Buffer bars divide use by capacity: 0x800
    // of 0x1000 fills 104 lines down from 16, and the pool's 0x400 of 0x1000 fills 52 up from 224.
    // Tracks are 4 pixels apart, so track 2 starts at 290.
    const std::vector<Word> expected = {
        kSync, {0xE200001Cu, 0x0F0A4000u}, {0xE3000A01u, 0x00300000u}, color(0x00010001u),
        rect(278, 14, 305, 226), rect(266, 14, 274, 226), kSync, color(0xFFFFFFFFu),
        kEnd, rect(279, 16, 280, 16), kEnd, rect(279, 97, 280, 97), kEnd, rect(279, 178, 280, 178),
        kSync, color(0xF801F801u), rect(268, 16, 269, 120), rect(271, 16, 272, 68),
        kSync, color(0x03FF03FFu), rect(268, 172, 269, 224), rect(271, 218, 272, 224), kSync,
        color(f0), rect(282, 16, 284, 120), kSync, color(f1), rect(282, 120, 284, 224), kSync,
        color(g0), rect(290, 16, 292, 68), kSync,
        {0xE3000A01u, 0}, {0xE200001Cu, 0x00550AA0u}, kEnd,
    };
    EXPECT_EQ(p.words(block, static_cast<uint32_t>(expected.size())), expected);
    // The block holds four lists. The first ends at word 8, the next two are one tick line each,
    // and the last starts with a tick line and runs on through the bars.
    const std::vector<Word> commands = {
        {0x0E000000u, scissor & 0xFFFFFF},
        {0x0E000000u, block & 0xFFFFFF},
        {0x0E000000u, (block + 9 * 8) & 0xFFFFFF},
        {0x0E000000u, (block + 11 * 8) & 0xFFFFFF},
        {0x0E000000u, (block + 13 * 8) & 0xFFFFFF},
    };
    EXPECT_EQ(p.words(kMainList, 5), commands);
    EXPECT_EQ(p.main_list_commands(), 5u);
}

TEST(Profiler, OverlayScaleWidensAtOnceAndNarrowsAfterAHold) {
    struct Case {
        uint32_t shown, hold, maximum;
        uint32_t new_shown, new_hold, ticks;
    };
    // A maximum 7,812 above the scale widens it, while 7,811 does not. Narrowing takes off 781,250
    // at most: 3,000,000 goes to 2,218,750, but stops at 2,500,000 when that is the maximum. The
    // cap is 15 * 781,250 = 11,718,750.
    const Case cases[] = {
        {2000000, 0, 2007812, 2007812, 30, 3},      // widened at once
        {2000000, 3, 2007811, 2000000, 2, 3},       // held
        {3000000, 0, 1000000, 2218750, 30, 3},      // one sixtieth narrower
        {3000000, 0, 2500000, 2500000, 30, 4},      // straight to the maximum
        {1500000, 0, 1000000, 1500000, 0, 4},       // a small scale shows 2,350,000
        {11000000, 0, 20000000, 11718750, 30, 15},  // never more than a quarter second
        {0, 0, 0, 0, 0, 4},
    };
    for (const Case& c : cases) {
        Profiler p;
        store_u32(p.rdram(), kScaleTicks, c.shown);
        store_u32(p.rdram(), kScaleHold, c.hold);
        p.seed_track(0, {{0, 0}, {c.maximum, 0}});
        for (uint32_t t = 1; t < kTracks; t++) p.seed_track(t, {{0, 0}});
        p.call(prof_draw_bars);
        EXPECT_EQ(load_u32(p.rdram(), kScaleTicks), c.new_shown) << c.maximum;
        EXPECT_EQ(load_u32(p.rdram(), kScaleHold), c.new_hold) << c.maximum;
        EXPECT_EQ(p.main_list_commands(), 2 + c.ticks) << c.maximum;  // the scissor, then the bars
    }
}

TEST(Profiler, APageSwapClosesInMagentaAndCarriesEachTracksColour) {
    Profiler p;
    p.call(prof_mark, {0, 255, 255, 0});
    p.call(prof_mark_word, {0, 0x12341234u});
    p.call(prof_mark, {3, 0, 0, 0});
    EXPECT_EQ(p.call(prof_current_color, {0}), 0x12341234u);
    EXPECT_EQ(p.call(prof_current_color, {1}), 0u);  // no mark since boot
    p.call(prof_frame_flip);
    EXPECT_EQ(load_u32(p.rdram(), kPage), 1u);
    EXPECT_EQ(load_u32(p.rdram(), count_word(0, 0)), 3u);
    EXPECT_EQ(load_u32(p.rdram(), mark_fill(0, 0, 2)), 0xF83FF83Fu);
    // Track 3 carries black with its alpha bit, 0x00010001, which stays distinct from the 0 of a
    // track without marks. The closing magenta is not carried over.
    const uint32_t carried[kTracks] = {0x12341234u, 0, 0, 0x00010001u, 0};
    for (uint32_t t = 0; t < kTracks; t++) {
        EXPECT_EQ(load_u32(p.rdram(), count_word(1, t)), 1u) << t;
        EXPECT_EQ(load_u32(p.rdram(), mark_ticks(1, t, 0)), 0u) << t;
        EXPECT_EQ(load_u32(p.rdram(), mark_fill(1, t, 0)), carried[t]) << t;
        EXPECT_EQ(p.call(prof_current_color, {t}), carried[t]) << t;
    }
}

TEST(Profiler, MarksPastTheBudgetOverwriteMark126) {
    Profiler p;
    p.call(prof_frame_flip);
    const uint32_t page = load_u32(p.rdram(), kPage);
    // The swap left a carried mark at index 0, so these fill 1 to 125, each with its index as its
    // colour. The count then stops at 126: mark 126 is written without being counted, and later
    // marks replace it.
    for (uint32_t i = 1; i <= 125; i++) p.call(prof_mark_word, {2, i});
    EXPECT_EQ(load_u32(p.rdram(), count_word(page, 2)), 126u);
    p.call(prof_mark_word, {2, 126});
    EXPECT_EQ(load_u32(p.rdram(), count_word(page, 2)), 126u);
    EXPECT_EQ(load_u32(p.rdram(), mark_fill(page, 2, 126)), 126u);
    p.call(prof_mark, {2, 255, 0, 255});
    EXPECT_EQ(load_u32(p.rdram(), count_word(page, 2)), 126u);
    EXPECT_EQ(load_u32(p.rdram(), mark_fill(page, 2, 126)), 0xF83FF83Fu);
    EXPECT_EQ(load_u32(p.rdram(), mark_fill(page, 2, 125)), 125u);
    // The track's area ends after mark 126; the next track is untouched.
    EXPECT_EQ(load_u32(p.rdram(), count_word(page, 3)), 1u);
    EXPECT_EQ(load_u32(p.rdram(), mark_ticks(page, 3, 0)), 0u);
}
