#pragma once
// Watching game message queues from a test's own thread: deliver what host threads queued, then take
// the messages out of one queue record.
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "n64os/src/external_messages.h"
#include "n64os/src/message_queue.h"

namespace zrv::test {

inline std::vector<uint32_t> drain_queue(uint8_t* rdram, uint32_t mq) {
    n64os::dequeue_external_messages(rdram);
    n64os::MesgQueueRecord q(rdram, mq);
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < q.valid_count(); i++) out.push_back(q.slot((q.first() + i) % q.msg_count()));
    q.set_first((q.first() + q.valid_count()) % q.msg_count());
    q.set_valid_count(0);
    return out;
}

// Polls every millisecond until `done` or the time-out; true when done.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace zrv::test
