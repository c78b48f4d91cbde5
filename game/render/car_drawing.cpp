// One car for one view: culled by the view, levelled by its size on screen, tinted by the track under
// it, and queued for the signal processor (body, placed parts and wheels, reflection coordinates, the
// model laid on the ground). Car models are in 1/256 of a world unit, matrices camera-relative.
#include "game/render/car_drawing.h"

#include "game/call_args.h"
#include "game/career/race_setup.h"
#include "game/console_arith.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/game_state.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mtx_basic.h"
#include "game/module_lists.h"
#include "game/race/car_functions.h"
#include "game/race/race_loop.h"
#include "game/race/surface_mesh.h"
#include "game/render/camera_math.h"
#include "game/render/display_list_format.h"
#include "game/render/rsp_signals.h"
#include "game/render/track_drawing.h"
#include "game/render/transform_queue.h"
#include "game/render/view_layout.h"
#include "game/render/view_records.h"
#include "game/sound/car_sounds.h"

namespace zrv::game {

namespace cdw = car_draw;
namespace cdf = car_draw_flags;
namespace cdr = car_drawing;
namespace cmd = car_model_draw;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Compared inclusively with the car's distance, so a car at exactly 140 still gets its engine
// sound.
constexpr float kSoundRange = 140.0f;
// A car up to 1.5 units behind the camera still passes the depth test, so the size must not be
// divided by a depth near or below zero.
constexpr float kNearestDepth = -1.5f;
constexpr float kSideMargin = 5.0f;
constexpr float kSegmentTestDepth = 32.0f;
// The on-screen size is focal length times 2.5 over depth: a focal length of 320 gives 800, or 40
// at depth 20.
constexpr float kSizePerFocalLength = 2.5f;
constexpr float kDemoSizeScale = 1.5f;
constexpr float kShadingFrom = 15.0f, kShadingFull = 45.0f;
constexpr int32_t kShadingMax = 63;
constexpr int32_t kBrightnessMax = 192;
constexpr int32_t kBrightDistant = 226;
constexpr uint32_t kLodEntryBytes = 8, kLodFlags = 6;
constexpr float kModelScale = 1.0f / 256.0f, kHalfModelScale = 1.0f / 512.0f;
constexpr float kHalfSizeDrop = -0.1f;  // along the up axis, under the half-size switch
constexpr float kHalfSizeWheelPull = -0.5f;
constexpr uint32_t kSurfaceEntryBytes = 12;
constexpr uint32_t kSurfaceEntries = track_data::kPairTable;
constexpr uint32_t kSurfaceClassShift = 12, kSurfaceClassBits = 7;
constexpr uint32_t kMatrixTranslation = 48;
constexpr uint32_t kUpRow = 32;
// Reflection set-up: the view's look-at record into DMEM, then the microcode's two set-up commands.
constexpr uint32_t kLookatFirst = 0x0400F638, kLookatSecond = 0x0400F650;
constexpr uint32_t kReflectSetup0 = 0x08000000, kReflectSetup0Arg = 0x830;
constexpr uint32_t kReflectSetup1 = 0x18000830, kReflectSetup1Arg = 0x1630;
constexpr uint32_t kVertexColour = 12;  // R, G, B bytes of a surface vertex

uint32_t drawing_view(const uint8_t* rdram) { return load_u32(rdram, views::kCurrentView); }

// Converts the float matrix into frame memory, loads it as the object matrix and multiplies it by
// the view projection already in place. The product has its own slot, so the view projection
// survives for the car's next matrix. Vertex transforms queued afterwards use this matrix until
// the next call.
void append_car_matrix(uint8_t* rdram, CpuContext* ctx, uint32_t m) {
    call_game(rdram, ctx, frame_alloc_mtx_from_float, m);
    dl::append_transform(rdram, dl::load_matrix(dl::kMtxObject), dl::addr24(result_u32(ctx)));
    dl::append_transform(rdram, dl::product_first(dl::kMtxObject), dl::product_second(dl::kMtxViewProjection, dl::kMtxProduct));
}

// Adds to the translation row directly, so the offset is taken along the matrix's outer axes and
// is not turned by its rotation.
void translate_matrix(uint8_t* rdram, uint32_t m, Vec3 by) {
    store_vec3(rdram, m + kMatrixTranslation, camera_math::add(load_vec3(rdram, m + kMatrixTranslation), by));
}

// A polygon of no segment passes at any depth; so does any car within 32 units.
bool car_on_visible_segment(const uint8_t* rdram, uint32_t cell, int32_t polygon) {
    const uint32_t number = polygon_segment_number(rdram, cell, polygon);
    if (number == cell_polygon::kNoSegment) return true;
    const uint32_t track = load_u32(rdram, track_state::kAddress);
    // The segment number indexes the track's table of segment addresses. The visible list holds
    // addresses too, so the comparison below is between addresses, not numbers.
    const uint32_t segment = load_u32(rdram, load_u32(rdram, track + track_words::kSegments) + 4 * number);
    const int32_t count = load_s32(rdram, track_pass::kVisibleCount);
    for (int32_t i = 0; i < count; i++) {
        if (load_u32(rdram, track_pass::kVisibleSegments + 4 * static_cast<uint32_t>(i)) == segment) return true;
    }
    return false;
}

// True when the car is not to be drawn in this view. The tests run from cheap to costly, with the
// walk over the visible segments last. The view's own followed car is left out in camera modes 0
// to 2.
bool car_rejected(uint8_t* rdram, uint32_t car, uint32_t view, uint32_t cam) {
    const uint32_t mode = load_u32(rdram, view + view::kCameraMode);
    if (load_u32(rdram, view + view::kFollowedCar) == car && mode <= 2) return true;
    const float d = load_f32(rdram, car + car_view::kDepth);
    if (d > load_f32(rdram, view + view::kDepthScale) || d < kNearestDepth) return true;
    // The side limit widens with depth: with a tangent of 0.5 and depth 20 it is 0.5 * 20 + 5 = 15
    // units to either side. The constant margin keeps a car whose centre is just outside the view
    // but whose body may reach into it.
    const float limit = load_f32(rdram, cam + camera::kFovHorizontalTan) * d + kSideMargin;
    const float s = load_f32(rdram, car + car_view::kSide);
    if (s > limit || s < -limit) return true;
    if (load_u32(rdram, cdr::kCarSwitch) == 0 || load_u32(rdram, car + cdw::kHidden) != 0) return true;
    const uint32_t cell = load_u32(rdram, car + camera_car::kCell);
    // A car without a cell skips the segment test and counts as visible.
    return cell != 0 && d > kSegmentTestDepth && !car_on_visible_segment(rdram, cell, load_s32(rdram, car + camera_car::kCellPolygon));
}

// Walks down the size thresholds, storing the level in the car record at each step. Entry 0's
// threshold serves just as a flag: zero there means the table has one level. With 40, 20 and 0 in
// entries 1 to 3, size 30 is under 40 but not under 20 and gives level 1, while size 10 gives
// level 2. The walk relies on a zero threshold to end the table.
int32_t car_detail_level(uint8_t* rdram, uint32_t car, float size) {
    auto threshold = [&](int32_t i) { return load_f32(rdram, cdr::kLodTable + kLodEntryBytes * static_cast<uint32_t>(i)); };
    int32_t level = 0;
    store_s32(rdram, car + cdw::kLevel, level);
    if (threshold(0) == 0.0f) return level;
    for (int32_t i = 0;; i++) {
        if (size >= threshold(i + 1) || load_u32(rdram, cdr::kDrawModeWord) == 0) break;
        level = i + 1;
        store_s32(rdram, car + cdw::kLevel, level);
        if (threshold(i + 1) == 0.0f) break;
    }
    return level;
}

struct Rgb {
    uint32_t r, g, b;
};
// Multiplies by k / 256, so 255 at k = 255 comes out as 254. k must stay at or below 256, or a
// channel would spill into its neighbour.
uint32_t scaled_rgba(Rgb c, uint32_t k) { return ((k * c.r) >> 8) << 24 | ((k * c.g) >> 8) << 16 | ((k * c.b) >> 8) << 8 | 0xFF; }

// The colour of the track under the car, brought to full brightness, with its brightness kept apart.
Rgb car_ground_colour(uint8_t* rdram, CpuContext* ctx, uint32_t car) {
    auto stored = [&] {
        return Rgb{load_u8(rdram, car + cdw::kGroundColour), load_u8(rdram, car + cdw::kGroundColour + 1),
                   load_u8(rdram, car + cdw::kGroundColour + 2)};
    };
    // A car already drawn this frame keeps the brightness and tint words from that drawing; the
    // interpolation is skipped.
    if (load_u32(rdram, car + cdw::kDrawnThisFrame) != 0) return stored();
    const uint32_t triangle = load_u32(rdram, car + cdw::kGroundTriangle);
    // With no triangle under the car, the colour bytes from the last interpolation stay in use.
    if (triangle != 0) {
        const uint32_t section = load_u32(rdram, car + cdw::kGroundSection);
        uint32_t v[3];
        for (unsigned k = 0; k < 3; k++) v[k] = surface_vertex_of(rdram, section, triangle, k);
        // Eight arguments do not fit in the four argument registers, so stack room is reserved for
        // the rest while the call runs.
        GameStackFrame frame(ctx, outgoing_area_size(8));
        call_game(rdram, ctx, triangle_interpolate_rgb, car + car_record::kPosition, v[0], v[1], v[2], v[0] + kVertexColour,
                  v[1] + kVertexColour, v[2] + kVertexColour, car + cdw::kGroundColour);
    }
    Rgb c = stored();
    uint32_t m = c.r > c.g ? c.r : c.g;
    m = m > c.b ? m : c.b;
    store_s32(rdram, car + cdw::kBrightness, static_cast<int32_t>(m));
    // Black ground would divide by zero, so it stays black with brightness 0.
    if (m != 0) {
        // Scales the strongest channel to 255: (100, 50, 25) becomes (255, 127, 63) with m = 100.
        // The cap on m comes after this division, so it limits the brightness without shifting the
        // hue.
        c = {c.r * 255 / m, c.g * 255 / m, c.b * 255 / m};
        if (m > kBrightnessMax) {
            m = kBrightnessMax;
            store_s32(rdram, car + cdw::kBrightness, kBrightnessMax);
        }
    }
    store_u32(rdram, car + cdw::kTint, scaled_rgba(c, m));
    return c;
}

// A model matrix relative to the camera at model scale, halved (and dropped) under the half-size switch.
void scale_car_matrix(uint8_t* rdram, CpuContext* ctx, uint32_t m, uint32_t cam, bool half) {
    call_game(rdram, ctx, mtx_scale_rotation, m, half ? kHalfModelScale : kModelScale);
    // The camera position is subtracted after the scaling and in world units, so the translation
    // is not divided by 256.
    translate_matrix(rdram, m, camera_math::neg(load_vec3(rdram, cam + camera::kPosition)));
}

}  // namespace

