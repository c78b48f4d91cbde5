// The sound API: the two faders, effects on a voice, and on the real runtime the driver's start and
// the song calls against the loader thread.
#include <gtest/gtest.h>

#include <vector>

#include "common/game_memory.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/game_state.h"
#include "game/race/race_loop.h"
#include "game/sound/race_sound_layout.h"
#include "game/sound/race_sound_slots.h"
#include "game/sound/sound_api.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_services.h"
#include "shell/queue_call_tracking.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/sound_data_writer.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/sound/sound_game_thread.h"

using namespace zrv::game;
using namespace zrv::game::sound_layout;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s16;
using recomp::store_u32;
using zrv::test::Call;
using zrv::test::game_call;

namespace {

// Two free words in game memory that the faders write their levels to. The tests read results from
// here rather than from the fader records.
constexpr uint32_t kFaderVariable0 = 0x80300000;
constexpr uint32_t kFaderVariable1 = 0x80300004;

class SoundApi : public ::testing::Test {
protected:
    zrv::test::GameMemory memory;
    uint8_t* rdram = memory.rdram();

    void SetUp() override {
        // Entry n of this table holds the address that fader n writes through, so both must be in
        // place before the first update.
        store_u32(rdram, kVolumeFaderTargets, kFaderVariable0);
        store_u32(rdram, kVolumeFaderTargets + 4, kFaderVariable1);
    }
    // The target is signed so that a test can pass -1, which reaches the call as 0xFFFFFFFF and
    // means "keep the target".
    void set(uint32_t fader, uint32_t mode, int32_t target) {
        Call(rdram).arg(fader).arg(mode).arg(static_cast<uint32_t>(target)).run(volume_fader_set);
    }
    void update() { Call(rdram).run(volume_fader_update); }
};

}  // namespace

TEST_F(SoundApi, FadersStepTowardTheirTargetOrFadeOut) {
    // Mode 1 from 0 toward 64: an eighth of the distance per step, at least 1, never past it.
    set(0, 1, 64);
    std::vector<int32_t> rise;
    // The emptiness test has to come first, since back() on an empty vector is undefined. The
    // limit of 40 ends the loop if the fader never arrives at 64.
    while (rise.empty() || rise.back() != 64) {
        update();
        rise.push_back(load_s32(rdram, kFaderVariable0));
        ASSERT_LE(rise.size(), 40u);
    }
    // The steps shrink with the distance: 64 / 8 = 8, then 56 / 8 = 7, then 49 / 8 = 6 rounded
    // down. Twelve updates reach 49, and from there the step is 1, giving fifteen more.
    EXPECT_EQ(rise.size(), 27u);
    EXPECT_EQ(std::vector<int32_t>(rise.begin(), rise.begin() + 6), (std::vector<int32_t>{8, 15, 21, 26, 30, 34}));
    EXPECT_EQ(std::vector<int32_t>(rise.end() - 3, rise.end()), (std::vector<int32_t>{62, 63, 64}));
    update();
    EXPECT_EQ(load_s32(rdram, kFaderVariable0), 64);

    // Mode 2 from 64: an eighth off each step, until 7; target -1 leaves the target as it was.
    set(1, 0, 64);
    // Lets mode 0 bring the fader to 64 before the mode changes, so that the fade below starts
    // from there.
    update();
    set(1, 2, -1);
    EXPECT_EQ(load_u16(rdram, volume_fader(1) + fader::kMode), 2u);
    EXPECT_EQ(load_s16(rdram, volume_fader(1) + fader::kTarget), 64);
    std::vector<int32_t> fall;
    for (int i = 0; i < 30; i++) {
        update();
        fall.push_back(load_s32(rdram, kFaderVariable1));
    }
    // 64 - 8 = 56, 56 - 7 = 49, 49 - 6 = 43, 43 - 5 = 38. Below 8 the eighth rounds down to 0,
    // which is why the fade stays at 7 and does not reach silence.
    EXPECT_EQ(std::vector<int32_t>(fall.begin(), fall.begin() + 4), (std::vector<int32_t>{56, 49, 43, 38}));
    const auto nine = std::find(fall.begin(), fall.end(), 9);
    ASSERT_NE(nine, fall.end());
    EXPECT_EQ(std::vector<int32_t>(nine, nine + 4), (std::vector<int32_t>{9, 8, 7, 7}));
    EXPECT_EQ(fall.back(), 7);

    // Hold, mute and step down.
    set(1, 3, -1);
    update();
    // Holding replaces the target of 64 with the level reached, 7.
    EXPECT_EQ(load_s16(rdram, volume_fader(1) + fader::kTarget), 7);
    set(1, 5, -1);
    update();
    EXPECT_EQ(load_s32(rdram, kFaderVariable1), 6);
    set(1, 4, -1);
    update();
    EXPECT_EQ(load_s32(rdram, kFaderVariable1), 0);
    // The mute writes 0 to the variable only; the fader's own level is still 7.
    EXPECT_EQ(load_s16(rdram, volume_fader(1) + fader::kCurrent), 7);
}

