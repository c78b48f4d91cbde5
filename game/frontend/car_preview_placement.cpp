// Where the showroom's three cars and the camera's focus stand on the path each tick. The cars keep
// 20 units apart around the base point; the focus blends from the previous car's place to the shown
// car's; the whole group drifts slowly forward except on the screen that shows the chosen car alone.
#include "game/call_args.h"
#include "game/frontend/car_preview.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/record_fields.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/path_records.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/module_lists.h"
#include "game/race/car_record.h"

namespace zrv::game {

namespace cp = car_preview;

namespace {

constexpr int32_t kPlacementStillScreen = 24;
constexpr float kPlacementDrift = 0.25f;
constexpr float kPlacementSteerScale = 16.0f;
// Row 1 of the car's matrix as it stood before this tick's step.
constexpr uint32_t kPlacementPrevLeft = car_record::kPrevMatrix + (car_record::kLeft - car_record::kMatrix);

// Distances along the path from the base point F0 of followers F1, F2 and F3 (the focus).
struct PlacementOffsets {
    float f1, f2, f3;
};

bool placement_offsets(int32_t shown, bool next, float b, PlacementOffsets& out) {
    switch (shown) {
    case 0: out = {20.0f, -20.0f, next ? 20.0f * b - 20.0f : 20.0f - 20.0f * b}; return true;
    case 1: out = {20.0f, 40.0f, next ? 20.0f * b : 40.0f - 20.0f * b}; return true;
    case 2: out = {-40.0f, -20.0f, next ? 20.0f * b - 40.0f : -20.0f * b}; return true;
    default: return false;
    }
}

void placement_copy_follower(uint8_t* rdram, uint32_t dst, uint32_t src) {
    for (uint32_t w = 0; w < cp::kFollowerBytes; w += 4) recomp::store_u32(rdram, dst + w, recomp::load_u32(rdram, src + w));
}

}  // namespace

void car_preview_place_cars(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint32_t base = p + cp::kBase;
    if (recomp::load_s32(rdram, frontend_words::kCurrentScreenId) != kPlacementStillScreen) {
        call_game(rdram, ctx, path_chain_advance, base, kPlacementDrift);
    }
    for (int32_t f = 1; f <= cp::kSlots; f++) placement_copy_follower(rdram, p + cp::follower(f), base);

    PlacementOffsets o{};
    const bool next = field_get(rdram, p, cp::kDirection) == cp::kDirectionNext;
    if (placement_offsets(field_get(rdram, p, cp::kShownSlot), next, recomp::load_f32(rdram, p + cp::kBlend), o)) {
        call_game(rdram, ctx, path_chain_advance, p + cp::follower(1), o.f1);
        call_game(rdram, ctx, path_chain_advance, p + cp::follower(2), o.f2);
        call_game(rdram, ctx, path_chain_advance, p + cp::kFocus, o.f3);
    }

    // Each car faces along its follower with its own up row; the front wheels turn by how much the
    // heading changed since the last tick.
    for (int32_t i = 0; i < cp::kSlots; i++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        const uint32_t follower = p + cp::follower(i);
        call_game(rdram, ctx, mtx_orient_along, car + car_record::kMatrix, car + car_record::kUp, follower);
        store_vec3(rdram, car + car_record::kPosition, load_vec3(rdram, follower + path_pose::position));
        call_game(rdram, ctx, vec3_dot, car + kPlacementPrevLeft, car + car_record::kForward);
        recomp::store_f32(rdram, car + car_record::kSteerAngle, kPlacementSteerScale * result_float(ctx));
    }
}

namespace {
const GameFunction kCarPreviewPlacementFunctions[] = {
    {0x8005BB74, car_preview_place_cars},
};
}  // namespace

FunctionList car_preview_placement_functions() { return kCarPreviewPlacementFunctions; }

}  // namespace zrv::game
