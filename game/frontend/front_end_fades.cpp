// The front end's fade overlays: black over the screen before an attract race and while the menus
// leave for a race, and the white or black band over the title while the attract counter starts.
#include "game/call_args.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/front_end_state_words.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/render/renderer_services.h"
#include "game/render/screen_fills.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u32;

namespace {

constexpr int32_t kBandY = 120;
constexpr int32_t kBandHeight = 240;
constexpr int32_t kBandFrames = 20;

struct FadeScreen {
    int32_t width, height;
};
FadeScreen fade_screen(const uint8_t* rdram) {
    const uint32_t mode = load_u32(rdram, video_mode_words::kVideoModeCurrent);
    return {load_s32(rdram, mode), load_s32(rdram, mode + 4)};
}

void fade_rect(uint8_t* rdram, CpuContext* ctx, int32_t x, int32_t y, int32_t w, int32_t h, int32_t grey, int32_t alpha) {
    GameStackFrame frame(ctx, outgoing_area_size(8));
    call_game(rdram, ctx, draw_filled_rect, x, y, w, h, grey, grey, grey, alpha);
}

// Black over the whole screen.
void fade_full(uint8_t* rdram, CpuContext* ctx, int32_t alpha) {
    const FadeScreen s = fade_screen(rdram);
    call_game(rdram, ctx, set_scissor, 0, 0, s.width, s.height);
    fade_rect(rdram, ctx, 0, 0, s.width, s.height, 0, alpha);
}

int32_t band_alpha(const uint8_t* rdram) {
    const int32_t t = load_s32(rdram, front_end_state::kAttractTimer);
    return t <= kBandFrames ? 255 - t * 255 / kBandFrames : 0;
}

}  // namespace

void front_end_draw_fade(uint8_t* rdram, CpuContext* ctx) {
    const int32_t step = arg_s32(rdram, ctx, 0);
    fade_full(rdram, ctx, step > 10 ? 255 : step * 255 / 10);
}

void front_end_draw_white_band(uint8_t* rdram, CpuContext* ctx) {
    const FadeScreen s = fade_screen(rdram);
    call_game(rdram, ctx, set_scissor, 0, kBandY, s.width, kBandHeight);
    fade_rect(rdram, ctx, 0, kBandY, s.width, kBandHeight, 255, band_alpha(rdram));
}

// The whole screen in black, of which the band's scissor lets through the band.
void front_end_draw_black_band(uint8_t* rdram, CpuContext* ctx) {
    const FadeScreen s = fade_screen(rdram);
    call_game(rdram, ctx, set_scissor, 0, kBandY, s.width, kBandHeight);
    fade_rect(rdram, ctx, 0, 0, s.width, s.height, 0, band_alpha(rdram));
}

void front_end_draw_leave_fade(uint8_t* rdram, CpuContext* ctx) {
    const int32_t s = recomp::load_u8(rdram, front_end_context::kAddress + front_end_context::kStep);
    fade_full(rdram, ctx, s <= 20 ? (s * 255 - 2550) / 10 : 255);
}

namespace {
const GameFunction kFrontEndFadeFunctions[] = {
    {0x8004EEB0, front_end_draw_fade},
    {0x8004EF44, front_end_draw_leave_fade},
    {0x8004EFF4, front_end_draw_black_band},
    {0x8004F09C, front_end_draw_white_band},
};
}  // namespace

FunctionList front_end_fade_functions() { return kFrontEndFadeFunctions; }

}  // namespace zrv::game
