/*
 * Builds the nine video-mode records in game memory and moves the game from one to another.
 * init_video_modes() fills each record's OS block and then its plain fields, and has to run before
 * a record is selected. A change passes through kernel words: set_video_mode_record() stores the
 * current record, and change_video_mode() copies it to the pending word and submits frames until
 * the active word matches. Layout requests use a word of their own. Arguments and results travel
 * in ctx as the game's own calls pass them.
 */
#include "game/kernel/video_modes.h"

#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/render/renderer_services.h"

namespace zrv::game {

using namespace video_mode_words;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// The game-data sources of the OS blocks: the first unless tv_type is 2.
constexpr uint32_t kLowResBlock[2] = {0x80099C70, 0x80099D10};
constexpr uint32_t kHighResBlock[2] = {0x80099CC0, 0x80099D60};

// A field's vStart holds the start line in its upper half and the end line in its lower half.
constexpr uint32_t move_lines(int32_t start, int32_t end) {
    // A negative end borrows one from the upper half, and the carry of the later addition gives it
    // back. With (119, -117) the delta is 0x0076FF8B; added to start 37 and end 511 (0x002501FF)
    // it gives 0x009C018A, start 156 and end 394. This holds while the end line in the block is at
    // least as large as the amount taken off.
    return (static_cast<uint32_t>(start) << 16) + static_cast<uint32_t>(end);
}

// One row of plain fields; n picks both the record and the case in build_block(), so a new row
// needs a case there too.
struct ModeFields {
    uint32_t n;
    int32_t width, height, screen_width, screen_height, line_width;
    float pixel_ratio;
    uint32_t aspect_source;  // game data
    int32_t variant, mode_class;
};

// In build order: every copied block is taken after its source's own changes.
constexpr ModeFields kModes[] = {
    {0, 320, 240, 320, 240, 320, 1.0f, 0x8009A0BC, 0, 0},
    {1, 320, 240, 320, 240, 320, 1.0f, 0x8009A0C0, 0, 0},
    {5, 640, 480, 640, 480, 640, 1.0f, 0x8009A0C4, 0, 2},
    {4, 640, 240, 640, 240, 640, 0.5f, 0x8009A0C8, 6, 1},
    {3, 320, 480, 320, 480, 320, 2.0f, 0x8009A0CC, 5, 1},
    {2, 256, 384, 256, 384, 256, 1.0f, 0x8009A0D0, 5, 1},
    {6, 320, 240, 320, 480, 320, 2.0f, 0x8009A0D4, 5, 1},
    {8, 640, 240, 640, 480, 640, 1.0f, 0x8009A0D8, 4, 2},
    {7, 640, 120, 640, 240, 640, 0.5f, 0x8009A0DC, 6, 1},
};

uint32_t block_of(uint32_t n) { return record_address(n) + kViMode; }

// Overwrites the first three argument words, so a caller must have read its own arguments before
// this.
void copy_block(uint8_t* rdram, CpuContext* ctx, uint32_t n, uint32_t source) {
    set_arg(rdram, ctx, 0, block_of(n));
    set_arg(rdram, ctx, 1, source);
    set_arg(rdram, ctx, 2, vi_mode::kBytes);
    mem_copy(rdram, ctx);
}

void set_block_word(uint8_t* rdram, uint32_t n, uint32_t offset, uint32_t value) {
    store_u32(rdram, block_of(n) + offset, value);
}
void add_block_word(uint8_t* rdram, uint32_t n, uint32_t offset, uint32_t delta) {
    store_u32(rdram, block_of(n) + offset, load_u32(rdram, block_of(n) + offset) + delta);
}
void set_scaled(uint8_t* rdram, uint32_t n, uint32_t width, uint32_t x_scale, uint32_t origin0, uint32_t origin1) {
    set_block_word(rdram, n, vi_mode::kWidth, width);
    set_block_word(rdram, n, vi_mode::kXScale, x_scale);
    set_block_word(rdram, n, vi_mode::kOrigin0, origin0);
    set_block_word(rdram, n, vi_mode::kOrigin1, origin1);
}

// The OS block of mode n, from game data or an earlier record, with the mode's changes.
void build_block(uint8_t* rdram, CpuContext* ctx, uint32_t n, uint32_t tv) {
    // The copies form chains: 1 to 4 to 7, 5 to 3 to 6, and 5 to 2 and 8. A change to block 1 or 5
    // therefore reaches the blocks derived from it.
    switch (n) {
        case 0: copy_block(rdram, ctx, 0, kLowResBlock[tv]); break;
        case 1:
            copy_block(rdram, ctx, 1, kLowResBlock[tv]);
            // Adds 2 to the start line in the upper half and keeps the end line; modes 4 and 7
            // inherit this word through their copies.
            set_block_word(rdram, 1, vi_mode::kVStart1, load_u32(rdram, block_of(1) + vi_mode::kVStart0) + 0x20000);
            break;
        case 5: copy_block(rdram, ctx, 5, kHighResBlock[tv]); break;
        case 4:
            copy_block(rdram, ctx, 4, block_of(1));
            // The x scale is width * 1024 / 640, rounded down: 1024 here, 512 for 320 pixels, 409
            // for 256. Origins are byte offsets, so 1280 is one line of 640 16-bit pixels; modes 3
            // and 2 start their second field one line further than the first.
            set_scaled(rdram, 4, 640, 1024, 1280, 1280);
            break;
        case 3:
            copy_block(rdram, ctx, 3, block_of(5));
            set_scaled(rdram, 3, 320, 512, 640, 1280);
            break;
        case 2:
            copy_block(rdram, ctx, 2, block_of(5));
            set_scaled(rdram, 2, 256, 409, 512, 1024);
            set_block_word(rdram, 2, vi_mode::kYScale0, 0x666);
            set_block_word(rdram, 2, vi_mode::kYScale1, 0x666);
            break;
        case 6:
            copy_block(rdram, ctx, 6, block_of(3));
            add_block_word(rdram, 6, vi_mode::kVStart0, move_lines(119, -117));
            add_block_word(rdram, 6, vi_mode::kVStart1, move_lines(119, -117));
            // Changes only the upper half: the scale of 512 copied from mode 3 becomes 0x08000200.
            add_block_word(rdram, 6, vi_mode::kXScale, 0x08000000);
            break;
        case 8:
            copy_block(rdram, ctx, 8, block_of(5));
            add_block_word(rdram, 8, vi_mode::kVStart0, move_lines(119, -117));
            add_block_word(rdram, 8, vi_mode::kVStart1, move_lines(119, -117));
            break;
        case 7:
            copy_block(rdram, ctx, 7, block_of(4));
            add_block_word(rdram, 7, vi_mode::kVStart0, move_lines(118, -122));
            add_block_word(rdram, 7, vi_mode::kVStart1, move_lines(119, -120));
            break;
        default: break;
    }
}

void write_fields(uint8_t* rdram, const ModeFields& m) {
    const uint32_t r = record_address(m.n);
    recomp::store_s32(rdram, r + kWidth, m.width);
    recomp::store_s32(rdram, r + kHeight, m.height);
    recomp::store_s32(rdram, r + kScreenWidth, m.screen_width);
    recomp::store_s32(rdram, r + kScreenHeight, m.screen_height);
    recomp::store_s32(rdram, r + kLineWidth, m.line_width);
    recomp::store_f32(rdram, r + kPixelRatio, m.pixel_ratio);
    // Copied as raw bits, so the game data must already be in memory when the modes are built.
    store_u32(rdram, r + kAspect, load_u32(rdram, m.aspect_source));
    recomp::store_s32(rdram, r + kModeVariant, m.variant);
    recomp::store_s32(rdram, r + kModeClass, m.mode_class);
}

// framebuffer_bytes(width, height, 2, 2) for a record: two 16-bit framebuffers; v0 the heap base.
uint32_t reserve_framebuffers(uint8_t* rdram, CpuContext* ctx, uint32_t record) {
    set_arg(rdram, ctx, 0, load_u32(rdram, record + kWidth));
    set_arg(rdram, ctx, 1, load_u32(rdram, record + kHeight));
    set_arg(rdram, ctx, 2, 2);
    set_arg(rdram, ctx, 3, 2);
    framebuffer_bytes(rdram, ctx);
    return result_u32(ctx);
}

void set_screen_blanked(uint8_t* rdram, CpuContext* ctx, uint32_t black) {
    os_call(rdram, ctx, library::kOsViBlack, black);
    // Keeps the kernel word in step with the video output; kScreenHoldBlack and kBlankFrames are
    // left as they are.
    store_u32(rdram, kScreenBlanked, black);
}

}  // namespace

