// The race's sound slots: set-up and the music switch, the frame update with its pause handling and
// one-shot ends, stopping everything; and a slot's positional volume, panning and Doppler pitch.
#include <gtest/gtest.h>

#include <vector>

#include "game/frontend/frontend_words.h"
#include "game/kernel/game_state.h"
#include "game/race/car_record.h"
#include "game/render/view_records.h"
#include "game/sound/race_sound_layout.h"
#include "game/sound/race_sound_slots.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_services.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/sound_data_writer.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/sound/sound_game_thread.h"

using namespace zrv::game;
using namespace zrv::game::race_sound;
namespace sl = zrv::game::sound_layout;
namespace sf = zrv::game::race_sound::slot_field;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;

namespace {

constexpr uint32_t kView = views::kRecords;
constexpr uint32_t kListener = 0x80300000;
constexpr uint32_t kFrameSeconds = 0x800B75F0;

// Fills a slot directly, without the start functions and their priority rules, so a test can begin
// from any flags. Sound 60 is the one whose sample record SetUp gives a length.
void busy(uint8_t* rdram, uint32_t i, uint16_t flags, uint8_t priority = 3) {
    const uint32_t s = slot(i);
    store_u8(rdram, s + sf::kPriority, priority);
    store_u16(rdram, s + sf::kFlags, flags);
    store_u16(rdram, s + sf::kSound, 60);
    store_u16(rdram, s + sf::kBaseVolume, 0x4000);
    store_u32(rdram, s + sf::kBasePitch, kUnitPitch);
    store_u32(rdram, s + sf::kView, kView);
}
bool is_free(const uint8_t* rdram, uint32_t i) { return load_u8(rdram, slot(i) + sf::kPriority) == kFreePriority; }
// The pending bank holds requests for the mixer. No mixer runs in these tests, so a request stays
// there and the active bank changes only when a test writes it.
uint16_t pending_flags(const uint8_t* rdram, uint32_t v) { return load_u16(rdram, sl::voice_pending(v) + sl::voice::kFlags); }

class RaceSlots : public ::testing::Test {
protected:
    zrv::test::GameMemory memory;
    uint8_t* rdram = memory.rdram();

    void SetUp() override {
        store_u32(rdram, sl::sample_record(60) + sl::sample::kLength, 5000);
        store_u32(rdram, sl::kSfxVolume, 64);
        // Positioned sounds find their listener through the view: the slot names the view, and the
        // view names the camera record placed at kListener.
        store_u32(rdram, view::kActiveCamera + kView, kListener);
        store_u32(rdram, view::kCameraMode + kView, 2);
    }
    // Settings are scaled by 7 into volumes, so effect setting 9 gives 63 and replaces the 64 from
    // SetUp. The music setting also decides the slot count, which later tests rely on: 0 gives
    // eight slots, the other values used here give four.
    void init_race(uint32_t music_setting) {
        store_u32(rdram, kMusicSetting, music_setting);
        store_u32(rdram, kEffectSetting, 9);
        Call(rdram).run(sound_race_init);
    }
    void run(recomp::recomp_func_t* fn) { Call(rdram).run(fn); }
    void update_slots() { run(sound_slots_update); }
};

}  // namespace

