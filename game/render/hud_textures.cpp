// HUD pictures are unpacked at race set-up into buffers from the main heap; the variants of the dial
// faces (speed units) and of the panel's glyph sheets (game mode) are chosen by rewriting the
// records' cartridge addresses before loading.
#include "game/call_args.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/main_heap.h"
#include "game/module_lists.h"
#include "game/render/race_hud.h"

namespace zrv::game {

namespace ht = hud_texture;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;

namespace {

struct ImageSpan {
    uint32_t start, end;  // cartridge addresses
};

// Dial faces by speed units: kilometres first, miles second.
struct DialVariant {
    uint32_t texture;
    ImageSpan kilometres, miles;
};
constexpr DialVariant kDialVariants[] = {
    {ht::kCompactDialSmall, {0x998610, 0x998650}, {0x998650, 0x998690}},
    {ht::kCompactDialLarge, {0x998690, 0x998710}, {0x998710, 0x998790}},
    {ht::kLargeDialFace, {0x998790, 0x998820}, {0x998820, 0x9988B0}},
};

// Glyph sheets by game mode: mode 1 first, every other mode second.
struct SheetVariant {
    uint32_t texture;
    ImageSpan mode1, other;
};
constexpr SheetVariant kSheetVariants[] = {
    {ht::kPanelSheet, {0x999450, 0x999A00}, {0x998990, 0x998F30}},
    {ht::kPanelSheetCompact, {0x999A00, 0x999F30}, {0x998F30, 0x999450}},
};

// Loaded from the records' own cartridge addresses, in this order.
constexpr uint32_t kFixedTextures[] = {ht::kLargeDialPartA, ht::kLargeDialPartB, ht::kCompactDialPartA,
                                       ht::kCompactDialPartB, ht::kNeedle, ht::kLargeDigits,
                                       ht::kSmallDigits, ht::kWrongWay};

constexpr int32_t kGameModeAlternateSheets = 1;

void set_image_span(uint8_t* rdram, uint32_t texture, const ImageSpan& span) {
    store_u32(rdram, texture + ht::kImageStart, span.start);
    store_u32(rdram, texture + ht::kImageEnd, span.end);
}

// Bytes of one row of texels as the texture memory loads them.
int32_t texture_row_bytes(int32_t pixel_size, int32_t width) {
    if (pixel_size == 0) return ((width + 15) >> 4) * 8;
    if (pixel_size == 1) return (width + 7) & ~7;
    return ((width + 3) >> 2) * 8;
}

}  // namespace

void hud_texture_set_image(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t texture = arg_word(rdram, ctx, 0);
    const uint32_t image = arg_word(rdram, ctx, 1);
    store_u32(rdram, texture + ht::kImage, image);
    store_u32(rdram, load_u32(rdram, texture + ht::kImageBlock) + ht::kImageBlockAddressWord, image);
    return_u32_sign_extended(ctx, image);
}

void hud_texture_alloc(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t texture = arg_word(rdram, ctx, 0);
    const int32_t row = texture_row_bytes(load_s32(rdram, texture + ht::kPixelSize), load_s32(rdram, texture + ht::kWidth));
    const int32_t bytes = static_cast<int32_t>(static_cast<uint32_t>(row) * static_cast<uint32_t>(load_s32(rdram, texture + ht::kHeight)));
    call_game(rdram, ctx, heap_alloc, bytes);
    call_game(rdram, ctx, hud_texture_set_image, texture, result_u32(ctx));
}

void hud_texture_read(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t texture = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, load_compressed, load_u32(rdram, texture + ht::kImage), load_u32(rdram, texture + ht::kImageStart),
              0u);
}

void hud_texture_load(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t texture = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, hud_texture_alloc, texture);
    call_game(rdram, ctx, hud_texture_read, texture);
}

void hud_textures_init(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t n : kFixedTextures) call_game(rdram, ctx, hud_texture_load, ht::at(n));
    const bool mode1 = load_s32(rdram, hud_words::kGameMode) == kGameModeAlternateSheets;
    for (const SheetVariant& v : kSheetVariants) set_image_span(rdram, ht::at(v.texture), mode1 ? v.mode1 : v.other);
    for (const SheetVariant& v : kSheetVariants) call_game(rdram, ctx, hud_texture_load, ht::at(v.texture));
    const bool kilometres = load_u8(rdram, hud_words::kUnitsByte) == hud_words::kKilometreUnits;
    for (const DialVariant& v : kDialVariants) set_image_span(rdram, ht::at(v.texture), kilometres ? v.kilometres : v.miles);
    for (const DialVariant& v : kDialVariants) call_game(rdram, ctx, hud_texture_load, ht::at(v.texture));
    call_game(rdram, ctx, hud_texture_set_image, ht::at(ht::kTrackMap), ht::kMapImage);
}

namespace {
const GameFunction kHudTextureFunctions[] = {
    {0x8002D890, hud_texture_set_image},
    {0x8002D8A4, hud_texture_alloc},
    {0x8002D944, hud_texture_read},
    {0x8002D970, hud_texture_load},
    {0x8002FA98, hud_textures_init},
};
}  // namespace

FunctionList hud_texture_functions() { return kHudTextureFunctions; }

}  // namespace zrv::game
