// The showroom's car preview on the straight synthetic showroom path along x: the zooms and the
// settled bob, the staged load of the test kit's synthetic car on every second tick, the request
// queue behind a slide, and where the three cars and the focus stand as the slides go round.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "game/career/career_access.h"
#include "game/career/career_cheats.h"
#include "game/career/career_layout.h"
#include "game/frontend/car_preview.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/menu_controller.h"
#include "game/kernel/geometry/path_records.h"
#include "game/kernel/input_records.h"
#include "game/kernel/profiler.h"
#include "game/race/car_loader.h"
#include "game/race/car_record.h"
#include "game/render/view_records.h"
#include "tests/frontend/showroom_path_fixture.h"
#include "tests/game/game_data_seeds.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/synthetic_car.h"

using namespace zrv::game;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;
using zrv::test::Call;

namespace {

namespace cp = car_preview;
namespace cpd = car_preview_data;

constexpr uint32_t kCpPreview = menu_controller::kAddress + menu_controller::kPreview;
constexpr uint32_t kCpRig = views::record(0) + view::kChaseCamera;
constexpr uint32_t kCpTransformList = 0x80600000u;
constexpr uint32_t kCpModels = 0x80300000u;  // car record i's model buffer at + 0x10000 i
constexpr uint32_t kCpFirstCarId = 5;
constexpr int32_t kCpCars = 4;
constexpr uint32_t kCpCarRom = 0x120000u;
constexpr float kCpFirstSlideStep = 1.0f / 128;
constexpr float kCpSlideStep = 1.0f / 64;
constexpr float kCpFrameSeconds = 0.5f;

uint32_t cp_career_car(int32_t i) { return career_access::career_car_addr(kCareerState, static_cast<int32_t>(kCpFirstCarId) + i); }

// Everything the preview reads but does not own: the path, the game's constants, the cars' records
// and the career cars (car i has id 5 + i and option 1).
void cp_seed_world(uint8_t* rdram) {
    zrv::test::install_showroom_path(rdram);
    zrv::test::seed_sdk_trig_constants(rdram);
    const std::vector<std::pair<uint32_t, float>> constants = {
        {cpd::kStartAngle, 1.0f},           {cpd::kBobAmplitude, 0.125f},       {cpd::kBobHeight, 1.5f},
        {cpd::kZoomInHeightStep, 0.0078125f}, {cpd::kZoomInDistanceStep, 0.0078125f}, {cpd::kZoomInBlendStep, 0.03125f},
        {cpd::kZoomInAngleStep, 0.015625f}, {cpd::kSettledHeight, 1.25f},       {cpd::kSettledAngle, 2.5f},
        {cpd::kSettledBobPhase, 0.5f},      {cpd::kZoomOutHeightStep, 0.0078125f}, {cpd::kZoomOutDistanceStep, 0.0078125f},
        {cpd::kZoomOutBlendStep, 0.03125f}, {cpd::kZoomOutAngleStep, 0.015625f}, {cpd::kParkedAngle, 1.75f},
    };
    for (const auto& [addr, value] : constants) store_f32(rdram, addr, value);
    for (uint32_t i = 0; i < 30; i++) store_f32(rdram, cpd::kSlideSteps + 4 * i, i == 0 ? kCpFirstSlideStep : kCpSlideStep);
    store_f32(rdram, input_block::kLiveFrameSeconds, kCpFrameSeconds);
    store_f32(rdram, kCpRig + camera::kZoom, 1.0f);

    for (uint32_t i = 0; i < 3; i++) {
        store_u32(rdram, car_record_at(i) + car_record::kModel, kCpModels + 0x10000u * i);
        zrv::test::store_showroom_vec3(rdram, car_record_at(i) + car_record::kUp, 0, 1, 0);
    }
    for (int32_t i = 0; i < kCpCars; i++) {
        store_s32(rdram, cp_career_car(i) + career_car::kCarId, static_cast<int32_t>(kCpFirstCarId) + i);
        store_s32(rdram, cp_career_car(i) + career_car::kOption, 1);
    }
    store_s32(rdram, frontend_words::kCurrentScreenId, 0);
}

// Calls with a stack area of their own; a tick is the scene's placement, then the preview's update,
// as one front-end tick runs them.
struct CpRun {
    uint8_t* rdram;
    uint32_t stack;

