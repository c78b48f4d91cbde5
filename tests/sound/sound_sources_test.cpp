// The race's sound sources on a scenario of two views, three cars and emitters in game memory, run
// through sound_sources_begin, the additions and sound_sources_update: ranking, slot matching, the
// repeat table and the announcement; and the cars' own sounds: bindings, skid, gears, scrapes,
// engine pitch and the followed car's terrain and road sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/kernel/math_types.h"
#include "game/race/car_dynamics.h"
#include "game/race/car_record.h"
#include "game/race/race_globals.h"
#include "game/render/view_records.h"
#include "game/sound/car_sounds.h"
#include "game/sound/race_sound_layout.h"
#include "game/sound/race_sound_slots.h"
#include "game/sound/sound_services.h"
#include "game/sound/sound_sources.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
namespace rs = zrv::game::race_sound;
namespace sf = zrv::game::race_sound::slot_field;
namespace cd = zrv::game::race_sound::car_sound_data;
namespace csd = zrv::game::race_sound::car_sound;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

namespace {

constexpr uint32_t kSrcListener0 = 0x80300000, kSrcListener1 = 0x80300100;
// The test with the most emitters writes 33, which end at 0x80301294 and so stay clear of the spec
// record.
constexpr uint32_t kSrcEmitters = 0x80301000;  // 20 bytes apart
constexpr uint32_t kSrcSpec = 0x80302000;      // the cars' data record
constexpr uint32_t kSrcContact = 0x80303000;   // a track contact record: byte +9 surface type
constexpr uint32_t kSrcClass = 0x80303100;     // a surface class record: byte +11 terrain class

// A frame here is begin, then additions, then update, which ranks the frame's sources and hands
// them to slots. Slots, bindings and the cars' sound fields stay in game memory between frames, so
// a test can check what the next frame keeps or changes.
class SoundSources : public ::testing::Test {
protected:
    zrv::test::GameMemory memory;
    uint8_t* rdram = memory.rdram();
    const uint32_t view0 = views::record(0), view1 = views::record(1);

