// The gate in front of the driver for compute pipelines, and the Intel rule for pipeline-cache control.
#include "kit/rdp/pipeline_gate.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace rdp {

namespace {

// A driver that takes longer than this over a non-blocking request compiled on the spot.
constexpr uint64_t kCompiledOnTheSpotNs = 8'000'000;

const bool stock_pipelines_env = environment_has("ZRV_STOCK_PIPE");

// The steady clock never steps back, so a change of the system time cannot distort the difference
// request() takes between two readings.
uint64_t gate_clock_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace

bool stock_pipelines_at_start() { return stock_pipelines_env; }

bool pipeline_cache_control_broken(uint32_t driver_id, uint32_t vendor_id) {
    constexpr uint32_t kIntelProprietaryWindows = 5;
    constexpr uint32_t kIntelVendor = 0x8086;
    // Either match is enough to go on: driver 5 with another vendor, or vendor 0x8086 under
    // another driver ID.
    if (driver_id != kIntelProprietaryWindows && vendor_id != kIntelVendor) return false;
    if (environment_has("ZRV_STOCK_PIPE")) return false;
    std::printf("[WARN]: Disabling pipeline cache control (Intel).\n");
    std::fflush(stdout);
    return true;
}

// An empty clock is replaced here because calling an empty std::function in request() would throw.
PipelineGate::PipelineGate(Clock clock, bool stock_pipelines)
    : clock_(clock ? std::move(clock) : Clock(gate_clock_ns)), stock_pipelines_(stock_pipelines) {}

VkPipeline PipelineGate::request(bool non_blocking, const std::function<VkPipeline()>& driver_call) {
    // A blocking request passes whatever the flags say. Stock pipelines lift only the
    // background-only refusal, not the two for cache control.
    if (non_blocking && (cache_control_broken_ || !cache_control_supported_ ||
                         (background_only() && !stock_pipelines_))) {
        return VK_NULL_HANDLE;
    }
    const uint64_t start = clock_();
    VkPipeline pipeline = driver_call();
    const uint64_t elapsed = clock_() - start;
    // Exactly 8,000,000 ns does not trip this, 8,000,001 does. The exchange comes last, so only a
    // slow non-blocking call sets the flag, and as it returns the old value, just one of several
    // racing threads prints the warning.
    if (non_blocking && elapsed > kCompiledOnTheSpotNs && !stock_pipelines_ &&
        !background_only_.exchange(true, std::memory_order_acq_rel)) {
        std::printf("[WARN]: ZRV: o driver compilou na hora apesar de FAIL_ON_PIPELINE_COMPILE_REQUIRED (%.0f ms): a "
                    "partir de agora a compilacao e so da thread de fundo.\n",
                    double(elapsed) / 1e6);
        std::fflush(stdout);
    }
    return pipeline;
}

}  // namespace rdp
