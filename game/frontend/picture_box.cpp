// The picture box with its fades, badge and captions, and the colour strip. A tinted CI sprite is
// drawn as texel * (scale / 255) + grey, so a fade only moves those two colour bytes.
#include "game/frontend/picture_box.h"

#include <algorithm>

#include "game/call_args.h"
#include "game/frontend/record_fields.h"
#include "game/career/career_cheats.h"
#include "game/career/career_unlocks.h"
#include "game/frontend/frontend_words.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace picture_box;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Runs two fading picture boxes and the colour strips on data kept in the game's own memory. The
// load functions allocate image buffers and palettes and leave their addresses in fixed words,
// which the init functions then read, so loading comes first. After that, picture_set_next records
// a number, picture_start_fade arms the fade, and picture_update advances it one step per call.
// The new picture is loaded when the old one has gone dark, or at once if the fade starts with its
// fade-in. Both boxes share the palettes and one badge sprite, and badge and strip follow the
// series set selector.
constexpr uint32_t kPictureResource = 0x9DA590;   // the size every picture buffer is given
constexpr uint32_t kPaletteOffsets[2] = {0x9F9110, 0x9FA4A0};
// 256 entries of two bytes, the full palette of an 8-bit indexed image.
constexpr uint32_t kPaletteBytes = 512;
constexpr uint32_t kBadgeResource = 0x9B52E0;
constexpr uint32_t kSecondBadgeResource = 0x9B5330;  // shown with picture 20
constexpr uint32_t kPictureNumberText = 0x8009DE60;  // game text: no such picture
constexpr uint32_t kCaption21Text = 0x8009DE88;
constexpr uint32_t kCaption20Text = 0x8009DE8C;
constexpr int32_t kCaptionSlot = 14;
constexpr int32_t kMaxGrey = 200;
constexpr int32_t kMaxScale = 240;

constexpr uint32_t kStripResource = 0xA0E1E0;
constexpr uint32_t kStripPaletteOffsets[2] = {0xA0E200, 0xA0E220};
constexpr uint32_t kStripPaletteBytes = 32;

uint32_t word(const uint8_t* rdram, uint32_t addr) { return load_u32(rdram, addr); }
int32_t selector(const uint8_t* rdram) { return static_cast<int32_t>(load_u32(rdram, frontend_words::kSeriesSetSelector)); }

uint32_t unpacked_size(uint8_t* rdram, CpuContext* ctx, uint32_t resource) {
    call_game(rdram, ctx, read_rom_table_entry, resource);
    return result_u32(ctx);
}
// The DMA routine takes both the end offset and the length, so the two must agree.
void copy_from_cartridge(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t offset, uint32_t bytes) {
    call_game(rdram, ctx, dma_read, dst, offset, offset + bytes, bytes);
}

// palette_word is the address of the word that holds the palette's address, not the palette
// itself. Image and palette are replaced together because the two badges use different palettes.
void load_badge(uint8_t* rdram, CpuContext* ctx, uint32_t resource, uint32_t palette_word) {
    call_game(rdram, ctx, sprite_load_image, kBadge, resource);
    call_game(rdram, ctx, sprite_set_palette, kBadge, word(rdram, palette_word));
}

void set_caption(uint8_t* rdram, CpuContext* ctx, uint32_t box, uint32_t text, uint32_t r, uint32_t g, uint32_t b) {
    call_game(rdram, ctx, panel_create, box + kCaption, kCaptionSlot, text, 0u);
    call_game(rdram, ctx, panel_set_color, box + kCaption, r, g, b);
}

// The badge is a single sprite at a fixed address, so a fade of either box switches the badge's
// tint as well as that of its own picture.
void set_tints(uint8_t* rdram, uint32_t box, uint8_t on) {
    store_u8(rdram, box + kSprite + sprite::kTint, on);
    store_u8(rdram, kBadge + sprite::kTint, on);
}

// The variant-0 box colours its badge with its picture in every fade state.
void apply_fade_color(uint8_t* rdram, CpuContext* ctx, uint32_t box) {
    const uint32_t grey = static_cast<uint32_t>(field_get(rdram, box, kGrey));
    const uint32_t scale = static_cast<uint32_t>(field_get(rdram, box, kScale));
    call_sprite_set_color(rdram, ctx, box + kSprite, grey, grey, scale);
    if (field_get(rdram, box, kVariant) == 0) call_sprite_set_color(rdram, ctx, kBadge, grey, grey, scale);
}

bool career_query(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* query) {
    call_game(rdram, ctx, query, kCareerState);
    return result_u32(ctx) != 0;
}

