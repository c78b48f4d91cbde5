// The player camera: mode changes and cuts, the fly-by shots, the track cameras and their paths,
// and the director's demo cycle.
#include <cmath>

#include "tests/game/view_fixture.h"

using namespace zrv::game;
using namespace zrv::test;
namespace cp = zrv::game::camera_programs;
namespace ct = zrv::game::camera_track;

namespace {

constexpr float kPlayerPi = 3.14159265f;
constexpr uint32_t kTrackData = 0x80510000u;
constexpr uint32_t kShots = 0x80520000u;
constexpr uint32_t kCameraTable = 0x80530000u;
constexpr uint32_t kCell = 0x80540000u;
constexpr uint32_t kRecord = 0x80550000u;
constexpr uint32_t kPath = 0x80560000u;

// View 0 following car 0 in the in-car mode, on track variant 1.
struct Player : ViewMemory {
    uint32_t v = view_at(0);
    // The fixture ends with view 0 in mode 1, which later tests count on as their starting mode.
    Player() {
        set_word(views::kViewCount, 2);
        set_word(ct::kTrackState, kTrackData);
        set_word(ct::kVariant, 1);
        set_word(kTrackData + ct::kTrackCameras, kCameraTable);
        set_word(kTrackData + ct::kFirstCell, kCell);
        call(camera_follow_car, {v, kCar});
        call(camera_set_mode, {v, 1});
        call(camera_set_mode, {view_at(1), 2});  // the inset, as the race set-up leaves it
        // The step of 0.2 s lies behind the exact results below: 10 units a second give 2 units a
        // frame, and 100 give 20.
        set_f32(input_block::kLive + input_block::kFrameSeconds, 0.2f);
    }
    // With snap nonzero no time passes: the demo timer, the hold counter, the path travel and the
    // sideways travel stay as they are.
    void update(uint32_t snap = 0) { call(update_player_camera, {v, snap}); }
    int32_t mode() { return s32(v + view::kCameraMode); }
    uint32_t active() { return word(v + view::kActiveCamera); }
    // Track camera 2 of the table, named by the cell for variant 1.
    void use_track_camera(uint32_t type) {
        set_word(kCameraTable + 8, kRecord);
        // The cell's camera indices are 16 bits wide and offset 2 is the one for variant 1. Its
        // value 2 selects the pointer just written, at 2 * 4 bytes into the table.
        recomp::store_u16(rdram(), kCell + ct::kCellCameraIndex + 2, 2);
        set_word(kRecord + ct::kRecordType, type);
        set_word(kRecord + ct::kRecordPath, kPath);
        set_f32(kRecord + ct::kRecordSpeed, 100.0f);
        // Three points along x, 10 apart.
        set_word(kPath, 3);
        // The count is 3, but a fourth point is written because the segment from point 2 needs an
        // end: travel 10 on point 2 puts the eye at x = 30, which is point 3.
        for (uint32_t j = 0; j < 4; j++) {
            store_vec3(rdram(), ct::path_point(kPath, j), {10.0f * j, 0.0f, 5.0f});
            set_f32(ct::path_point(kPath, j) + ct::kPointLength, 10.0f);
        }
    }
};

TEST(PlayerCamera, OnlyTheInCarModesSwitchWithoutACut) {
    struct Case {
        int32_t from, to;
        uint32_t cut;
        uint32_t camera;
    };
    // Modes 0 and 1 share the direct camera, and a change between them raises no cut. Setting the
    // same mode again does raise one, as 1 -> 1 shows, so repeating a mode is not a no-op.
    const Case cases[] = {{0, 1, 0, view::kDirectCamera}, {1, 0, 0, view::kDirectCamera},
                          {1, 1, 1, view::kDirectCamera}, {0, 0, 1, view::kDirectCamera},
                          {1, 3, 1, view::kChaseCamera},  {3, 3, 1, view::kChaseCamera},
                          {2, 7, 1, view::kTrackCamera},  {3, 0, 1, view::kDirectCamera}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        Player t;
        t.call(camera_set_mode, {t.v, static_cast<uint32_t>(c.from)});
        // The fixture and the first mode change may have raised flags already. With them cleared,
        // the flag read below comes from the second change alone.
        for (uint32_t sub : {view::kDirectCamera, view::kChaseCamera, view::kTrackCamera}) {
            t.set_word(t.v + sub + camera::kCutFlag, 0);
        }
        t.call(camera_set_mode, {t.v, static_cast<uint32_t>(c.to)});
        EXPECT_EQ(t.active(), t.v + c.camera);
        EXPECT_EQ(t.word(t.active() + camera::kCutFlag), c.cut);
        EXPECT_EQ(t.mode(), c.to);
    }
}

TEST(PlayerCamera, ModeZeroEnablesTheInsetOnlyInAOnePlayerRace) {
    for (uint32_t count : {2u, 4u}) {
        Player t;
        t.set_word(t.v + view::kLinkedInset, view_at(1));
        t.set_word(views::kViewCount, count);
        t.call(camera_set_mode, {t.v, 0});
        EXPECT_EQ(t.word(view_at(1) + view::kEnabled), count == 2 ? 1u : 0u) << count;
        t.call(camera_set_mode, {t.v, 3});
        EXPECT_EQ(t.word(view_at(1) + view::kEnabled), 0u);
    }
}

TEST(PlayerCamera, CutFlagsLiveForOneCounterUpdate) {
    Player t;
    t.set_word(views::kViewCount, 2);
    // The first call loads the counter with 2. The update then leaves the active camera's flag at
    // 0, so the next call counts down to 1 instead of loading 2 again.
    t.call(views_update_cut_flags);
    EXPECT_EQ(t.word(t.v + view::kCutCounter), 2u);
    t.update();
    EXPECT_EQ(t.word(t.active() + camera::kCutFlag), 0u);
    t.call(views_update_cut_flags);
    EXPECT_EQ(t.word(t.v + view::kCutCounter), 1u);
    // Two calls from 1 check the floor: the counter reaches 0 and stays there, where a plain
    // decrement would wrap to 0xFFFFFFFF.
    t.call(views_update_cut_flags);
    t.call(views_update_cut_flags);
    EXPECT_EQ(t.word(t.v + view::kCutCounter), 0u);
}

TEST(PlayerCamera, FlyBySkipsShotsOfOtherVariantsAndEndsWithNoShot) {
    Player t;
    t.set_word(kTrackData + ct::kShots, kShots);
    t.set_word(kTrackData + ct::kShotCount, 3);
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t shot = kShots + k * ct::kShotBytes;
        store_vec3(t.rdram(), shot + ct::kShotStart, {10.0f * k, 0.0f, 5.0f});
        store_vec3(t.rdram(), shot + ct::kShotEnd, {10.0f * k + 50.0f, 0.0f, 5.0f});
        store_vec3(t.rdram(), shot + ct::kShotDirection, {1.0f, 0.0f, 0.0f});
    }
    // Bit 1 of the mask stands for variant 1, and a set bit takes the shot out, not in.
    recomp::store_u16(t.rdram(), kShots + ct::kShotBytes + ct::kShotVariantMask, 0x2);  // not on variant 1
    t.call(reset_camera_shot_sequence);
    t.set_word(t.v + view::kCameraProgram, 1);
    const uint32_t direct = t.v + view::kDirectCamera;

