#pragma once
// When the kit asks the driver for a compute pipeline without blocking (Vulkan's
// FAIL_ON_PIPELINE_COMPILE_REQUIRED), the gate decides whether the driver is called at all, and
// turns every later non-blocking request of the run over to the background compiler once a driver
// has compiled on the spot despite the request.
#include <atomic>
#include <cstdint>
#include <functional>

#include <volk.h>

namespace rdp {

// Whether the process environment holds the variable (any value), as the system keeps it now.
bool environment_has(const char* name);

// Whether "ZRV_STOCK_PIPE" was set when the program started: read once, by a static initialiser.
bool stock_pipelines_at_start();

// Intel's proprietary Windows driver (driver ID 5) or any GPU of vendor 0x8086: pipeline-cache
// control counts as broken, unless "ZRV_STOCK_PIPE" is set now. Prints the kit's warning when it is.
bool pipeline_cache_control_broken(uint32_t driver_id, uint32_t vendor_id);

class PipelineGate {
public:
    using Clock = std::function<uint64_t()>;  // nanoseconds
    explicit PipelineGate(Clock clock = {}, bool stock_pipelines = stock_pipelines_at_start());

    void set_cache_control_broken(bool broken) { cache_control_broken_ = broken; }
    void set_cache_control_supported(bool supported) { cache_control_supported_ = supported; }

    // Calls `driver_call` unless a non-blocking request must go to the background compiler, in which
    // case it gives no pipeline at once. A pipeline the driver made is returned and used.
    VkPipeline request(bool non_blocking, const std::function<VkPipeline()>& driver_call);
    bool background_only() const { return background_only_.load(std::memory_order_acquire); }

private:
    Clock clock_;
    bool stock_pipelines_;
    bool cache_control_broken_ = false;
    bool cache_control_supported_ = true;
    std::atomic<bool> background_only_{false};
};

}  // namespace rdp
