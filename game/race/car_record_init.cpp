// The car record's initialisation: once per record at game start, then per race with the car placed
// on its grid slot, and the two drawing descriptors filled after each car load.
#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mtx_basic.h"
#include "game/kernel/vec3.h"
#include "game/race/car_functions.h"
#include "game/race/car_record.h"
#include "game/race/race_progress.h"

namespace zrv::game {

namespace {

namespace cr = car_record;
namespace wr = wheel_record;
namespace sd = shape_descriptor;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;

// A matrix row is four 4-byte floats, so row r starts at m + 16 * r, and row 3 at +48 holds the
// position.
constexpr uint32_t kInitMatrixRowBytes = 16;

// Calls fn once for each wheel, 0 to 3, with the WheelRecord address as its one argument.
void each_wheel(uint8_t* rdram, CpuContext* ctx, uint32_t car, recomp::recomp_func_t* fn) {
    for (uint32_t w = 0; w < wr::kCount; w++) call_game(rdram, ctx, fn, car_wheel(car, w));
}

// Both list pointers are the same two global words for every shape, each given as a list of length
// 1. Only the points, the table and their counts differ between shapes.
void fill_shape(uint8_t* rdram, uint32_t shape, uint32_t points, uint32_t count, uint32_t table, uint32_t entries) {
    store_u32(rdram, shape + sd::kPoints, points);
    store_u32(rdram, shape + sd::kPointCount, count);
    store_u32(rdram, shape + sd::kTable, table);
    store_u32(rdram, shape + sd::kTableEntries, entries);
    store_u32(rdram, shape + sd::kListA, car_data::kShapeListA);
    store_u32(rdram, shape + sd::kListALength, 1);
    store_u32(rdram, shape + sd::kListB, car_data::kShapeListB);
    store_u32(rdram, shape + sd::kListBLength, 1);
}

}  // namespace

// Wheel back pointers are written here only, so they hold for the whole run; the rest of the
// record (the model pointer of an earlier race among it) is left as it is.
void car_record_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, mtx_identity, car + cr::kMatrix);
    call_game(rdram, ctx, mtx_identity, car + cr::kDrawMatrix);
    call_game(rdram, ctx, mtx_identity, car + cr::kPrevMatrix);
    for (uint32_t w = 0; w < wr::kCount; w++) {
        const uint32_t wheel = car_wheel(car, w);
        store_u32(rdram, wheel + wr::kOwner, car);
        call_game(rdram, ctx, mtx_identity, wheel + wr::kMatrix);
    }
    // Clears bit 0 alone; the other bits of the byte keep their values.
    const uint32_t flags = car + cr::kGearboxFlags;
    recomp::store_u8(rdram, flags, recomp::load_u8(rdram, flags) & static_cast<uint8_t>(~cr::kManualGearbox));
    store_u32(rdram, car + cr::kLoading, 0);
}

// Resets the three skid words but leaves the edge points and the skid node alone, so it can also
// run outside the race reset, as car_update_pose does for a car off the surface.
void wheel_clear_skid_state(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t wheel = arg_word(rdram, ctx, 0);
    store_u32(rdram, wheel + wr::kSkidLevel, 0);
    store_u32(rdram, wheel + wr::kMarkIntensity, 0);
    store_u32(rdram, wheel + wr::kStretchCountdown, 0);
}

void wheel_race_reset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t wheel = arg_word(rdram, ctx, 0);
    // Steps by words from 0x40 to 0x6C, twelve in all, which covers the four Vec3 edge points; an
    // all-zero word is also 0.0f.
    for (uint32_t at = wr::kSkidEdges; at < wr::kSkidEdgesEnd; at += 4) store_u32(rdram, wheel + at, 0);
    store_u32(rdram, wheel + wr::kSkidNode, 0);
    call_game(rdram, ctx, wheel_clear_skid_state, wheel);
}

// Rows: up (0, 0, 1); forward horizontal and ahead of the line from A to B; left from A towards B;
// the position 2.0 behind the middle of AB. The rows' fourth components stay as they are.
void car_place_on_grid(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const uint32_t slot = arg_word(rdram, ctx, 1);
    // An entry is point A followed by point B 12 bytes on; slot 2, for example, starts 48 bytes
    // into the grid. The slot is not range-checked here, so it must be 0 to 7.
    const uint32_t a = load_u32(rdram, car_data::kTrackState) + car_data::kTrackGrid + slot * car_data::kGridEntryBytes;
    const uint32_t b = a + 12;
    const uint32_t row0 = m, row1 = m + kInitMatrixRowBytes, row2 = m + 2 * kInitMatrixRowBytes, row3 = m + 3 * kInitMatrixRowBytes;
    store_vec3(rdram, row2, {0.0f, 0.0f, 1.0f});
    // This left row is provisional: it may slope and has the length of AB. A and B must differ
    // horizontally, or the cross product below has no direction.
    call_game(rdram, ctx, vec3_sub, row1, b, a);
    // Crossing with the vertical up row drops any height difference: B - A = (0, 4, 1) gives (4,
    // 0, 0), which normalises to (1, 0, 0).
    call_game(rdram, ctx, vec3_cross, row0, row1, row2);
    call_game(rdram, ctx, vec3_normalize_in_place, row0);
    // Left is rebuilt from up and forward, so it becomes horizontal and square to both even where
    // A and B lie at different heights; here it becomes (0, 1, 0).
    call_game(rdram, ctx, vec3_cross, row1, row2, row0);
    call_game(rdram, ctx, vec3_normalize_in_place, row1);
    call_game(rdram, ctx, vec3_midpoint, row3, a, b);
    // Forward must already have unit length, or the step back would not be 2.0.
    call_game(rdram, ctx, vec3_add_scaled_in_place, row3, row0, -2.0f);
}

