// The car preview's life per tick: set up once per visit, the camera's zoom in and out, the slide
// from one car to the next with the queue behind it, the gentle bob of a settled view, and the load
// of the shown car's model in stages on every second tick.
#include "game/frontend/car_preview.h"

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/input_records.h"
#include "game/kernel/profiler.h"
#include "game/module_lists.h"
#include "game/race/car_loader.h"
#include "game/race/car_record.h"
#include "game/race/track_data.h"
#include "game/race/track_state.h"
#include "game/render/camera_routines.h"
#include "game/render/renderer_services.h"
#include "game/sdk/sdk_trig.h"

namespace zrv::game {

namespace cp = car_preview;
namespace cpd = car_preview_data;
using recomp::load_f32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

constexpr uint32_t kPreviewProfilerTrack = 2;
// The rig gets this yaw while the view slides or is settled. The record's own kAngle takes
// kSettledAngle instead, and that is the value a zoom out steps from.
constexpr float kPreviewSettledYaw = 2.2f;
constexpr float kPreviewParkedYaw = 1.55f;
constexpr float kPreviewParkedDistance = 4.0f;
constexpr float kPreviewParkedHeight = 2.0f;
constexpr float kPreviewSettledDistance = 4.5f;
constexpr float kPreviewFocusRaise = 1.8f;

float preview_f(const uint8_t* rdram, uint32_t p, uint32_t field) { return load_f32(rdram, p + field); }
void preview_set_f(uint8_t* rdram, uint32_t p, uint32_t field, float v) { store_f32(rdram, p + field, v); }
float preview_constant(const uint8_t* rdram, uint32_t addr) { return load_f32(rdram, addr); }

// The CareerCar fields the preview needs, read through the career's own getters.
uint32_t preview_car_id(uint8_t* rdram, CpuContext* ctx, uint32_t career_car) {
    // The getter's name speaks of a panel, but here it is handed the CareerCar and its result
    // serves as the car id given to car_load.
    return call_game_u32(rdram, ctx, panel_get_width, career_car);
}
uint32_t preview_car_option(uint8_t* rdram, CpuContext* ctx, uint32_t career_car) {
    return call_game_u32(rdram, ctx, get_record_word4, career_car);
}

// Copies the record's height and distance to the rig, so a caller that steps them must store the
// new values first.
void preview_rig_height_distance(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t rig) {
    call_game(rdram, ctx, camera_set_height, rig, preview_f(rdram, p, cp::kHeight));
    call_game(rdram, ctx, camera_set_distance, rig, preview_f(rdram, p, cp::kDistance));
}

// One zoom tick: height, distance and angle step by the game's constants (signs chosen by the
// caller's constants), the blend moves toward its end value.
void preview_zoom_in(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t rig) {
    field_set(rdram, p, cp::kDirection, cp::kDirectionNext);
    preview_set_f(rdram, p, cp::kHeight, preview_f(rdram, p, cp::kHeight) - preview_constant(rdram, cpd::kZoomInHeightStep));
    preview_set_f(rdram, p, cp::kDistance, preview_f(rdram, p, cp::kDistance) + preview_constant(rdram, cpd::kZoomInDistanceStep));
    preview_rig_height_distance(rdram, ctx, p, rig);
    const float blend = preview_f(rdram, p, cp::kBlend);
    // The test comes before the step, so a blend just under 1 may pass it for a tick; the next
    // tick or the settling below sets it back to exactly 1.
    preview_set_f(rdram, p, cp::kBlend, blend < 1.0f ? blend + preview_constant(rdram, cpd::kZoomInBlendStep) : 1.0f);
    preview_set_f(rdram, p, cp::kAngle, preview_f(rdram, p, cp::kAngle) + preview_constant(rdram, cpd::kZoomInAngleStep));
    call_game(rdram, ctx, camera_set_yaw, rig, preview_f(rdram, p, cp::kAngle));

    const int32_t ticks = field_get(rdram, p, cp::kZoomTicks) + 1;
    field_set(rdram, p, cp::kZoomTicks, ticks);
    // Ticks 1 to 59 leave here and the 60th settles the view. The test is for equality, so the
    // counter has to start at 0, which is why both zooms clear it when they end.
    if (ticks != cp::kZoomTickCount) return;
    field_set(rdram, p, cp::kZoomTicks, 0);
    // Fixed end values replace the sums of 60 float steps, so rounding does not build up from one
    // zoom to the next. A later zoom out starts from the height, distance and angle stored here.
    preview_set_f(rdram, p, cp::kBlend, 1.0f);
    preview_set_f(rdram, p, cp::kDistance, kPreviewSettledDistance);
    preview_set_f(rdram, p, cp::kHeight, preview_constant(rdram, cpd::kSettledHeight));
    preview_set_f(rdram, p, cp::kAngle, preview_constant(rdram, cpd::kSettledAngle));
    preview_set_f(rdram, p, cp::kBobPhase, preview_constant(rdram, cpd::kSettledBobPhase));
    field_set(rdram, p, cp::kState, kPreviewSettled);
    // The rig's height is not set here: it keeps this tick's stepped value until preview_settled
    // writes the bobbing height on the next tick.
    call_game(rdram, ctx, camera_set_offset, rig, 0.0f, kPreviewFocusRaise, 0.0f);
    call_game(rdram, ctx, camera_set_distance, rig, kPreviewSettledDistance);
    call_game(rdram, ctx, camera_set_yaw, rig, kPreviewSettledYaw);
}

// The reverse of preview_zoom_in over the same 60 ticks, sharing its tick counter. Only a settled
// view enters it, so the blend starts at 1 and falls to 0.5, which puts the focus halfway between
// the previous slot and the shown one.
void preview_zoom_out(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t rig) {
    field_set(rdram, p, cp::kDirection, cp::kDirectionNext);
    preview_set_f(rdram, p, cp::kHeight, preview_f(rdram, p, cp::kHeight) + preview_constant(rdram, cpd::kZoomOutHeightStep));
    preview_set_f(rdram, p, cp::kDistance, preview_f(rdram, p, cp::kDistance) - preview_constant(rdram, cpd::kZoomOutDistanceStep));
    preview_rig_height_distance(rdram, ctx, p, rig);
    const float blend = preview_f(rdram, p, cp::kBlend);
    preview_set_f(rdram, p, cp::kBlend, blend > 0.5f ? blend - preview_constant(rdram, cpd::kZoomOutBlendStep) : 0.5f);
    preview_set_f(rdram, p, cp::kAngle, preview_f(rdram, p, cp::kAngle) - preview_constant(rdram, cpd::kZoomOutAngleStep));
    call_game(rdram, ctx, camera_set_yaw, rig, preview_f(rdram, p, cp::kAngle));

    const int32_t ticks = field_get(rdram, p, cp::kZoomTicks) + 1;
    field_set(rdram, p, cp::kZoomTicks, ticks);
    if (ticks != cp::kZoomTickCount) return;
    // The rig itself follows on the next tick, from the parked state.
    field_set(rdram, p, cp::kZoomTicks, 0);
    field_set(rdram, p, cp::kState, kPreviewParked);
    preview_set_f(rdram, p, cp::kBlend, 0.5f);
    // Parking empties the queue, so no waiting car is carried into the next visit to the settled
    // view.
    field_set(rdram, p, cp::kQueueCount, 0);
    preview_set_f(rdram, p, cp::kAngle, preview_constant(rdram, cpd::kParkedAngle));
    preview_set_f(rdram, p, cp::kDistance, kPreviewParkedDistance);
    preview_set_f(rdram, p, cp::kHeight, kPreviewParkedHeight);
}

// While two or more cars are queued the slide runs at its first step and only the blend ends it,
// so that the waiting cars follow quickly; alone it eases along the step table.
void preview_slide(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t rig) {
    // Holds the settled yaw during the slide; only the blend moves here, and it carries the focus
    // from the previous slot to the shown one.
    call_game(rdram, ctx, camera_set_yaw, rig, kPreviewSettledYaw);
    const int32_t count = field_get(rdram, p, cp::kQueueCount);
    int32_t ticks = field_get(rdram, p, cp::kSlideTicks);
    float blend = preview_f(rdram, p, cp::kBlend);
    if (count >= 2) {
        blend = blend + preview_constant(rdram, cpd::kSlideSteps);
    } else {
        // Each table entry serves two ticks: ticks 0 and 1 read entry 0, ticks 58 and 59 read
        // entry 29. The slide ends once the count reaches 60, so a lone slide reads no further
        // than 30 floats.
        blend = blend + preview_constant(rdram, cpd::kSlideSteps + 4 * static_cast<uint32_t>(ticks / 2));
        ticks = ticks + 1;
    }
    preview_set_f(rdram, p, cp::kBlend, blend);
    field_set(rdram, p, cp::kSlideTicks, ticks);
    // A lone slide ends at 60 ticks even if its blend is still below 1. With cars waiting the tick
    // count stands still, so there the blend has to reach 1.
    if (ticks <= 59 && blend < 1.0f) return;

    field_set(rdram, p, cp::kSlideTicks, 0);
    // Entry 0 is the car that has just slid in. With nothing behind it the queue becomes empty and
    // the blend is set to exactly 1, which drops any overshoot of the last step.
    if (count == 1) {
        field_set(rdram, p, cp::kQueueCount, 0);
        preview_set_f(rdram, p, cp::kBlend, 1.0f);
        field_set(rdram, p, cp::kState, kPreviewSettled);
        return;
    }
    const int32_t left = count - 1;
    field_set(rdram, p, cp::kQueueCount, left);
    preview_set_f(rdram, p, cp::kBlend, 0.0f);
    // Moves the waiting cars down one place over the finished one. With a count of 3, left is 2
    // and entries 1 and 2 go to places 0 and 1; the highest entry read is count - 1, so the loop
    // stays inside the queue.
    for (int32_t i = 0; i < left; i++) {
        const uint32_t car = load_u32(rdram, p + cp::queue_car(i + 1));
        if (car != 0) store_u32(rdram, p + cp::queue_car(i), car);
        field_set(rdram, p, cp::queue_direction(i), field_get(rdram, p, cp::queue_direction(i + 1)));
    }
    call_game(rdram, ctx, car_preview_set_car, p, load_u32(rdram, p + cp::queue_car(0)), 0u);
    // The direction has to be stored before car_preview_start_slide, which takes it from this
    // field.
    field_set(rdram, p, cp::kDirection, field_get(rdram, p, cp::queue_direction(0)));
    call_game(rdram, ctx, car_preview_start_slide, p);
}

// Swings the camera height around kBobHeight by up to kBobAmplitude. The cosine takes twice the
// phase and the phase grows by a quarter of the frame time, so a full swing needs frame times
// adding up to 4 pi, about 12.6, whatever the frame rate. The height goes to the rig alone:
// kHeight keeps its settled value, from which a zoom out can start without a jump in its own sums.
void preview_settled(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t rig) {
    const float phase = preview_f(rdram, p, cp::kBobPhase);
    const float wave = call_game_f12(rdram, ctx, cos_f, 2.0f * phase);
    const float height = preview_constant(rdram, cpd::kBobHeight) + preview_constant(rdram, cpd::kBobAmplitude) * wave;
    call_game(rdram, ctx, camera_set_height, rig, height);
    preview_set_f(rdram, p, cp::kBobPhase, phase + load_f32(rdram, input_block::kLiveFrameSeconds) * 0.25f);
    call_game(rdram, ctx, camera_set_yaw, rig, kPreviewSettledYaw);
}

// Sends the stored pose to the rig on every tick. This is how the values left by car_preview_init
// or by the end of a zoom out reach the camera, since neither passes them on itself.
void preview_parked(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t rig) {
    call_game(rdram, ctx, camera_set_yaw, rig, kPreviewParkedYaw);
    preview_rig_height_distance(rdram, ctx, p, rig);
    preview_set_f(rdram, p, cp::kBlend, 0.5f);
}

// This list and the one below share no screen, so a screen asks for one zoom at most. A screen in
// neither leaves the view as it is, except 17, which car_preview_on_choice decides.
bool preview_zooms_in_on(int32_t screen) {
    switch (screen) {
    case 7: case 8: case 9: case 18: case 20: case 24: case 28: case 30: case 36: case 37: return true;
    default: return false;
    }
}
bool preview_zooms_out_on(int32_t screen) {
    switch (screen) {
    case 0: case 4: case 19: case 21: case 26: case 29: case 32: case 33: case 34: case 38: case 41: case 42: case 43:
        return true;
    default: return false;
    }
}

}  // namespace

