// A car's rigid body at race set-up: placed at its grid pose, the state cleared, the physical
// parameters taken from the car's entry of the parameter table, inverse mass and inertia and the engine
// curve derived, every wheel put on the ground found under the body, the wall-edge ring emptied.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_records.h"
#include "game/kernel/angle_functions.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/vec2.h"
#include "game/race/car_control.h"
#include "game/race/car_functions.h"
#include "game/race/debug_text.h"
#include "game/race/ground_slots.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace {

namespace cb = car_body;
namespace cpar = car_params;
using recomp::load_f32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;

constexpr float kSetupWheelInertia = 7.0f;
// Slots 0 to 3 belong to the wheels and slot 4 to the body's centre, so this value is also the
// bound of the loop that copies the centre's ground to the wheels.
constexpr uint32_t kSetupCentreSlot = 4;
constexpr uint32_t kSetupStateWordsCleared = 20;   // the CarState and the four words behind it
constexpr uint32_t kSetupGroundRecordsFrom = 0x0C8;  // hit points, travel and normals, to +0x134
// Exclusive end: the last word cleared is the one at 0x134, 28 words in all.
constexpr uint32_t kSetupGroundRecordsEnd = 0x138;
// A byte offset inside a ring slot, not a count: the marks are the words at +0x28 and +0x2C.
constexpr uint32_t kSetupWallEdgeWords = 0x28;     // the two words of a ring slot that mark it unused
constexpr uint32_t kSetupWheelRowBytes = 12;

recomp::CappedWarning warn_setup_no_ground(8);

// Moves the raw 32 bits with no conversion, so it serves floats and integers alike.
void setup_copy_word(uint8_t* rdram, uint32_t dst, uint32_t src) { store_u32(rdram, dst, load_u32(rdram, src)); }

// A centre over no collision triangle leaves the centre slot empty (whatever an earlier race left
// there included), so that the wheels copied from it have no ground rather than a stale triangle.
void setup_clear_centre_slot(uint8_t* rdram, uint32_t body) {
    // Each of these fields is an array with one word per slot, so the centre's entry lies 16 bytes
    // in.
    for (uint32_t field : {cb::kSlotTriangles, cb::kSlotSections, cb::kSlotVertex0, cb::kSlotVertex1, cb::kSlotVertex2}) {
        store_u32(rdram, body + field + 4 * kSetupCentreSlot, 0);
    }
    for (uint32_t k = 0; k < cb::kSlotPlaneBytes; k += 4) store_u32(rdram, body + cb::kSlotPlanes + cb::kSlotPlaneBytes * kSetupCentreSlot + k, 0);
    // The body is embedded in the car record; taking its offset off again prints the record's
    // address, the one the step's messages show.
    warn_setup_no_ground("[corrida] carro %08x largou fora da malha de colisao: as rodas ficam sem chao\n", body - car_record::kBody);
}

// The word must not be zero, or the result is infinite. A mass of 4 gives 0.25.
float setup_reciprocal(const uint8_t* rdram, uint32_t addr) { return 1.0f / load_f32(rdram, addr); }

// Spec 27 driven by the profile with the bonus name becomes spec 35; only car 0 asks.
int32_t setup_apply_name_rule(uint8_t* rdram, CpuContext* ctx, int32_t spec) {
    call_game(rdram, ctx, career_get_name, kCareerState);
    // The name's address has to be taken now, because the comparison below leaves its own result
    // in the same place.
    const uint32_t name = result_u32(ctx);
    if (spec == cpar::kNameBonusSpec) {
        call_game(rdram, ctx, str_compare, name, cpar::kBonusName);
        // Zero means the two strings are equal.
        if (result_s32(ctx) == 0) {
            recomp::store_s32(rdram, steering_data::kNameBonusCarFlag, 1);
            return cpar::kBonusSpec;
        }
    }
    debug_print_text(rdram, ctx, "dinamica: nome do perfil '%s'", 2, [&] { set_arg(rdram, ctx, 1, name); });
    // Reached for any other spec as well as for another name, so a flag set in an earlier race
    // does not survive car 0's set-up.
    recomp::store_s32(rdram, steering_data::kNameBonusCarFlag, 0);
    return spec;
}

// Wheel w's attachment point: ahead of (front) or behind (rear) the centre, to the left for even wheels.
void setup_set_attachment(uint8_t* rdram, uint32_t body, uint32_t w) {
    const uint32_t geometry = body + cb::kAxleGeometry;
    const bool front = w < 2;
    const float x = load_f32(rdram, geometry + (front ? 0x00u : 0x04u));
    const float half_track = load_f32(rdram, geometry + (front ? 0x08u : 0x0Cu));
    const float z = load_f32(rdram, geometry + (front ? 0x10u : 0x14u));
    // The table holds the rear distance without its sign, which is applied here: wheel 0 gets {x,
    // half_track, z} and wheel 3 gets {-x, -half_track, z}. The axle geometry must already be in
    // the body.
    store_vec3(rdram, body + cb::kWheelAttachments + kSetupWheelRowBytes * w,
               {front ? x : -x, (w % 2 == 0) ? half_track : -half_track, z});
}

}  // namespace

