/*
 * Records which message-queue call each game thread is in, so that a report can show who is
 * blocked, on what and for how long. The receive and send wrappers mark the calling thread's slot,
 * run the real call and clear the mark. A thread claims its slot at its first call and keeps the
 * index in thread-local storage. The slot fields are atomics because the report reads them while
 * other threads write.
 */
#include "shell/queue_call_tracking.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "n64os/src/host/host_os.h"
#include "n64os/src/replacements/os_replacements.h"

namespace zrv::shell {

QueueCallSlot queue_call_slots[kQueueCallSlots];
std::atomic<uint32_t> queue_call_threads{0};
int32_t skip_next_receive = 0;

namespace {

// Call totals as of the last report, from which the next one prints the increase.
uint64_t queue_call_reported[kQueueCallSlots];
thread_local int32_t queue_call_slot_index = -1;

int64_t monotonic_ms() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<int64_t>(static_cast<double>(ns.count()) / 1e6);
}

// Folds the four bytes of the id, lowest first, into a 64-bit FNV-1a hash and keeps its low 32
// bits. The tag labels a thread in the report and need not be unique.
uint32_t thread_tag_of(uint32_t thread_id) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < 4; i++) {
        hash ^= (thread_id >> (8 * i)) & 0xFF;
        hash *= 0x100000001b3ull;
    }
    return static_cast<uint32_t>(hash);
}

QueueCallSlot& own_slot() {
    if (queue_call_slot_index < 0) {
        const uint32_t taken = queue_call_threads.fetch_add(1);
        // Once the slots run out, later threads share the last one and overwrite each other's
        // entries there. The thread counter itself keeps growing, so the report limits it in the
        // same way.
        queue_call_slot_index = static_cast<int32_t>(std::min<uint32_t>(taken, kQueueCallSlots - 1));
        queue_call_slots[queue_call_slot_index].thread_tag.exchange(thread_tag_of(n64os::host::current_thread_id()));
    }
    return queue_call_slots[queue_call_slot_index];
}

const char* state_name(uint8_t state) {
    if (state == kQueueCallReceiving) return "RECV";
    if (state == kQueueCallSending) return "SEND";
    return "(fora)";
}

}  // namespace

void queue_call_enter(uint8_t state, uint32_t queue, uint32_t flags) {
    QueueCallSlot& slot = own_slot();
    slot.queue.exchange(queue);
    slot.flags.exchange(flags);
    slot.enter_ms.exchange(monotonic_ms());
    // The state is set last, so a reader that sees a thread inside a call finds that call's queue,
    // flags and start time already stored.
    slot.state.exchange(state);
}

void queue_call_leave() {
    QueueCallSlot& slot = own_slot();
    // Only the state is cleared. Queue and flags keep the last call's values, which the report
    // still prints for a thread outside any call.
    slot.state.exchange(0);
    slot.calls.fetch_add(1);
}

void osRecvMesg(uint8_t* rdram, recomp::CpuContext* ctx) {
    // A one-shot skip: this receive returns 0 at once, without touching the queue or being
    // counted, and the flag is reset for the next.
    if (skip_next_receive) {
        skip_next_receive = 0;
        ctx->r2 = 0;
        return;
    }
    // Marked before the real call, which may block; while it does, the slot shows the thread as
    // receiving.
    queue_call_enter(kQueueCallReceiving, static_cast<uint32_t>(ctx->r4), static_cast<uint32_t>(ctx->r6));
    n64os::osRecvMesg_recomp(rdram, ctx);
    queue_call_leave();
}

void osSendMesg(uint8_t* rdram, recomp::CpuContext* ctx) {
    queue_call_enter(kQueueCallSending, static_cast<uint32_t>(ctx->r4), static_cast<uint32_t>(ctx->r6));
    n64os::osSendMesg_recomp(rdram, ctx);
    queue_call_leave();
}

void blocked_threads_report() {
    const int64_t now = monotonic_ms();
    const int n = static_cast<int>(std::min<uint32_t>(queue_call_threads.load(), kQueueCallSlots));
    std::printf("[blk] threads do jogo com chamadas de fila (%d):\n", n);
    for (int i = 0; i < n; i++) {
        const QueueCallSlot& slot = queue_call_slots[i];
        const uint8_t state = slot.state.load();
        std::string blocked;
        if (state != 0) {
            char seconds[64];
            // With a start 2500 ms ago this prints "2.500000".
            std::snprintf(seconds, sizeof seconds, "%f", static_cast<double>(now - slot.enter_ms.load()) / 1000.0);
            blocked = std::string(" bloqueado ha ") + seconds + "s";
        }
        const uint64_t calls = slot.calls.load();
        std::printf("[blk]   t%02d tid=%08X %s q=%08X flags=%u%s  chamadas=%llu (+%llu)\n", i, slot.thread_tag.load(),
                    state_name(state), slot.queue.load(), slot.flags.load(), blocked.c_str(),
                    static_cast<unsigned long long>(calls), static_cast<unsigned long long>(calls - queue_call_reported[i]));
        // With 120 calls at the last report and 150 now, the line shows "(+30)". Calls are counted
        // on leaving, so a thread stuck since the last report shows "(+0)".
        queue_call_reported[i] = calls;
    }
    std::fflush(stdout);
}

}  // namespace zrv::shell