void car_preview_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    // The camera getter is given the address of kRig and fills it in, so the rig can be read only
    // after this call.
    call_game(rdram, ctx, front_end_get_camera, p + cp::kRig);
    const uint32_t rig = load_u32(rdram, p + cp::kRig);
    preview_set_f(rdram, p, cp::kAngle, preview_constant(rdram, cpd::kStartAngle));
    preview_set_f(rdram, p, cp::kDistance, kPreviewParkedDistance);
    preview_set_f(rdram, p, cp::kHeight, kPreviewParkedHeight);
    field_set(rdram, p, cp::kState, kPreviewParked);

    const uint32_t track = load_u32(rdram, track_state::kAddress + track_state::kData);
    // Places the base pose at the head of the track's section list, then moves it 7 units along
    // the path. The order matters, as the advance works on the pose set just before.
    call_game(rdram, ctx, path_chain_pose_at, p + cp::kBase, load_u32(rdram, track + track_data::kSectionHead), 0u, 0.0f);
    call_game(rdram, ctx, path_chain_advance, p + cp::kBase, 7.0f);
    call_game(rdram, ctx, camera_set_target, rig, p + cp::kFocus);
    call_game(rdram, ctx, camera_set_offset, rig, 0.0f, kPreviewFocusRaise, 0.0f);

    preview_set_f(rdram, p, cp::kBlend, 0.5f);
    preview_set_f(rdram, p, cp::kBobPhase, 1.0f);
    for (uint32_t f : {cp::kShownSlot, cp::kZoomTicks, cp::kSlideTicks, cp::kQueueCount}) field_set(rdram, p, f, 0);
    field_set(rdram, p, cp::kDirection, cp::kDirectionNext);
    // With the flag clear, car_preview_update loads nothing until a car is asked for.
    store_u8(rdram, p + cp::kLoadPending, 0);
}