TEST_F(RaceSlots, SetUpBindsVoicesAndTheMusicSettingChoosesFourOrEightSlots) {
    for (const uint32_t setting : {0u, 1u, 9u}) {
        SCOPED_TRACE(setting);
        // Music is marked as playing beforehand, so the check can tell setting 0, which clears the
        // mark, from the others, which leave it alone.
        store_s32(rdram, sl::kMusicPlaying, 1);
        // A start value other than -1 proves that set-up reaches the record of car 7.
        store_u32(rdram, car_record_at(7) + car_sound::kEngineRate, 0);
        init_race(setting);
        EXPECT_EQ(load_u8(rdram, at(state::kSlotCount)), setting == 0 ? 8u : 4u);
        EXPECT_EQ(load_s32(rdram, sl::kMusicPlaying), setting == 0 ? 0 : 1);  // no song starts outside the race
        EXPECT_EQ(load_s32(rdram, sl::kMusicVolume), static_cast<int32_t>(7 * setting));
        EXPECT_EQ(load_s32(rdram, sl::kSfxVolume), 63);
        EXPECT_EQ(load_s16(rdram, at(state::kActive)), 1);
        EXPECT_EQ(load_s16(rdram, at(state::kAnnouncement)), -1);
        // Slots 0 to 3 own voices 6 to 9. Slots 4 to 7 borrow voices 0 to 3, which the music needs
        // when it plays, and that is why music leaves only four slots in use. All eight are bound
        // and freed whatever the count.
        const uint8_t voices[] = {6, 7, 8, 9, 0, 1, 2, 3};
        for (uint32_t i = 0; i < kSlotCountMax; i++) {
            EXPECT_EQ(load_u8(rdram, slot(i) + sf::kVoice), voices[i]) << i;
            EXPECT_TRUE(is_free(rdram, i)) << i;
        }
        EXPECT_EQ(load_f32(rdram, car_record_at(7) + car_sound::kEngineRate), -1.0f);
        EXPECT_EQ(load_s16(rdram, car_record_at(7) + car_sound::kLastGear), 1);
        EXPECT_EQ(load_s16(rdram, kSoundBindings + 15 * kSoundBindingBytes + 4), -1);
    }
}

TEST_F(RaceSlots, MutingStopsEightSlotsAndSilencesEveryVoice) {
    init_race(5);
    // With music on only four slots are counted, so slot 5 lies outside the count. It is stopped
    // only because muting raises the count to eight first.
    busy(rdram, 5, slot_flag::kLooping);
    store_s32(rdram, sl::kMusicPlaying, 1);
    run(sound_mute);
    EXPECT_EQ(load_u8(rdram, at(state::kSlotCount)), 8u);
    EXPECT_EQ(load_s32(rdram, sl::kMusicPlaying), 0);
    EXPECT_TRUE(is_free(rdram, 5));
    for (uint32_t v = 0; v < 10; v++) {
        // The flag is tested with a mask because other requests may be pending on the same voice.
        EXPECT_TRUE(pending_flags(rdram, v) & sl::voice::kFlagVolume) << v;
        EXPECT_EQ(load_u16(rdram, sl::voice_pending(v) + sl::voice::kVolumeLeft), 0u) << v;
    }
}

// A voice counts as idle when its active rate is 0. The test plays the mixer's part by writing
// that rate, and follows slots 0, 1 and 2 on their voices 6, 7 and 8.
TEST_F(RaceSlots, AOneShotSlotIsFreedOnceItsVoiceIsIdle) {
    init_race(0);
    busy(rdram, 0, slot_flag::kStartPending | slot_flag::kNotPositioned);
    update_slots();  // starts voice 6 with its volumes and pitch
    EXPECT_EQ(pending_flags(rdram, 6), sl::voice::kFlagStart);
    EXPECT_EQ(load_u32(rdram, sl::voice_pending(6) + sl::voice::kRate), 0x10000u);
    // The start request is dropped once it has been passed to the voice, so the next update does
    // not start the sound again.
    EXPECT_EQ(load_u16(rdram, slot(0) + sf::kFlags), slot_flag::kNotPositioned);
    EXPECT_FALSE(is_free(rdram, 0));
    update_slots();  // the mixer has not applied the start: the voice still reads idle
    EXPECT_TRUE(is_free(rdram, 0));

    busy(rdram, 1, slot_flag::kStartPending | slot_flag::kNotPositioned);
    // Slot 2 differs from slot 1 only in the looping flag, so the different outcome below comes
    // from that flag.
    busy(rdram, 2, slot_flag::kStartPending | slot_flag::kNotPositioned | slot_flag::kLooping);
    update_slots();
    store_u32(rdram, sl::voice_active(7) + sl::voice::kRate, 0x10000);  // the starts were applied
    store_u32(rdram, sl::voice_active(8) + sl::voice::kRate, 0x10000);
    update_slots();
    EXPECT_FALSE(is_free(rdram, 1));
    store_u32(rdram, sl::voice_active(7) + sl::voice::kRate, 0);  // both samples ended
    store_u32(rdram, sl::voice_active(8) + sl::voice::kRate, 0);
    update_slots();
    EXPECT_TRUE(is_free(rdram, 1));
    EXPECT_FALSE(is_free(rdram, 2));  // a looping sound is not ended by its voice
    // A base pitch of 0 is what ends a looping sound here, though its voice has long been idle.
    store_u32(rdram, slot(2) + sf::kBasePitch, 0);
    update_slots();
    EXPECT_TRUE(is_free(rdram, 2));
}

