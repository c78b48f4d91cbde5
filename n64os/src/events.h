#pragma once
// Hardware events as host threads: the VI Thread paces retraces at 60 Hz and applies the VI state the
// game set since the last one; the SP Task Thread runs RSP tasks; the Gfx Thread owns the renderer
// context. Each turns its event into a message on the queue the game registered. The setters here
// are the back ends of the console's event and VI calls.
#include <cstdint>

#include "n64os/src/renderer/window_handle.h"
#include "n64os/src/vi_state.h"

namespace n64os {

// The console's event numbers that the runtime delivers.
constexpr uint32_t kEventSp = 4;
constexpr uint32_t kEventSi = 5;
constexpr uint32_t kEventAi = 6;
constexpr uint32_t kEventDp = 9;

// Starts the Gfx and SP Task threads, waits until both are ready, then the VI Thread. A renderer
// that fails to set up is reported and ends the start with std::runtime_error.
void init_events(uint8_t* rdram, renderer::WindowHandle window);
// Joins the Gfx Thread, the VI Thread and the SP Task Thread (their loops end once the run has ended,
// recomp::end_game_run).
void stop_event_threads();
// The run's end for the Gfx Thread, which sleeps until an action comes: an action that ends its loop
// once the ones before it are done. game_exited is set before.
void wake_gfx_thread_for_run_end();
// How many actions the Gfx Thread has taken: one wake-up each, run-end wake-ups included.
uint64_t gfx_thread_wakeups();

// osSetEventMesg: events 4 (SP), 5 (SI), 6 (AI) and 9 (DP); any other number is ignored.
void set_event_message(uint32_t event, uint32_t mq, uint32_t msg);

// The VI calls write the next VI state, which the VI Thread applies at the next retrace.
void vi_set_event(uint32_t mq, uint32_t msg, uint32_t retrace_count);
void vi_swap_buffer(uint32_t framebuffer);
void vi_set_mode(uint8_t* rdram, uint32_t mode);
void vi_black(bool black);
void vi_set_special_features(uint32_t features);
uint32_t vi_get_current_framebuffer();

// The last screen update passed to the renderer; read by the renderer on the Gfx Thread.
const ViRegisterSnapshot* get_vi_state();
// What the renderer reported after its last screen update.
uint32_t get_display_framerate();
float get_resolution_scale();
// Asks the Gfx Thread to hand the current renderer settings to the renderer.
void update_renderer_config();

// osSpTaskStartGo: graphics tasks (type 1) go to the Gfx Thread, every other type to the SP Task Thread.
void submit_rsp_task(uint8_t* rdram, uint32_t task);

// The SI-done message of the controller operations.
void send_si_message();

}  // namespace n64os