    uint32_t call(recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args = {}) const {
        Call c(rdram, stack);
        c.arg(kCpPreview);
        for (uint32_t a : args) c.arg(a);
        return c.run(fn).v0();
    }
    void tick(int n = 1) const {
        for (int i = 0; i < n; i++) {
            call(car_preview_place_cars);
            call(car_preview_update);
        }
    }
    void request(int32_t car, uint32_t direction, uint32_t force) const {
        call(car_preview_request_car, {cp_career_car(car), direction, force});
    }
    int32_t field(uint32_t f) const { return load_s32(rdram, kCpPreview + f); }
    float real(uint32_t f) const { return load_f32(rdram, kCpPreview + f); }
    int32_t state() const { return field(cp::kState); }
    // The ids of the queued cars.
    std::vector<int32_t> queue() const {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < field(cp::kQueueCount); i++) {
            ids.push_back(load_s32(rdram, load_u32(rdram, kCpPreview + cp::queue_car(i)) + career_car::kCarId) -
                          static_cast<int32_t>(kCpFirstCarId));
        }
        return ids;
    }
    float follower_x(int32_t f) const { return load_f32(rdram, kCpPreview + cp::follower(f) + path_pose::position); }
    float car_x(int32_t slot) const { return load_f32(rdram, car_record_at(static_cast<uint32_t>(slot)) + car_record::kPosition); }
    float rig(uint32_t f) const { return load_f32(rdram, kCpRig + f); }
};

// A kernel case with the four synthetic cars in the image and their specs and the loader's data
// seeded, the world laid out and the preview initialised.
void run_preview_case(const std::function<void(const CpRun&)>& body) {
    zrv::test::SyntheticRom rom;
    std::vector<zrv::test::SyntheticCar> cars;
    uint32_t at = kCpCarRom;
    for (int32_t i = 0; i < kCpCars; i++) {
        cars.push_back(zrv::test::build_synthetic_car(zrv::test::default_car_design()));
        at = zrv::test::place_synthetic_car(rom, cars.back(), at, kCpFirstCarId + static_cast<uint32_t>(i));
    }
    zrv::test::run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::set_game_float_mode();
        zrv::test::prepare_compressed_loader(rdram, ctx, kCpTransformList);
        for (int32_t i = 0; i < kCpCars; i++) zrv::test::seed_car_spec(rdram, cars[static_cast<size_t>(i)], kCpFirstCarId + static_cast<uint32_t>(i));
        zrv::test::seed_car_loader_data(rdram, zrv::test::default_car_loader_data());
        cp_seed_world(rdram);
        const CpRun run{rdram, static_cast<uint32_t>(ctx->r29) - 0x400u};
        run.call(car_preview_init);
        body(run);
    });
}