void draw_badge(uint8_t* rdram, CpuContext* ctx, int32_t x) { call_sprite_draw(rdram, ctx, kBadge, x, 17, 0, 0); }

// Column of the badge on the team screens, or -1 where a screen has none. Screens 17, 19 and 21
// are absent because picture_draw places their badge itself.
int32_t team_badge_x(int32_t screen) {
    switch (screen) {
        case 7: return 152;
        case 8: return 162;
        case 28:
        case 31:
        case 37: return 104;
        default: return -1;
    }
}

// Selector 1 takes the first palette and any other value the second. The selector is stored with
// the choice so that strip_update_palette can tell when the palette is out of date.
void strip_select_palette(uint8_t* rdram, uint32_t strip) {
    const int32_t sel = selector(rdram);
    store_u32(rdram, strip + color_strip::kSprite + sprite::kPalette, word(rdram, color_strip::kPalettes + (sel == 1 ? 0 : 4)));
    field_set(rdram, strip, color_strip::kSelector, sel);
}

}  // namespace

// Only allocates: the palettes are filled by picture_init and the picture buffers by picture_set.
// Both picture buffers get the unpacked size of one resource, so no picture loaded into them may
// unpack to more. The same holds for the badge image, which later takes either badge.
void picture_load_graphics(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < 2; i++) store_u32(rdram, kBuffers + 4 * i, call_heap_alloc(rdram, ctx, unpacked_size(rdram, ctx, kPictureResource)));
    for (uint32_t i = 0; i < 2; i++) store_u32(rdram, kPalettes + 4 * i, call_heap_alloc(rdram, ctx, kPaletteBytes));
    call_game(rdram, ctx, sprite_alloc_image, kBadge, unpacked_size(rdram, ctx, kBadgeResource));
}

// The sprite starts on the first buffer whatever the variant; picture_set moves it to its own.
void picture_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t box = arg_word(rdram, ctx, 0);
    const int32_t variant = arg_s32(rdram, ctx, 1);
    // Both shared palettes are read again for each box that is set up, whatever its variant.
    for (uint32_t i = 0; i < 2; i++) copy_from_cartridge(rdram, ctx, word(rdram, kPalettes + 4 * i), kPaletteOffsets[i], kPaletteBytes);
    call_game(rdram, ctx, sprite_load_image, kBadge, kBadgeResource);
    call_sprite_init(rdram, ctx, kBadge, 8, 8, sprite::kCi8);
    call_game(rdram, ctx, sprite_set_palette, kBadge, word(rdram, kPalettes));

    const uint32_t s = box + kSprite;
    store_u32(rdram, s + sprite::kImage, word(rdram, kBuffers));
    call_sprite_init(rdram, ctx, s, 304, 60, sprite::kCi8);
    call_game(rdram, ctx, sprite_set_palette, s, word(rdram, kPalettes));
    // This colour stays on the sprite until the first fade step. The grey and scale stored below
    // reach the sprite only through apply_fade_color.
    call_sprite_set_color(rdram, ctx, s, 20, 4, 8);
    set_tints(rdram, box, 1);
    field_set(rdram, box, kGrey, 0);
    field_set(rdram, box, kScale, 255);
    // Must be 0 or 1, since picture_set uses it as an index into the two buffers.
    field_set(rdram, box, kVariant, variant);
}

// Loads picture n into the buffer of this box's variant and points the sprite at it. The vertical
// position is set here and not in picture_init, so a box needs a picture before it is drawn.
void picture_set(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t box = arg_word(rdram, ctx, 0);
    const int32_t n = arg_s32(rdram, ctx, 1);
    const int32_t variant = field_get(rdram, box, kVariant);
    const uint32_t s = box + kSprite;
    // Each variant has its own buffer, so loading a picture in one box leaves the other box's
    // picture intact.
    store_u32(rdram, s + sprite::kImage, word(rdram, kBuffers + 4 * static_cast<uint32_t>(variant)));
    field_set(rdram, box, kY, variant == 1 ? 175 : 5);
    store_u8(rdram, box + kClearedBytes, 0);
    store_u8(rdram, box + kClearedBytes + 1, 0);
    if (n > kLastPicture) call_game(rdram, ctx, shell::debug_print, kPictureNumberText, n);
    // Picture 20, for example, has its entry at 0x80094FA0 + 8 * 20 = 0x80095040, with the
    // cartridge offset first and the palette byte at 0x80095044.
    const uint32_t entry = kTable + kTableEntryBytes * static_cast<uint32_t>(n);
    call_game(rdram, ctx, sprite_load_image, s, word(rdram, entry));
    const bool first_palette = load_u8(rdram, entry + kEntryPaletteByte) != 0;
    call_game(rdram, ctx, sprite_set_palette, s, word(rdram, kPalettes + (first_palette ? 0 : 4)));
    // Pictures 21 and 20 are the ones the team screens use for the first and second series set,
    // each with its own badge and caption. Picture 25 brings back the first badge without touching
    // the caption. Any other number leaves both as they were.
    if (n == 21) {
        load_badge(rdram, ctx, kBadgeResource, kPalettes);
        set_caption(rdram, ctx, box, kCaption21Text, 143, 178, 204);
    } else if (n == 20) {
        load_badge(rdram, ctx, kSecondBadgeResource, kPalettes + 4);
        set_caption(rdram, ctx, box, kCaption20Text, 230, 138, 138);
    } else if (n == 25) {
        load_badge(rdram, ctx, kBadgeResource, kPalettes);
    }
    field_set(rdram, box, kShown, n);
}

