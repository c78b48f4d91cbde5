// The race's demo control (playback speed, viewer keys, brake-lamp flash), the start countdown and the
// rumble patterns, called at their game addresses over seeded game memory. Rumble goes through the
// runtime's motor functions with a host that reports a rumble pak on ports 0 and 1.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "common/game_memory.h"
#include "game/career/race_setup.h"
#include "game/kernel/demo_record.h"
#include "game/kernel/game_state.h"
#include "game/kernel/input_records.h"
#include "game/race/race_loop.h"
#include "game/race/race_start.h"
#include "game/render/hud_words.h"
#include "game/render/view_records.h"
#include "game/sound/race_sound_layout.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/compressed_resource.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/n64os/host_callbacks.h"

namespace race_start_cases {

using namespace zrv::game;
namespace rg = zrv::game::race_globals;
namespace rs = zrv::game::race_setup;
namespace cd = zrv::game::countdown;
namespace rb = zrv::game::rumble;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;


// Every seeded region lies clear of the live block. Presses written to kImage reach the game only
// through race_pad_callback, and the two demo buffers sit 0x10000 apart, far more than the 14256
// bytes given to each.
constexpr uint32_t kBlock = input_block::kLive;
constexpr uint32_t kImage = 0x80300000u;   // an input block as the controller thread read it
constexpr uint32_t kBufferA = 0x80310000u;  // demo buffers
constexpr uint32_t kBufferB = 0x80320000u;
constexpr uint32_t kStatus = 0x80330000u;   // controller status records

// Calls the demo-control functions directly over seeded memory, with no game thread. The tests set
// words, run one function and read the words back; RumbleTest builds on the same set-up.
class RaceStartTest : public ::testing::Test {
protected:
    RaceStartTest() : rdram(mem.rdram()) {}
    void SetUp() override {
        zrv::test::set_game_float_mode();
        store_f32(rdram, input_block::kLiveFrameSeconds, 1.0f / 60.0f);
        // Each pad record holds a pointer to the block it belongs to, so the four records are tied
        // to the live block before any game code gets one.
        for (uint32_t p = 0; p < 4; p++) store_u32(rdram, input_block::pad(kBlock, p) + pad_record::kBlock, kBlock);
        // Player 0 looks at car 0 and player 1 at car 1. The brake test changes the second word to
        // show that the car is found through this table and not by the player's number.
        store_s32(rdram, rg::kViewTargetCars, 0);
        store_s32(rdram, rg::kViewTargetCars + 4, 1);
    }
    int32_t s32(uint32_t a) const { return load_s32(rdram, a); }
    // The bits are ORed into the first word of the record, so a press adds to what is already
    // there and never clears an earlier key.
    void press(uint32_t pad, uint32_t bits) {
        const uint32_t rec = input_block::pad(kBlock, pad);
        store_u32(rdram, rec, recomp::load_u32(rdram, rec) | bits);
    }
    // The result is a skip flag: 0 means the race step runs on this frame, 1 means it is left out.
    int32_t input_frame() { return static_cast<int32_t>(Call(rdram).arg(kBlock).run(race_input_frame).v0()); }
    void demo_controls() { Call(rdram).arg(kBlock).run(race_demo_controls); }
    // The four playback words lie next to each other in the order of the parameters, so
    // set_playback(0, 0, 1, 1) means frozen with one single step requested.
    void set_playback(int32_t slow, int32_t skip, int32_t frozen, int32_t single) {
        const int32_t words[4] = {slow, skip, frozen, single};
        for (uint32_t i = 0; i < 4; i++) store_s32(rdram, demo::kPlaybackWords + 4 * i, words[i]);
    }
    // A record playing back an empty recording of the pads in `mask`.
    void start_playback(uint32_t record, uint32_t buffer, uint32_t mask) {
        // The mask goes into both the recorded-pad and the present-pad word, and before demo_init,
        // so both demo calls see a record whose pads are already chosen.
        store_u32(rdram, record + demo::kPadMask, mask);
        store_u32(rdram, record + demo::kPresentMask, mask);
        Call(rdram).arg(record).arg(buffer).arg(14256).arg(0).run(demo_init);
        Call(rdram).arg(record).run(demo_start_playback);
    }

