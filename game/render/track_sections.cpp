// The segments around the camera: a short walk of the circular segment list each way from the
// camera's own segment, a box test against the view for every segment but that one, and transform
// work per kept segment with its billboards. Segments in 1/32 world units, relative to their centre.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mtx_basic.h"
#include "game/module_lists.h"
#include "game/render/camera_math.h"
#include "game/render/display_list_format.h"
#include "game/render/mesh_emitters.h"
#include "game/render/rsp_signals.h"
#include "game/render/track_drawing.h"
#include "game/render/transform_queue.h"
#include "game/render/view_layout.h"
#include "game/render/view_records.h"
#include "game/sdk/sdk_matrix.h"
#include "game/sound/sound_services.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace tp = track_pass;
namespace seg = track_segment;
namespace vp = view_pass;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;

namespace {

constexpr float kSegmentScale = 1.0f / 32.0f;
constexpr int32_t kDepthPerLevel = 48;
constexpr int32_t kDeepestLevel = 6;
constexpr uint32_t kFlyByProgram = 1;
constexpr uint32_t kShotCellEntryBytes = 4;
// The five bits together: 0x01 + 0x02 + 0x04 + 0x10 + 0x20 = 0x37. The far side has no bit, so
// distance alone never rejects a box.
constexpr uint32_t kBoxOutAll = 0x37;
constexpr uint32_t kBoxOutRight = 0x01, kBoxOutBottom = 0x02, kBoxOutNear = 0x04, kBoxOutLeft = 0x10, kBoxOutTop = 0x20;

recomp::CappedWarning warn_long_walk(1);

uint32_t sections_view(const uint8_t* rdram) { return load_u32(rdram, views::kCurrentView); }
uint32_t sections_camera(const uint8_t* rdram) { return load_u32(rdram, vp::kDrawCamera); }

// Leaves object times view-projection in the product slot for the next vertex transform. The
// view-projection must already be loaded; draw_track_sections does that once before its drawing
// loop.
void append_segment_matrix(uint8_t* rdram, uint32_t matrix) {
    dl::append_transform(rdram, dl::load_matrix(dl::kMtxObject), dl::addr24(matrix));
    dl::append_transform(rdram, dl::product_first(dl::kMtxObject), dl::product_second(dl::kMtxViewProjection, dl::kMtxProduct));
}

// The segment under the camera: from the fly-by shot's cell in a fly-by, else from the followed car's.
// 0 when there is none; kNoSegment when its polygon belongs to no segment.
uint32_t camera_segment_number(const uint8_t* rdram, uint32_t view) {
    const uint32_t shot = load_u32(rdram, camera_programs::kCurrentShot);
    uint32_t cell;
    int32_t polygon;
    // A fly-by program without a current shot falls back to the followed car.
    if (load_u32(rdram, view + view::kCameraProgram) == kFlyByProgram && shot != 0) {
        const uint32_t entry = shot + track_shot::kRefs + kShotCellEntryBytes * load_u32(rdram, camera_track::kVariant);
        const uint32_t track = load_u32(rdram, track_state::kAddress);
        cell = load_u32(rdram, load_u32(rdram, track + track_words::kCells) + 4u * load_u16(rdram, entry + section_ref::kSection));
        polygon = load_u16(rdram, entry + section_ref::kSegment);
    } else {
        const uint32_t car = load_u32(rdram, view + view::kFollowedCar);
        cell = load_u32(rdram, car + camera_car::kCell);
        polygon = load_s32(rdram, car + camera_car::kCellPolygon);
    }
    // The 0 is not a stop by itself: draw_track_sections looks it up in the segment table and
    // gives up only if the entry there is zero.
    return cell == 0 ? 0 : polygon_segment_number(rdram, cell, polygon);
}

// Four-view races shorten each walk by one or two segments; insets walk an eighth, at least two.
int32_t walk_length(const uint8_t* rdram, uint32_t view, int32_t c) {
    // Walks of 0 or 1 stay, 2 to 8 lose one and longer ones lose two: 8 and 9 both become 7, 10
    // becomes 8.
    if (load_s32(rdram, views::kViewCount) == 4) return c <= 1 ? c : (c <= 8 ? c - 1 : c - 2);
    // 40 becomes 5 and 16 becomes 2; anything shorter also gives 2, even a walk stored as 0 or 1.
    if (load_u32(rdram, view + view::kOwnFlip) != 0) return c >= 16 ? c >> 3 : 2;
    return c;
}

// The list holds kVisibleSlots entries: longer walks from the track data lose their far ends,
// the longer walk first, so that the camera's segment and its nearest neighbours stay.
void fit_walks(int32_t& a, int32_t& b) {
    // The 1 is the camera's own segment. If the list held 20 entries, walks of 15 and 9 would end
    // as 10 and 9; at equal lengths b gives way first.
    if (a + 1 + b <= tp::kVisibleSlots) return;
    warn_long_walk("[pista] segmentos visiveis %d + 1 + %d excedem a lista de %d; encurtados\n", a, b, tp::kVisibleSlots);
    while (a + 1 + b > tp::kVisibleSlots) (a > b ? a : b)--;
}

// The fixed-point matrices every segment and billboard of the view starts from.
void build_segment_matrices(uint8_t* rdram, CpuContext* ctx, uint32_t cam) {
    GameStackFrame frame(ctx, 0x50);
    const uint32_t m = frame.at(0x10);
    // Vertices are scaled by 1/32 while the translation row stays in world units, minus the eye.
    // Adding a segment's centre to that row then gives its place relative to the camera, which
    // keeps the fixed-point numbers small near it.
    call_game(rdram, ctx, mtx_scale_f, m, kSegmentScale, kSegmentScale, kSegmentScale);
    const Vec3 eye = load_vec3(rdram, cam + camera::kPosition);
    store_vec3(rdram, m + 48, camera_math::neg(eye));
    call_game(rdram, ctx, frame_alloc_mtx_from_float, m);
    store_u32(rdram, tp::kViewMatrix, result_u32(ctx));
    call_game(rdram, ctx, mtx_z_rotation_from_matrix, m, cam, kSegmentScale);
    call_game(rdram, ctx, frame_alloc_mtx_from_float, m);
    store_u32(rdram, tp::kBillboardMatrix, result_u32(ctx));
}

Vec3 fixed16_position(const uint8_t* rdram, uint32_t at) {
    // Positions are 16.16 fixed point: 0x00018000 reads as 1.5.
    constexpr float kOne = 65536.0f;
    return {static_cast<float>(load_s32(rdram, at)) / kOne, static_cast<float>(load_s32(rdram, at + 4)) / kOne,
            static_cast<float>(load_s32(rdram, at + 8)) / kOne};
}

}  // namespace

