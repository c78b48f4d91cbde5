/*
 * Logs display lists, dummy workloads and screen updates under a mutex, so a test thread can copy
 * the log while the Gfx Thread still adds to it. A test stores a FakeRenderer in the global and
 * installs create_fake_renderer as the host callback, which hands the object over when a context
 * is wanted.
 */
#pragma once
// A renderer context for tests: records what the Gfx Thread asks of it, in order.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "n64os/src/events.h"
#include "n64os/src/renderer/renderer_context.h"

namespace zrv::test {

struct RendererCall {
    enum Kind { DisplayList, DummyWorkload, ScreenUpdate } kind;
    uint32_t value;  // task type, frame buffer, or the screen update's origin
    // Filled for screen updates; the other kinds leave it at its default.
    n64os::ViRegisterSnapshot screen{};
};

class FakeRenderer : public n64os::renderer::RendererContext {
public:
    FakeRenderer(bool valid, uint32_t setup, uint32_t api) : valid_(valid) {
        setup_result = setup;
        chosen_api = api;
    }
    bool valid() override { return valid_; }
    bool update_config(const n64os::renderer::GraphicsConfig&, const n64os::renderer::GraphicsConfig&) override {
        return true;
    }
    void send_dl(const recomp::OSTask& task) override {
        // The hook runs before the list is logged and outside the lock, so it may call calls()
        // without deadlock.
        if (on_display_list) on_display_list(task);
        record({RendererCall::DisplayList, task.type});
    }
    void send_dummy_workload(uint32_t framebuffer) override { record({RendererCall::DummyWorkload, framebuffer}); }
    void update_screen() override {
        const n64os::ViRegisterSnapshot* s = n64os::get_vi_state();
        record({RendererCall::ScreenUpdate, s->origin, *s});
        // Counted after logging, so a test that reads n here finds at least n screen updates in
        // calls().
        screen_updates++;
    }
    void shutdown() override {}
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }

    std::vector<RendererCall> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::function<void(const recomp::OSTask&)> on_display_list;
    std::atomic<uint64_t> screen_updates{0};

private:
    void record(const RendererCall& c) {
        std::lock_guard lock(mutex_);
        calls_.push_back(c);
    }
    bool valid_;
    std::mutex mutex_;
    std::vector<RendererCall> calls_;
};

// The one renderer a test's host creates; set before the Gfx Thread starts.
inline FakeRenderer* fake_renderer = nullptr;

inline void create_fake_renderer(std::unique_ptr<n64os::renderer::RendererContext>& out, uint8_t*,
                                 n64os::renderer::WindowHandle, uint8_t) {
    // Ownership passes to the runtime here while the global keeps a plain pointer, so one object
    // must be handed out only once.
    out.reset(fake_renderer);
}

}  // namespace zrv::test