TEST_F(RaceSlots, APauseStopsEverySlotOnItsFirstFrameAndLatches) {
    init_race(0);
    // Looping slots are not ended by an idle voice, so when they come free it is the pause that
    // did it.
    for (uint32_t i = 0; i < 8; i++) busy(rdram, i, slot_flag::kNotPositioned | slot_flag::kLooping);
    store_s32(rdram, frontend_words::kRacePaused, 1);
    update_slots();
    for (uint32_t i = 0; i < 8; i++) EXPECT_TRUE(is_free(rdram, i)) << i;
    // The stop mark lasts for one update. The next one clears it and sets the latch, which keeps
    // later paused frames from stopping slots again.
    EXPECT_EQ(load_u8(rdram, at(state::kPauseStop)), 1u);
    update_slots();
    EXPECT_EQ(load_u8(rdram, at(state::kPauseStop)), 0u);
    EXPECT_EQ(load_u8(rdram, at(state::kPauseLatch)), 1u);
    busy(rdram, 3, slot_flag::kNotPositioned | slot_flag::kLooping);
    update_slots();  // latched: nothing is touched
    EXPECT_FALSE(is_free(rdram, 3));
    EXPECT_EQ(load_u8(rdram, at(state::kPauseStop)), 0u);
    // Leaving the pause releases the latch. Without that, the next pause would stop nothing.
    store_s32(rdram, frontend_words::kRacePaused, 0);
    update_slots();
    EXPECT_EQ(load_u8(rdram, at(state::kPauseLatch)), 0u);
    // A held race step counts as a pause too.
    store_u32(rdram, 0x8007DFA0, 1);
    update_slots();
    EXPECT_TRUE(is_free(rdram, 3));
}

TEST_F(RaceSlots, StopAllSoundsStopsTheCountedSlotsAndSilencesAllTenVoices) {
    init_race(3);
    // All eight slots are made busy although music setting 3 counts four. Unlike muting, this call
    // keeps to the count, so slots 4 to 7 stay taken.
    for (uint32_t i = 0; i < 8; i++) busy(rdram, i, slot_flag::kLooping);
    store_s32(rdram, sl::kMusicPlaying, 1);
    run(stop_all_sounds);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(is_free(rdram, i), i < 4) << i;
    for (uint32_t v = 0; v < 10; v++) {
        // An exact comparison: rate and volume are requested and no start is left pending. Voices
        // 4 and 5 belong to no slot and are silenced as well.
        EXPECT_EQ(pending_flags(rdram, v), sl::voice::kFlagRate | sl::voice::kFlagVolume) << v;
        EXPECT_EQ(load_u32(rdram, sl::voice_pending(v) + sl::voice::kRate), 0u) << v;
    }
    EXPECT_EQ(load_s16(rdram, at(state::kActive)), 0);
    EXPECT_EQ(load_s32(rdram, sl::kMusicPlaying), 0);
    // While inactive no slot is updated.
    busy(rdram, 0, slot_flag::kStartPending);
    update_slots();
    EXPECT_EQ(load_u16(rdram, slot(0) + sf::kFlags), slot_flag::kStartPending);
}