// Levels by depth along the camera's forward axis, 48 units a level; behind the camera is level 0.
int32_t track_detail_level(uint8_t* rdram, Vec3 position) {
    const uint32_t cam = load_u32(rdram, vp::kDrawCamera);
    const Vec3 d = camera_math::sub(position, load_vec3(rdram, cam + camera::kPosition));
    // Depth is the dot product with the forward axis, so an object far to the side can keep a near
    // level. A depth of 100 gives 100 / 48 = level 2; the units hold as long as the forward axis
    // has length one.
    const int32_t depth = trunc_to_s32(camera_math::dot(d, load_vec3(rdram, cam + camera::kForward)));
    if (depth < 0) return 0;
    return depth / kDepthPerLevel < kDeepestLevel ? depth / kDepthPerLevel : kDeepestLevel;
}

void queue_far_mesh(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t state = arg_word(rdram, ctx, 0);
    if (load_u32(rdram, tp::kFarMeshSwitch) == 0) return;
    call_game(rdram, ctx, frame_alloc_draw_item, draw_item::kFarMesh);
    const uint32_t item = result_u32(ctx);
    call_game(rdram, ctx, draw_queue_append, sections_view(rdram), item);
    // The far mesh keeps the view's rotation alone: it never comes nearer.
    dl::append_transform(rdram, dl::load_matrix(dl::kMtxObject), dl::addr24(tp::kFarMeshMatrix));
    dl::append_transform(rdram, dl::kLoadViewProjection, dl::addr24(load_u32(rdram, vp::kFixedViewProj)));
    dl::append_transform(rdram, dl::product_first(dl::kMtxObject), dl::product_second(dl::kMtxViewProjection, dl::kMtxProduct));
    call_game(rdram, ctx, frame_alloc_draw_node, load_u32(rdram, state + track_state::kData) + track_words::kFarMesh);
    const uint32_t instance = result_u32(ctx);
    store_u32(rdram, item + draw_item::kPayload, instance);
    call_game(rdram, ctx, queue_vertex_transform, instance);
    emit_rsp_signal(rdram, ctx);
}

