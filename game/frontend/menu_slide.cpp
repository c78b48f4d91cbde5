// The rows' slide between two screens and their drawing. Row by row, row m starts m steps after row
// 0 and moves for 24 steps; as a block, rows 1 on follow row 0. The slide-out ends by building the
// target screen's rows, which then slide in.
#include "game/call_args.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace mc = menu_controller;
namespace mw = menu_words;

namespace {

// Bar and text share the row's offset, so they slide together and keep their 15 pixels of
// distance.
constexpr int32_t kSlideRowX = 8;      // bar's left edge beside the row's offset
constexpr int32_t kSlideTextX = 23;
constexpr int32_t kSlideCapWidth = 8;
// Row r adds 11 * r to each of these heights. For row 3 the flash is at 97, the bar at 98 and the
// text at 99.
constexpr int32_t kSlideBarY = 65;
constexpr int32_t kSlideTextY = 66;
constexpr int32_t kSlideFlashY = 64;
constexpr int32_t kSlideRowPitch = 11;
constexpr int32_t kSlideFlashColumns = 168;  // the flash image's columns that cover a bar
constexpr int32_t kSlideFlashFrames = 4;     // the flash ends after the fifth drawn frame

// The index must lie within the 24 steps of a slide; nothing here checks it.
int32_t slide_distance(const uint8_t* rdram, uint32_t table, int32_t i) { return recomp::load_s32(rdram, table + 4 * static_cast<uint32_t>(i)); }

int32_t slide_x(const uint8_t* rdram, uint32_t m, int32_t r) { return field_get(rdram, m, mc::row_x(r)); }
void slide_move(uint8_t* rdram, uint32_t m, int32_t r, int32_t dx) { field_set(rdram, m, mc::row_x(r), slide_x(rdram, m, r) + dx); }

void slide_build(uint8_t* rdram, CpuContext* ctx, uint32_t m) { call_game(rdram, ctx, menu_ctl_build_screen, m); }

// One step of the row-by-row window: rows F to E-1 move, direction -1 out, +1 in.
void slide_window_step(uint8_t* rdram, uint32_t m, int32_t n, int32_t direction) {
    // Both ends are read before they change. A row added at the end of this step first moves in
    // the next one, where n - r is 0 for it.
    int32_t first = field_get(rdram, m, mc::kSlideFirst);
    int32_t end = field_get(rdram, m, mc::kSlideEnd);
    // While n is below the span, first is still 0 and the sum is just n. From step 24 on, first
    // rises by one a step: row 0 leaves after its step 23, row 1 after step 24, and n - r stays
    // within 0 to 23. With three rows the window empties at step 26.
    if (n + first >= mw::kSlideSpan) field_set(rdram, m, mc::kSlideFirst, ++first);
    for (int32_t r = first; r < end; r++) {
        const int32_t k = n - r;
        // Sliding in reads the table backwards, so a row covers the same total distance as it did
        // sliding out, with the steps in reverse order.
        slide_move(rdram, m, r, direction < 0 ? -slide_distance(rdram, mw::kSlideSteps, k) : slide_distance(rdram, mw::kSlideSteps, mw::kSlideSpan - 1 - k));
    }
    field_set(rdram, m, mc::kSlideStep, n + 1);
    // One more row joins at each step until all are moving. The end stops at the row count, where
    // first catches up with it.
    if (end < field_get(rdram, m, mc::kRowCount)) field_set(rdram, m, mc::kSlideEnd, end + 1);
}

}  // namespace

void menu_ctl_slide_step(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const int32_t n = field_get(rdram, m, mc::kSlideStep);
    // An empty window means that each row has finished. It is tested before the step, so the call
    // after the last step is the one that changes the state.
    const bool window_done = field_get(rdram, m, mc::kSlideEnd) == field_get(rdram, m, mc::kSlideFirst);
    switch (field_get(rdram, m, mc::kSlideState)) {
    case kSlideBlockOut:
        // Steps 0 to 23 move the block; the next call moves nothing and builds the new rows
        // instead, while the old ones are out.
        if (n >= mw::kSlideSpan) {
            field_set(rdram, m, mc::kSlideState, kSlideBlockIn);
            field_set(rdram, m, mc::kSlideStep, 0);
            slide_build(rdram, ctx, m);
        } else {
            // Row 0 alone is moved here. menu_ctl_follow_first gives its offset to the other rows.
            slide_move(rdram, m, 0, -slide_distance(rdram, mw::kBlockSlideSteps, n));
            field_set(rdram, m, mc::kSlideStep, n + 1);
        }
        break;
    case kSlideBlockIn:
        if (n >= mw::kSlideSpan) {
            field_set(rdram, m, mc::kSlideState, kSlideStill);
        } else {
            slide_move(rdram, m, 0, slide_distance(rdram, mw::kBlockSlideSteps, mw::kSlideSpan - 1 - n));
            field_set(rdram, m, mc::kSlideStep, n + 1);
        }
        break;
    case kSlideRowsOut:
        if (window_done) {
            field_set(rdram, m, mc::kSlideState, kSlideRowsIn);
            field_set(rdram, m, mc::kSlideStep, 0);
            // The window is empty at this point, so it must be opened again on row 0; otherwise
            // the next call would take the slide-in for finished.
            field_set(rdram, m, mc::kSlideFirst, 0);
            field_set(rdram, m, mc::kSlideEnd, 1);
            slide_build(rdram, ctx, m);
        } else {
            slide_window_step(rdram, m, n, -1);
        }
        break;
    case kSlideRowsIn:
        if (window_done) {
            field_set(rdram, m, mc::kSlideState, kSlideStill);
        } else {
            slide_window_step(rdram, m, n, 1);
        }
        break;
    default:
        break;
    }
}