TEST_F(RaceSlots, SlotInitAfterARaceWithMusicLeavesTheMusicsVoicesAlone) {
    init_race(3);
    store_s32(rdram, sl::kMusicPlaying, 1);
    // Set-up has already queued requests on the voices, so the flags are cleared to show only what
    // the next calls add.
    for (uint32_t v = 0; v < 10; v++) store_u16(rdram, sl::voice_pending(v) + sl::voice::kFlags, 0);
    Call(rdram).arg(slot(4)).arg(0x100).run(sound_slot_init);  // low 8 bits: voice 0
    Call(rdram).arg(slot(0)).arg(6).run(sound_slot_init);
    EXPECT_EQ(pending_flags(rdram, 0), 0u);
    EXPECT_EQ(pending_flags(rdram, 6), sl::voice::kFlagRate | sl::voice::kFlagVolume);
    // The slot is still bound to voice 0; only the silencing of that voice is skipped while music
    // plays.
    EXPECT_EQ(load_u8(rdram, slot(4) + sf::kVoice), 0u);
    store_s32(rdram, sl::kMusicPlaying, 0);
    Call(rdram).arg(slot(4)).arg(0).run(sound_slot_init);
    // The same call with the music off does silence voice 0, so the playing mark makes the
    // difference.
    EXPECT_EQ(pending_flags(rdram, 0), sl::voice::kFlagRate | sl::voice::kFlagVolume);
}

TEST_F(RaceSlots, DirectStartsTakeAFreeOrLesserSlot) {
    init_race(0);
    const uint32_t s = slot(1);
    // Returns the sound the slot holds after the call, so a refused start shows up as the earlier
    // number.
    const auto start_flat = [&](recomp::recomp_func_t* fn, uint32_t sound, uint32_t priority) {
        Call(rdram).arg(s).arg(sound).arg(0x1234).arg(0x10).arg(priority).run(fn);
        return static_cast<uint32_t>(load_u16(rdram, s + sf::kSound));
    };
    EXPECT_EQ(start_flat(sound_slot_start_flat, 61, 3), 61u);  // a free slot takes any priority
    // The 0x10 passed by the caller ends up among the flags. The looped start below differs by bit
    // 0, giving 0x8015.
    EXPECT_EQ(load_u16(rdram, s + sf::kFlags), 0x8014u);
    EXPECT_EQ(load_u32(rdram, s + sf::kPitch), kUnitPitch);
    EXPECT_EQ(start_flat(sound_slot_start_flat, 62, 3), 61u);  // equal priority leaves a one-shot alone
    // A lower number is the stronger priority: 2 replaces the one-shot held at 3.
    EXPECT_EQ(start_flat(sound_slot_start_flat_looped, 63, 2), 63u);
    EXPECT_EQ(load_u16(rdram, s + sf::kFlags), 0x8015u);
    EXPECT_EQ(start_flat(sound_slot_start_flat, 64, 2), 64u);  // ... but gives way when it loops
    // Writing the whole flag word also removes the looping bit, so protection alone has to refuse
    // the stronger priority 1.
    store_u16(rdram, s + sf::kFlags, slot_flag::kProtected);
    EXPECT_EQ(start_flat(sound_slot_start_flat, 65, 1), 64u);

    // Positioned: the vector becomes both positions.
    constexpr uint32_t kVector = 0x80310000;
    store_f32(rdram, kVector, 1.5f);
    store_f32(rdram, kVector + 4, -2.0f);
    store_f32(rdram, kVector + 8, 3.0f);
    Call(rdram).arg(slot(2)).arg(66).arg(0x100).arg(kVector).arg(0).arg(4).run(sound_slot_start_at_looped);
    EXPECT_EQ(load_u16(rdram, slot(2) + sf::kFlags), 0x8001u);
    EXPECT_EQ(load_u8(rdram, slot(2) + sf::kPriority), 4u);
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(load_f32(rdram, slot(2) + sf::kPosition + 4 * k), load_f32(rdram, kVector + 4 * k));
        // Equal current and previous positions mean that a new sound begins at rest. A stale
        // previous position would look like a jump and bend the first pitch.
        EXPECT_EQ(load_f32(rdram, slot(2) + sf::kPrevPosition + 4 * k), load_f32(rdram, kVector + 4 * k));
    }
}

