// The external queue: host threads' messages for game queues, drained by game threads.
#include "n64os/src/external_messages.h"

#include <atomic>
#include <vector>

#include "kit/threads/per_thread.h"
#include "n64os/src/concurrent_queue.h"
#include "n64os/src/message_queue.h"

namespace n64os {

namespace {

// Lives for the whole process: host threads may enqueue while the process ends.
moodycamel::BlockingConcurrentQueue<QueuedMessage>& external_queue() {
    static auto* queue = new moodycamel::BlockingConcurrentQueue<QueuedMessage>(192);
    return *queue;
}

// Bit n set: messages from source n wait for room instead of being dropped.
std::atomic<uint8_t> keep_when_full{0};
std::atomic<uint64_t> held_back{0};

// Delivers one message; returns false when it must be kept for a later try.
bool deliver(uint8_t* rdram, const QueuedMessage& m) {
    if (m.mq == 0) return true;
    if (!MesgQueueRecord(rdram, m.mq).full()) {
        place_message(rdram, m.mq, m.msg, m.jam != 0);
        return true;
    }
    if (m.requeue_if_blocked == 0) return true;  // dropped silently
    held_back.fetch_add(1, std::memory_order_relaxed);
    return false;
}

// Messages a drain holds back for full queues, kept from drain to drain.
struct KeptMessages {
    std::vector<QueuedMessage> messages;
};

}  // namespace

void set_message_source_flags(const std::array<uint8_t, kMessageSourceCount>& flags) {
    uint8_t bits = 0;
    for (int i = 0; i < kMessageSourceCount; i++) {
        if (flags[i] != 0) bits |= static_cast<uint8_t>(1u << i);
    }
    keep_when_full.store(bits);
}

uint64_t held_back_attempts() { return held_back.load(std::memory_order_relaxed); }

void enqueue_external_message(uint32_t mq, uint32_t msg, bool jam, MessageSource source) {
    const uint8_t keep = (keep_when_full.load() >> static_cast<unsigned>(source)) & 1u;
    enqueue_external_message(QueuedMessage{mq, msg, static_cast<uint8_t>(jam), keep});
}

void enqueue_external_message(const QueuedMessage& message) { external_queue().enqueue(message); }

void dequeue_external_messages(uint8_t* rdram) {
    // Kept messages go back only after the drain, so each is tried once per drain, behind the
    // messages that arrived meanwhile.
    QueuedMessage m;
    if (!external_queue().try_dequeue(m)) return;  // the usual case, kept off thread-local storage
    std::vector<QueuedMessage>& kept = zrv::per_thread<KeptMessages>().messages;
    do {
        if (!deliver(rdram, m)) kept.push_back(m);
    } while (external_queue().try_dequeue(m));
    for (const QueuedMessage& k : kept) external_queue().enqueue(k);
    kept.clear();
}

void wait_for_external_message(uint8_t* rdram) {
    QueuedMessage m;
    external_queue().wait_dequeue(m);
    if (deliver(rdram, m)) return;
    // Held back for a full queue. The queue is first-in first-out per producer only, so a message put
    // straight back can be taken again ahead of every other producer's messages, turn after turn,
    // and a wake-up behind it would never arrive: let everything else pending have its try first.
    dequeue_external_messages(rdram);
    external_queue().enqueue(m);
}

}  // namespace n64os
