/*
 * Copies cartridge data to game memory by splitting each copy into pieces and starting one PI
 * transfer per piece. Each piece takes a slot from a shared ring, and when all slots are in use
 * the caller blocks until a completion arrives. Starting a copy does not wait for its data;
 * `dma_read` adds that wait, while deferred copies are recorded first and started later as a
 * batch. The ring index, the outstanding count and the issued count live in game memory and are
 * shared by all these paths.
 */
#include "game/kernel/rom_dma.h"

#include "game/kernel/profiler.h"
#include "game/module_lists.h"
#include "runtime/src/capped_warning.h"
#include "runtime/src/pi.h"
#include "shell/queue_call_tracking.h"

namespace zrv::game {

using namespace rom_dma;
using recomp::load_u32;
using recomp::store_u32;

namespace {

recomp::CappedWarning warn_deferred_full;

// Blocking receive of one completion from pi_dma_queue (the message is not kept).
void take_completion(uint8_t* rdram, CpuContext* ctx) {
    set_arg(rdram, ctx, 0, kPiDmaQueue);
    set_arg(rdram, ctx, 1, 0);
    set_arg(rdram, ctx, 2, 1);
    shell::osRecvMesg(rdram, ctx);
}

// Starts a copy without waiting for it. A nonzero `size` takes precedence and `rom_end` is then
// ignored; with size 0 the length is `rom_end - rom_start`, which requires `rom_end` not to lie
// below `rom_start`, because the subtraction is unsigned.
void start_pieces(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t rom_start, uint32_t rom_end, uint32_t size,
                  uint32_t no_cache_op) {
    if (size == 0) size = rom_end - rom_start;
    if (size == 0) return;
    (void)no_cache_op;  // the data-cache invalidation it would skip does nothing here
    // Placed after the empty check, so a zero-length copy leaves no profiler mark and takes no
    // slot.
    call_prof_mark(rdram, ctx, 0, 255, 255, 0, kDmaMarkLabel);
    // The strict comparison leaves 1 to 4,096 bytes for the last transfer. A size of 10,000 gives
    // pieces of 4,096, 4,096 and 1,808, while exactly 4,096 skips the loop.
    while (size > kPieceBytes) {
        // Getting a slot can block and overwrites argument registers, which is why the copy's
        // position is kept in local variables.
        start_pi_read(rdram, ctx, call_alloc_dma_request(rdram, ctx), rom_start, dst, kPieceBytes);
        size -= kPieceBytes;
        rom_start += kPieceBytes;
        dst += kPieceBytes;
    }
    start_pi_read(rdram, ctx, call_alloc_dma_request(rdram, ctx), rom_start, dst, size);
}

// Appends a record; a full list refuses it, since the words after the list are pi_dma_queue's messages.
void append_deferred(uint8_t* rdram, CpuContext* ctx, uint32_t no_cache_op) {
    const uint32_t count = load_u32(rdram, kDeferredCount);
    const uint32_t dst = arg_word(rdram, ctx, 0);
    if (count >= kDeferredSlots) {
        warn_deferred_full("[dma] lista de cópias adiadas cheia (%u registros): cópia para 0x%08X recusada\n",
                           kDeferredSlots, dst);
        return;
    }
    // The count is also the index of the first free record: with 3 records queued, the new one
    // starts 60 bytes into the list.
    const uint32_t record = kDeferredList + count * kDeferredBytes;
    store_u32(rdram, record + kDeferredDst, dst);
    store_u32(rdram, record + kDeferredRomStart, arg_word(rdram, ctx, 1));
    store_u32(rdram, record + kDeferredRomEnd, arg_word(rdram, ctx, 2));
    store_u32(rdram, record + kDeferredSize, arg_word(rdram, ctx, 3));
    store_u32(rdram, record + kDeferredNoCacheOp, no_cache_op);
    // The count is raised last, once all five fields of the record are written.
    store_u32(rdram, kDeferredCount, count + 1);
}

// Reads 8 bytes at a cartridge offset into a buffer and returns one of the two words.
void read_rom_pair(uint8_t* rdram, CpuContext* ctx, uint32_t buffer, uint32_t word) {
    // Read before the call, because `call_dma_read` overwrites a0 with the destination.
    const uint32_t rom = arg_word(rdram, ctx, 0);
    call_dma_read(rdram, ctx, buffer, rom, rom + 8, 8);
    // The words can be loaded at once because `dma_read` returns only after its transfer has
    // completed. `word` is 0 or 1, giving byte offset 0 or 4.
    return_u32_sign_extended(ctx, load_u32(rdram, buffer + 4 * word));
}

}  // namespace

// Hands out the next ring slot and counts it as outstanding immediately. The caller must therefore
// start a transfer with it, or `wait_all_dma` will wait for a completion that never comes.
void alloc_dma_request(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t outstanding = load_u32(rdram, kOutstanding);
    // With all 32 slots out, one completion is collected and one request added, so the count stays
    // at 32.
    if (outstanding == kRingSlots) {
        take_completion(rdram, ctx);  // one earlier request is done: its slot is reused
    } else {
        store_u32(rdram, kOutstanding, outstanding + 1);
    }
    store_u32(rdram, kIssuedCount, load_u32(rdram, kIssuedCount) + 1);
    // The index is advanced before use: after slot 31 comes slot 0, and after slot 5 comes slot 6,
    // at byte 144 of the ring.
    const uint32_t index = (load_u32(rdram, kRingIndex) + 1) % kRingSlots;
    store_u32(rdram, kRingIndex, index);
    return_u32_sign_extended(ctx, kRequestRing + index * kRequestBytes);
}

// Waits for every outstanding transfer, including those started by other callers. The count is
// read again after each blocking receive, since other threads can run in the meantime.
void wait_all_dma(uint8_t* rdram, CpuContext* ctx) {
    while (load_u32(rdram, kOutstanding) != 0) {
        take_completion(rdram, ctx);
        store_u32(rdram, kOutstanding, load_u32(rdram, kOutstanding) - 1);
    }
}

// The destination is not complete on return; a caller that needs the data must follow with
// `wait_all_dma`.
void start_rom_dma(uint8_t* rdram, CpuContext* ctx) {
    start_pieces(rdram, ctx, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2),
                 arg_word(rdram, ctx, 3), arg_word(rdram, ctx, 4));
}

