#pragma once
// Game memory with a synthetic track around the cars: a TrackData with a start grid, a ring of four
// markers (the start line first) at x = 0, 250, 500 and 750, each from y = -10 to y = 10, a lap
// length of 1,000, and one racing line for every lane: a node of four segments along y = 0 from x = 0
// to x = 40, ringed to itself; and an empty skid-mark pool.
#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "game/kernel/math_types.h"
#include "game/race/car_record.h"
#include "game/race/race_progress.h"
#include "game/race/skid_marks.h"
#include "game/race/track_data.h"
#include "tests/game/geometry_fixture.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

class RaceTest : public ::testing::Test {
protected:
    static constexpr uint32_t kTrackData = 0x80200000u;
    static constexpr uint32_t kMarkers = 0x80201000u;  // 0x40 bytes apart
    static constexpr uint32_t kPathNode = 0x80202000u;
    static constexpr uint32_t kScratch = 0x80203000u;
    static constexpr uint32_t kRacingLine = 0x80204000u;
    static constexpr float kLapLength = 1000.0f;

    RaceTest() : rdram(mem.rdram()) {}
    void SetUp() override {
        set_game_float_mode();
        recomp::store_u32(rdram, game::car_data::kTrackState, kTrackData);
        recomp::store_f32(rdram, kTrackData + game::progress_data::kLapLength, kLapLength);
        recomp::store_u32(rdram, kTrackData + game::progress_data::kFirstMarker, marker(0));
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t m = marker(k);
            recomp::store_u32(rdram, m + game::track_marker::kNext, marker((k + 1) % 4));
            recomp::store_u32(rdram, m + game::track_marker::kPrev, marker((k + 3) % 4));
            const float x = 250.0f * static_cast<float>(k);
            game::store_vec2(rdram, m + game::track_marker::kP0, {x, -10.0f});
            game::store_vec2(rdram, m + game::track_marker::kP1, {x, 10.0f});
            recomp::store_u32(rdram, m + game::track_marker::kFlags, k == 0 ? game::track_marker::kStartLineFlag : 0);
        }
        recomp::store_f32(rdram, input_frame_time(), 1.0f / 60.0f);
        // The race set-up's track reset leaves the skid-mark pool ready for sliding wheels.
        Call(rdram).arg(game::kSkidMarkPool).run(game::skid_pool_init);
        recomp::store_u32(rdram, kRacingLine + game::racing_line_node::kNext, kRacingLine);
        recomp::store_u32(rdram, kRacingLine + game::racing_line_node::kPrev, kRacingLine);
        recomp::store_s32(rdram, kRacingLine + game::racing_line_node::kSegments, 4);
        recomp::store_f32(rdram, kRacingLine + game::racing_line_node::kSpeed, 1.0f);
        for (uint32_t k = 0; k <= 4; k++) {
            game::store_vec2(rdram, kRacingLine + game::racing_line_node::kPoints + 8 * k, {10.0f * static_cast<float>(k), 0.0f});
        }
        for (uint32_t lane = 0; lane < 4; lane++) {
            recomp::store_u32(rdram, kTrackData + game::track_data::kRacingLineParts + game::track_part::kRacingLineBytes * lane +
                                         game::track_part::kChainHead, kRacingLine);
        }
    }

    static uint32_t marker(uint32_t k) { return kMarkers + 0x40 * k; }
    static uint32_t car(uint32_t k) { return game::car_record_at(k); }
    static uint32_t input_frame_time() { return 0x800B75F0u; }

    void set_grid(uint32_t slot, game::Vec3 a, game::Vec3 b) {
        const uint32_t entry = kTrackData + game::car_data::kTrackGrid + slot * game::car_data::kGridEntryBytes;
        game::store_vec3(rdram, entry, a);
        game::store_vec3(rdram, entry + 12, b);
    }
    // Moves the car from x - 1 to x + 1 (or back) at y = 0, over whatever marker stands at x.
    void drive(uint32_t c, float from_x, float to_x) {
        game::store_vec3(rdram, c + game::car_record::kPrevPosition, {from_x, 0.0f, 0.0f});
        game::store_vec3(rdram, c + game::car_record::kPosition, {to_x, 0.0f, 0.0f});
    }
    int32_t s32(uint32_t addr) const { return recomp::load_s32(rdram, addr); }
    float f32(uint32_t addr) const { return recomp::load_f32(rdram, addr); }

    GameMemory mem;
    uint8_t* rdram;
};

}  // namespace zrv::test