TEST_F(SoundApi, AnEffectsPitchIsTwiceItsRate) {
    store_u32(rdram, sample_record(61) + sample::kLength, 5000);
    store_u32(rdram, kSfxVolume, 64);
    // The odd pitch checks the rounding: 0x20001 halved drops the lowest bit and gives the same
    // rate, 0x10000.
    for (const uint32_t pitch : {0x20000u, 0x20001u}) {
        Call(rdram).arg(6).arg(61).arg(0x4000).arg(pitch).run(sfx_play);
        EXPECT_EQ(load_u32(rdram, voice_pending(6) + voice::kRate), 0x10000u) << pitch;
        EXPECT_EQ(load_u16(rdram, voice_pending(6) + voice::kFlags), voice::kFlagStart);
        EXPECT_EQ(load_u32(rdram, voice_pending(6) + voice::kLoop), 0u);
        // At an effects volume of 64 the argument 0x4000 comes out doubled. The field has to be
        // read as unsigned, because 0x8000 would be negative in a signed 16-bit value.
        EXPECT_EQ(load_u16(rdram, voice_pending(6) + voice::kVolumeLeft), 0x8000u);
    }
    Call(rdram).arg(7).arg(61).arg(0x4000).arg(0x20000).run(sfx_play_looped);
    EXPECT_EQ(load_u32(rdram, voice_pending(7) + voice::kLoop), 1u);
    Call(rdram).arg(7).run(sfx_stop);
    EXPECT_EQ(load_u32(rdram, voice_pending(7) + voice::kRate), 0u);
}

namespace {

constexpr uint32_t kSongBank = 0x40000;
constexpr uint32_t kSong0 = 0x50000;
constexpr uint32_t kSong5 = 0x60000;
constexpr uint32_t kEffectEntry = 0x70000;
// The two songs differ only in tempo, so reading kSeqTempo after a load tells which of them was
// loaded.
constexpr uint8_t kTempo0 = 125, kTempo5 = 99;

// Builds a cartridge with the base sample bank, one bank shared by both songs, the two songs and
// one effect. The ROM size is derived from kBaseSampleBank so that the bank lies inside it.
std::vector<uint8_t> song_rom() {
    zrv::test::SyntheticRom rom(kBaseSampleBank + 0x1000);
    rom.put_bytes(kBaseSampleBank, zrv::test::build_sound_bank({{0xFFFFFFFF, 64}}, false));
    rom.put_bytes(kSongBank, zrv::test::build_sound_bank({{0xFFFFFFFF, 64}}, true));
    for (const auto& [at, tempo] : {std::pair{kSong0, kTempo0}, std::pair{kSong5, kTempo5}}) {
        zrv::test::SongImage song;
        song.note_maps.resize(1);
        song.tempo = tempo;
        zrv::test::add_pattern(song, 0, {}, 4);
        rom.put_bytes(at, zrv::test::build_song_image(song, at));
    }
    rom.put_u32(kEffectEntry, 1234);  // the first effect's length in samples
    return rom.big_endian();
}

}  // namespace

