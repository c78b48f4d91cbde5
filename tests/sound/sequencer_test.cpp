// The sequencer playing synthetic songs (loaded by song_load on a game thread under the real runtime),
// with assertions at named ticks.
#include <gtest/gtest.h>

#include <vector>

#include "common/game_memory.h"
#include "game/sound/audio_loader.h"
#include "game/sound/music_layout.h"
#include "game/sound/sequencer.h"
#include "tests/kit/sound_data_writer.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/sound/sound_game_thread.h"

using namespace zrv::game;
using namespace zrv::game::music_layout;
namespace sl = zrv::game::sound_layout;
using recomp::load_s16;
using recomp::load_s8;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s16;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::game_call;
using zrv::test::run_sound_case;
using zrv::test::PatternCell;
using zrv::test::PatternRow;

namespace {

// Cartridge offsets: music_rom writes a song image at each, and song_load takes the same number as
// its argument. Each image has 0x10000 bytes before the next begins, and the last must still fit
// inside the 0x80000-byte ROM.
constexpr uint32_t kTimingSong = 0x40000;
constexpr uint32_t kEffectsSong = 0x50000;
constexpr uint32_t kBreakSong = 0x60000;
// Unlike the three songs this is an address in game memory, and seed_music stores its entry 4
// there.
constexpr uint32_t kSeekTable = 0x80600000;
constexpr uint32_t kRecord = 1;  // every note of instrument 1 plays record 1
// Follows from the table seed_music writes, 1700 - 4 * k at k = 8, so the two must change
// together. The expected period of note 13 is then 53,376 >> 1 = 26,688.
constexpr int16_t kPeriod8 = 1668;  // P[8]: note 13 gives 32 x 1,668 >> 1

// Order i plays pattern i, so the caller has to add patterns 0 to orders - 1 itself. The single
// note map sends all 96 notes to kRecord, the one record that seed_music fills in.
zrv::test::SongImage song_with(uint8_t orders, int16_t restart) {
    zrv::test::SongImage song;
    std::array<uint8_t, 96> map;
    map.fill(kRecord);
    song.note_maps = {map};
    song.length = orders;
    song.restart = restart;
    for (uint8_t i = 0; i < orders; i++) song.orders[i] = i;
    return song;
}

std::vector<uint8_t> music_rom() {
    zrv::test::SyntheticRom rom(0x80000);
    // Timing: a note sliding up in a 64-row pattern, then two 2-row patterns, restart at order 1.
    zrv::test::SongImage timing = song_with(3, 1);
    PatternRow slide{};
    // A cell reads note, instrument, volume column, effect, parameter. Here that is note 13 of
    // instrument 1, no volume, and effect 2 with parameter 1.
    slide[0] = PatternCell{13, 1, 0, 2, 1};
    zrv::test::add_pattern(timing, 0, {slide}, 64);
    zrv::test::add_pattern(timing, 1, {}, 2);
    zrv::test::add_pattern(timing, 2, {}, 2);
    rom.put_bytes(kTimingSong, zrv::test::build_song_image(timing, kTimingSong));

    zrv::test::SongImage effects = song_with(2, 0);
    PatternRow r0{}, r1{}, r2{}, r3{};
    // A volume column of 16 + n sets volume n. The slides are 15 a tick, so one tick is enough to
    // reach the limits: 60 + 15 stops at 64, and 5 - 15 in the next cell stops at 0.
    r0[0] = {13, 1, 16 + 60, 10, 0xF0};  // volume slide up past 64
    r0[1] = {13, 1, 16 + 5, 10, 0x0F};   // volume slide down past 0
    r0[2] = {85, 1, 0, 1, 0xFF};         // slide up in pitch, down to 56
    r0[3] = {13, 1, 0, 14, 0x92};        // retrigger every second tick
    r0[4] = {13, 1, 0, 14, 0xD3};        // note delayed to tick 3
    // The parameter counts steps of 256 samples, 4 x 256 = 1,024, and also picks entry 4 of the
    // seek table.
    r0[5] = {13, 1, 0, 9, 4};            // start at sample 1,024
    r1[0] = {25, 0, 0, 3, 8};            // tone portamento toward note 25
    r1[1] = {25, 1, 0, 0, 0};
    r1[2] = {13, 1, 0, 0, 0};
    r1[4] = {13, 1, 0, 14, 0xD6};        // delayed past the row's last tick
    r1[5] = {13, 0, 0, 9, 0};            // the earlier offset again
    r2[0] = {0, 0, 0, 14, 0xE2};         // hold the pattern for two rows
    r3[0] = {0, 0, 0, 13, 0};            // two breaks in one row
    r3[1] = {0, 0, 0, 13, 0};
    // 31 and 32 sit on either side of the boundary at which effect 15 changes from setting the
    // speed to setting the tempo.
    r3[2] = {0, 0, 0, 15, 31};           // speed
    r3[3] = {0, 0, 0, 15, 32};           // tempo
    zrv::test::add_pattern(effects, 0, {r0, r1, r2, r3}, 64);
    zrv::test::add_pattern(effects, 1, {}, 64);
    rom.put_bytes(kEffectsSong, zrv::test::build_song_image(effects, kEffectsSong));

    zrv::test::SongImage broken = song_with(1, 0);
    PatternRow bad{};
    bad[0] = {0, 0, 0, 13, 1};
    zrv::test::add_pattern(broken, 0, {bad}, 64);
    rom.put_bytes(kBreakSong, zrv::test::build_song_image(broken, kBreakSong));
    return rom.big_endian();
}

// Puts into memory the tables, volumes and sample record that the expected values in the tests are
// worked out from.
void seed_music(uint8_t* rdram) {
    // The index starts below zero, so the first entries land up to 16 bytes before kPeriodTable.
    for (int32_t k = -8; k <= 96; k++) store_s16(rdram, kPeriodTable + 2 * k, static_cast<int16_t>(1700 - 4 * k));
    for (uint32_t i = 0; i < 32; i++) store_u8(rdram, kVibratoSineTable + i, static_cast<uint8_t>(8 * i));
    store_u8(rdram, kSeqGlobalVolume, 64);
    store_u32(rdram, kMusicVolume, 64);
    const uint32_t rec = sl::sample_record(kRecord);
    recomp::store_s8(rdram, rec + sl::sample::kVolume, 64);
    store_u16(rdram, rec + sl::sample::kPanning, 128);
    store_u32(rdram, rec + sl::sample::kData, 0x00ABC000);
    store_u32(rdram, rec + sl::sample::kLength, 5000);
    store_u32(rdram, rec + sl::sample::kSeekTable, kSeekTable);
    // Entries are 4 bytes wide, so entry 4 is at offset 16. The value is arbitrary but
    // recognizable: it has to turn up in kStartWord of the voice that starts at sample 1,024.
    store_u32(rdram, kSeekTable + 16, 0x12345678);  // entry 4
}

// The tick is stored between the two calls: after song_load, so that nothing the load does can
// replace it, and before song_start, which must leave it as it is. At speed 6 a tick of 5 makes
// the next sequencer_tick play row 0, while 3 leaves two calls before it.
void start_song(uint8_t* rdram, recomp::CpuContext* ctx, uint32_t song, uint16_t tick) {
    seed_music(rdram);
    game_call(rdram, ctx).arg(song).run(song_load);
    store_u16(rdram, kSeqTick, tick);
    game_call(rdram, ctx).run(song_start);
}

uint32_t voice_word(const uint8_t* rdram, uint32_t c, uint32_t field) { return load_u32(rdram, sl::voice_active(c) + field); }
int16_t channel_s16(const uint8_t* rdram, ChannelArray a, uint32_t c) { return load_s16(rdram, a.at(c)); }

}  // namespace

