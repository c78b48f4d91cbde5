// The ticker line's copies, scroll, slides and colours.
#include "game/frontend/ticker_line.h"

#include "game/call_args.h"
#include "game/frontend/record_fields.h"
#include "game/console_arith.h"
#include "game/frontend/frontend_words.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace ticker;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// This one value serves both as the table key that yields the unpacked size and as the source
// load_compressed reads.
constexpr uint32_t kMarkerResource = 0x9B2890;
constexpr uint32_t kRuleImageOffset = 0x9B27F0;
// The rule image ends where the marker resource begins: 0x9B27F0 + 160 = 0x9B2890. At four bits a
// pixel its 304 pixels need 152 of these bytes.
constexpr uint32_t kRuleImageBytes = 160;
constexpr uint32_t kUnknownSlideText = 0x8009DE30;  // game text: no such slide state
constexpr int32_t kLabelSlot = 19;
constexpr int32_t kSpan = 312;             // the copies cover the screen plus one label
constexpr int32_t kCopiesWhenEmpty = 10;
constexpr int32_t kSlideDepth = 44;        // rows below rest y at which a slide-out stops
// The slot's last byte is reserved for the terminator, which leaves 19 characters.
constexpr uint32_t kItemChars = kItemBytes - 1;

recomp::CappedWarning warn_item_index(4);

// Item i's text, or 0 for an index beyond the ten the ticker holds (logged).
uint32_t item_text(uint32_t t, uint32_t i, const char* what) {
    // The index is unsigned, so a negative one from the game fails this test too: -1 arrives as
    // 0xFFFFFFFF. Item 3 lies 60 bytes into the item area.
    if (i < kItemCount) return t + kItems + kItemBytes * i;
    warn_item_index("[menu] letreiro %08X: item %d fora dos %u (%s)\n", t, static_cast<int32_t>(i), kItemCount, what);
    return 0;
}


// The width is read from the label's panel and not cached in the ticker, so the label must have
// been built before anything asks for it.
int32_t label_width(const uint8_t* rdram, uint32_t t) { return panel_width_of(rdram, t + kLabel); }

// A kind other than 0 and 2 keeps the label as it is and only records the kind.
void make_label(uint8_t* rdram, CpuContext* ctx, uint32_t t, uint32_t text, int32_t kind) {
    field_set(rdram, t, kLabelKind, kind);
    if (kind == 0) {
        call_game(rdram, ctx, panel_create_kind0, t + kLabel, kLabelSlot, text);
    } else if (kind == 2) {
        call_game(rdram, ctx, panel_create_kind2, t + kLabel, text);
    }
}

// An empty label would give no width to divide by: it draws ten copies.
int32_t copies_for(int32_t w) { return w == 0 ? kCopiesWhenEmpty : div_s32(kSpan, w) + 2; }

// The marker is a sprite of the ticker itself, while the label's sprite sits inside its panel;
// both take the same colour so that they read as one line.
void set_colors(uint8_t* rdram, CpuContext* ctx, uint32_t t, uint32_t r, uint32_t g, uint32_t b) {
    call_sprite_set_color(rdram, ctx, t + kMarker, r, g, b);
    call_sprite_set_color(rdram, ctx, t + kLabel + panel::kSprite, r, g, b);
}

}  // namespace

// There is no length limit: the destination needs room for the text and its zero byte. "ABC"
// writes four bytes and returns 3, because the loop leaves before counting the terminator.
void text_copy(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t src = arg_word(rdram, ctx, 1);
    uint32_t n = 0;
    for (;; n++) {
        const uint8_t ch = load_u8(rdram, src + n);
        store_u8(rdram, dst + n, ch);
        if (ch == 0) break;
    }
    return_s32(ctx, static_cast<int32_t>(n));
}