// Nothing changes on screen yet. The number is read when picture_set is called from a fade, so it
// must be in place before a fade that starts with its fade-in, or before the darkening ends.
void picture_set_next(uint8_t* rdram, CpuContext* ctx) { field_set(rdram, arg_word(rdram, ctx, 0), kNext, arg_s32(rdram, ctx, 1)); }

void picture_start_fade(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t box = arg_word(rdram, ctx, 0);
    // Only the low byte counts, so 0x100 would be taken as zero.
    const bool fade_in_now = (arg_word(rdram, ctx, 1) & 0xFF) != 0;
    field_set(rdram, box, kGrey, 10);
    // The long way round: the old picture flashes bright, darkens to black and is then replaced.
    // From these values it takes 8 steps to brighten, 17 to darken and 20 to fade in.
    if (!fade_in_now) {
        field_set(rdram, box, kScale, 200);
        field_set(rdram, box, kFadeState, kBrighten);
    } else {
        field_set(rdram, box, kScale, 10);
        field_set(rdram, box, kFadeState, kFadeIn);
        // The old picture is not faded out here, so the new one is loaded at once and starts
        // almost dark. Grey stays at 10 during this fade-in, since that state changes only the
        // scale.
        call_game(rdram, ctx, picture_set, box, field_get(rdram, box, kNext));
    }
    // The colour bytes need the tint switched on to show. The last fade-in step switches it off
    // again.
    set_tints(rdram, box, 1);
}

// Two tiles per row: the picture is larger than texture memory.
void picture_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t box = arg_word(rdram, ctx, 0);
    // Ten tiles of 152 x 12 make two columns and five rows, which is 304 x 60. At one byte per
    // texel a tile takes 1824 bytes, within the 2048 that texture memory leaves for an indexed
    // image.
    call_sprite_draw_tiled(rdram, ctx, box + kSprite, 8, field_get(rdram, box, kY), 10, 152, 12);
    const int32_t sel = selector(rdram);
    // The box's selector is recorded during the fade-in. After the series set changes, the two
    // differ and the overlays stay hidden until the new picture starts to fade in.
    const bool overlays = field_get(rdram, box, kVariant) == 0 && sel == field_get(rdram, box, kSelector);
    const int32_t screen = static_cast<int32_t>(load_u32(rdram, frontend_words::kCurrentScreenId));
    if (career_query(rdram, ctx, career_any_second_set_series_unlocked) && overlays &&
        (screen == 17 || screen == 19 || screen == 21)) {
        const int32_t x = sel == 1 ? 99 : 88;
        draw_badge(rdram, ctx, x);
        // The caption starts 16 columns right of the badge, at 115 or 104.
        call_panel_draw(rdram, ctx, box + kCaption, x + 16, 17);
    }
    const int32_t fade = field_get(rdram, box, kFadeState);
    // While the fade brightens or darkens, the old picture is still showing, so the team badge
    // waits for the new one.
    if (career_query(rdram, ctx, career_any_second_set_team_unlocked) && overlays && (fade == kFadeIn || fade == kIdle)) {
        const int32_t x = team_badge_x(screen);
        if (x >= 0) draw_badge(rdram, ctx, x);
    }
}

void picture_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t box = arg_word(rdram, ctx, 0);
    if (field_get(rdram, box, kFadeState) != kIdle) call_game(rdram, ctx, picture_fade_step, box);
}

