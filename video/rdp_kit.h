#pragma once
// Everything the RDP back end asks of the drawing kit, in one narrow interface, so that tests can
// put a recording kit in place of the real one. Start-up operations run once on the starting
// thread; the rest only on the RDP thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/rdp/rdp.h"

namespace zrv::video {

struct GpuDescription {
    std::string name;
    int32_t type = 0;  // Vulkan device type: 1 integrated, 2 discrete, 4 CPU
    uint32_t vendor_id = 0;
    uint32_t device_id = 0;
};

class RdpKit {
public:
    virtual ~RdpKit() = default;

    virtual bool load_loader() = 0;
    virtual bool create_instance() = 0;
    virtual std::vector<GpuDescription> gpus() = 0;
    virtual bool create_device(uint32_t gpu_index) = 0;
    // Empty bytes start an empty cache. False when the bytes were not taken (the cache is then empty).
    virtual bool init_pipeline_cache(const std::vector<uint8_t>& bytes) = 0;
    virtual size_t pipeline_cache_size() = 0;
    virtual bool fetch_pipeline_cache(uint8_t* out, size_t size) = 0;
    virtual void create_processor(uint8_t* rdram, size_t rdram_size, size_t hidden_size, uint32_t flags) = 0;
    virtual bool device_supported() = 0;
    virtual void destroy_processor() = 0;

    virtual void enqueue_command(uint32_t num_words, const uint32_t* words) = 0;
    virtual uint64_t signal_timeline() = 0;
    virtual void wait_for_timeline(uint64_t value) = 0;
    virtual void set_vi_register(unsigned index, uint32_t value) = 0;
    // The VI's picture as RGBA bytes, width x height pixels (0 x 0: none shows).
    virtual void scanout_sync(std::vector<uint8_t>& rgba, unsigned& width, unsigned& height,
                              const rdp::ScanoutOptions& options) = 0;
    virtual void begin_frame_context() = 0;
    // Sharp textures for the whole run; set once before the RDP thread starts.
    virtual void set_point_textures(bool) {}
    // Milliseconds that a frame like a race's and its scan-out take at `scale` on this machine, for the
    // automatic internal scale; before the processor is made.
    virtual double frame_cost_ms(unsigned scale) { return rdp::measure_frame_cost_ms(scale); }
    // The automatic scale stepping down in play: the processor draws at `scale` from the next command
    // on, once what was queued before is drawn.
    virtual void set_internal_scale(unsigned) {}
    // Images wider than `console_pixels` are drawn and scanned out at a smaller scale (see the
    // processor's set_full_scale_width); set once after the processor is made.
    virtual void set_full_scale_width(uint32_t) {}
};

// The kit over a real Vulkan device and the CPU command processor. Each call makes a fresh one.
RdpKit* make_vulkan_kit();

// The kit the back end uses; set by the start. Never destroyed, as the RDP thread may outlive exit.
RdpKit* rdp_kit();
void set_rdp_kit(RdpKit* kit);

}  // namespace zrv::video
