// Rectangle fields are 10.2 fixed point. A fill-mode rectangle includes its lower-right pixel, a
// one-cycle rectangle excludes it.
#include "game/render/screen_fills.h"

#include <algorithm>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/cheat_codes.h"
#include "game/kernel/game_state.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/render/renderer_services.h"
#include "game/render/state_block_writer.h"

namespace zrv::game {

namespace dlw = display_list_words;
namespace vmw = video_mode_words;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr uint32_t kBlendedOtherModes = 0x082CC0;
constexpr uint32_t kBlendedRenderMode = 0x00504344;
constexpr uint32_t kBlendedCombine = 0xFFFDF6FB;  // the primitive colour
constexpr uint32_t kWhiteRenderMode = 0x0F054044;
constexpr uint32_t kWhiteCombine = 0xFFFF7DBE;  // the constant 1
constexpr uint32_t kCombineHigh = 0xFFFFFF;
constexpr uint32_t kPrimColorFull = 0x001700;
constexpr uint32_t kBorderRenderMode = 0x55004240;
constexpr uint32_t kBorderColor = 0x000000FF;

// Sizes in pixels of the current video mode; row_width is the framebuffer's line length, which the
// echo uses to step through memory.
struct Screen {
    int32_t width, height, row_width;
};
Screen current_screen(const uint8_t* rdram) {
    const uint32_t mode = load_u32(rdram, vmw::kVideoModeCurrent);
    return {load_s32(rdram, mode + vmw::kWidth), load_s32(rdram, mode + vmw::kHeight),
            load_s32(rdram, mode + vmw::kLineWidth)};
}

constexpr uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
// Whole pixels go into 10.2 fields, so x lands at bit 14 and y at bit 2 with zero fractions. Ten
// bits are kept: 1023 is the largest coordinate, and 1024 wraps to 0.
constexpr uint32_t upper_left(int32_t x, int32_t y) { return (u(x) & 0x3FF) << 14 | (u(y) & 0x3FF) << 2; }
// One-cycle rectangle from (x0, y0) to (x1, y1), the lower-right edge excluded.
constexpr uint32_t one_cycle_lower_right(int32_t x1, int32_t y1) {
    // Masking after the shift keeps the same ten bits per coordinate as upper_left; x1 = 320 gives
    // 0x500000 and y1 = 240 gives 0x3C0.
    return dl::kFillRect | ((u(x1) << 14) & 0xFFC000) | ((u(y1) << 2) & 0xFFC);
}

uint32_t rgba5551(uint32_t r, uint32_t g, uint32_t b) {
    // Keeps the top five bits of each channel and sets the alpha bit: (255, 128, 0) becomes 31,
    // 16, 0 and packs to 0xFC01.
    return ((r & 0xFF) >> 3) << 11 | ((g & 0xFF) >> 3) << 6 | ((b & 0xFF) >> 3) << 1 | 1;
}

void fill_rect(uint8_t* rdram, CpuContext* ctx, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t r, uint32_t g,
               uint32_t b) {
    const uint32_t c = rgba5551(r, g, b);
    // The reserved size has to cover the end word that end_and_run adds: six words here plus that
    // one make seven of the eight.
    StateBlockWriter out(rdram, ctx, 8);
    out.word(dl::kPipeSync, 0);
    out.word(dl::kCycleType, dl::kCycleFill);
    // The fill register covers two 16-bit pixels, so the colour is written into both halves.
    out.word(dl::kFillColor, c << 16 | c);
    // Fill mode draws the lower-right pixel too, hence the -1: x = 10 with w = 20 covers 10 to 29.
    out.word(dl::kFillRect | (u(x + w - 1) & 0x3FF) << 14 | (u(y + h - 1) & 0x3FF) << 2, upper_left(x, y));
    out.word(dl::kPipeSync, 0);
    // Goes back to one-cycle mode, after a sync that lets the fill finish, so that later drawing
    // does not inherit fill mode.
    out.word(dl::kCycleType, dl::kCycleOne);
    out.end_and_run();
}

void scissor(uint8_t* rdram, CpuContext* ctx, int32_t x, int32_t y, int32_t w, int32_t h) {
    // A negative size becomes an empty scissor; without the clamp the right or lower edge would
    // fall before the left or upper one.
    w = std::max(w, 0);
    h = std::max(h, 0);
    // Converts pixels to a 12-bit 10.2 field: 320 becomes 1280, or 0x500.
    auto field = [](int32_t v) { return u(v * 4) & 0xFFF; };
    StateBlockWriter out(rdram, ctx, 3);
    out.word(dl::kPipeSync, 0);
    out.word(dl::kScissor | field(x) << 12 | field(y), field(x + w) << 12 | field(y + h));
    out.end_and_run();
    // Only a block that was really written is remembered. After a refused one the word still names
    // the earlier scissor, which get_scissor_block hands out and apply_scissor_block can run
    // again.
    if (out.ok()) store_u32(rdram, dlw::kScissorBlock, out.block());
}

// The echo is drawn only over race frames, and not while a new video mode waits for the swap.
bool echo_wanted(uint8_t* rdram, CpuContext* ctx) {
    if (load_u32(rdram, cheat::kScreenFlashLevel) == 0) return false;
    call_game(rdram, ctx, is_game_state, cheat::kRaceLoopState);
    if (result_u32(ctx) == 0) return false;
    // Equal pending and current modes mean that no mode change is outstanding. The echo reads the
    // old frame with the current mode's row width, so both must belong to the same mode.
    return load_u32(rdram, vmw::kVideoModePending) == load_u32(rdram, vmw::kVideoModeCurrent);
}

}  // namespace

