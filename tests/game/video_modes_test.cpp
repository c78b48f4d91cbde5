// The nine video-mode records as init_video_modes builds them from the game data's OS blocks: which
// source each takes by tv type, the edits of each block (widths, scales, origins, moved field lines),
// that every copy takes its source after the source's own edits, the plain fields, and the first
// mode with its framebuffers.
#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/video_mode_words.h"
#include "game/kernel/video_modes.h"
#include "tests/game/kernel_memory.h"

using namespace zrv::game;
using namespace zrv::game::video_mode_words;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;

namespace {

// The four source blocks of the game data: the low- and high-resolution block for any tv type but 2,
// and the two that tv type 2 takes. Each word carries its block's tag in the top byte and its offset
// below, so a word in a record shows where it came from; the field lines are real spans, the two
// fields of a block different, so that line edits and field mix-ups show.
enum Source : uint32_t { kLow = 0x11, kHigh = 0x22, kLowAlt = 0x33, kHighAlt = 0x44 };
constexpr uint32_t kSourceBlock[] = {0x80099C70, 0x80099CC0, 0x80099D10, 0x80099D60};

constexpr uint32_t tag(Source s, uint32_t offset) { return static_cast<uint32_t>(s) << 24 | offset; }
constexpr uint32_t lines(uint32_t start, uint32_t end) { return start << 16 | end; }
constexpr uint32_t kLowLines[2] = {lines(37, 511), lines(35, 509)};
constexpr uint32_t kHighLines[2] = {lines(35, 509), lines(37, 511)};

void place_sources(uint8_t* rdram) {
    const Source sources[] = {kLow, kHigh, kLowAlt, kHighAlt};
    for (uint32_t b = 0; b < 4; b++) {
        for (uint32_t off = 0; off < vi_mode::kBytes; off += 4) store_u32(rdram, kSourceBlock[b] + off, tag(sources[b], off));
        const uint32_t* spans = b % 2 == 0 ? kLowLines : kHighLines;
        store_u32(rdram, kSourceBlock[b] + vi_mode::kVStart0, spans[0]);
        store_u32(rdram, kSourceBlock[b] + vi_mode::kVStart1, spans[1]);
    }
    // Nine aspect words, each its own.
    for (uint32_t k = 0; k < 9; k++) store_f32(rdram, 0x8009A0BC + 4 * k, 1.0f + 0.125f * static_cast<float>(k));
}

// The words of a record's OS block that a mode may change; every other word is its source's.
struct BlockWords {
    uint32_t width, x_scale, origin0, y_scale0, v_start0, origin1, y_scale1, v_start1;
};
struct ExpectedMode {
    int32_t width, height, screen_width, screen_height, line_width;
    float pixel_ratio;
    uint32_t aspect_word;  // index of the aspect word it copies
    int32_t variant, mode_class;
    Source family;         // the low- or high-resolution source its block descends from
    BlockWords block;
};

constexpr uint32_t low_word(uint32_t offset) { return tag(kLow, offset); }
constexpr uint32_t high_word(uint32_t offset) { return tag(kHigh, offset); }

// For tv type 1 (NTSC).
const ExpectedMode kExpected[9] = {
    {320, 240, 320, 240, 320, 1.0f, 0, 0, 0, kLow,
     {low_word(0x08), low_word(0x20), low_word(0x28), low_word(0x2C), lines(37, 511), low_word(0x3C), low_word(0x40), lines(35, 509)}},
    // The second field starts two half-lines after the first.
    {320, 240, 320, 240, 320, 1.0f, 1, 0, 0, kLow,
     {low_word(0x08), low_word(0x20), low_word(0x28), low_word(0x2C), lines(37, 511), low_word(0x3C), low_word(0x40), lines(39, 511)}},
    {256, 384, 256, 384, 256, 1.0f, 5, 5, 1, kHigh, {256, 409, 512, 0x666, lines(35, 509), 1024, 0x666, lines(37, 511)}},
    {320, 480, 320, 480, 320, 2.0f, 4, 5, 1, kHigh, {320, 512, 640, high_word(0x2C), lines(35, 509), 1280, high_word(0x40), lines(37, 511)}},
    // Mode 1's block, its second field's lines included.
    {640, 240, 640, 240, 640, 0.5f, 3, 6, 1, kLow, {640, 1024, 1280, low_word(0x2C), lines(37, 511), 1280, low_word(0x40), lines(39, 511)}},
    {640, 480, 640, 480, 640, 1.0f, 2, 0, 2, kHigh,
     {high_word(0x08), high_word(0x20), high_word(0x28), high_word(0x2C), lines(35, 509), high_word(0x3C), high_word(0x40), lines(37, 511)}},
    // Mode 3's block as mode 3 left it, half its lines shown, starting two pixels in.
    {320, 240, 320, 480, 320, 2.0f, 6, 5, 1, kHigh,
     {320, 0x08000000 + 512, 640, high_word(0x2C), lines(154, 392), 1280, high_word(0x40), lines(156, 394)}},
    // Mode 4's block as mode 4 left it, about half its lines shown.
    {640, 120, 640, 240, 640, 0.5f, 8, 6, 1, kLow, {640, 1024, 1280, low_word(0x2C), lines(155, 389), 1280, low_word(0x40), lines(158, 391)}},
    {640, 240, 640, 480, 640, 1.0f, 7, 4, 2, kHigh,
     {high_word(0x08), high_word(0x20), high_word(0x28), high_word(0x2C), lines(154, 392), high_word(0x3C), high_word(0x40), lines(156, 394)}},
};

uint32_t block_word(const uint8_t* rdram, uint32_t n, uint32_t offset) { return load_u32(rdram, record_address(n) + kViMode + offset); }

// Returns the bottom of the main heap as the boot left it.
uint32_t init_modes(zrv::test::KernelMemory& k, uint32_t tv_type) {
    place_sources(k.rdram());
    store_u32(k.rdram(), kTvType, tv_type);
    k.call(heap_init);
    const uint32_t heap_bottom = load_u32(k.rdram(), main_heap::kHeapBase);
    k.call(init_video_modes);
    return heap_bottom;
}

}  // namespace

