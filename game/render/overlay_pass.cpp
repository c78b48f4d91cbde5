// The overlay pass runs once the transform list is closed: the drawers it dispatches wait for their
// items' signals in queue order and emit primitive blocks into the view's ordering table, which is
// placed in the main list only when the first item that needs it comes up.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/angle_functions.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/kernel_threads.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mtx_basic.h"
#include "game/kernel/profiler.h"
#include "game/module_lists.h"
#include "game/race/race_services.h"
#include "game/render/display_list_format.h"
#include "game/render/glow_services.h"
#include "game/render/mesh_emitters.h"
#include "game/render/ordering_chains.h"
#include "game/render/polygon_clipper.h"
#include "game/render/renderer_services.h"
#include "game/render/rsp_signals.h"
#include "game/render/scene_drawers.h"
#include "game/render/screen_fills.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace vp = view_pass;
namespace dlw = display_list_words;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;

namespace {

constexpr uint32_t kFogAlpha = 0x80;
// Face-mask bits of the view: 0x80 while the overlay mode is 0, then 0x20 for the player view of a
// one-player race or 0x8000 for every other view.
constexpr uint32_t kMaskOverlayOff = 0x80, kMaskOnePlayer = 0x20, kMaskOtherView = 0x8000;
constexpr float kSteepLookDown = -0.5f;
constexpr float kLampNear = 16.0f, kLampScaleNear = 6.25f, kLampScaleFar = 100.0f;

struct Colour {
    uint32_t r, g, b;
};

// The drawer of each kind, with its profiler colour and whether it waits for its item's signal;
// kinds 0x302 and 0x303 only set up the table.
struct KindDrawer {
    uint32_t kind;
    Colour mark;
    recomp::recomp_func_t* drawer;
    bool waits;
};
const KindDrawer kKindDrawers[] = {
    {draw_item::kFarMesh, {0x40, 0xC0, 0xFF}, draw_far_mesh, true},
    {draw_item::kCarBody, {0, 0xC0, 0}, draw_car_model_node, true},
    {draw_item::kMesh, {0x60, 0x40, 0x20}, draw_mesh_item, true},
    {draw_item::kTrackMark, {0x30, 0x30, 0x30}, draw_track_mark_item, true},
    {draw_item::kObject, {0xFF, 0x90, 0}, draw_object_node_item, true},
    {draw_item::kAttachment, {0xC0, 0xC0, 0xC0}, draw_ordered_primitive_list, true},
    {draw_item::kDeferredCars, {0x80, 0xFF, 0x80}, flush_deferred_cars_node, false},
};

recomp::CappedWarning warn_no_buckets(2);

void mark(uint8_t* rdram, CpuContext* ctx, Colour c) { call_prof_mark(rdram, ctx, kPassProfilerTrack, c.r, c.g, c.b, 0); }

uint32_t preset_flags(const uint8_t* rdram) {
    return load_u32(rdram, load_u32(rdram, render_preset::kSelected + 4) + vp::kPresetFlags);
}

struct Rect {
    int32_t x, y, w, h;
};

void fill_background(uint8_t* rdram, CpuContext* ctx, uint32_t v, const Rect& r) {
    const int32_t density = load_u8(rdram, v + view_fog::kDensity);
    uint32_t c[3];
    for (uint32_t k = 0; k < 3; k++) {
        const int32_t bg = load_u8(rdram, v + view::kBackground + k);
        const int32_t fog = load_u8(rdram, v + view_fog::kColour + k);
        c[k] = static_cast<uint32_t>(bg + (((fog - bg) * density) >> 8));
    }
    GameStackFrame frame(ctx, outgoing_area_size(7));
    set_arg(rdram, ctx, 4, c[0]);
    set_arg(rdram, ctx, 5, c[1]);
    set_arg(rdram, ctx, 6, c[2]);
    call_game(rdram, ctx, fill_screen_rect, r.x, r.y, r.w, r.h);
}

// The view's fog colour as a state entry at the end of bucket 0, so that it precedes every face.
void place_fog_colour(uint8_t* rdram, CpuContext* ctx, uint32_t v) {
    call_game(rdram, ctx, dl_alloc_words, 2u);
    const uint32_t block = result_u32(ctx);
    if (block == 0) return;  // the block area is full: no fog entry
    call_game(rdram, ctx, ot_append_state_bucket, 0u, vp::kFogStateBlock, block, 0u);
    const uint32_t colour = static_cast<uint32_t>(load_u8(rdram, v + view_fog::kColour)) << 24 |
                            static_cast<uint32_t>(load_u8(rdram, v + view_fog::kColour + 1)) << 16 |
                            static_cast<uint32_t>(load_u8(rdram, v + view_fog::kColour + 2)) << 8 | kFogAlpha;
    store_u32(rdram, block, dl::kFogColor);
    store_u32(rdram, block + 4, colour);
    store_u32(rdram, block + 8, dl::kEndBlock);
    store_u32(rdram, block + 12, 0);
}

void draw_queue(uint8_t* rdram, CpuContext* ctx, uint32_t v) {
    bool fog_placed = false;
    for (uint32_t item = load_u32(rdram, v + view::kQueueHead); item != 0; item = load_u32(rdram, item + draw_item::kNext)) {
        const uint32_t kind = load_u32(rdram, item + draw_item::kKind);
        if (load_u32(rdram, dlw::kOtableDlSlot) == 0 && (kind & draw_item::kNeedsTable) != 0) {
            call_game(rdram, ctx, begin_view_ordering_table, v);
        }
        if ((kind & draw_item::kNeedsTable) != 0 && load_s32(rdram, dlw::kOtableBucketCount) <= 0) {
            // A table without buckets takes no block: the item is not drawn, but its signal is
            // still taken so that the next item waits for its own.
            for (const KindDrawer& d : kKindDrawers) {
                if (d.kind == kind && d.waits) call_game(rdram, ctx, wait_rsp_signal);
            }
            continue;
        }
        if (!fog_placed && (kind & draw_item::kNeedsFog) != 0) {
            place_fog_colour(rdram, ctx, v);
            fog_placed = true;
        }
        for (const KindDrawer& d : kKindDrawers) {
            if (d.kind != kind) continue;
            mark(rdram, ctx, d.mark);
            call_game(rdram, ctx, d.drawer, item + draw_item::kPayload);
            break;
        }
    }
}

// Each car slot has four lamp glows, of which two are lit unless the car asks for four. Nearer than
// 16 units a glow keeps the size it has at 16.
void draw_lamp_glows(uint8_t* rdram, CpuContext* ctx, uint32_t v) {
    const int32_t cars = load_s32(rdram, kCarCount);
    for (int32_t s = 0; s < cars; s++) {
        const uint32_t car = kCarRecords + kCarRecordBytes * static_cast<uint32_t>(s);
        const uint32_t n = load_u32(rdram, car + car_view::kLampsFour) != 0 ? 4 : 2;
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t r = v + view_glows::kLampGlows + view_glows::kCarBlockBytes * static_cast<uint32_t>(s) +
                               view_glows::kGlowBytes * k;
            const float d = load_f32(rdram, r + view_glows::kDistance);
            const float scale = d >= kLampNear ? kLampScaleFar / d : kLampScaleNear;
            store_f32(rdram, r + view_glows::kSize, load_f32(rdram, r + view_glows::kBaseSize) * scale);
            call_game(rdram, ctx, draw_glow, r);
        }
    }
}

