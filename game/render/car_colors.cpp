// Car palettes that follow the light of the ground under the car and its lamps. The car drawing
// condenses the ground's light into a tint word; the end of each frame rebuilds the tinted entries of
// palettes 3, 4 and 5 of every drawn car whose tint moved far enough or whose appearance changed.
#include "game/render/car_colors.h"

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"
#include "game/race/car_loader.h"
#include "game/race/car_record.h"
#include "game/render/renderer_services.h"
#include "game/render/view_passes.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;

namespace {

namespace car_colour {
constexpr uint32_t kTint = car_record::kColours;          // u32 from the car drawing
constexpr uint32_t kTintApplied = car_record::kColours + 4;  // u32 of the last rebuild
constexpr uint32_t kLights = car_record::kLights;
constexpr uint32_t kSecondLamp = car_record::kDisplayFlag;
constexpr uint32_t kHidden = car_record::kLoading;
constexpr uint32_t kDriveWord = car_record::kBody + car_body::kGear;
// Model palettes by role, as indices of the model's palette words.
constexpr uint32_t kLampSource = 2;    // palette 5's entry 2
constexpr uint32_t kBody = 4;          // palette 3, tinted
constexpr uint32_t kBodyPlain = 5;     // palette 3, untinted
constexpr uint32_t kTrim = 6;          // palette 4, tinted
constexpr uint32_t kLit = 7;           // palette 4's lit and untinted colours
}  // namespace car_colour

// A tint that moved by at most this squared distance leaves the palettes as they are.
constexpr int32_t kTintDrift = 192;
constexpr uint16_t kLampLerpTarget = 0xF8DF;

uint32_t entry_of(uint32_t palette, uint32_t entry) { return palette + 2 * entry; }

int32_t tint_distance_sq(uint32_t a, uint32_t b) {
    int32_t sum = 0;
    for (unsigned shift : {24u, 16u, 8u}) {
        const int32_t d = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

// The colours of one car's palettes as the rebuild writes them.
struct PaletteRebuild {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t car, model, tint;

    uint32_t car_palette(uint32_t k) const { return car + car_record::kPalettes + car_model::kPaletteBytes * k; }
    uint32_t model_palette(uint32_t k) const { return load_u32(rdram, model + car_model::kPalettes + 4 * k); }
    void tinted(uint32_t palette, uint32_t first, uint32_t source, uint32_t from, uint32_t n) const {
        call_game(rdram, ctx, palette_tint_rgba5551, entry_of(car_palette(palette), first), entry_of(model_palette(source), from), n, tint);
    }
    void copied(uint32_t palette, uint32_t first, uint32_t source, uint32_t from, uint32_t n) const {
        call_game(rdram, ctx, mem_copy, entry_of(car_palette(palette), first), entry_of(model_palette(source), from), 2 * n);
    }
};

void rebuild_palettes(uint8_t* rdram, CpuContext* ctx, uint32_t car) {
    namespace cc = car_colour;
    const PaletteRebuild p{rdram, ctx, car, load_u32(rdram, car + car_record::kModel), load_u32(rdram, car + cc::kTint)};
    const bool lights = load_u32(rdram, car + cc::kLights) != 0;
    const uint32_t preset = load_u32(rdram, render_preset::kSelected + 4);
    const bool plain_body = (load_u32(rdram, preset + view_pass::kPresetFlags) & view_pass::kPresetLamps) != 0;

    call_game(rdram, ctx, color5551_lerp, static_cast<uint32_t>(kLampLerpTarget), static_cast<uint32_t>(load_u16(rdram, entry_of(p.model_palette(cc::kLampSource), 2))), 0u);
    store_u16(rdram, entry_of(p.car_palette(5), 2), static_cast<uint16_t>(result_u32(ctx)));
    if (lights) {
        p.copied(4, 6, cc::kLit, 6, 4);
        p.copied(4, 10, cc::kLit, 10, 3);
    } else {
        p.tinted(4, 6, cc::kTrim, 6, 4);
    }
    if (!plain_body) {
        p.tinted(3, 2, cc::kBody, 2, 14);
        if (!lights) p.tinted(4, 10, cc::kTrim, 13, 3);
        p.tinted(4, 13, cc::kTrim, 13, 3);
    } else {
        p.copied(3, 2, cc::kBodyPlain, 2, 14);
        if (!lights) p.copied(4, 10, cc::kLit, 13, 3);
        p.copied(4, 13, cc::kLit, 13, 3);
    }
    p.tinted(4, 2, cc::kTrim, 2, 2);
    if (load_u32(rdram, car + cc::kSecondLamp) == 0 || load_s32(rdram, car + cc::kDriveWord) > 0) {
        p.tinted(4, 4, cc::kTrim, 4, 2);
    } else {
        p.copied(4, 4, cc::kLit, 4, 2);
    }
    store_u32(rdram, car + car_record::kAppearanceSeen, load_u32(rdram, car + car_record::kAppearanceCounter));
    store_u32(rdram, car + cc::kTintApplied, p.tint);
}

uint32_t channel5(uint32_t c, unsigned shift) { return (c >> shift) & 0x1F; }

}  // namespace

void palette_tint_rgba5551(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0), src = arg_word(rdram, ctx, 1);
    const uint32_t n = arg_word(rdram, ctx, 2), tint = arg_word(rdram, ctx, 3);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t c = load_u16(rdram, entry_of(src, i));
        uint32_t out = c & 1;
        // Each channel widened to 8 bits and scaled by its tint byte; the top five bits of the product remain.
        for (unsigned k = 0; k < 3; k++) {
            const unsigned field = 11 - 5 * k;
            const uint32_t x = channel5(c, field);
            const uint32_t wide = (x << 3) | (x >> 2);
            out |= ((wide * ((tint >> (24 - 8 * k)) & 0xFF)) >> 11) << field;
        }
        store_u16(rdram, entry_of(dst, i), static_cast<uint16_t>(out));
    }
}