// Advances the fade by one step and moves to the next state when a limit is reached. The clamps
// make the limits exact, which the equality tests below depend on.
void picture_fade_step(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t box = arg_word(rdram, ctx, 0);
    switch (field_get(rdram, box, kFadeState)) {
        case kBrighten: {
            // From 10 the grey goes 34, 58 and so on to 178, and the eighth step would give 202
            // but is held at 200.
            const int32_t grey = std::min(field_get(rdram, box, kGrey) + 24, kMaxGrey);
            field_set(rdram, box, kGrey, grey);
            apply_fade_color(rdram, ctx, box);
            if (grey == kMaxGrey) field_set(rdram, box, kFadeState, kDarken);
            break;
        }
        case kDarken: {
            const int32_t grey = std::max(field_get(rdram, box, kGrey) - 12, 0);
            field_set(rdram, box, kGrey, grey);
            // Grey and scale both start at 200 here and fall by 12, so they reach 0 together on
            // the 17th step.
            field_set(rdram, box, kScale, std::max(field_get(rdram, box, kScale) - 12, 0));
            apply_fade_color(rdram, ctx, box);
            // With grey and scale at 0 the picture is black, so the swap cannot be seen.
            if (grey <= 0) {
                field_set(rdram, box, kFadeState, kFadeIn);
                call_game(rdram, ctx, picture_set, box, field_get(rdram, box, kNext));
            }
            break;
        }
        case kFadeIn: {
            // Recorded before the colour is applied, so picture_draw accepts the overlays from the
            // first fade-in step on.
            if (field_get(rdram, box, kVariant) == 0) field_set(rdram, box, kSelector, selector(rdram));
            const int32_t scale = std::min(field_get(rdram, box, kScale) + 12, kMaxScale);
            field_set(rdram, box, kScale, scale);
            apply_fade_color(rdram, ctx, box);
            if (scale == kMaxScale) {
                field_set(rdram, box, kFadeState, kIdle);
                set_tints(rdram, box, 0);
            }
            break;
        }
        default:
            if (field_get(rdram, box, kVariant) == 0) {
                // Outside a fade, the badge copies the colour bytes the picture's sprite holds
                // now, instead of the box's grey and scale.
                const uint32_t c = box + kSprite + sprite::kColor;
                call_sprite_set_color(rdram, ctx, kBadge, load_u8(rdram, c), load_u8(rdram, c + 1), load_u8(rdram, c + 2));
            }
            break;
    }
}

// The strip has one image for good, so it is unpacked here once and only the palettes differ. Each
// palette is 16 two-byte entries, hence 32 bytes.
void strip_load_graphics(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t image = call_heap_alloc(rdram, ctx, unpacked_size(rdram, ctx, kStripResource));
    store_u32(rdram, color_strip::kImage, image);
    call_game(rdram, ctx, load_compressed, image, kStripResource, 0u);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t palette = call_heap_alloc(rdram, ctx, kStripPaletteBytes);
        store_u32(rdram, color_strip::kPalettes + 4 * i, palette);
        copy_from_cartridge(rdram, ctx, palette, kStripPaletteOffsets[i], kStripPaletteBytes);
    }
}

void strip_update_palette(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t strip = arg_word(rdram, ctx, 0);
    // The sprite is touched only when the series set has changed since the last choice.
    if (selector(rdram) != field_get(rdram, strip, color_strip::kSelector)) strip_select_palette(rdram, strip);
}

void strip_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t strip = arg_word(rdram, ctx, 0);
    call_sprite_draw(rdram, ctx, strip + color_strip::kSprite, 8, field_get(rdram, strip, color_strip::kY), 0, 0);
}

void strip_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t strip = arg_word(rdram, ctx, 0);
    field_set(rdram, strip, color_strip::kY, arg_s32(rdram, ctx, 1));
    store_u8(rdram, strip + color_strip::kClearedBytes, 0);
    store_u8(rdram, strip + color_strip::kClearedBytes + 1, 0);
    const uint32_t s = strip + color_strip::kSprite;
    store_u32(rdram, s + sprite::kImage, word(rdram, color_strip::kImage));
    call_sprite_init(rdram, ctx, s, 304, 5, sprite::kCi4);
    // Also gives the stored selector its first value, which strip_update_palette compares against.
    strip_select_palette(rdram, strip);
}

namespace {
const GameFunction kPictureBoxFunctions[] = {
    {0x8004FC70, picture_load_graphics},
    {0x8004FD1C, picture_init},
    {0x8004FE4C, picture_set},
    {0x80050030, picture_set_next},
    {0x8005003C, picture_start_fade},
    {0x800500E0, picture_draw},
    {0x800502E0, picture_update},
    {0x80050310, picture_fade_step},
    {0x800504F8, strip_load_graphics},
    {0x800505C4, strip_update_palette},
    {0x8005063C, strip_draw},
    {0x80050674, strip_init},
};
}  // namespace

FunctionList picture_box_functions() { return kPictureBoxFunctions; }

}  // namespace zrv::game