namespace {

struct Vec {
    float x, y, z;
};
void put_vec(uint8_t* rdram, uint32_t at, Vec v) {
    store_f32(rdram, at, v.x);
    store_f32(rdram, at + 4, v.y);
    store_f32(rdram, at + 8, v.z);
}

// One row sets a slot, its view and its listener, then names the volumes and pitch expected. Rows
// name only what differs from the defaults: a sound at rest on the listener, in stereo, with
// camera mode 2.
struct PositionalCase {
    const char* name;
    uint16_t flags = 0;
    // Priority also selects the rules: 4 uses the emitter range of 100 while 2 and 3 reach 200,
    // and the own-car row with 2 keeps its full volume with a close camera.
    uint8_t priority = 3;
    uint16_t base_volume = 0x2000;
    uint32_t base_pitch = 0x20000;
    uint32_t camera_mode = 2;
    uint8_t stereo = 1;
    Vec position{0, 0, 0}, previous{0, 0, 0};
    // The panning p is the direction to the sound measured along this axis. On the listener there
    // is no direction, and the expected values fit using the z component: 0.5 gives 8192 x 1.5 =
    // 12288 left and 8192 x 0.5 = 4096 right.
    Vec pan_axis{0, 0, 1};
    uint32_t hold_pitch = 0;
    // Matters only with hold_pitch set: the slot's last pitch is then used in place of the base
    // pitch.
    uint32_t pitch_before = 0;
    // Expected.
    uint16_t left, right;
    uint32_t pitch;
    // A stopped slot is freed by the volume step, and the row's pitch is not checked.
    bool stopped = false;
};

}  // namespace

