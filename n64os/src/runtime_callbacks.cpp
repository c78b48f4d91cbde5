/*
 * Holds the host's callback groups in file-level state and hands them out by reference. Until
 * set_callbacks runs, the members are null, so users check a member before calling it.
 */
#include "n64os/src/runtime_callbacks.h"

#include "n64os/src/error_report.h"

namespace n64os {

namespace {
RspTaskCallbacks rsp_group;
RendererCallbacks renderer_group;
AudioCallbacks audio_group;
InputCallbacks input_group;
EventsCallbacks events_group;
}  // namespace

void set_callbacks(const RspTaskCallbacks& rsp, const RendererCallbacks& renderer, const AudioCallbacks& audio,
                   const InputCallbacks& input, const GfxCallbacks&, const EventsCallbacks& events,
                   const ErrorCallbacks& error, const ThreadsCallbacks& threads) {
    // Each group is copied, so the caller's structs may go away afterwards, but the functions they
    // point to must stay valid.
    rsp_group = rsp;
    renderer_group = renderer;
    audio_group = audio;
    input_group = input;
    events_group = events;
    set_threads_callbacks(threads);
    set_message_box_callback(error.message_box);
}

const RendererCallbacks& renderer_callbacks() { return renderer_group; }
const AudioCallbacks& audio_callbacks() { return audio_group; }
const InputCallbacks& input_callbacks() { return input_group; }
const EventsCallbacks& events_callbacks() { return events_group; }

// Replaces the RSP pair alone; a later set_callbacks overwrites it.
void set_rsp_task_callbacks(const RspTaskCallbacks& rsp) { rsp_group = rsp; }

void rsp_init() {
    if (rsp_group.init) rsp_group.init();
}

bool rsp_run_task(uint8_t* rdram, const recomp::OSTask* task) {
    // A missing hook and a failed task both give false, so callers cannot tell them apart.
    return rsp_group.run_task ? rsp_group.run_task(rdram, task) : false;
}

}  // namespace n64os
