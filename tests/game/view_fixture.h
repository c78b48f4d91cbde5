#pragma once
// Game memory for the view and camera tests: the constants the camera code reads, four video-mode
// records, the HUD placement blocks, the views initialised, and car 0 standing at (100, 50, 2)
// heading along +x with a model record of its own.
#include <gtest/gtest.h>

#include "game/kernel/input_records.h"
#include "game/kernel/math_types.h"
#include "game/kernel/video_mode_words.h"
#include "game/race/race_services.h"
#include "game/render/camera_routines.h"
#include "game/render/player_camera.h"
#include "game/render/renderer_services.h"
#include "game/render/view_layout.h"
#include "game/render/view_records.h"
#include "tests/game/game_data_seeds.h"
#include "tests/game/kernel_memory.h"

namespace zrv::test {

constexpr float kTurn = 6.2831855f;
constexpr float kDefaultFov = 0.5f;
constexpr uint32_t kCar = game::kCarRecords;
constexpr uint32_t kCarModel = 0x80500000u;

struct ViewMemory : KernelMemory {
    ViewMemory() {
        set_game_float_mode();
        uint8_t* m = rdram();
        seed_sine_table(m);
        using namespace game;
        recomp::store_f32(m, camera_data::kDefaultFov, kDefaultFov);
        store_vec3(m, camera_data::kAxisUp, {0.0f, 0.0f, 1.0f});
        recomp::store_f32(m, camera_data::kYawTurn, kTurn);
        recomp::store_f32(m, camera_data::kYawOffsetTurn, kTurn);
        recomp::store_f32(m, camera_data::kWallPullSlow, 1.0f);
        recomp::store_f32(m, camera_data::kWallPullSlope, 0.1f);
        recomp::store_f32(m, camera_data::kZoomK1, 2.0f);
        recomp::store_f32(m, camera_data::kZoomK2, 0.25f);
        // Video modes 1, 3, 6 and 8: frame width and height, then display width and height.
        const uint32_t modes[4][5] = {{1, 320, 240, 320, 240}, {3, 320, 480, 320, 480}, {6, 320, 240, 320, 480},
                                      {8, 640, 240, 640, 480}};
        for (const auto& md : modes) {
            const uint32_t r = video_mode_words::record_address(md[0]);
            for (uint32_t k = 0; k < 4; k++) recomp::store_u32(m, r + 4 * k, md[1 + k]);
        }
        // HUD block k holds the words 0x100k, 0x100k + 1, ...
        for (uint32_t k = 0; k < 8; k++) {
            for (uint32_t w = 0; w < 6; w++) {
                recomp::store_u32(m, views::kHudLayoutTables + k * views::kHudBlockBytes + 4 * w, 0x1000 * (k + 1) + w);
            }
        }
        call(init_all_views);
        set_car_heading({1.0f, 0.0f, 0.0f});
        store_vec3(m, kCar + camera_car::kPosition, {100.0f, 50.0f, 2.0f});
        recomp::store_u32(m, kCar + camera_car::kModel, kCarModel);
    }
    // The car's matrix rows: forward, side = up x forward, up.
    void set_car_heading(game::Vec3 f) {
        const game::Vec3 up = {0.0f, 0.0f, 1.0f};
        const game::Vec3 side = {up.y * f.z - up.z * f.y, up.z * f.x - up.x * f.z, up.x * f.y - up.y * f.x};
        game::store_vec3(rdram(), kCar + game::camera_car::kMatrix, f);
        game::store_vec3(rdram(), kCar + game::camera_car::kMatrix + 0x10, side);
        game::store_vec3(rdram(), kCar + game::camera_car::kMatrix + 0x20, up);
    }
    uint32_t word(uint32_t addr) { return recomp::load_u32(rdram(), addr); }
    int32_t s32(uint32_t addr) { return recomp::load_s32(rdram(), addr); }
    float f32(uint32_t addr) { return recomp::load_f32(rdram(), addr); }
    void set_word(uint32_t addr, uint32_t v) { recomp::store_u32(rdram(), addr, v); }
    void set_f32(uint32_t addr, float v) { recomp::store_f32(rdram(), addr, v); }
    game::Vec3 vec(uint32_t addr) { return game::load_vec3(rdram(), addr); }
    // a0, then one float in a1.
    void call_f(recomp::recomp_func_t* fn, uint32_t a0, float f) { Call(rdram()).arg(a0).arg_float_bits(f).run(fn); }
};

inline uint32_t view_at(uint32_t k) { return game::views::record(k); }

}  // namespace zrv::test
