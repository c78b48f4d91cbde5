#pragma once
// The callback set the shell hands to the runtime start: how the runtime asks its host for microcode,
// a renderer, audio, input, a window, retrace notices, error reports and thread names.
#include <array>
#include <atomic>
#include <cstdint>

#include "n64os/src/external_messages.h"
#include "n64os/src/runtime_callbacks.h"
#include "runtime/src/rsp.h"
#include "video/null_renderer.h"

namespace zrv::shell {

struct RuntimeCallbackSet {
    recomp::RspCallbacks rsp;
    n64os::RendererCallbacks renderer;
    n64os::AudioCallbacks audio;
    n64os::InputCallbacks input;
    n64os::GfxCallbacks gfx;
    n64os::EventsCallbacks events;
    n64os::ErrorCallbacks error;
    n64os::ThreadsCallbacks threads;
    // Keep-when-full flags in source order (timer, SP, SI, AI, VI, PI, DP): a full game queue keeps
    // timer, SP, SI and DP messages for later and drops AI, VI and PI messages.
    std::array<uint8_t, n64os::kMessageSourceCount> requeue_when_full{1, 1, 1, 0, 0, 0, 1};
};

RuntimeCallbackSet runtime_callback_set();

// The renderer the Gfx Thread created, null before.
extern std::atomic<zrv::video::NullRenderer*> null_renderer;

// The microcode that runs a task: the translated microcode for graphics tasks (type 1 in the low 12
// bits) while it is on; otherwise none, with an "[rsp]" line.
recomp::RspUcodeFunc* get_rsp_microcode(const recomp::OSTask* task);
void error_message_callback(const char* text);

}  // namespace zrv::shell
