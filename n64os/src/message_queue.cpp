// Message queues over the scheduler: sends, jams and receives of game threads, with blocking.
#include "n64os/src/message_queue.h"

#include "n64os/src/external_messages.h"
#include "n64os/src/threads.h"

namespace n64os {

namespace {

// Readies the first thread of a waiting list (one wake per message or per freed slot).
void wake_first(uint8_t* rdram, uint32_t list) {
    if (!thread_queue_empty(rdram, list)) schedule_running_thread(rdram, thread_queue_pop(rdram, list));
}

// The caller `self` waits in `list` until a thread that changes the queue readies it again.
void block_in(uint8_t* rdram, uint32_t self, uint32_t list) {
    // The thread must be in the list before it gives up control, or no wake-up could find it.
    thread_queue_insert(rdram, list, self);
    run_next_thread_and_wait(rdram, self);
}

bool put(uint8_t* rdram, uint32_t self, uint32_t mq, uint32_t msg, bool jam, bool block) {
    const MesgQueueRecord queue(rdram, mq);
    // Tested again after each wake-up, because another thread may have filled the freed slot
    // before this one runs.
    while (queue.full()) {
        if (!block) return false;
        block_in(rdram, self, queue.senders());
    }
    place_message(rdram, mq, msg, jam);
    return true;
}

bool take(uint8_t* rdram, uint32_t self, uint32_t mq, uint32_t out, bool block) {
    const MesgQueueRecord queue(rdram, mq);
    while (queue.valid_count() == 0) {
        if (!block) return false;
        block_in(rdram, self, queue.receivers());
    }
    // An out address of 0 discards the message, but it is still removed from the queue.
    if (out != 0) recomp::store_u32(rdram, out, queue.slot(queue.first()));
    // The ring wraps: with 8 slots, first goes from 7 to 0. Both fields are updated before a
    // waiting sender is readied, so that sender finds the free slot.
    queue.set_first((queue.first() + 1) % queue.msg_count());
    queue.set_valid_count(queue.valid_count() - 1);
    wake_first(rdram, queue.senders());
    return true;
}

int32_t send_or_jam(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t flag, bool jam) {
    const uint32_t self = get_current_thread();
    // Without a current game thread there is nobody to block, so flag is ignored here and 0 means
    // only that the message was handed over, not that it was delivered.
    if (self == 0 && !is_game_thread()) {
        // Host threads never touch queues; such a message is dropped when the queue is full.
        enqueue_external_message(QueuedMessage{mq, msg, static_cast<uint8_t>(jam), 0});
        return 0;
    }
    // Pending host messages are delivered first, so they take their places ahead of this one and
    // may use up the last free slot.
    dequeue_external_messages(rdram);
    const bool placed = put(rdram, self, mq, msg, jam, flag == OS_MESG_BLOCK);
    check_running_queue(rdram, self);
    return placed ? 0 : -1;
}

}  // namespace

void osCreateMesgQueue(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t count) {
    recomp::store_u32(rdram, mq + os_mesg_queue::kMtQueue, 0);
    recomp::store_u32(rdram, mq + os_mesg_queue::kFullQueue, 0);
    const MesgQueueRecord queue(rdram, mq);
    // The slots are not cleared; with a valid count of 0 their old contents are not read.
    queue.set_valid_count(0);
    queue.set_first(0);
    queue.set_msg_count(count);
    queue.set_msg(msg);
}

// Does not test for room: callers check full() first, or an unread message would be overwritten.
// The message count must not be 0, since it is the divisor.
void place_message(uint8_t* rdram, uint32_t mq, uint32_t msg, bool jam) {
    const MesgQueueRecord queue(rdram, mq);
    const int32_t count = queue.msg_count();
    int32_t slot;
    if (jam) {
        // Adding count before subtracting 1 keeps the remainder from going negative: with 8 slots
        // and first 0 the message lands in slot 7, which becomes the new first.
        slot = (queue.first() + count - 1) % count;
        queue.set_first(slot);
    } else {
        // The slot behind the last unread message: first 6 with 3 unread out of 8 gives slot 1.
        slot = (queue.first() + queue.valid_count()) % count;
    }
    queue.set_slot(slot, msg);
    queue.set_valid_count(queue.valid_count() + 1);
    wake_first(rdram, queue.receivers());
}

// Unlike send_message, this neither drains the external queue nor calls check_running_queue; it
// works on the queue alone. queue_take_message differs from recv_message in the same way.
bool queue_put_message(uint8_t* rdram, uint32_t mq, uint32_t msg, bool jam, bool block) {
    return put(rdram, get_current_thread(), mq, msg, jam, block);
}

bool queue_take_message(uint8_t* rdram, uint32_t mq, uint32_t out, bool block) {
    return take(rdram, get_current_thread(), mq, out, block);
}

int32_t send_message(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t flag) { return send_or_jam(rdram, mq, msg, flag, false); }

int32_t jam_message(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t flag) { return send_or_jam(rdram, mq, msg, flag, true); }

int32_t recv_message(uint8_t* rdram, uint32_t mq, uint32_t out, int32_t flag) {
    const uint32_t self = get_current_thread();
    // Drained before the queue is looked at, so a non-blocking receive also finds a message that a
    // host thread has just sent.
    dequeue_external_messages(rdram);
    const bool taken = take(rdram, self, mq, out, flag == OS_MESG_BLOCK);
    check_running_queue(rdram, self);
    return taken ? 0 : -1;
}

}  // namespace n64os