TEST(VideoModes, NineRecordsFromTheNtscBlocks) {
    zrv::test::KernelMemory k;
    const uint32_t heap_bottom = init_modes(k, 1);
    const uint8_t* rdram = k.rdram();
    for (uint32_t n = 0; n < kRecordCount; n++) {
        SCOPED_TRACE(::testing::Message() << "mode " << n);
        const ExpectedMode& e = kExpected[n];
        const uint32_t r = record_address(n);
        EXPECT_EQ(load_s32(rdram, r + kWidth), e.width);
        EXPECT_EQ(load_s32(rdram, r + kHeight), e.height);
        EXPECT_EQ(load_s32(rdram, r + kScreenWidth), e.screen_width);
        EXPECT_EQ(load_s32(rdram, r + kScreenHeight), e.screen_height);
        EXPECT_EQ(load_s32(rdram, r + kLineWidth), e.line_width);
        EXPECT_EQ(load_f32(rdram, r + kPixelRatio), e.pixel_ratio);
        EXPECT_EQ(load_f32(rdram, r + kAspect), 1.0f + 0.125f * static_cast<float>(e.aspect_word));
        EXPECT_EQ(load_s32(rdram, r + kModeVariant), e.variant);
        EXPECT_EQ(load_s32(rdram, r + kModeClass), e.mode_class);

        const BlockWords& b = e.block;
        const std::pair<uint32_t, uint32_t> edited[] = {
            {vi_mode::kWidth, b.width},       {vi_mode::kXScale, b.x_scale},   {vi_mode::kOrigin0, b.origin0},
            {vi_mode::kYScale0, b.y_scale0},  {vi_mode::kVStart0, b.v_start0}, {vi_mode::kOrigin1, b.origin1},
            {vi_mode::kYScale1, b.y_scale1},  {vi_mode::kVStart1, b.v_start1}};
        for (const auto& [offset, value] : edited) EXPECT_EQ(block_word(rdram, n, offset), value) << "word +" << offset;
        for (uint32_t off = 0; off < vi_mode::kBytes; off += 4) {
            bool is_edited = false;
            for (const auto& w : edited) is_edited |= w.first == off;
            if (!is_edited) {
                EXPECT_EQ(block_word(rdram, n, off), tag(e.family, off)) << "word +" << off;
            }
        }
    }

    // Mode 0 is current, pending and active; both framebuffers of 320 x 240 16-bit pixels sit at the
    // bottom of the main heap, the one shown first and the one drawn first the same.
    const uint32_t first = record_address(0);
    EXPECT_EQ(load_u32(rdram, kVideoModeCurrent), first);
    EXPECT_EQ(load_u32(rdram, kVideoModePending), first);
    EXPECT_EQ(load_u32(rdram, kVideoModeActive), first);
    EXPECT_EQ(load_u32(rdram, kFramebufferBase), heap_bottom);
    EXPECT_EQ(load_u32(rdram, kFramebufferDrawing), heap_bottom);
    EXPECT_EQ(load_u32(rdram, kFramebufferShown), heap_bottom);
    EXPECT_EQ(load_u32(rdram, kFramebufferReady), heap_bottom + 320 * 240 * 2);
}

TEST(VideoModes, TvTypeTwoTakesTheOtherBlocksAndAnyOtherTypeTheFirst) {
    for (const uint32_t tv : {0u, 1u, 2u, 3u}) {
        zrv::test::KernelMemory k;
        init_modes(k, tv);
        for (uint32_t n = 0; n < kRecordCount; n++) {
            const bool low = kExpected[n].family == kLow;
            const Source want = tv == 2 ? (low ? kLowAlt : kHighAlt) : (low ? kLow : kHigh);
            // The burst word is never edited.
            EXPECT_EQ(block_word(k.rdram(), n, 0x0C), tag(want, 0x0C)) << "tv type " << tv << ", mode " << n;
        }
    }
}