void color5551_lerp(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t a = arg_word(rdram, ctx, 0), b = arg_word(rdram, ctx, 1);
    const int32_t t = arg_s32(rdram, ctx, 2);
    uint32_t out = 1;
    for (unsigned field : {11u, 6u, 1u}) {
        const int32_t ca = static_cast<int32_t>(channel5(a, field)), cb = static_cast<int32_t>(channel5(b, field));
        out |= (static_cast<uint32_t>(cb + (mul_s32(ca - cb, t) >> 8)) & 0x1F) << field;
    }
    return_s32(ctx, static_cast<int32_t>(out));
}

void car_mark_appearance_changed(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t counter = arg_word(rdram, ctx, 0) + car_record::kAppearanceCounter;
    store_s32(rdram, counter, load_s32(rdram, counter) + 1);
}

// A hidden car keeps both its palettes and what they were built for, so that it is rebuilt as soon
// as it shows again.
void update_car_colors(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    if (load_u32(rdram, car + car_colour::kHidden) != 0) return;
    if (tint_distance_sq(load_u32(rdram, car + car_colour::kTint), load_u32(rdram, car + car_colour::kTintApplied)) > kTintDrift) {
        call_game(rdram, ctx, car_mark_appearance_changed, car);
    } else if (load_s32(rdram, car + car_record::kAppearanceCounter) == load_s32(rdram, car + car_record::kAppearanceSeen)) {
        return;
    }
    rebuild_palettes(rdram, ctx, car);
}

namespace {
const GameFunction kCarColorFunctions[] = {
    {0x8000D530, palette_tint_rgba5551},
    {0x8000D84C, color5551_lerp},
    {0x8000D8F8, update_car_colors},
    {0x8000DB88, car_mark_appearance_changed},
};
}  // namespace

FunctionList car_color_functions() { return kCarColorFunctions; }

}  // namespace zrv::game