// Works in stages: words that are set whether or not the car is seen, culling, level and colour,
// then the draw item and its transform commands. Early returns are possible up to the item's
// allocation; from there on, every path fills the payload and ends with the signal that
// draw_car_model waits for.
void draw_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t view = drawing_view(rdram);
    const uint32_t cam = load_u32(rdram, view_pass::kDrawCamera);
    const uint32_t track = load_u32(rdram, track_state::kAddress);
    const uint32_t cell = load_u32(rdram, car + camera_car::kCell);
    // Written before any return, so a culled car does not keep the level of an earlier view.
    store_s32(rdram, car + cdw::kLevel, -1);

    uint32_t surface_class = 0;
    if (cell != 0) {
        const uint32_t ref = load_u16(rdram, cell + cell_polygon::kRefs +
                                                 cell_polygon::kRefBytes * static_cast<uint32_t>(load_s32(rdram, car + camera_car::kCellPolygon)));
        // Bits 12 to 14 of the polygon reference: 0x3045 gives class 3, which selects the entry 36
        // bytes into the table. A car without a cell takes class 0.
        surface_class = ref >> kSurfaceClassShift & kSurfaceClassBits;
    }
    store_u32(rdram, car + cdw::kSurfaceEntry, load_u32(rdram, track + kSurfaceEntries) + kSurfaceEntryBytes * surface_class);
    // The sound is settled before culling, so a car behind the camera is still heard within range
    // and released beyond it.
    if (load_u32(rdram, view + view::kOwnFlip) == 0) {
        const bool near = load_f32(rdram, car + car_view::kDistance) <= kSoundRange;
        call_game(rdram, ctx, near ? car_engine_sound : car_sound_release, car);
    }
    if (car_rejected(rdram, car, view, cam)) return;

    const float d = load_f32(rdram, car + car_view::kDepth);
    float size = load_f32(rdram, view + view::kFocalLength) * kSizePerFocalLength;
    if (load_u32(rdram, race_setup::kCurrent + race_setup::kReplay) != 0) {
        call_game(rdram, ctx, is_game_state, kRaceLoopState);
        if (result_u32(ctx) != 0) size *= kDemoSizeScale;
    }
    // At depth 1 or less the size stays undivided, which also keeps zero and negative depths out
    // of the division.
    if (d > 1.0f) size /= d;
    store_f32(rdram, car + cdw::kSize, size);
    const int32_t level = car_detail_level(rdram, car, size);
    const uint32_t flags = load_u32(rdram, view + view::kLayoutWord) |
                           load_u16(rdram, cdr::kLodTable + kLodEntryBytes * static_cast<uint32_t>(level) + kLodFlags);
    // The level stored by car_detail_level is taken back here, since other code reads -1 as not
    // drawn in this view.
    if ((flags & cdf::kNotDrawn) != 0 || ((flags & cdf::kNotDrawnInMode2) != 0 && load_u32(rdram, view + view::kCameraMode) == 2)) {
        store_s32(rdram, car + cdw::kLevel, -1);
        return;
    }

    const Rgb colour = car_ground_colour(rdram, ctx, car);
    int32_t h = 0;
    if ((flags & cdf::kNoShading) == 0) {
        // Rises from 0 at size 15 to 63 at size 45: size 30 gives 15 * 63 / 30 = 31.5, cut to 31.
        // Sizes below 15 come out negative and are raised to 0.
        h = size < kShadingFull ? trunc_to_s32((size - kShadingFrom) * 63.0f / 30.0f) : kShadingMax;
        if (h < 0) h = 0;
    }
    const int32_t b = load_s32(rdram, car + cdw::kBrightness);
    int32_t i = b;
    // A shaded car of full size gets the fixed value 255 - 63 = 192 whatever the ground's
    // brightness. Otherwise the brightness gains up to an eighth, less as the shading grows: b =
    // 160 with h = 0 gives 160 + 20 = 180.
    if (!(size >= kShadingFull && (flags & cdf::kNoShading) == 0)) i = b < kBrightDistant ? b + (((kShadingMax - h) * b / kShadingMax) >> 3) : 255 - h;
    call_game(rdram, ctx, frame_alloc_draw_item, draw_item::kCarBody);
    const uint32_t item = result_u32(ctx);
    call_game(rdram, ctx, draw_queue_append, view, item);
    const uint32_t payload = item + draw_item::kPayload;
    // h = 31 packs to 0x1F1F1FFF. Zero is written as a plain 0, without the alpha byte, because
    // the reflection test below takes any non-zero word as shading.
    const uint32_t shading = h == 0 ? 0u : static_cast<uint32_t>(h) * 0x01010100u | 0xFF;
    store_u32(rdram, payload + cmd::kBaseColour, scaled_rgba(colour, static_cast<uint32_t>(i)));
    store_u32(rdram, payload + cmd::kShading, shading);

    // Body.
    const bool half = load_u32(rdram, cdr::kHalfSizeSwitch) != 0;
    const Vec3 up = load_vec3(rdram, car + car_record::kMatrix + kUpRow);
    const uint32_t body_m = cdr::kBodyMatrix;
    call_game(rdram, ctx, mtx_copy, body_m, car + car_record::kMatrix);
    if (half) translate_matrix(rdram, body_m, camera_math::scale(up, kHalfSizeDrop));
    scale_car_matrix(rdram, ctx, body_m, cam, half);
    // Loaded once per car; the body, wheel and ground matrices are each multiplied by it.
    dl::append_transform(rdram, dl::kLoadViewProjection, dl::addr24(load_u32(rdram, view_pass::kFixedViewProj)));
    append_car_matrix(rdram, ctx, body_m);
    const uint32_t model = load_u32(rdram, car + car_record::kModel);
    store_u32(rdram, payload + cmd::kCar, car);
    store_u32(rdram, payload + cmd::kFlags, flags);
    call_game(rdram, ctx, frame_alloc_car_node, model + cdw::kPartTable);
    const uint32_t body = result_u32(ctx);
    store_u32(rdram, payload + cmd::kBody, body);
    call_game(rdram, ctx, queue_vertex_transform, body);
    store_f32(rdram, payload + cmd::kSize, size);

    // Placed parts: the last four move with the body, the first four are the wheels.
    uint32_t parts = 0;
    if ((flags & cdf::kNoPlacedParts) == 0) {
        call_game(rdram, ctx, frame_alloc_ptr_list, cdw::kPlacedParts, model + cdw::kPartTable + cdw::kPartEntryBytes * cdw::kFirstPlacedPart);
        parts = result_u32(ctx);
        // These instances are queued while the body matrix is still the current one. Moving the
        // loop below the wheels would place them with a wheel's matrix.
        for (uint32_t k = 4; k < cdw::kPlacedParts; k++) call_game(rdram, ctx, queue_vertex_transform, parts + 8 * k);
    }
    store_u32(rdram, payload + cmd::kParts, parts);
    if (load_u32(rdram, view_pass::kModelDrawSwitch) != 0 && shading != 0) {
        const uint32_t lookat = load_u32(rdram, view_pass::kViewLookatRecord);
        dl::append_transform(rdram, kLookatFirst, dl::addr24(lookat));
        dl::append_transform(rdram, kLookatSecond, dl::addr24(lookat + 16));
        dl::append_transform(rdram, kReflectSetup0, kReflectSetup0Arg);
        dl::append_transform(rdram, kReflectSetup1, kReflectSetup1Arg);
        // Also queued before the first wheel matrix replaces the body's.
        call_game(rdram, ctx, queue_reflection_transform, body);
    } else {
        // draw_car_model reads zero as no reflection pass, so the word is cleared explicitly.
        store_u32(rdram, body + model_instance::kReflection, 0);
    }
    if (parts != 0) {
        const Vec3 position = load_vec3(rdram, car + car_record::kPosition);
        for (uint32_t w = 0; w < wheel_record::kCount; w++) {
            const uint32_t m = cdr::kWheelMatrix;
            call_game(rdram, ctx, mtx_copy, m, car_wheel(car, w) + wheel_record::kMatrix);
            if (half) {
                const Vec3 t = load_vec3(rdram, m + kMatrixTranslation);
                // Moves the wheel half-way to the car's position, so the wheelbase shrinks with
                // the half-size body: a wheel 1.2 units out ends at 0.6. The drop that follows is
                // the same as the body's.
                translate_matrix(rdram, m, camera_math::scale(camera_math::sub(t, position), kHalfSizeWheelPull));
                translate_matrix(rdram, m, camera_math::scale(up, kHalfSizeDrop));
            }
            scale_car_matrix(rdram, ctx, m, cam, half);
            append_car_matrix(rdram, ctx, m);
            call_game(rdram, ctx, queue_vertex_transform, parts + 8 * w);
        }
    }

    // The model laid on the ground under the car.
    uint32_t ground = 0;
    if (load_u32(rdram, car + cdw::kGroundTriangle) != 0 && load_u32(rdram, cdr::kGroundSwitch) != 0 && (flags & cdf::kNoGround) == 0) {
        const bool plain = (flags & cdf::kPlainGround) != 0;
        call_game(rdram, ctx, car_prepare_render, car, cdr::kGroundPoints, plain ? 0u : 1u);
        // The node is given the address of the record word that holds the model, not the model
        // itself, which is why draw_ground_model loads twice to reach the mesh.
        call_game(rdram, ctx, frame_alloc_draw_node, car + (plain ? cdw::kPlainGround : cdw::kDetailedGround));
        ground = result_u32(ctx);
        const uint32_t m = cdr::kGroundMatrix;
        // The ground model has its own matrix in the record. Under the half-size switch it is
        // scaled but not lowered like the body and wheels.
        call_game(rdram, ctx, mtx_copy, m, car + car_record::kDrawMatrix);
        scale_car_matrix(rdram, ctx, m, cam, half);
        append_car_matrix(rdram, ctx, m);
        call_game(rdram, ctx, queue_vertex_transform, ground);
    }
    store_u32(rdram, payload + cmd::kGround, ground);
    // Must follow the car's last queued transform: the renderer waits for this signal before it
    // reads the screen vertices.
    emit_rsp_signal(rdram, ctx);
}

namespace {
// Pairs the game address of a routine with the function that implements it.
const GameFunction kCarDrawingFunctions[] = {
    {0x800218F0, draw_car},
};
}  // namespace

FunctionList car_drawing_functions() { return kCarDrawingFunctions; }

}  // namespace zrv::game