    // The first update starts the shot without moving along it: the whole 5 s are left, and 50
    // units over 5 s give the velocity of 10.
    t.update();
    EXPECT_EQ(t.mode(), 8);
    EXPECT_EQ(t.active(), direct);
    // The current shot is kept as an address, which lets 0 mean that no shot is running.
    EXPECT_EQ(t.word(cp::kCurrentShot), kShots);
    EXPECT_EQ(t.f32(cp::kShotTimeLeft), 5.0f);
    EXPECT_EQ(t.vec(cp::kShotVelocity).x, 10.0f);
    EXPECT_EQ(t.word(cp::kRaceFadeState), 255u);
    t.update();
    EXPECT_EQ(t.vec(direct + camera::kPosition).x, 2.0f);  // 10 units a second for 0.2 s
    EXPECT_EQ(t.f32(cp::kShotTimeLeft), 4.8f);

    // The second shot is not shot on this variant: the third starts, with no time taken.
    t.set_f32(cp::kShotTimeLeft, 0.0f);
    t.update();
    EXPECT_EQ(t.word(cp::kCurrentShot), kShots + 2 * ct::kShotBytes);
    EXPECT_EQ(t.f32(cp::kShotTimeLeft), 5.0f);
    EXPECT_EQ(t.vec(direct + camera::kPosition).x, 20.0f);

