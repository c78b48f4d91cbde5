// One frame of the sound driver's frame end, audio_cmdlist_build then audio_frame_update, with music
// playing and all ten voices active and the pump mixing the most a frame allows (a fresh AI lap:
// 2048 frames of room), against a bare loop that stores the same number of command words through the
// same game-memory accessors, in the same run. Prints both times per frame (best of several rounds),
// their ratio and the frame's share of a 16.7 ms game frame (aim: under 1 %).
// Usage: bench_audio_pump [rounds]
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "audio/ai_state.h"
#include "game/abi.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/sound/music_layout.h"
#include "game/sound/sample_dma_cache.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_services.h"
#include "n64os/src/host/host_os.h"
#include "runtime/src/rom.h"
#include "shell/settings.h"
#include "tests/kit/synthetic_rom.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace zrv::game;
using namespace zrv::game::music_layout;
namespace sl = zrv::game::sound_layout;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

constexpr uint32_t kList = 0x80200000u;
constexpr uint32_t kData = 0x20000;        // cartridge address of every sample's coded data
constexpr uint32_t kSampleLength = 60000;  // samples: 33,750 coded bytes
constexpr uint32_t kMusicRecord = 1;
constexpr uint32_t kEffectRecord = 60;
constexpr uint8_t kTempo = 150;            // 366-frame chunks: 1,830 of the 2,048 frames of room
constexpr int kFramesPerRound = 60;
constexpr double kGameFrameUs = 1e6 / 60.0;

// A song of one 64-row pattern: every fourth row starts a note on all six channels, the others
// carry a volume slide, so both the row tick and the other ticks do work.
void seed_song(uint8_t* m) {
    store_s16(m, sl::kSongHeader + sl::song_header::kLength, 1);
    store_s16(m, sl::kSongHeader + sl::song_header::kRestart, 0);
    store_u8(m, sl::kSongHeader + sl::song_header::kOrders, 0);
    store_u32(m, sl::kPatternTable, sl::kPatternData);
    store_u16(m, sl::kPatternRowCounts, 64);
    uint32_t at = sl::kPatternData;
    for (uint32_t row = 0; row < 64; row++) {
        for (uint32_t c = 0; c < kChannelCount; c++) {
            const uint8_t note = row % 4 == 0 ? static_cast<uint8_t>(61 + 2 * c) : 0;
            const uint8_t cell[5] = {note, 1, 16 + 40, 10, 0x01};
            for (uint8_t b : cell) store_u8(m, at++, b);
        }
    }
    for (uint32_t i = 0; i < sl::kInstrumentSlots * sl::kNoteMapBytes; i++) store_u8(m, sl::kInstrumentNoteMaps + i, kMusicRecord);
    for (int32_t i = -8; i <= 96; i++) store_s16(m, kPeriodTable + 2 * static_cast<uint32_t>(i + 8), static_cast<int16_t>(1712 - 14 * i));
    store_u8(m, kSeqSpeed, 6);
    store_u8(m, kSeqTempo, kTempo);
    store_u8(m, kSeqGlobalVolume, 64);
    store_u32(m, kMusicVolume, 64);
    store_u16(m, kSeqRow, 0);
    store_u16(m, kSeqOrderPos, 0);
    store_u32(m, kSeqPatternPtr, sl::kPatternData);
    store_u32(m, kMusicPlaying, 1);
}

void seed_samples(uint8_t* m) {
    for (const uint32_t n : {kMusicRecord, kEffectRecord}) {
        const uint32_t r = sl::sample_record(n);
        store_u32(m, r + sl::sample::kData, kData);
        store_u32(m, r + sl::sample::kLength, kSampleLength);
        store_u8(m, r + sl::sample::kVolume, 64);
        store_u16(m, r + sl::sample::kPanning, 128);
    }
    // All ten voices play, looping, at rates from 0.375 to 0.94 (the music's notes play at about
    // 0.4): at higher rates ten voices need more sample buffers than the cache's 32.
    for (uint32_t v = 0; v < sl::kVoiceCount; v++) {
        const uint32_t a = sl::voice_active(v);
        store_u32(m, a + sl::voice::kSample, sl::sample_record(v < 6 ? kMusicRecord : kEffectRecord));
        store_u32(m, a + sl::voice::kRate, 0x6000 + 0x1000 * v);
        store_u32(m, a + sl::voice::kData, kData);
        store_u32(m, a + sl::voice::kLength, kSampleLength);
        store_u32(m, a + sl::voice::kLoop, 1);
        store_u16(m, a + sl::voice::kVolumeLeft, 0x3000);
        store_u16(m, a + sl::voice::kVolumeRight, 0x3000);
    }
    store_u32(m, sl::kSfxVolume, 63);
}