// Finds the camera's segment, lists its neighbours both ways, adds their sounds, blanks the ones
// outside the view and draws the rest. Sounds are added before the cull, so segments out of view
// still count as sources. The local array keeps the full list; the copy in game memory is the one
// that loses entries.
void draw_track_sections(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t state = arg_word(rdram, ctx, 0);
    if (load_u32(rdram, tp::kDetailSwitch) == 0) return;
    const uint32_t view = sections_view(rdram);
    const uint32_t cam = sections_camera(rdram);
    const uint32_t number = camera_segment_number(rdram, view);
    // Must come before the table lookup, where kNoSegment would be used as an index.
    if (number == cell_polygon::kNoSegment) return;
    const uint32_t track = load_u32(rdram, state + track_state::kData);
    const uint32_t start = load_u32(rdram, load_u32(rdram, track + track_words::kSegments) + 4 * number);
    if (start == 0) return;
    build_segment_matrices(rdram, ctx, cam);

    int32_t a = walk_length(rdram, view, load_u8(rdram, start + seg::kWalkNext));
    int32_t b = walk_length(rdram, view, load_u8(rdram, start + seg::kWalkOther));
    fit_walks(a, b);
    uint32_t list[tp::kVisibleSlots];
    int32_t n = 0;
    list[n++] = start;
    // The walks follow the links without a null or duplicate check: the list has to be circular,
    // and a + 1 + b must not exceed its length, or a segment is listed twice.
    for (uint32_t s = start, k = 0; k < static_cast<uint32_t>(a); k++) list[n++] = s = load_u32(rdram, s + seg::kNext);
    for (uint32_t s = start, k = 0; k < static_cast<uint32_t>(b); k++) list[n++] = s = load_u32(rdram, s + seg::kOther);
    for (int32_t i = 0; i < n; i++) store_u32(rdram, tp::kVisibleSegments + 4 * static_cast<uint32_t>(i), list[i]);
    store_s32(rdram, tp::kVisibleCount, n);

    if (load_u32(rdram, view + view::kOwnFlip) == 0) {
        for (int32_t i = n - 1; i >= 0; i--) {
            const uint32_t sounds = load_u32(rdram, list[i] + seg::kSounds);
            const uint32_t count = load_u8(rdram, list[i] + seg::kSoundCount);
            for (uint32_t r = 0; r < count; r++) call_game(rdram, ctx, sound_source_add, sounds + seg::kSoundBytes * r);
        }
    }

    call_game(rdram, ctx, build_cull_matrix);
    {
        GameStackFrame frame(ctx, 0x20);
        const uint32_t centre = frame.at(0x10);
        for (int32_t i = n - 1; i >= 1; i--) {
            const uint32_t entry = tp::kVisibleSegments + 4 * static_cast<uint32_t>(i);
            const uint32_t s = load_u32(rdram, entry);
            store_vec3(rdram, centre, fixed16_position(rdram, s + seg::kCentre));
            const uint32_t mesh = load_u32(rdram, s + seg::kMesh);
            // The box corners are the last kBoxCorners vertices of the mesh, six bytes apiece.
            const uint32_t corners = load_u32(rdram, mesh + mesh_record::kVertices) +
                                     6 * (load_u32(rdram, mesh + mesh_record::kVertexCount) - seg::kBoxCorners);
            call_game(rdram, ctx, box_outside_view, corners, centre, seg::kBoxCorners);
            // A culled entry becomes zero and keeps its slot, so kVisibleCount still counts it and
            // readers of the list have to skip zeros.
            if (result_u32(ctx) == 1) store_u32(rdram, entry, 0);
        }
    }

    dl::append_transform(rdram, dl::kLoadViewProjection, dl::addr24(load_u32(rdram, vp::kFixedViewProj)));
    // Runs from the end of the list, so in either walk the farther segments come first, and the
    // camera's own segment is last.
    for (int32_t i = n - 1; i >= 0; i--) {
        const uint32_t s = load_u32(rdram, tp::kVisibleSegments + 4 * static_cast<uint32_t>(i));
        if (s != 0) call_game(rdram, ctx, draw_track_section, s);
    }
}

