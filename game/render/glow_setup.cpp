// Glow records as a view starts them, the screen factors of glow sizes for the layout, and the six
// effect textures that the glows draw with.
#include "game/call_args.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/render/glow_record.h"
#include "game/render/glow_services.h"
#include "game/render/renderer_services.h"

namespace zrv::game {

namespace gr = glow_record;
namespace gd = glow_data;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;

namespace {

// Ramp depths travel in units of 64.
constexpr float kRampDepthUnit = 64.0f;
constexpr float kLampNearSize = 1.5f;
// 4096 / 64 = 64 units; glow_set_ramps multiplies it back to 4096.
constexpr float kLampFarDepthUnits = 4096.0f / kRampDepthUnit;
// The record's address and eight floats.
constexpr uint32_t kRampArgumentWords = 9;

// Parameters come depth first, as in glow_set_ramps' arguments, while the record stores each value
// before its depth. All four are floats, so the compiler won't catch a swapped pair.
void store_ramp(uint8_t* rdram, uint32_t ramp, float near_depth, float near_value, float far_depth, float far_value) {
    store_f32(rdram, ramp + gr::kRampNearValue, near_value);
    store_f32(rdram, ramp + gr::kRampNearDepth, near_depth);
    store_f32(rdram, ramp + gr::kRampFarValue, far_value);
    store_f32(rdram, ramp + gr::kRampFarDepth, far_depth);
}

}  // namespace

// Gives the record neutral settings: factors of 1, flat ramps and a world position. Callers that
// want other ramps or another position mode must set them after this call.
void glow_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t glow = arg_word(rdram, ctx, 0);
    const uint32_t shape = arg_word(rdram, ctx, 2);
    store_u32(rdram, glow + gr::kView, arg_word(rdram, ctx, 1));
    store_u32(rdram, glow + gr::kShape, shape);
    store_u32(rdram, glow + gr::kTextures, arg_word(rdram, ctx, 3));
    // Counts elements up to the one of size 0, so sizes 40, 20, 0 give 2. The table must have that
    // end element, as nothing else stops the loop.
    int32_t n = 0;
    while (load_s16(rdram, shape + glow_element::kBytes * static_cast<uint32_t>(n) + glow_element::kSize) != 0) n++;
    store_s32(rdram, glow + gr::kElementCount, n);
    // Clears six words, x and y of the three marker positions, so a reused record carries no
    // history over.
    for (uint32_t at = gr::kMarkerOldest; at < gr::kProjected; at += 4) store_u32(rdram, glow + at, 0);
    store_f32(rdram, glow + gr::kWeight, 1.0f);
    store_f32(rdram, glow + gr::kSizeFactor, 1.0f);
    // Both ends are 1, so the ramp gives 1 at any depth.
    store_ramp(rdram, glow + gr::kSizeRamp, 0.0f, 1.0f, kRampDepthUnit, 1.0f);
    store_ramp(rdram, glow + gr::kIntensityRamp, 0.0f, 1.0f, kRampDepthUnit, 1.0f);
    store_s32(rdram, glow + gr::kPositionMode, 0);
}

// Arguments 1 to 4 describe the size ramp and 5 to 8 the intensity ramp, each as near depth, near
// value, far depth, far value. Only the depths are scaled by 64.
void glow_set_ramps(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t glow = arg_word(rdram, ctx, 0);
    const auto value = [&](unsigned k) { return arg_float(rdram, ctx, 1 + k); };
    store_ramp(rdram, glow + gr::kSizeRamp, value(0) * kRampDepthUnit, value(1), value(2) * kRampDepthUnit, value(3));
    store_ramp(rdram, glow + gr::kIntensityRamp, value(4) * kRampDepthUnit, value(5), value(6) * kRampDepthUnit, value(7));
}

void view_init_glows(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t view = arg_word(rdram, ctx, 0);
    const uint32_t own = view + view_glow_slots::kViewGlow;
    call_game(rdram, ctx, glow_init, own, view, gd::kViewGlowShape, gd::kEffectTextures);
    // Has to follow glow_init, which resets the mode to 0.
    store_s32(rdram, own + gr::kPositionMode, 1);
    // Nine argument words exceed the four passed in registers, so glow_set_ramps needs stack space
    // for the rest. One frame serves all 32 lamps.
    GameStackFrame frame(ctx, outgoing_area_size(kRampArgumentWords));
    for (uint32_t car = 0; car < view_glow_slots::kCarSlots; car++) {
        for (uint32_t lamp = 0; lamp < view_glow_slots::kLampsPerCar; lamp++) {
            // Car 1, lamp 2 lies at view + 0x370 + 496 + 248, which is view + 0x658.
            const uint32_t glow = view_glow_slots::lamp(view, car, lamp);
            call_game(rdram, ctx, glow_init, glow, view, lamp < 2 ? gd::kLampGlowShapeA : gd::kLampGlowShapeB, gd::kEffectTextures);
            // Size goes from 1.5 at depth 0 to the kLampGlowFarSize value at depth 4096; intensity
            // is 1 at both ends and so stays constant.
            call_game(rdram, ctx, glow_set_ramps, glow, 0.0f, kLampNearSize, kLampFarDepthUnits, load_f32(rdram, gd::kLampGlowFarSize),
                      0.0f, 1.0f, 1.0f, 1.0f);
        }
    }
}

// Stores the factors that draw_glow multiplies by a glow's size to get half its width and height.
// They come from the requested mode, so this must run again when the screen size changes. Flag 1
// halves only the vertical factor.
void set_glow_screen_scale(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t flag = arg_word(rdram, ctx, 0);
    const uint32_t mode = load_u32(rdram, video_mode_words::kVideoModeRequest);
    const float x = load_f32(rdram, gd::kGlowScaleBase) * static_cast<float>(load_s32(rdram, mode + video_mode_words::kScreenWidth));
    float y = load_f32(rdram, gd::kGlowScaleBase + 4) * static_cast<float>(load_s32(rdram, mode + video_mode_words::kScreenHeight));
    if (flag == 1) y *= 0.5f;
    store_f32(rdram, gd::kGlowScreenScale, x);
    store_f32(rdram, gd::kGlowScreenScale + 4, y);
}

// Fills the table whose address view_init_glows puts in every glow. Since records hold the table
// and not the buffers, views may be set up first, but the textures must be loaded before a glow is
// drawn.
void load_effect_resources(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < gd::kEffectTextureCount; i++) {
        const uint32_t offset = load_u32(rdram, gd::kEffectTextureRomTable + gd::kEffectTextureRomEntryBytes * i);
        call_game(rdram, ctx, read_rom_table_entry, offset);
        // The table entry read just before supplies the buffer size.
        call_game(rdram, ctx, heap_alloc, result_u32(ctx));
        const uint32_t buffer = result_u32(ctx);
        // The slot number is what a shape element's kTexture selects, so the order of the
        // cartridge table must match the shapes.
        store_u32(rdram, gd::kEffectTextures + 4 * i, buffer);
        call_game(rdram, ctx, load_compressed, buffer, offset, 0u);
    }
}

namespace {
const GameFunction kGlowSetupFunctions[] = {
    {0x8002A334, set_glow_screen_scale},
    {0x8002A964, glow_init},
    {0x8002AA20, glow_set_ramps},
    {0x8002AA84, view_init_glows},
    {0x8002ABE4, load_effect_resources},
};
}  // namespace

FunctionList glow_setup_functions() { return kGlowSetupFunctions; }

}  // namespace zrv::game