void set_rect_scissor(uint8_t* rdram, CpuContext* ctx, const Rect& r) { call_game(rdram, ctx, set_scissor, r.x, r.y, r.w, r.h); }
void draw_border(uint8_t* rdram, CpuContext* ctx, const Rect& r) { call_game(rdram, ctx, draw_view_border, r.x, r.y, r.w, r.h); }

}  // namespace

void init_ordering_table(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t heads = arg_word(rdram, ctx, 0), tails = arg_word(rdram, ctx, 1);
    const uint32_t bytes = arg_word(rdram, ctx, 2) * 4;
    // Four buckets per step, then two more when a half step is left: every even count is covered.
    uint32_t i = 0;
    const auto init = [&](uint32_t n) {
        for (uint32_t end = i + n; i < end; i++) {
            store_u32(rdram, heads + 4 * i, dl::kEmptyChain);
            store_u32(rdram, tails + 4 * i, heads + 4 * i);
        }
    };
    for (uint32_t step = 0; step < bytes / 16; step++) init(4);
    if ((bytes & 8) != 0) init(2);
}

void setup_view_ordering_table(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    const float depth_scale = load_f32(rdram, v + view::kDepthScale);
    uint32_t count = static_cast<uint32_t>(mul_s32(trunc_to_s32(depth_scale), 3)) & ~1u;
    // The microcode reads the head words in 16-byte units.
    if ((load_u32(rdram, dlw::kMainListHead) & 8) != 0) dl::append_main(rdram, dl::kEmptyChain, dl::kEmptyChain);
    const uint32_t heads = load_u32(rdram, dlw::kMainListHead);
    // A depth scale that gives no bucket, a negative count or more head words than the main list
    // has room for leaves the view without buckets: its items are then not drawn.
    const uint32_t head_room = load_u32(rdram, frame_pool::kDlBlockTop) - heads;
    const uint32_t tail_room = load_u32(rdram, frame_pool::kFramePoolTop) - load_u32(rdram, dlw::kTransformListHead);
    if (static_cast<int32_t>(count) <= 0 || (count >> 1) * 8 > head_room || count > tail_room / 4) {
        warn_no_buckets("[desenho] vista 0x%08X: escala de profundidade %g da %d baldes; nada e desenhado nela\n", v,
                        static_cast<double>(depth_scale), static_cast<int32_t>(count));
        count = 0;
    }
    store_u32(rdram, dlw::kOtableBucketCount, count);
    store_u32(rdram, dlw::kOtableDlSlot, heads);
    call_game(rdram, ctx, frame_alloc, count * 4);
    const uint32_t tails = result_u32(ctx);
    store_u32(rdram, dlw::kOtableBuckets, tails);
    call_game(rdram, ctx, init_ordering_table, heads, tails, count);
    store_u32(rdram, dlw::kMainListHead, heads + (count >> 1) * 8);
}

