// The audio pump: the driver's start on the AI, how much of the ring a frame mixes and in which
// chunks and blocks, how a voice moves through a block (its end, its loop), and two frames of the
// pump with the command list between them.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "audio/ai_state.h"
#include "audio/audio_gate_counts.h"
#include "audio/audio_output.h"
#include "game/sound/audio_pump.h"
#include "game/sound/sample_dma_cache.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_services.h"
#include "game/sound/voices.h"
#include "n64os/src/runtime_callbacks.h"
#include "runtime/src/rom.h"
#include "shell/host_counters.h"
#include "shell/settings.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/sound/sound_game_thread.h"

using namespace zrv::game;
using namespace zrv::game::sound_layout;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;

namespace {

constexpr uint32_t kData = 0x20000;  // cartridge address of the test samples' coded data
constexpr uint32_t kRecord = 60;     // the first sound-effect record
constexpr uint32_t kRingFrames = kAudioRingBytes / 4;

int64_t frozen_clock() { return 5'000'000'000; }

class AudioPump : public ::testing::Test {
protected:
    zrv::test::GameMemory memory;
    uint8_t* rdram = memory.rdram();
    zrv::test::SyntheticRom rom{0x80000};

    void SetUp() override {
        recomp::set_rom_contents(std::vector<uint8_t>(rom.big_endian()));
        zrv::audio::set_ai_clock(&frozen_clock);
        zrv::audio::ai_state_reset(false);
        zrv::audio::audio_gate_reset();
        zrv::shell::fps60_active = 0;
        recomp::store_u8(rdram, kSeqTempo, 150);
        store_u32(rdram, sample_record(kRecord) + sample::kData, kData);
        store_u32(rdram, sample_record(kRecord) + sample::kLength, 100000);
        store_u32(rdram, kSfxVolume, 63);
        for (int i = 0; i < 3; i++) Call(rdram).run(sample_dma_age_buffers);  // buffers 1-31 free
    }
    void TearDown() override {
        zrv::audio::set_ai_clock(nullptr);
        zrv::shell::fps60_active = 0;
    }

    // The AI plays the ring with `left` bytes of its lap to go; `second_slot` queues it behind as well.
    // Consumption is the output thread's, which does not run here.
    void fake_ai(uint32_t left, bool second_slot = true) {
        std::lock_guard<std::mutex> lock(zrv::audio::ai_mutex());
        auto& ai = zrv::audio::ai_state();
        ai.output_open = true;
        ai.current = {rdram + (kAudioWorkArea & 0x1FFFFFFF), kRingFrames};
        ai.current_valid = true;
        ai.position = kRingFrames - left / 4;
        ai.next = ai.current;
        ai.next_valid = second_slot;
    }
    uint64_t ai_calls() const { return zrv::audio::ai_state().counters.set_next_calls; }
    uint64_t status_calls() const { return zrv::audio::ai_state().counters.status_calls; }

    void pump() { Call(rdram).run(audio_frame_update); }
    void mix_chunk(uint32_t pos, uint32_t frames) { Call(rdram).arg(pos).arg(frames).run(audio_mix_chunk); }
    uint32_t bank() const { return load_u32(rdram, kMixBank); }
    uint32_t block_count(uint32_t b) const { return load_u32(rdram, kMixBlockCount + 4 * b); }
    uint32_t block(uint32_t k) const { return mix_block_at(bank(), k); }
    uint32_t entry(uint32_t k, uint32_t v) const { return mix_block::voice_entry(block(k), v); }
    uint32_t loop(uint32_t k, uint32_t v) const { return mix_block::loop_entry(block(k), v); }

    // Voice v playing record kRecord from `position` at `rate`, as the mixer's active half holds it.
    void play(uint32_t v, uint32_t position, uint32_t rate, uint32_t length, uint32_t loop_word) {
        const uint32_t a = voice_active(v);
        store_u32(rdram, a + voice::kSample, sample_record(kRecord));
        store_u32(rdram, a + voice::kPosition, position);
        store_u16(rdram, a + voice::kFraction, 0);
        store_u32(rdram, a + voice::kRate, rate);
        store_u32(rdram, a + voice::kData, kData);
        store_u32(rdram, a + voice::kLength, length);
        store_u32(rdram, a + voice::kLoop, loop_word);
    }
    // Binds voice v to buffer 1 holding exactly the coded bytes [offset, offset + bytes).
    void bind(uint32_t v, uint32_t offset, uint32_t bytes) {
        store_s32(rdram, kVoiceDmaBuffer + 4 * v, 1);
        store_u32(rdram, kSampleDmaStart + 4, kData + offset);
        store_u32(rdram, kSampleDmaLength + 4, bytes);
    }
    uint32_t dmas() const { return load_u32(rdram, kAudioDmaRequestNext); }
};

}  // namespace

TEST_F(AudioPump, FreeRingSpaceIsMixedInWholeTempoChunks) {
    struct Case {
        const char* name;
        uint8_t tempo;
        uint32_t left;        // bytes of the AI's lap still to play
        int32_t write_pos;
        bool second_slot;     // the AI is full: no re-queue
        uint32_t mixed;       // frames
        std::vector<uint16_t> blocks;  // frames of each block, in order
    };
    const std::vector<uint16_t> chunk = {128, 128, 110};
    std::vector<uint16_t> five_chunks;
    for (int i = 0; i < 5; i++) five_chunks.insert(five_chunks.end(), chunk.begin(), chunk.end());
    const Case cases[] = {
        {"fresh lap", 150, 0x4000, 0, true, 1830, five_chunks},
        {"room for one chunk and a bit", 150, 0x4000, 0x3F00 - 4 * 400, false, 366, chunk},
        {"300 free frames", 150, 0x4000, 0x3F00 - 4 * 300, true, 0, {}},
        {"write position past the read position", 150, 0x1000, 0x3000, true, 1830, five_chunks},
        {"tempo 2", 2, 0x4000, 0, true, 0, {}},
        {"tempo 0", 0, 0x4000, 0x100, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recomp::store_u8(rdram, kSeqTempo, c.tempo);
        store_s32(rdram, kAudioWritePos, c.write_pos);
        store_u32(rdram, kMixBlockCount + 4 * bank(), 0);
        fake_ai(c.left, c.second_slot);
        const uint64_t calls_before = ai_calls();
        pump();
        EXPECT_EQ(ai_calls() - calls_before, c.second_slot ? 0u : 1u);
        EXPECT_EQ(load_s32(rdram, kAudioWritePos), static_cast<int32_t>((c.write_pos + 4 * c.mixed) & 0x3FFF));
        ASSERT_EQ(block_count(bank()), c.blocks.size());
        uint32_t offset = static_cast<uint32_t>(c.write_pos);
        for (uint32_t k = 0; k < c.blocks.size(); k++) {
            EXPECT_EQ(load_u16(rdram, block(k) + mix_block::kFrames), c.blocks[k]) << k;
            EXPECT_EQ(load_u16(rdram, block(k) + mix_block::kRingOffset), offset) << k;
            offset += 4 * c.blocks[k];
            if (k % 3 == 2) offset &= 0x3FFF;  // chunks start inside the ring; their blocks may run past it
        }
    }
}

TEST_F(AudioPump, At60HzEverySecondPumpAtOneCallPerRetraceReturnsAtOnce) {
    zrv::shell::fps60_active = 1;
    fake_ai(0x4000);
    for (uint64_t retrace = 100; retrace < 106; retrace++) {
        zrv::shell::vi_counter = retrace;
        const uint64_t before = status_calls();
        store_s32(rdram, kAudioWritePos, 0);
        pump();
        const bool ran = status_calls() != before;
        EXPECT_EQ(ran, retrace % 2 == 0) << retrace;
        EXPECT_EQ(load_s32(rdram, kAudioWritePos), ran ? 1830 * 4 : 0) << retrace;
    }
    // Without the flag the gate is not asked.
    zrv::shell::fps60_active = 0;
    const uint64_t before = status_calls();
    pump();
    pump();
    EXPECT_EQ(status_calls() - before, 2u);
}

TEST_F(AudioPump, AVoiceWithinItsSampleRequestsWholeBlocksAndMovesOn) {
    // Position 0, rate 1.0, 1000 samples: 128 frames read samples 0-128, five 32-sample blocks,
    // 90 coded bytes rounded up to 96.
    for (const uint32_t bytes : {96u, 95u}) {
        SCOPED_TRACE(bytes);
        play(2, 0, 0x10000, 1000, 0);
        bind(2, 0, bytes);
        const uint32_t dmas_before = dmas();
        mix_chunk(0, 128);
        EXPECT_EQ(dmas() - dmas_before, bytes == 96 ? 0u : 1u);  // 96 fit the buffer exactly; 95 do not
        const uint32_t e = entry(block_count(bank()) - 1, 2);
        EXPECT_EQ(load_u32(rdram, e + mix_voice::kData), sample_dma_buffer(load_s32(rdram, kVoiceDmaBuffer + 8)));
        EXPECT_EQ(load_u32(rdram, e + mix_voice::kRate), 0x10000u);
        EXPECT_EQ(load_u32(rdram, e + mix_voice::kStart), 0u);
        EXPECT_EQ(load_u32(rdram, e + mix_voice::kSample), sample_record(kRecord));
        EXPECT_EQ(load_u32(rdram, voice_active(2) + voice::kPosition), 128u);
        EXPECT_EQ(load_u16(rdram, voice_active(2) + voice::kFraction), 0u);
    }
    // A fractional rate carries its fraction; the start names the sample inside its 32-block.
    play(3, 45, 0x18000, 1000, 0);
    store_u16(rdram, voice_active(3) + voice::kFraction, 0xC000);
    mix_chunk(0, 101);  // 151.5 samples on
    const uint32_t e = entry(block_count(bank()) - 1, 3);
    EXPECT_EQ(load_u32(rdram, e + mix_voice::kStart), (13u << 16) | 0xC000);
    EXPECT_EQ(load_u32(rdram, voice_active(3) + voice::kPosition), 45u + 151 + 1);
    EXPECT_EQ(load_u16(rdram, voice_active(3) + voice::kFraction), 0x4000u);
}

TEST_F(AudioPump, ASampleThatEndsInABlockIsCutOrLooped) {
    // Non-looping, 100 samples, at 90: V = 12 frames before the end, 116 after it.
    play(4, 90, 0x10000, 100, 0);
    bind(4, 36, 40);  // samples 64-101: two 32-blocks from 64
    uint32_t dmas_before = dmas();
    mix_chunk(0, 128);
    EXPECT_EQ(dmas(), dmas_before);
    uint32_t k = block_count(bank()) - 1;
    EXPECT_EQ(load_u32(rdram, entry(k, 4) + mix_voice::kData), sample_dma_buffer(1));
    EXPECT_EQ(load_u32(rdram, entry(k, 4) + mix_voice::kStart), 26u << 16);
    EXPECT_EQ(load_u16(rdram, loop(k, 4) + mix_loop::kFramesAfterEnd), 116u);
    EXPECT_EQ(load_u32(rdram, voice_active(4) + voice::kPosition), 102u);
    EXPECT_EQ(load_u32(rdram, voice_active(4) + voice::kRate), 0x10000u);
    mix_chunk(0, 128);  // the next chunk's stop test
    EXPECT_EQ(load_u32(rdram, voice_active(4) + voice::kRate), 0u);

    // Looping: the same 12 frames, then 116 from end2 - 100 = 2, read from the sample's start.
    play(5, 90, 0x10000, 100, 1);
    bind(5, 36, 40);
    dmas_before = dmas();
    mix_chunk(0, 128);
    k = block_count(bank()) - 1;
    EXPECT_EQ(dmas() - dmas_before, 1u);  // the loop's bytes lie before the bound buffer
    EXPECT_EQ(load_u32(rdram, entry(k, 5) + mix_voice::kData), sample_dma_buffer(1));
    EXPECT_EQ(load_u16(rdram, loop(k, 5) + mix_loop::kFramesAfterEnd), 116u);
    EXPECT_EQ(load_u32(rdram, loop(k, 5) + mix_loop::kStart), 2u << 16);
    const uint32_t b = static_cast<uint32_t>(load_s32(rdram, kVoiceDmaBuffer + 4 * 5));
    EXPECT_EQ(load_u32(rdram, loop(k, 5) + mix_loop::kData), sample_dma_buffer(b));
    EXPECT_EQ(load_u32(rdram, kSampleDmaStart + 4 * b), kData);
    EXPECT_EQ(load_u32(rdram, voice_active(5) + voice::kPosition), 118u);
    mix_chunk(0, 128);
    EXPECT_NE(load_u32(rdram, voice_active(5) + voice::kRate), 0u);

    // Blocks after the end within one chunk are cut after four frames each.
    play(6, 90, 0x10000, 100, 0);
    mix_chunk(0, 256);
    EXPECT_EQ(load_u32(rdram, voice_active(6) + voice::kPosition), 106u);
    EXPECT_EQ(load_u16(rdram, loop(block_count(bank()) - 1, 6) + mix_loop::kFramesAfterEnd), 124u);
}

TEST_F(AudioPump, PendingHalvesReachTheActiveHalfAtTheNextChunk) {
    Call(rdram).arg(7).arg(kRecord).arg(0).run(voice_start);
    Call(rdram).arg(8).arg(kRecord).arg(0).run(voice_start);
    store_u32(rdram, voice_active(7) + voice::kStartWord, 0x12345678);
    mix_chunk(0, 128);
    const uint32_t k = block_count(bank()) - 1;
    EXPECT_EQ(load_u32(rdram, entry(k, 7) + mix_voice::kFlags), 1u);  // started in this block
    EXPECT_EQ(load_u32(rdram, entry(k, 7) + mix_voice::kStartWord), 0u);
    EXPECT_EQ(load_u16(rdram, entry(k, 7) + mix_voice::kVolumeLeft), 32256u);
    EXPECT_EQ(load_u16(rdram, voice_pending(7) + voice::kFlags), 0u);
    EXPECT_EQ(load_u16(rdram, voice_active(7) + voice::kFlags), 0u);
    // A new rate alone; then new volumes alone.
    Call(rdram).arg(7).arg(0x20000).run(voice_set_pitch);
    Call(rdram).arg(8).arg(100).arg(200).run(voice_set_volume);
    mix_chunk(0, 128);
    const uint32_t k2 = block_count(bank()) - 1;
    EXPECT_EQ(load_u32(rdram, entry(k2, 7) + mix_voice::kRate), 0x20000u);
    EXPECT_EQ(load_u32(rdram, entry(k2, 7) + mix_voice::kFlags), 0u);
    EXPECT_EQ(load_u32(rdram, voice_active(7) + voice::kPosition), 128u + 256);
    EXPECT_EQ(load_u16(rdram, entry(k2, 8) + mix_voice::kVolumeLeft), (63 * 100) >> 5);
    EXPECT_EQ(load_u16(rdram, entry(k2, 8) + mix_voice::kVolumeRight), (63 * 200) >> 5);
    EXPECT_EQ(load_u32(rdram, entry(k2, 8) + mix_voice::kRate), 0x10000u);
}

TEST_F(AudioPump, AFrameOfMoreThan39BlocksKeepsTheCountAt39) {
    mix_chunk(0, 41 * 128);
    EXPECT_EQ(block_count(bank()), 39u);
    // Blocks 40 and 41 both went into slot 39.
    EXPECT_EQ(load_u16(rdram, block(39) + mix_block::kRingOffset), 40u * 512);
}

TEST_F(AudioPump, BlocksMixedInOneFrameAreEmittedInTheNextAtContiguousRingOffsets) {
    constexpr uint32_t kScratch = 0x80200000;
    fake_ai(0x4000);
    Call(rdram).arg(6).arg(kRecord).arg(0).run(voice_start);
    struct Block {
        uint32_t frames, offset;
    };
    const auto build = [&] { return Call(rdram).arg(kScratch).run(audio_cmdlist_build).v0(); };
    EXPECT_EQ(build(), kScratch);  // frame 1: nothing mixed yet
    pump();
    std::vector<Block> mixed;
    for (uint32_t k = 0; k < block_count(bank()); k++) {
        mixed.push_back({load_u16(rdram, block(k) + mix_block::kFrames), load_u16(rdram, block(k) + mix_block::kRingOffset)});
    }
    ASSERT_EQ(mixed.size(), 15u);

    const uint32_t end = build();  // frame 2
    pump();
    // Walk the emitted words: each block opens with [0x06000010, 0xC20][0x1E000000, 0] and ends with
    // its copy into the ring; the voice's start word goes out in the first block only.
    std::vector<Block> emitted;
    uint32_t starts = 0, ring_next = 0;
    for (uint32_t at = kScratch; at < end; at += 8) {
        const uint32_t w0 = load_u32(rdram, at), w1 = load_u32(rdram, at + 4);
        if (w0 == 0x1E000000) emitted.push_back({0, 0});
        if (w0 == 0x06000000) {
            starts++;
            EXPECT_EQ(emitted.size(), 1u);
        }
        if ((w0 >> 24) == 0x04) {
            const uint32_t bytes = ((w0 >> 12) & 0x7FF) + 1;
            EXPECT_EQ(w1, (kAudioWorkArea + ring_next) & 0xFFFFFF);
            emitted.back().frames += bytes / 4;
            ring_next = (ring_next + bytes) & 0x3FFF;
        }
    }
    EXPECT_EQ(starts, 1u);
    ASSERT_EQ(emitted.size(), mixed.size());
    uint32_t offset = 0;
    for (size_t k = 0; k < mixed.size(); k++) {
        EXPECT_EQ(emitted[k].frames, mixed[k].frames) << k;
        EXPECT_EQ(mixed[k].offset & 0x3FFF, offset) << k;
        offset = (offset + 4 * mixed[k].frames) & 0x3FFF;
    }
    // Frame 2's blocks continue where frame 1's ended.
    EXPECT_EQ(load_u16(rdram, block(0) + mix_block::kRingOffset), offset);
}

TEST(AudioAiInit, QueuesTheSilentRingTwiceAndSets22000Hz) {
    zrv::test::SyntheticRom rom(0x80000);
    const auto body = [](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::audio::set_ai_clock(&frozen_clock);
        zrv::audio::ai_state_reset(false);
        n64os::AudioCallbacks audio;
        audio.set_frequency = zrv::audio::audio_set_frequency;  // as main hands it to the runtime
        n64os::set_callbacks({}, {}, audio, {}, {}, {}, {}, {});
        store_u32(rdram, kAudioWorkArea + 0x100, 0xDEADBEEF);
        store_u8(rdram, kSampleDmaUsed + 3, 1);
        store_u32(rdram, kSampleDmaAge + 12, 7);
        store_u32(rdram, kMusicPlaying, 1);
        zrv::test::game_call(rdram, ctx).run(audio_ai_init);
        const auto& ai = zrv::audio::ai_state();
        EXPECT_EQ(ai.counters.set_next_calls, 2u);
        EXPECT_EQ(ai.counters.refused, 0u);
        EXPECT_TRUE(ai.current_valid.load());
        EXPECT_TRUE(ai.next_valid);
        EXPECT_EQ(ai.current.base, rdram + (kAudioWorkArea & 0x1FFFFFFF));
        EXPECT_EQ(ai.current.frames, kRingFrames);
        EXPECT_EQ(ai.next.base, ai.current.base);
        EXPECT_EQ(ai.ai_rate.load(), 22000u);
        EXPECT_EQ(load_u32(rdram, kAudioWorkArea + 0x100), 0u);
        EXPECT_EQ(recomp::load_u8(rdram, kSampleDmaUsed + 3), 0u);
        EXPECT_EQ(load_u32(rdram, kSampleDmaAge + 12), 0u);
        EXPECT_EQ(load_u32(rdram, kMusicPlaying), 0u);
    };
    const auto r = zrv::test::run_sound_child(rom.big_endian(), body, 20.0, false);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("frequencia = 22000 Hz"), std::string::npos) << r.output;
}
