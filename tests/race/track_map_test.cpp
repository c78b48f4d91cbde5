// The course map texture on hand-built section rings: the fit of the course, the fine grid and its
// brush, the texel table, the outline, the marker line and the interleaved odd rows.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

#include "common/game_memory.h"
#include "game/kernel/geometry/path_records.h"
#include "game/kernel/math_types.h"
#include "game/race/race_progress.h"
#include "game/career/race_setup.h"
#include "game/race/track_data.h"
#include "game/race/track_map.h"
#include "game/race/track_state.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

constexpr uint32_t kMapState = track_state::kAddress;
constexpr uint32_t kMapTrackData = 0x80200000u;
constexpr uint32_t kMapSections = 0x80201000u;  // 0x400 bytes apart
constexpr uint32_t kMapMarker = 0x80202000u;

class TrackMap : public ::testing::Test {
protected:
    TrackMap() : rdram(mem.rdram()) {}
    void SetUp() override {
        zrv::test::set_game_float_mode();
        recomp::store_u32(rdram, kMapState + track_state::kData, kMapTrackData);
        recomp::store_u32(rdram, kMapTrackData + progress_data::kFirstMarker, kMapMarker);
        set_marker({1000.0f, 1000.0f}, {1000.0f, 1000.0f});  // off the map unless a case moves it
        set_table([](uint8_t p) { return p; });
    }
    // A ring of sections, each a list of 2D points (z 0).
    void set_course(const std::vector<std::vector<Vec2>>& sections) {
        for (size_t s = 0; s < sections.size(); s++) {
            const uint32_t section = kMapSections + 0x400 * static_cast<uint32_t>(s);
            recomp::store_u32(rdram, section + path_node::next, kMapSections + 0x400 * static_cast<uint32_t>((s + 1) % sections.size()));
            recomp::store_s32(rdram, section + path_node::n, static_cast<int32_t>(sections[s].size()) - 1);
            for (size_t i = 0; i < sections[s].size(); i++) {
                store_vec3(rdram, path_node_point(section, static_cast<int32_t>(i)), {sections[s][i].x, sections[s][i].y, 0.0f});
            }
        }
        recomp::store_u32(rdram, kMapTrackData + track_data::kSectionHead, kMapSections);
    }
    void set_marker(Vec2 a, Vec2 b) {
        store_vec3(rdram, kMapMarker + track_marker::kP0, {a.x, a.y, 0.0f});
        store_vec3(rdram, kMapMarker + track_marker::kP1, {b.x, b.y, 0.0f});
    }
    template <class Fn>
    void set_table(Fn fn) {
        for (uint8_t p = 0; p < 16; p++) recomp::store_u8(rdram, track_map::kTexelTable + p, fn(p));
    }
    void set_mode(int32_t game_mode, int32_t mirror) {
        recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kGameMode, game_mode);
        recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kTrackOption, mirror);
    }
    void build() { Call(rdram).arg(kMapState).run(track_map_build); }

    // Texel (x, y) as drawn, undoing the odd rows' word exchange.
    uint8_t texel(int32_t x, int32_t y) const {
        uint32_t in_row = static_cast<uint32_t>(x / 2);
        if (y & 1) in_row = ((in_row / 4) ^ 1) * 4 + in_row % 4;
        const uint8_t b = recomp::load_u8(rdram, kMapState + track_state::kMapTexture + 32 * static_cast<uint32_t>(y) + in_row);
        return (x & 1) ? (b & 0x0F) : (b >> 4);
    }
    // A fine cell's bit, with the identity texel table (bit 0, the (odd, odd) cell, is also the outline's).
    bool fine_cell(int32_t x, int32_t y) const { return (texel(x >> 1, y >> 1) >> (3 - ((x & 1) + 2 * (y & 1)))) & 1; }
    Vec2 transform(uint32_t field) const { return load_vec2(rdram, kMapState + field); }
    int32_t fine(float world, float offset, float scale) const { return static_cast<int32_t>((world + offset) * scale + 64.0f); }

    zrv::test::GameMemory mem;
    uint8_t* rdram;
};

TEST_F(TrackMap, FitsTheLongerSideOfTheCourseAroundTheCentre) {
    // A 200 by 100 rectangle; its last point closes the ring and is not measured.
    set_course({{{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}}});
    struct Case {
        int32_t game_mode, mirror;
        float scale;
        int32_t x_from, x_to, y_from, y_to;
    };
    for (const Case c : {Case{0, 0, 0.61f, 3, 125, 33, 94}, Case{4, 0, 0.45f, 19, 109, 41, 86}, Case{1, 1, 0.61f, 125, 3, 33, 94}}) {
        set_mode(c.game_mode, c.mirror);
        build();
        const Vec2 offset = transform(track_state::kMapOffset), scale = transform(track_state::kMapScale);
        EXPECT_EQ(offset.x, -100.0f);
        EXPECT_EQ(offset.y, -50.0f);
        EXPECT_FLOAT_EQ(scale.x, c.mirror ? -c.scale : c.scale);
        EXPECT_FLOAT_EQ(scale.y, c.scale);
        EXPECT_EQ(fine(0.0f, offset.x, scale.x), c.x_from) << c.game_mode;
        EXPECT_EQ(fine(200.0f, offset.x, scale.x), c.x_to) << c.game_mode;
        EXPECT_EQ(fine(0.0f, offset.y, scale.y), c.y_from) << c.game_mode;
        EXPECT_EQ(fine(100.0f, offset.y, scale.y), c.y_to) << c.game_mode;
        // The brush covers the corner's 3 x 3 fine cells.
        EXPECT_TRUE(fine_cell(c.x_from + (c.mirror ? 1 : -1), c.y_from - 1)) << c.game_mode;
    }
}