// Needs the new matrix in place. With the previous matrix equal to it, the next displacement is
// measured from the grid position and not from where the car last stood.
void car_reset_motion_history(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    store_u32(rdram, car + cr::kPathNode, 0);
    call_game(rdram, ctx, mtx_copy, car + cr::kPrevMatrix, car + cr::kMatrix);
    each_wheel(rdram, ctx, car, wheel_clear_skid_state);
}

void car_init_body_state(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    // Turns the spec pointer back into a table index: byte offset divided by entry size. The spec
    // word must therefore already point at an entry of the table.
    const int32_t spec_index =
        static_cast<int32_t>(load_u32(rdram, car + cr::kSpec) - car_data::kCarSpecs) / static_cast<int32_t>(car_data::kCarSpecBytes);
    call_game(rdram, ctx, car_dynamics_init, car + cr::kBody, car + cr::kMatrix, spec_index);
}

// The placement comes first because the motion history and the body state both start from the
// matrix it writes. The grid slot must have been stored beforehand.
void car_race_place(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, car_place_on_grid, car + cr::kMatrix, load_u32(rdram, car + cr::kGridSlot));
    call_game(rdram, ctx, car_reset_motion_history, car);
    call_game(rdram, ctx, surface_tracker_init, car + cr::kTracker);
    call_game(rdram, ctx, car_init_body_state, car);
}

void car_race_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, car_race_place, car);
    call_game(rdram, ctx, car_progress_init, car);
    // The switches are stored directly, not through their setters, so no appearance change is
    // marked; the appearance counter and its seen value both start at 0.
    for (uint32_t field : {cr::kAppearanceCounter, cr::kAppearanceSeen, cr::kLights, cr::kFlashCounter, cr::kLampLevel,
                           cr::kDisplayFlag, cr::kAiDriven}) {
        store_u32(rdram, car + field, 0);
    }
    store_f32(rdram, car + cr::kSpinAngle, 0.0f);
    store_f32(rdram, car + cr::kSteerAngle, 0.0f);
    // car_update_velocity divides by this radius to get the wheel spin, so it must be set before
    // the first motion step.
    store_f32(rdram, car + cr::kWheelRadius, recomp::load_f32(rdram, car_data::kWheelRadius));
    // Repeats the skid clearing already done during placement, and adds the edge points and the
    // skid node.
    each_wheel(rdram, ctx, car, wheel_race_reset);
    recomp::store_s32(rdram, car + cr::kRaceWordA, -1);
    store_u32(rdram, car + cr::kRaceWordB, 0);
    store_u32(rdram, car + cr::kDrawWord, 255);
    store_u32(rdram, car + cr::kParticlePhase, 0);
    store_u32(rdram, car + cr::kParticleSet, 0);
    // car_update_velocity only ever raises the top speed, so without this the value of an earlier
    // race would carry over.
    store_f32(rdram, car + cr::kTopSpeed, 0.0f);
}

// The value is the grid slot that car_race_place reads, so a call after the placement has no
// effect until the car is placed again.
void car_set_setup_value(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, arg_word(rdram, ctx, 0) + cr::kGridSlot, arg_word(rdram, ctx, 1));
}

// The descriptors and the two reference words hold absolute addresses inside this same record, so
// they are valid only for the car they were filled for.
void car_struct_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    fill_shape(rdram, car + cr::kFootprintShape, car + cr::kFootprint, cr::kFootprintPoints, car_data::kFootprintTable,
               car_data::kFootprintTableEntries);
    store_u32(rdram, car + cr::kFootprintRef, car + cr::kFootprintShape);
    fill_shape(rdram, car + cr::kOutlineShape, car + cr::kShadowOutline, cr::kShadowPointCount, car_data::kOutlineTable,
               car_data::kOutlineTableEntries);
    store_u32(rdram, car + cr::kOutlineRef, car + cr::kOutlineShape);
    // These words are shared by the shapes of all cars, so each call clears them again for every
    // car.
    store_u32(rdram, car_data::kShapeListB, 0);
    store_u32(rdram, car_data::kShapeListA, 0);
}

}  // namespace zrv::game