// The driver's debug prints read their format texts from the game's data: each gets its own address
// as its text, so that a line printed during the run says which one it was.
void name_debug_texts(uint8_t* m) {
    for (const uint32_t a : {sl::kNoFreeBufferText, sl::kShortDecodeText, kVolumeCommandText, kSongPositionText,
                             kPatternBreakText, kUnknownEffectText}) {
        char text[16];
        std::snprintf(text, sizeof text, "texto %08X", a);
        for (uint32_t i = 0; i <= std::strlen(text); i++) store_u8(m, a + i, static_cast<uint8_t>(text[i]));
    }
}

// The AI at the start of a fresh lap of the ring, with the ring queued behind it too; the pump
// writes from the ring's start. Every frame then mixes the same amount.
void fresh_lap(uint8_t* m) {
    std::lock_guard<std::mutex> lock(zrv::audio::ai_mutex());
    auto& ai = zrv::audio::ai_state();
    ai.output_open = true;
    ai.current = {m + (sl::kAudioWorkArea & 0x1FFFFFFF), sl::kAudioRingBytes / 4};
    ai.current_valid = true;
    ai.position = 0;
    ai.next = ai.current;
    ai.next_valid = true;
    ai.last_status_time = -1;  // the bench's pace is not the game's
}

struct FrameResult {
    uint32_t words;   // command words written
    uint32_t blocks;  // blocks mixed
    uint32_t frames;  // output frames mixed
};

FrameResult frame_end(uint8_t* m, recomp::CpuContext* ctx) {
    fresh_lap(m);
    store_u32(m, sl::kAudioWritePos, 0);
    ctx->r4 = recomp::sign_extend(kList);
    audio_cmdlist_build(m, ctx);
    const uint32_t end = static_cast<uint32_t>(ctx->r2);
    audio_frame_update(m, ctx);
    const uint32_t bank = load_u32(m, sl::kMixBank);
    FrameResult r{(end - kList) / 4, load_u32(m, sl::kMixBlockCount + 4 * bank), 0};
    for (uint32_t k = 0; k < r.blocks; k++) r.frames += recomp::load_u16(m, sl::mix_block_at(bank, k) + sl::mix_block::kFrames);
    return r;
}

void bare_stores(uint8_t* m, uint32_t words) {
    for (uint32_t i = 0; i < words; i++) store_u32(m, kList + 4 * i, 0x1C000000u + i);
}

double best_us_per_frame(const std::function<void()>& frame, int rounds) {
    double best = 1e300;
    for (int r = 0; r < rounds; r++) {
        const auto start = Clock::now();
        for (int i = 0; i < kFramesPerRound; i++) frame();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kFramesPerRound;
        best = std::min(best, us);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero, as game threads run
    auto* m = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
    n64os::host::commit_memory(m, recomp::kGameMemoryCommit);
    zrv::test::SyntheticRom rom(0x40000);
    recomp::set_rom_contents(std::vector<uint8_t>(rom.big_endian()));
    recomp::CpuContext ctx;
    recomp::reset_context(&ctx);
    ctx.r29 = recomp::sign_extend(0x80380000u);
    zrv::shell::fps60_active = 0;

    os_create_queue(m, &ctx, sl::kAudioDmaQueue, sl::kAudioDmaQueueBuffer, sl::kAudioDmaQueueSlots);
    seed_song(m);
    seed_samples(m);
    name_debug_texts(m);
    // Warm-up: the cache's buffers become free and the banks both hold a frame's blocks.
    FrameResult r{};
    for (int i = 0; i < 8; i++) r = frame_end(m, &ctx);
    if (r.blocks == 0 || r.words == 0 || load_u32(m, kMusicPlaying) == 0) {
        std::printf("bench_audio_pump: nothing was mixed\n");
        return 1;
    }
    std::printf("bench_audio_pump: %u blocks of 10 voices a frame (%u frames of output), %u command words\n", r.blocks,
                r.frames, r.words);

    const double pump = best_us_per_frame([&] { frame_end(m, &ctx); }, rounds);
    const double bare = best_us_per_frame([&] { bare_stores(m, r.words); }, rounds);
    std::printf("audio_cmdlist_build + audio_frame_update: %8.1f us por quadro\n", pump);
    std::printf("laco simples com os mesmos %u stores:     %8.1f us por quadro\n", r.words, bare);
    std::printf("razao: %.1f; o quadro de audio usa %.3f%% de um quadro de 16,7 ms (meta: abaixo de 1%%)\n", pump / bare,
                pump / kGameFrameUs * 100.0);
    return 0;
}
