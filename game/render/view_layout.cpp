// Views 0 and 2 are the players' pictures, 1 and 3 the rear-view insets drawn over their tops. A
// layout pass settles the video mode first: a change of framebuffer size is committed only on the
// frame whose parity lets the new buffers be placed, and until then the pass lays out the views of
// the mode still in use.
#include "game/render/view_layout.h"

#include "game/call_args.h"
#include "game/kernel/video_mode_words.h"
#include "game/kernel/video_modes.h"
#include "game/module_lists.h"
#include "game/render/camera_routines.h"
#include "game/render/display_list_words.h"
#include "game/render/glow_services.h"
#include "game/render/view_records.h"

namespace zrv::game {

namespace vmw = video_mode_words;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;
using recomp::store_u8;

// Fills a view record with its defaults. The three cameras live inside the record at fixed
// offsets, so they are initialised in place, and kActiveCamera stays 0 until
// view_set_active_camera picks one. The draw queue and kFlip are not set here: draw_queue_reset
// and the flip setters do that.
void view_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    {
        // The height is the fifth argument and travels on the stack, so the frame has to be open
        // before set_arg writes it and has to last until the call returns. The default rectangle
        // runs from (80, 60) to (240, 180).
        GameStackFrame frame(ctx, outgoing_area_size(5));
        set_arg(rdram, ctx, 4, 120);
        call_game(rdram, ctx, view_set_rect, v, 80u, 60u, 160u);
    }
    store_f32(rdram, v + view::kDepthScale, 384.0f);
    store_u32(rdram, v + view::kOwnFlip, 0);
    store_u32(rdram, v + view::kMirror, 0);
    store_u32(rdram, v + view::kLinkedInset, 0);
    store_u32(rdram, v + view::kInsetFlag, 0);
    store_u8(rdram, v + view::kBackground + 0, 80);
    store_u8(rdram, v + view::kBackground + 1, 112);
    store_u8(rdram, v + view::kBackground + 2, 176);
    store_u32(rdram, v + view::kEnabled, 0);
    store_u32(rdram, v + view::kActiveCamera, 0);
    store_u32(rdram, v + view::kFollowedCar, 0);
    store_u32(rdram, v + view::kWord2E4, 0);
    store_u32(rdram, v + view::kTrackCameraRecord, 0);
    store_u32(rdram, v + view::kDemoTimer, 0);
    store_u32(rdram, v + view::kDemoIndex, 5);
    store_u32(rdram, v + view::kHoldCounter, static_cast<uint32_t>(-1));
    store_u32(rdram, v + view::kCutCounter, 1);
    store_u32(rdram, v + view::kCutSeen, 1);
    store_u32(rdram, v + view::kWrongWayTimer, 0);
    store_u32(rdram, v + view::kInCarFlag, 0);
    store_u32(rdram, v + view::kHudOverride, 0);
    call_game(rdram, ctx, camera_base_init, v + view::kDirectCamera);
    call_game(rdram, ctx, track_camera_init, v + view::kTrackCamera);
    call_game(rdram, ctx, camera_rig_init, v + view::kChaseCamera);
    store_u32(rdram, v + view::kLookBack, 0);
    store_u32(rdram, v + view::kCameraProgram, 0);
    call_game(rdram, ctx, view_init_glows, v);
}

void init_all_views(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t k = 0; k < views::kRecordCount; k++) call_game(rdram, ctx, view_init, views::record(k));
}

// Right and bottom are derived from the other four and are one past the last pixel: x 80 and width
// 160 give 240. Changing a rectangle through this function keeps the six words in step.
void view_set_rect(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    const uint32_t x = arg_word(rdram, ctx, 1), y = arg_word(rdram, ctx, 2);
    const uint32_t w = arg_word(rdram, ctx, 3), h = arg_word(rdram, ctx, 4);
    store_u32(rdram, v + view::kX, x);
    store_u32(rdram, v + view::kY, y);
    store_u32(rdram, v + view::kWidth, w);
    store_u32(rdram, v + view::kHeight, h);
    store_u32(rdram, v + view::kRight, x + w);
    store_u32(rdram, v + view::kBottom, y + h);
}

