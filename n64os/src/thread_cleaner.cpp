// The thread cleaner: joins the host threads of ended game threads and frees their contexts, so a
// game thread never has to join itself. It sleeps until a context comes, or the run's end.
#include <atomic>
#include <thread>

#include "n64os/src/threads.h"

namespace n64os {

namespace {

// Both live for the whole process (host threads may still hand contexts over while it ends), so
// they are never destroyed. A null context is the run's end.
moodycamel::BlockingConcurrentQueue<UltraThreadContext*>& cleaner_queue() {
    static auto* queue = new moodycamel::BlockingConcurrentQueue<UltraThreadContext*>(192);
    return *queue;
}
std::thread* cleaner_thread = nullptr;
std::atomic<uint64_t> wakeups{0};

}  // namespace

void queue_for_cleaning(UltraThreadContext* context) { cleaner_queue().enqueue(context); }

void wake_thread_cleaner_for_run_end() { cleaner_queue().enqueue(nullptr); }

uint64_t thread_cleaner_wakeups() { return wakeups.load(); }

void thread_cleaner_func() {
    for (;;) {
        UltraThreadContext* context = nullptr;
        cleaner_queue().wait_dequeue(context);
        wakeups.fetch_add(1);
        if (context == nullptr) return;  // the run's end, which comes after game_exited is set
        if (context->host_thread.joinable()) context->host_thread.join();
        delete context;
    }
}

void start_thread_cleaner() { cleaner_thread = new std::thread(thread_cleaner_func); }

void join_thread_cleaner() {
    if (cleaner_thread == nullptr) return;
    cleaner_thread->join();
    delete cleaner_thread;
    cleaner_thread = nullptr;
}

}  // namespace n64os