void init_video_modes(uint8_t* rdram, CpuContext* ctx) {
    // Index into the two block sources; a type other than 2 takes the first.
    const uint32_t tv = load_u32(rdram, kTvType) == 2 ? 1 : 0;
    for (const ModeFields& m : kModes) {
        build_block(rdram, ctx, m.n, tv);
        write_fields(rdram, m);
    }
    const uint32_t first = record_address(0);
    store_u32(rdram, kVideoModeCurrent, first);
    store_u32(rdram, kVideoModePending, first);
    store_u32(rdram, kVideoModeActive, first);
    heap_reset(rdram, ctx);
    const uint32_t base = reserve_framebuffers(rdram, ctx, first);
    store_u32(rdram, kFramebufferBase, base);
    store_u32(rdram, kFramebufferDrawing, base);
    const uint32_t pending = load_u32(rdram, kVideoModePending);
    // The second framebuffer follows the first: for record 0 that is 320 * 240 * 2 = 153600 bytes
    // above base.
    store_u32(rdram, kFramebufferReady,
              base + load_u32(rdram, pending + kLineWidth) * load_u32(rdram, pending + kHeight) * 2);
    store_u32(rdram, kFramebufferShown, base);
}

void get_video_mode_record(uint8_t* rdram, CpuContext* ctx) {
    // n must be 0 to 8, as it is multiplied without a range check; 2 gives 0x800AAF20. The address
    // has its top bit set, hence the sign-extended result.
    return_u32_sign_extended(ctx, record_address(arg_word(rdram, ctx, 0)));
}