    // Must stay declared before rdram: members are initialised in declaration order, and the
    // constructor takes rdram from this object.
    zrv::test::GameMemory mem;
    uint8_t* rdram;
};

// ---- demo control ----

TEST_F(RaceStartTest, PlaybackSpeedDecidesWhichInputFramesStep) {
    store_s32(rdram, kCurrentGameMode, game_mode::kSingleRace);
    start_playback(demo::kSlotA, kBufferA, 1);
    // Slow level 2 leaves two frames out after each one that runs, so six calls give 0, 1, 1, 0,
    // 1, 1. Level 1 would alternate between run and skip.
    set_playback(2, 0, 0, 0);
    std::vector<int32_t> skips;
    for (int i = 0; i < 6; i++) skips.push_back(input_frame());
    EXPECT_EQ(skips, (std::vector<int32_t>{0, 1, 1, 0, 1, 1}));

    // While frozen, a single-step request lets exactly one frame through. The first call returns 0
    // and clears the request word, so the second call finds nothing to run and returns 1.
    set_playback(0, 0, 1, 1);
    EXPECT_EQ(input_frame(), 0) << "frozen: the requested step runs";
    EXPECT_EQ(s32(demo::kPlaybackWords + demo_playback::kSingleStep), 0);
    EXPECT_EQ(input_frame(), 1) << "and no second one";

    // Slower from level 3: 4, 5, 6, then frozen; faster while frozen resumes at 6.
    set_playback(3, 0, 0, 0);
    // Each pair is (slow level, frozen). The fourth press finds level 6 already reached, so it
    // leaves the level at 6 and sets the frozen word instead.
    std::vector<std::pair<int32_t, int32_t>> levels;
    for (int i = 0; i < 4; i++) {
        press(0, input_flag::kDown);
        demo_controls();
        levels.emplace_back(s32(demo::kPlaybackWords + demo_playback::kSlowLevel), s32(demo::kPlaybackWords + demo_playback::kFrozen));
    }
    EXPECT_EQ(levels, (std::vector<std::pair<int32_t, int32_t>>{{4, 0}, {5, 0}, {6, 0}, {6, 1}}));
    // Leaving the freeze uses up this press: the level stays at 6 and does not drop to 5 at the
    // same time.
    press(0, input_flag::kUp);
    demo_controls();
    EXPECT_EQ(s32(demo::kPlaybackWords + demo_playback::kFrozen), 0);
    EXPECT_EQ(s32(demo::kPlaybackWords + demo_playback::kSlowLevel), 6);
    // With a menu page open the speed keys do nothing and the speed returns to normal.
    store_s32(rdram, rg::kMenuState, 3);
    press(0, input_flag::kDown);
    demo_controls();
    EXPECT_EQ(s32(demo::kPlaybackWords + demo_playback::kSlowLevel), 0);
    EXPECT_EQ(s32(demo::kPlaybackWords + demo_playback::kFrozen), 0);
}

TEST_F(RaceStartTest, RecordedDemoIgnoresViewerKeys) {
    store_s32(rdram, kCurrentGameMode, game_mode::kRecordedDemo);
    start_playback(demo::kSlotA, kBufferA, 1);
    // A slow level of 2 is set on purpose, so that the zeros read after demo_controls show a reset
    // and not merely untouched memory.
    set_playback(2, 0, 0, 0);
    press(0, input_flag::kA | input_flag::kDown);
    demo_controls();
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(s32(demo::kPlaybackWords + 4 * i), 0) << "word " << i;
    // Two calls in a row are needed: at slow level 2 the first would also return 0, and only the
    // second would return 1.
    EXPECT_EQ(input_frame(), 0);
    EXPECT_EQ(input_frame(), 0) << "full speed";
    EXPECT_EQ(s32(rg::kFadeActive), 0) << "the demo-end key does not end it";

    // In the fixed run the demo-end key leaves through the exit fade.
    store_s32(rdram, kCurrentGameMode, game_mode::kFixedRun);
    // This is the same key as in the recorded demo above. With only the mode changed, the fade now
    // starts, so the mode decides whether the key counts.
    press(0, input_flag::kA);
    input_frame();
    EXPECT_EQ(s32(rg::kFadeActive), 1);
}

// Slot A holds the player's pad (mask 1) and slot B the opponent's (mask 2). Their frame counters
// must advance together on frames that run and stand still on frames that are skipped.
TEST_F(RaceStartTest, TimeRunPlaysTheOpponentOnEveryStepRun) {
    store_s32(rdram, kCurrentGameMode, game_mode::kTimeRun);
    start_playback(demo::kSlotA, kBufferA, 1);
    start_playback(demo::kSlotB, kBufferB, 2);
    // At slow level 1 the calls 1, 3 and 5 run, so both counters read 3 after five calls.
    set_playback(1, 0, 0, 0);
    for (int i = 0; i < 5; i++) input_frame();  // run, skip, run, skip, run
    EXPECT_EQ(s32(demo::kSlotB + demo::kFrames), 3);
    EXPECT_EQ(s32(demo::kSlotA + demo::kFrames), 3);

    // Recording the player's pads: the opponent still plays on every frame.
    Call(rdram).arg(demo::kSlotA).run(demo_start_recording);
    // The test leaves the slow level at 1, yet with slot A recording neither call is skipped. Slot
    // B therefore goes from 3 to 5.
    for (int i = 0; i < 2; i++) EXPECT_EQ(input_frame(), 0);
    EXPECT_EQ(s32(demo::kSlotB + demo::kFrames), 5);
}

TEST_F(RaceStartTest, BrakeSeenByThePadCallbackFlashesForThreeSteps) {
    store_s32(rdram, kCurrentGameMode, game_mode::kSingleRace);
    // Player 1 now looks at car 3, so the flash must show up in car 3's record. A lookup by player
    // number would put it in car 1.
    store_s32(rdram, rg::kViewTargetCars + 4, 3);
    // The brake goes into the separate image and not the live block, because the callback has to
    // work from the block it is handed.
    store_u32(rdram, input_block::pad(kImage, 1) + pad_record::kInput, input_flag::kRaceB);
    Call(rdram).arg(kImage).run(race_pad_callback);
    const uint32_t flash1 = car_record_at(3) + car_record::kFlashCounter;
    EXPECT_EQ(s32(flash1), 3);
    EXPECT_EQ(s32(car_record_at(0) + car_record::kFlashCounter), 0) << "player 0 did not brake";
    // The counter starts at 3 and loses one with each input frame: 2, 1, 0. The fourth frame
    // checks that it stops at 0 and does not go negative.
    for (int32_t left : {2, 1, 0, 0}) {
        EXPECT_EQ(input_frame(), 0);
        EXPECT_EQ(s32(flash1), left);
    }
    // Every entry sets the demo mode to 0.
    store_s32(rdram, demo::kDemoMode, 2);
    Call(rdram).run(demo_mode_off);
    EXPECT_EQ(s32(demo::kDemoMode), 0);
}

// ---- countdown ----

// The countdown loads its HUD texture from the cartridge, so it runs on a game thread beside the
// kernel's DMA relay, with a small compressed image in a synthetic cartridge.
class CountdownWorld {
public:
    // With these rig values the countdown should start the camera at distance 3 x 10 = 30 and
    // height 0.25 x 4 = 1.
    static constexpr float kDistance = 10.0f, kHeight = 4.0f, kYaw = 0.5f;
    static constexpr uint32_t kImageRom = 0x120000u;