// With the first row on call 3 and six ticks a row, row n of the song begins on call 3 + 6n. The
// 64 rows of pattern 0 end on call 386, order 1 begins on 387, order 2 on 399, and the restart
// brings order 1 back on 411.
TEST(Sequencer, RowsEverySpeedTicksThroughPatternsAndOrders) {
    run_sound_case(music_rom(), [](uint8_t* rdram, recomp::CpuContext* ctx) {
        start_song(rdram, ctx, kTimingSong, 3);
        EXPECT_EQ(load_u16(rdram, kSeqTick), 3);
        EXPECT_EQ(load_u32(rdram, kMusicPlaying), 1u);
        EXPECT_EQ(load_u32(rdram, kSeqPatternPtr), load_u32(rdram, sl::kPatternTable));
        EXPECT_EQ(load_u16(rdram, kChPanning.at(5)), 128);
        // seq_tick kept: ticks 4 and 5, then the first row on the third call.
        for (uint32_t call = 1; call <= 411; call++) {
            game_call(rdram, ctx).run(sequencer_tick);
            const uint32_t tick = load_u16(rdram, kSeqTick);
            ASSERT_EQ(tick, call < 3 ? call + 3 : (call - 3) % 6) << call;
            if (call >= 3 && call <= 8) {
                // Note 13 at finetune 0, then effect 2 adds 4 on ticks 1 to 5.
                EXPECT_EQ(channel_s16(rdram, kChPeriod, 0), (32 * kPeriod8 >> 1) + 4 * static_cast<int32_t>(tick)) << call;
            }
            if (call == 386) {
                // The row counter is already one past the row being played, so it reads 64 during
                // the last row while the order is still 0.
                EXPECT_EQ(load_u16(rdram, kSeqRow), 64);
            }
            if (call == 386 || call == 387 || call == 399 || call == 411) {
                const uint16_t want = call == 386 ? 0 : (call == 399 ? 2 : 1);
                EXPECT_EQ(load_u16(rdram, kSeqOrderPos), want) << call;
            }
        }
        // Call 411 has just played row 0 of order 1, and the counter has moved on to the next row.
        EXPECT_EQ(load_u16(rdram, kSeqRow), 1);
    });
}