// Must run before ticker_init, which copies the image address stored here into the ticker's marker
// sprite. The size from the ROM table is passed straight on to the allocator, and the address is
// held in a local because later calls replace the result register.
void ticker_load_graphics(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, read_rom_table_entry, kMarkerResource);
    call_game(rdram, ctx, heap_alloc, result_u32(ctx));
    const uint32_t marker = result_u32(ctx);
    store_u32(rdram, kMarkerImage, marker);
    call_game(rdram, ctx, load_compressed, marker, kMarkerResource, 0u);

    call_game(rdram, ctx, sprite_alloc_image, kRuleSprite, kRuleImageBytes);
    // The allocation leaves the image address in the sprite record, so it is read back from there
    // as the DMA destination.
    const uint32_t rule = load_u32(rdram, kRuleSprite + sprite::kImage);
    call_game(rdram, ctx, dma_read, rule, kRuleImageOffset, kRuleImageOffset + kRuleImageBytes, kRuleImageBytes);
    call_sprite_init(rdram, ctx, kRuleSprite, 304, 1, sprite::kI4);
    call_sprite_set_color(rdram, ctx, kRuleSprite, 10, 20, 56);
}

// The label is built first because the copy count and the starting offset both come from its
// width. Colours follow once the marker sprite has been initialised as well.
void ticker_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    const uint32_t text = arg_word(rdram, ctx, 1);
    const int32_t kind = arg_s32(rdram, ctx, 2);
    const int32_t direction = arg_s32(rdram, ctx, 3);
    const int32_t rest_y = arg_s32(rdram, ctx, 4);
    field_set(rdram, t, kSpeed, 1);
    field_set(rdram, t, kDirection, direction);
    field_set(rdram, t, ticker::kY, rest_y);
    field_set(rdram, t, kRestY, rest_y);
    make_label(rdram, ctx, t, text, kind);
    store_u32(rdram, t + kMarker + sprite::kImage, load_u32(rdram, kMarkerImage));
    call_sprite_init(rdram, ctx, t + kMarker, 16, 18, sprite::kI4);
    call_game(rdram, ctx, ticker_apply_colors, t);
    const int32_t w = label_width(rdram, t);
    // A label 100 pixels wide gives 312 / 100 + 2 = 5 copies. With the first one at its leftmost
    // position, -100, the row still reaches x = 400.
    field_set(rdram, t, kCopies, copies_for(w));
    // One full width below zero is the start of a scroll cycle: the first copy then stands at x =
    // 0 for direction 0 and at -w for the others.
    field_set(rdram, t, kOffset, -w);
    store_u8(rdram, t + kFlag, 0);
}

// Only the low byte is kept, so 256 reads back as 0.
void ticker_set_flag(uint8_t* rdram, CpuContext* ctx) {
    store_u8(rdram, arg_word(rdram, ctx, 0) + kFlag, static_cast<uint8_t>(arg_word(rdram, ctx, 1)));
}
void ticker_get_flag(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, load_u8(rdram, arg_word(rdram, ctx, 0) + kFlag)); }

// Item slots hold 19 characters and a terminator; a longer text is cut there rather than running
// into the next item. An item beyond the ten is not stored.
void ticker_set_item(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    const uint32_t src = arg_word(rdram, ctx, 1);
    const uint32_t dst = item_text(t, arg_word(rdram, ctx, 2), "texto");
    // The 0 returned for a refused index is the same result as for storing an empty text.
    if (dst == 0) return return_s32(ctx, 0);
    uint32_t n = 0;
    for (; n < kItemChars; n++) {
        const uint8_t ch = load_u8(rdram, src + n);
        if (ch == 0) break;
        store_u8(rdram, dst + n, ch);
    }
    // The terminator goes in on both ways out of the loop. A 25-character text fills bytes 0 to
    // 18, gets its zero at byte 19 and returns 19.
    store_u8(rdram, dst + n, 0);
    return_s32(ctx, static_cast<int32_t>(n));
}

// Replaces the label at once, without touching the slide state, y or speed. The new label has its
// own width, so offset and copy counts are derived again, and the scroll restarts at the beginning
// of a cycle.
void ticker_set_text(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    make_label(rdram, ctx, t, arg_word(rdram, ctx, 1), arg_s32(rdram, ctx, 2));
    call_game(rdram, ctx, ticker_apply_colors, t);
    const int32_t w = label_width(rdram, t);
    field_set(rdram, t, kOffset, -w);
    field_set(rdram, t, kCopies, copies_for(w));
    // Also brings back the full row after ticker_set_speed_2 has cut it to one copy.
    field_set(rdram, t, kCopiesDrawn, copies_for(w));
}