void dma_read(uint8_t* rdram, CpuContext* ctx) {
    start_pieces(rdram, ctx, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2),
                 arg_word(rdram, ctx, 3), 0);
    wait_all_dma(rdram, ctx);
}

// The two readers use separate buffers, so one does not overwrite the words fetched by the other.
void read_rom_table_entry(uint8_t* rdram, CpuContext* ctx) { read_rom_pair(rdram, ctx, kRomEntryBuffer, 1); }
void read_rom_first_word(uint8_t* rdram, CpuContext* ctx) { read_rom_pair(rdram, ctx, kRomEntryBuffer2, 0); }

void queue_deferred_dma(uint8_t* rdram, CpuContext* ctx) { append_deferred(rdram, ctx, 0); }
void queue_deferred_dma_nocache(uint8_t* rdram, CpuContext* ctx) { append_deferred(rdram, ctx, 1); }

// Starts the recorded copies in the order they were queued and does not wait for them to finish.
// It may still block inside `alloc_dma_request` when the ring is full.
void run_deferred_dmas(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t count = load_u32(rdram, kDeferredCount);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = kDeferredList + i * kDeferredBytes;
        start_pieces(rdram, ctx, load_u32(rdram, record + kDeferredDst), load_u32(rdram, record + kDeferredRomStart),
                     load_u32(rdram, record + kDeferredRomEnd), load_u32(rdram, record + kDeferredSize),
                     load_u32(rdram, record + kDeferredNoCacheOp));
    }
    // Resetting the count is what empties the list; the old records stay in memory until
    // overwritten.
    store_u32(rdram, kDeferredCount, 0);
}

// The console's data cache needs no maintenance here; the walk only keeps the routine's shape.
void cache_line_walk(uint8_t*, CpuContext*) {}

uint32_t call_alloc_dma_request(uint8_t* rdram, CpuContext* ctx) {
    alloc_dma_request(rdram, ctx);
    return result_u32(ctx);
}

void call_dma_read(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t rom_start, uint32_t rom_end, uint32_t size) {
    set_arg(rdram, ctx, 0, dst);
    set_arg(rdram, ctx, 1, rom_start);
    set_arg(rdram, ctx, 2, rom_end);
    set_arg(rdram, ctx, 3, size);
    dma_read(rdram, ctx);
}

void start_pi_dma(uint8_t* rdram, CpuContext* ctx, uint32_t request, int32_t priority, uint32_t rom, uint32_t dst,
                  uint32_t count, uint32_t queue) {
    // Seven arguments exceed the four registers, so the last three go on the stack. The frame
    // reserves their space, keeping them off the caller's own stack words.
    GameStackFrame frame(ctx, outgoing_area_size(7));
    set_arg(rdram, ctx, 0, request);
    set_arg(rdram, ctx, 1, static_cast<uint32_t>(priority));
    set_arg(rdram, ctx, 2, 0);  // direction: read
    set_arg(rdram, ctx, 3, rom);
    set_arg(rdram, ctx, 4, dst);
    set_arg(rdram, ctx, 5, count);
    set_arg(rdram, ctx, 6, queue);
    recomp::osPiStartDma_recomp(rdram, ctx);
}

void start_pi_read(uint8_t* rdram, CpuContext* ctx, uint32_t request, uint32_t rom, uint32_t dst, uint32_t count) {
    // Transfers answer on the reply queue, whereas `take_completion` reads `kPiDmaQueue`; the DMA
    // relay thread connects the two.
    start_pi_dma(rdram, ctx, request, 0, rom, dst, count, kReplyQueue);
}

namespace {
// Only routines reachable by game address are listed; the `call_` and `start_pi_` helpers are for
// C++ callers.
const GameFunction kRomDmaFunctions[] = {
    {0x80000470, alloc_dma_request},
    {0x8000053C, wait_all_dma},
    {0x80001DC0, start_rom_dma},
    {0x80001F1C, run_deferred_dmas},
    {0x80001FA4, queue_deferred_dma},
    {0x80002000, queue_deferred_dma_nocache},
    {0x80002060, dma_read},
    {0x800020B0, read_rom_table_entry},
    {0x80002100, read_rom_first_word},
    {0x8002D7B0, cache_line_walk},
};
}  // namespace

FunctionList rom_dma_functions() { return kRomDmaFunctions; }

}  // namespace zrv::game