// The order matters: the name rule settles the spec before the table entry is chosen, the state is
// cleared before the pose is written, and the pose is written before the ground search that starts
// from the body.
void car_dynamics_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0), m = arg_word(rdram, ctx, 1);
    int32_t spec = arg_s32(rdram, ctx, 2);
    GameStackFrame frame(ctx, outgoing_area_size(4) + 16);
    // The 16 local bytes lie above the outgoing argument area, which the called functions may
    // overwrite; the heading uses the first eight.
    const uint32_t forward = frame.at(outgoing_area_size(4));

    debug_print_text(rdram, ctx, "dinamica: carro de especificacao %d", 2,
                     [&] { set_arg(rdram, ctx, 1, static_cast<uint32_t>(spec)); });
    // Car 0 is recognised by the address of its body.
    if (body == car_record_at(0) + car_record::kBody) spec = setup_apply_name_rule(rdram, ctx, spec);

    for (uint32_t k = kSetupGroundRecordsFrom; k < kSetupGroundRecordsEnd; k += 4) store_u32(rdram, body + k, 0);
    // The state sits at the very start of the body, so this has to run before the position and yaw
    // are stored or it would wipe them.
    for (uint32_t k = 0; k < kSetupStateWordsCleared; k++) store_u32(rdram, body + 4 * k, 0);

    const Vec3 position = load_vec3(rdram, m + mtx_elem(3, 0));
    // Row 3 of the matrix is its translation; the car is set above that point by the grid height,
    // along z.
    store_vec3(rdram, body + cb::kPosition, {position.x, position.y, position.z + load_f32(rdram, cpar::kGridHeight)});
    // The car starts level even if the grid matrix is tilted; only its heading is taken over.
    store_f32(rdram, car_state::at(body, car_state::kRoll), 0.0f);
    store_f32(rdram, car_state::at(body, car_state::kPitch), 0.0f);
    // Passing the matrix itself reads the x and y of row 0, the car's forward axis, and leaves out
    // its z.
    call_game(rdram, ctx, vec2_normalize, forward, m);
    const Vec2 heading = load_vec2(rdram, forward);
    set_arg_f12(ctx, heading.x);
    set_arg_f14(ctx, heading.y);
    atan2_by_table(rdram, ctx);
    // This matches body_matrix_from_state, which at zero pitch builds row 0 as (cos yaw, sin yaw,
    // 0): a heading of (0, 1) is a quarter turn.
    store_f32(rdram, car_state::at(body, car_state::kYaw), result_float(ctx));

    // The index is not range-checked, so the caller must pass a spec that has an entry.
    const uint32_t entry = cpar::kTable + cpar::kEntryBytes * static_cast<uint32_t>(spec);
    // The attachment points are computed from this copy, so it comes before them.
    for (uint32_t k = 0; k < 6; k++) setup_copy_word(rdram, body + cb::kAxleGeometry + 4 * k, entry + cpar::kAxleGeometry + 4 * k);
    for (uint32_t w = 0; w < 4; w++) {
        // Spring and damper rates are neighbouring words, one pair per axle: wheels 0 and 1 take
        // the front pair, 2 and 3 the rear.
        const uint32_t rates = entry + (w < 2 ? cpar::kFrontSpring : cpar::kRearSpring);
        setup_copy_word(rdram, body + cb::kSpringRates + 4 * w, rates);
        setup_copy_word(rdram, body + cb::kDamperRates + 4 * w, rates + 4);
        recomp::store_u8(rdram, body + cb::kWheelLoaded + w, 0);
        // Radius, stiffness and the set-up value come from fixed addresses outside the entry, so
        // they are the same for every spec.
        setup_copy_word(rdram, body + cb::kWheelRadii + 4 * w, cpar::kWheelRadius);
        setup_copy_word(rdram, body + cb::kLongStiffness + 4 * w, cpar::kLongStiffness);
        setup_copy_word(rdram, body + cb::kSetupValues + 4 * w, cpar::kWheelSetupValue);
        store_f32(rdram, body + cb::kBrakeTorques + 4 * w, 0.0f);
        store_f32(rdram, body + cb::kDriveTorques + 4 * w, 0.0f);
        store_f32(rdram, body + cb::kWheelAngles + 4 * w, 0.0f);
    }
    store_f32(rdram, body + cb::kWheelInertia, kSetupWheelInertia);
    setup_copy_word(rdram, body + cb::kEngineInertia, cpar::kEngineInertia);
    setup_copy_word(rdram, body + cb::kDrivelineInertia, cpar::kDrivelineInertia);
    for (uint32_t w = 0; w < 4; w++) setup_set_attachment(rdram, body, w);

    setup_copy_word(rdram, body + cb::kMass, entry + cpar::kMass);
    store_f32(rdram, body + cb::kInverseMass, setup_reciprocal(rdram, entry + cpar::kMass));
    // The matrix is 4x4 but only the first three diagonal elements are filled afterwards; the last
    // one stays zero.
    for (uint32_t k = 0; k < 16; k++) store_f32(rdram, body + cb::kInverseInertia + 4 * k, 0.0f);
    for (uint32_t k = 0; k < 3; k++) {
        store_f32(rdram, body + cb::kInverseInertia + mtx_elem(k, k), setup_reciprocal(rdram, entry + cpar::kInertia + 4 * k));
    }
    // The same value as element (2, 2) of the matrix, kept apart as a single word.
    store_f32(rdram, body + cb::kInverseYawInertia, setup_reciprocal(rdram, entry + cpar::kInertia + 8));

    store_f32(rdram, body + cb::kSteerAngle, 0.0f);
    setup_copy_word(rdram, body + cb::kSetupWord, cpar::kBodySetupValue);
    setup_copy_word(rdram, body + cb::kSideDrag, entry + cpar::kSideDrag);
    setup_copy_word(rdram, body + cb::kFrontDownforce, entry + cpar::kDownforce);
    setup_copy_word(rdram, body + cb::kRearDownforce, entry + cpar::kDownforce + 4);
    setup_copy_word(rdram, body + cb::kSurfaceDrag, entry + cpar::kSurfaceDrag);
    // The table holds this count as an integer and the body as a float, so a raw word copy would
    // give a wrong number.
    store_f32(rdram, body + cb::kGearCount, static_cast<float>(recomp::load_s32(rdram, entry + cpar::kGearCount)));
    setup_copy_word(rdram, body + cb::kFinalDrive, entry + cpar::kFinalDrive);
    for (uint32_t k = 0; k < 7; k++) setup_copy_word(rdram, body + cb::kGearRatios + 4 * k, entry + cpar::kGearRatios + 4 * k);
    for (uint32_t k = 0; k < 6; k++) setup_copy_word(rdram, body + cb::kUpshiftThresholds + 4 * k, entry + cpar::kUpshifts + 4 * k);
    const float a = load_f32(rdram, entry + cpar::kEngineCurve), b = load_f32(rdram, entry + cpar::kEngineCurve + 4);
    // Each coefficient is the one before divided by b, the last with its sign turned: a = 8 and b
    // = 2 give 4, 2 and -1. b must not be zero.
    store_f32(rdram, body + cb::kTorqueCurve, a / b);
    store_f32(rdram, body + cb::kTorqueCurve + 4, a / (b * b));
    store_f32(rdram, body + cb::kTorqueCurve + 8, -a / (b * b * b));

    // Every wheel starts on the ground found under the centre.
    call_game(rdram, ctx, ground_find_triangle, body, kSetupCentreSlot);
    // Must come before the copy below, which would otherwise spread the old triangle to all four
    // wheels.
    if (result_u32(ctx) == 0) setup_clear_centre_slot(rdram, body);
    for (uint32_t slot = 0; slot < kSetupCentreSlot; slot++) {
        for (uint32_t field : {cb::kSlotTriangles, cb::kSlotSections, cb::kSlotVertex0, cb::kSlotVertex1, cb::kSlotVertex2}) {
            setup_copy_word(rdram, body + field + 4 * slot, body + field + 4 * kSetupCentreSlot);
        }
        for (uint32_t k = 0; k < cb::kSlotPlaneBytes; k += 4) {
            setup_copy_word(rdram, body + cb::kSlotPlanes + cb::kSlotPlaneBytes * slot + k,
                      body + cb::kSlotPlanes + cb::kSlotPlaneBytes * kSetupCentreSlot + k);
        }
    }

    for (int32_t k = 0; k < cb::kWallSlots; k++) {
        const uint32_t slot = body + cb::kWalls + cb::kWallBytes * static_cast<uint32_t>(k);
        // Both words are set to -1 in every slot, so no edge from an earlier race is taken for a
        // live one.
        recomp::store_s32(rdram, slot + kSetupWallEdgeWords, -1);
        recomp::store_s32(rdram, slot + kSetupWallEdgeWords + 4, -1);
    }
    // Equal first and end indices make the ring empty.
    recomp::store_s32(rdram, body + cb::kWallFirst, 0);
    recomp::store_s32(rdram, body + cb::kWallEnd, 0);

    recomp::store_s32(rdram, body + cb::kGear, 0);
    store_f32(rdram, body + cb::kNeutralRatio, 0.0f);
    setup_copy_word(rdram, body + cb::kAxleGrips, entry + cpar::kGrips);
    setup_copy_word(rdram, body + cb::kAxleGrips + 4, entry + cpar::kGrips + 4);
    setup_copy_word(rdram, body + cb::kMaxSteerAngle, entry + cpar::kMaxSteer);
    setup_copy_word(rdram, body + cb::kBrakeFactors, entry + cpar::kBrakeFactors);
    setup_copy_word(rdram, body + cb::kBrakeFactors + 4, entry + cpar::kBrakeFactors + 4);
    recomp::store_u8(rdram, body + cb::kGearboxFlags, 0);
    store_f32(rdram, body + cb::kEngineSpeed, 0.0f);
}

}  // namespace zrv::game