TEST_F(TrackMap, ASegmentIsMarkedAtWholeUnitsBelowItsLength) {
    // Scale 1 (the points at y 0 and 122 span 122 cells), offset (0, -61): world (t, 0) is fine cell
    // (64 + t, 3). The segment of length 3 marks t = 0, 1, 2: cells 63..67 (the brush), not 68.
    set_mode(0, 0);
    set_course({{{0, 0}, {3, 0}}, {{0, 122}, {0, 122}}});
    build();
    EXPECT_EQ(transform(track_state::kMapScale).x, 1.0f);
    for (int32_t x = 62; x <= 68; x++) EXPECT_EQ(fine_cell(x, 2), x >= 63 && x <= 67) << x;
    // The zero-length segment marks nothing.
    EXPECT_FALSE(fine_cell(64, 124));
}

TEST_F(TrackMap, OutlineFromSideNeighboursOfTwoAndCornerNeighboursOfTen) {
    // One point at fine cell (65, 65): its brush fills texel (32, 32) whole and the texels around it
    // in part; the table gives only a whole texel a value.
    set_mode(0, 0);
    set_course({{{1.5f, 1.5f}, {1.7f, 1.5f}}, {{-61, -61}, {-61, -61}}, {{61, 61}, {61, 61}}});
    for (uint8_t whole : {2, 10}) {
        set_table([&](uint8_t p) { return p == 15 ? whole : uint8_t{0}; });
        build();
        EXPECT_EQ(texel(32, 32), whole | 1);
        for (auto [x, y] : {std::pair{31, 32}, std::pair{33, 32}, std::pair{32, 31}, std::pair{32, 33}}) EXPECT_EQ(texel(x, y), 1) << x << y;
        for (auto [x, y] : {std::pair{31, 31}, std::pair{33, 33}, std::pair{31, 33}, std::pair{33, 31}}) {
            EXPECT_EQ(texel(x, y), whole >= 10 ? 1 : 0) << x << y;
        }
        EXPECT_EQ(texel(34, 32), 0);
    }
}

TEST_F(TrackMap, MarkerLineAndInterleavedRows) {
    set_mode(0, 0);
    set_table([](uint8_t) { return uint8_t{0}; });  // the course itself leaves no texel
    set_course({{{-61, -61}, {-61, -61}}, {{61, 61}, {61, 61}}});
    // A = B: the one texel of A.
    set_marker({0, 0}, {0, 0});
    build();
    for (int32_t x = 30; x <= 34; x++) EXPECT_EQ(texel(x, 32), x == 32 ? 1 : 0) << x;
    // Length 3 at texel row 33: t = -2 .. 6 give fine cells 62 .. 70, texels 31 .. 35.
    set_marker({0, 2}, {3, 2});
    build();
    for (int32_t x = 29; x <= 37; x++) EXPECT_EQ(texel(x, 33), x >= 31 && x <= 35 ? 1 : 0) << x;
    // Row 33 as stored: its words 2/3 and 4/5 exchanged, so texel 31 (byte 15) lies in byte 11 and
    // texels 32 .. 35 (bytes 16, 17) in bytes 20 and 21.
    const uint32_t row = kMapState + track_state::kMapTexture + 32 * 33;
    const std::array<uint8_t, 24> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x11, 0, 0};
    for (uint32_t b = 0; b < want.size(); b++) EXPECT_EQ(recomp::load_u8(rdram, row + b), want[b]) << b;
}

TEST_F(TrackMap, ALineTooLongForUnitStepsIsCutWhereTheStepsStopMoving) {
    // Steps of one unit along a float stop moving at 2^24: a longer course segment, or an infinite
    // or NaN marker line, ends there with one line instead of walking for ever.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float course_end, marker_end;
    };
    const Case cases[] = {
        {"course segment of 2^25 units", 33554432.0f, 20.0f},
        {"infinite marker line", 0.0f, inf},
        {"NaN marker line", 0.0f, nan},
    };
    set_mode(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The closing point is not measured: the course fits the segment from (0, 0) to (0, 122).
        set_course({{{0, 0}, {0, 122}, {c.course_end, 122}}});
        set_marker({20, 61}, {c.marker_end, 61});
        testing::internal::CaptureStderr();
        build();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[pista] "), std::string::npos) << log;
        // The measured segment is drawn as always, and the long one from its start.
        EXPECT_TRUE(fine_cell(64, 64));
        if (c.course_end != 0.0f) {
            EXPECT_TRUE(fine_cell(70, 125));
        }
    }
}

}  // namespace
