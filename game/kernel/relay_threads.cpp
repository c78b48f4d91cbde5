/*
 * Receives console events on dedicated threads and passes them on to the queues and counters that
 * the rest of the game waits on. `start_system_threads` creates the shared queues first and then
 * the threads, because a relay sends to its target queue without creating it. The SP and DP relays
 * each own a private queue and forward to a done queue, which the wait functions drain. The
 * retrace, reset and fault threads follow the same pattern: create a queue, bind an event to it,
 * then block in an endless loop. They act on the wake-up itself and do not inspect the message
 * received.
 */
#include "game/kernel/controller_thread.h"
#include "game/kernel/fault_report.h"
#include "game/kernel/kernel_layout.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/kernel_threads.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/profiler.h"
#include "game/kernel/video_modes.h"
#include "game/module_lists.h"
#include "game/render/renderer_services.h"
#include "game/sdk/sdk_system.h"
#include "game/sound/sound_services.h"
#include "n64os/src/message_queue.h"

namespace zrv::game {

using namespace kernel_layout;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// Unpacks a fixed queue description, so the record address, buffer address and slot count always
// come from the same entry.
void create_queue(uint8_t* rdram, CpuContext* ctx, const KernelQueue& q) {
    os_create_queue(rdram, ctx, q.record, q.buffer, q.slots);
}

// A relay's loop: each message on `from` gives a profiler mark and a blocking send to `to`.
[[noreturn]] void relay_events(uint8_t* rdram, CpuContext* ctx, const KernelQueue& from, uint32_t event,
                               uint32_t track, uint32_t label, const KernelQueue& to) {
    GameStackFrame frame(ctx, 8);
    const uint32_t message = frame.at(0);
    create_queue(rdram, ctx, from);
    // The queue must exist before the event is bound to it, since the event may fire at once. This
    // binding also replaces the direct one made by `create_sp_done_queue` or
    // `create_dp_done_queue`, so from here on the event reaches `to` only through this loop.
    os_set_event_mesg(rdram, ctx, event, from.record, kEventMesgToken);
    for (;;) {
        os_recv(rdram, ctx, from.record, message, kBlock);
        call_prof_mark(rdram, ctx, track, 0, 0, 0, label);
        // A full target queue makes the relay wait instead of losing a completion. The token sent
        // is a constant, not the word just received.
        os_send(rdram, ctx, to.record, kEventMesgToken, kBlock);
    }
}

}  // namespace

// Binds the SP event straight to the done queue. Run after the relay thread has started, this
// would take the event away from it and bypass the profiler mark.
void create_sp_done_queue(uint8_t* rdram, CpuContext* ctx) {
    create_queue(rdram, ctx, kSpDoneQueue);
    os_set_event_mesg(rdram, ctx, kEventSp, kSpDoneQueue.record, kEventMesgToken);
}

void create_dp_done_queue(uint8_t* rdram, CpuContext* ctx) {
    create_queue(rdram, ctx, kDpDoneQueue);
    os_set_event_mesg(rdram, ctx, kEventDp, kDpDoneQueue.record, kEventMesgToken);
}

// Message address 0 means the received token is dropped; only the wake-up matters. Each call
// consumes one completion.
void wait_sp_done(uint8_t* rdram, CpuContext* ctx) { os_recv(rdram, ctx, kSpDoneQueue.record, 0, kBlock); }
void wait_dp_done(uint8_t* rdram, CpuContext* ctx) { os_recv(rdram, ctx, kDpDoneQueue.record, 0, kBlock); }

void start_system_threads(uint8_t* rdram, CpuContext* ctx) {
    create_queue(rdram, ctx, kPiDmaQueue);
    create_sp_done_queue(rdram, ctx);
    create_dp_done_queue(rdram, ctx);
    create_queue(rdram, ctx, kRetraceQueue);
    init_rsp_signal_queue(rdram, ctx);
    // These threads come after the queue setup above: a relay that ran earlier could send to an
    // uninitialised record, or lose its event binding to the later setup calls.
    for (const KernelThread& t : {kSpEventThread, kDpEventThread, kDmaDoneThread, kPrenmiThread, kViRetraceThread}) {
        create_and_start(rdram, ctx, t);
    }
    // The controllers are set up with a queue of our own, which the serial queue then replaces.
    GameStackFrame frame(ctx, 0x28);
    const uint32_t queue = frame.at(0x10);
    const uint32_t queue_buffer = frame.at(0x10 + n64os::os_mesg_queue::kRecordSize);
    const uint32_t status_byte = frame.at(0x10 + n64os::os_mesg_queue::kRecordSize + 4);
    os_create_queue(rdram, ctx, queue, queue_buffer, 1);
    // The temporary queue is bound before the controller initialisation call, which receives it as
    // the queue to use for its serial transfers.
    os_set_event_mesg(rdram, ctx, kEventSi, queue, 1);
    os_call(rdram, ctx, library::kOsContInit, queue, status_byte, kControllerStatus);
    // The temporary queue lives in this function's stack frame, so the serial event must be moved
    // to the permanent queue before returning.
    create_queue(rdram, ctx, kSiQueue);
    os_set_event_mesg(rdram, ctx, kEventSi, kSiQueue.record, 0);
}

