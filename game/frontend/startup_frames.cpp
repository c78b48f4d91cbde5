// The start-up screens' frames, input and text panels. These screens run before any game state, so
// each draws its own frames from start to submit.
#include "game/call_args.h"
#include "game/frontend/startup_screens.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/video_mode_words.h"
#include "game/render/display_list_words.h"
#include "game/render/renderer_services.h"
#include "game/render/screen_fills.h"
#include "game/sdk/format_engine.h"
#include "shell/os_overrides.h"

namespace zrv::game::startup_frame {

using namespace startup;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u8;

namespace {
constexpr uint32_t kOrange[3] = {255, 156, 25};
constexpr uint32_t kGrey = 175;
constexpr uint32_t kBlinkGrey = 100;
// Size of the whole stack frame, not just the text. The text starts at 0x10, so the formatted
// string and its terminator have 0x50 bytes.
constexpr uint32_t kFormatBufferBytes = 0x60;
}  // namespace

// The transform list is opened and closed empty, as these screens draw only sprites and text.
// Drawing belongs between this call and end().
void begin(uint8_t* rdram, CpuContext* ctx) {
    begin_transform_list(rdram, ctx);
    end_transform_list(rdram, ctx);
    begin_main_list(rdram, ctx);
}

void end(uint8_t* rdram, CpuContext* ctx) { end_frame_and_submit(rdram, ctx); }

void clear(uint8_t* rdram, CpuContext* ctx) {
    // The current mode word holds the address of a mode record, so the width and height take a
    // second load. The scissor is opened to that full size first, so that the clear is not limited
    // by an earlier one.
    const uint32_t mode = load_u32(rdram, video_mode_words::kVideoModeCurrent);
    call_game(rdram, ctx, set_scissor, 0u, 0u, load_u32(rdram, mode + video_mode_words::kWidth),
              load_u32(rdram, mode + video_mode_words::kHeight));
    call_game(rdram, ctx, clear_screen, 0u, 0u, 0u);
}

void background(uint8_t* rdram, CpuContext* ctx) {
    clear(rdram, ctx);
    // 120 tiles of 32 by 20 cover 320 by 240: ten across and twelve down for a sprite 320 texels
    // wide.
    call_sprite_draw_tiled(rdram, ctx, kSpriteBackground, 0, 0, 120, 32, 20);
}

// Both framebuffers end black: frames go on until the next one would draw into the first again.
void blank_frames(uint8_t* rdram, CpuContext* ctx) {
    // At least one black frame is submitted, whatever the parity is on entry.
    do {
        begin(rdram, ctx);
        clear(rdram, ctx);
        end(rdram, ctx);
    } while (load_u32(rdram, display_list_words::kFrameParity) == 0);
    finish_pending_frame(rdram, ctx);
}

// Game address of a port's pad record in the live input block, the same block that read_input
// updates.
uint32_t pad(uint32_t port) { return input_block::pad(input_block::kLive, port); }

bool take(uint8_t* rdram, CpuContext* ctx, uint32_t mask, uint32_t port) {
    call_game(rdram, ctx, take_pressed, pad(port), mask);
    return result_u32(ctx) != 0;
}

void read_input(uint8_t* rdram, CpuContext* ctx) { call_game(rdram, ctx, input_update, input_block::kLive); }

// Only the first port's stick is converted. Call it after read_input and before taking up or down.
void directions(uint8_t* rdram, CpuContext* ctx) { call_game(rdram, ctx, stick_to_directions, pad(0)); }

uint8_t plug_pattern(uint8_t* rdram, CpuContext* ctx) {
    GameStackFrame frame(ctx, 0x20);
    const uint32_t bits = frame.at(0x18);
    // The call writes its answer through a game address, so the byte lives on the game stack. It
    // is cleared first, so a call that stores nothing reads as no paks.
    store_u8(rdram, bits, 0);
    call_game(rdram, ctx, shell::osPfsPlugPattern, input_words::kSiQueue, bits);
    return load_u8(rdram, bits);
}

// The file systems form an array with one record per port, picked by the zero-based selected port.
uint32_t file_system(uint8_t* rdram) {
    return controller_words::kPakFileSystems + kFileSystemBytes * static_cast<uint32_t>(load_s32(rdram, kSelectedPort));
}

int32_t status(const uint8_t* rdram, int32_t port) { return load_s32(rdram, kPortStatus + 4u * static_cast<uint32_t>(port)); }

// A negative slot means the panel's own number is used as its slot.
void make_panel(uint8_t* rdram, CpuContext* ctx, int32_t k, uint32_t text, int32_t slot) {
    call_game(rdram, ctx, panel_create_kind4, panel_at(k), slot < 0 ? k : slot, text);
}

// The formatted text lives on the game stack for as long as the panel is made from it.
void make_panel_formatted(uint8_t* rdram, CpuContext* ctx, int32_t k, uint32_t format, uint32_t value, int32_t slot) {
    GameStackFrame frame(ctx, kFormatBufferBytes);
    const uint32_t buffer = frame.at(0x10);
    call_game(rdram, ctx, format_to_buffer, buffer, format, value);
    make_panel(rdram, ctx, k, buffer, slot);
}

// Both ends are included; a range with last below first colours nothing.
void color_panels(uint8_t* rdram, CpuContext* ctx, int32_t first, int32_t last, uint32_t r, uint32_t g, uint32_t b) {
    for (int32_t k = first; k <= last; k++) call_game(rdram, ctx, panel_set_color, panel_at(k), r, g, b);
}
void orange(uint8_t* rdram, CpuContext* ctx, int32_t first, int32_t last) {
    color_panels(rdram, ctx, first, last, kOrange[0], kOrange[1], kOrange[2]);
}
void grey(uint8_t* rdram, CpuContext* ctx, int32_t first, int32_t last) { color_panels(rdram, ctx, first, last, kGrey, kGrey, kGrey); }

// Colours the panel for the current phase, then flips the phase for the next frame. A byte of 1
// gives grey 100 now and stores 0, so the next call gives 175. Call it once per frame, before the
// panel is drawn.
void blink(uint8_t* rdram, CpuContext* ctx, int32_t k, uint32_t blink_byte) {
    const uint8_t phase = load_u8(rdram, blink_byte);
    const uint32_t g = phase != 0 ? kBlinkGrey : kGrey;
    call_game(rdram, ctx, panel_set_color, panel_at(k), g, g, g);
    store_u8(rdram, blink_byte, phase != 0 ? 0 : 1);
}

void centred(uint8_t* rdram, CpuContext* ctx, int32_t k, int32_t row) {
    call_game(rdram, ctx, panel_draw_centered, panel_at(k), row, 0);
}

// Here w and h are the size on screen, not the sprite's own. The frame makes room for the fifth
// argument on the game stack.
void draw_flipped(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t x, int32_t y, int32_t w, int32_t h) {
    GameStackFrame frame(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, sprite_draw_flipped, s, x, y, w, h);
}

}  // namespace zrv::game::startup_frame
