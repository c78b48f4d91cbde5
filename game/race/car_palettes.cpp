// A car's colours: the variant's palettes read into the model, the car's own palette slots copied
// from them, and the two recolourings that cheats (or a profile name) switch on.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_records.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/rom_dma.h"
#include "game/race/car_loader.h"
#include "game/race/race_services.h"
#include "game/render/renderer_services.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_u16;

namespace {

// Brings a variant's colours to a car in two steps. car_select_variant reads eight palettes from
// the cartridge into the model and blanks their first colour; car_refresh_palettes then copies six
// of them into the car's own slots and recolours three of those if a switch or the profile name
// asks for it. The model's palettes are never recoloured, so cars_refresh_palettes can repeat the
// second step for every car without reading the cartridge again.
constexpr uint32_t kColoursPerPalette = 16;

// Car palette slot k + 1 comes from this model palette.
constexpr uint32_t kCarSlotSource[6] = {0, 1, 4, 6, 2, 3};
// Car palette slots that the recolouring changes.
constexpr uint32_t kRecolouredSlots[3] = {1, 2, 6};

uint32_t car_palette_slot(uint32_t car, uint32_t slot) { return car + car_record::kPalettes + car_model::kPaletteBytes * slot; }

// The model holds pointers to its palettes, whereas the car's slots lie inside its record, so the
// model must be relocated before this is used.
uint32_t model_palette(const uint8_t* rdram, uint32_t model, uint32_t k) {
    return load_u32(rdram, model + car_model::kPalettes + 4 * k);
}

// A 5-5-5-1 colour as a grey of its brightness, with the game's weights and its odd green scale.
uint16_t grey_of(uint16_t c) {
    const int32_t r = (c >> 11) & 0x1E, g = (c >> 6) & 0x1E, b = (c >> 1) & 0x1F;
    // The weights add up to 256, so the brightness stays on the 5-bit scale of the channels.
    const int32_t l = (r * 86 + g * 126 + b * 44) >> 8;
    // Brightness 24 and above becomes full grey, and lower values are stretched to match: 12 gives
    // 12 * 31 / 24 = 15.
    const int32_t grey = l < 24 ? l * 31 / 24 : 31;
    return static_cast<uint16_t>((((grey * 31) >> 5) << 11) | ((grey >> 2) << 6) | (((grey * 12) >> 5) << 1) | (c & 1));
}

bool car_recolouring_on(uint8_t* rdram, CpuContext* ctx) {
    if (load_s32(rdram, car_loader::kBlackCarsSwitch) != 0 || load_s32(rdram, car_loader::kGreyCarsSwitch) != 0) return true;
    call_game(rdram, ctx, career_get_name, kCareerState);
    // The name is compared only when both switches are off; a result of 0 means equal.
    call_game(rdram, ctx, str_compare, result_u32(ctx), car_loader::kGreyProfileName);
    return result_s32(ctx) == 0;
}

}  // namespace

void rom_read_32(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rom = arg_word(rdram, ctx, 0), dst = arg_word(rdram, ctx, 1);
    call_dma_read(rdram, ctx, dst, rom, rom + car_model::kPaletteBytes, car_model::kPaletteBytes);
}

void car_read_variant_palettes(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rom = arg_word(rdram, ctx, 0), model = arg_word(rdram, ctx, 1);
    for (uint32_t k = 0; k < car_model::kPaletteCount; k++) {
        // The palettes are contiguous in the cartridge: palette 3 starts 96 bytes after the first.
        call_game(rdram, ctx, rom_read_32, rom + car_model::kPaletteBytes * k, model_palette(rdram, model, k));
    }
}

void car_select_variant(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0), variant = arg_word(rdram, ctx, 1);
    const uint32_t model = load_u32(rdram, car + car_record::kModel);
    const uint32_t spec = load_u32(rdram, car + car_record::kSpec);
    // The variants' addresses are 8 bytes apart: variant 2 is read from spec + 0x24 + 16 = 0x34.
    call_game(rdram, ctx, car_read_variant_palettes,
              load_u32(rdram, spec + car_spec::kVariantRoms + car_spec::kVariantStride * variant), model);
    // Colour 0 of every palette is see-through.
    for (uint32_t k = 0; k < car_model::kPaletteCount; k++) store_u16(rdram, model_palette(rdram, model, k), 0);
    // This follows the blanking because the copies take colour 0 along. Recolouring leaves it at
    // 0, since both 0 & 1 and grey_of(0) are 0.
    call_game(rdram, ctx, car_refresh_palettes, car);
    recomp::store_u32(rdram, car + car_record::kVariant, variant);
}

void car_refresh_palettes(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t model = load_u32(rdram, car + car_record::kModel);
    for (uint32_t slot = 1; slot <= 6; slot++) {
        // Slot 3, for example, takes model palette 4; palettes 5 and 7 are not copied.
        const uint32_t from = model_palette(rdram, model, kCarSlotSource[slot - 1]);
        for (uint32_t c = 0; c < kColoursPerPalette; c++) store_u16(rdram, car_palette_slot(car, slot) + 2 * c, load_u16(rdram, from + 2 * c));
    }
    // The slots were just copied afresh, so repeated refreshes never recolour a colour twice.
    if (car_recolouring_on(rdram, ctx)) {
        // Black wins when both switches are on, and keeps only the lowest bit of each colour. The
        // profile name by itself gives grey.
        const bool black = load_s32(rdram, car_loader::kBlackCarsSwitch) != 0;
        for (uint32_t slot : kRecolouredSlots) {
            for (uint32_t c = 0; c < kColoursPerPalette; c++) {
                const uint32_t at = car_palette_slot(car, slot) + 2 * c;
                const uint16_t colour = load_u16(rdram, at);
                store_u16(rdram, at, black ? static_cast<uint16_t>(colour & 1) : grey_of(colour));
            }
        }
    }
    call_game(rdram, ctx, car_mark_appearance_changed, car);
}

void cars_refresh_palettes(uint8_t* rdram, CpuContext* ctx) {
    for (int32_t i = 0; i < load_s32(rdram, kCarCount); i++) {
        call_game(rdram, ctx, car_refresh_palettes, car_record_at(static_cast<uint32_t>(i)));
    }
}

}  // namespace zrv::game
