// The profiler overlay: the finished page's five tracks as vertical bars of coloured segments against a
// time axis (a tick every sixtieth of a second), and four bars of display-list buffer use, written as
// display-processor words into a block of the main list.
#include <algorithm>

#include "game/console_arith.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/profiler.h"
#include "game/kernel/video_mode_words.h"
#include "game/render/display_list_format.h"
#include "game/render/renderer_services.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace profiler;
namespace dlw = display_list_words;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr uint32_t kTicksPerSixtieth = 781250;
constexpr uint32_t kWidenMargin = 7812;
constexpr uint32_t kShrinkFloor = 1736111;
constexpr uint32_t kShrinkMargin = 773438;
constexpr uint32_t kMaxShown = 11718750;
constexpr uint32_t kMinScale = 1700000;
constexpr uint32_t kDefaultScale = 2350000;
constexpr uint32_t kHoldFrames = 30;
constexpr uint32_t kOverrunText = 0x8009ABF4;

using dl::kCycleFill;
using dl::kCycleType;
using dl::kEndBlock;
using dl::kFillColor;
using dl::kFillRect;
using dl::kPipeSync;
using dl::kRenderMode;
constexpr uint32_t kFillModeBits = 0x0F0A4000;
constexpr uint32_t kBlack = 0x00010001, kWhite = 0xFFFFFFFF, kRed = 0xF801F801, kCyan = 0x03FF03FF;

// The new scale and the ticks shown, with the hold counter moved on (all compares unsigned).
uint32_t next_scale(uint8_t* rdram, uint32_t maximum) {
    uint32_t shown = load_u32(rdram, kScaleTicks);
    uint32_t hold = load_u32(rdram, kScaleHold);
    uint32_t scale;
    if (maximum >= shown + kWidenMargin) {
        shown = scale = maximum;
        hold = kHoldFrames;
    } else if (hold != 0) {
        hold--;
        scale = shown;
    } else if (shown >= kShrinkFloor) {
        shown = scale = maximum < shown - kShrinkMargin ? shown - kTicksPerSixtieth : maximum;
        hold = kHoldFrames;
    } else {
        scale = maximum;
    }
    shown = std::min(shown, kMaxShown);
    store_u32(rdram, kScaleTicks, shown);
    store_u32(rdram, kScaleHold, hold);
    scale = std::min(scale, shown);
    return scale < kMinScale ? kDefaultScale : scale;
}

// Writes 8-byte display-processor words into the reserved block and starts sub-blocks from the main list.
class BlockWriter {
public:
    BlockWriter(uint8_t* rdram, uint32_t block) : rdram_(rdram), next_(block) { run_from_here(); }
    void word(uint32_t w0, uint32_t w1) {
        store_u32(rdram_, next_, w0);
        store_u32(rdram_, next_ + 4, w1);
        next_ += 8;
        written_++;
    }
    // A main-list command that has the display processor run the words from the next one on.
    void run_from_here() { dl::append_run_block(rdram_, next_); }
    void rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        word(kFillRect | field(right) << 12 | field(bottom), field(left) << 12 | field(top));
    }
    uint32_t written() const { return written_; }

private:
    // A 10-bit integer coordinate in a 12-bit field with two fraction bits.
    static uint32_t field(int32_t v) { return (static_cast<uint32_t>(v) << 2) & 0xFFFu; }
    uint8_t* rdram_;
    uint32_t next_;
    uint32_t written_ = 0;
};

}  // namespace

