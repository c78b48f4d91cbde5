// The music channels' operations on their voices, as one table of cases.
#include <gtest/gtest.h>

#include <functional>

#include "game/sound/music_channels.h"
#include "game/sound/music_layout.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using namespace zrv::game::music_layout;
namespace sl = zrv::game::sound_layout;
using recomp::load_s8;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_s8;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;

namespace {

constexpr uint32_t kChannel = 2;
constexpr uint32_t kRecord = 9;
constexpr uint32_t kSeekTable = 0x80600000;

// The channel number doubles as the voice number. The checks read the active bank, so an operation
// must take effect on the voice itself and not through the pending copy.
uint32_t voice_field(uint32_t field) { return sl::voice_active(kChannel) + field; }

class MusicChannels : public ::testing::Test {
protected:
    zrv::test::GameMemory memory;
    uint8_t* rdram = memory.rdram();

    void SetUp() override {
        store_u8(rdram, kSeqGlobalVolume, 64);
        store_u32(rdram, kMusicVolume, 64);
        // A ramp stands in for a real sine so that the result tells which entry was read. The
        // largest value, 8 x 31 = 248, still fits a byte.
        for (uint32_t i = 0; i < 32; i++) store_u8(rdram, kVibratoSineTable + i, static_cast<uint8_t>(8 * i));
        const uint32_t rec = sl::sample_record(kRecord);
        store_u32(rdram, rec + sl::sample::kData, 0x00ABC000);
        store_u32(rdram, rec + sl::sample::kLength, 5000);
        store_u32(rdram, rec + sl::sample::kSeekTable, kSeekTable);
        recomp::store_s16(rdram, kSeekTable + 16, -2);  // entry 4
        // An entry is two halfwords, four bytes in all. With its top bit set, this low half would
        // spoil the high half if it were sign-extended when joined: 0xFFFF8001 instead of
        // 0xFFFE8001.
        store_u16(rdram, kSeekTable + 18, 0x8001);
    }
    // Runs the period operation itself and so overwrites the voice's rate. A check must load the
    // rate under test before calling this, or it would compare the helper's result with itself.
    uint32_t rate_of(int32_t period) {
        Call(rdram).arg(kChannel).arg(static_cast<uint32_t>(period)).run(channel_period_apply);
        return load_u32(rdram, voice_field(sl::voice::kRate));
    }
};

}  // namespace

