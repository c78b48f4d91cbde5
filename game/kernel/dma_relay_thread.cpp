/*
 * Runs an endless loop that turns each message on the reply queue into one token on the PI DMA
 * queue. The completed count is raised before the token is sent, so a thread woken by the token
 * already sees the new count.
 */
#include "game/kernel/dma_relay_thread.h"

#include "game/kernel/profiler.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "n64os/src/replacements/os_replacements.h"
#include "shell/queue_call_tracking.h"

namespace zrv::game {

using namespace rom_dma;
using recomp::load_u32;
using recomp::store_u32;

void dma_done_thread(uint8_t* rdram, CpuContext* ctx) {
    GameStackFrame frame(ctx, outgoing_area_size(5) + 8);
    const uint32_t message = frame.at(outgoing_area_size(5));
    set_arg(rdram, ctx, 0, kReplyQueue);
    set_arg(rdram, ctx, 1, kReplyQueueBuffer);
    set_arg(rdram, ctx, 2, kQueueSlots);
    n64os::osCreateMesgQueue_recomp(rdram, ctx);
    for (;;) {
        set_arg(rdram, ctx, 0, kReplyQueue);
        set_arg(rdram, ctx, 1, message);
        set_arg(rdram, ctx, 2, 1);
        // Argument 2 is 1, the blocking mode of the libultra queue calls, so the thread sleeps
        // here until a message comes. Its content is not looked at.
        shell::osRecvMesg(rdram, ctx);
        const uint32_t completed = load_u32(rdram, kCompletedCount) + 1;
        store_u32(rdram, kCompletedCount, completed);
        // The mark is made only when no issued transfer is outstanding, for example 5 completed of
        // 5 issued.
        if (completed == load_u32(rdram, kIssuedCount)) call_prof_mark(rdram, ctx, 0, 0, 0, 0, kDmaMarkDoneLabel);
        set_arg(rdram, ctx, 0, kPiDmaQueue);
        set_arg(rdram, ctx, 1, kEventMesgToken);
        set_arg(rdram, ctx, 2, 1);
        shell::osSendMesg(rdram, ctx);
    }
}

namespace {
const GameFunction kDmaRelayFunctions[] = {
    {kDmaDoneThreadEntry, dma_done_thread},
};
}  // namespace

FunctionList dma_relay_functions() { return kDmaRelayFunctions; }

}  // namespace zrv::game