void prof_draw_bars(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t page = load_u32(rdram, kPage) ^ 1u;
    uint32_t counts[kTracks];
    uint32_t maximum = 0;
    for (uint32_t t = 0; t < kTracks; t++) {
        counts[t] = load_u32(rdram, count_word(page, t));
        for (uint32_t i = 1; i < counts[t]; i++) maximum = std::max(maximum, load_u32(rdram, mark_ticks(page, t, i)));
    }
    const uint32_t scale = next_scale(rdram, maximum);

    const uint32_t mode = load_u32(rdram, video_mode_words::kVideoModeCurrent);
    const int32_t width = recomp::load_s32(rdram, mode + video_mode_words::kWidth);
    const int32_t height = recomp::load_s32(rdram, mode + video_mode_words::kHeight);
    const int32_t x0 = width > 512 ? width - 54 : width - 38;
    const int32_t top = height < 200 ? 4 : 16;
    const int32_t ext = div_s32(height * 208, 240);
    // Ticks to lines; the product can pass 32 bits for long frames on tall modes.
    auto to_lines = [&](uint64_t ticks) { return static_cast<int32_t>(ticks * static_cast<uint32_t>(ext) / scale); };

    set_arg(rdram, ctx, 0, 0);
    set_arg(rdram, ctx, 1, 0);
    set_arg(rdram, ctx, 2, static_cast<uint32_t>(width));
    set_arg(rdram, ctx, 3, static_cast<uint32_t>(height));
    set_scissor(rdram, ctx);

    const uint32_t ticks = (scale + kTicksPerSixtieth - 1) / kTicksPerSixtieth;
    uint32_t reserved = 20 + 2 * ticks;
    for (uint32_t t = 0; t < kTracks; t++) {
        if (counts[t] >= 2) reserved += 4 * (counts[t] - 1);
    }
    set_arg(rdram, ctx, 0, reserved);
    dl_alloc_words(rdram, ctx);
    if (result_u32(ctx) == 0) return;  // the block area is full: no bars this frame
    BlockWriter out(rdram, result_u32(ctx));

    out.word(kPipeSync, 0);
    out.word(kRenderMode, kFillModeBits);
    out.word(kCycleType, kCycleFill);
    out.word(kFillColor, kBlack);
    out.rect(x0 - 4, top - 2, x0 + 23, top + ext + 2);
    out.rect(x0 - 16, top - 2, x0 - 8, top + ext + 2);
    out.word(kPipeSync, 0);
    out.word(kFillColor, kWhite);

    for (uint32_t k = 0; k * kTicksPerSixtieth < scale; k++) {
        out.word(kEndBlock, 0);
        out.run_from_here();
        const int32_t y = top + to_lines(static_cast<uint64_t>(k) * kTicksPerSixtieth);
        out.rect(x0 - 3, y, x0 - 2, y);
    }

    // Buffer use of the finished frame, written by the list ends at the index now being recorded.
    const uint32_t now = page ^ 1u;
    const uint32_t tl_capacity = load_u32(rdram, dlw::kTransformListCapacity);
    const uint32_t main_size = load_u32(rdram, dlw::kMainListSize);
    auto bar = [&](uint32_t used_array, uint32_t capacity) {
        return static_cast<int32_t>(div_u32(static_cast<uint32_t>(ext) * load_u32(rdram, used_array + 4 * now), capacity));
    };
    out.word(kPipeSync, 0);
    out.word(kFillColor, kRed);
    out.rect(x0 - 14, top, x0 - 13, top + bar(kTransformListUsed, tl_capacity));
    out.rect(x0 - 11, top, x0 - 10, top + bar(kMainListUsed, main_size));
    out.word(kPipeSync, 0);
    out.word(kFillColor, kCyan);
    out.rect(x0 - 14, top + ext - bar(kFramePoolUsed, tl_capacity), x0 - 13, top + ext);
    out.rect(x0 - 11, top + ext - bar(kBlockAreaUsed, main_size), x0 - 10, top + ext);
    out.word(kPipeSync, 0);

    for (uint32_t t = 0; t < kTracks; t++) {
        for (uint32_t i = 1; i < counts[t]; i++) {
            const int32_t y0 = to_lines(load_u32(rdram, mark_ticks(page, t, i - 1)));
            if (y0 > ext) continue;
            const int32_t y1 = std::min(to_lines(load_u32(rdram, mark_ticks(page, t, i))), ext);
            const int32_t x = x0 + 4 * static_cast<int32_t>(t);
            out.word(kFillColor, load_u32(rdram, mark_fill(page, t, i - 1)));
            out.rect(x, top + y0, x + 2, top + y1);
            out.word(kPipeSync, 0);
        }
    }

    out.word(kCycleType, 0);
    out.word(kRenderMode, load_u32(rdram, dlw::kRenderModeWords) | load_u32(rdram, dlw::kRenderModeWords + 4));
    out.word(kEndBlock, 0);
    if (out.written() > reserved) {
        set_arg(rdram, ctx, 0, kOverrunText);
        shell::debug_print(rdram, ctx);
    }
}

}  // namespace zrv::game
