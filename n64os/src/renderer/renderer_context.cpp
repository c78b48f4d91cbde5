/*
 * Bridges the runtime to the host's renderer callbacks: creation needs a registered callback and
 * ends in a fatal exit without one, while API naming has a built-in fallback.
 */
#include "n64os/src/renderer/renderer_context.h"

#include <mutex>

#include "n64os/src/error_report.h"
#include "n64os/src/runtime_callbacks.h"

namespace n64os::renderer {

namespace {
// Guards graphics_config; a reader holds it just long enough to copy the record out.
std::mutex graphics_config_mutex;
GraphicsConfig graphics_config;
}  // namespace

void create_render_context(std::unique_ptr<RendererContext>& out, uint8_t* rdram, WindowHandle window,
                           uint8_t flags) {
    const auto create = renderer_callbacks().create_render_context;
    if (create == nullptr) {
        message_box("[Error] The mandatory render callback `create_render_context` was not registered");
        quick_exit("n64os/src/renderer/renderer_context.cpp", 17, "create_render_context", 1);
    }
    create(out, rdram, window, flags);
}

std::string get_graphics_api_name(uint32_t api) {
    if (const auto name_of = renderer_callbacks().get_graphics_api_name) {
        // The callback's string is final: even if it is left empty, the table below is not
        // consulted.
        std::string name;
        name_of(name, api);
        return name;
    }
    // A value outside the enumerators, such as 7, matches no case and falls through to the unknown
    // text.
    switch (static_cast<GraphicsApi>(api)) {
        case GraphicsApi::Auto: return "Auto";
        case GraphicsApi::D3D12: return "D3D12";
        case GraphicsApi::Vulkan: return "Vulkan";
        case GraphicsApi::Metal: return "Metal";
    }
    return "[Unknown graphics API]";
}

GraphicsConfig get_graphics_config() {
    std::lock_guard lock(graphics_config_mutex);
    return graphics_config;
}

}  // namespace n64os::renderer
