#include "tests/kit/synthetic_race.h"

#include "game/race/ai_driver.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"
#include "tests/game/game_data_seeds.h"
#include "tests/kit/seeded_game_data.h"
#include "tests/kit/synthetic_track.h"
#include "tests/race/race_cartridge.h"

namespace zrv::test {

namespace {

constexpr int32_t kRaceCarIds[] = {0};
constexpr size_t kSpareLane = 3;

// The straight as one drawn segment: its floor and a wall along each side, in stripes 10 units long
// of two colours (kRaceStripeColours), so that the picture moves as a car drives along it.
constexpr float kCourseStart = -40, kCourseEnd = 200, kCourseHalfWidth = 20, kWallHeight = 4, kStripe = 10,
                kLaneWidth = 5;
constexpr float kModelUnits = 32;  // segment vertices per world unit

// Display-processor words of the stripes' state blocks (the microcode's own block words among them):
// 1-cycle mode with every other mode bit clear, the colour and alpha the primitive colour (a stripe's
// colour: shading is not needed), and triangles that carry shade and texture coefficients, which the
// combiner leaves unread.
constexpr std::array<uint32_t, 2> kPipeSync = {0xE7000000, 0};
constexpr std::array<uint32_t, 2> kWholeOtherModesMask = {0xDDFFFFFF, 0xFFFFFFFF};
constexpr std::array<uint32_t, 2> kOneCycle = {0xEF000000, 0};
constexpr std::array<uint32_t, 2> kCombinePrimitive = {0xFCFFFFFF, 0xFFFDF6FB};
constexpr uint32_t kSetPrimitiveColour = 0xFA000000;
constexpr std::array<uint32_t, 2> kShadeTextureTriangles = {uint32_t{kTriangleHeaderWord} << 24, 0xCE00};
constexpr std::array<uint32_t, 2> kEndBlock = {uint32_t{kEndOfBlockWord} << 24, 0};

std::vector<std::array<uint32_t, 2>> stripe_state_block(uint32_t colour) {
    return {kPipeSync, kWholeOtherModesMask, kOneCycle, kCombinePrimitive, {kSetPrimitiveColour, colour},
            kShadeTextureTriangles, kEndBlock};
}

// A strip of stripes between two lines of points (`near` and `far` across the stripes), each stripe
// a quadrilateral of both windings (whichever faces the camera is drawn) in its colour's state block.
void add_striped_strip(SegmentModel& m, const std::vector<std::array<float, 3>>& near, const std::vector<std::array<float, 3>>& far) {
    const auto model = [&](const std::array<float, 3>& p) {
        return std::array<int16_t, 3>{static_cast<int16_t>((p[0] - m.centre.x) * kModelUnits),
                                      static_cast<int16_t>((p[1] - m.centre.y) * kModelUnits),
                                      static_cast<int16_t>((p[2] - m.centre.z) * kModelUnits)};
    };
    const uint16_t first = static_cast<uint16_t>(m.vertices.size());
    for (size_t i = 0; i < near.size(); i++) {
        m.vertices.push_back(model(near[i]));
        m.vertices.push_back(model(far[i]));
    }
    for (uint16_t i = 0; i + 1 < near.size(); i++) {
        const uint16_t a = static_cast<uint16_t>(first + 2 * i), b = static_cast<uint16_t>(a + 2);
        const uint8_t stripe = i % 2;
        m.faces.push_back({{a, b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(a + 1)}, 0, stripe});
        m.faces.push_back({{static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1), b, a}, 0, stripe});
    }
}

SegmentModel striped_course() {
    SegmentModel m;
    m.centre = {(kCourseStart + kCourseEnd) / 2, 0, 0};
    m.colours = {0};
    std::vector<std::array<float, 3>> left_floor, right_floor, left_top, right_top;
    for (float x = kCourseStart; x <= kCourseEnd; x += kStripe) {
        left_floor.push_back({x, kCourseHalfWidth, 0});
        right_floor.push_back({x, -kCourseHalfWidth, 0});
        left_top.push_back({x, kCourseHalfWidth, kWallHeight});
        right_top.push_back({x, -kCourseHalfWidth, kWallHeight});
    }
    // The floor in lanes across, so that no triangle near the camera reaches beyond the display
    // processor's 2,048 pixels either way of the screen (as a game's own tracks are cut).
    std::vector<std::array<float, 3>> lane_side = right_floor;
    for (float y = -kCourseHalfWidth + kLaneWidth; y <= kCourseHalfWidth; y += kLaneWidth) {
        std::vector<std::array<float, 3>> next = lane_side;
        for (auto& p : next) p[1] = y;
        add_striped_strip(m, lane_side, next);
        lane_side = std::move(next);
    }
    add_striped_strip(m, left_floor, left_top);
    add_striped_strip(m, right_floor, right_top);
    return m;
}

// The game data the race's views read: the cameras' field of view (a half-angle of 0.6), the degrees
// of the whole field per radian of that half-angle that the projection takes (so that its half-angle
// is the cameras' own, whose tangent also sets the culling and the focal length) and the radians of a
// degree it turns them back into (without that factor the projection's angle is 0 and every point
// lands at infinity), the up axis of their frames and a whole turn for yaws.
void seed_race_view_data(uint8_t* rdram) {
    constexpr float kTurn = 6.28318530718f;
    constexpr uint32_t kPerspectiveRadiansPerDegree = 0x800A1990;  // f64
    recomp::store_f32(rdram, game::camera_data::kDefaultFov, 0.6f);
    recomp::store_f32(rdram, game::view_pass::kFovDegreesPerRadian, 2 * 360.0f / kTurn);
    recomp::store_f64(rdram, kPerspectiveRadiansPerDegree, kPi / 180.0);
    recomp::store_f32(rdram, game::camera_data::kAxisUp + 8, 1.0f);
    recomp::store_f32(rdram, game::camera_data::kYawTurn, kTurn);
    recomp::store_f32(rdram, game::camera_data::kYawOffsetTurn, kTurn);
}

}  // namespace

void place_synthetic_race(SyntheticRom& rom) {
    put_race_screens(rom);
    TrackDesign design = straight_course_design();
    design.racing_lines[kSpareLane] = design.racing_lines[0];
    design.layout_lists[3 + kSpareLane] = design.layout_lists[3];
    design.segments = {striped_course()};
    design.state_blocks = {stripe_state_block(kRaceStripeColours[0]), stripe_state_block(kRaceStripeColours[1])};
    SyntheticTrack track = build_synthetic_track(design);
    place_synthetic_track(rom, track, kSyntheticRaceRom, kSyntheticRaceTrack);
    rom.put_bytes(game::ai_params::kRomTable, full_speed_ai_block());
    put_seeded_game_data(rom, [](uint8_t* rdram) {
        seed_race_game_data(rdram, kRaceCarIds);
        seed_race_view_data(rdram);
    });
}

}  // namespace zrv::test