TEST(Sequencer, EffectsAtTheRowTickAndTheTicksAfter) {
    run_sound_case(music_rom(), [](uint8_t* rdram, recomp::CpuContext* ctx) {
        // Starting from tick 5, the first call is tick 0 of row 0.
        start_song(rdram, ctx, kEffectsSong, 5);
        auto tick = [&] { game_call(rdram, ctx).run(sequencer_tick); };
        const int32_t p13 = 32 * kPeriod8 >> 1;

        tick();  // row 0
        EXPECT_EQ(load_s8(rdram, kChVolume.at(0)), 60);
        EXPECT_EQ(load_s8(rdram, kChVolume.at(1)), 5);
        EXPECT_EQ(voice_word(rdram, 3, sl::voice::kSample), sl::sample_record(kRecord));
        // The delayed note must not have reached its voice yet; the loop below expects it from
        // tick 3.
        EXPECT_EQ(voice_word(rdram, 4, sl::voice::kSample), 0u);
        EXPECT_EQ(voice_word(rdram, 5, sl::voice::kPosition), 1024u);
        EXPECT_EQ(voice_word(rdram, 5, sl::voice::kStartWord), 0x12345678u);
        for (uint32_t t = 1; t <= 5; t++) {
            // A marker that a retrigger overwrites with 0. It is stored again before every tick,
            // so ticks 2 and 4 show 0 and ticks 1, 3 and 5 still show 777.
            store_u32(rdram, sl::voice_active(3) + sl::voice::kPosition, 777);
            tick();
            EXPECT_EQ(load_s8(rdram, kChVolume.at(0)), 64) << t;
            EXPECT_EQ(load_s8(rdram, kChVolume.at(1)), 0) << t;
            EXPECT_EQ(channel_s16(rdram, kChPeriod, 2), 56) << t;
            EXPECT_EQ(voice_word(rdram, 3, sl::voice::kPosition), t % 2 == 0 ? 0u : 777u) << t;
            EXPECT_EQ(voice_word(rdram, 4, sl::voice::kSample), t >= 3 ? sl::sample_record(kRecord) : 0u) << t;
        }

        // Clears what row 0 left behind: a sample in voice 4 could now come only from row 1's
        // delayed note, and 1,024 in voice 5 only from the repeated offset.
        store_u32(rdram, sl::voice_active(4) + sl::voice::kSample, 0);
        store_u32(rdram, sl::voice_active(5) + sl::voice::kPosition, 0);
        tick();  // row 1
        EXPECT_EQ(channel_s16(rdram, kChPeriod, 0), p13);  // tone portamento: no new period, no restart
        // Note 25 is twelve notes above note 13, which halves the period: 26,688 / 2 = 13,344.
        EXPECT_EQ(channel_s16(rdram, kChPortaTarget, 0), p13 / 2);
        EXPECT_EQ(channel_s16(rdram, kChNotePeriod, 1) * 2, channel_s16(rdram, kChNotePeriod, 2));
        EXPECT_EQ(voice_word(rdram, 5, sl::voice::kPosition), 1024u);
        for (uint32_t t = 1; t <= 5; t++) {
            tick();
            // Parameter 8 moves the period by 32 a tick. After five ticks it is 26,688 - 160 =
            // 26,528, still far from the target, so the end of the slide plays no part here.
            EXPECT_EQ(channel_s16(rdram, kChPeriod, 0), p13 - 32 * static_cast<int32_t>(t)) << t;
            // The row has ticks 0 to 5, so a delay of 6 never comes due and the note is dropped.
            EXPECT_EQ(voice_word(rdram, 4, sl::voice::kSample), 0u) << t;
        }

        // These six calls are the row's normal length. The counter then reads 3 already, and it
        // must stay there through the twelve held calls that follow.
        for (uint32_t i = 0; i < 6; i++) tick();  // row 2: a pattern delay of 2
        EXPECT_EQ(load_u16(rdram, kSeqRow), 3);
        for (uint32_t i = 0; i < 12; i++) tick();  // two rows' time, held
        EXPECT_EQ(load_u16(rdram, kSeqRow), 3);
        EXPECT_EQ(load_u16(rdram, kSeqOrderPos), 0);
        tick();  // row 3: two breaks, speed and tempo
        // Two breaks still advance the song by one order. A second advance would run past the last
        // of the two orders and could not leave 1 here.
        EXPECT_EQ(load_u16(rdram, kSeqOrderPos), 1);
        EXPECT_EQ(load_u16(rdram, kSeqRow), 0);
        EXPECT_EQ(load_u32(rdram, kSeqPatternPtr), load_u32(rdram, sl::kPatternTable + 4));
        EXPECT_EQ(load_u8(rdram, kSeqSpeed), 31);
        EXPECT_EQ(load_u8(rdram, kSeqTempo), 32);
    });
}

