// A track's density grid is sampled along the line of sight in 256 steps; each grid byte g keeps
// (3841 + g) / 4096 of the transparency left, so fog builds up smoothly with distance even over
// bytes of 0. The table goes to the microcode, which fogs each vertex by its depth.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/profiler.h"
#include "game/kernel/vec3.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"
#include "game/render/player_camera.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"

namespace zrv::game {

namespace vp = view_pass;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u8;

namespace {

constexpr uint32_t kLoadFogTable = 0x040FF730;  // 256 bytes to DMEM 0x730
// TrackData: the mapped region's corners and the grid coordinates at them (Vec3s, x and y used),
// the grid of density bytes with its size, and the fog colour.
constexpr uint32_t kRegionCorners = 0x30C;
constexpr uint32_t kGridCorners = 0x33C;
constexpr uint32_t kGrid = 0x36C;
constexpr uint32_t kGridColumns = 0x370;
constexpr uint32_t kGridRows = 0x374;
constexpr uint32_t kFogColour = 0x378;
constexpr uint32_t kVec3Bytes = 12;
// Depth words of the viewport record that fogging needs, whatever the table holds.
constexpr uint32_t kViewportFogScale = 0x6, kViewportFogOffset = 0xE;
constexpr int16_t kFogScale = 0x555, kFogOffset = -128;
constexpr int32_t kFraction = 10;
constexpr int32_t kSteps = 256;
constexpr uint32_t kTransparencyBias = 3841;

// The grid coordinates of a world point: interpolated in the first of the region's two triangles
// (c0, c1, c2) and (c0, c2, c3) that holds the point; false outside both.
bool grid_point(uint8_t* rdram, CpuContext* ctx, uint32_t track, uint32_t point, uint32_t out) {
    const auto corner = [&](uint32_t k) { return track + kRegionCorners + kVec3Bytes * k; };
    const auto grid = [&](uint32_t k) { return track + kGridCorners + kVec3Bytes * k; };
    static constexpr uint32_t kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : kTriangles) {
        call_game(rdram, ctx, point_in_triangle_2d, point, corner(t[0]), corner(t[1]), corner(t[2]));
        if (result_u32(ctx) == 0) continue;
        GameStackFrame frame(ctx, outgoing_area_size(8));
        call_game(rdram, ctx, triangle_interpolate_2d, point, corner(t[0]), corner(t[1]), corner(t[2]), grid(t[0]), grid(t[1]),
                  grid(t[2]), out);
        return true;
    }
    return false;
}

void clear_table(uint8_t* rdram, uint32_t v) {
    store_u8(rdram, v + view_fog::kDensity, 0);
    for (uint32_t i = 0; i < view_fog::kTableBytes; i++) store_u8(rdram, v + view_fog::kTable + i, 0);
    store_s32(rdram, v + view_fog::kCount, 1);
}

// Walks the grid from grid point a towards b; a walk that leaves the grid early repeats its last
// value to the end of the table.
void walk_grid(uint8_t* rdram, uint32_t v, uint32_t track, const Vec3& a, const Vec3& b) {
    const int32_t ax = trunc_to_s32(a.x * 1024.0f), ay = trunc_to_s32(a.y * 1024.0f);
    const int32_t bx = trunc_to_s32(b.x * 1024.0f), by = trunc_to_s32(b.y * 1024.0f);
    const int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(bx) - static_cast<uint32_t>(ax)) >> 8;
    const int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(by) - static_cast<uint32_t>(ay)) >> 8;
    const uint32_t grid = load_u32(rdram, track + kGrid);
    const int32_t columns = load_s32(rdram, track + kGridColumns), rows = load_s32(rdram, track + kGridRows);
    const uint32_t table = v + view_fog::kTable;
    uint32_t acc = 0xFFFF;
    int32_t x = ax + dx, y = ay, i = 0;
    while (x >= 0 && i < kSteps) {
        y += dy;
        if (x >= columns << kFraction || y < 0 || y >= rows << kFraction) break;
        const uint32_t g = load_u8(rdram, grid + static_cast<uint32_t>((y >> kFraction) * columns + (x >> kFraction)));
        const uint32_t p = acc * (g + kTransparencyBias);
        acc = p >> 12;
        store_u8(rdram, table + static_cast<uint32_t>(i), static_cast<uint8_t>((p >> 20) ^ 0xFF));
        i++;
        x += dx;
    }
    if (i < kSteps) {
        if (i == 0) {
            store_u8(rdram, table, 0);
            i = 1;
        }
        const uint8_t last = load_u8(rdram, table + static_cast<uint32_t>(i - 1));
        for (; i < kSteps; i++) store_u8(rdram, table + static_cast<uint32_t>(i), last);
    }
    store_u8(rdram, v + view_fog::kDensity, static_cast<uint8_t>((acc >> 8) ^ 0xFF));
    store_s32(rdram, v + view_fog::kCount, kSteps);
}

}  // namespace

void build_view_fog_table(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0), eye = arg_word(rdram, ctx, 1), cam = arg_word(rdram, ctx, 2);
    call_game(rdram, ctx, prof_current_color, kPassProfilerTrack);
    const uint32_t saved_colour = result_u32(ctx);
    call_prof_mark(rdram, ctx, kPassProfilerTrack, 0x80, 0x80, 0x80, 0);
    const uint32_t track = load_u32(rdram, camera_track::kTrackState);
    const uint32_t preset = load_u32(rdram, render_preset::kSelected + 4);

    if ((load_u32(rdram, preset + vp::kPresetFlags) & vp::kPresetFog) != 0 && load_u32(rdram, vp::kFogSwitch) != 0) {
        // Room for the far point and the two grid points.
        GameStackFrame frame(ctx, 3 * 16);
        const uint32_t far_point = frame.at(0), eye_grid = frame.at(16), far_grid = frame.at(32);
        const float depth_scale = load_f32(rdram, load_u32(rdram, views::kCurrentView) + view::kDepthScale);
        call_game(rdram, ctx, vec3_add_scaled, far_point, eye, cam + camera::kForward, depth_scale);
        if (grid_point(rdram, ctx, track, eye, eye_grid) && grid_point(rdram, ctx, track, far_point, far_grid)) {
            walk_grid(rdram, v, track, load_vec3(rdram, eye_grid), load_vec3(rdram, far_grid));
        } else {
            clear_table(rdram, v);
        }
    } else {
        clear_table(rdram, v);
    }
    dl::append_transform(rdram, kLoadFogTable, dl::addr24(v + view_fog::kTable));
    for (uint32_t k = 0; k < 3; k++) store_u8(rdram, v + view_fog::kColour + k, load_u8(rdram, track + kFogColour + k));
    const uint32_t viewport = load_u32(rdram, vp::kDrawViewport);
    store_s16(rdram, viewport + kViewportFogScale, kFogScale);
    store_s16(rdram, viewport + kViewportFogOffset, kFogOffset);
    call_game(rdram, ctx, prof_mark_word, kPassProfilerTrack, saved_colour);
}

namespace {
const GameFunction kViewFogFunctions[] = {
    {0x8000DBA0, build_view_fog_table},
};
}  // namespace

FunctionList view_fog_functions() { return kViewFogFunctions; }

}  // namespace zrv::game
