// Thread lists: chains of records through `next`, ordered by descending priority, whose head is one
// 32-bit word. The running queue's head word is a runtime variable; every other list's head is a
// word in game memory (a message queue's receive or send list), named by its game address.
#include <cstdint>

#include "n64os/src/threads.h"

namespace n64os {

namespace {

// Only the running game thread (or the host thread starting the first one) touches it.
uint32_t running_queue_head = 0;

uint32_t head_of(uint8_t* rdram, uint32_t list) {
    return list == kRunningQueue ? running_queue_head : recomp::load_u32(rdram, list);
}

void set_head(uint8_t* rdram, uint32_t list, uint32_t t) {
    if (list == kRunningQueue) {
        running_queue_head = t;
    } else {
        recomp::store_u32(rdram, list, t);
    }
}

}  // namespace

void thread_queue_insert(uint8_t* rdram, uint32_t list, uint32_t t) {
    const ThreadRecord thread(rdram, t);
    const int32_t priority = thread.priority();
    uint32_t prev = 0;
    uint32_t cur = head_of(rdram, list);
    // Past every strictly higher priority: a new thread goes ahead of its equals.
    while (cur != 0 && ThreadRecord(rdram, cur).priority() > priority) {
        prev = cur;
        cur = ThreadRecord(rdram, cur).next();
    }
    thread.set_next(cur);
    if (prev == 0) {
        set_head(rdram, list, t);
    } else {
        ThreadRecord(rdram, prev).set_next(t);
    }
    thread.set_queue(list);
}

uint32_t thread_queue_pop(uint8_t* rdram, uint32_t list) {
    const uint32_t t = head_of(rdram, list);
    const ThreadRecord thread(rdram, t);
    set_head(rdram, list, thread.next());
    thread.set_queue(0);
    return t;
}

bool thread_queue_remove(uint8_t* rdram, uint32_t list, uint32_t t) {
    if (list == 0) return false;
    uint32_t prev = 0;
    uint32_t cur = head_of(rdram, list);
    while (cur != 0 && cur != t) {
        prev = cur;
        cur = ThreadRecord(rdram, cur).next();
    }
    if (cur == 0) return false;
    const uint32_t next = ThreadRecord(rdram, t).next();
    if (prev == 0) {
        set_head(rdram, list, next);
    } else {
        ThreadRecord(rdram, prev).set_next(next);
    }
    return true;
}

bool thread_queue_empty(uint8_t* rdram, uint32_t list) { return head_of(rdram, list) == 0; }

uint32_t thread_queue_peek(uint8_t* rdram, uint32_t list) { return head_of(rdram, list); }

}  // namespace n64os
