#pragma once
// The one path from host threads (VI, timer, SP task and Gfx threads, PI DMA, the host's event senders)
// into game message queues: a lock-free multi-producer queue that game threads drain before each queue
// operation and that the idle loop waits on. Each message carries its source; when the target queue is
// full at delivery, the source's keep-when-full flag decides whether it is tried again later or dropped.
#include <array>
#include <cstdint>

namespace n64os {

enum class MessageSource : uint8_t { Timer = 0, SP = 1, SI = 2, AI = 3, VI = 4, PI = 5, DP = 6 };
constexpr int kMessageSourceCount = 7;

struct QueuedMessage {
    uint32_t mq = 0;   // target queue; 0 discards the message
    uint32_t msg = 0;
    uint8_t jam = 0;   // 1: in front
    uint8_t requeue_if_blocked = 0;  // 1: kept and retried while the queue is full
};

// Keep-when-full flags in source order (timer, SP, SI, AI, VI, PI, DP), from the runtime start.
void set_message_source_flags(const std::array<uint8_t, kMessageSourceCount>& flags);

// Any host thread; never blocks.
void enqueue_external_message(uint32_t mq, uint32_t msg, bool jam, MessageSource source);
// Queues a message as it stands (send_message from a host thread, kept messages going back).
void enqueue_external_message(const QueuedMessage& message);

// Delivery attempts that found a kept message's queue still full, since the process started.
uint64_t held_back_attempts();

// On the running game thread: delivers every pending message without blocking.
void dequeue_external_messages(uint8_t* rdram);
// Idle loop: blocks until one message is pending and delivers it.
void wait_for_external_message(uint8_t* rdram);

}  // namespace n64os
