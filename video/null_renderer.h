#pragma once
// The renderer context the runtime's Gfx Thread drives: it draws nothing itself (the RDP back end
// draws from game memory); it counts and analyses the graphics tasks and hands each screen update to
// the RDP glue.
#include <cstdint>

#include "n64os/src/renderer/renderer_context.h"

namespace zrv::video {

class NullRenderer final : public n64os::renderer::RendererContext {
public:
    explicit NullRenderer(uint8_t* rdram);
    ~NullRenderer() override;
    bool valid() override;
    bool update_config(const n64os::renderer::GraphicsConfig& applied, const n64os::renderer::GraphicsConfig& next) override;
    void send_dl(const recomp::OSTask& task) override;
    void send_dummy_workload(uint32_t framebuffer) override;
    void update_screen() override;
    void shutdown() override;
    uint32_t get_display_framerate() const override;
    float get_resolution_scale() const override;

    // The end-of-run "[gfx] resumo" report.
    void print_summary();

private:
    uint8_t* rdram_;
};

}  // namespace zrv::video
