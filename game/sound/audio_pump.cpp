#include "game/sound/audio_pump.h"

#include <atomic>

#include "audio/ai_interface.h"
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"
#include "game/sound/audio_loader.h"
#include "game/sound/mix_blocks.h"
#include "game/sound/sample_dma_cache.h"
#include "game/sound/sequencer.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_os_calls.h"
#include "game/sound/sound_services.h"
#include "game/sound/voices.h"
#include "n64os/src/replacements/peripheral_replacements.h"
#include "shell/settings.h"

namespace zrv::game {

using namespace sound_layout;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

namespace {

constexpr uint32_t kAiRate = 22000;
// Output frames per second that the chunk length assumes (the music's rates assume the same).
constexpr uint32_t kChunkFramesPerSecond = 21998;
// The write position stays this far behind the AI's read position.
constexpr uint32_t kRingMarginBytes = 256;
constexpr uint32_t kMostBytesPerFrame = 8192;  // 2048 frames
constexpr int32_t kAiFull = -1;
constexpr int kGatePump = 0;

// Output frames per sequencer tick; 0 for a tempo below 3, where the console divides by zero.
uint32_t chunk_frames(const uint8_t* rdram) {
    const uint32_t ticks_per_unit = (load_u8(rdram, kSeqTempo) * 2u) / 5u;
    return ticks_per_unit == 0 ? 0 : kChunkFramesPerSecond / ticks_per_unit;
}

// A chunk of 0 frames would never finish the frame's mixing: such a frame mixes nothing.
void report_tempo_too_low(const uint8_t* rdram) {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
    sound_debug_line("[som] andamento %u abaixo de 3: o quadro fica sem mistura", load_u8(rdram, kSeqTempo));
}

// ---- The voice step ----

// A 16.16 position moved on by `advance` (rate x frames, 32-bit).
struct SamplePos {
    uint32_t whole;
    uint32_t fraction;
};
SamplePos advanced(uint32_t whole, uint32_t fraction, uint32_t advance) {
    const uint32_t s = fraction + (advance & 0xFFFF);
    return {whole + (advance >> 16) + (s >> 16), s & 0xFFFF};
}
// Samples to decode: whole 32-sample blocks from `base` up to and including the one holding `end`.
uint32_t decode_span(uint32_t end, uint32_t base) { return ((end - base) + 32) & 0xFFFE0; }
// Coded bytes of `span` samples (9 per 16), rounded up to a multiple of 8.
uint32_t span_coded_bytes(uint32_t span) { return ((span / 16) * 9 + 7) & 0xFFF8; }

// Frames a non-looping sample still plays before its end: trunc((L - p + 1) x (65536 / r) + 1) in
// single precision, rounded up to a multiple of 4 and at least 4.
uint32_t frames_before_end(uint32_t position, uint32_t length, uint32_t rate) {
    const float left = static_cast<float>(static_cast<int32_t>(length - position + 1));
    const float per_frame = 65536.0f / static_cast<float>(rate);
    const int32_t frames = trunc_to_s32(left * per_frame + 1.0f);
    return frames >= 2 ? (static_cast<uint32_t>(frames) + 3) & 0xFFFFC : 4;
}

struct VoiceMixer {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t v;