void build_cull_matrix(uint8_t* rdram, CpuContext*) {
    // Twelve elements are the three upper rows, w column included, so raw 16-bit vertices can be
    // multiplied directly. The translation row is left to box_outside_view, which sets it per box.
    for (unsigned k = 0; k < 12; k++) store_mtx(rdram, tp::kCullMatrix, k, load_mtx(rdram, vp::kViewProjMatrix, k) * kSegmentScale);
}

// Returns 1 when all vertices lie outside one and the same side of the view. The code starts with
// all five bits and a vertex inside a side clears that side's bit; a bit left at the end proves
// the box outside. A box past a corner of the view may clear all bits and be kept. With a count of
// 0 the answer is 1.
void box_outside_view(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t vertices = arg_word(rdram, ctx, 0);
    const Vec3 centre = load_vec3(rdram, arg_word(rdram, ctx, 1));
    const uint32_t count = arg_word(rdram, ctx, 2);
    const uint32_t cam = sections_camera(rdram);
    const Vec3 d = camera_math::sub(centre, load_vec3(rdram, cam + camera::kPosition));
    const uint32_t vpm = vp::kViewProjMatrix, cull = tp::kCullMatrix;
    for (unsigned j = 0; j < 4; j++) {
        // The view-projection matrix is applied to camera-relative positions, so the centre minus
        // the camera goes through its rows and becomes the translation.
        store_mtx(rdram, cull, 12 + j,
                  load_mtx(rdram, vpm, j) * d.x + load_mtx(rdram, vpm, 4 + j) * d.y + load_mtx(rdram, vpm, 8 + j) * d.z +
                      load_mtx(rdram, vpm, 12 + j));
    }
    auto column = [&](float x, float y, float z, unsigned j) {
        return x * load_mtx(rdram, cull, j) + y * load_mtx(rdram, cull, 4 + j) + z * load_mtx(rdram, cull, 8 + j) +
               load_mtx(rdram, cull, 12 + j);
    };
    const float near = load_f32(rdram, tp::kCullNear);
    uint32_t code = kBoxOutAll;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t v = vertices + 6 * k;
        const float x = load_s16(rdram, v), y = load_s16(rdram, v + 2), z = load_s16(rdram, v + 4);
        const float cx = column(x, y, z, 0), cy = column(x, y, z, 1);
        float w = column(x, y, z, 3);
        if (w >= near) {
            code &= ~kBoxOutNear;
        } else if (w < 0.0f) {
            // Behind the camera the range from -w to w would be reversed: with w = -10 and cx = 4,
            // neither left nor right would clear. Flipped to 10, both do, and the near bit is left
            // as it was.
            w = -w;
        }
        // Strict comparisons: a vertex exactly on an edge counts as outside it.
        if (cx < w) code &= ~kBoxOutRight;
        if (cx > -w) code &= ~kBoxOutLeft;
        if (cy < w) code &= ~kBoxOutTop;
        if (cy > -w) code &= ~kBoxOutBottom;
        if (code == 0) {
            return_u32_sign_extended(ctx, 0);
            return;
        }
    }
    return_u32_sign_extended(ctx, 1);
}

