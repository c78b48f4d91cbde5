#pragma once
// The game's message receive and send go through these wrappers, which record per calling thread
// which queue it uses, since when and how often, for the "[blk]" report that the run monitor prints
// when the game seems stalled. The receive wrapper also carries the 60 Hz mode's one-shot skip of a
// retrace wait.
#include <atomic>
#include <cstdint>

#include "common/cpu_context.h"

namespace zrv::shell {

constexpr int kQueueCallSlots = 64;

// One tracked thread; each field is written atomically, because the report reads them from the run
// monitor's thread while the game thread may be blocked inside a call.
struct QueueCallSlot {
    std::atomic<uint32_t> queue{0};       // game address of the queue of the last call
    std::atomic<uint32_t> flags{0};       // its blocking flag
    std::atomic<uint32_t> thread_tag{0};  // FNV-1a of the host thread id, low 32 bits
    std::atomic<uint8_t> state{0};        // 'R' inside a receive, 'S' inside a send, 0 between calls
    std::atomic<int64_t> enter_ms{0};     // monotonic milliseconds when the last call began
    std::atomic<uint64_t> calls{0};       // completed calls
};

constexpr uint8_t kQueueCallReceiving = 'R';
constexpr uint8_t kQueueCallSending = 'S';

extern QueueCallSlot queue_call_slots[kQueueCallSlots];
extern std::atomic<uint32_t> queue_call_threads;  // threads that have taken a slot
// Set by the 60 Hz frame end: the calling thread's next receive returns at once with v0 = 0.
extern int32_t skip_next_receive;

void osRecvMesg(uint8_t* rdram, recomp::CpuContext* ctx);
void osSendMesg(uint8_t* rdram, recomp::CpuContext* ctx);

// The calling thread's slot around one queue call (what the wrappers do around the runtime's call).
void queue_call_enter(uint8_t state, uint32_t queue, uint32_t flags);
void queue_call_leave();

void blocked_threads_report();

}  // namespace zrv::shell
