#pragma once
// Installing host callback groups in tests: every group empty unless the test fills it.
#include "n64os/src/runtime_callbacks.h"

namespace zrv::test {

struct HostCallbacks {
    n64os::RspTaskCallbacks rsp;
    n64os::RendererCallbacks renderer;
    n64os::AudioCallbacks audio;
    n64os::InputCallbacks input;
    n64os::GfxCallbacks gfx;
    n64os::EventsCallbacks events;
    n64os::ErrorCallbacks error;
    n64os::ThreadsCallbacks threads;
    void install() const { n64os::set_callbacks(rsp, renderer, audio, input, gfx, events, error, threads); }
};

}  // namespace zrv::test