void draw_track_section(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    const uint32_t view = sections_view(rdram);
    const bool inset = load_u32(rdram, view + view::kOwnFlip) != 0;
    const uint32_t billboards = inset ? 0 : load_u8(rdram, s + seg::kBillboardCount);
    const uint32_t entries = load_u32(rdram, s + seg::kBillboards);
    call_game(rdram, ctx, frame_alloc_draw_item, draw_item::kMesh);
    const uint32_t item = result_u32(ctx);
    const uint32_t payload = item + draw_item::kPayload;
    store_u32(rdram, payload + mesh_item::kModel, s);
    call_game(rdram, ctx, frame_alloc_draw_node, s + seg::kMesh);
    const uint32_t instance = result_u32(ctx);
    store_u32(rdram, payload + mesh_item::kInstance, instance);
    uint32_t parts = 0;
    // An inset has no billboards, and its kParts word is not written here.
    if (!inset) {
        call_game(rdram, ctx, frame_alloc_ptr_list, billboards, entries);
        parts = result_u32(ctx);
        store_u32(rdram, payload + mesh_item::kParts, parts);
    }

    int32_t level = track_detail_level(rdram, fixed16_position(rdram, s + seg::kCentre));
    // Mode 2 wins over the inset table. Levels 0 to 6 come in, so either table needs seven
    // entries.
    if (load_s32(rdram, tp::kLevelRemapMode) == 2) {
        level = load_s32(rdram, tp::kLevelRemapAlt + 4 * static_cast<uint32_t>(level));
    } else if (inset) {
        level = load_s32(rdram, tp::kLevelRemapInset + 4 * static_cast<uint32_t>(level));
    }
    const uint32_t track = load_u32(rdram, track_state::kAddress);
    const bool near = level < load_s32(rdram, tp::kLodLimit);
    store_u32(rdram, payload + mesh_item::kStateTables, track + (near ? track_words::kNearStates : track_words::kFarStates));
    // The level may come from a remap table, so the mask keeps the shift count within 0 to 31;
    // level 2 gives 0x400.
    store_u32(rdram, payload + mesh_item::kFaceMask, 0x100u << (static_cast<uint32_t>(level) & 31));

    // Matrix 0 places the segment's mesh and matrix k + 1 billboard k.
    call_game(rdram, ctx, frame_alloc_mtx_array, billboards + 1);
    const uint32_t m = result_u32(ctx);
    call_game(rdram, ctx, mtx_fixed_copy_translate, m, load_u32(rdram, tp::kViewMatrix), s + seg::kCentre);
    for (uint32_t k = 0; k < billboards; k++) {
        call_game(rdram, ctx, mtx_fixed_copy_translate, m + kMtxFixedSize * (k + 1), load_u32(rdram, tp::kBillboardMatrix),
                  entries + seg::kBillboardBytes * k + seg::kBillboardPosition);
    }
    append_segment_matrix(rdram, m);
    call_game(rdram, ctx, queue_vertex_transform, instance);
    for (uint32_t k = 0; k < billboards; k++) {
        // The vertex transform uses the product in force at its place in the list, so matrix and
        // transform have to stay in pairs.
        append_segment_matrix(rdram, m + kMtxFixedSize * (k + 1));
        call_game(rdram, ctx, queue_vertex_transform, parts + mesh_item::kPartBytes * k);
    }
    emit_rsp_signal(rdram, ctx);
    call_game(rdram, ctx, draw_queue_append, view, item);
    return_u32_sign_extended(ctx, 1);
}

namespace {
const GameFunction kTrackSectionFunctions[] = {
    {0x80022C90, queue_far_mesh},
    {0x80022D84, build_cull_matrix},
    {0x80022E34, box_outside_view},
    {0x800230D4, draw_track_section},
    {0x8002343C, draw_track_sections},
};
}  // namespace

FunctionList track_section_functions() { return kTrackSectionFunctions; }

}  // namespace zrv::game
