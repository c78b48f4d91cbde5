// The sample DMA cache: when a voice's bytes come from its bound buffer, when they are fetched, how
// much is fetched, and when an unused buffer is handed out again.
#include <gtest/gtest.h>

#include <vector>

#include "game/sound/sample_dma_cache.h"
#include "game/sound/sound_layout.h"
#include "runtime/src/rom.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_rom.h"

using namespace zrv::game;
using namespace zrv::game::sound_layout;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;

namespace {

constexpr uint32_t kData = 0x20000;  // cartridge address of every voice's coded data

class SampleDmaCache : public ::testing::Test {
protected:
    zrv::test::GameMemory memory;
    uint8_t* rdram = memory.rdram();
    zrv::test::SyntheticRom rom{0x80000};

    void SetUp() override {
        recomp::set_rom_contents(std::vector<uint8_t>(rom.big_endian()));
        // Three runs of the pump: every buffer but the voices' buffer 0 is free.
        for (int i = 0; i < 3; i++) age();
    }
    void age() { Call(rdram).run(sample_dma_age_buffers); }
    void set_voice(uint32_t v, uint32_t length, uint32_t loop) {
        store_u32(rdram, voice_active(v) + voice::kData, kData);
        store_u32(rdram, voice_active(v) + voice::kLength, length);
        store_u32(rdram, voice_active(v) + voice::kLoop, loop);
    }
    uint32_t dmas() const { return load_u32(rdram, kAudioDmaRequestNext); }
    uint32_t get(uint32_t v, uint32_t offset, uint32_t count) {
        return Call(rdram).arg(2 * v).arg(offset).arg(count).run(sample_dma_get).v0();
    }
    uint32_t bound(uint32_t v) const { return static_cast<uint32_t>(load_s32(rdram, kVoiceDmaBuffer + 4 * v)); }
    uint32_t length(uint32_t b) const { return load_u32(rdram, kSampleDmaLength + 4 * b); }
    bool in_free_list(uint32_t b) const {
        for (uint32_t i = 0; i < 32; i++) {
            const int32_t e = load_s32(rdram, kSampleDmaFree + 4 * i);
            if (e < 0) return false;
            if (static_cast<uint32_t>(e) == b) return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(SampleDmaCache, BytesInsideTheBoundBufferCostNoFetch) {
    set_voice(0, 100000, 0);
    const uint32_t first = get(0, 600, 300);
    EXPECT_EQ(dmas(), 1u);
    const uint32_t b = bound(0);
    EXPECT_EQ(first, sample_dma_buffer(b));
    EXPECT_EQ(length(b), 1944u);
    EXPECT_EQ(load_u32(rdram, kSampleDmaStart + 4 * b), kData + 600);
    EXPECT_EQ(load_u8(rdram, first + 5), rom.big_endian()[kData + 605]);
    EXPECT_EQ(get(0, 900, 300), first + 300);
    EXPECT_EQ(dmas(), 1u);
    EXPECT_EQ(load_u8(rdram, kSampleDmaUsed + b), 1);
    // A loop back to before the buffer's start fetches again, into the next free buffer.
    const uint32_t again = get(0, 0, 300);
    EXPECT_EQ(again, sample_dma_buffer(bound(0)));
    EXPECT_EQ(dmas(), 2u);
    EXPECT_NE(bound(0), b);
}

TEST_F(SampleDmaCache, NearTheEndOfASampleTheFetchSizeFollowsTheRequest) {
    // 1000 samples occupy 576 bytes: 90 at 540 load the minimum of 1000.
    set_voice(1, 1000, 0);
    get(1, 540, 90);
    EXPECT_EQ(dmas(), 1u);
    EXPECT_EQ(length(bound(1)), 1000u);
    // No bytes asked for: nothing loads and the current buffer's start comes back.
    set_voice(2, 1000, 0);
    EXPECT_EQ(get(2, 540, 0), sample_dma_buffer(0));
    EXPECT_EQ(dmas(), 1u);
    EXPECT_EQ(bound(2), 0u);
    // A looping voice takes what remains when that is more.
    set_voice(3, 1000, 1);
    get(3, 0, 90);
    EXPECT_EQ(length(bound(3)), 1000u);
    set_voice(4, 10000, 1);  // 5,634 bytes: 1,634 remain after 4,000
    get(4, 4000, 90);
    EXPECT_EQ(length(bound(4)), 1634u);
    // More than a buffer is fetched as one buffer, leaving the next buffer alone.
    set_voice(5, 100000, 0);
    const uint32_t next_free = static_cast<uint32_t>(load_s32(rdram, kSampleDmaFree + 4 * load_s32(rdram, kSampleDmaFreeNext)));
    store_u32(rdram, sample_dma_buffer(next_free + 1), 0xCAFEF00D);
    get(5, 56250 - 100, 2000);
    EXPECT_EQ(bound(5), next_free);
    EXPECT_EQ(length(next_free), 1944u);
    EXPECT_EQ(load_u32(rdram, sample_dma_buffer(next_free + 1)), 0xCAFEF00Du);
}

TEST_F(SampleDmaCache, AnUnusedBufferIsFreeAgainThreeRunsLater) {
    for (int run = 4; run <= 10; run++) age();
    EXPECT_TRUE(in_free_list(5));
    store_u8(rdram, kSampleDmaUsed + 5, 1);  // mixed from in run 10
    for (int run = 11; run <= 13; run++) {
        age();
        EXPECT_FALSE(in_free_list(5)) << run;
    }
    age();
    EXPECT_TRUE(in_free_list(5));
    // A buffer bound to a voice never is.
    EXPECT_FALSE(in_free_list(0));
}

TEST_F(SampleDmaCache, WithNoFreeBufferLeftBufferZeroIsReloaded) {
    for (uint32_t i = 0; i < 32; i++) store_u32(rdram, kSampleDmaFree + 4 * i, 0xFFFFFFFF);
    set_voice(6, 100000, 0);
    EXPECT_EQ(get(6, 18, 36), sample_dma_buffer(0));
    EXPECT_EQ(load_u32(rdram, kSampleDmaStart), kData + 18);
}