void car_preview_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint32_t rig = load_u32(rdram, p + cp::kRig);
    call_game(rdram, ctx, camera_set_target_height, rig, 0.8f);
    // The toggle is one global byte that flips on every update, whether or not a load is waiting.
    // The load runs before the state's step and does not depend on the state, so a model keeps
    // loading while the camera moves.
    const uint8_t toggle = load_u8(rdram, cpd::kFrameToggle) == 0 ? 1 : 0;
    store_u8(rdram, cpd::kFrameToggle, toggle);
    if (load_u8(rdram, p + cp::kLoadPending) != 0 && load_u32(rdram, p + cp::kCar) != 0 && toggle == 1) {
        call_game(rdram, ctx, car_preview_load_car, p);
    }
    switch (field_get(rdram, p, cp::kState)) {
    case kPreviewZoomIn: preview_zoom_in(rdram, ctx, p, rig); break;
    case kPreviewSlide: preview_slide(rdram, ctx, p, rig); break;
    case kPreviewZoomOut: preview_zoom_out(rdram, ctx, p, rig); break;
    case kPreviewSettled: preview_settled(rdram, ctx, p, rig); break;
    case kPreviewParked: preview_parked(rdram, ctx, p, rig); break;
    default: break;
    }
}

// The loader is resumable: each call does one stage, and the car record's word +0x0C names the car
// while its model is incomplete.
void car_preview_load_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint32_t record = car_record_at(static_cast<uint32_t>(field_get(rdram, p, cp::kShownSlot)));
    const uint32_t car = load_u32(rdram, p + cp::kCar);
    const uint32_t id = preview_car_id(rdram, ctx, car);
    store_u32(rdram, record + car_record::kRaceWordA, id);
    // The profiler's colour is saved here and put back after the load, so the mark covers the
    // loading stage alone.
    const uint32_t colour = call_game_u32(rdram, ctx, prof_current_color, kPreviewProfilerTrack);
    call_prof_mark(rdram, ctx, kPreviewProfilerTrack, 0, 0, 255, cpd::kLoadMarkLabel);
    const uint32_t done = call_game_u32(rdram, ctx, car_load, record, id, preview_car_option(rdram, ctx, car), 1u);
    call_game(rdram, ctx, prof_mark_word, kPreviewProfilerTrack, colour);
    // Any result other than 1 leaves the pending flag and the id in place, and the next stage runs
    // two updates later.
    if (done == 1) {
        store_u8(rdram, p + cp::kLoadPending, 0);
        store_s32(rdram, record + car_record::kRaceWordA, -1);
    }
}