    uint32_t dma(uint32_t offset, uint32_t bytes) const {
        call_game(rdram, ctx, sample_dma_get, 2 * v, offset, bytes);
        return result_u32(ctx);
    }
    void set_voice(uint32_t start, uint32_t base, uint32_t span, uint32_t flags, uint32_t start_word) const {
        const uint32_t data = dma((base / 16) * 9, span_coded_bytes(span));
        call_game(rdram, ctx, mix_block_set_voice, v, start, data, flags, start_word);
    }
};

// Voice v's share of a block of n frames, from its active half; moves the voice on by n frames.
void mix_voice_block(uint8_t* rdram, CpuContext* ctx, uint32_t v, uint32_t n) {
    const uint32_t a = voice_active(v);
    const uint32_t p = load_u32(rdram, a + voice::kPosition);
    const uint32_t fr = load_u16(rdram, a + voice::kFraction);
    const uint32_t r = load_u32(rdram, a + voice::kRate);
    const uint32_t length = load_u32(rdram, a + voice::kLength);
    const uint32_t flags = load_u16(rdram, a + voice::kFlags);
    const uint32_t start_word = load_u32(rdram, a + voice::kStartWord);
    const uint32_t base = p & ~31u;
    const uint32_t start = ((p & 31) << 16) | fr;
    const VoiceMixer mixer{rdram, ctx, v};

    SamplePos after_block = advanced(p, fr, r * n);
    const uint32_t before_end = after_block.whole <= length ? n : frames_before_end(p, length, r);
    if (before_end >= n) {
        mixer.set_voice(start, base, decode_span(after_block.whole, base), flags, start_word);
    } else {
        // The sample ends inside this block: its last frames, then silence or the loop's start.
        const uint32_t after_end = n - before_end;
        const SamplePos at_end = advanced(p, fr, r * before_end);
        const uint32_t span = decode_span(at_end.whole, base);
        mixer.set_voice(start, base, span, flags, start_word);
        after_block = at_end;
        const uint32_t block = current_mix_block(rdram);
        store_u16(rdram, mix_block::loop_entry(block, v) + mix_loop::kFramesAfterEnd, static_cast<uint16_t>(after_end));
        if (load_u32(rdram, a + voice::kLoop) & 1) {
            const uint32_t looped = at_end.whole - length;
            after_block = advanced(looped, at_end.fraction, r * after_end);
            const uint32_t loop_span = decode_span(after_block.whole, looped & ~31u);
            const uint32_t data = mixer.dma((looped / 32) * 18, span_coded_bytes(loop_span));
            call_game(rdram, ctx, mix_block_set_loop, v, ((looped & 31) << 16) + at_end.fraction, data);
        } else if (at_end.whole < length) {
            // The estimate stopped short of the end: the block plays on through it after all.
            mixer.set_voice(start, base, span, flags, start_word);
        }
    }
    store_u32(rdram, a + voice::kPosition, after_block.whole);
    store_u16(rdram, a + voice::kFraction, static_cast<uint16_t>(after_block.fraction));
    store_u16(rdram, a + voice::kFlags, 0);
}

// ---- Chunk set-up ----

void stop_finished_voices(uint8_t* rdram) {
    for (uint32_t v = 0; v < kVoiceCount; v++) {
        const uint32_t a = voice_active(v);
        if ((load_u32(rdram, a + voice::kLoop) & 1) == 0 &&
            load_u32(rdram, a + voice::kPosition) >= load_u32(rdram, a + voice::kLength)) {
            store_u32(rdram, a + voice::kRate, 0);
        }
    }
}

void apply_pending_changes(uint8_t* rdram) {
    for (uint32_t v = 0; v < kVoiceCount; v++) {
        const uint32_t a = voice_active(v);
        const uint32_t pending = voice_pending(v);
        const uint16_t f = load_u16(rdram, pending + voice::kFlags);
        if (f == 0) continue;
        if (f == voice::kFlagStart) {
            for (uint32_t offset = 0; offset < kVoiceStateBytes; offset += 4) {
                store_u32(rdram, a + offset, load_u32(rdram, pending + offset));
            }
            store_u16(rdram, a + voice::kFlags, 1);
            store_u32(rdram, a + voice::kStartWord, 0);
        } else if (f & voice::kFlagRate) {
            store_u32(rdram, a + voice::kRate, load_u32(rdram, pending + voice::kRate));
        }
        if (f & voice::kFlagVolume) {
            store_u16(rdram, a + voice::kVolumeLeft, load_u16(rdram, pending + voice::kVolumeLeft));
            store_u16(rdram, a + voice::kVolumeRight, load_u16(rdram, pending + voice::kVolumeRight));
        }
        store_u16(rdram, pending + voice::kFlags, 0);
    }
}

}  // namespace

void audio_ai_init(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, kMusicPlaying, 0);
    audio_loader_start(rdram, ctx);
    for (uint32_t i = 0; i < kSampleDmaBufferCount; i++) {
        store_u8(rdram, kSampleDmaUsed + i, 0);
        store_u32(rdram, kSampleDmaAge + 4 * i, 0);
    }
    call_game(rdram, ctx, mem_set, kAudioWorkArea, 0u, kAudioRingBytes);
    os_create_queue(rdram, ctx, kAudioDmaQueue, kAudioDmaQueueBuffer, kAudioDmaQueueSlots);
    voices_clear(rdram, ctx);
    // Both AI slots take the silent ring, each call repeated until the AI has room.
    for (int slot = 0; slot < 2; slot++) {
        do {
            call_game(rdram, ctx, audio::osAiSetNextBuffer, kAudioWorkArea, kAudioRingBytes);
        } while (result_s32(ctx) == kAiFull);
    }
    call_game(rdram, ctx, n64os::osAiSetFrequency_recomp, kAiRate);
}

