// The name screens 5, 6, 14 and 15: a name of up to 12 characters in large type, a keyboard of 7 x 7
// keys with a blinking cursor, and the character under the cursor previewed after the name.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/picture_box.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/frontend/ticker_line.h"
#include "game/module_lists.h"
#include "game/render/renderer_services.h"

namespace zrv::game {

namespace fc = front_end_context;
using recomp::load_u8;
using recomp::store_u8;

namespace {

// The key under the cursor is read from this table, while the rows on screen are drawn from
// kKeyboardRowTexts, so a change to the layout has to be made in both.
constexpr uint32_t kKeyboardChars = 0x80095650;  // 7 x 7 keys, row-major
constexpr uint32_t kKeyboardRowTexts = 0x8009E180;  // 8 bytes per row
constexpr uint32_t kNameTickerText = 0x8009E170;
constexpr uint32_t kNameHeadingText = 0x8009E17C;
constexpr int32_t kKeysPerRow = 7;
constexpr int32_t kKeyboardRows = 7;
constexpr uint8_t kDeleteKey = '<';
constexpr uint8_t kEndKey = '~';
constexpr int32_t kNameRow = 110;
constexpr int32_t kNameCentre = 234;
// The cursor's image counter doubles as the blink timer of the previewed character.
// name_entry_animate_cursor can leave the counter at 6 until its next call, so the preview is
// tested with "below 5", which hides it for 5 and 6 alike.
constexpr int32_t kHiddenPreviewImage = 5;

// Panel 0 is the heading, panel 1 the name, and panels 2 to 8 the seven keyboard rows.
uint32_t name_panel(uint32_t c, uint32_t n) { return c + fc::panel_at(n); }

// The count stops at the first zero byte or at kNameChars, so a full name needs no terminator and
// the byte after the field is not read.
uint32_t name_length(const uint8_t* rdram, uint32_t c) {
    uint32_t n = 0;
    while (n < fc::kNameChars && load_u8(rdram, c + fc::kName + n) != 0) n++;
    return n;
}

// Uses the cell the cursor stands on, not its target: during a move this is still the key being
// left. Row 6, column 6 gives 6 * 7 + 6 = 48, the last of the 49 keys.
uint8_t name_key_at(const uint8_t* rdram, uint32_t c) {
    const int32_t key = field_get(rdram, c, fc::kKeyRow) * kKeysPerRow + field_get(rdram, c, fc::kKeyColumn);
    return load_u8(rdram, kKeyboardChars + static_cast<uint32_t>(key));
}

// Has to follow each edit of the name bytes, because drawing takes the width and the character
// count from the panel and not from the bytes.
void name_rebuild_panel(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    call_game(rdram, ctx, panel_create, name_panel(c, 1), 1u, c + fc::kName, 0u);
    call_game(rdram, ctx, panel_set_shadow, name_panel(c, 1), 1u);
}

// One corner piece of the frame: the right column mirrored, the lower row in stored row order.
void name_draw_corner(uint8_t* rdram, CpuContext* ctx, uint32_t sprite, int32_t x, int32_t y, bool right, bool lower) {
    call_sprite_draw(rdram, ctx, sprite, x, y, right ? 1 : 0, lower ? 1 : 0);
}

}  // namespace

void screen_build_name_entry(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, picture_set_next, c + fc::kBox1, 10u);
    call_game(rdram, ctx, picture_set_next, c + fc::kBox2, 29u);
    call_game(rdram, ctx, ticker_set_flag, c + fc::kTicker1, 0u);
    call_game(rdram, ctx, ticker_set_flag, c + fc::kTicker2, 0u);
    field_set(rdram, c, fc::kClip2, 134);

    // The screen being left, or 15 itself when the front end is entered on it.
    if (recomp::load_s32(rdram, frontend_words::kCurrentScreenId) == 15) {
        // The name comes back in the context's result register, so it is read for the copy before
        // another game call can replace it.
        call_game(rdram, ctx, career_get_record_name, kCareerState);
        call_game(rdram, ctx, str_copy_max12, c + fc::kName, result_u32(ctx));
    } else {
        // All the bytes are cleared, not just the first: name_entry_type_key appends without a
        // terminator and relies on zeros behind the name.
        for (uint32_t i = 0; i < fc::kNameChars; i++) store_u8(rdram, c + fc::kName + i, 0);
    }
    call_game(rdram, ctx, ticker_set_text, c + fc::kTicker2, kNameTickerText, 2);
    // Cell and target start equal, on the bottom right key, so no move is pending.
    for (uint32_t field : {fc::kKeyRow, fc::kKeyColumn, fc::kKeyTargetRow, fc::kKeyTargetColumn}) field_set(rdram, c, field, 6);

    call_game(rdram, ctx, panel_create, name_panel(c, 0), 0u, kNameHeadingText, 0u);
    call_game(rdram, ctx, panel_create, name_panel(c, 1), 1u, c + fc::kName, 0u);
    for (uint32_t r = 0; r < kKeyboardRows; r++) {
        call_game(rdram, ctx, panel_create, name_panel(c, 2 + r), 2 + r, kKeyboardRowTexts + 8 * r, 15u);
    }
    // All nine panels get the keyboard's colour first; the heading and the name are then
    // recoloured, so this loop must stay ahead of the two calls after it.
    for (uint32_t n = 0; n < 9; n++) {
        call_game(rdram, ctx, panel_set_color, name_panel(c, n), 160u, 194u, 227u);
        call_game(rdram, ctx, panel_set_shadow, name_panel(c, n), 1u);
    }
    call_game(rdram, ctx, panel_set_color, name_panel(c, 0), 254u, 210u, 82u);
    call_game(rdram, ctx, panel_set_color, name_panel(c, 1), 254u, 210u, 82u);
    // Cell 6, 6 gives x = 15 * 6 + 25 = 115 and y = 12 * 6 + 79 = 151. The spacing equals three
    // cursor steps of 5 and 4 pixels, so a finished move lands exactly on a key.
    field_set(rdram, c, fc::kKeyX, 15 * field_get(rdram, c, fc::kKeyColumn) + 25);
    field_set(rdram, c, fc::kKeyY, 12 * field_get(rdram, c, fc::kKeyRow) + 79);
}