void begin_view_ordering_table(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, setup_view_ordering_table, arg_word(rdram, ctx, 0));
}

void prepare_view_overlay(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t cam = load_u32(rdram, vp::kDrawCamera);
    set_arg_f12(ctx, load_f32(rdram, cam + camera::kForward));
    set_arg_f14(ctx, load_f32(rdram, cam + camera::kForward + 4));
    atan2_by_table(rdram, ctx);
    const float heading = result_float(ctx);
    const int32_t travel = load_s32(rdram, cam + camera::kSideTravel) >> 6;
    const int32_t turn = trunc_to_s32(load_f32(rdram, vp::kPanoramaUnits) * heading);
    store_s32(rdram, vp::kSkyScroll, (travel - turn + 0x1FF) & 0x1FF);

    const uint32_t viewport = load_u32(rdram, vp::kDrawViewport);
    const int32_t xs = load_s16(rdram, viewport), ys = load_s16(rdram, viewport + 2);
    store_s32(rdram, vp::kScreenUnproject + 0x0, -load_s16(rdram, viewport + 8));
    store_s32(rdram, vp::kScreenUnproject + 0x4, -load_s16(rdram, viewport + 0xA));
    store_s32(rdram, vp::kScreenUnproject + 0x8, div_s32(0x10000, xs));
    store_s32(rdram, vp::kScreenUnproject + 0xC, div_s32(0x10000, ys));

    call_game(rdram, ctx, deferred_cars_reset);
    const int32_t cars = load_s32(rdram, kCarCount);
    for (int32_t s = 0; s < cars; s++) call_game(rdram, ctx, noop_one_arg, kCarRecords + kCarRecordBytes * static_cast<uint32_t>(s));
}

