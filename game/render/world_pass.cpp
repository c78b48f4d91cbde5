// The projection holds no translation: the view matrix is the camera's rotation alone, and every drawer
// works relative to the camera position, so far scenery keeps its precision in the fixed-point matrix.
#include <cmath>

#include "game/call_args.h"
#include "game/kernel/cheat_codes.h"
#include "game/race/skid_marks.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mtx_basic.h"
#include "game/kernel/profiler.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/race/race_services.h"
#include "game/render/camera_math.h"
#include "game/render/display_list_format.h"
#include "game/render/player_camera.h"
#include "game/render/scene_drawers.h"
#include "game/render/transform_queue.h"
#include "game/render/view_layout.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"
#include "game/sdk/sdk_matrix.h"

namespace zrv::game {

namespace vp = view_pass;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Command half of the display list pair that loads the perspective normalisation value;
// render_world_view appends it with the view's own value as operand.
constexpr uint32_t kLoadPerspNorm = 0x06000010;
// Game mode in which render_world_view draws neither cars nor car attachments.
constexpr uint32_t kFlyByMode = 10;
constexpr float kPerspectiveScale = 1.0f;
// Track objects: TrackData +0x2FC array of 40-byte entries, +0x300 their count.
constexpr uint32_t kTrackObjects = 0x2FC;
constexpr uint32_t kTrackObjectCount = 0x300;
// Stride of the track object array: entry k starts at objects + 40 * k, so entry 3 lies 120 bytes
// in.
constexpr uint32_t kTrackObjectBytes = 40;
// Reflection look-at record: the bytes left out of the second view axis.
constexpr uint32_t kLookatClear0 = 0x11, kLookatClear1 = 0x15;

// Address of car record k. Nothing here checks k, so callers keep it below car_count.
uint32_t car_at(int32_t k) { return kCarRecords + kCarRecordBytes * static_cast<uint32_t>(k); }
int32_t car_count(const uint8_t* rdram) { return load_s32(rdram, kCarCount); }
// Holds the right view only after render_world_view has stored it, so the drawers that use it must
// run inside that pass.
uint32_t current_view(const uint8_t* rdram) { return load_u32(rdram, views::kCurrentView); }

// Marks the start of the next drawing stage on the track profiler; the three values are the colour
// shown for it.
void mark(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t g, uint32_t b) {
    call_prof_mark(rdram, ctx, kPassProfilerTrack, r, g, b, 0);
}

}  // namespace

// The player view of an inset lies one record before it.
bool view_is_drawn(const uint8_t* rdram, uint32_t v) {
    if (load_u32(rdram, v + view::kEnabled) == 0) return false;
    // A normal view passes on the first test. An inset is drawn only while the player view one
    // record below it is not looking back. The short circuit matters: record 0 has no predecessor,
    // so only a record with kOwnFlip set may reach the second read. For record 1 the subtraction
    // gives record 0 again.
    return load_u32(rdram, v + view::kOwnFlip) == 0 || load_u32(rdram, v - views::kRecordBytes + view::kLookBack) == 0;
}

// Builds the rotation and projection for one camera and leaves the results in shared globals: the
// float product, the normalisation value and the address of the fixed-point matrix. Each call
// overwrites those of the view before, so render_world_view copies what must last into the view
// record.
void setup_view_projection(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t cam = arg_word(rdram, ctx, 0);
    const float width = arg_float(rdram, ctx, 1), height = arg_float(rdram, ctx, 2);
    const float depth_scale = arg_float(rdram, ctx, 3);
    call_game(rdram, ctx, mtx_view_rotation_from_basis, vp::kViewRotMatrix, cam);
    const uint32_t mode = load_u32(rdram, video_mode_words::kVideoModeCurrent);
    // Width over height is corrected by the pixel shape of the current video mode: 320 by 240 with
    // a pixel ratio of 1 gives 1.333.
    const float aspect = width / height * load_f32(rdram, mode + video_mode_words::kPixelRatio);
    // view_update_focal_length divides by this product, so it has to be stored before that
    // function runs.
    store_f32(rdram, cam + camera::kFovHorizontalTan, load_f32(rdram, cam + camera::kFovTan) * aspect);
    const float fov = load_f32(rdram, vp::kFovDegreesPerRadian) * load_f32(rdram, cam + camera::kFovHalfAngle);
    {
        // Seven arguments exceed the four argument registers, so the frame reserves stack room for
        // the rest. The call also writes the normalisation value to kPerspNorm. The far plane is
        // given as a multiple of the near one.
        GameStackFrame frame(ctx, outgoing_area_size(7));
        call_game(rdram, ctx, mtx_perspective_f, vp::kProjMatrix, vp::kPerspNorm, fov, aspect, vp::kNear,
                  vp::kNear * depth_scale, kPerspectiveScale);
    }
    // The scale must go into the rotation before the concatenation below, since the product is
    // what the drawers and the display list receive.
    call_game(rdram, ctx, mtx_scale_rotation, vp::kViewRotMatrix, vp::kNear);
    call_game(rdram, ctx, mtx_concat_f, vp::kViewRotMatrix, vp::kProjMatrix, vp::kViewProjMatrix);
    // The display list refers to the fixed-point matrix by address, so each view gets a new one
    // from the frame allocator instead of reusing a shared matrix.
    call_game(rdram, ctx, frame_alloc_mtx_from_float, vp::kViewProjMatrix);
    store_u32(rdram, vp::kFixedViewProj, result_u32(ctx));
}