void screen_draw_name_entry(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // Here transitions also advance once per drawn frame: a cursor move ends within a frame or two.
    if (field_get(rdram, c, fc::kKind) != kTransitionNone) call_game(rdram, ctx, transition_step, c);

    const uint32_t large = c + fc::sprite_at(2), small = c + fc::sprite_at(3);
    for (bool right : {false, true}) {
        for (bool lower : {false, true}) name_draw_corner(rdram, ctx, large, right ? 286 : 137, lower ? 120 : 65, right, lower);
    }
    for (bool right : {false, true}) {
        for (bool lower : {false, true}) name_draw_corner(rdram, ctx, small, right ? 237 : 205, lower ? 118 : 86, right, lower);
    }
    for (int32_t y : {65, 87, 109, 131, 153}) call_sprite_draw(rdram, ctx, c + fc::sprite_at(0), 8, y, 0, 0);
    call_game(rdram, ctx, picture_draw, c + fc::kBox1);
    call_game(rdram, ctx, picture_draw, c + fc::kBox2);
    call_game(rdram, ctx, strip_draw, c + fc::kStrip1);
    call_game(rdram, ctx, strip_draw, c + fc::kStrip2);
    const int32_t clip = field_get(rdram, c, fc::kClip2);
    // Only the ticker is clipped; the full area is set again right after it, or the name and
    // keyboard would be cut too. The two horizontal values add up to 312 whatever the clip is: 134
    // and 178 as built.
    call_game(rdram, ctx, set_scissor, clip, 0, 312 - clip, 480);
    call_game(rdram, ctx, ticker_draw, c + fc::kTicker2);
    call_game(rdram, ctx, set_scissor, 0, 0, 320, 480);
    // During a screen change the frame, boxes and ticker are still drawn, but the name, keyboard,
    // cursor and preview are left out.
    if (field_get(rdram, c, fc::kKind) == kTransitionChange) return;

    const uint32_t name = name_panel(c, 1);
    const int32_t w = panel_width_of(rdram, name);
    call_game(rdram, ctx, get_record_word4, name);
    const bool full = result_s32(ctx) == static_cast<int32_t>(fc::kNameChars);
    // Centres the name on x 234: a width of 40 starts at 234 - 20 = 214. A full name sits 3 pixels
    // further right and has no preview behind it.
    const int32_t x = kNameCentre - (w >> 1) + (full ? 3 : 0);
    call_game(rdram, ctx, panel_get_sprite, name);
    call_game(rdram, ctx, sprite_set_full_res, result_u32(ctx), 0u);
    call_panel_draw(rdram, ctx, name, x, kNameRow);
    for (uint32_t r = 0; r < kKeyboardRows; r++) call_panel_draw(rdram, ctx, name_panel(c, 2 + r), 25, 79 + 12 * static_cast<int32_t>(r));
    call_sprite_draw(rdram, ctx, c + fc::sprite_at(1), field_get(rdram, c, fc::kKeyX) - 9, field_get(rdram, c, fc::kKeyY) - 11, 0, 0);
    if (!full && field_get(rdram, c, fc::kKeyImage) < kHiddenPreviewImage) {
        const uint32_t heading = name_panel(c, 0);
        call_game(rdram, ctx, panel_get_sprite, heading);
        call_game(rdram, ctx, sprite_set_full_res, result_u32(ctx), 0u);
        // The preview is drawn through the heading's panel, starting where the name's width ends,
        // so it appears in the place the next typed character would take.
        call_game(rdram, ctx, panel_draw_char, heading, static_cast<uint32_t>(name_key_at(rdram, c)), x + w, kNameRow);
    }
}

// Returns 1 only for the end key, which leaves the name as it is; every other key returns 0,
// whether or not it changed something. A full name still accepts delete and end.
void name_entry_type_key(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const uint32_t n = name_length(rdram, c);
    const uint8_t key = name_key_at(rdram, c);
    if (key == kEndKey) {
        return_s32(ctx, 1);
        return;
    }
    if (n == fc::kNameChars && key != kDeleteKey) {
        return_s32(ctx, 0);
        return;
    }
    // No terminator is written: the bytes after the name are zero since the screen was built.
    if (key == kDeleteKey) {
        // Clearing the last byte shortens the name by one. On an empty name nothing is stored,
        // which keeps n - 1 from wrapping below zero.
        if (n > 0) store_u8(rdram, c + fc::kName + n - 1, 0);
    } else {
        store_u8(rdram, c + fc::kName + n, key);
    }
    name_rebuild_panel(rdram, ctx, c);
    return_s32(ctx, 0);
}

namespace {
const GameFunction kNameEntryScreenFunctions[] = {
    {0x8005359C, screen_draw_name_entry},
    {0x80053F30, screen_build_name_entry},
    {0x80056248, name_entry_type_key},
};
}  // namespace

FunctionList name_entry_screen_functions() { return kNameEntryScreenFunctions; }

}  // namespace zrv::game