void render_view_overlay(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    if (!view_is_drawn(rdram, v)) return;
    const Rect rect{load_s32(rdram, v + view::kX), load_s32(rdram, v + view::kY), load_s32(rdram, v + view::kWidth),
                    load_s32(rdram, v + view::kHeight)};
    const bool inset = load_u32(rdram, v + view::kOwnFlip) != 0;
    const uint32_t cam = load_u32(rdram, v + view::kActiveCamera);
    const int32_t view_count = load_s32(rdram, views::kViewCount);

    store_s32(rdram, render_switches::kBackfaceFlip, load_u32(rdram, v + view::kFlip) == 1 ? -1 : 0);
    const int32_t lod_base = load_s32(rdram, vp::kModelLodBase);
    const int32_t lod = inset ? 1 : 0;
    store_s32(rdram, vp::kModelLodMin, lod_base > lod ? lod_base : lod);

    store_u32(rdram, views::kCurrentView, v);
    store_u32(rdram, vp::kDrawCamera, cam);
    store_u32(rdram, vp::kDrawViewport, load_u32(rdram, v + view::kViewport));
    const uint16_t norm = load_u16(rdram, v + view::kPerspNorm);
    store_u16(rdram, vp::kPerspNorm, norm);
    call_game(rdram, ctx, mtx_copy, vp::kViewProjMatrix, v + view::kViewProjection);

    uint32_t mask = load_u32(rdram, render_switches::kFaceMask) & ~kMaskOverlayOff;
    if (load_u32(rdram, vp::kViewOverlayMode) == 0) mask |= kMaskOverlayOff;
    mask &= 0xFFFFu & ~(kMaskOnePlayer | kMaskOtherView);
    mask |= view_count == 2 && !inset ? kMaskOnePlayer : kMaskOtherView;
    store_u32(rdram, render_switches::kFaceMask, mask);

    call_game(rdram, ctx, prepare_view_overlay);
    store_u32(rdram, dlw::kOtableDlSlot, 0);
    set_rect_scissor(rdram, ctx, rect);
    // Sky and scenery cover a player view unless its camera looks steeply down.
    if (load_u32(rdram, v + view::kInsetFlag) == 1 || load_f32(rdram, cam + camera::kForward + 8) < kSteepLookDown) {
        fill_background(rdram, ctx, v, rect);
    }
    call_game(rdram, ctx, set_clip_planes, load_u32(rdram, vp::kDrawViewport));
    store_u32(rdram, clip_state::kNearDepthWord, div_u32(0x80000000u, static_cast<uint32_t>(norm) << 5));

    draw_queue(rdram, ctx, v);

    if (!inset && (preset_flags(rdram) & vp::kPresetLamps) != 0) draw_lamp_glows(rdram, ctx, v);
    if (!inset && view_count == 2 && (preset_flags(rdram) & vp::kPresetViewGlow) != 0) {
        call_game(rdram, ctx, draw_glow, v + view_glows::kViewGlow);
    }
    draw_border(rdram, ctx, rect);
    if (inset) {
        const Rect frame{rect.x - 1, rect.y - 1, rect.w + 2, rect.h + 2};
        set_rect_scissor(rdram, ctx, frame);
        draw_border(rdram, ctx, frame);
        set_rect_scissor(rdram, ctx, rect);
    }
    mark(rdram, ctx, {0xFF, 0, 0x80});
    call_game(rdram, ctx, draw_race_hud);
    mark(rdram, ctx, {0xFF, 0xFF, 0});
}

namespace {
const GameFunction kOverlayPassFunctions[] = {
    {0x8000DF70, init_ordering_table},
    {0x80010DA0, setup_view_ordering_table},
    {0x80010EA0, begin_view_ordering_table},
    {0x80010ECC, render_view_overlay},
    {0x800119FC, prepare_view_overlay},
};
}  // namespace

FunctionList overlay_pass_functions() { return kOverlayPassFunctions; }

}  // namespace zrv::game
