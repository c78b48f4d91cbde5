/*
 * Keeps the coded bytes a voice is about to decode in RAM and loads them from the cartridge by PI
 * DMA when they are not there. sample_dma_get answers from the buffer bound to the voice if it
 * holds the whole range; otherwise it calls sample_dma_fetch, which takes the next free-list
 * entry, rebinds the voice and queues a transfer. sample_dma_age_buffers builds that list from the
 * used flags left by the reads, so it has to run before a round of reads.
 */
#include "game/sound/sample_dma_cache.h"

#include "game/call_args.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_os_calls.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace sound_layout;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

constexpr uint32_t kMinimumFetch = 1000;

uint32_t buffer_start(const uint8_t* rdram, uint32_t b) { return load_u32(rdram, kSampleDmaStart + 4 * b); }
uint32_t buffer_length(const uint8_t* rdram, uint32_t b) { return load_u32(rdram, kSampleDmaLength + 4 * b); }
uint32_t bound_buffer(const uint8_t* rdram, uint32_t voice) {
    return static_cast<uint32_t>(load_s32(rdram, kVoiceDmaBuffer + 4 * voice));
}
void mark_used(uint8_t* rdram, uint32_t b) { store_u8(rdram, kSampleDmaUsed + b, 1); }

}  // namespace

void sample_dma_get(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t half = arg_word(rdram, ctx, 0);
    const uint32_t offset = arg_word(rdram, ctx, 1);
    const uint32_t count = arg_word(rdram, ctx, 2);
    const uint32_t voice = half / 2;
    uint32_t b = bound_buffer(rdram, voice);
    const uint32_t want = load_u32(rdram, voice_half(half) + voice::kData) + offset;
    const uint32_t start = buffer_start(rdram, b);
    // A partial hit counts as a miss. With 1,000 bytes held from 5000, a request for 100 bytes at
    // 5900 just fits, and one at 5901 loads a new buffer that starts at the wanted byte.
    if (want >= start && start + buffer_length(rdram, b) >= want + count) {
        mark_used(rdram, b);
        return_u32_sign_extended(ctx, sample_dma_buffer(b) + (want - start));
        return;
    }
    call_game(rdram, ctx, sample_dma_fetch, half, offset, count);
    b = bound_buffer(rdram, voice);
    mark_used(rdram, b);
    return_u32_sign_extended(ctx, sample_dma_buffer(b));
}

void sample_dma_fetch(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t half = arg_word(rdram, ctx, 0);
    const uint32_t offset = arg_word(rdram, ctx, 1);
    const uint32_t count = arg_word(rdram, ctx, 2);
    const uint32_t active = voice_half(half);
    uint32_t n = kSampleDmaBufferBytes;
    // Each started group of 32 length units takes 18 coded bytes: a length of 100 gives (100 + 31)
    // / 32 = 4 groups, so 72 bytes.
    const uint32_t total = 18 * ((load_u32(rdram, active + voice::kLength) + 31) / 32);
    if (total < offset + kSampleDmaBufferBytes) {
        if (load_u32(rdram, active + voice::kLoop) & 1) {
            // The signed remainder is negative when the offset lies past the end, and count is
            // then taken instead.
            const int32_t remaining = static_cast<int32_t>(total - offset);
            n = remaining > static_cast<int32_t>(count) ? static_cast<uint32_t>(remaining) : count;
        } else {
            n = count;
        }
        // Returning here takes no free buffer and leaves the voice's binding as it was.
        if (n == 0) return;
    }

    const int32_t free_next = load_s32(rdram, kSampleDmaFreeNext);
    int32_t b = load_s32(rdram, kSampleDmaFree + 4 * static_cast<uint32_t>(free_next));
    store_s32(rdram, kSampleDmaFreeNext, free_next + 1);
    // A negative entry marks the end of the free list; buffer 0 is used in that case.
    if (b < 0) {
        call_game(rdram, ctx, shell::debug_print, kNoFreeBufferText);
        b = 0;
    }

    // Short requests are widened so that later reads a little further on can be answered from the
    // same buffer.
    if (n < kMinimumFetch) n = kMinimumFetch;
    // A request longer than one buffer would run into the next buffer (or, from the last one, past
    // the buffers): one buffer is what is fetched.
    if (n > kSampleDmaBufferBytes) {
        sound_debug_line("[som] voz %u: pedido de %u bytes de amostra, lidos %u", half / 2, n, kSampleDmaBufferBytes);
        n = kSampleDmaBufferBytes;
    }
    const uint32_t buffer = static_cast<uint32_t>(b);
    const uint32_t rom = load_u32(rdram, active + voice::kData) + offset;
    store_u32(rdram, kSampleDmaLength + 4 * buffer, n);
    store_u32(rdram, kSampleDmaStart + 4 * buffer, rom);
    // The new binding is how sample_dma_get learns which buffer was filled; the old buffer is left
    // to age.
    store_s32(rdram, kVoiceDmaBuffer + 4 * (half / 2), b);

    const uint32_t request_next = load_u32(rdram, kAudioDmaRequestNext);
    start_pi_dma(rdram, ctx, kAudioDmaRequests + kAudioDmaRequestBytes * request_next, 1, rom,
                 sample_dma_buffer(buffer), n, kAudioDmaQueue);
    // The request blocks form a ring of 32, so a block is reused after 32 transfers.
    store_u32(rdram, kAudioDmaRequestNext, (request_next + 1) & 31);
    if (load_s32(rdram, kSampleDmaFreeNext) > 31) store_s32(rdram, kSampleDmaFreeNext, 0);
}

void sample_dma_age_buffers(uint8_t* rdram, CpuContext*) {
    // A bound buffer counts as used even if its voice read nothing, which keeps it off the free
    // list.
    for (uint32_t v = 0; v < kVoiceCount; v++) mark_used(rdram, bound_buffer(rdram, v));
    uint32_t n = 0;
    for (uint32_t i = 0; i < kSampleDmaBufferCount; i++) {
        const uint32_t age = kSampleDmaAge + 4 * i;
        if (load_u8(rdram, kSampleDmaUsed + i) != 0) {
            store_u32(rdram, age, 0);
            continue;
        }
        store_u32(rdram, age, load_u32(rdram, age) + 1);
        // An idle buffer reaches age 3 on its third pass and is listed from then on until it is
        // used again.
        if (load_u32(rdram, age) > 2) {
            store_u32(rdram, kSampleDmaStart + 4 * i, 0);
            store_s32(rdram, kSampleDmaFree + 4 * n++, static_cast<int32_t>(i));
        }
    }
    // The unused tail is filled with -1, the end mark sample_dma_fetch tests for.
    for (; n < kSampleDmaBufferCount; n++) store_s32(rdram, kSampleDmaFree + 4 * n, -1);
    for (uint32_t i = 0; i < kSampleDmaBufferCount; i++) store_u8(rdram, kSampleDmaUsed + i, 0);
    store_s32(rdram, kSampleDmaFreeNext, 0);
}

namespace {
const GameFunction kSampleDmaFunctions[] = {
    {0x80042CA0, sample_dma_fetch},
    {0x80042E9C, sample_dma_get},
};
}  // namespace

FunctionList sample_dma_functions() { return kSampleDmaFunctions; }

}  // namespace zrv::game