    void SetUp() override {
        zrv::test::set_game_float_mode();
        // Written before sound_race_init, since the number of slots the tests rely on, slots 0 to
        // 3, follows from the music setting.
        store_u32(rdram, rs::kMusicSetting, 1);  // music on: four slots
        store_u32(rdram, rs::kEffectSetting, 9);
        Call(rdram).run(sound_race_init);
        store_f32(rdram, rs::kHistoryStep, 0.01f);
        store_u32(rdram, view0 + view::kActiveCamera, kSrcListener0);
        store_u32(rdram, view1 + view::kActiveCamera, kSrcListener1);
        store_u32(rdram, view0 + view::kCameraMode, 2);
        store_u32(rdram, view1 + view::kCameraMode, 2);
        store_u32(rdram, view0 + view::kFollowedCar, car_record_at(0));
        store_u32(rdram, view1 + view::kFollowedCar, car_record_at(1));
        // All eight cars share one spec record. There are only four target entries, so k % 4
        // writes each of them twice with the same value.
        for (uint32_t k = 0; k < 8; k++) {
            store_u32(rdram, car_record_at(k) + car_record::kSpec, kSrcSpec);
            store_u32(rdram, race_globals::kViewTargetCars + 4 * (k % 4), 7);  // no player car unless a test says so
        }
        // This is the base index: a car heard from outside plays the next one, 91, as
        // EnginePitchFollowsTheRate checks.
        store_u32(rdram, kSrcSpec + cd::kSpecEngineSound, 90);
        // The car sound code reads these values from game memory, so they must be written before
        // any car makes a sound. The volumes and pitches expected below depend on them.
        const struct {
            uint32_t addr;
            float value;
        } data[] = {
            {cd::kSkidKeepsSecondImpact, 0.5f}, {cd::kTerrainPitchPerRate, 2.0f}, {cd::kTerrainCloseVolume, 0.5f},
            {cd::kEngineBoostBelow, 1500.0f},   {cd::kEngineRateDivisor, 8000.0f}, {cd::kEngineBoostPerUnit, 1.0f},
            {cd::kEngineSilentRate, 790.0f},    {cd::kScrape70Slope, 512.0f},     {cd::kSecondImpactLow, 0.5f},
            {cd::kScrape76Slope, 4096.0f},      {cd::kDrivetrainToRate, 1.0f},    {cd::kHighestRate, 8000.0f},
        };
        for (const auto& d : data) store_f32(rdram, d.addr, d.value);
    }
    void begin() { Call(rdram).run(sound_sources_begin); }
    void update() { Call(rdram).run(sound_sources_update); }
    // The additions take their view from this global, so it must be set before add, add_car_sound
    // or engine_sound. Zero stands for no view.
    void in_view(uint32_t v) { store_u32(rdram, views::kCurrentView, v); }
    // Writes record k and returns its address, which is also the value a slot holds as its source.
    // Calling it again with the same k overwrites the earlier emitter.
    uint32_t emitter(uint32_t k, zrv::game::Vec3 at, uint16_t interval = 0, uint8_t sound = 100) {
        const uint32_t e = kSrcEmitters + 20 * k;
        store_u8(rdram, e + rs::emitter::kSound, sound);
        store_u16(rdram, e + rs::emitter::kVolume, 0x3000);
        store_u16(rdram, e + rs::emitter::kInterval, interval);
        store_vec3(rdram, e + rs::emitter::kPosition, at);
        return e;
    }
    void add(uint32_t e) { Call(rdram).arg(e).run(sound_source_add); }
    void car_at(uint32_t k, zrv::game::Vec3 at) { store_vec3(rdram, car_record_at(k) + car_record::kPosition, at); }
    // The source that ends up in the ranking and the slots is the binding's address, not the
    // car's, so tests compare against rs::sound_binding(binding). The car supplies the position.
    void add_car_sound(uint32_t binding, uint32_t car, uint32_t sound, bool one_shot = false) {
        Call(rdram).arg(binding).arg(sound).arg(0x2000).arg(rs::kUnitPitch).arg(car_record_at(car)).arg(one_shot ? 1 : 0).run(sound_source_add_object);
    }
    // Counts the sources of the current frame: begin starts it afresh, with a waiting announcement
    // already counted as one, and update leaves it readable.
    uint32_t count() const { return load_u8(rdram, rs::at(rs::state::kSourceCount)); }
    uint32_t slot_source(uint32_t i) const { return load_u32(rdram, rs::slot(i) + sf::kSource); }
    uint32_t slot_view(uint32_t i) const { return load_u32(rdram, rs::slot(i) + sf::kView); }
    // A slot is free by its priority value; the source field is not consulted.
    bool slot_free(uint32_t i) const { return load_u8(rdram, rs::slot(i) + sf::kPriority) == rs::kFreePriority; }
    // Follows the links from the best-ranked source onwards. A frame holds at most 32 sources, so
    // the limit of 40 cuts no valid list short but ends the walk if the links ever form a loop.
    std::vector<uint32_t> ranked_records() const {
        std::vector<uint32_t> out;
        for (uint32_t e = load_u32(rdram, rs::at(rs::state::kRankedHead)); e != 0 && out.size() < 40; e = load_u32(rdram, e + rs::source::kNext)) {
            out.push_back(load_u32(rdram, e + rs::source::kRecord));
        }
        return out;
    }
};

// A sound is identified by its source together with its view. One emitter added from both views is
// therefore two sources, and neither may take over the other's slot in the next frame.
TEST_F(SoundSources, TwoViewsDrawingOneEmitterTakeTwoSlots) {
    const uint32_t e = emitter(0, {10, 0, 0});
    begin();
    in_view(view0);
    add(e);
    in_view(view1);
    add(e);
    update();
    EXPECT_EQ(count(), 2u);
    // The last free slot is taken first.
    EXPECT_EQ(slot_source(3), e);
    EXPECT_EQ(slot_view(3), view0);
    EXPECT_EQ(slot_source(2), e);
    EXPECT_EQ(slot_view(2), view1);
    EXPECT_EQ(load_u8(rdram, rs::slot(3) + sf::kPriority), 4);
    EXPECT_EQ(load_u16(rdram, rs::slot(3) + sf::kFlags), 0x8001);
    // The next frame both are kept in their slots.
    begin();
    in_view(view0);
    add(e);
    in_view(view1);
    add(e);
    update();
    EXPECT_EQ(slot_view(3), view0);
    EXPECT_EQ(slot_view(2), view1);
    EXPECT_TRUE(slot_free(0));
    // The kept mark must not outlast the update that set it, or the next frame's matching would
    // start from old marks.
    EXPECT_EQ(load_u16(rdram, rs::slot(3) + sf::kFlags) & rs::slot_flag::kKept, 0);
}

TEST_F(SoundSources, FourSlotsGoToTheBestAndTheFifthOnlyDisplacesAHigherPriorityNumber) {
    in_view(view0);
    const uint32_t e = emitter(0, {5, 0, 0});
    // Cars 2 to 6 stand at 10, 20, 30, 40 and 50 from the listener. View 0 follows car 0, so none
    // of them gets the rank of the view's own car.
    for (uint32_t k = 1; k <= 5; k++) car_at(k + 1, {10.0f * static_cast<float>(k), 0, 0});
    begin();
    add(e);
    // The emitter and three cars fill all four slots, so the second frame finds none free and can
    // only place a new source by displacing one.
    for (uint32_t k = 1; k <= 3; k++) add_car_sound(k, k + 1, 90);
    update();
    EXPECT_EQ(slot_source(3), e);  // the last free slot goes first
    begin();
    add(e);
    for (uint32_t k = 1; k <= 5; k++) add_car_sound(k, k + 1, 90);
    update();
    // The emitter ranks first (distance 5) but priority 4 gives way to the fourth car; the fifth finds
    // only slots of its own priority and is not heard.
    std::vector<uint32_t> held;
    // Only membership is checked, because which slot each car holds is not part of the rule under
    // test.
    for (uint32_t i = 0; i < 4; i++) held.push_back(slot_source(i));
    for (uint32_t k = 1; k <= 4; k++) EXPECT_NE(std::find(held.begin(), held.end(), rs::sound_binding(k)), held.end()) << k;
    EXPECT_EQ(std::find(held.begin(), held.end(), rs::sound_binding(5)), held.end());
    EXPECT_EQ(std::find(held.begin(), held.end(), e), held.end());
}

TEST_F(SoundSources, TheViewsOwnCarRanksFirstAndIsDroppedBeyondAHundred) {
    in_view(view0);
    // At 99 the view's own car is far behind car 2 at distance 1 and still just inside the limit
    // of 100, so only its special rank can put it first.
    car_at(0, {99, 0, 0});
    car_at(2, {1, 0, 0});
    Call(rdram).arg(77).run(sound_set_countdown);
    begin();
    // Added in the opposite order to the expected ranking, so the order of additions cannot
    // produce the right result by chance.
    add_car_sound(2, 2, 91);
    add_car_sound(0, 0, 90);
    update();
    EXPECT_EQ(ranked_records(), (std::vector<uint32_t>{rs::sound_binding(0), rs::at(rs::state::kAnnouncementBinding), rs::sound_binding(2)}));
    // The value -1 means nothing is waiting. The second frame's list below, without the
    // announcement, shows that it is posted only once.
    EXPECT_EQ(load_s16(rdram, rs::at(rs::state::kAnnouncement)), -1);
    car_at(0, {100.5f, 0, 0});
    begin();
    add_car_sound(2, 2, 91);
    add_car_sound(0, 0, 90);
    update();
    EXPECT_EQ(ranked_records(), (std::vector<uint32_t>{rs::sound_binding(2)}));
}

TEST_F(SoundSources, AnEmitterWithIntervalThreeIsOfferedOnEveryThirdAdditionAfterTheFirst) {
    const uint32_t e = emitter(0, {0, 0, 0}, 3);
    std::vector<int> offered;
    for (int n = 1; n <= 10; n++) {
        // No begin separates the calls, so the interval counts additions and not frames. The first
        // call is refused and starts the count: 1 + 3 gives 4, then 7 and 10.
        if (Call(rdram).arg(e).run(emitter_repeat_check).v0() == 1) offered.push_back(n);
    }
    EXPECT_EQ(offered, (std::vector<int>{4, 7, 10}));
}

TEST_F(SoundSources, AnAnnouncementWithEverySlotProtectedIsLost) {
    // Nothing adds these made-up sources during the frame, yet with this priority and these flags
    // update must neither free the slots nor let the announcement displace them. A different
    // address in each slot shows that none was moved.
    for (uint32_t i = 0; i < 4; i++) {
        store_u8(rdram, rs::slot(i) + sf::kPriority, 1);
        store_u16(rdram, rs::slot(i) + sf::kFlags, 0x8006);
        store_u32(rdram, rs::slot(i) + sf::kSource, 0x80305000 + i);
    }
    in_view(view0);
    Call(rdram).arg(0x17F).run(sound_set_countdown);  // only the low 8 bits count
    begin();
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(load_s16(rdram, rs::at(rs::state::kAnnouncementBinding) + rs::binding::kSound), 0x7F);
    update();
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(slot_source(i), 0x80305000 + i);
    // The announcement was used up although no slot took it; it is not held back for another try.
    begin();
    EXPECT_EQ(count(), 0u);
}

// Before the race's first view is drawn there is no view: the announcement posted then has none, and
// neither its scoring nor its slot's volume and pitch look for a listener.
TEST_F(SoundSources, AnAnnouncementWithoutAViewIsHeardWithoutAListener) {
    in_view(0);
    Call(rdram).arg(77).run(sound_set_countdown);
    begin();
    ASSERT_EQ(count(), 1u);
    update();
    EXPECT_EQ(ranked_records(), (std::vector<uint32_t>{rs::at(rs::state::kAnnouncementBinding)}));
    const uint32_t s = rs::slot(3);
    ASSERT_EQ(slot_source(3), rs::at(rs::state::kAnnouncementBinding));
    EXPECT_EQ(slot_view(3), 0u);
    // Cleared so that the unit pitch expected below has to come from sound_slot_update_pitch and
    // cannot be left over from update.
    store_u32(rdram, s + sf::kPitch, 0);
    Call(rdram).arg(s).run(sound_slot_update_volume);
    Call(rdram).arg(s).run(sound_slot_update_pitch);
    EXPECT_EQ(load_u16(rdram, s + sf::kLeft), 0x4000);
    EXPECT_EQ(load_u16(rdram, s + sf::kRight), 0x4000);
    EXPECT_EQ(load_u32(rdram, s + sf::kPitch), rs::kUnitPitch);
}

TEST_F(SoundSources, TheThirtyThirdSourceOfAFrameIsDropped) {
    in_view(view0);
    begin();
    // Emitters 0 to 32 are added, so the last one kept is number 31, at index 31 of the list.
    // Number 32 has to be refused before anything is written.
    for (uint32_t k = 0; k < 33; k++) add(emitter(k, {static_cast<float>(k), 0, 0}));
    EXPECT_EQ(count(), 32u);
    const uint32_t list = load_u32(rdram, rs::at(rs::state::kBuildListAddr));
    EXPECT_EQ(load_u32(rdram, list + rs::kSourceBytes * 31), kSrcEmitters + 20 * 31);
    EXPECT_EQ(load_u32(rdram, list + rs::kSourceBytes * 32), 0u);  // the other list's first entry
}

// ---- The cars' own sounds ----

class CarSounds : public SoundSources {
protected:
    const uint32_t car0 = car_record_at(0), car1 = car_record_at(1), car2 = car_record_at(2);
    // The base set-up comes first because begin needs the state that sound_race_init prepares.
    // Each test then starts inside an open frame and can make a car sound at once.
    void SetUp() override {
        SoundSources::SetUp();
        in_view(view1);  // car 2 is nobody's followed car in view 1
        begin();
    }
    void engine_sound(uint32_t car) { Call(rdram).arg(car).run(car_engine_sound); }
    int16_t binding_of(uint32_t car, uint32_t field) const { return load_s16(rdram, car + field); }
    // Only valid while the field holds a binding. With -1 the cast gives a huge index and an
    // address outside the table, so tests check for -1 first.
    uint32_t bound(uint32_t car, uint32_t field) const { return rs::sound_binding(static_cast<uint32_t>(binding_of(car, field))); }
    // A result of -1 can mean that the car has no effect binding or that its binding holds no
    // sound.
    int16_t effect_sound(uint32_t car) const {
        return binding_of(car, csd::kEffectBinding) == -1 ? -1 : load_s16(rdram, bound(car, csd::kEffectBinding) + rs::binding::kSound);
    }
};

TEST_F(CarSounds, ReleaseFreesTheBindingsThatNoViewRefreshedThisFrame) {
    store_s32(rdram, car2 + car_record::kBody + car_body::kGear, 3);  // last seen 1: a gear change
    engine_sound(car2);
    ASSERT_NE(binding_of(car2, csd::kEngineBinding), -1);
    ASSERT_NE(binding_of(car2, csd::kEffectBinding), -1);
    EXPECT_EQ(count(), 2u);
    // Another view drew it this frame: the bindings stay.
    in_view(view0);
    // The sounds were added under view 1 in this same frame, so a release from view 0 must leave
    // the bindings alone. It still resets the engine rate to -1.
    Call(rdram).arg(car2).run(car_sound_release);
    EXPECT_NE(binding_of(car2, csd::kEngineBinding), -1);
    EXPECT_EQ(load_f32(rdram, car2 + csd::kEngineRate), -1.0f);
    // Next frame nobody did.
    begin();
    // The address is taken before the release, because afterwards the car's field is -1 and no
    // longer leads to the binding. The binding's own sound must become -1 as well, which marks it
    // free for others.
    const uint32_t engine = bound(car2, csd::kEngineBinding);
    Call(rdram).arg(car2).run(car_sound_release);
    EXPECT_EQ(binding_of(car2, csd::kEngineBinding), -1);
    EXPECT_EQ(binding_of(car2, csd::kEffectBinding), -1);
    EXPECT_EQ(load_s16(rdram, engine + rs::binding::kSound), -1);
}

TEST_F(CarSounds, SkidLevelClimbsByTwentyAndDropsAtOnce) {
    store_s32(rdram, car2 + cd::kSkidA, 300);
    store_s32(rdram, car2 + cd::kSkidB, 10);
    // The inputs ask for more than four frames can reach, so each frame shows the full step of 20.
    // A fall has no such limit: 80 goes to 0 in one frame.
    for (int16_t expected : {20, 40, 60, 80}) {
        begin();
        engine_sound(car2);
        EXPECT_EQ(load_s16(rdram, car2 + csd::kSkidLevel), expected);
    }
    store_s32(rdram, car2 + cd::kSkidA, 0);
    store_s32(rdram, car2 + cd::kSkidB, 0);
    begin();
    engine_sound(car2);
    EXPECT_EQ(load_s16(rdram, car2 + csd::kSkidLevel), 0);
}

TEST_F(CarSounds, SkidLevel128SoundsAtFullPitchFromOutside) {
    // Written directly because climbing by 20 from zero passes from 120 to 140 without meeting
    // 128, and because car_sound_emit is called here without car_engine_sound.
    store_s16(rdram, car2 + csd::kSkidLevel, 128);
    store_s16(rdram, rs::at(rs::state::kSurfaceType), 2);
    // The last argument changes only the pitch: 0 gives 0x20000 and 1 gives 0x1000 less, while the
    // sound and volume stay the same.
    for (const auto& c : {std::pair{0u, 0x20000u}, std::pair{1u, 0x1F000u}}) {
        Call(rdram).arg(1).arg(car2).arg(1).arg(c.first).run(car_sound_emit);
        const uint32_t b = bound(car2, csd::kEffectBinding);
        EXPECT_EQ(load_s16(rdram, b + rs::binding::kSound), 65);
        EXPECT_EQ(load_u16(rdram, b + rs::binding::kVolume), 4096);
        EXPECT_EQ(load_u32(rdram, b + rs::binding::kPitch), c.second);
    }
}

TEST_F(CarSounds, GearChangesChooseTheirSounds) {
    // A shift up plays 80 and a shift down 81. Going from -1 to 1 is also a rise but has its own
    // sound, 82, while 1 to -1 counts as a shift down.
    const struct {
        int16_t from;
        int32_t to;
        int16_t sound;
    } cases[] = {{3, 4, 80}, {4, 3, 81}, {-1, 1, 82}, {1, -1, 81}};
    for (const auto& c : cases) {
        begin();
        // Setting the last gear by hand keeps each case independent of the one before it.
        store_s16(rdram, car2 + csd::kLastGear, c.from);
        store_s32(rdram, car2 + car_record::kBody + car_body::kGear, c.to);
        engine_sound(car2);
        EXPECT_EQ(effect_sound(car2), c.sound) << c.from << " -> " << c.to;
        EXPECT_EQ(load_s16(rdram, car2 + csd::kLastGear), c.to);
    }
    // The same gear again: the effect is given back.
    begin();
    engine_sound(car2);
    EXPECT_EQ(binding_of(car2, csd::kEffectBinding), -1);
}

TEST_F(CarSounds, OneSecondImpactValueScrapesOnlyTheFirstCar) {
    for (uint32_t car : {car1, car2}) {
        // Gear 1 equals the last gear seen, so no gear change competes for the effect binding.
        store_s32(rdram, car + car_record::kBody + car_body::kGear, 1);
        store_f32(rdram, car + cd::kSecondImpact, -2.0f);
    }
    // The cars report the same value, so the one handled first gets the scrape and records the
    // value. The other finds it recorded and stays silent, which leaves the count at 1.
    engine_sound(car2);
    engine_sound(car1);
    EXPECT_EQ(effect_sound(car2), 74);
    EXPECT_EQ(effect_sound(car1), -1);
    EXPECT_EQ(load_s16(rdram, rs::at(rs::state::kImpactCount)), 1);
}

TEST_F(CarSounds, ABoundScrapeHalvesItsVolumeAndNoNewEffectComesBeforeZero) {
    store_s32(rdram, car2 + car_record::kBody + car_body::kGear, 1);
    store_f32(rdram, car2 + cd::kFirstImpact, 5.0f);
    engine_sound(car2);
    ASSERT_EQ(effect_sound(car2), 71);
    const uint32_t b = bound(car2, csd::kEffectBinding);
    uint16_t volume = load_u16(rdram, b + rs::binding::kVolume);
    // For an impact of 5 this is 16384 + 7680 + 8192 = 32256.
    EXPECT_EQ(volume, static_cast<uint16_t>(16384 + 1536 * 5 + 8192));
    // The impact is changed while the old scrape is still bound. Its sound, 70, may only appear
    // after the volume has reached 0 and the binding has been given back.
    store_f32(rdram, car2 + cd::kFirstImpact, 9.0f);
    int frames = 0;
    // Halving with the remainder dropped takes 32256 through 16128, 8064 and so on down to 63, 31,
    // 15, 7, 3 and 1, which is 14 frames.
    while (volume > 1) {
        begin();
        engine_sound(car2);
        volume = static_cast<uint16_t>(volume >> 1);
        ASSERT_EQ(load_u16(rdram, b + rs::binding::kVolume), volume);
        ASSERT_EQ(count(), 1u);  // the engine only: no new effect
        frames++;
    }
    begin();
    engine_sound(car2);  // halved to 0: no effect is chosen and the binding is given back
    EXPECT_EQ(binding_of(car2, csd::kEffectBinding), -1);
    begin();
    engine_sound(car2);
    EXPECT_EQ(effect_sound(car2), 70);
    EXPECT_GT(frames, 10);
}

TEST_F(CarSounds, EnginePitchFollowsTheRate) {
    // The pitch is in proportion to the size of the rate, whatever its sign: 4000 gives 0x20000
    // and -5000 gives 5/4 of that, 0x28000. A rate of 100 is raised to a floor, as 0x6666 is what
    // 800 would give.
    for (const auto& c : {std::pair{4000.0f, 0x20000u}, std::pair{100.0f, 0x6666u}, std::pair{-5000.0f, 0x28000u}}) {
        store_f32(rdram, car2 + car_record::kEngineSpeed, c.first);
        Call(rdram).arg(0).arg(car2).arg(0).arg(0).run(car_sound_emit);
        const uint32_t b = bound(car2, csd::kEngineBinding);
        EXPECT_EQ(load_u32(rdram, b + rs::binding::kPitch), c.second) << c.first;
        EXPECT_EQ(load_s16(rdram, b + rs::binding::kSound), 91);  // heard from outside: the next index
    }
}

// Makes car 0 both the car that view 0 follows and a view's target car, with surface records in
// place. Its terrain and road sounds then go through the listener bindings, a table separate from
// the cars' own bindings.
class FollowedCarSounds : public CarSounds {
protected:
    void SetUp() override {
        CarSounds::SetUp();
        in_view(view0);  // car 0 is the player's car followed by view 0
        store_u32(rdram, race_globals::kViewTargetCars, 0);
        store_s32(rdram, car0 + car_record::kBody + car_body::kGear, 1);
        store_u32(rdram, car0 + cd::kSurfaceClass, kSrcClass);
        store_u32(rdram, car0 + car_record::kTracker, kSrcContact);
        store_u8(rdram, kSrcContact + car_body::kSurfaceKind, 1);
        // Just above the 790 that the base set-up writes as the silent rate.
        store_f32(rdram, car0 + csd::kEngineRate, 800.0f);
        store_u32(rdram, view0 + view::kCameraMode, 2);
        car_at(0, {0, 0, 0});
        // The listener stands at the car, so the distance is zero and the limit of 100 for the
        // view's own car cannot drop its sounds.
        store_vec3(rdram, kSrcListener0 + rs::listener::kPosition, {0, 0, 0});
    }
    void terrain_class(uint8_t c) { store_u8(rdram, kSrcClass + cd::kTerrainClassByte, c); }
    std::vector<int16_t> listener_sounds() const {
        std::vector<int16_t> out;
        // Only the entries up to the count belong to the current frame; later ones may hold sounds
        // from an earlier frame.
        for (uint32_t k = 0; k < load_u8(rdram, rs::at(rs::state::kBindingCount)); k++) {
            out.push_back(load_s16(rdram, rs::kListenerBindings + rs::kSoundBindingBytes * k + rs::binding::kSound));
        }
        return out;
    }
};

TEST_F(FollowedCarSounds, TerrainClassChangeSwitchesTheListenerSlotInTheSameFrame) {
    store_f32(rdram, car0 + car_record::kSpeed, 10.0f);
    terrain_class(13);
    begin();
    engine_sound(car0);
    // The terrain sound comes first and the road sound second, so the address kListenerBindings
    // itself, searched for below, is the terrain binding.
    EXPECT_EQ(listener_sounds(), (std::vector<int16_t>{77, 117}));
    update();
    // Starts at a number that is no slot, so the assertion below fails if no slot holds the
    // terrain sound.
    uint32_t held = 8;
    for (uint32_t i = 0; i < 4; i++) {
        if (slot_source(i) == rs::kListenerBindings) held = i;
    }
    ASSERT_LT(held, 4u);
    EXPECT_EQ(load_s16(rdram, rs::slot(held) + sf::kSound), 77);
    // Clears the pending start, so finding it set again at the end proves that the change of sound
    // asked for a restart.
    store_u16(rdram, rs::slot(held) + sf::kFlags, 0x0001);  // started by the slot update
    terrain_class(19);
    begin();
    engine_sound(car0);
    update();
    // The slot is matched by the binding's address, which stays the same, so it is kept and only
    // its sound number goes from 77 to 78.
    EXPECT_EQ(slot_source(held), rs::kListenerBindings);
    EXPECT_EQ(load_s16(rdram, rs::slot(held) + sf::kSound), 78);
    EXPECT_NE(load_u16(rdram, rs::slot(held) + sf::kFlags) & rs::slot_flag::kStartPending, 0);
}

TEST_F(FollowedCarSounds, BelowSpeedTwoTheTerrainFadesAndTheRoadStops) {
    terrain_class(13);
    // Sets up a terrain sound that is already playing, so the test covers only its fading.
    store_s16(rdram, car0 + csd::kTerrainSound, 77);
    store_u16(rdram, car0 + csd::kTerrainVolume, 10000);
    store_f32(rdram, car0 + car_record::kSpeed, 1.5f);
    // Each frame takes off 3072: 10000, 6928, 3856, 784. The next step would go below zero, so the
    // sound is ended and its field becomes -1.
    for (uint16_t expected : {6928, 3856, 784}) {
        begin();
        engine_sound(car0);
        EXPECT_EQ(listener_sounds(), (std::vector<int16_t>{77}));
        EXPECT_EQ(load_u16(rdram, car0 + csd::kTerrainVolume), expected);
    }
    begin();
    engine_sound(car0);
    EXPECT_EQ(load_s16(rdram, car0 + csd::kTerrainSound), -1);
    begin();
    engine_sound(car0);
    EXPECT_TRUE(listener_sounds().empty());
}

TEST_F(CarSounds, SeventeenImpactValuesLeaveTheRepeatTableAlone) {
    // A fixed pattern fills the repeat table, so a stray write from the list of impact values
    // would show up.
    for (uint32_t k = 0; k < 32; k++) store_u32(rdram, rs::kEmitterRepeatTable + 4 * k, 0xA5A5A5A5u);
    for (uint32_t n = 0; n < 17; n++) {
        const uint32_t car = car_record_at(n % 8);
        // Eight cars stand in for seventeen, so what an earlier turn left on the car is cleared:
        // its effect binding and any gear difference.
        store_s16(rdram, car + csd::kEffectBinding, -1);
        store_s32(rdram, car + car_record::kBody + car_body::kGear, 1);
        store_s16(rdram, car + csd::kLastGear, 1);
        // The values run from 2 to 18 without a repeat, so none is refused as already recorded.
        store_f32(rdram, car + cd::kSecondImpact, 2.0f + static_cast<float>(n));
        // Without a begin in the loop all 17 values fall in one frame, so the bindings and the
        // source count are reset by hand. An engine and a scrape each time would make 34 sources,
        // more than the 32 a frame holds.
        for (uint32_t b = 0; b < rs::kSoundBindingCount; b++) store_s16(rdram, rs::sound_binding(b) + rs::binding::kSound, -1);
        store_u8(rdram, rs::at(rs::state::kSourceCount), 0);
        engine_sound(car);
        EXPECT_EQ(effect_sound(car), n + 2 < 4 ? 74 : 73) << n;  // the scrape is still chosen
    }
    // The list stops at 16 values. The seventeenth is not recorded, yet its scrape was still
    // chosen in the loop.
    EXPECT_EQ(load_s16(rdram, rs::at(rs::state::kImpactCount)), 16);
    for (uint32_t k = 0; k < 32; k++) EXPECT_EQ(load_u32(rdram, rs::kEmitterRepeatTable + 4 * k), 0xA5A5A5A5u) << k;
}

}  // namespace
