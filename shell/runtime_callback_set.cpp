#include "shell/runtime_callback_set.h"

#include <cstdio>

#include "audio/audio_output.h"
#include "recomp/rsp/rsp_host.h"
#include "shell/game_init.h"
#include "shell/host_counters.h"
#include "shell/input_callback.h"
#include "shell/options.h"

namespace zrv::shell {

std::atomic<zrv::video::NullRenderer*> null_renderer{nullptr};

namespace {

constexpr uint32_t kTaskKindMask = 0xFFF;
constexpr uint32_t kTaskKindGraphics = 1;

void create_null_renderer(std::unique_ptr<n64os::renderer::RendererContext>& out, uint8_t* rdram,
                          n64os::renderer::WindowHandle, uint8_t) {
    auto renderer = std::make_unique<zrv::video::NullRenderer>(rdram);
    null_renderer.store(renderer.get());
    out = std::move(renderer);
}

// No window of the runtime's own: the game window belongs to the video output.
n64os::renderer::WindowHandle create_null_window(void*) { return n64os::renderer::WindowHandle{nullptr, 0}; }

n64os::ConnectedDeviceInfo connected_device_info(int port) {
    const uint64_t info = get_device_info(port);
    return n64os::ConnectedDeviceInfo{static_cast<uint32_t>(info), static_cast<uint32_t>(info >> 32)};
}

// The slots that do nothing or answer 0 (each slot has its own signature).
void no_samples(int16_t*, uint32_t) {}
uint32_t no_frames_remaining() { return 0; }
void no_poll() {}
void no_rumble(int, bool) {}
void* no_gfx() { return nullptr; }

}  // namespace

recomp::RspUcodeFunc* get_rsp_microcode(const recomp::OSTask* task) {
    if (lle_enabled && (task->type & kTaskKindMask) == kTaskKindGraphics) return zrv::rsp::zrv_ucode_entry;
    std::fprintf(stderr, "[rsp] tarefa nao grafica inesperada: tipo %u\n", task->type);
    return nullptr;
}

void error_message_callback(const char* text) { std::fprintf(stderr, "[zrv] %s\n", text); }

void fill_runtime_callbacks(recomp::RuntimeStartInfo& set) {
    set.rsp.get_rsp_microcode = get_rsp_microcode;
    set.renderer.create_render_context = create_null_renderer;
    set.audio.queue_samples = no_samples;
    set.audio.get_frames_remaining = no_frames_remaining;
    set.audio.set_frequency = zrv::audio::audio_set_frequency;
    set.input.poll_input = no_poll;
    set.input.get_input = get_input;
    set.input.set_rumble = no_rumble;
    set.input.get_connected_device_info = connected_device_info;
    set.gfx.create_gfx = no_gfx;
    set.gfx.create_window = create_null_window;
    // No graphics update: the window has its own thread, so the runtime's main thread sleeps until the
    // run ends instead of waking every millisecond for nothing.
    set.gfx.update_gfx = nullptr;
    set.events.vi_callback = vi_callback;
    set.error.message_box = error_message_callback;
    set.threads.get_game_thread_name = game_thread_name_callback;
    set.requeue_when_full = {1, 1, 1, 0, 0, 0, 1};
}

}  // namespace zrv::shell