void sp_event_thread(uint8_t* rdram, CpuContext* ctx) {
    relay_events(rdram, ctx, kSpEventQueue, kEventSp, 3, kSpMarkLabel, kSpDoneQueue);
}

void dp_event_thread(uint8_t* rdram, CpuContext* ctx) {
    relay_events(rdram, ctx, kDpEventQueue, kEventDp, 4, kDpMarkLabel, kDpDoneQueue);
}

void vi_retrace_thread(uint8_t* rdram, CpuContext* ctx) {
    GameStackFrame frame(ctx, 8);
    const uint32_t message = frame.at(0);
    create_queue(rdram, ctx, kViEventQueue);
    // The final 1 asks for a message on every retrace.
    os_vi_set_event(rdram, ctx, kViEventQueue.record, kEventMesgToken, 1);
    for (;;) {
        os_recv(rdram, ctx, kViEventQueue.record, message, kBlock);
        // The count is raised before the sends, so a thread woken by this retrace already reads
        // the new value.
        store_u32(rdram, kViFrameCount, load_u32(rdram, kViFrameCount) + 1);
        // Retrace sends do not block: when a receiver lags and its queue is full, that tick is
        // dropped and this thread keeps its pace.
        os_send(rdram, ctx, kRetraceQueue.record, kEventMesgToken, kNoBlock);
        if (load_u32(rdram, controller_words::kRetraceForwarding) != 0) {
            os_send(rdram, ctx, controller_words::kTickQueue, controller_words::kTickRetrace, kNoBlock);
        }
        // Equal counts mean that no cartridge transfer is in flight. `alloc_dma_request` raises
        // the issued count, so with 12 issued and 11 completed the mark is skipped for this
        // retrace.
        if (load_u32(rdram, kDmaIssuedCount) == load_u32(rdram, kDmaCompletedCount)) {
            call_prof_mark(rdram, ctx, 0, 0, 0, 0, kRetraceMarkLabel);
        }
    }
}

// Sets both volumes to zero and stops the sounds before clearing the audio work area, so the
// memory is wiped only after the stop request. The arguments for `mem_zero` are set last, right
// before the call that reads them.
void silence_for_reset(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, kSfxVolume, 0);
    store_u32(rdram, kMusicVolume, 0);
    stop_all_sounds(rdram, ctx);
    set_arg(rdram, ctx, 0, kAudioWorkArea);
    set_arg(rdram, ctx, 1, kAudioWorkAreaBytes);
    mem_zero(rdram, ctx);
}

void prenmi_thread(uint8_t* rdram, CpuContext* ctx) {
    GameStackFrame frame(ctx, 8);
    const uint32_t message = frame.at(0);
    create_queue(rdram, ctx, kPrenmiQueue);
    os_set_event_mesg(rdram, ctx, kEventPreNmi, kPrenmiQueue.record, kEventMesgToken);
    for (;;) {
        os_recv(rdram, ctx, kPrenmiQueue.record, message, kBlock);
        silence_for_reset(rdram, ctx);
        // The flag is raised only after the sound is silenced, and this thread never lowers it
        // again.
        store_u32(rdram, kResetPending, 1);
        screen_blank_on(rdram, ctx);
    }
}

void fault_thread_start(uint8_t* rdram, CpuContext* ctx) { create_and_start(rdram, ctx, kFaultThread); }

void fault_thread(uint8_t* rdram, CpuContext* ctx) {
    GameStackFrame frame(ctx, 0x28);
    const uint32_t queue = frame.at(0x10);
    const uint32_t buffer = frame.at(0x10 + n64os::os_mesg_queue::kRecordSize);
    // The one-slot buffer takes 4 bytes, so the word after it receives the message.
    const uint32_t message = buffer + 4;
    os_create_queue(rdram, ctx, queue, buffer, 1);
    os_set_event_mesg(rdram, ctx, kEventCpuFault, queue, 0);
    for (;;) {
        os_recv(rdram, ctx, queue, message, kBlock);
        get_faulted_thread(rdram, ctx);
        const uint32_t thread = result_u32(ctx);
        // The event only signals that a fault happened; the thread is looked up separately. A
        // result of 0 means there is none to report, and the loop goes back to waiting.
        if (thread != 0) {
            set_arg(rdram, ctx, 0, thread);
            report_fault(rdram, ctx);
        }
    }
}

namespace {
// Pairs game addresses with their implementations. `silence_for_reset` has no entry because
// `prenmi_thread` calls it directly.
const GameFunction kRelayThreadFunctions[] = {
    {0x800005A4, create_sp_done_queue},
    {0x800005F4, wait_sp_done},
    {0x80000628, create_dp_done_queue},
    {0x80000678, wait_dp_done},
    {0x800016E8, vi_retrace_thread},
    {0x800017E0, sp_event_thread},
    {0x80001888, dp_event_thread},
    {0x800019EC, prenmi_thread},
    {0x80001A9C, start_system_threads},
    {0x8003C7A0, fault_thread},
    {0x8003C8E0, fault_thread_start},
};
}  // namespace

FunctionList relay_thread_functions() { return kRelayThreadFunctions; }

}  // namespace zrv::game