    // Calls run on a stack 0x400 bytes below the game thread's own pointer. The stack grows
    // downwards, so their frames stay out of the area just under the thread's current frame.
    CountdownWorld(uint8_t* rdram, recomp::CpuContext* ctx) : rdram(rdram), sp(static_cast<uint32_t>(ctx->r29) - 0x400u) {
        zrv::test::set_game_float_mode();
        zrv::test::prepare_compressed_loader(rdram, ctx, 0x80600000u);
        const uint32_t texture = hud_texture::kCountdownRecord;
        // Must match the address where rom() puts the compressed image, since countdown_start
        // loads the texture from there.
        store_u32(rdram, texture + hud_texture::kImageStart, kImageRom);
        store_s32(rdram, texture + hud_texture::kWidth, 8);
        store_s32(rdram, texture + hud_texture::kHeight, 8);
        store_u32(rdram, texture + hud_texture::kImageBlock, 0x80340000u);
        store_f32(rdram, 0x8009DD50u, 1.0f);   // start yaw of an even grid slot
        store_f32(rdram, 0x8009DD54u, -1.0f);  // of an odd one
        store_f32(rdram, 0x8009DD58u, 3.0f);   // start distance factor
        // This is the reciprocal of the 7-second start clock. It turns the clock into a fraction
        // that runs from 1 at the start to 0 at the end.
        store_f32(rdram, 0x8009DD5Cu, 1.0f / 7.0f);
        for (uint32_t p = 0; p < 4; p++) store_u32(rdram, input_block::pad(kBlock, p) + pad_record::kBlock, kBlock);
        store_s32(rdram, rg::kViewTargetCars, 0);
        store_s32(rdram, rg::kViewTargetCars + 4, 1);
        store_s32(rdram, kCurrentGameMode, game_mode::kSingleRace);
        store_s32(rdram, rg::kPlayerCount, 1);
        store_s32(rdram, views::kViewCount, 1);
        // countdown_sound_step announces only during the first view's pass, so the current view
        // has to be record 0 for kLastStep to move.
        store_u32(rdram, views::kCurrentView, views::record(0));
        store_s32(rdram, game_options::kAddress + game_options::kGearboxSetting, game_options::kGearboxChoose);
        for (uint32_t p = 0; p < 2; p++) {
            // Player p's chase camera is in view record 2 x p, so player 1 uses record 2 and not
            // record 1.
            const uint32_t rig = views::record(2 * p) + view::kChaseCamera;
            store_f32(rdram, rig + camera::kDistance, kDistance);
            store_f32(rdram, rig + camera::kHeight, kHeight);
            store_f32(rdram, rig + camera::kYaw, kYaw);
        }
    }
    // Static because the cartridge must exist before the kernel case starts, and a CountdownWorld
    // can only be built once that case hands over its memory.
    static std::vector<uint8_t> rom() {
        zrv::test::SyntheticRom rom;
        rom.put_bytes(kImageRom, zrv::test::make_compressed_resource({std::vector<uint8_t>(32, 0x5A)}, kImageRom).bytes);
        return rom.big_endian();
    }

