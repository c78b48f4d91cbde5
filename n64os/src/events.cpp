/*
 * Starts the event threads and carries the game's calls to them through one shared EventsState.
 * Its mutex guards the event targets and the VI states, the SI pair is also atomic so that it can
 * be read without the lock, and work travels through queues. The VI setters change only the next
 * state, which the VI thread makes current at a retrace. init_events comes first, as it supplies
 * rdram and starts the threads that drain the queues.
 */
#include "n64os/src/events.h"

#include <stdexcept>
#include <string>

#include "common/game_memory.h"
#include "n64os/src/error_report.h"
#include "n64os/src/events_state.h"
#include "n64os/src/external_messages.h"
#include "n64os/src/renderer/renderer_context.h"

namespace n64os {

using namespace events_detail;

namespace events_detail {

// Lives for the whole process: the event threads run until the process ends, so nothing may be
// torn down under them at exit (and their std::thread objects are never joined there).
EventsState& state() {
    static auto* s = new EventsState;
    return *s;
}

// The caller holds the state's mutex, because set_event_message may rewrite the pair m refers to.
// An mq of 0 means no queue is registered, and nothing is sent.
void send_event_locked(const EventMessage& m, MessageSource source) {
    if (m.mq != 0) enqueue_external_message(m.mq, m.msg, false, source);
}

}  // namespace events_detail

namespace {

const char* const kDriversLine = "\nPlease make sure your GPU drivers and your OS are up to date.";

// The text shown for a renderer that failed to set up; empty for results without one.
std::string setup_failure_text(uint32_t result, uint32_t api) {
    using renderer::SetupResult;
    const std::string api_name = renderer::get_graphics_api_name(api);
    switch (static_cast<SetupResult>(result)) {
        case SetupResult::DynamicLibrariesNotFound:
            return "Failed to load dynamic libraries. Make sure the DLLs are next to the recomp executable.";
        case SetupResult::InvalidGraphicsAPI:
            return api_name + " is not supported on this platform. Please select a different graphics API.";
        case SetupResult::GraphicsAPINotFound:
            return "Unable to initialize " + api_name + "." + kDriversLine;
        case SetupResult::GraphicsDeviceNotFound:
            return std::string("Unable to find compatible graphics device.") + kDriversLine;
        case SetupResult::Success:
            break;
    }
    // Also reached by values outside the cases, such as the 0xFFFFFFFF stored when no renderer
    // context was created.
    return {};
}

void report_startup_error(const std::string& text) {
    message_box("An error has been encountered on startup: " + text);
}

}  // namespace

void init_events(uint8_t* rdram, renderer::WindowHandle window) {
    EventsState& s = state();
    // Set before the threads start, since both of them use it.
    s.rdram = rdram;
    moodycamel::LightweightSemaphore gfx_ready, task_ready;
    s.gfx_thread = std::thread(gfx_thread_func, window, &gfx_ready);
    s.sp_task_thread = std::thread(task_thread_func, &task_ready);
    // The semaphores live on this stack, so both threads must have signalled before the function
    // returns or throws. The Gfx thread signals on failure too, so this wait still ends.
    gfx_ready.wait();
    task_ready.wait();

    const uint32_t result = s.setup_result.load();
    // The Gfx thread stores a result here only when set-up fails. The VI thread is then never
    // started, and the other two are left for stop_event_threads to join.
    if (result != 0) {
        const std::string text = setup_failure_text(result, s.chosen_api.load());
        if (!text.empty()) report_startup_error(text);
        throw std::runtime_error("Failed to initialize the renderer");
    }
    s.vi_thread = std::thread(vi_thread_func);
}

void wake_gfx_thread_for_run_end() { state().gfx_actions.enqueue(RunEndAction{}); }

uint64_t gfx_thread_wakeups() { return state().gfx_wakeups.load(); }

// The Gfx thread leaves its loop only on the run-end action and the VI thread only once
// game_exited is set. Both must be arranged before this call, or the joins block.
void stop_event_threads() {
    EventsState& s = state();
    if (s.gfx_thread.joinable()) s.gfx_thread.join();
    if (s.vi_thread.joinable()) s.vi_thread.join();
    // A null task is the SP Task thread's signal to return.
    s.sp_tasks.enqueue(nullptr);
    if (s.sp_task_thread.joinable()) s.sp_task_thread.join();
}

void set_event_message(uint32_t event, uint32_t mq, uint32_t msg) {
    EventsState& s = state();
    std::lock_guard lock(s.mutex);
    switch (event) {
        case kEventSp: s.sp = {mq, msg}; break;
        case kEventSi:
            // The message is stored before the queue because send_si_message reads them without
            // the lock, queue first. On a first registration, a reader that sees the queue
            // therefore also sees its message.
            s.si_msg.store(msg);
            s.si_mq.store(mq);
            break;
        case kEventAi: s.ai = {mq, msg}; break;
        case kEventDp: s.dp = {mq, msg}; break;
        default: break;
    }
}

void vi_set_event(uint32_t mq, uint32_t msg, uint32_t retrace_count) {
    EventsState& s = state();
    std::lock_guard lock(s.mutex);
    ViState& next = s.next_vi();
    next.mq = mq;
    next.msg = msg;
    next.retrace_count = retrace_count;
}

void vi_swap_buffer(uint32_t framebuffer) {
    EventsState& s = state();
    std::lock_guard lock(s.mutex);
    s.next_vi().framebuffer = framebuffer;
}

void vi_set_mode(uint8_t* rdram, uint32_t mode) {
    EventsState& s = state();
    std::lock_guard lock(s.mutex);
    ViState& next = s.next_vi();
    next.mode = rdram + recomp::mem_offset(mode);
    // Control is taken afresh from the mode, which discards features applied earlier, so
    // vi_set_special_features has to follow a mode change.
    next.control = recomp::load_u32(rdram, mode + ViModeLayout::ctrl);
}

void vi_black(bool black) {
    EventsState& s = state();
    std::lock_guard lock(s.mutex);
    ViState& next = s.next_vi();
    next.flags = black ? (next.flags | kViFlagBlack) : (next.flags & ~kViFlagBlack);
}

void vi_set_special_features(uint32_t features) {
    EventsState& s = state();
    std::lock_guard lock(s.mutex);
    ViState& next = s.next_vi();
    next.control = apply_special_features(next.control, features, next.mode);
}

// Reads the current state, so a buffer given to vi_swap_buffer is not reported until a retrace has
// taken it over.
uint32_t vi_get_current_framebuffer() {
    EventsState& s = state();
    std::lock_guard lock(s.mutex);
    return s.current_vi().framebuffer;
}

// The Gfx thread fills this just before calling update_screen, so the renderer finds that update's
// registers here.
const ViRegisterSnapshot* get_vi_state() { return &state().last_screen_update; }

uint32_t get_display_framerate() { return state().display_framerate.load(); }
float get_resolution_scale() { return state().resolution_scale.load(); }

void update_renderer_config() { state().gfx_actions.enqueue(UpdateConfigAction{}); }

void submit_rsp_task(uint8_t* rdram, uint32_t task) {
    EventsState& s = state();
    const auto* record = reinterpret_cast<const recomp::OSTask*>(rdram + recomp::mem_offset(task));
    if (record->type == recomp::kTaskTypeGfx) {
        s.gfx_actions.enqueue(SpTaskAction{*record});
    } else {
        // Only a pointer into game memory is queued, so the record must stay intact until the SP
        // Task thread has run it.
        s.sp_tasks.enqueue(record);
    }
}

void send_si_message() {
    EventsState& s = state();
    // An mq of 0 means the game has not registered for SI events, so the transfer ends without a
    // message.
    const uint32_t mq = s.si_mq.load();
    if (mq != 0) enqueue_external_message(mq, s.si_msg.load(), false, MessageSource::SI);
}

}  // namespace n64os
