#include "n64os/src/timers.h"

#include <chrono>
#include <thread>
#include <variant>

#include "n64os/src/concurrent_queue.h"
#include "n64os/src/console_time.h"
#include "n64os/src/external_messages.h"
#include "n64os/src/threads.h"
#include "n64os/src/timer_set.h"

namespace n64os {

namespace {

struct AddTimerAction {
    uint32_t timer;
};
struct RemoveTimerAction {
    uint32_t timer;
};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction>;

// Lives for the whole process: the Timer Thread may still wait on it while the process ends.
moodycamel::BlockingConcurrentQueue<TimerAction>& timer_requests() {
    static auto* q = new moodycamel::BlockingConcurrentQueue<TimerAction>(192);
    return *q;
}

constexpr int kPriorityHighest = 3;

void apply_request(uint8_t* rdram, TimerSet& active, const TimerAction& action) {
    if (auto* add = std::get_if<AddTimerAction>(&action)) {
        active.insert(add->timer, OSTimerRecord(rdram, add->timer).value());
    } else if (auto* remove = std::get_if<RemoveTimerAction>(&action)) {
        active.remove(remove->timer);
    }
}

void fire(uint8_t* rdram, TimerSet& active, const ArmedTimer& t) {
    OSTimerRecord record(rdram, t.addr);
    enqueue_external_message(record.mq(), record.msg(), false, MessageSource::Timer);
    const uint64_t interval = record.interval();
    if (interval != 0) {
        // Re-armed from the firing time, so a periodic timer drifts by the firing latency.
        const uint64_t due = osGetTime() + interval;
        record.set_value(due);
        active.insert(t.addr, due);
    }
}

void timer_thread_func(uint8_t* rdram) {
    set_native_thread_name("Timer Thread");
    set_native_thread_priority(kPriorityHighest);
    auto& requests = timer_requests();
    TimerSet active;
    TimerAction action;
    for (;;) {
        while (requests.try_dequeue(action)) apply_request(rdram, active, action);
        while (active.empty()) {
            requests.wait_dequeue(action);
            apply_request(rdram, active, action);
        }
        const ArmedTimer first = *active.pop_first();
        const auto wait = ticks_to_time_point(first.due) - Clock::now();
        if (wait >= std::chrono::microseconds(1)) {
            // Whole milliseconds, truncated: a timer may fire up to 1 ms early, never late on our part.
            const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(wait);
            if (requests.wait_dequeue_timed(action, timeout)) {
                // A new request may concern an earlier timer (or this one): look at the set again.
                active.insert(first.addr, first.due);
                apply_request(rdram, active, action);
                continue;
            }
        }
        fire(rdram, active, first);
    }
}

}  // namespace

int32_t osSetTimer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg) {
    const uint64_t now = osGetTime();
    OSTimerRecord record(rdram, timer);
    record.set_interval(interval);
    record.set_value(now + (countdown != 0 ? countdown : interval));
    record.set_mq(mq);
    record.set_msg(msg);
    timer_requests().enqueue(AddTimerAction{timer});
    return 0;
}

void init_timers(uint8_t* rdram) { std::thread(timer_thread_func, rdram).detach(); }

}  // namespace n64os