// A pattern break with a non-zero parameter reports the song position and stops the thread for good.
TEST(Sequencer, PatternBreakWithAParameterStopsTheFrameThread) {
    // The tick is expected not to return, so the case runs through run_sound_child and is judged
    // by its exit code and captured output.
    const auto r = zrv::test::run_sound_child(
        music_rom(),
        [](uint8_t* rdram, recomp::CpuContext* ctx) {
            // Supplies the format string for the game's own message. The break's parameter, 1,
            // fills the %d, which gives the "test break 1" looked for below.
            zrv::test::poke_string(rdram, kPatternBreakText, "test break %d");
            start_song(rdram, ctx, kBreakSong, 5);
            game_call(rdram, ctx).run(sequencer_tick);
            std::printf("the tick returned\n");
        },
        3.0);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("] test break 1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Erro nos dados da música na ordem 0, linha 0: quebra de padrão"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("the tick returned"), std::string::npos) << r.output;
}

// Fills seven pending voices with non-zero values but expects only voices 0 to 5 to change. Voice
// 6 is the control, so a reset that ran one voice too far would fail the last check.
TEST(Sequencer, SongResetStopsTheMusicAndSilencesTheSixVoices) {
    zrv::test::GameMemory memory;
    uint8_t* rdram = memory.rdram();
    store_u32(rdram, kMusicPlaying, 1);
    // The reset points each silenced voice at record 0's data, so that address needs a value that
    // can be recognized.
    store_u32(rdram, sl::sample_record(0) + sl::sample::kData, 0x00CAFE00);
    for (uint32_t v = 0; v < 7; v++) {
        store_u32(rdram, sl::voice_pending(v) + sl::voice::kRate, 0x10000);
        store_u16(rdram, sl::voice_pending(v) + sl::voice::kVolumeLeft, 500);
    }
    store_s16(rdram, kChPeriod.at(3), 428);
    zrv::test::Call(rdram).run(song_reset);
    EXPECT_EQ(load_u32(rdram, kMusicPlaying), 0u);
    EXPECT_EQ(channel_s16(rdram, kChPeriod, 3), 0);
    for (uint32_t v = 0; v < 6; v++) {
        const uint32_t p = sl::voice_pending(v);
        EXPECT_EQ(load_u32(rdram, p + sl::voice::kRate), 0u) << v;
        EXPECT_EQ(load_u16(rdram, p + sl::voice::kVolumeLeft), 0) << v;
        EXPECT_EQ(load_u32(rdram, p + sl::voice::kData), 0x00CAFE00u) << v;
        // The flags are compared as a whole: the rate flag must be set and no other, so the reset
        // does not ask for a new start.
        EXPECT_EQ(load_u16(rdram, p + sl::voice::kFlags), sl::voice::kFlagRate) << v;
    }
    EXPECT_EQ(load_u32(rdram, sl::voice_pending(6) + sl::voice::kRate), 0x10000u);
}