// Nothing changes on screen yet: the label is swapped by ticker_slide_step at the bottom of the
// slide. The item's text is read only then, so a ticker_set_item made meanwhile is what appears,
// and a second call before that point replaces the pending item.
void ticker_show_item(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    field_set(rdram, t, kSpeed, 1);
    field_set(rdram, t, kPendingItem, arg_s32(rdram, ctx, 1));
    field_set(rdram, t, kSlideState, kSlideOutFast);
}

// Advances the scroll, then any slide, then wraps the offset. The slide step has to come before
// the wrap because it may change the label.
void ticker_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    field_set(rdram, t, kOffset, field_get(rdram, t, kOffset) + field_get(rdram, t, kSpeed));
    if (field_get(rdram, t, kSlideState) != kResting) call_game(rdram, ctx, ticker_slide_step, t);
    // Read again here since a text change in the slide step resets the offset to minus the new
    // width.
    const int32_t offset = field_get(rdram, t, kOffset);
    // Moving back by exactly one label width puts each copy where its neighbour was, so the jump
    // is invisible. With width 100 and speed 1, offset 0 becomes 1 and then -99.
    if (offset > 0) field_set(rdram, t, kOffset, offset - label_width(rdram, t));
}

// Does one step of a slide. y grows downwards, so sliding out adds to it; reaching the end takes
// one further call, which changes the state and not the position.
void ticker_slide_step(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    const int32_t state = field_get(rdram, t, kSlideState);
    const int32_t y = field_get(rdram, t, ticker::kY);
    const int32_t rest = field_get(rdram, t, kRestY);
    switch (state) {
        case kResting: break;
        case kSlideOut:
            // At 4 rows a step the depth of 44 is reached after 11 calls; the twelfth sets
            // kResting and leaves the line down there until a slide-in is requested.
            if (y < rest + kSlideDepth) {
                field_set(rdram, t, ticker::kY, y + 4);
            } else {
                field_set(rdram, t, kSlideState, kResting);
            }
            break;
        case kSlideIn:
            if (rest < y) {
                field_set(rdram, t, ticker::kY, y - 4);
            } else {
                // The steps may overshoot, so the exact rest y is stored. After a fast slide-out y
                // is rest + 49; 13 steps of 4 bring it to rest - 3, and this line corrects it.
                field_set(rdram, t, ticker::kY, rest);
                field_set(rdram, t, kSlideState, kResting);
            }
            break;
        case kSlideOutFast:
            // Steps of 7 pass the depth at the seventh call, at rest + 49. The next call swaps the
            // text while the line is down and starts the slide back in.
            if (y < rest + kSlideDepth) {
                field_set(rdram, t, ticker::kY, y + 7);
            } else {
                // An item beyond the ten leaves the label as it was; it still slides back in.
                const uint32_t item = item_text(t, load_u32(rdram, t + kPendingItem), "troca");
                if (item != 0) call_game(rdram, ctx, ticker_set_text, t, item, field_get(rdram, t, kLabelKind));
                field_set(rdram, t, kSlideState, kSlideIn);
            }
            break;
        default: call_game(rdram, ctx, shell::debug_print, kUnknownSlideText, state); break;
    }
}

// The rule is drawn 18 rows below the ticker's y, directly under the 18-row marker, and follows
// the line during a slide. Kind 0 has no rule.
void ticker_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    if (field_get(rdram, t, kLabelKind) != 0) call_sprite_draw(rdram, ctx, kRuleSprite, 8, field_get(rdram, t, ticker::kY) + 18, 0, 0);
    call_game(rdram, ctx, ticker_draw_label, t);
}