TEST(CarPreview, ParksOnThePathThenZoomsInAndOutOverSixtyTicks) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    zrv::test::set_game_float_mode();
    cp_seed_world(rdram);
    const CpRun run{rdram, 0x80380000u};
    store_u32(rdram, kCpPreview + cp::kCar, 0x12345678u);  // kept by the set-up
    run.call(car_preview_init);
    EXPECT_EQ(run.state(), kPreviewParked);
    EXPECT_EQ(load_u32(rdram, kCpPreview + cp::kCar), 0x12345678u);
    EXPECT_EQ(load_u32(rdram, kCpPreview + cp::kRig), kCpRig);
    EXPECT_EQ(load_u32(rdram, kCpRig + camera::kTarget), kCpPreview + cp::kFocus);
    EXPECT_EQ(run.rig(camera::kOffset + 4), 1.8f);
    EXPECT_NEAR(run.follower_x(0), 7.0f, 1e-4f);
    EXPECT_EQ(load_u32(rdram, kCpPreview + cp::kBase + path_pose::path), zrv::test::showroom_path_node(zrv::test::kShowroomPathHead));
    EXPECT_EQ(run.real(cp::kBlend), 0.5f);
    store_u32(rdram, kCpPreview + cp::kCar, 0);

    // The screens: which start a zoom from which state; 17 asks whether a career is loaded.
    struct Choice {
        int32_t screen, from, to;
        bool career;
    };
    const Choice choices[] = {
        {7, kPreviewParked, kPreviewZoomIn, false},    {37, kPreviewParked, kPreviewZoomIn, false},
        {7, kPreviewSettled, kPreviewSettled, false},  {0, kPreviewSettled, kPreviewZoomOut, false},
        {43, kPreviewSettled, kPreviewZoomOut, false}, {0, kPreviewParked, kPreviewParked, false},
        {44, kPreviewSettled, kPreviewSettled, false}, {5, kPreviewSettled, kPreviewSettled, false},
        {17, kPreviewParked, kPreviewZoomIn, true},    {17, kPreviewParked, kPreviewParked, false},
        {17, kPreviewSettled, kPreviewZoomOut, false}, {24, kPreviewSlide, kPreviewSlide, false},
    };
    for (const Choice& c : choices) {
        recomp::store_u8(rdram, kCareerState + career::kLoaded, c.career ? 1 : 0);
        store_s32(rdram, kCpPreview + car_preview::kState, c.from);
        run.call(car_preview_on_choice, {static_cast<uint32_t>(c.screen)});
        EXPECT_EQ(run.state(), c.to) << "screen " << c.screen << " from " << c.from;
    }

    // Parked: the rig held at its parked values.
    store_s32(rdram, kCpPreview + car_preview::kState, kPreviewParked);
    run.tick();
    EXPECT_EQ(run.rig(camera::kYaw), 1.55f);
    EXPECT_EQ(run.rig(camera::kDistance), 4.0f);
    EXPECT_EQ(run.rig(camera::kTargetHeight), 0.8f);

    run.call(car_preview_on_choice, {7});
    run.tick(59);
    EXPECT_EQ(run.state(), kPreviewZoomIn);
    EXPECT_EQ(run.real(cp::kDistance), 4.0f + 59 * 0.0078125f);
    EXPECT_EQ(run.real(cp::kBlend), 1.0f);  // from 0.5 it reached 1.0 and is held there
    EXPECT_EQ(run.call(car_preview_is_moving), 1u);
    run.tick();
    EXPECT_EQ(run.state(), kPreviewSettled);
    EXPECT_EQ(run.call(car_preview_is_moving), 0u);
    EXPECT_EQ(run.real(cp::kHeight), 1.25f);
    EXPECT_EQ(run.real(cp::kAngle), 2.5f);
    EXPECT_EQ(run.rig(camera::kDistance), 4.5f);
    EXPECT_NEAR(run.rig(camera::kYaw), 2.2f, 1e-6f);

    // Settled: the height bobs with the phase, which runs at a quarter of the frame time.
    run.tick();
    EXPECT_FLOAT_EQ(run.rig(camera::kHeight), 1.5f + 0.125f * std::cos(1.0f));
    EXPECT_EQ(run.real(cp::kBobPhase), 0.5f + kCpFrameSeconds * 0.25f);
    run.tick();
    EXPECT_FLOAT_EQ(run.rig(camera::kHeight), 1.5f + 0.125f * std::cos(1.25f));

    run.call(car_preview_on_choice, {0});
    store_s32(rdram, kCpPreview + cp::kQueueCount, 2);  // whatever it held, the parked view has none
    run.tick(60);
    EXPECT_EQ(run.state(), kPreviewParked);
    EXPECT_EQ(run.field(cp::kQueueCount), 0);
    EXPECT_EQ(run.real(cp::kBlend), 0.5f);
    EXPECT_EQ(run.real(cp::kAngle), 1.75f);
    run.tick();
    EXPECT_EQ(run.rig(camera::kYaw), 1.55f);
    EXPECT_EQ(run.rig(camera::kHeight), 2.0f);
}

TEST(CarPreview, LoadsTheCurrentCarOnEverySecondTickUntilItIsLoaded) {
    run_preview_case([](const CpRun& run) {
        uint8_t* rdram = run.rdram;
        const uint32_t record = car_record_at(0);
        const uint32_t marks = profiler::count_word(load_u32(rdram, profiler::kPage), 2);
        run.call(car_preview_set_car, {cp_career_car(1), 1});
        EXPECT_EQ(load_u32(rdram, kCpPreview + cp::kCar), cp_career_car(1));
        EXPECT_EQ(load_u8(rdram, kCpPreview + cp::kLoadPending), 1);

        // A car set while one loads is not taken.
        run.call(car_preview_set_car, {cp_career_car(2), 1});
        EXPECT_EQ(load_u32(rdram, kCpPreview + cp::kCar), cp_career_car(1));

        // Stages on ticks 1, 3 and 5; each bracketed by a blue mark and the track's colour before it.
        const uint32_t colour_before = Call(rdram, run.stack).arg(2).run(prof_current_color).v0();
        const int32_t expected_stage[] = {2, 2, 3, 3, car_loader::kStageDone};
        for (int32_t t = 0; t < 5; t++) {
            const uint32_t n = load_u32(rdram, marks);
            run.tick();
            EXPECT_EQ(load_s32(rdram, car_loader::kStage), expected_stage[t]) << "tick " << t + 1;
            const bool stepped = t % 2 == 0;
            EXPECT_EQ(load_u32(rdram, marks), n + (stepped ? 2 : 0)) << "tick " << t + 1;
            if (stepped) {
                const uint32_t page = load_u32(rdram, profiler::kPage);
                EXPECT_EQ(load_u32(rdram, profiler::mark_fill(page, 2, n)), profiler::fill_word(0, 0, 255));
                EXPECT_EQ(load_u32(rdram, profiler::mark_fill(page, 2, n + 1)), colour_before);
            }
            EXPECT_EQ(load_s32(rdram, record + car_record::kRaceWordA), t < 4 ? static_cast<int32_t>(kCpFirstCarId) + 1 : -1);
        }
        EXPECT_EQ(load_u8(rdram, kCpPreview + cp::kLoadPending), 0);
        EXPECT_EQ(load_u32(rdram, record + car_record::kSpec), car_data::kCarSpecs + car_data::kCarSpecBytes * (kCpFirstCarId + 1));
        EXPECT_EQ(load_s32(rdram, record + car_record::kVariant), 1);  // the career car's option
        const uint32_t n = load_u32(rdram, marks);
        run.tick(4);
        EXPECT_EQ(load_u32(rdram, marks), n);

        // The same car again takes only a force; another car starts loading at once.
        run.call(car_preview_set_car, {cp_career_car(1), 0});
        EXPECT_EQ(load_u8(rdram, kCpPreview + cp::kLoadPending), 0);
        run.call(car_preview_set_car, {cp_career_car(2), 0});
        EXPECT_EQ(load_u8(rdram, kCpPreview + cp::kLoadPending), 1);
        EXPECT_EQ(load_u32(rdram, kCpPreview + cp::kCar), cp_career_car(2));

        // The option of the shown car switches its colour variant.
        run.call(car_preview_set_variant, {0});
        EXPECT_EQ(load_s32(rdram, record + car_record::kVariant), 0);
    });
}

