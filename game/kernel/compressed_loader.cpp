#include "game/kernel/compressed_loader.h"

#include "game/kernel/fault_report.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/render/display_list_words.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

using namespace compressed_loader;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr uint32_t kStreamArenaBytes = 0x20000;

// Bytes of one chunk in the cartridge, counted with its size word and pad byte.
constexpr uint32_t chunk_span(uint32_t n) { return (n + 5) & ~1u; }

recomp::CappedWarning warn_damaged;

struct Load {
    uint32_t rom_pos, out_pos, buffer, half, total, unpacked, remaining;
};

}  // namespace

void load_compressed(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t rom = arg_word(rdram, ctx, 1);
    const uint32_t state = arg_word(rdram, ctx, 2);
    if (load_u32(rdram, kChunkBuffer) == 0) {
        set_arg(rdram, ctx, 0, kNoBufferText);
        fatal_error(rdram, ctx);
    }

    namespace ls = load_state;
    Load l;
    bool priming;
    if (state != 0 && load_u32(rdram, state + ls::kOutPos) != 0) {
        l = {load_u32(rdram, state + ls::kRomPos), load_u32(rdram, state + ls::kOutPos),
             load_u32(rdram, state + ls::kBuffer), load_u32(rdram, state + ls::kHalf),
             load_u32(rdram, state + ls::kTotal), load_u32(rdram, state + ls::kUnpacked),
             load_u32(rdram, state + ls::kRemaining)};
        store_u32(rdram, kChunkSizeWord, load_u32(rdram, state + ls::kChunkSize));
        priming = false;
    } else {
        call_dma_read(rdram, ctx, kChunkSizeWord, rom, rom + kHeaderBytes, kHeaderBytes);
        const uint32_t total = load_u32(rdram, kChunkSizeWord);
        // A header shorter than itself holds no chunks (the count would wrap past 0 and never end).
        l = {rom + kHeaderBytes, dst, load_u32(rdram, state != 0 ? kStreamBuffer : kChunkBuffer), 0, total,
             load_u32(rdram, kChunkSizeWord + 4), total > kHeaderBytes ? total - kHeaderBytes : 0};
        store_u32(rdram, kChunkSizeWord, 0);
        priming = true;
    }

    for (;;) {
        const uint32_t current = load_u32(rdram, kChunkSizeWord);
        bool damaged = false;
        if (chunk_span(current) < l.remaining) {
            // Another chunk follows: its size word (this waits for the previous chunk's data too), then
            // its bytes and pad into the other half, not waited for here.
            l.rom_pos = (l.rom_pos + 1) & ~1u;
            call_dma_read(rdram, ctx, kChunkSizeWord, l.rom_pos, l.rom_pos + 4, 4);
            l.rom_pos += 4;
            const uint32_t n = load_u32(rdram, kChunkSizeWord);
            const uint32_t count = n > kHalfBytes ? n : (n + 1) & ~1u;
            if (n == 0 || count > kHalfBytes) {
                // More than one half would be written past the buffer, and no zlib stream is empty: the
                // resource is damaged (past the image's end reads give zeros), and what follows cannot be
                // found. The chunk already fetched still unpacks.
                warn_damaged("[carga] recurso comprimido em 0x%08X danificado: bloco de %u bytes nao cabe no buffer\n",
                             rom, n);
                store_u32(rdram, kChunkSizeWord, 0);
                damaged = true;
                wait_all_dma(rdram, ctx);
            } else {
                start_pi_read(rdram, ctx, call_alloc_dma_request(rdram, ctx), l.rom_pos, l.buffer + l.half, count);
                l.rom_pos += count;
            }
        } else {
            wait_all_dma(rdram, ctx);
        }
        l.half ^= kHalfBytes;
        if (!priming) {
            if (state != 0) {
                const uint32_t start = load_u32(rdram, display_list_words::kTransformListBuffer);
                store_u32(rdram, inflate_arena::kArenaStart, start);
                store_u32(rdram, inflate_arena::kArenaEnd, start + kStreamArenaBytes);
            }
            // A chunk never spans more than one half; a size word claiming more reads no further.
            l.out_pos += arena_uncompress(rdram, ctx, l.out_pos, kHalfBytes, l.buffer + l.half,
                                          current < kHalfBytes ? current : kHalfBytes);
            if (state != 0) {
                store_u32(rdram, inflate_arena::kArenaStart, 0);
                store_u32(rdram, inflate_arena::kArenaEnd, 0);
            }
            // Size words that do not add up to the header's total end the load at the resource's end.
            l.remaining = chunk_span(current) < l.remaining && !damaged ? l.remaining - chunk_span(current) : 0;
            if (l.remaining == 0) break;
        } else if (damaged) {
            l.remaining = 0;
            break;
        }
        priming = false;
        if (state != 0) break;
    }

    if (state != 0) {
        store_u32(rdram, state + ls::kRomPos, l.rom_pos);
        store_u32(rdram, state + ls::kOutPos, l.out_pos);
        store_u32(rdram, state + ls::kBuffer, l.buffer);
        store_u32(rdram, state + ls::kHalf, l.half);
        store_u32(rdram, state + ls::kTotal, l.total);
        store_u32(rdram, state + ls::kUnpacked, l.unpacked);
        store_u32(rdram, state + ls::kRemaining, l.remaining);
        store_u32(rdram, state + ls::kChunkSize, load_u32(rdram, kChunkSizeWord));
    }
    return_u32_sign_extended(ctx, l.unpacked);
}

void reset_load_state(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t state = arg_word(rdram, ctx, 0);
    store_u32(rdram, state + load_state::kOutPos, 0);
    store_u32(rdram, state + load_state::kBuffer, arg_word(rdram, ctx, 1));
}

void set_inflate_arena(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t start = arg_word(rdram, ctx, 0);
    store_u32(rdram, inflate_arena::kArenaStart, start);
    store_u32(rdram, inflate_arena::kArenaEnd, start + arg_word(rdram, ctx, 1));
}

void reserve_loader_buffer(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t top = arg_word(rdram, ctx, 0) - kBufferBytes;
    store_u32(rdram, kChunkBuffer, top);
    return_u32_sign_extended(ctx, top);
}

void alloc_stream_buffer(uint8_t* rdram, CpuContext* ctx) {
    set_arg(rdram, ctx, 0, kBufferBytes);
    heap_alloc(rdram, ctx);
    store_u32(rdram, kStreamBuffer, result_u32(ctx));
}

void clear_stream_buffer(uint8_t* rdram, CpuContext*) { store_u32(rdram, kStreamBuffer, 0); }

namespace {
const GameFunction kCompressedLoaderFunctions[] = {
    {0x80002150, reset_load_state},
    {0x80002168, set_inflate_arena},
    {0x80002194, reserve_loader_buffer},
    {0x800021B8, alloc_stream_buffer},
    {0x800021E8, clear_stream_buffer},
    {0x80002200, load_compressed},
};
}  // namespace

FunctionList compressed_loader_functions() { return kCompressedLoaderFunctions; }

}  // namespace zrv::game
