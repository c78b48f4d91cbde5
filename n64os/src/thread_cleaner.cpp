// The thread cleaner: joins the host threads of ended game threads and frees their contexts, so a
// game thread never has to join itself.
#include <chrono>
#include <thread>

#include "common/game_run.h"
#include "n64os/src/threads.h"

namespace n64os {

namespace {

// Both live for the whole process (host threads may still hand contexts over while it ends), so
// they are never destroyed.
moodycamel::BlockingConcurrentQueue<UltraThreadContext*>& cleaner_queue() {
    static auto* queue = new moodycamel::BlockingConcurrentQueue<UltraThreadContext*>(192);
    return *queue;
}
std::thread* cleaner_thread = nullptr;

}  // namespace

void queue_for_cleaning(UltraThreadContext* context) { cleaner_queue().enqueue(context); }

void thread_cleaner_func() {
    while (!recomp::game_exited.load()) {
        UltraThreadContext* context = nullptr;
        if (!cleaner_queue().wait_dequeue_timed(context, std::chrono::milliseconds(10))) continue;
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