// build_view_fog_table multiplies the camera's forward vector by this same field to place its far
// point, so changing it also changes the distance over which fog is sampled.
void view_set_projection_scale(uint8_t* rdram, CpuContext* ctx) {
    store_f32(rdram, arg_word(rdram, ctx, 0) + view::kDepthScale, arg_float(rdram, ctx, 1));
}
void view_set_enabled(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, arg_word(rdram, ctx, 0) + view::kEnabled, arg_word(rdram, ctx, 1));
}
void view_set_inset(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, arg_word(rdram, ctx, 0) + view::kInsetFlag, arg_word(rdram, ctx, 1));
}
void view_set_background_color(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    // Only the low byte of each component is kept, so 256 is stored as 0.
    for (uint32_t k = 0; k < 3; k++) store_u8(rdram, v + view::kBackground + k, arg_word(rdram, ctx, 1 + k) & 0xFF);
}

// A flipped view is drawn mirrored; the race mirror turns every view over once more.
void view_update_flip(uint8_t* rdram, CpuContext* ctx) {
    // The XOR works as a toggle only while both words are 0 or 1, which is why the two setters
    // reduce their flag first. An inset with its own flip 1 in a mirrored race gives 1 ^ 1 = 0.
    const uint32_t v = arg_word(rdram, ctx, 0);
    store_u32(rdram, v + view::kFlip, load_u32(rdram, v + view::kOwnFlip) ^ load_u32(rdram, v + view::kMirror));
}
// Changes the view's own half of the flip and recomputes kFlip at once, leaving the race mirror's
// half as it was.
void view_set_flip(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    store_u32(rdram, v + view::kOwnFlip, arg_word(rdram, ctx, 1) != 0 ? 1 : 0);
    call_game(rdram, ctx, view_update_flip, v);
}
void view_set_mirror_mode(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    store_u32(rdram, v + view::kMirror, arg_word(rdram, ctx, 1) != 0 ? 1 : 0);
    call_game(rdram, ctx, view_update_flip, v);
}
void set_views_mirror_mode(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t flag = arg_word(rdram, ctx, 0);
    for (uint32_t k = 0; k < views::kRecordCount; k++) call_game(rdram, ctx, view_set_mirror_mode, views::record(k), flag);
    // The flag is kept here as passed, while each view has stored it reduced to 0 or 1.
    store_u32(rdram, views::kRaceMirrorFlag, flag);
}

void view_set_active_camera(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, arg_word(rdram, ctx, 0) + view::kActiveCamera, arg_word(rdram, ctx, 1));
}

// Empties the queue by pointing the tail slot at the head word itself, so the first append needs
// no special case. It must run before the first append, which writes through the tail slot.
void draw_queue_reset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    store_u32(rdram, v + view::kQueueHead, 0);
    store_u32(rdram, v + view::kQueueTailSlot, v + view::kQueueHead);
}
// Appends in constant time. The tail slot holds the address of the word to link from: the head
// word at first, then the last item, whose next link is its word 0. Since the link is inside the
// item, an item can be in only one queue, and appending one that already has followers would cut
// them off.
void draw_queue_append(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0), item = arg_word(rdram, ctx, 1);
    store_u32(rdram, load_u32(rdram, v + view::kQueueTailSlot), item);
    store_u32(rdram, item, 0);
    store_u32(rdram, v + view::kQueueTailSlot, item);
}

// Only records the request; nothing moves until layout_viewports next runs and finds it different
// from the layout in use.
void set_view_layout_request(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, views::kLayoutRequested, arg_word(rdram, ctx, 0));
    store_u32(rdram, views::kSplitRequested, arg_word(rdram, ctx, 1));
}

// A zero here defeats the early return in layout_viewports and makes commit_now accept whatever
// the frame parity, so the next pass lays everything out again.
void invalidate_view_layout(uint8_t* rdram, CpuContext*) { store_u32(rdram, vmw::kVideoModeRequest, 0); }