// Copies row 0's offset itself rather than its last movement, so the rows line up even if they
// stood apart before. In the row-by-row states it must not run, as it would wipe out their
// stagger.
void menu_ctl_follow_first(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const int32_t count = field_get(rdram, m, mc::kRowCount);
    const int32_t state = field_get(rdram, m, mc::kSlideState);
    if (count < 2 || (state != kSlideBlockOut && state != kSlideBlockIn)) return;
    for (int32_t r = 1; r < count; r++) field_set(rdram, m, mc::row_x(r), slide_x(rdram, m, 0));
}

void menu_ctl_draw_rows(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const int32_t count = field_get(rdram, m, mc::kRowCount);
    if (count < 1) {
        recomp::store_u8(rdram, m + mc::kFlashOn, 0);
        return;
    }
    const int32_t width = field_get(rdram, m, mc::kBarWidth);
    const int32_t cursor = field_get(rdram, m, mc::kCursor);
    const auto bar = [&](int32_t r, uint32_t bar_sprite, uint32_t cap_sprite) {
        const int32_t x = slide_x(rdram, m, r) + kSlideRowX;
        const int32_t y = kSlideBarY + kSlideRowPitch * r;
        call_sprite_draw_clipped(rdram, ctx, m + bar_sprite, x, y, 0, width);
        call_sprite_draw(rdram, ctx, m + cap_sprite, x + width, y, 0, 0);
    };
    for (int32_t r = 0; r < count; r++) {
        // The cursor's row is left for the call after the loop, which draws it with the cursor bar
        // whether or not the row is enabled.
        if (r == cursor) continue;
        const bool enabled = recomp::load_u8(rdram, m + mc::row_enabled(r)) != 0;
        bar(r, enabled ? mc::kBar : mc::kDisabledBar, enabled ? mc::kBarCap : mc::kDisabledCap);
    }
    bar(cursor, mc::kCursorBar, mc::kCursorCap);
    // The colour stays in the panel after this frame, so menu_ctl_move_cursor restores it before
    // leaving the row.
    menu_row_set_color(rdram, ctx, m, cursor, kRowCursorColor);

    // The flash shows in three of its five frames.
    if (recomp::load_u8(rdram, m + mc::kFlashOn) != 0) {
        const int32_t n = field_get(rdram, m, mc::kFlashCounter);
        field_set(rdram, m, mc::kFlashCounter, n + 1);
        // The counter runs from 0 to 4 and the image shows at 0, 2 and 4. On the fifth frame 4 + 1
        // exceeds 4, and both the flag and the counter are reset for the next flash.
        if (n % 2 == 0) {
            // The flash covers the bar and its 8-pixel cap. With a width of 100 it takes 108
            // columns starting at 68, so the part used ends at column 176 of the image for any
            // width.
            call_sprite_draw_clipped(rdram, ctx, m + mc::kFlash, slide_x(rdram, m, cursor) + kSlideRowX, kSlideFlashY + kSlideRowPitch * cursor,
                                     kSlideFlashColumns - width, width + kSlideCapWidth);
        }
        if (n + 1 > kSlideFlashFrames) {
            recomp::store_u8(rdram, m + mc::kFlashOn, 0);
            field_set(rdram, m, mc::kFlashCounter, 0);
        }
    }
    // The texts are drawn in a loop of their own at the end, so that they lie over the bars and
    // the flash.
    for (int32_t r = 0; r < count; r++) {
        call_panel_draw(rdram, ctx, m + mc::row_panel(r), slide_x(rdram, m, r) + kSlideTextX, kSlideTextY + kSlideRowPitch * r);
    }
}

namespace {
const GameFunction kMenuSlideFunctions[] = {
    {0x8005A990, menu_ctl_follow_first},
    {0x8005A9E8, menu_ctl_draw_rows},
    {0x8005B340, menu_ctl_slide_step},
};
}  // namespace

FunctionList menu_slide_functions() { return kMenuSlideFunctions; }

}  // namespace zrv::game