    t.set_f32(cp::kShotTimeLeft, 0.0f);
    t.update();
    EXPECT_EQ(t.word(cp::kCurrentShot), 0u);
    EXPECT_EQ(t.mode(), 8);
}

TEST(PlayerCamera, UnknownTrackCameraTypeKeepsTheModeAndResetsThePath) {
    struct Case {
        uint32_t type;
        int32_t mode;
    };
    // Type 7 picks no mode and so keeps the fixture's mode 1, while 4, 2 and the flag word lead to
    // modes 0, 3 and 7.
    for (const Case& c : {Case{7, 1}, Case{4, 0}, Case{0x3809 | 0x380, 7}, Case{2, 3}}) {
        SCOPED_TRACE(c.type);
        Player t;
        t.use_track_camera(c.type);
        t.set_word(t.v + view::kCameraProgram, 3);
        t.set_word(t.v + view::kTrackPoint, 3);
        t.set_f32(t.v + view::kTrackTravel, 2.5f);
        t.update(1);
        EXPECT_EQ(t.word(t.v + view::kTrackCameraRecord), kRecord);
        EXPECT_EQ(t.mode(), c.mode);
        EXPECT_EQ(t.word(t.v + view::kInCarFlag), c.mode <= 1 ? 1u : 0u);
        if (c.mode != 7) {
            EXPECT_EQ(t.word(t.v + view::kTrackPoint), 0u);
            EXPECT_EQ(t.f32(t.v + view::kTrackTravel), 0.0f);
        }
        if (c.type == 2) {
            EXPECT_EQ(t.f32(t.v + view::kChaseCamera + camera::kYaw), kPlayerPi);
        }
    }
}

TEST(PlayerCamera, DirectorCyclesTheDemoCameras) {
    Player t;
    const int32_t modes[6] = {1, 3, 4, 0, 5, 6};
    for (uint32_t k = 0; k < 6; k++) t.set_word(cp::kDemoModes + 4 * k, static_cast<uint32_t>(modes[k]));
    t.set_word(t.v + view::kCameraProgram, 2);
    // Seven rounds over six entries make the last one wrap to entry 0. Writing 0 to the timer
    // makes the next update change the camera at once instead of after 480 updates.
    for (uint32_t k = 0; k < 7; k++) {
        SCOPED_TRACE(k);
        t.set_word(t.v + view::kDemoTimer, 0);
        t.update();
        EXPECT_EQ(t.word(t.v + view::kDemoIndex), k % 6);
        EXPECT_EQ(t.s32(t.v + view::kDemoTimer), 480);
        EXPECT_EQ(t.mode(), modes[k % 6]);
        // The chase yaw alternates between 0 and pi at each change, even when the mode chosen uses
        // another camera, as mode 0 does in round 3.
        EXPECT_EQ(t.f32(t.v + view::kChaseCamera + camera::kYaw), k % 2 ? kPlayerPi : 0.0f);
        EXPECT_EQ(t.word(t.v + view::kInCarFlag), modes[k % 6] <= 1 ? 1u : 0u);
    }
    t.update();
    EXPECT_EQ(t.s32(t.v + view::kDemoTimer), 479);
    // A hold keeps the camera and counts down.
    t.set_word(t.v + view::kHoldCounter, 3);
    t.update();
    EXPECT_EQ(t.s32(t.v + view::kHoldCounter), 2);
    // The hold does not count the timer down but takes it from 479 to 0, the value that brings on
    // a new camera in the loop above.
    EXPECT_EQ(t.s32(t.v + view::kDemoTimer), 0);
}

