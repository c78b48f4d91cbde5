// Game threads and their scheduling: creation, start, stop, destruction, priorities, hand-over and
// pre-emption, the host body of a game thread and the idle loop.
#include "n64os/src/threads.h"

#include <stdexcept>
#include <system_error>

#include "common/cpu_context.h"
#include "common/game_run.h"
#include "n64os/src/external_messages.h"

namespace n64os {

namespace {

thread_local uint32_t this_thread = 0;
thread_local bool on_game_thread = false;

constexpr uint16_t kStarted = 1;
constexpr int kHostPriorityAboveNormal = 2;

[[noreturn]] void no_threads_left() { throw std::runtime_error("No threads left to run!\n"); }

// Thread-local reads cost a library call on some hosts (emulated TLS), so each operation reads the
// calling thread's record once and passes it down.

// Pops the head of the running queue and lets it run; the caller decides whether to wait.
void release_next_thread(uint8_t* rdram) {
    if (thread_queue_empty(rdram, kRunningQueue)) no_threads_left();
    const uint32_t next = thread_queue_pop(rdram, kRunningQueue);
    ThreadRecord(rdram, next).context()->running.signal();
}

void wait_until_resumed(uint8_t* rdram, uint32_t self, UltraThreadContext* context) {
    context->running.wait();
    if (ThreadRecord(rdram, self).context() != context) throw thread_terminated();
}

// The caller `self` gives way to `head`, which was at the front of the running queue: the caller
// goes back into the running queue ahead of its equals.
void yield_to(uint8_t* rdram, uint32_t self, uint32_t head) {
    thread_queue_pop(rdram, kRunningQueue);
    schedule_running_thread(rdram, self);
    UltraThreadContext* own = ThreadRecord(rdram, self).context();
    ThreadRecord(rdram, head).context()->running.signal();
    wait_until_resumed(rdram, self, own);
}

// Switches to the head of the running queue when it outranks `self`. A host thread with no record
// of its own (the one that ran preinit, whose sends go direct) has nothing to pre-empt.
void preempt_if_outranked(uint8_t* rdram, uint32_t self) {
    if (self == 0 || thread_queue_empty(rdram, kRunningQueue)) return;
    const uint32_t head = thread_queue_peek(rdram, kRunningQueue);
    if (ThreadRecord(rdram, head).priority() > ThreadRecord(rdram, self).priority()) yield_to(rdram, self, head);
}

void game_thread_func(uint8_t* rdram, uint32_t t, uint32_t entry, uint32_t arg, UltraThreadContext* context) {
    this_thread = t;
    on_game_thread = true;
    const ThreadRecord thread(rdram, t);
    set_native_thread_name(get_game_thread_name(rdram, t));
    set_native_thread_priority(kHostPriorityAboveNormal);
    context->initialized.signal();

    try {
        wait_until_resumed(rdram, t, context);
    } catch (const thread_terminated&) {
    }
    if (thread.context() == context) {
        try {
            recomp::run_game_entry(rdram, entry, recomp::sign_extend(thread.sp()), recomp::sign_extend(arg));
        } catch (const thread_terminated&) {
        }
    }
    // Ended normally or destroyed itself: hand over without waiting. A thread destroyed by another
    // never ran again and hands over nothing.
    if (thread.context() == context) {
        thread.set_context(nullptr);
        release_next_thread(rdram);
    }
    queue_for_cleaning(context);
}

}  // namespace

uint32_t get_current_thread() { return this_thread; }
bool is_game_thread() { return on_game_thread; }
void set_main_thread() { on_game_thread = true; }

void osCreateThread(uint8_t* rdram, uint32_t t, int32_t id, uint32_t entry, uint32_t arg, uint32_t sp, int32_t priority) {
    const ThreadRecord thread(rdram, t);
    thread.set_next(0);
    thread.set_queue(0);
    thread.set_priority(priority);
    thread.set_id(id);
    thread.set_state(0);
    thread.set_sp(sp - 16);

    auto* context = new UltraThreadContext();
    thread.set_context(context);
    // std::thread reports a host that cannot create a thread as std::system_error.
    context->host_thread = std::thread(game_thread_func, rdram, t, entry, arg, context);
    context->initialized.wait();
}

void osStartThread(uint8_t* rdram, uint32_t t) {
    const ThreadRecord thread(rdram, t);
    if (this_thread == 0) {
        // A host thread starting the first game thread while none runs: resume it directly.
        thread.set_state(kStarted);
        thread.context()->running.signal();
        return;
    }
    schedule_running_thread(rdram, t);
    check_running_queue(rdram);
}

void osStopThread(uint8_t* rdram, uint32_t t) {
    if (t == 0 || t == this_thread) run_next_thread_and_wait(rdram);
    // Stopping another thread is left alone: the game never relies on it.
}

void osDestroyThread(uint8_t* rdram, uint32_t t) {
    if (t == 0 || t == this_thread) throw thread_terminated();
    const ThreadRecord thread(rdram, t);
    if (thread.state() != 0) thread_queue_remove(rdram, thread.queue(), t);
    UltraThreadContext* context = thread.context();
    if (context == nullptr) return;
    thread.set_context(nullptr);
    // Its host thread wakes, finds its context gone and unwinds without running game code.
    context->running.signal();
}

void osSetThreadPri(uint8_t* rdram, uint32_t t, int32_t priority) {
    const uint32_t self = this_thread;
    if (t == 0) t = self;
    const ThreadRecord thread(rdram, t);
    if (thread.priority() == priority) return;
    thread.set_priority(priority);
    if (t != self && thread.state() != 0) {
        // Re-insert only a thread that really stood in its list: a stopped thread keeps its state and a
        // destroyed one its old list identifier, and linking either back in would corrupt the lists.
        const uint32_t list = thread.queue();
        if (thread_queue_remove(rdram, list, t)) thread_queue_insert(rdram, list, t);
    }
    preempt_if_outranked(rdram, self);
}

int32_t osGetThreadPri(uint8_t* rdram, uint32_t t) {
    if (t == 0) t = this_thread;
    return ThreadRecord(rdram, t).priority();
}

void run_next_thread_and_wait(uint8_t* rdram) { run_next_thread_and_wait(rdram, this_thread); }

void run_next_thread_and_wait(uint8_t* rdram, uint32_t self) {
    UltraThreadContext* own = ThreadRecord(rdram, self).context();
    release_next_thread(rdram);
    wait_until_resumed(rdram, self, own);
}

void resume_thread_and_wait(uint8_t* rdram, uint32_t t) {
    const uint32_t self = this_thread;
    UltraThreadContext* own = ThreadRecord(rdram, self).context();
    ThreadRecord(rdram, t).context()->running.signal();
    wait_until_resumed(rdram, self, own);
}

void wait_for_resumed(uint8_t* rdram, UltraThreadContext* context) { wait_until_resumed(rdram, this_thread, context); }

void schedule_running_thread(uint8_t* rdram, uint32_t t) {
    thread_queue_insert(rdram, kRunningQueue, t);
    ThreadRecord(rdram, t).set_state(kStarted);
}

void check_running_queue(uint8_t* rdram) { preempt_if_outranked(rdram, this_thread); }

void check_running_queue(uint8_t* rdram, uint32_t self) { preempt_if_outranked(rdram, self); }

void idle_loop(uint8_t* rdram) {
    const uint32_t self = this_thread;
    for (;;) {
        wait_for_external_message(rdram);
        preempt_if_outranked(rdram, self);
    }
}

}  // namespace n64os
