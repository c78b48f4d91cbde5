// Lamp markers and the projection of single points. The glow of a lamp is drawn two frames later
// from the frame on screen, so each marker is a small fill in a colour whose coverage bit tells the
// glow which of its pixels the rest of the scene covered.
#include "game/render/lamp_markers.h"

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/module_lists.h"
#include "game/race/car_record.h"
#include "game/render/car_draw_words.h"
#include "game/render/display_list_format.h"
#include "game/render/glow_record.h"
#include "game/render/ordering_chains.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace gr = glow_record;
namespace vp = view_pass;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;

namespace {

// Equal to 2048 pixels either way from the origin.
constexpr float kProjectedLimit = 8192.0f;  // quarter pixels
// One thirty-second. An intensity has to exceed it for a marker to be drawn.
constexpr float kMarkerThreshold = 0.03125f;
constexpr uint32_t kLampCount = 4;

// The car model's lamp points (lamps 0 and 2) and the half spacing of each pair.
namespace car_lamps {
// The point and spacing offsets apply to the car's model; kPositions and the two switches apply to
// the car record itself.
constexpr uint32_t kFrontPoint = 0x5C;
constexpr uint32_t kFrontHalfSpacing = 0x6C;
constexpr uint32_t kRearPoint = 0x44;
constexpr uint32_t kRearHalfSpacing = 0x54;
constexpr uint32_t kPositions = 0x9C8;  // four Vec3 in the car record
constexpr uint32_t kPositionBytes = 12;
// Either switch being nonzero adds lamps 2 and 3; lamps 0 and 1 do not depend on them.
constexpr uint32_t kSwitchA = car_record::kFlashCounter;
constexpr uint32_t kSwitchB = car_record::kLights;
}  // namespace car_lamps

// Points close to the camera plane project very far out. The limit keeps their later conversion to
// integers in range; -9000 becomes -8192.
float clamp_projected(float v) { return v < -kProjectedLimit ? -kProjectedLimit : v > kProjectedLimit ? kProjectedLimit : v; }

// Value of the ramp at depth w: flat beyond both ends, linear between them.
float ramp_at(const uint8_t* rdram, uint32_t ramp, float w) {
    const float a = load_f32(rdram, ramp + gr::kRampNearValue), n = load_f32(rdram, ramp + gr::kRampNearDepth);
    const float b = load_f32(rdram, ramp + gr::kRampFarValue), f = load_f32(rdram, ramp + gr::kRampFarDepth);
    if (w > f) return b;
    if (w < n) return a;
    // With 10 at depth 100 and 2 at depth 300, depth 200 gives 10 + 0.5 * (2 - 10) = 6.
    return a + (w - n) / (f - n) * (b - a);
}

recomp::CappedWarning warn_lamp_slot(2);

// Packs whole pixels into quarter-pixel fields with a zero fraction: (100, 50) gives 0x1900C8. The
// masks keep each coordinate modulo 1024.
uint32_t marker_corner(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(x) & 0x3FF) << 14 | (static_cast<uint32_t>(y) & 0x3FF) << 2;
}

uint32_t lamp_position(uint32_t car, uint32_t lamp) { return car + car_lamps::kPositions + car_lamps::kPositionBytes * lamp; }

// Lamp 2k at the model's point, lamp 2k + 1 beside it along the car's second axis.
void place_lamp_pair(uint8_t* rdram, CpuContext* ctx, uint32_t car, uint32_t first, uint32_t point, uint32_t half_spacing) {
    call_game(rdram, ctx, mtx_transform_point, lamp_position(car, first), point, car + car_record::kMatrix);
    // Starts from the position the call above has just stored, so the order matters. The spacing
    // is doubled because the model holds half the distance between the two lamps.
    call_game(rdram, ctx, vec3_add_scaled, lamp_position(car, first + 1), lamp_position(car, first), car + car_record::kLeft,
              2.0f * load_f32(rdram, half_spacing));
}

}  // namespace