TEST(CarPreview, RequestsWaitBehindTheSlidingCarAtMostThreeDeep) {
    run_preview_case([](const CpRun& run) {
        uint8_t* rdram = run.rdram;
        run.call(car_preview_set_car, {cp_career_car(0), 1});
        run.tick(6);
        ASSERT_EQ(load_u8(rdram, kCpPreview + cp::kLoadPending), 0);

        // The current car with force 0 changes nothing; with force 1 it slides in again.
        run.request(0, 1, 0);
        EXPECT_EQ(run.state(), kPreviewParked);
        EXPECT_EQ(run.field(cp::kQueueCount), 0);
        run.request(0, 1, 0x100);  // only the low byte of the force counts
        EXPECT_EQ(run.state(), kPreviewParked);
        run.request(0, 1, 1);
        EXPECT_EQ(run.state(), kPreviewSlide);
        EXPECT_EQ(run.queue(), (std::vector<int32_t>{0}));
        EXPECT_EQ(run.field(cp::kShownSlot), 1);
        EXPECT_EQ(load_u8(rdram, kCpPreview + cp::kLoadPending), 1);

        // Three quick requests: the third takes the place of the second waiting one.
        run.request(1, 1, 0);
        run.request(2, 0, 0);
        EXPECT_EQ(run.queue(), (std::vector<int32_t>{0, 1, 2}));
        run.request(3, 1, 0);
        EXPECT_EQ(run.queue(), (std::vector<int32_t>{0, 1, 3}));
        EXPECT_EQ(run.field(cp::kShownSlot), 1);  // nothing starts while the slide runs
        // A waiting car asked for again cuts the requests behind it; the last one asked for again stays.
        run.request(1, 0, 0);
        EXPECT_EQ(run.queue(), (std::vector<int32_t>{0, 1}));
        run.request(3, 0, 0);
        run.request(3, 0, 0);
        EXPECT_EQ(run.queue(), (std::vector<int32_t>{0, 1, 3}));

        // With cars waiting the slide runs at the first step and ends only when the blend reaches 1.0,
        // long after the 60 ticks of a lone slide.
        run.tick(127);
        EXPECT_EQ(run.state(), kPreviewSlide);
        EXPECT_EQ(run.field(cp::kSlideTicks), 0);
        EXPECT_EQ(run.real(cp::kBlend), 127 * kCpFirstSlideStep);
        EXPECT_EQ(run.field(cp::kShownSlot), 1);
        run.tick();
        EXPECT_EQ(run.queue(), (std::vector<int32_t>{1, 3}));
        EXPECT_EQ(run.state(), kPreviewSlide);
        EXPECT_EQ(run.real(cp::kBlend), 0.0f);
        EXPECT_EQ(run.field(cp::kShownSlot), 2);
        EXPECT_EQ(load_u32(rdram, kCpPreview + cp::kCar), cp_career_car(1));
        EXPECT_EQ(load_u8(rdram, kCpPreview + cp::kLoadPending), 1);

        // The last request went to the previous car: from slot 2 back to 1, the base point a whole
        // cycle back first.
        run.tick(127);
        const float base = run.follower_x(0);
        run.tick();
        EXPECT_EQ(run.queue(), (std::vector<int32_t>{3}));
        EXPECT_EQ(run.field(cp::kDirection), 0);
        EXPECT_EQ(run.field(cp::kShownSlot), 1);
        EXPECT_NEAR(run.follower_x(0) - base, 0.25f - 60.0f, 2e-3f);
        EXPECT_EQ(load_u32(rdram, kCpPreview + cp::kCar), cp_career_car(3));

        // Alone, the slide eases along the table and its 60 ticks end it, settled.
        run.tick(59);
        EXPECT_EQ(run.state(), kPreviewSlide);
        EXPECT_EQ(run.field(cp::kSlideTicks), 59);
        run.tick();
        EXPECT_EQ(run.state(), kPreviewSettled);
        EXPECT_EQ(run.field(cp::kQueueCount), 0);
        EXPECT_EQ(run.real(cp::kBlend), 1.0f);
        EXPECT_EQ(run.field(cp::kSlideTicks), 0);

        // Settled, a request starts its slide at once.
        run.request(2, 1, 0);
        EXPECT_EQ(run.state(), kPreviewSlide);
        EXPECT_EQ(run.field(cp::kShownSlot), 2);
    });
}