// Ranges 100 and 200, Doppler factor 1/16, half-second frames; at 8 units a base volume of 0x2000
// keeps (40000 - 64) / 40000 of itself, 8178.
TEST_F(RaceSlots, PositionedVolumesPansAndDopplerPitches) {
    // Ranges are stored squared and compared with the squared distance. The volume falls with that
    // square, reaching 0 exactly at the range, where the slot still lives; only beyond it is the
    // sound stopped.
    store_f32(rdram, kEmitterRangeSq, 10000.0f);
    store_f32(rdram, kOtherRangeSq, 40000.0f);
    store_f32(rdram, kDopplerFactor, 0.0625f);
    store_f32(rdram, kFrameSeconds, 0.5f);
    // Stereo sides are capped at 16384: 12288 doubled at p = 1 would be about 24575. In mono with
    // camera mode 1 the volume drops to three quarters, 36864 to 27648. Moving from 16 to 8 in
    // half a second is 16 units a second, which times 1/16 is 1, and the pitch triples from
    // 0x18000 to 0x48000. Positioned pitches have a floor of 0x6000, which lifts 0x4000 and the
    // held 0x3000; without positioning or Doppler 0x4000 passes unchanged.
    const PositionalCase cases[] = {
        {.name = "not positioned", .flags = slot_flag::kNotPositioned, .base_volume = 0x3000, .base_pitch = 0x4000,
         .camera_mode = 0, .position = {5000, 0, 0}, .left = 0x3000, .right = 0x3000, .pitch = 0x4000},
        {.name = "on the listener", .priority = 2, .pan_axis = {0, 0.6f, 0.5f}, .left = 12288, .right = 4096,
         .pitch = 0x20000},
        {.name = "at the range's edge", .position = {200, 0, 0}, .previous = {200, 0, 0}, .left = 0, .right = 0, .pitch = 0x20000},
        {.name = "a hair beyond", .position = {200.01f, 0, 0}, .left = 0, .right = 0, .pitch = 0, .stopped = true},
        {.name = "stereo, p = 1", .priority = 2, .base_volume = 0x3000, .position = {1, 0, 0}, .previous = {1, 0, 0},
         .pan_axis = {1, 0, 0}, .left = 16384, .right = 0, .pitch = 0x20000},
        {.name = "stereo, p = -1", .priority = 2, .base_volume = 0x3000, .position = {1, 0, 0}, .previous = {1, 0, 0},
         .pan_axis = {-1, 0, 0}, .left = 0, .right = 16384, .pitch = 0x20000},
        {.name = "mono, close camera", .base_volume = 36864, .camera_mode = 1, .stereo = 0, .left = 27648,
         .right = 27648, .pitch = 0x20000},
        {.name = "mono, close camera, own car", .priority = 2, .base_volume = 36864, .camera_mode = 0, .stereo = 0,
         .left = 36864, .right = 36864, .pitch = 0x20000},
        {.name = "an emitter's range", .priority = 4, .position = {100, 0, 0}, .previous = {100, 0, 0},
         .pan_axis = {0, 1, 0}, .left = 0, .right = 0, .pitch = 0x20000},
        {.name = "at rest, low pitch", .base_pitch = 0x4000, .position = {8, 0, 0}, .previous = {8, 0, 0},
         .pan_axis = {0, 1, 0}, .left = 8178, .right = 8178, .pitch = 0x6000},
        {.name = "approaching at 1/D", .base_pitch = 0x18000, .position = {8, 0, 0}, .previous = {16, 0, 0},
         .pan_axis = {0, 1, 0}, .left = 8178, .right = 8178, .pitch = 0x48000},
        {.name = "approaching faster", .base_pitch = 0x40000, .position = {8, 0, 0}, .previous = {24, 0, 0},
         .pan_axis = {0, 1, 0}, .left = 8178, .right = 8178, .pitch = 0xC000},
        {.name = "no Doppler", .flags = slot_flag::kNoDoppler, .base_pitch = 0x4000, .position = {8, 0, 0},
         .previous = {24, 0, 0}, .pan_axis = {0, 1, 0}, .left = 8178, .right = 8178, .pitch = 0x4000},
        {.name = "camera holds the pitch", .base_pitch = 0x50000, .position = {8, 0, 0}, .previous = {24, 0, 0},
         .pan_axis = {0, 1, 0}, .hold_pitch = 1, .pitch_before = 0x3000, .left = 8178, .right = 8178,
         .pitch = 0x6000},
    };
    for (const PositionalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 0 is reused, and the row that goes out of range frees it, so it is claimed again
        // for each case. This must come first, because busy also writes the base volume and pitch
        // that the row then replaces.
        busy(rdram, 0, c.flags, c.priority);
        const uint32_t s = slot(0);
        store_u16(rdram, s + sf::kBaseVolume, c.base_volume);
        store_u32(rdram, s + sf::kBasePitch, c.base_pitch);
        store_u32(rdram, s + sf::kPitch, c.pitch_before);
        put_vec(rdram, s + sf::kPosition, c.position);
        put_vec(rdram, s + sf::kPrevPosition, c.previous);
        store_u32(rdram, kView + view::kCameraMode, c.camera_mode);
        store_u8(rdram, at(state::kStereo), c.stereo);
        put_vec(rdram, kListener + listener::kPanAxis, c.pan_axis);
        // A listener at rest at the origin makes the slot's own positions the only source of
        // distance and speed.
        put_vec(rdram, kListener + listener::kPosition, {0, 0, 0});
        put_vec(rdram, kListener + listener::kPrevPosition, {0, 0, 0});
        store_u32(rdram, kListener + listener::kHoldPitch, c.hold_pitch);
        Call(rdram).arg(s).run(sound_slot_update_volume);
        EXPECT_EQ(load_u16(rdram, s + sf::kLeft), c.left);
        EXPECT_EQ(load_u16(rdram, s + sf::kRight), c.right);
        EXPECT_EQ(is_free(rdram, 0), c.stopped);
        // Volume runs before pitch because it is the step that may stop the slot; a freed slot has
        // no pitch left to work out.
        if (c.stopped) continue;
        Call(rdram).arg(s).run(sound_slot_update_pitch);
        EXPECT_EQ(load_u32(rdram, s + sf::kPitch), c.pitch);
    }
}
