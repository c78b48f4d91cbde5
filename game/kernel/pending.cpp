// Stand-ins for kernel functions that the boot and the controller thread already call; each goes when
// its real body is built.
#include "game/kernel/dma_relay_thread.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/kernel_layout.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/profiler.h"
#include "game/module_lists.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// The heap starts at the first 64-byte boundary above the zeroed area; no block is ever taken.
void heap_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] heap_init"); }
void heap_reset(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] heap_reset"); }
void framebuffer_bytes(uint8_t*, CpuContext* ctx) {
    ZRV_PENDING("[pendente] framebuffer_bytes");
    return_u32_sign_extended(ctx, (kernel_layout::kBssEnd + 63u) & ~63u);
}

// No marks are kept.
void prof_mark(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] prof_mark"); }
void prof_frame_flip(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] prof_frame_flip"); }
void call_prof_mark(uint8_t* rdram, CpuContext* ctx, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    prof_mark(rdram, ctx);
}

// No transfer is started without the loader: the relay only waits on its queue.
void dma_done_thread(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] dma_done_thread");
    os_create_queue(rdram, ctx, kernel_layout::kDmaReplyQueue.record, kernel_layout::kDmaReplyQueue.buffer,
                    kernel_layout::kDmaReplyQueue.slots);
    for (;;) os_recv(rdram, ctx, kernel_layout::kDmaReplyQueue.record, 0, kBlock);
}

// Pads stay as the zeroed memory left them: no player input.
void input_block_bind(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] input_block_bind"); }
void start_pad_read(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] start_pad_read"); }
void read_and_map_pads(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] read_and_map_pads"); }
void apply_input_snapshot(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] apply_input_snapshot"); }
// The clock stays where it is.
void update_frame_clock(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] update_frame_clock"); }

namespace {
const GameFunction kKernelPendingFunctions[] = {
    {kernel_layout::kDmaDoneThread.entry, dma_done_thread},
};
}  // namespace

FunctionList kernel_pending_functions() { return kKernelPendingFunctions; }

}  // namespace zrv::game