void fill_screen_rect(uint8_t* rdram, CpuContext* ctx) {
    fill_rect(rdram, ctx, arg_s32(rdram, ctx, 0), arg_s32(rdram, ctx, 1), arg_s32(rdram, ctx, 2),
              arg_s32(rdram, ctx, 3), arg_word(rdram, ctx, 4), arg_word(rdram, ctx, 5), arg_word(rdram, ctx, 6));
}

void clear_screen(uint8_t* rdram, CpuContext* ctx) {
    const Screen s = current_screen(rdram);
    fill_rect(rdram, ctx, 0, 0, s.width, s.height, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1),
              arg_word(rdram, ctx, 2));
}

// The primitive colour blended over the screen by its alpha; the dither bits come back afterwards.
void draw_filled_rect(uint8_t* rdram, CpuContext* ctx) {
    const int32_t x = arg_s32(rdram, ctx, 0), y = arg_s32(rdram, ctx, 1);
    const int32_t w = arg_s32(rdram, ctx, 2), h = arg_s32(rdram, ctx, 3);
    // Packs the channels with red on top and alpha in the low byte: (255, 0, 0, 128) gives
    // 0xFF000080. Bits above the low eight of each argument are dropped.
    const uint32_t rgba = (arg_word(rdram, ctx, 4) & 0xFF) << 24 | (arg_word(rdram, ctx, 5) & 0xFF) << 16 |
                          (arg_word(rdram, ctx, 6) & 0xFF) << 8 | (arg_word(rdram, ctx, 7) & 0xFF);
    StateBlockWriter out(rdram, ctx, 10);
    out.word(dl::kPipeSync, 0);
    // Opens the write mask for all mode bits, so the next command replaces the whole mode state
    // instead of the part an earlier mask allowed.
    out.word(dl::kOtherModesMaskAll, 0xFFFFFFFF);
    out.word(dl::kSetOtherModes | kBlendedOtherModes, kBlendedRenderMode);
    out.word(dl::kCombine | kCombineHigh, kBlendedCombine);
    out.word(dl::kPrimColor | kPrimColorFull, rgba);
    // One-cycle mode leaves out the right and lower edges, so x + w and y + h go in without the -1
    // that fill_rect needs.
    out.word(one_cycle_lower_right(x + w, y + h), upper_left(x, y));
    out.word(dl::kPipeSync, 0);
    // The mode write above replaced the dither bits as well, so they are set again from the stored
    // dither command word.
    out.word(dl::kDitherBits, load_u32(rdram, dlw::kDitherWord));
    out.end_and_run();
}

void fill_screen_white(uint8_t* rdram, CpuContext* ctx) {
    const Screen s = current_screen(rdram);
    StateBlockWriter out(rdram, ctx, 6);
    out.word(dl::kPipeSync, 0);
    out.word(dl::kOtherModesMaskAll, 0xFFFFFFFF);
    out.word(dl::kSetOtherModes | kBlendedOtherModes, kWhiteRenderMode);
    out.word(dl::kCombine | kCombineHigh, kWhiteCombine);
    // Starts at (0, 0) and ends at the full width and height, since this mode excludes the
    // lower-right edge.
    out.word(dl::kFillRect | (u(s.width) & 0x3FF) << 14 | (u(s.height) & 0x3FF) << 2, 0);
    out.end_and_run();
}

void set_scissor(uint8_t* rdram, CpuContext* ctx) {
    scissor(rdram, ctx, arg_s32(rdram, ctx, 0), arg_s32(rdram, ctx, 1), arg_s32(rdram, ctx, 2), arg_s32(rdram, ctx, 3));
}

void get_scissor_block(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, load_u32(rdram, dlw::kScissorBlock));
}

void apply_scissor_block(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0);
    // Runs a block that already exists, so no block space is taken; storing it afterwards makes it
    // the one get_scissor_block returns.
    dl::append_run_block(rdram, block);
    store_u32(rdram, dlw::kScissorBlock, block);
}

