#pragma once
// The renderer interface that the Gfx Thread drives. The host implements it; the runtime creates it
// through the host's renderer callback and calls it only from the Gfx Thread. The order of the
// virtual operations is part of the interface: implementations compiled elsewhere rely on it.
#include <cstdint>
#include <memory>
#include <string>

#include "common/os_task.h"
#include "n64os/src/renderer/window_handle.h"

namespace n64os::renderer {

enum class SetupResult : uint32_t {
    Success = 0,
    DynamicLibrariesNotFound = 1,
    InvalidGraphicsAPI = 2,      // the chosen API does not exist on this platform
    GraphicsAPINotFound = 3,     // the chosen API failed to initialise
    GraphicsDeviceNotFound = 4,  // no compatible device
};

enum class GraphicsApi : uint32_t { Auto = 0, D3D12 = 1, Vulkan = 2, Metal = 3 };

// The renderer settings: eleven option words. The Gfx Thread passes the low byte of word 0 to the
// renderer's creation and hands copies of the whole record to update_config.
class GraphicsConfig {
public:
    virtual ~GraphicsConfig() = default;
    static constexpr int kOptionWords = 11;
    uint32_t options[kOptionWords] = {};
};

class RendererContext {
public:
    virtual ~RendererContext() = default;                                                   // slot 0
    virtual bool valid() = 0;                                                               // slot 1
    virtual uint32_t get_setup_result() const { return setup_result; }                      // slot 2
    virtual uint32_t get_chosen_api() const { return chosen_api; }                          // slot 3
    virtual bool update_config(const GraphicsConfig& applied, const GraphicsConfig& next) = 0;  // slot 4
    virtual void reserved_hook() {}                                                         // slot 5: never called
    virtual void send_dl(const recomp::OSTask& task) = 0;                                   // slot 6
    virtual void send_dummy_workload(uint32_t framebuffer) = 0;                             // slot 7
    virtual void update_screen() = 0;                                                       // slot 8
    virtual void shutdown() = 0;                                                            // slot 9
    virtual uint32_t get_display_framerate() const = 0;                                     // slot 10
    virtual float get_resolution_scale() const = 0;                                         // slot 11

protected:
    uint32_t setup_result = 0;  // a SetupResult
    uint32_t chosen_api = 0;    // a GraphicsApi
};

// Creates the host's renderer context into `out`. A host that registered no creation callback is a
// fatal error.
void create_render_context(std::unique_ptr<RendererContext>& out, uint8_t* rdram, WindowHandle window,
                           uint8_t flags);
std::string get_graphics_api_name(uint32_t api);
// A copy of the process-wide settings, taken under their mutex: a reference would be read after the
// lock is gone.
GraphicsConfig get_graphics_config();

}  // namespace n64os::renderer