TEST(PlayerCamera, SnapAdvancesNoTimerTravelOrSidewaysTravel) {
    Player t;
    t.set_word(t.v + view::kCameraProgram, 2);
    t.set_word(t.v + view::kDemoTimer, 5);
    t.set_word(t.v + view::kHoldCounter, static_cast<uint32_t>(-1));
    store_vec3(t.rdram(), kCar + camera_car::kPosition, {100.0f, 80.0f, 2.0f});  // a sideways jump
    t.update(1);
    EXPECT_EQ(t.s32(t.v + view::kDemoTimer), 5);
    for (uint32_t sub : {view::kDirectCamera, view::kChaseCamera, view::kTrackCamera}) {
        EXPECT_EQ(t.s32(t.v + sub + camera::kSideTravel), 0);
    }
    t.set_word(t.v + view::kHoldCounter, 4);
    t.update(1);
    EXPECT_EQ(t.s32(t.v + view::kHoldCounter), 4);

    // The same jump without snap moves the in-car camera 30 units along its side row (+y).
    Player s;
    s.update(0);
    const int32_t before = s.s32(s.v + view::kDirectCamera + camera::kSideTravel);
    store_vec3(s.rdram(), kCar + camera_car::kPosition, {100.0f, 80.0f, 2.0f});
    s.update(0);
    // Sideways travel is counted in 64ths of a unit, so 30 units add 1920.
    EXPECT_EQ(s.s32(s.v + view::kDirectCamera + camera::kSideTravel) - before, 64 * 30);
}

TEST(PlayerCamera, TimedPathLoopsWithFlag0x80) {
    struct Case {
        uint32_t type;
        uint32_t snap;
        int32_t point;
        float travel;
    };
    // 100 units a second for 0.2 s: 20 units a frame over segments of 10.
    const Case cases[] = {{0x3809 | 0x100 | 0x80, 0, 0, 10.0f}, {0x3809 | 0x100, 0, 2, 10.0f}, {0x3809 | 0x100, 1, 0, 0.0f}};
    // The first frame's 20 units reach point 1 with 10 left. The second makes that 30; with 0x80
    // set, points 1 and 2 take 10 each and the walk comes round to point 0 with 10. A travel equal
    // to the length stays on its segment. Without 0x80 the walk stops at point 2 and the travel is
    // held to 10, the path's end.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " snap " << c.snap);
        Player t;
        t.use_track_camera(c.type);
        t.set_word(t.v + view::kTrackCameraRecord, kRecord);
        t.call(camera_set_mode, {t.v, 7});
        t.update(c.snap);
        t.update(c.snap);
        EXPECT_EQ(t.s32(t.v + view::kTrackPoint), c.point);
        EXPECT_EQ(t.f32(t.v + view::kTrackTravel), c.travel);
        const Vec3 eye = t.vec(t.v + view::kTrackCamera + camera::kPosition);
        EXPECT_NEAR(eye.x, 10.0f * c.point + c.travel, 1e-3f);
        // Looking at the car.
        const Vec3 f = t.vec(t.v + view::kTrackCamera + camera::kForward);
        EXPECT_GT(f.x, 0.0f);
    }
}

TEST(PlayerCamera, ALoopingTimedPathThatTakesNoTravelDownStopsAfterAWholePass) {
    struct Case {
        float length;  // of every point
        float travel;  // kept when the walk stops, at point 0
    };
    // 20 units of travel in the frame; a pass that leaves at least as much as the one before ends it.
    const Case cases[] = {{0.0f, 20.0f}, {1e-30f, 20.0f}, {-1.0f, 26.0f}};
    // A length of 0 takes nothing off, and 20 - 1e-30 rounds back to 20 in a float. A length of -1
    // adds 1 at each of the three points, giving 23 after one pass and 26 after the second, which
    // ends the walk.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Player t;
        t.use_track_camera(0x3809 | 0x100 | 0x80);
        for (uint32_t j = 0; j < 4; j++) t.set_f32(ct::path_point(kPath, j) + ct::kPointLength, c.length);
        t.set_word(t.v + view::kTrackCameraRecord, kRecord);
        t.call(camera_set_mode, {t.v, 7});
        // The travel never falls to a segment's length here, so without the stop this one update
        // would go round the path for ever.
        t.update(0);
        EXPECT_EQ(t.s32(t.v + view::kTrackPoint), 0);
        EXPECT_EQ(t.f32(t.v + view::kTrackTravel), c.travel);
    }
}

}  // namespace
