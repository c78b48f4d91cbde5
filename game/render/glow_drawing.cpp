// A glow: how many of its marker's pixels the scene left visible in the frame on screen sets its
// level, and a chain of textured quads along the line from the light through a point near the view's
// centre draws it over the scene.
#include <algorithm>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"
#include "game/render/glow_record.h"
#include "game/render/glow_services.h"
#include "game/render/mesh_layout.h"
#include "game/render/prim_blocks.h"
#include "game/render/view_records.h"

namespace zrv::game {

namespace gr = glow_record;
namespace gd = glow_data;
namespace ge = glow_element;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_s32;
using recomp::store_u32;

namespace {

// Of the 4 x 4 pixels around a marker, all but the corners, in visiting order from bit 0.
constexpr uint32_t kOcclusionMask = 0x6FF6;
constexpr int32_t kFewestVisible = 6;
constexpr int32_t kFaintest = 8;
constexpr uint32_t kCommandsPerElement = 8;
constexpr uint32_t kGlowPrimColour = dl::kPrimColor | 0x1700;
constexpr uint32_t kEnvColour = 0xFB000000;
constexpr uint32_t kEffectTextureImage = dl::kTextureImage | 0x100000;  // RGBA 16-bit, width 1
constexpr uint32_t kEffectLoadBlock = 0x077FF000;                       // tile 7, texels 0 to 2047
constexpr uint32_t kGlowSlotDepth = 0x0000F000;
// Texture words of the slots (left, top), (right, top), (left, bottom), (right, bottom).
constexpr uint32_t kGlowSlotTexture[4] = {0x00000400, 0x04000400, 0x00000000, 0x04000000};

struct ViewRect {
    int32_t x, y, w, h;
};
ViewRect owner_rect(const uint8_t* rdram, uint32_t glow) {
    const uint32_t v = load_u32(rdram, glow + gr::kView);
    return {load_s32(rdram, v + view::kX), load_s32(rdram, v + view::kY), load_s32(rdram, v + view::kWidth),
            load_s32(rdram, v + view::kHeight)};
}

void shift_marker_history(uint8_t* rdram, uint32_t glow) {
    for (uint32_t k = 0; k < 2; k++) {
        store_u32(rdram, glow + gr::kMarkerOldest + 4 * k, load_u32(rdram, glow + gr::kMarkerPrevious + 4 * k));
        store_u32(rdram, glow + gr::kMarkerPrevious + 4 * k, load_u32(rdram, glow + gr::kMarker + 4 * k));
    }
}

// Marker pixels whose coverage bit is still clear in the frame on screen. Only pixels inside the
// owning view count; the mask bits are spent on the pixels actually visited.
int32_t visible_marker_pixels(const uint8_t* rdram, uint32_t glow, const ViewRect& r) {
    const int32_t px = load_s32(rdram, glow + gr::kMarkerOldest) >> 2;
    const int32_t py = load_s32(rdram, glow + gr::kMarkerOldest + 4) >> 2;
    const int32_t x0 = std::max(px - 2, r.x), x1 = std::min(px + 2, r.x + r.w);
    const int32_t y0 = std::max(py - 2, r.y), y1 = std::min(py + 2, r.y + r.h);
    const uint32_t frame = load_u32(rdram, video_mode_words::kFramebufferShown);
    const int32_t width = load_s32(rdram, load_u32(rdram, video_mode_words::kVideoModeCurrent) + video_mode_words::kLineWidth);
    int32_t count = 0;
    uint32_t bit = 0;
    for (int32_t row = y0; row < y1; row++) {
        for (int32_t col = x0; col < x1; col++, bit++) {
            if (((kOcclusionMask >> bit) & 1) == 0) continue;
            const uint32_t pixel = frame + 2 * static_cast<uint32_t>(mul_s32(row, width) + col);
            if ((load_u16(rdram, pixel) & 1) == 0) count++;
        }
    }
    return count;
}

// The quads of the glow's elements behind one primitive-chain command of the main list.
void emit_glow_quads(uint8_t* rdram, CpuContext* ctx, uint32_t glow, int32_t level_intensity, const ViewRect& r) {
    const uint32_t chain = load_u32(rdram, display_list_words::kMainListHead);
    dl::append_main(rdram, dl::kEmptyChain, dl::kEmptyChain);
    const float size = load_f32(rdram, glow + gr::kSize);
    const int32_t hx = trunc_to_s32(load_f32(rdram, gd::kGlowScreenScale) * size);
    const int32_t hy = trunc_to_s32(load_f32(rdram, gd::kGlowScreenScale + 4) * size);
    const int32_t cx = 2 * (r.w + 4 * r.x), cy = 2 * (r.h + 4 * r.y);
    const int32_t dx = load_s32(rdram, glow + gr::kMarker) - cx, dy = load_s32(rdram, glow + gr::kMarker + 4) - cy;
    const uint32_t count = load_u32(rdram, glow + gr::kElementCount);
    const uint32_t quads_end = load_u32(rdram, frame_pool::kDlBlockTop);
    call_game(rdram, ctx, dl_alloc_quad_blocks, count);
    const uint32_t quads = result_u32(ctx);
    const uint32_t commands_end = load_u32(rdram, frame_pool::kDlBlockTop);
    call_game(rdram, ctx, dl_alloc_words, count * kCommandsPerElement);
    uint32_t command = result_u32(ctx);
    // Without room for the quads and their commands the glow is left out: its chain stays empty. A
    // count from damaged data can wrap the allocators' sizes, so no more elements are drawn than
    // the blocks taken hold.
    uint32_t drawn = 0;
    if (quads != 0 && command != 0) {
        drawn = std::min({count, (quads_end - quads) / prim_block::kQuadBytes, (commands_end - command) / (8 * kCommandsPerElement)});
    }

    const uint32_t shape = load_u32(rdram, glow + gr::kShape);
    const uint32_t textures = load_u32(rdram, glow + gr::kTextures);
    uint32_t link = chain;
    bool have_texture = false;
    uint32_t last_texture = 0;
    for (uint32_t e = 0; e < drawn; e++) {
        const uint32_t element = shape + ge::kBytes * e;
        const int32_t element_size = load_s16(rdram, element + ge::kSize);
        if (element_size == 0) break;
        const uint32_t quad = quads + prim_block::kQuadBytes * e;
        store_u32(rdram, link, dl::link_tag(quad, prim_block::kQuadType));
        store_u32(rdram, quad + prim_block::kLink, dl::kEmptyChain);
        link = quad;

        const int32_t position = load_s16(rdram, element + ge::kPosition);
        const int32_t xh = mul_s32(hx, element_size) >> 8, yh = mul_s32(hy, element_size) >> 8;
        const int32_t left = (mul_s32(position, dx) >> 8) + cx - xh, top = (mul_s32(position, dy) >> 8) + cy - yh;
        const int32_t xs[2] = {left, left + 2 * xh}, ys[2] = {top, top + 2 * yh};
        write_state_words(rdram, quad, {{gd::kGlowStateBlock, command, 0}});
        for (uint32_t s = 0; s < 4; s++) {
            const uint32_t xy = static_cast<uint32_t>(xs[s & 1]) << 16 | (static_cast<uint32_t>(ys[s >> 1]) & 0xFFFF);
            write_slot(rdram, quad, s, {xy, 0, kGlowSlotTexture[s], kGlowSlotDepth});
        }

        const auto put = [&](uint32_t w0, uint32_t w1) {
            store_u32(rdram, command, w0);
            store_u32(rdram, command + 4, w1);
            command += 8;
        };
        const uint32_t colour = load_u32(rdram, element + ge::kPrimColour);
        put(kGlowPrimColour, (colour & 0xFFFFFF00u) | static_cast<uint32_t>(mul_s32(static_cast<int32_t>(colour & 0xFF), level_intensity) >> 8));
        put(dl::kPipeSync, 0);
        put(kEnvColour, load_u32(rdram, element + ge::kEnvColour));
        const uint32_t texture = load_u32(rdram, element + ge::kTexture);
        if (!have_texture || texture != last_texture) {
            put(kEffectTextureImage, load_u32(rdram, textures + 4 * texture));
            put(dl::kLoadSync, 0);
            put(dl::kLoadBlock, kEffectLoadBlock);
            have_texture = true;
            last_texture = texture;
        }
        put(dl::kEndBlock, 0);
    }
    store_u32(rdram, glow + gr::kMarkerPending, 0);
}

}  // namespace

void draw_glow(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t glow = arg_word(rdram, ctx, 0);
    const uint32_t view = load_u32(rdram, views::kCurrentView);
    const uint32_t cam = load_u32(rdram, view + view::kActiveCamera);
    if (load_u32(rdram, gd::kGlowSwitch) == 0 || load_u32(rdram, glow + gr::kMarkerPending) == 0 ||
        load_u32(rdram, cam + camera::kCutFlag) != 0 || load_u32(rdram, view + view::kCutCounter) != 0) {
        shift_marker_history(rdram, glow);
        return;
    }
    const ViewRect rect = owner_rect(rdram, glow);
    const int32_t visible = visible_marker_pixels(rdram, glow, rect);
    shift_marker_history(rdram, glow);
    if (visible < kFewestVisible) return;
    // Seven steps of visibility spread over eight bits: all twelve pixels give 255.
    const int32_t k = visible - (kFewestVisible - 1);
    const int32_t level = (k * 32) | (k * 4) | (k / 2);
    const int32_t level_intensity = trunc_to_s32(static_cast<float>(level) * load_f32(rdram, glow + gr::kIntensity));
    if (level_intensity < kFaintest) return;
    emit_glow_quads(rdram, ctx, glow, level_intensity, rect);
}

namespace {
const GameFunction kGlowDrawingFunctions[] = {
    {0x8002A3A8, draw_glow},
};
}  // namespace

FunctionList glow_drawing_functions() { return kGlowDrawingFunctions; }

}  // namespace zrv::game
