// Voice requests: what a start, a pitch and a volume change leave in the pending half.
#include <gtest/gtest.h>

#include "game/sound/sound_layout.h"
#include "game/sound/voices.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using namespace zrv::game::sound_layout;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_u32;
using zrv::test::Call;

namespace {

// Runs the voice requests on an emulated memory and reads their effect back as words of the voice
// table. Call passes the arguments to the recompiled functions, which find sample data and the sfx
// volume in that same memory, so SetUp must write both before a start. Sample 7 and a sfx volume
// of 63 are the common ground; a test that needs another volume stores it first. Requests on one
// voice build on each other within a test, so the order of the calls is part of what is checked.
class Voices : public ::testing::Test {
protected:
    zrv::test::GameMemory memory;
    uint8_t* rdram = memory.rdram();

    void SetUp() override {
        const uint32_t rec = sample_record(7);
        store_u32(rdram, rec + sample::kData, 0x00123484);
        store_u32(rdram, rec + sample::kLength, 5000);
        store_u32(rdram, kSfxVolume, 63);
    }
    uint32_t pending(uint32_t v, uint32_t field) const { return voice_pending(v) + field; }
};

}  // namespace

TEST_F(Voices, StartScalesTheVolumeBySfxVolume) {
    struct Case {
        uint32_t sfx_volume;
        uint16_t volume;
    };
    // The expected volume is sfx_volume * 512: 63 gives 32256 and 64 gives 0x8000, which needs the
    // unsigned 16-bit read.
    for (const Case c : {Case{63, 32256}, Case{64, 0x8000}, Case{0, 0}}) {
        store_u32(rdram, kSfxVolume, c.sfx_volume);
        // The voice argument has a bit set above its low half, yet the results are read from voice
        // 3: that bit must not move the table index.
        Call(rdram).arg(0x10003).arg(7).arg(1).run(voice_start);
        EXPECT_EQ(load_u16(rdram, pending(3, voice::kVolumeLeft)), c.volume) << c.sfx_volume;
        EXPECT_EQ(load_u16(rdram, pending(3, voice::kVolumeRight)), c.volume) << c.sfx_volume;
    }
    // The three starts differ only in sfx volume, so the unscaled fields are checked once, after
    // the loop.
    EXPECT_EQ(load_u32(rdram, pending(3, voice::kSample)), sample_record(7));
    EXPECT_EQ(load_u32(rdram, pending(3, voice::kData)), 0x00123484u);
    EXPECT_EQ(load_u32(rdram, pending(3, voice::kLength)), 5000u);
    EXPECT_EQ(load_u32(rdram, pending(3, voice::kLoop)), 1u);
    EXPECT_EQ(load_u16(rdram, pending(3, voice::kFlags)), 0xFFFF);
    // The active half is not touched.
    EXPECT_EQ(load_u32(rdram, voice_active(3) + voice::kSample), 0u);
}

TEST_F(Voices, VolumeScalingAndTheOrderOfPitchAndStart) {
    // With the sfx volume at 63, 255 * 63 / 32 = 502.03 is cut to 502, and 64 * 63 / 32 = 126.
    Call(rdram).arg(2).arg(255).arg(64).run(voice_set_volume);
    EXPECT_EQ(load_u16(rdram, pending(2, voice::kVolumeLeft)), 502);
    EXPECT_EQ(load_u16(rdram, pending(2, voice::kVolumeRight)), 126);
    EXPECT_EQ(load_u16(rdram, pending(2, voice::kFlags)), voice::kFlagVolume);

    // A start carries a change made before it, and replaces its rate.
    Call(rdram).arg(2).arg(0x8000).run(voice_set_pitch);
    // The pitch change adds its flag to the volume flag already pending; overwriting it would lose
    // the volume change.
    EXPECT_EQ(load_u16(rdram, pending(2, voice::kFlags)), voice::kFlagVolume | voice::kFlagRate);
    Call(rdram).arg(2).arg(7).arg(0).run(voice_start);
    EXPECT_EQ(load_u32(rdram, pending(2, voice::kRate)), 0x10000u);
    // A change after a start keeps the start.
    Call(rdram).arg(2).arg(0x18000).run(voice_set_pitch);
    EXPECT_EQ(load_u32(rdram, pending(2, voice::kRate)), 0x18000u);
    // 0xFFFF already contains the rate flag, so adding it leaves the start's flags whole.
    EXPECT_EQ(load_u16(rdram, pending(2, voice::kFlags)), 0xFFFF);

    // Start with rate and volumes: the loop word stays.
    store_u32(rdram, pending(4, voice::kLoop), 1);
    Call call(rdram);
    call.arg(4).arg(7).arg(0x20000).arg(255).arg(64).run(voice_start_rate_volume);
    EXPECT_EQ(load_u32(rdram, pending(4, voice::kRate)), 0x20000u);
    EXPECT_EQ(load_u16(rdram, pending(4, voice::kVolumeLeft)), 502);
    EXPECT_EQ(load_u16(rdram, pending(4, voice::kVolumeRight)), 126);
    EXPECT_EQ(load_u32(rdram, pending(4, voice::kLoop)), 1u);
}

TEST_F(Voices, ClearLeavesEveryVoiceIdleWithNothingPending) {
    for (uint32_t h = 0; h < 2 * kVoiceCount; h++) {
        // Each half gets its own nonzero pattern. Active halves have even indices, so voice 3 has
        // half 6, filled with 0x77777777. Past h = 14 the product wraps, here and in the check
        // alike.
        for (uint32_t off = 0; off < kVoiceStateBytes; off += 4) store_u32(rdram, voice_half(h) + off, 0x11111111u * (h + 1));
    }
    store_u32(rdram, voice_half(20), 0xCAFEF00D);  // the word after the table
    // Shows that the filled voices count as busy, so the idle result after the clear comes from
    // the clear.
    for (uint32_t v = 0; v < kVoiceCount; v++) EXPECT_EQ(Call(rdram).arg(v).run(voice_is_idle).v0(), 0u);
    Call(rdram).run(voices_clear);
    for (uint32_t v = 0; v < kVoiceCount; v++) {
        EXPECT_EQ(Call(rdram).arg(v).run(voice_is_idle).v0(), 1u) << v;
        EXPECT_EQ(load_u16(rdram, pending(v, voice::kFlags)), 0) << v;
        // Only the start word survives.
        EXPECT_EQ(load_u32(rdram, voice_active(v) + voice::kStartWord), 0x11111111u * (2 * v + 1)) << v;
        EXPECT_EQ(load_u32(rdram, voice_active(v) + voice::kLength), 0u) << v;
    }
    // The guard word shows that the clear stops at the table's end.
    EXPECT_EQ(load_u32(rdram, voice_half(20)), 0xCAFEF00Du);
}