// Computes the distance in pixels at which the view's half width matches the horizontal field of
// view. With width 320 and a horizontal tangent of 0.5 the result is 160 / 0.5 = 320. The halving
// is an integer shift, so 321 also counts as 160.
void view_update_focal_length(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    const uint32_t cam = load_u32(rdram, v + view::kActiveCamera);
    const float inverse = 1.0f / load_f32(rdram, cam + camera::kFovHorizontalTan);
    store_f32(rdram, v + view::kFocalLength, static_cast<float>(load_s32(rdram, v + view::kWidth) >> 1) * inverse);
}

// Builds the reflection record only when the model switch is on, but refreshes the camera-relative
// position of every car in either case. kDrawCamera must already name this view's camera.
void prepare_view_reflection(uint8_t* rdram, CpuContext* ctx) {
    if (load_u32(rdram, vp::kModelDrawSwitch) != 0) {
        const uint32_t cam = load_u32(rdram, vp::kDrawCamera);
        frame_alloc_32(rdram, ctx);
        const uint32_t record = result_u32(ctx);
        store_u32(rdram, vp::kViewLookatRecord, record);
        const Vec3 look = load_vec3(rdram, cam + camera::kForward);
        const Vec3 up = load_vec3(rdram, cam + camera::kUp);
        {
            // The eye is passed as the origin and the forward vector as the point looked at, which
            // fits drawing relative to the camera.
            GameStackFrame frame(ctx, outgoing_area_size(11));
            call_game(rdram, ctx, mtx_view_reflect_f, vp::kReflectViewMatrix, record, 0.0f, 0.0f, 0.0f, look.x, look.y,
                      look.z, up.x, up.y, up.z);
        }
        // The call above fills the record, so these bytes can only be cleared after it.
        store_u8(rdram, record + kLookatClear0, 0);
        store_u8(rdram, record + kLookatClear1, 0);
    }
    for (int32_t k = 0; k < car_count(rdram); k++) call_game(rdram, ctx, car_update_view_depth, car_at(k));
}

// Measures one car against the drawing camera. With the car at offset (3, 4, 0), forward (1, 0, 0)
// and side (0, 1, 0), distance is 5, depth 3 and side 4. Depth is negative behind the camera. The
// fields belong to the view being drawn and are overwritten for the next one.
void car_update_view_depth(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t cam = load_u32(rdram, vp::kDrawCamera);
    const Vec3 d = camera_math::sub(load_vec3(rdram, car + camera_car::kPosition), load_vec3(rdram, cam + camera::kPosition));
    store_f32(rdram, car + car_view::kDistance, camera_math::length(d));
    store_f32(rdram, car + car_view::kDepth, camera_math::dot(d, load_vec3(rdram, cam + camera::kForward)));
    store_f32(rdram, car + car_view::kSide, camera_math::dot(d, load_vec3(rdram, cam + camera::kSide)));
}

void draw_all_cars(uint8_t* rdram, CpuContext* ctx) {
    for (int32_t k = 0; k < car_count(rdram); k++) call_game(rdram, ctx, draw_car, car_at(k));
    // The deferred item is appended once, after the loop, so it follows whatever the cars have put
    // in this view's queue.
    call_game(rdram, ctx, frame_alloc_draw_item, draw_item::kDeferredCars);
    const uint32_t item = result_u32(ctx);
    call_game(rdram, ctx, draw_queue_append, current_view(rdram), item);
}

// Draws attachments only in a non-inset view of a two-view layout with track detail on. A car
// whose attachment word is 0 has none and is skipped.
void draw_car_attachments(uint8_t* rdram, CpuContext* ctx) {
    if (load_u32(rdram, current_view(rdram) + view::kOwnFlip) != 0) return;
    if (load_s32(rdram, views::kViewCount) != 2 || load_u32(rdram, vp::kTrackDetailSwitch) == 0) return;
    for (int32_t k = 0; k < car_count(rdram); k++) {
        const uint32_t attachment = load_u32(rdram, car_at(k) + car_view::kAttachment);
        if (attachment != 0) call_game(rdram, ctx, draw_car_attachment, attachment);
    }
}

void car_clear_render_flags(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    store_u32(rdram, car + car_view::kRenderCache, 0);
    store_u32(rdram, car + car_view::kRendered, 0);
}

void clear_car_render_flags(uint8_t* rdram, CpuContext* ctx) {
    for (int32_t k = 0; k < car_count(rdram); k++) call_game(rdram, ctx, car_clear_render_flags, car_at(k));
}