TEST_F(MusicChannels, OperationsWriteTheActiveVoice) {
    struct Case {
        const char* name;
        std::function<void(uint8_t*)> act;
        std::function<void(uint8_t*)> check;
    };
    // These builders return closures that capture by value, because the whole table is built first
    // and the closures run later, when the builder's arguments are gone.
    auto volume = [](uint16_t panning) {
        return [panning](uint8_t* rdram) {
            store_u16(rdram, kChPanning.at(kChannel), panning);
            Call(rdram).arg(kChannel).arg(64).run(channel_volume_apply);
        };
    };
    auto volumes_are = [](uint16_t left, uint16_t right) {
        return [left, right](uint8_t* rdram) {
            EXPECT_EQ(load_u16(rdram, voice_field(sl::voice::kVolumeLeft)), left);
            EXPECT_EQ(load_u16(rdram, voice_field(sl::voice::kVolumeRight)), right);
        };
    };
    auto period = [](int32_t p) {
        return [p](uint8_t* rdram) { Call(rdram).arg(kChannel).arg(static_cast<uint32_t>(p)).run(channel_period_apply); };
    };
    auto rate_is = [](uint32_t rate) {
        return [rate](uint8_t* rdram) { EXPECT_EQ(load_u32(rdram, voice_field(sl::voice::kRate)), rate); };
    };
    // The sine is read at the old position, which then moves on by the speed: 5 + 3 = 8. Positions
    // run from -32 to 31, so 31 + 1 becomes -32.
    auto vibrato = [](int8_t position, uint8_t speed, uint8_t depth) {
        return [=](uint8_t* rdram) {
            store_s16(rdram, kChPeriod.at(kChannel), 1712);
            store_s8(rdram, kChVibratoPos.at(kChannel), position);
            store_u8(rdram, kChVibratoSpeed.at(kChannel), speed);
            store_u8(rdram, kChVibratoDepth.at(kChannel), depth);
            Call(rdram).arg(kChannel).run(channel_vibrato);
        };
    };
    // Rate, volume and loop are given marker values first. A trigger must leave the rate and
    // volume as they were but clear the loop, so a note's pitch and level can be set separately.
    auto trigger = [](uint32_t offset) {
        return [offset](uint8_t* rdram) {
            store_u32(rdram, voice_field(sl::voice::kRate), 0x12345);
            store_u16(rdram, voice_field(sl::voice::kVolumeLeft), 111);
            store_u32(rdram, voice_field(sl::voice::kLoop), 1);
            Call(rdram).arg(kChannel).arg(kRecord).arg(offset).run(channel_voice_trigger);
        };
    };
    // One seek entry covers 256 units of offset, so 1,024 selects entry 4, 16 bytes into the
    // table. An offset of 0 expects a cleared history.
    auto triggered = [](uint32_t position, uint32_t history) {
        return [=](uint8_t* rdram) {
            EXPECT_EQ(load_u32(rdram, voice_field(sl::voice::kRate)), 0x12345u);
            EXPECT_EQ(load_u16(rdram, voice_field(sl::voice::kVolumeLeft)), 111);
            EXPECT_EQ(load_u32(rdram, voice_field(sl::voice::kPosition)), position);
            EXPECT_EQ(load_u32(rdram, voice_field(sl::voice::kStartWord)), history);
            EXPECT_EQ(load_u32(rdram, voice_field(sl::voice::kSample)), sl::sample_record(kRecord));
            EXPECT_EQ(load_u32(rdram, voice_field(sl::voice::kData)), 0x00ABC000u);
            EXPECT_EQ(load_u32(rdram, voice_field(sl::voice::kLength)), 5000u);
            EXPECT_EQ(load_u32(rdram, voice_field(sl::voice::kLoop)), 0u);
            EXPECT_EQ(load_u16(rdram, voice_field(sl::voice::kFlags)), 1);
        };
    };
    // The two sides take shares 255 - panning and panning. At 128 these are 127 and 128; the
    // pinned values fit dropping the low two bits and multiplying by 512: 31 x 512 = 15872 and 32
    // x 512 = 16384. Halving the period doubles the rate, until period 107, where 16 x 24914 =
    // 398,624 no longer fits and a much smaller rate is expected.
    const Case cases[] = {
        {"volume, panning 128", volume(128), volumes_are(15872, 16384)},
        {"volume, panning 0", volume(0), volumes_are(32256, 0)},
        {"volume, panning 255", volume(255), volumes_are(0, 32256)},
        {"period 1712", period(1712), rate_is(24914)},
        {"period 856", period(856), rate_is(49829)},
        {"period 3424", period(3424), rate_is(12455)},
        {"period 107 wraps", period(107), rate_is(8151)},
        {"period 0 is silent", period(0), rate_is(0)},
        {"vibrato depth 0", vibrato(5, 3, 0),
         [this](uint8_t* rdram) {
             const uint32_t rate = load_u32(rdram, voice_field(sl::voice::kRate));
             EXPECT_EQ(rate, rate_of(1712));
             EXPECT_EQ(load_s8(rdram, kChVibratoPos.at(kChannel)), 8);
         }},
        {"vibrato wraps at 32", vibrato(31, 1, 0),
         [](uint8_t* rdram) { EXPECT_EQ(load_s8(rdram, kChVibratoPos.at(kChannel)), -32); }},
        {"vibrato below the axis", vibrato(-3, 1, 8),
         [this](uint8_t* rdram) {
             // sine[29] = 232: (232 x 8) >> 7 = 14, x 4 = 56 below the period.
             const uint32_t rate = load_u32(rdram, voice_field(sl::voice::kRate));
             EXPECT_EQ(rate, rate_of(1712 - 56));
             // The bend goes to the voice's rate alone. If the channel's period changed too, the
             // offset would pile up with each call.
             EXPECT_EQ(recomp::load_s16(rdram, kChPeriod.at(kChannel)), 1712);
         }},
        {"portamento passes no target",
         [](uint8_t* rdram) {
             // A plain step of 8 would stop at 492. Reaching 480 in one call shows that the step
             // is larger than the speed value and is cut off at the target.
             store_s16(rdram, kChPeriod.at(kChannel), 500);
             store_s16(rdram, kChPortaTarget.at(kChannel), 480);
             store_u8(rdram, kChPortaSpeed.at(kChannel), 8);
             Call(rdram).arg(kChannel).run(channel_tone_portamento);
         },
         [this](uint8_t* rdram) {
             EXPECT_EQ(recomp::load_s16(rdram, kChPeriod.at(kChannel)), 480);
             const uint32_t rate = load_u32(rdram, voice_field(sl::voice::kRate));
             EXPECT_EQ(rate, rate_of(480));
         }},
        {"trigger from the start", trigger(0), triggered(0, 0)},
        {"trigger at 1,024 reads seek entry 4", trigger(1024), triggered(1024, 0xFFFE8001u)},
        {"volume column panning",
         [](uint8_t* rdram) {
             // The command carries only a panning, 8 x 16 = 128 from its low four bits, so the
             // level has to come from the channel's stored volume. The left volume then matches
             // the first row, which shows that the panning is applied at once.
             store_s8(rdram, kChVolume.at(kChannel), 64);
             Call(rdram).arg(kChannel).arg(0xB8).run(channel_volume_command);
         },
         [](uint8_t* rdram) {
             EXPECT_EQ(load_u16(rdram, kChPanning.at(kChannel)), 128);
             EXPECT_EQ(load_u16(rdram, voice_field(sl::voice::kVolumeLeft)), 15872);
         }},
    };
    // All cases share one memory and run in table order, so each act sets the fields that its
    // check depends on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(rdram);
        c.check(rdram);
    }
}