void set_video_mode_record(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    // Selecting the current record again neither reserves memory nor clears the screen.
    if (record == load_u32(rdram, kVideoModeCurrent)) return;
    store_u32(rdram, kVideoModeCurrent, record);
    // The returned base is dropped, and the framebuffer words are not rewritten here.
    reserve_framebuffers(rdram, ctx, record);
    // Two frames, so that each of the two framebuffers is cleared once.
    store_u32(rdram, kScreenClearFrames, 2);
}

void select_video_mode(uint8_t* rdram, CpuContext* ctx) {
    set_arg(rdram, ctx, 0, record_address(arg_word(rdram, ctx, 0)));
    set_video_mode_record(rdram, ctx);
}

void is_video_mode_pending(uint8_t* rdram, CpuContext* ctx) {
    // Also 1 after the mode has become active, since the pending word is not reset then.
    return_s32(ctx, arg_word(rdram, ctx, 0) == load_u32(rdram, kVideoModePending) ? 1 : 0);
}

void is_video_mode_pending_n(uint8_t* rdram, CpuContext* ctx) {
    set_arg(rdram, ctx, 0, record_address(arg_word(rdram, ctx, 0)));
    is_video_mode_pending(rdram, ctx);
}

void change_video_mode(uint8_t* rdram, CpuContext* ctx) {
    select_video_mode(rdram, ctx);
    store_u32(rdram, kVideoModePending, load_u32(rdram, kVideoModeCurrent));
    // The loop body submits empty frames because the pending record is programmed at a frame swap;
    // it waits until that has happened, and does not run at all if the record is already active.
    while (load_u32(rdram, kVideoModePending) != load_u32(rdram, kVideoModeActive)) {
        begin_transform_list(rdram, ctx);
        end_transform_list(rdram, ctx);
        begin_main_list(rdram, ctx);
        end_frame_and_submit(rdram, ctx);
    }
}

void set_layout_video_mode(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = record_address(arg_word(rdram, ctx, 0));
    // Only notes the request; the current and pending records stay unchanged.
    if (record == load_u32(rdram, kVideoModeRequest)) return;
    store_u32(rdram, kVideoModeRequest, record);
    store_u32(rdram, kScreenClearFrames, 2);
}

void screen_blank_on(uint8_t* rdram, CpuContext* ctx) { set_screen_blanked(rdram, ctx, 1); }
void screen_blank_off(uint8_t* rdram, CpuContext* ctx) { set_screen_blanked(rdram, ctx, 0); }

namespace {
// Pairs each routine with the game address it is called at. The array has static storage because
// the list handed out is only a view of it.
const GameFunction kVideoModeFunctions[] = {
    {0x800006AC, get_video_mode_record},
    {0x800006E0, init_video_modes},
    {0x800010A0, set_video_mode_record},
    {0x8000110C, select_video_mode},
    {0x80001158, is_video_mode_pending},
    {0x8000117C, is_video_mode_pending_n},
    {0x800011D0, change_video_mode},
    {0x8000125C, set_layout_video_mode},
    {0x800012D0, screen_blank_on},
    {0x80001304, screen_blank_off},
};
}  // namespace

FunctionList video_mode_functions() { return kVideoModeFunctions; }

}  // namespace zrv::game