// Multiplies the point as a row vector by the view-projection matrix, divides by w and maps the
// result through the viewport. It stores x, y and w at out + 0, 4 and 8 whether or not the point
// is visible, and returns the visibility as 1 or 0.
void project_point(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t out = arg_word(rdram, ctx, 0);
    const Vec3 p = load_vec3(rdram, arg_word(rdram, ctx, 1));
    const uint32_t m = vp::kViewProjMatrix;
    const auto column = [&](unsigned c) {
        return p.x * load_f32(rdram, m + mtx_elem(0, c)) + p.y * load_f32(rdram, m + mtx_elem(1, c)) +
               p.z * load_f32(rdram, m + mtx_elem(2, c)) + load_f32(rdram, m + mtx_elem(3, c));
    };
    const float x = column(0), y = column(1);
    float w = column(3);
    const float lower = load_f32(rdram, glow_data::kProjectWGuard), upper = load_f32(rdram, glow_data::kProjectWGuard + 4);
    // Moves a w inside the guard band to the bound on its own side, so the division below stays
    // bounded. A w of exactly 0 goes to the upper bound, and the caller gets the adjusted value.
    if (w > lower && w < upper) w = w < 0.0f ? lower : upper;
    store_f32(rdram, out + 8, w);
    const float inverse = 1.0f / w;
    const float xn = x * inverse, yn = y * inverse;
    // The sign test is needed because a point behind the camera can still divide into range: x =
    // -5 with w = -10 gives 0.5. A NaN coordinate fails the comparisons and counts as not visible.
    const bool visible = !(inverse < 0.0f) && xn >= -1.0f && xn <= 1.0f && yn >= -1.0f && yn <= 1.0f;
    const uint32_t viewport = load_u32(rdram, vp::kDrawViewport);
    // The viewport holds signed 16-bit scales at 0x0 and 0x2 and centres at 0x8 and 0xA. Scale 640
    // and centre 640 put xn = 0.5 at 960 quarter pixels, which is pixel 240.
    const float sx = xn * static_cast<float>(load_s16(rdram, viewport + 0x0)) + static_cast<float>(load_s16(rdram, viewport + 0x8));
    const float sy = yn * static_cast<float>(load_s16(rdram, viewport + 0x2)) + static_cast<float>(load_s16(rdram, viewport + 0xA));
    store_f32(rdram, out + 0, clamp_projected(sx));
    store_f32(rdram, out + 4, clamp_projected(sy));
    return_s32(ctx, visible ? 1 : 0);
}

void draw_lamp_marker(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t glow = arg_word(rdram, ctx, 0);
    const uint32_t chain_tail = arg_word(rdram, ctx, 1);
    const uint32_t position = arg_word(rdram, ctx, 2);
    const float weight = load_f32(rdram, glow + gr::kWeight);
    // Leaves before anything is written, so the record keeps its earlier marker fields.
    if (load_u32(rdram, glow_data::kGlowSwitch) == 0 || weight == 0.0f) return;

    // The extra 16 bytes hold a temporary Vec3, placed above the outgoing area so that the
    // arguments of the calls do not overlap it.
    GameStackFrame frame(ctx, outgoing_area_size(4) + 16);
    uint32_t point = position;
    // In mode 0 the position is made relative to the camera before projection; in other modes it
    // is projected as given.
    if (load_s32(rdram, glow + gr::kPositionMode) == 0) {
        point = frame.at(outgoing_area_size(4));
        const uint32_t camera = load_u32(rdram, vp::kDrawCamera);
        call_game(rdram, ctx, vec3_sub, point, position, camera + camera::kPosition);
    }
    call_game(rdram, ctx, project_point, glow + gr::kProjected, point);
    const bool visible = result_s32(ctx) != 0;
    store_s32(rdram, glow + gr::kMarker, trunc_to_s32(load_f32(rdram, glow + gr::kProjected)));
    store_s32(rdram, glow + gr::kMarker + 4, trunc_to_s32(load_f32(rdram, glow + gr::kProjected + 4)));

    const float w = load_f32(rdram, glow + gr::kProjectedW);
    store_f32(rdram, glow + gr::kSize, ramp_at(rdram, glow + gr::kSizeRamp, w) * load_f32(rdram, glow + gr::kSizeFactor));
    // Cleared before the exits below, so a nonzero value after them means that this call emitted a
    // marker.
    store_u32(rdram, glow + gr::kMarkerPending, 0);
    const float intensity = ramp_at(rdram, glow + gr::kIntensityRamp, w) * weight;
    store_f32(rdram, glow + gr::kIntensity, intensity);
    // Written as a negated comparison so that a NaN intensity is rejected too. A ramp value of 0.5
    // with weight 0.05 gives 0.025 and draws nothing.
    if (!visible || !(intensity > kMarkerThreshold)) {
        store_u32(rdram, glow + gr::kMarkerDrawn, 0);
        return;
    }
    call_game(rdram, ctx, dl_alloc_words, 2u);
    const uint32_t commands = result_u32(ctx);
    if (commands != 0) call_game(rdram, ctx, ot_append_state, chain_tail, glow_data::kMarkerStateBlock, commands, 0u);
    // The test on commands comes first: with no block, ot_append_state was not called and the
    // result register would still hold the allocator's answer.
    if (commands == 0 || result_u32(ctx) == 0) {
        // The block area is full: the marker is not drawn this frame.
        store_u32(rdram, glow + gr::kMarkerDrawn, 0);
        return;
    }
    store_u32(rdram, glow + gr::kMarkerDrawn, commands);
    store_u32(rdram, glow + gr::kMarkerPending, commands);
    // Quarter pixels become whole ones: 401 gives 100, and the fill runs from 98 to 102. The block
    // is already linked into the chain, so no exit may come between here and the end marker.
    const int32_t x = load_s32(rdram, glow + gr::kMarker) >> 2, y = load_s32(rdram, glow + gr::kMarker + 4) >> 2;
    store_u32(rdram, commands, dl::kFillRect | marker_corner(x + 2, y + 2));
    store_u32(rdram, commands + 4, marker_corner(x - 2, y - 2));
    store_u32(rdram, commands + 8, dl::kEndBlock);
    store_u32(rdram, commands + 12, 0);
}