// A zoom that is running finishes first: only a parked view zooms in and only a settled one out.
void car_preview_on_choice(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const int32_t screen = static_cast<int32_t>(arg_word(rdram, ctx, 1));
    if (screen > 43) return;
    bool zoom_in = preview_zooms_in_on(screen);
    bool zoom_out = preview_zooms_out_on(screen);
    // Screen 17 always asks for a zoom: in when a career is loaded, out when none is.
    if (screen == 17) {
        zoom_in = call_game_u32(rdram, ctx, career_is_loaded, kCareerState) != 0;
        zoom_out = !zoom_in;
    }
    // The state is read once, before either write. A choice made while the view is zooming or
    // sliding matches neither test and is not remembered, so it has no effect after the movement
    // ends.
    const int32_t state = field_get(rdram, p, cp::kState);
    if (zoom_in && state == kPreviewParked) field_set(rdram, p, cp::kState, kPreviewZoomIn);
    if (zoom_out && state == kPreviewSettled) field_set(rdram, p, cp::kState, kPreviewZoomOut);
}

void car_preview_get_state(uint8_t* rdram, CpuContext* ctx) {
    return_s32(ctx, field_get(rdram, arg_word(rdram, ctx, 0), cp::kState));
}

void car_preview_is_moving(uint8_t* rdram, CpuContext* ctx) {
    const int32_t state = field_get(rdram, arg_word(rdram, ctx, 0), cp::kState);
    // Any state but the two resting ones counts as moving, slides included.
    return_s32(ctx, state != kPreviewSettled && state != kPreviewParked ? 1 : 0);
}

void car_preview_set_variant(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    // The variant goes to the car record of the shown slot; the preview record itself is
    // unchanged.
    const uint32_t record = car_record_at(static_cast<uint32_t>(field_get(rdram, p, cp::kShownSlot)));
    call_game(rdram, ctx, car_select_variant, record, arg_word(rdram, ctx, 1));
}

namespace {
// No sizes are given, so build works each one out from the next listed address:
// car_preview_get_state spans 0x8005BFB8 to 0x8005BFC4, 12 bytes. A wrong address here would
// therefore also change the size of the function before it.
const GameFunction kCarPreviewFunctions[] = {
    {0x8005B5C0, car_preview_init},
    {0x8005B6B8, car_preview_update},
    {0x8005BFB8, car_preview_get_state},
    {0x8005BFC4, car_preview_is_moving},
    {0x8005BFEC, car_preview_set_variant},
    {0x8005C0E0, car_preview_on_choice},
    {0x8005C198, car_preview_load_car},
};
}  // namespace

FunctionList car_preview_functions() { return kCarPreviewFunctions; }

}  // namespace zrv::game