// One-pixel lines on the view's edges that are not screen edges; a full-screen view gets none.
void draw_view_border(uint8_t* rdram, CpuContext* ctx) {
    const int32_t x = arg_s32(rdram, ctx, 0), y = arg_s32(rdram, ctx, 1);
    const int32_t w = arg_s32(rdram, ctx, 2), h = arg_s32(rdram, ctx, 3);
    const Screen s = current_screen(rdram);
    // Room for the worst case: four set-up words, four lines and the end word make nine.
    StateBlockWriter out(rdram, ctx, 10);
    out.word(dl::kPipeSync, 0);
    out.word(dl::kRenderMode, kBorderRenderMode);
    out.word(dl::kCycleType, dl::kCycleOne);
    out.word(dl::kFogColor, kBorderColor);
    auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        out.word(one_cycle_lower_right(x1, y1), upper_left(x0, y0));
    };
    if (y != 0) line(x, y, x + w, y + 1);
    // An edge within one pixel of the screen's end counts as a screen edge. On a 240-line screen,
    // a view with y = 0 and h = 120 gets a line on row 119, while one ending at 239 or 240 gets
    // none. The lines lie inside the view's own rectangle.
    if (y + h < s.height - 1) line(x, y + h - 1, x + w, y + h);
    if (x != 0) line(x, y, x + 1, y + h);
    if (x + w < s.width - 1) line(x + w - 1, y, x + w, y + h);
    out.end_and_run();
}

// The last finished frame, textured over the new one in bands of at most 2,048 texels (what one
// texture load holds), in black at the flash level's alpha.
void draw_frame_echo(uint8_t* rdram, CpuContext* ctx) {
    if (!echo_wanted(rdram, ctx)) return;
    const Screen s = current_screen(rdram);
    // Only whole rows go into a band: a 320-texel row gives 6 lines and 1,920 texels, not the full
    // 2,048.
    const int32_t lines = div_s32(0x800, s.row_width);
    const int32_t band_texels = lines * s.row_width;
    // A row wider than one load (or of no width) leaves no texels per band: nothing to draw.
    if (band_texels == 0) return;
    scissor(rdram, ctx, 0, 0, s.width, s.height);
    const int32_t total = s.row_width * s.height;
    // With 240 rows of 320 texels this is 76,800 / 1,920 = 40 bands. The division rounds down, so
    // the last band is the one that runs to the bottom of the screen.
    const int32_t bands = div_s32(total, band_texels);
    // In 10.2 units like the rectangle fields, so 6 lines are 24.
    const int32_t band_height = lines * 4;
    const uint32_t words = u(s.row_width) / 4;
    // The load counts 64-bit words, four texels each, and moves to the next line when the sum of
    // these steps reaches 0x800. It is rounded up so that a row's words do reach it: 320 texels
    // are 80 words, and 2,048 / 80 = 25.6 becomes 26.
    const uint32_t dxt = words == 0 ? 0x800 : (0x800 + words - 1) / words;
    const uint32_t source = load_u32(rdram, vmw::kFramebufferReady);

    // The set-up and restore blocks bracket the bands. Both run even when the band block is
    // refused, so they stay paired.
    dl::append_run_block(rdram, dlw::kEchoSetupBlock);
    // Seven words per band, with ten spare for the two words before the loop and the end word: 290
    // reserved and 283 used for 40 bands.
    StateBlockWriter out(rdram, ctx, u(7 * bands + 10));
    // The tile's line length is in 64-bit words from bit 9 up; clearing the low two bits and
    // shifting by 7 is the same as (row_width / 4) << 9.
    out.word(dl::kSetTile | 0x100000 | ((u(s.row_width) & 0x7FC) << 7), 0x000280A0);
    out.word(dl::kPrimColor | kPrimColorFull, load_u32(rdram, cheat::kScreenFlashLevel) & 0xFF);
    for (int32_t k = 0; k < bands; k++) {
        const bool last = k == bands - 1;
        const int32_t y0 = k * band_height;
        const int32_t y1 = last ? s.height * 4 : y0 + band_height;
        const int32_t texels = last ? total - k * band_texels : band_texels;
        // Texels are two bytes wide, so band 1 of a 320-wide screen starts 3,840 bytes into the
        // frame.
        out.word(dl::kTextureImage | 0x100000, source + 2 * u(k * band_texels));
        out.word(dl::kPipeSync, 0);
        // Each band reuses the same texture memory; the load has to wait until the previous band's
        // rectangle has finished reading it.
        out.word(dl::kLoadSync, 0);
        // The load takes the index of the last texel, not the count: 1,920 texels are written as
        // 1,919.
        out.word(dl::kLoadBlock, 0x07000000 | std::min(u(texels - 1), 0x7FFu) << 12 | dxt);
        out.word(dl::kTextureRect | (u(s.row_width) & 0x3FF) << 14 | (u(y1) & 0xFFF), u(y0) & 0xFFF);
        out.word(dl::kTextureRectCoords, 0);
        out.word(dl::kTextureRectSlopes, 0x04000000);
    }
    out.end_and_run();
    dl::append_run_block(rdram, dlw::kEchoRestoreBlock);
}

namespace {
const GameFunction kScreenFillFunctions[] = {
    {0x800241D4, fill_screen_rect},
    {0x8002430C, clear_screen},
    {0x80024364, draw_filled_rect},
    {0x800244D0, fill_screen_white},
    {0x800245AC, set_scissor},
    {0x800246E8, get_scissor_block},
    {0x800246F8, apply_scissor_block},
    {0x80024734, draw_view_border},
    {0x80024944, draw_frame_echo},
};
}  // namespace

FunctionList screen_fill_functions() { return kScreenFillFunctions; }

}  // namespace zrv::game