namespace {

struct Rect {
    int32_t x, y, w, h;
};

// Camera framing of a layout's player views, and the field-of-view factor of its inset.
struct Framing {
    // look_z is the third component of the chase camera's look offset. inset_fov is read only when
    // the plan has an inset, and is 0 in the plans without one.
    float zoom, fov, look_z, inset_fov;
};

struct Plan {
    // 4 means two player rectangles are filled in; 2 means only player[0] is, and player[1] stays
    // zero.
    int32_t view_count;
    Rect player[2];  // views 0 and 2
    bool inset;      // view 1 laid out (one-player layouts)
    Rect inset_rect;
    Framing framing;
    uint32_t hud_block[2];  // by high-resolution flag
    bool glow_scale;
};

// Address of HUD block k. In each plan the high-resolution block lies two after the low-resolution
// one, as in 5 and 7.
constexpr uint32_t hud_block(uint32_t k) { return views::kHudLayoutTables + k * views::kHudBlockBytes; }

int32_t area(const uint8_t* rdram, uint32_t record) {
    return static_cast<int32_t>(load_u32(rdram, record + vmw::kWidth) * load_u32(rdram, record + vmw::kHeight));
}

// With no current mode the change goes through at once, as it does between equal areas. A smaller
// framebuffer waits for parity 0 and a larger one for parity 1: going from 320x240 (76,800 pixels)
// to 640x480 (307,200) is refused while parity is 0.
bool commit_now(const uint8_t* rdram, uint32_t current, uint32_t wanted) {
    if (current == 0) return true;
    const int32_t now = area(rdram, current), next = area(rdram, wanted);
    const uint32_t parity = load_u32(rdram, display_list_words::kFrameParity);
    return next == now || (next < now && parity == 0) || (next > now && parity == 1);
}

// Computes rectangles from the framebuffer size, but margins from the screen size. Layout 3 is
// tested before the split, so it gives one player view for any split. hr also serves as a shift
// count, so it must be 0 or 1.
Plan plan_layout(const uint8_t* rdram, uint32_t record, int32_t layout, int32_t split, int32_t hr) {
    const int32_t W = load_s32(rdram, record + vmw::kWidth), H = load_s32(rdram, record + vmw::kHeight);
    const bool wide = load_s32(rdram, record + vmw::kScreenWidth) > 320;
    const bool tall = load_s32(rdram, record + vmw::kScreenHeight) > 240;
    const int32_t mx = wide ? 16 : 8, my = tall ? 16 : 8, ex = wide ? 1 : 0, ey = tall ? 1 : 0;
    Plan p{};
    if (layout == 1 && split == 2) {
        // Side by side. With W 320 and margin 8, the left view covers columns 8 to 158 and the
        // right one 160 to 311, leaving column 159 as the divider. On a wide screen ex moves the
        // right view over by one, making the divider two columns.
        p = {4, {{mx, 0, (W >> 1) - (1 + mx), H}, {(W >> 1) + ex, 0, (W >> 1) - (mx + ex), H}}, false, {},
             {0.9f, 1.0f, 0.0f, 0.0f}, {hud_block(5), hud_block(7)}, false};
    } else if (layout == 1) {
        // The inset is centred, with 3/8 of W on either side. Its height is 40 both for W 320 with
        // hr 0 and for W 640 with hr 1.
        p = {2, {{mx, 0, W - 2 * mx, H}, {}}, true, {(W * 3) >> 3, 16, W >> 2, W >> (hr + 3)},
             {1.05f, 0.65f, -0.4f, 0.585f}, {hud_block(4), hud_block(6)}, true};
    } else if (layout == 3) {
        p = {2, {{mx, H >> 2, W - 2 * mx, H >> 1}, {}}, true, {(W * 3) >> 3, (H >> 2) + 16, W >> 2, W >> 3},
             {1.1f, 0.65f, -0.4f, 0.585f}, {hud_block(4), hud_block(6)}, false};
    } else if (split == 2) {
        p = {4, {{mx, my, W - 2 * mx, (H >> 1) - (my + 1)}, {mx, (H >> 1) + ey, W - 2 * mx, (H >> 1) - (my + ey)}},
             false, {}, {1.1f, 0.65f, -0.4f, 0.0f}, {hud_block(1), hud_block(3)}, true};
    } else {
        const int32_t wi = ((W * 13) / 40) & ~7;
        p = {2, {{mx, my, W - 2 * mx, H - 2 * my}, {}}, true, {(W - wi) >> 1, 16 << hr, wi, ((W * 7) / 60) << hr},
             {1.0f, 1.0f, 0.0f, 0.9f}, {hud_block(0), hud_block(2)}, false};
    }
    return p;
}

void set_rect(uint8_t* rdram, CpuContext* ctx, uint32_t v, const Rect& r) {
    GameStackFrame frame(ctx, outgoing_area_size(5));
    set_arg(rdram, ctx, 4, static_cast<uint32_t>(r.h));
    call_game(rdram, ctx, view_set_rect, v, r.x, r.y, r.w);
}

// The field-of-view factor goes to both the direct and the chase camera, so it holds whichever is
// active; zoom and look offset apply to the chase camera alone.
void frame_player_view(uint8_t* rdram, CpuContext* ctx, uint32_t v, const Framing& f) {
    const uint32_t chase = v + view::kChaseCamera;
    call_game(rdram, ctx, camera_set_zoom, chase, f.zoom);
    call_game(rdram, ctx, camera_set_fov_factor, v + view::kDirectCamera, f.fov);
    call_game(rdram, ctx, camera_set_fov_factor, chase, f.fov);
    call_game(rdram, ctx, camera_set_look_offset, chase, 0.0f, 0.0f, f.look_z);
}

}  // namespace

