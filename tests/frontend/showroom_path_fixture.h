#pragma once
// A straight showroom path for the car preview: six chain nodes of eight 16-unit segments along x,
// from x -256 to 512, linked in a ring, the head node (where the preview starts) at x 0 as the loaded
// track's TrackData names it; with the game data that path poses and the camera's yaw read. The
// preview's set-up finds it.
#include <cstdint>

#include "common/game_memory.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/menu_views.h"
#include "game/kernel/geometry/geometry_data.h"
#include "game/kernel/geometry/path_records.h"
#include "game/race/track_data.h"
#include "game/race/track_state.h"
#include "game/render/view_records.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

constexpr uint32_t kShowroomPathNodes = 0x807C0000u;
constexpr uint32_t kShowroomPathNodeBytes = 0x100;
constexpr uint32_t kShowroomTrackData = 0x807C1000u;
constexpr int32_t kShowroomPathNodeCount = 6;
constexpr int32_t kShowroomPathSegments = 8;
constexpr float kShowroomPathSegment = 16.0f;
constexpr float kShowroomPathStart = -256.0f;
constexpr int32_t kShowroomPathHead = 2;

inline uint32_t showroom_path_node(int32_t k) { return kShowroomPathNodes + kShowroomPathNodeBytes * static_cast<uint32_t>(k); }

inline void store_showroom_vec3(uint8_t* rdram, uint32_t addr, float x, float y, float z) {
    recomp::store_f32(rdram, addr, x);
    recomp::store_f32(rdram, addr + 4, y);
    recomp::store_f32(rdram, addr + 8, z);
}

inline void install_showroom_path(uint8_t* rdram) {
    namespace g = game;
    for (int32_t k = 0; k < kShowroomPathNodeCount; k++) {
        const uint32_t node = showroom_path_node(k);
        recomp::store_u32(rdram, node + g::path_node::next, showroom_path_node((k + 1) % kShowroomPathNodeCount));
        recomp::store_u32(rdram, node + g::path_node::prev, showroom_path_node((k + kShowroomPathNodeCount - 1) % kShowroomPathNodeCount));
        recomp::store_s32(rdram, node + g::path_node::n, kShowroomPathSegments);
        recomp::store_f32(rdram, node + g::path_node::total_length, kShowroomPathSegment * kShowroomPathSegments);
        for (int32_t i = 0; i <= kShowroomPathSegments; i++) {
            const uint32_t point = g::path_node_point(node, i);
            store_showroom_vec3(rdram, point, kShowroomPathStart + kShowroomPathSegment * static_cast<float>(kShowroomPathSegments * k + i), 0, 0);
            recomp::store_f32(rdram, point + g::path_point::length, i < kShowroomPathSegments ? kShowroomPathSegment : 0.0f);
            recomp::store_f32(rdram, point + g::path_point::along, kShowroomPathSegment * static_cast<float>(i));
        }
    }
    recomp::store_u32(rdram, g::track_state::kAddress + g::track_state::kData, kShowroomTrackData);
    recomp::store_u32(rdram, kShowroomTrackData + g::track_data::kSectionHead, showroom_path_node(kShowroomPathHead));
    const float hermite[5] = {0.0625f, 0.0f, 0.9375f, 1.0f, 0.0625f};
    for (uint32_t i = 0; i < 5; i++) recomp::store_f32(rdram, g::geometry_data::hermite_tangent_constants + 4 * i, hermite[i]);
    store_showroom_vec3(rdram, g::geometry_data::camera_axis_constant, 0, 1, 0);
    recomp::store_f32(rdram, g::camera_data::kYawTurn, 6.2831855f);
}

// The menu controller's car preview as the menus' start leaves it: parked on the showroom path and
// followed by view 0's camera. The call's stack lies below `stack_top`.
inline void start_showroom_preview(uint8_t* rdram, uint32_t stack_top = 0x80380000u) {
    install_showroom_path(rdram);
    Call(rdram, stack_top).arg(game::menu_controller::kAddress + game::menu_controller::kPreview).run(game::car_preview_init);
}

}  // namespace zrv::test