// Passes the registers through untouched, so the matrix argument reaches mtx_identity as the
// caller set it. The table below registers it at two game addresses.
void mtx_identity_thunk(uint8_t* rdram, CpuContext* ctx) { mtx_identity(rdram, ctx); }

// Draws the world for one view. The order is fixed: empty the queue, publish the view and its
// camera, derive matrices from them, load these into the display list, then run the drawers. A
// view that is not drawn returns before any shared state changes.
void render_world_view(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    if (!view_is_drawn(rdram, v)) return;
    const uint32_t cam = load_u32(rdram, v + view::kActiveCamera);
    const int32_t x = load_s32(rdram, v + view::kX), y = load_s32(rdram, v + view::kY);
    const int32_t width = load_s32(rdram, v + view::kWidth), height = load_s32(rdram, v + view::kHeight);
    const bool inset = load_u32(rdram, v + view::kOwnFlip) != 0;

    call_game(rdram, ctx, draw_queue_reset, v);
    // current_view and the car drawers read this word, and the reflection and car depth code read
    // kDrawCamera, so both are set before any of them is called.
    store_u32(rdram, views::kCurrentView, v);
    store_u32(rdram, vp::kDrawCamera, cam);
    // The width passed here stays positive even for a flipped view; only the viewport below
    // receives the negated one.
    call_game(rdram, ctx, setup_view_projection, cam, static_cast<float>(width), static_cast<float>(height),
              load_f32(rdram, v + view::kDepthScale));
    call_game(rdram, ctx, view_update_focal_length, v);
    call_game(rdram, ctx, prepare_view_reflection);
    // A flipped view is mirrored by a negative viewport scale.
    const int32_t w = load_u32(rdram, v + view::kFlip) == 1 ? -width : width;
    call_game(rdram, ctx, set_viewport, x, y, w, height);
    call_game(rdram, ctx, build_view_fog_table, v, cam + camera::kPosition, cam);

    // The next view overwrites the shared matrix, normalisation value and viewport address, so
    // this view keeps its own copies in its record.
    call_game(rdram, ctx, mtx_copy, v + view::kViewProjection, vp::kViewProjMatrix);
    const uint16_t norm = load_u16(rdram, vp::kPerspNorm);
    store_u16(rdram, v + view::kPerspNorm, norm);
    store_u32(rdram, v + view::kViewport, load_u32(rdram, vp::kDrawViewport));
    // The normalisation value and the matrix come from the same projection and are loaded
    // together, ahead of everything the drawers append.
    dl::append_transform(rdram, kLoadPerspNorm, norm);
    dl::append_transform(rdram, dl::kLoadViewProjection, dl::addr24(load_u32(rdram, vp::kFixedViewProj)));

    // This test uses kInsetFlag, while the track object and attachment tests below use kOwnFlip;
    // the two fields are separate.
    if (load_u32(rdram, v + view::kInsetFlag) != 1) {
        mark(rdram, ctx, 0x40, 0xC0, 0xFF);
        call_game(rdram, ctx, queue_far_mesh, camera_track::kTrackState);
    }
    mark(rdram, ctx, 0x60, 0x40, 0x20);
    call_game(rdram, ctx, draw_track_sections, camera_track::kTrackState);
    call_game(rdram, ctx, draw_track_marks, kSkidMarkPool);
    if (!inset) {
        mark(rdram, ctx, 0xFF, 0x90, 0);
        const uint32_t track = load_u32(rdram, camera_track::kTrackState);
        const uint32_t objects = load_u32(rdram, track + kTrackObjects);
        const int32_t count = load_s32(rdram, track + kTrackObjectCount);
        // The count is signed, so zero or a negative value queues nothing.
        for (int32_t k = 0; k < count; k++) {
            call_game(rdram, ctx, queue_track_object, objects + kTrackObjectBytes * static_cast<uint32_t>(k));
        }
    }
    mark(rdram, ctx, 0, 0xC0, 0);
    if (load_s32(rdram, camera_programs::kGameMode) != kFlyByMode) {
        call_game(rdram, ctx, draw_all_cars);
        if (load_s32(rdram, views::kViewCount) == 2 && !inset) call_game(rdram, ctx, draw_car_attachments);
    }
}

namespace {
// Ties each function to the address by which game code calls it.
const GameFunction kWorldPassFunctions[] = {
    {0x8000F87C, view_update_focal_length},
    {0x800108B4, draw_all_cars},
    {0x80010964, draw_car_attachments},
    {0x80010A5C, render_world_view},
    {0x800118D8, prepare_view_reflection},
    {0x80011BA0, car_clear_render_flags},
    {0x80011BB8, clear_car_render_flags},
    {0x80011C3C, car_update_view_depth},
    {0x80011CD0, mtx_identity_thunk},
    {0x80011D54, setup_view_projection},
    {0x8002FF20, mtx_identity_thunk},
};
}  // namespace

FunctionList world_pass_functions() { return kWorldPassFunctions; }

}  // namespace zrv::game