void layout_viewports(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t current = load_u32(rdram, vmw::kVideoModeRequest);
    const int32_t layout_req = load_s32(rdram, views::kLayoutRequested);
    const int32_t split_req = load_s32(rdram, views::kSplitRequested);
    const int32_t hr_req = load_s32(rdram, views::kHiResRequested);
    // With nothing changed, the whole pass is skipped, so rectangles, enabled flags and flips set
    // elsewhere since the last full pass survive.
    if (current != 0 && layout_req == load_s32(rdram, views::kLayoutInUse) &&
        split_req == load_s32(rdram, views::kSplitInUse) && hr_req == load_s32(rdram, views::kHiResInUse)) {
        return;
    }
    // The split has no part in choosing the mode; only layout 1 and high resolution do.
    const uint32_t mode = layout_req == 1 ? (hr_req != 0 ? 8 : 6) : (hr_req != 0 ? 3 : 1);
    call_game(rdram, ctx, get_video_mode_record, mode);
    // If the commit is refused, the in-use words keep differing from the request, so each later
    // call gets this far and tries again.
    if (commit_now(rdram, current, result_u32(ctx))) {
        store_u32(rdram, views::kLayoutInUse, static_cast<uint32_t>(layout_req));
        store_u32(rdram, views::kSplitInUse, static_cast<uint32_t>(split_req));
        store_u32(rdram, views::kHiResInUse, static_cast<uint32_t>(hr_req));
        call_game(rdram, ctx, set_layout_video_mode, mode);
    }

    // From here on the in-use words count, not the request, because the commit may have been put
    // off.
    const int32_t split = load_s32(rdram, views::kSplitInUse);
    const int32_t hr = load_s32(rdram, views::kHiResInUse);
    // The mode record is loaded again because current predates the commit and is 0 after an
    // invalidation.
    const Plan p = plan_layout(rdram, load_u32(rdram, vmw::kVideoModeRequest), load_s32(rdram, views::kLayoutInUse),
                               split, hr);
    const uint32_t v0 = views::record(0), v1 = views::record(1), v2 = views::record(2), v3 = views::record(3);
    store_u32(rdram, views::kViewCount, static_cast<uint32_t>(p.view_count));
    const uint32_t players = p.view_count == 4 ? 2 : 1;
    for (uint32_t k = 0; k < players; k++) {
        const uint32_t v = views::record(2 * k);
        set_rect(rdram, ctx, v, p.player[k]);
        frame_player_view(rdram, ctx, v, p.framing);
        const uint32_t block = p.hud_block[hr != 0 ? 1 : 0];
        for (uint32_t b = 0; b < views::kHudBlockBytes; b += 4) {
            store_u32(rdram, v + view::kHudPlacement + b, load_u32(rdram, block + b));
        }
    }
    // Without an inset, view 1 keeps its old rectangle. That happens only with split 2, for which
    // inset_shown gives 0, so the view is disabled below.
    if (p.inset) {
        set_rect(rdram, ctx, v1, p.inset_rect);
        call_game(rdram, ctx, camera_set_fov_factor, v1 + view::kDirectCamera, p.framing.inset_fov);
    }

    if (split == 2) {
        store_u32(rdram, v0 + view::kLayoutWord, 264);
        store_u32(rdram, v2 + view::kLayoutWord, 264);
        call_game(rdram, ctx, view_set_inset, v0, 0u);
        call_game(rdram, ctx, view_set_inset, v2, 0u);
    } else {
        store_u32(rdram, v0 + view::kLayoutWord, 0);
        store_u32(rdram, v1 + view::kLayoutWord, 344);
        call_game(rdram, ctx, view_set_inset, v0, 0u);
        call_game(rdram, ctx, view_set_inset, v1, 1u);
        // A third of the 384 that view_init sets, so the inset's fog far point is a third as far
        // away.
        call_game(rdram, ctx, view_set_projection_scale, v1, 128.0f);
    }

    // An inset shows only behind the in-car camera of a one-player race that asked for it.
    const auto inset_shown = [&](uint32_t player) {
        return load_s32(rdram, player + view::kCameraMode) == 0 && split == 1 ? 1u : 0u;
    };
    call_game(rdram, ctx, view_set_enabled, v0, 1u);
    store_u32(rdram, v0 + view::kLinkedInset, v1);
    call_game(rdram, ctx, view_set_enabled, v1, inset_shown(v0));
    // Views 2 and 3 get their flags and links in one-player layouts too; kViewCount is 2 then.
    call_game(rdram, ctx, view_set_enabled, v2, 1u);
    store_u32(rdram, v2 + view::kLinkedInset, v3);
    call_game(rdram, ctx, view_set_enabled, v3, inset_shown(v2));
    // Each call also recomputes kFlip with the race mirror, so in a mirrored race the player views
    // end up flipped and the insets do not.
    call_game(rdram, ctx, view_set_flip, v0, 0u);
    call_game(rdram, ctx, view_set_flip, v1, 1u);
    call_game(rdram, ctx, view_set_flip, v2, 0u);
    call_game(rdram, ctx, view_set_flip, v3, 1u);

    call_game(rdram, ctx, set_glow_screen_scale, p.glow_scale ? 1u : 0u);
}

namespace {
// Pairs game code addresses with functions, in ascending address order. All the functions share
// one signature, so the compiler cannot catch an entry paired with the wrong address.
const GameFunction kViewLayoutFunctions[] = {
    {0x8000E000, view_update_flip},
    {0x8000E020, view_set_flip},
    {0x8000E06C, view_set_mirror_mode},
    {0x8000E148, view_set_rect},
    {0x8000E18C, view_set_inset},
    {0x8000E1A0, view_set_background_color},
    {0x8000E1BC, view_set_enabled},
    {0x8000F8BC, draw_queue_reset},
    {0x8000F8D8, draw_queue_append},
    {0x8000F8F8, view_set_active_camera},
    {0x8000F90C, set_views_mirror_mode},
    {0x8000F988, view_set_projection_scale},
    {0x8000FBE0, set_view_layout_request},
    {0x8000FC00, invalidate_view_layout},
    {0x8000FC18, layout_viewports},
    {0x8001172C, view_init},
    {0x80011870, init_all_views},
};
}  // namespace

FunctionList view_layout_functions() { return kViewLayoutFunctions; }

}  // namespace zrv::game