TEST(CarPreview, SlidesRoundTheSlotsLeaveTheCarsStandingOnThePath) {
    run_preview_case([](const CpRun& run) {
        uint8_t* rdram = run.rdram;
        constexpr float kNear = 2e-3f;
        // Slides 0 -> 1 -> 2 -> 0, each to a new car in direction 1; every tick the old and the new
        // shown car move by the drift alone while the focus travels from the one to the other.
        const int32_t slides[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        for (int32_t s = 0; s < 3; s++) {
            const int32_t from = slides[s][0], to = slides[s][1];
            run.tick();
            const float base_before = run.follower_x(0);
            run.request(s + 1, 1, 0);
            ASSERT_EQ(run.field(cp::kShownSlot), to);
            float from_x = run.car_x(from), to_x = run.car_x(to);
            EXPECT_NEAR(to_x - from_x, 20.0f, kNear) << "slide " << s;
            for (int32_t t = 0; t < 60; t++) {
                const float blend = run.real(cp::kBlend);
                run.tick();
                if (t == 0) {
                    EXPECT_NEAR(run.follower_x(0) - base_before, to == 2 ? 60.25f : 0.25f, kNear) << "slide " << s;
                }
                EXPECT_NEAR(run.car_x(from) - from_x, 0.25f, kNear) << "slide " << s << " tick " << t;
                EXPECT_NEAR(run.car_x(to) - to_x, 0.25f, kNear) << "slide " << s << " tick " << t;
                from_x = run.car_x(from);
                to_x = run.car_x(to);
                EXPECT_NEAR(run.follower_x(3), from_x + 20.0f * blend, kNear) << "slide " << s << " tick " << t;
            }
            EXPECT_EQ(run.state(), kPreviewSettled);
            run.tick();
            // Settled: the shown car at the focus, its predecessor 20 behind and its successor 20 ahead.
            EXPECT_NEAR(run.follower_x(3), run.car_x(to), kNear);
            EXPECT_NEAR(run.car_x((to + 2) % 3), run.car_x(to) - 20.0f, kNear);
            EXPECT_NEAR(run.car_x((to + 1) % 3), run.car_x(to) + 20.0f, kNear);
        }

        // The front wheels turn by 16 x the last tick's row 1 against the new heading.
        const uint32_t car = car_record_at(0);
        zrv::test::store_showroom_vec3(rdram, car + car_record::kPrevMatrix + 0x10, 0.25f, 0.25f, 0.25f);
        run.tick();
        const float heading_sum = load_f32(rdram, car + car_record::kForward) + load_f32(rdram, car + car_record::kForward + 4) +
                                  load_f32(rdram, car + car_record::kForward + 8);
        EXPECT_NEAR(load_f32(rdram, car + car_record::kSteerAngle), 4.0f * heading_sum, 1e-4f);
        EXPECT_NE(heading_sum, 0.0f);

        // On screen 24 nothing drifts.
        store_s32(rdram, frontend_words::kCurrentScreenId, 24);
        const float cars[3] = {run.car_x(0), run.car_x(1), run.car_x(2)};
        run.tick(5);
        for (int32_t i = 0; i < 3; i++) EXPECT_EQ(run.car_x(i), cars[i]) << "car " << i;
    });
}

}  // namespace