void audio_frame_update(uint8_t* rdram, CpuContext* ctx) {
    if (shell::fps60_active != 0 && audio::audio_gate(kGatePump) == 1) return;
    sample_dma_age_buffers(rdram, ctx);
    audio::osAiGetStatus(rdram, ctx);
    if (result_s32(ctx) >= 0) call_game(rdram, ctx, audio::osAiSetNextBuffer, kAudioWorkArea, kAudioRingBytes);

    audio::osAiGetLength(rdram, ctx);
    const uint32_t left = result_u32(ctx);
    const uint32_t lap_end = kAudioRingBytes - kRingMarginBytes;
    int32_t free = static_cast<int32_t>((lap_end - left) & (kAudioRingBytes - 1)) - load_s32(rdram, kAudioWritePos);
    if (free < 0) free += static_cast<int32_t>(kAudioRingBytes);
    const uint32_t bytes = static_cast<uint32_t>(free) >= kMostBytesPerFrame ? kMostBytesPerFrame : static_cast<uint32_t>(free);
    uint32_t frames = ((bytes + 31) & 0xFFE0) / 4;

    uint32_t pos = static_cast<uint32_t>(load_s32(rdram, kAudioWritePos));
    uint32_t chunk = chunk_frames(rdram);
    while (chunk != 0 && frames > chunk) {
        store_s32(rdram, kAudioWritePos, static_cast<int32_t>(pos));
        call_game(rdram, ctx, audio_mix_chunk, pos, chunk);
        frames -= chunk;
        pos = (pos + 4 * chunk) & (kAudioRingBytes - 1);
        chunk = chunk_frames(rdram);  // the tick may have changed the tempo
    }
    if (chunk == 0) report_tempo_too_low(rdram);
    store_s32(rdram, kAudioWritePos, static_cast<int32_t>(pos));
}

void audio_mix_chunk(uint8_t* rdram, CpuContext* ctx) {
    uint32_t pos = arg_word(rdram, ctx, 0);
    uint32_t remaining = arg_word(rdram, ctx, 1);
    GameStackFrame frame(ctx, outgoing_area_size(5));
    if (load_u32(rdram, kMusicPlaying) != 0) sequencer_tick(rdram, ctx);
    stop_finished_voices(rdram);
    apply_pending_changes(rdram);
    while (remaining > 0) {
        const uint32_t n = remaining < kMixBlockFrames ? remaining : kMixBlockFrames;
        remaining -= n;
        call_game(rdram, ctx, mix_block_begin, pos, n);
        pos += 4 * n;
        for (uint32_t v = 0; v < kVoiceCount; v++) {
            if (load_u32(rdram, voice_active(v) + voice::kRate) != 0) mix_voice_block(rdram, ctx, v, n);
        }
        const uint32_t count = kMixBlockCount + 4 * load_u32(rdram, kMixBank);
        if (load_u32(rdram, count) < kMixCountedBlocks) store_u32(rdram, count, load_u32(rdram, count) + 1);
    }
}

namespace {
const GameFunction kAudioPumpFunctions[] = {
    {0x80042680, audio_ai_init},
    {0x80042FA8, audio_frame_update},
    {0x80043A30, audio_mix_chunk},
};
}  // namespace

FunctionList audio_pump_functions() { return kAudioPumpFunctions; }

}  // namespace zrv::game
