#pragma once
// State shared by the event setters and the three event threads.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <variant>

#include "common/os_task.h"
#include "n64os/src/concurrent_queue.h"
#include "n64os/src/events.h"
#include "n64os/src/external_messages.h"
#include "n64os/src/vi_state.h"

namespace n64os::events_detail {

struct EventMessage {
    uint32_t mq = 0;  // 0: none registered
    uint32_t msg = 0;
};

// Work for the Gfx Thread, in the order of its cases.
struct SpTaskAction {
    recomp::OSTask task;
};
struct ScreenUpdateAction {
    ViRegisterSnapshot snapshot;
};
struct UpdateConfigAction {};
struct DummyWorkloadAction {
    uint32_t framebuffer;
};
// No work: wakes the thread to see that the run has ended.
struct RunEndAction {};
using GfxAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction, RunEndAction>;

struct EventsState {
    uint8_t* rdram = nullptr;

    // Guards the registrations and the next VI state. The SI pair is also read without it
    // (send_si_message), hence atomics.
    std::mutex mutex;
    EventMessage sp, ai, dp;
    std::atomic<uint32_t> si_mq{0}, si_msg{0};
    ViState vi[2];
    int vi_current = 0;  // vi[vi_current] is applied; the other one is the next state
    ViState& current_vi() { return vi[vi_current]; }
    ViState& next_vi() { return vi[vi_current ^ 1]; }

    moodycamel::BlockingConcurrentQueue<GfxAction> gfx_actions{192};
    // Task records in game memory; null ends the SP Task Thread.
    moodycamel::BlockingConcurrentQueue<const recomp::OSTask*> sp_tasks{192};

    // Written by the Gfx Thread before it reports ready.
    std::atomic<uint32_t> setup_result{0};
    std::atomic<uint32_t> chosen_api{0};
    // Published by the Gfx Thread after each screen update.
    std::atomic<uint32_t> display_framerate{0};
    std::atomic<float> resolution_scale{0.0f};
    // The snapshot of the last screen update; belongs to the Gfx Thread (and the renderer on it).
    ViRegisterSnapshot last_screen_update{};

    std::thread gfx_thread, sp_task_thread, vi_thread;
    std::atomic<uint64_t> gfx_wakeups{0};  // actions the Gfx Thread has taken, run-end wake-ups included
};

EventsState& state();

// Queues the pair (when registered) through the external queue; callers hold the mutex.
void send_event_locked(const EventMessage& m, MessageSource source);

void gfx_thread_func(renderer::WindowHandle window, moodycamel::LightweightSemaphore* ready);
void task_thread_func(moodycamel::LightweightSemaphore* ready);
void vi_thread_func();

}  // namespace n64os::events_detail
