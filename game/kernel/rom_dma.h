#pragma once
// Cartridge-to-memory copies: a ring of 32 request slots that bounds the outstanding PI transfers,
// copies split into pieces of at most 4,096 bytes, and a list of deferred copies that the frame loops
// start in one go. Completions reach `pi_dma_queue` through the DMA relay thread.
#include "game/abi.h"
#include "game/kernel/kernel_layout.h"

namespace zrv::game {

namespace rom_dma {
constexpr uint32_t kRequestRing = 0x800AA618;    // 32 DmaRequest slots of 24 bytes
constexpr uint32_t kRequestBytes = 24;
constexpr uint32_t kRingSlots = 32;
constexpr uint32_t kRingIndex = 0x8007D724;      // u32: slot handed out last
constexpr uint32_t kOutstanding = 0x8007D728;    // u32: requests not yet collected (0 to 32)
constexpr uint32_t kIssuedCount = kernel_layout::kDmaIssuedCount;
constexpr uint32_t kCompletedCount = kernel_layout::kDmaCompletedCount;
// Relayed completions, and the reply queue of every request (32 slots each).
constexpr uint32_t kPiDmaQueue = kernel_layout::kPiDmaQueue.record;
constexpr uint32_t kPiDmaQueueBuffer = kernel_layout::kPiDmaQueue.buffer;
constexpr uint32_t kReplyQueue = kernel_layout::kDmaReplyQueue.record;
constexpr uint32_t kReplyQueueBuffer = kernel_layout::kDmaReplyQueue.buffer;
constexpr uint32_t kQueueSlots = static_cast<uint32_t>(kernel_layout::kPiDmaQueue.slots);
constexpr uint32_t kPieceBytes = 4096;

// DeferredDma records (20 bytes) and their count.
constexpr uint32_t kDeferredList = 0x800A9100;
constexpr uint32_t kDeferredCount = 0x8007D85C;
constexpr uint32_t kDeferredBytes = 20;
constexpr uint32_t kDeferredSlots = 256;
constexpr uint32_t kDeferredDst = 0x00;
constexpr uint32_t kDeferredRomStart = 0x04;
constexpr uint32_t kDeferredRomEnd = 0x08;
constexpr uint32_t kDeferredSize = 0x0C;
constexpr uint32_t kDeferredNoCacheOp = 0x10;

constexpr uint32_t kRomEntryBuffer = 0x800AA9A8;    // 8 bytes of read_rom_table_entry
constexpr uint32_t kRomEntryBuffer2 = 0x800AAA60;   // 8 bytes of read_rom_first_word
constexpr uint32_t kDmaMarkLabel = 0x8009A080;      // game text passed to the profiler mark
}  // namespace rom_dma

void alloc_dma_request(uint8_t* rdram, CpuContext* ctx);  // v0 the next DmaRequest slot
void wait_all_dma(uint8_t* rdram, CpuContext* ctx);
// a0 dst, a1 rom_start, a2 rom_end, a3 size (0 = end - start), stack word 4 no_cache_op.
void start_rom_dma(uint8_t* rdram, CpuContext* ctx);
void dma_read(uint8_t* rdram, CpuContext* ctx);           // a0 dst, a1 rom_start, a2 rom_end, a3 size
void read_rom_table_entry(uint8_t* rdram, CpuContext* ctx);  // a0 cartridge offset; v0 second word
void read_rom_first_word(uint8_t* rdram, CpuContext* ctx);   // a0 cartridge offset; v0 first word
void queue_deferred_dma(uint8_t* rdram, CpuContext* ctx);          // a0..a3 as dma_read
void queue_deferred_dma_nocache(uint8_t* rdram, CpuContext* ctx);  // a0..a3 as dma_read
void run_deferred_dmas(uint8_t* rdram, CpuContext* ctx);
void cache_line_walk(uint8_t* rdram, CpuContext* ctx);   // a0 start, a1 length

// Kernel helpers in the game's calling convention.
uint32_t call_alloc_dma_request(uint8_t* rdram, CpuContext* ctx);
void call_dma_read(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t rom_start, uint32_t rom_end, uint32_t size);
// The console's PI read (osPiStartDma) of `count` bytes from a cartridge address, with I/O record
// `request`, answered on `queue`.
void start_pi_dma(uint8_t* rdram, CpuContext* ctx, uint32_t request, int32_t priority, uint32_t rom, uint32_t dst,
                  uint32_t count, uint32_t queue);
// The same at priority 0, answered on the reply queue.
void start_pi_read(uint8_t* rdram, CpuContext* ctx, uint32_t request, uint32_t rom, uint32_t dst, uint32_t count);

}  // namespace zrv::game