TEST(SoundApiOnTheRuntime, StartUpLoadsSong0SilentlyAndSongsLoadOnRequest) {
    zrv::test::run_sound_case(
        song_rom(),
        [](uint8_t* rdram, recomp::CpuContext* ctx) {
            // Both tables hold one 4-byte address per song number. Only songs 0 and 5 get entries,
            // so the test must not ask for another.
            store_u32(rdram, kSongBankTable, kSongBank);
            store_u32(rdram, kSongDataTable, kSong0);
            store_u32(rdram, kSongBankTable + 4 * 5, kSongBank);
            store_u32(rdram, kSongDataTable + 4 * 5, kSong5);
            store_u32(rdram, kSfxSampleTable, kEffectEntry);
            store_u32(rdram, kVolumeFaderTargets, kFaderVariable0);
            store_u32(rdram, kVolumeFaderTargets + 4, kFaderVariable1);

            game_call(rdram, ctx).run(sound_init);
            EXPECT_EQ(load_u8(rdram, kSeqTempo), kTempo0);
            EXPECT_EQ(load_s32(rdram, kCurrentSong), 0);
            EXPECT_EQ(load_u32(rdram, kMusicPlaying), 0u);
            EXPECT_EQ(load_u8(rdram, kSoundReady), 1u);
            EXPECT_EQ(load_u32(rdram, kSfxVolume), 64u);
            EXPECT_EQ(load_u32(rdram, kMusicVolume), 64u);
            EXPECT_EQ(load_s32(rdram, kFaderVariable0), 32);
            EXPECT_EQ(load_s32(rdram, kFaderVariable1), 64);
            // The first effect becomes record 60. Its length is the first word of the entry, and
            // its data begin 132 bytes after the entry's start.
            EXPECT_EQ(load_u32(rdram, sample_record(60) + sample::kLength), 1234u);
            EXPECT_EQ(load_u32(rdram, sample_record(60) + sample::kData), kEffectEntry + 132);

            // The current song again: loaded and started.
            recomp::store_u8(rdram, kSeqTempo, 1);
            // 0xFFFFFFFF is -1, which stands for the current song.
            game_call(rdram, ctx).arg(0xFFFFFFFF).run(music_play);
            EXPECT_EQ(load_u8(rdram, kSeqTempo), kTempo0);
            EXPECT_EQ(load_u32(rdram, kMusicPlaying), 1u);

            // A request: nothing until the loader (below this thread's priority) has run, then one start.
            game_call(rdram, ctx).arg(5).run(music_request);
            EXPECT_EQ(game_call(rdram, ctx).run(music_poll).v0(), 0u);
            // Thread 0 means the calling thread. Dropping to 8 lets the loader run and finish the
            // request; going back to 10 puts this thread ahead of it again before the poll.
            os_set_thread_pri(rdram, ctx, 0, 8);
            os_set_thread_pri(rdram, ctx, 0, 10);
            zrv::shell::skip_next_receive = 1;  // the 60 Hz skip is no answer
            EXPECT_EQ(game_call(rdram, ctx).run(music_poll).v0(), 1u);
            // The poll has to use up the skip as well as report the load; a skip left armed would
            // affect a later receive.
            EXPECT_EQ(zrv::shell::skip_next_receive, 0);
            EXPECT_EQ(load_u8(rdram, kSeqTempo), kTempo5);
            EXPECT_EQ(load_s32(rdram, kCurrentSong), 5);
            // The finished load is reported once, so a second poll finds nothing.
            EXPECT_EQ(game_call(rdram, ctx).run(music_poll).v0(), 0u);

            // With the skip armed a blocking play still returns only after the load.
            recomp::store_u8(rdram, kSeqTempo, 1);
            zrv::shell::skip_next_receive = 1;
            game_call(rdram, ctx).arg(0).run(music_play);
            EXPECT_EQ(load_u8(rdram, kSeqTempo), kTempo0);
            EXPECT_EQ(zrv::shell::skip_next_receive, 0);

            // The music switched on in the race: slots 4-7 are the music's again, their voices untouched,
            // and the current song restarts.
            recomp::store_u32(rdram, kGameStateFn, kRaceLoopState);
            // Every slot starts at 3 so that a change is visible: slots 0 to 3 must keep it and
            // slots 4 to 7 must become 6.
            for (uint32_t i = 0; i < 8; i++) recomp::store_u8(rdram, race_sound::slot(i), 3);
            // Cleared flags would show any voice that the call touches, and all ten must still be
            // 0 afterwards.
            for (uint32_t v = 0; v < 10; v++) recomp::store_u16(rdram, voice_pending(v) + voice::kFlags, 0);
            // Music stopped and tempo 1 are the opposite of the expected result, so the last two
            // checks pass only if song 0 is really loaded and started again.
            recomp::store_u32(rdram, kMusicPlaying, 0);
            recomp::store_u8(rdram, kSeqTempo, 1);
            game_call(rdram, ctx).run(sound_unmute);
            EXPECT_EQ(load_u8(rdram, race_sound::at(race_sound::state::kSlotCount)), 4u);
            for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(load_u8(rdram, race_sound::slot(i)), i < 4 ? 3u : 6u) << i;
            for (uint32_t v = 0; v < 10; v++) EXPECT_EQ(load_u16(rdram, voice_pending(v) + voice::kFlags), 0u) << v;
            EXPECT_EQ(load_u32(rdram, kMusicPlaying), 1u);
            EXPECT_EQ(load_u8(rdram, kSeqTempo), kTempo0);
        },
        false);
}
