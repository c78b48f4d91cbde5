// The Sprite record: its setters, its image buffer and the loading of its image from the cartridge.
#include "game/frontend/sprite.h"

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {
constexpr uint32_t kSmallBufferText = 0x800A18B0;  // game text: the image is larger than its buffer

recomp::CappedWarning warn_small_buffer(4);

void store_byte_arg(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    store_u8(rdram, arg_word(rdram, ctx, 0) + field, static_cast<uint8_t>(arg_word(rdram, ctx, 1)));
}
}  // namespace

void sprite_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    store_u32(rdram, s + sprite::kWidth, arg_word(rdram, ctx, 1));
    store_u32(rdram, s + sprite::kHeight, arg_word(rdram, ctx, 2));
    store_u32(rdram, s + sprite::kFormat, arg_word(rdram, ctx, 3));
    store_u8(rdram, s + sprite::kTint, 0);
}

void sprite_alloc_image(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    const uint32_t bytes = arg_word(rdram, ctx, 1);
    store_u32(rdram, s + sprite::kCapacity, bytes);
    call_game(rdram, ctx, heap_alloc, bytes);
    store_u32(rdram, s + sprite::kImage, result_u32(ctx));
}

// Pictures are loaded into buffers sized for them elsewhere, through sprites whose capacity word says
// nothing of them; any other image larger than a capacity that sprite_alloc_image set is refused (the
// sprite keeps the image it had), since it would unpack over the heap behind its buffer. A sprite
// whose capacity was never set is trusted.
void sprite_load_image(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    const uint32_t offset = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, read_rom_table_entry, offset);
    const int32_t size = result_s32(ctx);
    const int32_t capacity = static_cast<int32_t>(load_u32(rdram, s + sprite::kCapacity));
    if (capacity < size && size != sprite::kPictureBytes) {
        set_arg(rdram, ctx, 0, kSmallBufferText);
        set_arg(rdram, ctx, 1, static_cast<uint32_t>(size));
        set_arg(rdram, ctx, 2, static_cast<uint32_t>(capacity));
        shell::debug_print(rdram, ctx);
        if (capacity != 0) {
            warn_small_buffer("[menu] imagem 0x%06X de %d bytes nao cabe nos %d do sprite %08X: nao carregada\n", offset, size,
                              capacity, s);
            return;
        }
    }
    call_game(rdram, ctx, load_compressed, load_u32(rdram, s + sprite::kImage), offset, 0u);
}

void sprite_set_color(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    for (uint32_t i = 0; i < 3; i++) store_u8(rdram, s + sprite::kColor + i, static_cast<uint8_t>(arg_word(rdram, ctx, 1 + i)));
}

void sprite_get_color(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    const uint32_t out = arg_word(rdram, ctx, 1);
    for (uint32_t i = 0; i < 3; i++) store_u8(rdram, out + i, load_u8(rdram, s + sprite::kColor + i));
}

void sprite_set_palette(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, arg_word(rdram, ctx, 0) + sprite::kPalette, arg_word(rdram, ctx, 1));
}

// One body for every record whose first word is read: a sprite's image, a career record's first field.
void get_first_word(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, load_u32(rdram, arg_word(rdram, ctx, 0)));
}

void sprite_set_image(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t image = arg_word(rdram, ctx, 1);
    store_u32(rdram, arg_word(rdram, ctx, 0) + sprite::kImage, image);
    return_u32_sign_extended(ctx, image);
}

void sprite_set_tint(uint8_t* rdram, CpuContext* ctx) { store_byte_arg(rdram, ctx, sprite::kTint); }
void sprite_set_full_res(uint8_t* rdram, CpuContext* ctx) { store_byte_arg(rdram, ctx, sprite::kFullRes); }
void sprite_get_full_res(uint8_t* rdram, CpuContext* ctx) {
    return_s32(ctx, load_u8(rdram, arg_word(rdram, ctx, 0) + sprite::kFullRes));
}

// The game leaves the integer's bits in f12 as well.
void float_to_int_trunc(uint8_t*, CpuContext* ctx) {
    const int32_t v = trunc_to_s32(arg_f12(ctx));
    ctx->f12.u32l = static_cast<uint32_t>(v);
    return_s32(ctx, v);
}

void call_sprite_set_color(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t c0, uint32_t c1, uint32_t c2) {
    call_game(rdram, ctx, sprite_set_color, s, c0, c1, c2);
}
void call_sprite_init(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t w, int32_t h, int32_t format) {
    call_game(rdram, ctx, sprite_init, s, w, h, format);
}

namespace {
const GameFunction kSpriteFunctions[] = {
    {0x8006C910, sprite_init},
    {0x8006C928, sprite_alloc_image},
    {0x8006C958, sprite_load_image},
    {0x8006C9C4, sprite_set_color},
    {0x8006C9FC, sprite_get_color},
    {0x8006CA1C, sprite_set_palette},
    {0x8006CA28, get_first_word},
    {0x80056968, get_first_word},  // the career's readers of a record's first field
    {0x80056FAC, get_first_word},
    {0x8006CA34, sprite_set_image},
    {0x8006CA40, sprite_set_tint},
    {0x8006CA58, sprite_set_full_res},
    {0x8006CA70, sprite_get_full_res},
    {0x8006ED00, float_to_int_trunc},
};
}  // namespace

FunctionList sprite_functions() { return kSpriteFunctions; }

}  // namespace zrv::game
