#pragma once
// The callback groups that the host hands to the runtime start (the threads group is stored by the
// thread code, the error group by the error report). They are stored once, before any
// runtime thread exists, and only read afterwards (from the VI, Gfx, SP Task and game threads), so
// they need no lock. Every member may be null.
#include <cstdint>
#include <memory>
#include <string>

#include "common/os_task.h"
#include "n64os/src/renderer/renderer_context.h"
#include "n64os/src/renderer/window_handle.h"
#include "n64os/src/threads.h"  // ThreadsCallbacks

namespace n64os {

// The runtime's own RSP task pair (not the host's microcode lookup).
struct RspTaskCallbacks {
    void (*init)() = nullptr;
    bool (*run_task)(uint8_t* rdram, const recomp::OSTask* task) = nullptr;
};

struct RendererCallbacks {
    void (*create_render_context)(std::unique_ptr<renderer::RendererContext>& out, uint8_t* rdram,
                                  renderer::WindowHandle window, uint8_t flags) = nullptr;
    void (*get_graphics_api_name)(std::string& out, uint32_t api) = nullptr;
};

struct AudioCallbacks {
    void (*queue_samples)(int16_t* samples, uint32_t sample_count) = nullptr;
    uint32_t (*get_frames_remaining)() = nullptr;
    void (*set_frequency)(uint32_t rate) = nullptr;
};

// What the host reports on a controller port: one 64-bit value, the device in the low word and the
// pak inserted in it in the high word.
struct ConnectedDeviceInfo {
    uint32_t device = 0;  // 0 none, 1 standard controller, other: not a standard controller
    uint32_t pak = 0;     // 0 none, 1 rumble pak, other: another pak (2 = Controller Pak)
};
static_assert(sizeof(ConnectedDeviceInfo) == 8);
constexpr uint32_t kDeviceNone = 0;
constexpr uint32_t kDeviceController = 1;
constexpr uint32_t kPakNone = 0;
constexpr uint32_t kPakRumble = 1;
constexpr uint32_t kPakController = 2;

struct InputCallbacks {
    void (*poll_input)() = nullptr;
    // Stick axes from -1 to 1, x to the right and y up; false when the port has no controller.
    bool (*get_input)(int port, uint16_t* buttons, float* x, float* y) = nullptr;
    void (*set_rumble)(int port, bool on) = nullptr;
    ConnectedDeviceInfo (*get_connected_device_info)(int port) = nullptr;
};

// Used by the runtime start itself; not stored here.
struct GfxCallbacks {
    void* (*create_gfx)() = nullptr;
    renderer::WindowHandle (*create_window)(void* gfx_data) = nullptr;
    void (*update_gfx)(void* gfx_data) = nullptr;
};

struct EventsCallbacks {
    void (*vi_callback)() = nullptr;
    void (*gfx_init_callback)() = nullptr;
};

struct ErrorCallbacks {
    void (*message_box)(const char* text) = nullptr;
};

void set_callbacks(const RspTaskCallbacks& rsp, const RendererCallbacks& renderer, const AudioCallbacks& audio,
                   const InputCallbacks& input, const GfxCallbacks& gfx, const EventsCallbacks& events,
                   const ErrorCallbacks& error, const ThreadsCallbacks& threads);

const RendererCallbacks& renderer_callbacks();
const AudioCallbacks& audio_callbacks();
const InputCallbacks& input_callbacks();
const EventsCallbacks& events_callbacks();

// RSP hooks: init when registered; run_task's result, or failure when none is registered.
void set_rsp_task_callbacks(const RspTaskCallbacks& rsp);
void rsp_init();
bool rsp_run_task(uint8_t* rdram, const recomp::OSTask* task);

// The start-up step run on the Game Start Thread before the game: marks that thread game-side, then
// starts the event threads, the Timer Thread, the audio state and the thread cleaner.
void preinit(uint8_t* rdram, renderer::WindowHandle window);

}  // namespace n64os