    void start() { Call(rdram, sp).run(countdown_start); }
    // The order matters: the update first takes the seconds off the clock, then the sound step
    // picks its announcement from the new clock value. Swapped, each announcement would come a
    // frame late.
    void frame(float seconds) {
        store_f32(rdram, input_block::kLiveFrameSeconds, seconds);
        Call(rdram, sp).run(countdown_update);
        Call(rdram, sp).run(countdown_sound_step);
    }
    void press(uint32_t pad, uint32_t bits) {
        const uint32_t rec = input_block::pad(kBlock, pad);
        store_u32(rdram, rec, recomp::load_u32(rdram, rec) | bits);
    }
    int32_t s32(uint32_t a) const { return load_s32(rdram, a); }
    // A value of 0 means that no choice is open. While one is open, the word holds the gearbox now
    // selected, kAutomatic or kManual.
    int32_t choice(uint32_t p) const { return s32(cd::player(cd::kChoice, p)); }
    // Reads the flag in the car record, which is separate from the race set-up word. The tests
    // check both, because settling a choice has to update the two together.
    bool manual(uint32_t car) const {
        return (load_u8(rdram, car_record_at(car) + car_record::kGearboxFlags) & car_record::kManualGearbox) != 0;
    }

    uint8_t* rdram;
    uint32_t sp;
};

// The world is built inside the kernel case because it needs that case's memory and the stack
// pointer from its thread context.
void run_countdown_case(const std::function<void(CountdownWorld&)>& body) {
    zrv::test::run_kernel_case(CountdownWorld::rom(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        CountdownWorld w(rdram, ctx);
        body(w);
    });
}

// The clock is followed by hand: 7.0, then three frames of 0.5 down to 5.5, 4.0 more down to 1.5,
// and 0.6 more down to 0.9. The cars are held until the clock falls below 1.
TEST(Countdown, ClockSwingsTheCameraAndReleasesTheCarsBelowOneSecond) {
    run_countdown_case([](CountdownWorld& w) {
        uint8_t* rdram = w.rdram;
        constexpr float kDistance = CountdownWorld::kDistance, kHeight = CountdownWorld::kHeight;
        w.start();
        EXPECT_NE(recomp::load_u32(rdram, hud_texture::kCountdownRecord + hud_texture::kImage), 0u) << "the texture loaded";
        EXPECT_EQ(load_f32(rdram, cd::kClock), 7.0f);
        EXPECT_EQ(w.s32(cd::kHold), 1);
        EXPECT_EQ(w.choice(0), cd::kAutomatic) << "the choice opens with the car's gearbox";
        EXPECT_EQ(load_f32(rdram, cd::player(cd::kStartDistance, 0)), 3.0f * kDistance);
        EXPECT_EQ(load_f32(rdram, cd::player(cd::kStartHeight, 0)), 0.25f * kHeight);

        // Two toggles return to the first value; one more leaves manual selected.
        for (int32_t expected : {cd::kManual, cd::kAutomatic, cd::kManual}) {
            w.press(0, input_flag::kLeft);
            w.frame(0.5f);
            EXPECT_EQ(w.choice(0), expected);
        }
        const uint32_t rig = views::record(0) + view::kChaseCamera;
        // The camera closes in with the square of the remaining fraction: (5.5 / 7)^2 is about
        // 0.617, so the distance is 10 + 20 x 0.617, about 22.3.
        const float t2 = (5.5f / 7.0f) * (5.5f / 7.0f);
        EXPECT_FLOAT_EQ(load_f32(rdram, rig + camera::kDistance), kDistance + (3.0f * kDistance - kDistance) * t2);
        w.frame(4.0f);
        EXPECT_EQ(w.s32(cd::kHold), 1);
        EXPECT_EQ(w.s32(cd::kLastStep), 3);

        // 1.5 -> 0.9: released, the open choice taken as it stands, step 4 announced.
        w.frame(0.6f);
        EXPECT_EQ(w.s32(cd::kHold), 0);
        EXPECT_EQ(w.choice(0), 0);
        EXPECT_EQ(w.s32(rs::player_word(rs::kCurrent, 0)), cd::kManual);
        EXPECT_TRUE(w.manual(0));
        EXPECT_EQ(w.s32(cd::kLastStep), 4);
        // The clock still stands at 0.9, where step 4 was announced a moment ago. With kLastStep
        // put back to 0 and view record 1 current, a zero afterwards shows that the view alone
        // held the announcement back.
        store_u32(rdram, views::kCurrentView, views::record(1));
        store_s32(rdram, cd::kLastStep, 0);
        Call(rdram, w.sp).run(countdown_sound_step);
        EXPECT_EQ(w.s32(cd::kLastStep), 0) << "only the first view's pass announces";

        // A confirm press closes the choice at once; later stick moves do nothing.
        w.start();
        // The first countdown left the car with a manual gearbox, so the second one opens its
        // choice at manual and not at automatic.
        EXPECT_EQ(w.choice(0), cd::kManual);
        w.press(0, input_flag::kStart);
        w.frame(0.1f);
        EXPECT_EQ(w.choice(0), 0);
        EXPECT_TRUE(w.manual(0));
        // The choice word must stay at 0: a toggle that still worked would open it again after it
        // had been confirmed.
        w.press(0, input_flag::kLeft);
        w.frame(0.1f);
        EXPECT_EQ(w.choice(0), 0);
    });
}

// The first frame takes the clock from 7.0 to 1.2, where step 3 is due. The second would take it
// to -0.8, so it is held at 0.0 and jumps over the whole stretch below one second where step 4
// belongs.
TEST(Countdown, OneLongFrameReleasesWithoutTheLastStep) {
    run_countdown_case([](CountdownWorld& w) {
        w.start();
        w.frame(5.8f);
        EXPECT_EQ(w.s32(cd::kLastStep), 3);
        w.frame(2.0f);
        EXPECT_EQ(load_f32(w.rdram, cd::kClock), 0.0f);
        EXPECT_EQ(w.s32(cd::kHold), 0);
        EXPECT_EQ(w.s32(cd::kLastStep), 3) << "no step 4 at a clock of 0.0";
        // The frame counter is the witness here: the clock already reads 0.0 and could not show
        // whether another update had run.
        const int32_t frames = w.s32(cd::kFrame);
        w.frame(0.1f);
        EXPECT_EQ(w.s32(cd::kFrame), frames) << "an ended countdown does not run";
    });
}

TEST(Countdown, GearboxWithoutAChoiceAndTwoPlayersAtMost) {
    run_countdown_case([](CountdownWorld& w) {
        uint8_t* rdram = w.rdram;
        // The fields up to manual_before are seeded before countdown_start; choice, word and
        // manual_after are what it must leave. In the gearbox word 1 stands for automatic and 2
        // for manual.
        struct Case {
            int32_t mode, ai, replay, views, option, gearbox_word;
            bool manual_before;
            int32_t choice, word;
            bool manual_after;
            const char* what;
        };
        const Case cases[] = {
            {game_mode::kSingleRace, 1, 0, 1, 2, 2, true, 0, 1, false, "a computer-driven car ends automatic"},
            {game_mode::kAiTwin, 1, 0, 1, 2, 1, true, cd::kManual, 1, true, "mode 7 lets its AI car choose"},
            {game_mode::kSingleRace, 0, 1, 1, 2, 2, false, 0, 2, true, "a replay keeps the recorded gearbox"},
            {game_mode::kSingleRace, 0, 0, 2, 1, 1, false, 0, 2, true, "two views take the manual option"},
            {game_mode::kSingleRace, 0, 0, 2, 0, 2, true, 0, 1, false, "two views take the automatic option"},
        };
        // The rows share one world, so each round writes every input again. A field left out would
        // keep its value from the row before.
        for (const Case& c : cases) {
            store_s32(rdram, kCurrentGameMode, c.mode);
            store_s32(rdram, car_record_at(0) + car_record::kAiDriven, c.ai);
            store_s32(rdram, rs::kCurrent + rs::kReplay, c.replay);
            store_s32(rdram, views::kViewCount, c.views);
            store_s32(rdram, game_options::kAddress + game_options::kGearboxSetting, c.option);
            store_s32(rdram, rs::player_word(rs::kCurrent, 0), c.gearbox_word);
            store_u8(rdram, car_record_at(0) + car_record::kGearboxFlags, c.manual_before ? 1 : 0);
            w.start();
            EXPECT_EQ(w.choice(0), c.choice) << c.what;
            EXPECT_EQ(w.s32(rs::player_word(rs::kCurrent, 0)), c.word) << c.what;
            EXPECT_EQ(w.manual(0), c.manual_after) << c.what;
        }

        // Three players: only players 0 and 1 have entries, so the track word and player 0's camera
        // values stay as they are.
        store_s32(rdram, kCurrentGameMode, game_mode::kSingleRace);
        store_s32(rdram, car_record_at(0) + car_record::kAiDriven, 0);
        store_s32(rdram, rs::kCurrent + rs::kReplay, 0);
        store_s32(rdram, views::kViewCount, 4);
        store_s32(rdram, game_options::kAddress + game_options::kGearboxSetting, game_options::kGearboxChoose);
        store_s32(rdram, rg::kPlayerCount, 3);
        store_s32(rdram, rs::kCurrent + rs::kTrack, 7);
        store_s32(rdram, rg::kViewTargetCars + 8, 2);
        // The value 99 differs from the 10 in the two players' rigs, so a third entry spilling
        // into player 1's end distance would be noticed.
        store_f32(rdram, views::record(4) + view::kChaseCamera + camera::kDistance, 99.0f);
        w.start();
        EXPECT_EQ(w.s32(rs::kCurrent + rs::kTrack), 7);
        EXPECT_EQ(load_f32(rdram, cd::player(cd::kStartHeight, 0)), 0.25f * CountdownWorld::kHeight);
        EXPECT_EQ(load_f32(rdram, cd::player(cd::kEndDistance, 1)), CountdownWorld::kDistance);
        EXPECT_EQ(w.choice(1), cd::kAutomatic);
    });
}

// ---- rumble ----

std::vector<std::pair<int, bool>> motor_calls;  // (port, on)
// The test's own cycle number, which record_motor stamps on port 0 calls. It sits outside the
// fixture because the callbacks are free functions with no fixture to reach.
uint64_t cycle_now = 0;
std::vector<std::pair<uint64_t, bool>> port0_trace;  // (cycle, on)

n64os::ConnectedDeviceInfo rumble_pak(int) { return {n64os::kDeviceController, n64os::kPakRumble}; }
void record_motor(int port, bool on) {
    motor_calls.emplace_back(port, on);
    if (port == 0) port0_trace.emplace_back(cycle_now, on);
}

// Drives the rumble code one cycle at a time and records what reaches the motors. The host
// callbacks go in before rumble_init and the probe, and the game state is set to the race loop
// because rumble_update stops the motors in another state.
class RumbleTest : public RaceStartTest {
protected:
    void SetUp() override {
        RaceStartTest::SetUp();
        zrv::test::HostCallbacks host;
        host.input.get_connected_device_info = rumble_pak;
        host.input.set_rumble = record_motor;
        host.install();
        // These lists outlive a single test, so they are emptied here to keep one test's motor
        // calls out of the next one's.
        motor_calls.clear();
        port0_trace.clear();
        store_u32(rdram, kGameStateFn, kRaceLoopState);
        store_s16(rdram, race_sound::kState + race_sound::state::kSurfaceType, 0);
        Call(rdram).run(rumble_init);
        // Status records are four bytes each, and byte 2 set to 1 reports a pak in the port. The
        // probe turns this into the ready flags that the first rumble test checks.
        for (uint32_t p = 0; p < 2; p++) store_u8(rdram, kStatus + 4 * p + 2, 1);
        Call(rdram).arg(kStatus).run(rumble_probe_paks);
    }
    void cycle() { Call(rdram).run(rumble_update); }
    // The on and off times and the duration are counted in cycles, that is, in calls of
    // rumble_update.
    void pulse(uint32_t port, int32_t on, int32_t off, int32_t duration) {
        Call(rdram).arg(port).arg(0).arg(0).arg(static_cast<uint32_t>(on)).arg(static_cast<uint32_t>(off)).arg(static_cast<uint32_t>(duration)).run(rumble_start_pulse);
    }
    void event(int32_t kind, float strength, float speed) {
        Call(rdram).arg(0).arg(static_cast<uint32_t>(kind)).arg_float_bits(strength).arg_float_bits(speed).run(rumble_car_event);
    }
    int16_t word(uint32_t array, uint32_t port) const { return load_s16(rdram, rb::half(array, port)); }
    // A running pattern is not replaced by a new one, so a test has to clear the active word
    // before it can arm the next.
    void end_pattern(uint32_t port) { store_s16(rdram, rb::half(rb::kActive, port), 0); }
};

TEST_F(RumbleTest, PulsePatternRunsOnCyclesAndEndsWithItsDuration) {
    EXPECT_EQ(load_u8(rdram, rb::kReady), 1);
    EXPECT_EQ(load_u8(rdram, rb::kReady + 1), 1);
    pulse(0, 3, 6, 10);
    // The loop counter is the global that record_motor reads, which is how each motor call gets
    // its cycle number. Running on to 13 shows that nothing follows the stop at 11.
    for (cycle_now = 1; cycle_now <= 13; cycle_now++) cycle();
    // The motor starts on cycle 1 and stops on cycle 5. The duration of 10 runs out on cycle 11
    // while the pattern is still in its off phase, so a second off call comes with no new start
    // between.
    EXPECT_EQ(port0_trace, (std::vector<std::pair<uint64_t, bool>>{{1, true}, {5, false}, {11, false}}));
    EXPECT_EQ(word(rb::kActive, 0), 0);
    EXPECT_EQ(word(rb::kTimer, 0), 0);
    EXPECT_EQ(word(rb::kPhase, 0), 0);
}

TEST_F(RumbleTest, CarEventsShapeThePulse) {
    store_u8(rdram, 0x80092DF4u + 1, 2);  // surface kind 0: base on 2, base off 3
    store_u8(rdram, 0x80092DF4u + 2, 3);
    store_f32(rdram, 0x8009DD70u, 0.1f);
    struct Case {
        int32_t kind;
        float strength, speed;
        int16_t on, off;  // 0, 0: nothing armed
        int16_t duration;
    };
    // Strength 200 arms nothing at speed 5 but does at speed 20, and 127.9 falls just short of the
    // 128 that the last row subtracts. There, (200 - 128) >> 4 is 4, plus 1 makes 5.
    const Case cases[] = {
        {2, 14.0f, 20.0f, 7, 2, 10},
        {3, 1.5f, 20.0f, 1, 8, 10},
        {1, 200.0f, 5.0f, 0, 0, 0},
        {1, 127.9f, 20.0f, 3, 5, 8},   // the surface rule: on 1 + 2, off 2 + 3
        {4, 0.0f, 40.0f, 5, 3, 8},     // on trunc(0.1 x 30) + 2
        {1, 200.0f, 20.0f, 5, 0, 5},   // kind 1: on ((200 - 128) >> 4) + 1, off table byte 0
    };
    for (const Case& c : cases) {
        end_pattern(0);
        // The cycle words are cleared so that a row which arms nothing reads 0, 0 and not the
        // numbers of the row before.
        store_s16(rdram, rb::half(rb::kOnCycles, 0), 0);
        store_s16(rdram, rb::half(rb::kOffCycles, 0), 0);
        event(c.kind, c.strength, c.speed);
        const bool armed = c.on != 0;
        EXPECT_EQ(word(rb::kActive, 0), armed ? 1 : 0) << c.kind << " " << c.strength;
        EXPECT_EQ(word(rb::kOnCycles, 0), c.on) << c.kind << " " << c.strength;
        EXPECT_EQ(word(rb::kOffCycles, 0), c.off) << c.kind << " " << c.strength;
        // The duration is not cleared between rows, so it means something only when this event
        // armed a pattern.
        if (armed) {
            EXPECT_EQ(word(rb::kDuration, 0), c.duration) << c.kind << " " << c.strength;
        }
    }
    // No surface: only kinds 2 and 3 rumble.
    store_s16(rdram, race_sound::kState + race_sound::state::kSurfaceType, -1);
    // The last row left its pattern active. Without this, the check for 0 below would fail
    // whatever the two events did.
    end_pattern(0);
    event(1, 200.0f, 20.0f);
    event(4, 0.0f, 40.0f);
    EXPECT_EQ(word(rb::kActive, 0), 0);
}

TEST_F(RumbleTest, BusyBusFreezesAndDemosDoNotArm) {
    pulse(1, 3, 6, 10);
    cycle();
    // Taken after one cycle, so that the pattern is already running when the serial bus becomes
    // busy.
    const int16_t timer = word(rb::kTimer, 1), duration = word(rb::kDuration, 1);
    store_s32(rdram, input_words::kSerialUseCount, 1);
    for (int i = 0; i < 3; i++) cycle();
    EXPECT_EQ(word(rb::kTimer, 1), timer);
    EXPECT_EQ(word(rb::kDuration, 1), duration);
    store_s32(rdram, input_words::kSerialUseCount, 0);
    cycle();
    // One less and not four less: the three cycles on the busy bus are not made up for later.
    EXPECT_EQ(word(rb::kDuration, 1), duration - 1);

    store_s32(rdram, rs::kCurrent + rs::kReplay, 1);
    pulse(0, 3, 6, 10);
    EXPECT_EQ(word(rb::kActive, 0), 0);
    store_s32(rdram, rs::kCurrent + rs::kReplay, 0);
    pulse(0, 3, 6, 10);
    EXPECT_EQ(word(rb::kActive, 0), 1);
    pulse(0, 1, 1, 1);
    EXPECT_EQ(word(rb::kOnCycles, 0), 3) << "a running pattern is not replaced";
}

TEST_F(RumbleTest, LeavingTheRaceStopsBothMotorsOnce) {
    pulse(0, 3, 6, 10);
    cycle();
    motor_calls.clear();
    store_u32(rdram, kGameStateFn, 0x8004E8BCu);
    cycle();
    // Port 1 gets its off call although no pulse was ever started there, since leaving the race
    // stops both motors whatever their state.
    EXPECT_EQ(motor_calls, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}}));
    EXPECT_EQ(word(rb::kActive, 0), 0);
    cycle();
    cycle();
    EXPECT_EQ(motor_calls.size(), 2u) << "stopped once";

    // Back in the race, a stop-all request stops them again on the next cycle.
    store_u32(rdram, kGameStateFn, kRaceLoopState);
    // Being back in the race causes no motor call by itself. The count goes from 2 to 4 through
    // the request alone, one off call for each port.
    cycle();
    Call(rdram).run(rumble_request_stop_all);
    cycle();
    EXPECT_EQ(motor_calls.size(), 4u);
    EXPECT_EQ(load_u8(rdram, rb::kStopAllRequest), 0);
}

}  // namespace race_start_cases
