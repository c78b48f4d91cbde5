// The bodies of the VI, SP Task and Gfx threads.
#include <chrono>
#include <cstdio>
#include <memory>

#include "common/game_run.h"
#include "n64os/src/console_time.h"
#include "n64os/src/error_report.h"
#include "n64os/src/events_state.h"
#include "n64os/src/renderer/renderer_context.h"
#include "n64os/src/runtime_callbacks.h"
#include "n64os/src/threads.h"

namespace n64os::events_detail {

namespace {
constexpr int kPriorityAboveNormal = 2;
constexpr int kPriorityTimeCritical = 4;
// Frame buffers of the placeholder frames shown before the game starts, alternately.
constexpr uint32_t kStartupFramebuffers[2] = {0x80700000u, 0x80725800u};
constexpr uint32_t kStartupControl = 0x311E;
}  // namespace

void task_thread_func(moodycamel::LightweightSemaphore* ready) {
    set_native_thread_name("SP Task Thread");
    set_native_thread_priority(kPriorityAboveNormal);
    EventsState& s = state();
    ready->signal();
    for (;;) {
        const recomp::OSTask* task = nullptr;
        s.sp_tasks.wait_dequeue(task);
        if (task == nullptr) return;
        if (!rsp_run_task(s.rdram, task)) {
            std::fprintf(stderr, "Failed to execute task type: %u\n", task->type);
            quick_exit("n64os/src/event_threads.cpp", 293, "task_thread_func", 1);
        }
        std::lock_guard lock(s.mutex);
        send_event_locked(s.sp, MessageSource::SP);
    }
}

void gfx_thread_func(renderer::WindowHandle window, moodycamel::LightweightSemaphore* ready) {
    set_native_thread_name("Gfx Thread");
    set_native_thread_priority(kPriorityAboveNormal);
    EventsState& s = state();
    renderer::GraphicsConfig applied = renderer::get_graphics_config();

    std::unique_ptr<renderer::RendererContext> context;
    renderer::create_render_context(context, s.rdram, window, static_cast<uint8_t>(applied.options[0]));
    s.chosen_api.store(context ? context->get_chosen_api() : 0);
    if (!context || !context->valid()) {
        // A host that created nothing counts as a set-up failure without a text of its own.
        s.setup_result.store(context ? context->get_setup_result() : 0xFFFFFFFFu);
        ready->signal();
        return;
    }
    if (auto init = events_callbacks().gfx_init_callback) init();
    rsp_init();
    ready->signal();

    // The thread sleeps until an action comes: every retrace brings a screen update, and the run's end
    // (game_exited set) comes as an action of its own.
    for (;;) {
        GfxAction action;
        s.gfx_actions.wait_dequeue(action);
        s.gfx_wakeups.fetch_add(1);
        if (std::holds_alternative<RunEndAction>(action)) break;
        if (auto* task = std::get_if<SpTaskAction>(&action)) {
            {
                std::lock_guard lock(s.mutex);
                send_event_locked(s.sp, MessageSource::SP);
            }
            context->send_dl(task->task);
            std::lock_guard lock(s.mutex);
            send_event_locked(s.dp, MessageSource::DP);
        } else if (auto* update = std::get_if<ScreenUpdateAction>(&action)) {
            s.last_screen_update = update->snapshot;
            context->update_screen();
            s.display_framerate.store(context->get_display_framerate());
            s.resolution_scale.store(context->get_resolution_scale());
        } else if (std::holds_alternative<UpdateConfigAction>(action)) {
            renderer::GraphicsConfig next = renderer::get_graphics_config();
            if (context->update_config(applied, next)) applied = next;
        } else if (auto* dummy = std::get_if<DummyWorkloadAction>(&action)) {
            context->send_dummy_workload(dummy->framebuffer);
        }
    }
    context->shutdown();
}

void vi_thread_func() {
    set_native_thread_name("VI Thread");
    set_native_thread_priority(kPriorityTimeCritical);
    EventsState& s = state();
    uint64_t total_vis = 0;         // number of the next retrace, counted from the start time
    uint32_t remaining_retraces = 1;
    int startup_toggle = 0;
    ViRegisterSnapshot current_snapshot{};

    while (!recomp::game_exited.load()) {
        // The schedule is absolute (start + n / 60 s), so the rate never drifts; after a stall the
        // count jumps ahead instead of replaying missed retraces, and a target far ahead (a clock
        // jump) is not waited for.
        const TimePoint target = get_start() + std::chrono::microseconds(total_vis * 1000000 / 60);
        const TimePoint now = Clock::now();
        if (target > now && target - now < std::chrono::seconds(2)) sleep_until(target);
        total_vis = time_since_start() * 60 / 1000000000 + 1;

        if (!recomp::is_game_started()) {
            const uint32_t framebuffer = kStartupFramebuffers[startup_toggle];
            startup_toggle ^= 1;
            {
                std::lock_guard lock(s.mutex);
                ViState& next = s.next_vi();
                next.mode = startup_vi_mode();
                next.control = kStartupControl;
                next.framebuffer = framebuffer;
            }
            s.gfx_actions.enqueue(DummyWorkloadAction{framebuffer});
        }

        s.gfx_actions.enqueue(ScreenUpdateAction{current_snapshot});

        {
            std::lock_guard lock(s.mutex);
            if (s.next_vi().mode != nullptr) {
                current_snapshot = vi_snapshot(s.next_vi());
                s.vi_current ^= 1;
                s.next_vi() = s.current_vi();
            }
        }

        if (recomp::is_game_started()) {
            std::lock_guard lock(s.mutex);
            if (--remaining_retraces == 0) {
                const ViState& current = s.current_vi();
                send_event_locked({current.mq, current.msg}, MessageSource::VI);
                remaining_retraces = current.retrace_count;
            }
            send_event_locked(s.ai, MessageSource::AI);
        }

        if (auto vi_callback = events_callbacks().vi_callback) vi_callback();
    }
}

}  // namespace n64os::events_detail