void draw_car_lamp_markers(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t view = load_u32(rdram, view_words::kCurrentView);
    const uint32_t preset = load_u32(rdram, render_preset::kSelected + 4);
    if (load_u32(rdram, view + view_words::kOwnFlip) != 0 || (load_u32(rdram, preset + vp::kPresetFlags) & vp::kPresetLamps) == 0) {
        return;
    }
    // The subtraction is unsigned, so an address below the first record wraps to a huge slot and
    // fails the same bound check as one beyond the last.
    const uint32_t slot = (car - kCarRecords) / kCarRecordBytes;
    if (slot >= view_glow_slots::kCarSlots) {
        // A car outside the car records has no lamp glows in the view.
        warn_lamp_slot("[desenho] carro 0x%08X fora dos registros de carro: sem marcadores de farol\n", car);
        return;
    }
    const bool lit = load_u32(rdram, car + car_lamps::kSwitchA) != 0 || load_u32(rdram, car + car_lamps::kSwitchB) != 0;
    // Other views of the frame reuse what the first one to draw the car placed.
    if (load_u32(rdram, car + car_draw::kDrawnThisFrame) == 0) {
        const uint32_t model = load_u32(rdram, car + car_record::kModel);
        place_lamp_pair(rdram, ctx, car, 0, model + car_lamps::kFrontPoint, model + car_lamps::kFrontHalfSpacing);
        // Uses the same condition as the drawing loop at the end; drawing the rear pair without
        // placing it would use old positions.
        if (lit) place_lamp_pair(rdram, ctx, car, 2, model + car_lamps::kRearPoint, model + car_lamps::kRearHalfSpacing);
    }

    // Declared outside the block so that the temporary stack frame is released before the markers
    // are drawn.
    float d;
    {
        GameStackFrame frame(ctx, outgoing_area_size(4) + 16);
        const uint32_t direction = frame.at(outgoing_area_size(4));
        const uint32_t camera = load_u32(rdram, vp::kDrawCamera);
        call_game(rdram, ctx, vec3_direction, direction, camera + camera::kPosition, car + car_record::kPosition);
        call_game(rdram, ctx, vec3_dot, car + car_record::kForward, direction);
        d = result_float(ctx);
    }
    // Seen from behind the tail lamps weigh, seen from ahead the head lamps.
    const float front = d >= 0.0f ? 0.0f : -d, rear = d >= 0.0f ? d : 0.0f;
    // The weights belong to this view and must be stored before the loop below, because
    // draw_lamp_marker returns at once on zero. With d = 0.8 the rear pair gets 0.8 and the front
    // pair 0, so at most one pair is drawn.
    for (uint32_t k = 0; k < kLampCount; k++) {
        store_f32(rdram, view_glow_slots::lamp(view, slot, k) + gr::kWeight, k < 2 ? front : rear);
    }
    // Counts down, 3 to 0 when lit and 1 to 0 otherwise. The decrement sits in the condition so
    // that the unsigned index does not wrap inside the body.
    for (uint32_t n = lit ? kLampCount : 2; n-- > 0;) {
        call_game(rdram, ctx, draw_lamp_marker, view_glow_slots::lamp(view, slot, n), car + car_draw::kBodyChainTail,
                  lamp_position(car, n));
    }
}

namespace {
const GameFunction kLampMarkerFunctions[] = {
    {0x800290D8, draw_car_lamp_markers},
    {0x80029E90, project_point},
    {0x8002A0CC, draw_lamp_marker},
};
}  // namespace

FunctionList lamp_marker_functions() { return kLampMarkerFunctions; }

}  // namespace zrv::game
