#pragma once
// The host window that the renderer draws into, as the host hands it to the runtime.
#include <cstdint>

namespace n64os::renderer {

struct WindowHandle {
    void* window = nullptr;
    uint32_t thread_id = 0xFFFFFFFFu;
};

// {null, 0xFFFFFFFF}: no window exists yet.
inline bool is_no_window(const WindowHandle& w) { return w.window == nullptr && w.thread_id == 0xFFFFFFFFu; }

}  // namespace n64os::renderer