// The kind-2 label ends in 16 clear columns, where the marker of each copy falls.
void ticker_draw_label(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    // kCopies only decides whether to draw at all; the loop below runs on kCopiesDrawn.
    if (field_get(rdram, t, kCopies) == 0) return;
    const int32_t w = label_width(rdram, t);
    const int32_t kind = field_get(rdram, t, kLabelKind);
    const int32_t y = field_get(rdram, t, ticker::kY) + (kind == 2 ? 0 : 20);
    const int32_t direction = field_get(rdram, t, kDirection);
    const int32_t offset = field_get(rdram, t, kOffset);
    // The count is cut to a byte, which also keeps the 8-bit loop counter from wrapping before it
    // gets there.
    const uint8_t copies = static_cast<uint8_t>(field_get(rdram, t, kCopiesDrawn));
    for (uint8_t i = 0; i < copies; i++) {
        // The offset always rises, and its sign here decides the travel. With w = 100 and offset
        // -30, direction 0 places copies at -70, 30, 130 and moves left; another direction places
        // them at -30, 70, 170 and moves right.
        const int32_t x = (direction != 0 ? offset : -w - offset) + i * w;
        call_panel_draw(rdram, ctx, t + kLabel, x, y);
        // Mirroring needs direction to be exactly 1, whereas any non-zero direction scrolls right.
        if (kind != 0) call_sprite_draw(rdram, ctx, t + kMarker, x + w - 28, y, direction == 1 ? 1 : 0, 0);
    }
}

// Both requests only set the state, and ticker_update does the moving. A slide can be reversed
// halfway, since each step works from the current y. The text stays the same.
void ticker_slide_out(uint8_t* rdram, CpuContext* ctx) { field_set(rdram, arg_word(rdram, ctx, 0), kSlideState, kSlideOut); }
void ticker_slide_in(uint8_t* rdram, CpuContext* ctx) { field_set(rdram, arg_word(rdram, ctx, 0), kSlideState, kSlideIn); }

// The rule sprite is one global record, not part of the ticker, so the latest call sets its colour
// for whichever ticker is drawn next.
void ticker_apply_colors(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    if (load_u32(rdram, frontend_words::kSeriesSetSelector) == 1) {
        set_colors(rdram, ctx, t, 78, 111, 178);
        call_sprite_set_color(rdram, ctx, kRuleSprite, 10, 20, 56);
    } else {
        set_colors(rdram, ctx, t, 200, 120, 90);
        call_sprite_set_color(rdram, ctx, kRuleSprite, 5, 5, 5);
    }
}

// Scrolls 16 pixels per update; ticker_init and ticker_show_item put the speed back to 1.
void ticker_set_speed_1(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    field_set(rdram, t, kSpeed, 16);
    field_set(rdram, t, kSlideState, 1);
}
// Draws a single copy from now on, until ticker_set_text restores the count.
void ticker_set_speed_2(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg_word(rdram, ctx, 0);
    field_set(rdram, t, kSlideState, 2);
    field_set(rdram, t, kCopiesDrawn, 1);
    field_set(rdram, t, kSpeed, 16);
}

namespace {
// Pairs the game's addresses with the functions here, in ascending address order.
const GameFunction kTickerFunctions[] = {
    {0x8004F400, text_copy},
    {0x8004F43C, ticker_load_graphics},
    {0x8004F508, ticker_init},
    {0x8004F63C, ticker_set_flag},
    {0x8004F654, ticker_get_flag},
    {0x8004F660, ticker_set_item},
    {0x8004F694, ticker_set_text},
    {0x8004F780, ticker_set_speed_1},
    {0x8004F798, ticker_set_speed_2},
    {0x8004F7B8, ticker_show_item},
    {0x8004F7D4, ticker_update},
    {0x8004F840, ticker_draw},
    {0x8004F894, ticker_slide_out},
    {0x8004F8A4, ticker_slide_in},
    {0x8004F8B4, ticker_apply_colors},
    {0x8004F978, ticker_draw_label},
    {0x8004FB80, ticker_slide_step},
};
}  // namespace

FunctionList ticker_functions() { return kTickerFunctions; }

}  // namespace zrv::game
