#pragma once
// The Vulkan side of the RDP kit: the loader, an instance, the list of GPUs and one logical device
// with no presentation surface, plus the device's pipeline cache as a checked blob.
//
// Pipeline-cache blob (little-endian): 16 bytes of the device's pipeline-cache UUID, an 8-byte FNV-1
// hash of everything after offset 24, then the driver's own cache data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <volk.h>

#include "kit/rdp/pipeline_gate.h"

namespace rdp {

struct GpuInfo {
    std::string name;
    int32_t type = 0;  // VkPhysicalDeviceType: 1 integrated, 2 discrete, 4 CPU
    uint32_t vendor_id = 0;
    uint32_t device_id = 0;
    uint8_t cache_uuid[16] = {};
    uint32_t driver_id = 0;  // 0 when the driver does not tell
};

constexpr size_t kPipelineCacheHeaderSize = 24;

// 64-bit FNV-1: multiply, then XOR each byte.
uint64_t fnv1_64(const uint8_t* data, size_t size);

class VulkanDevice {
public:
    VulkanDevice() = default;
    ~VulkanDevice();
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    // Loads the system's Vulkan loader once per process.
    static bool load_loader();
    bool create_instance();
    // Every physical device of the instance, in the order Vulkan lists them.
    const std::vector<GpuInfo>& gpus() const { return gpus_; }
    // Makes the device and chooses the driver workarounds from the GPU's identity (Intel's drivers
    // lose pipeline-cache control).
    bool create_device(uint32_t gpu_index);
    // Replaces what the driver reported of a GPU's identity before its device is made, so that the
    // workarounds of hardware not present here can be exercised.
    void inject_gpu_identity(uint32_t gpu_index, uint32_t vendor_id, uint32_t driver_id);
    bool has_device() const { return device_ != nullptr; }
    const GpuInfo* chosen_gpu() const;

    // A compute pipeline through the device's gate. A non-blocking request asks the driver to fail
    // rather than compile, and gives no pipeline when the background compiler must make it.
    VkPipeline create_compute_pipeline(const VkComputePipelineCreateInfo& info, bool non_blocking);
    const PipelineGate& pipeline_gate() const { return gate_; }

    // Creates the pipeline cache from a blob. A blob that is too short, made for another device or
    // damaged is set aside for an empty cache and the call returns false; so does a failure of the driver.
    bool init_pipeline_cache(const uint8_t* blob, size_t size);
    // Header plus the driver's data; 0 without a cache.
    size_t pipeline_cache_size() const;
    // Fills exactly `size` bytes (as pipeline_cache_size gave); false when the cache changed size or failed.
    bool fetch_pipeline_cache(uint8_t* out, size_t size) const;

private:
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkPipelineCache pipeline_cache_ = VK_NULL_HANDLE;
    std::vector<VkPhysicalDevice> physical_;
    std::vector<GpuInfo> gpus_;
    int32_t chosen_ = -1;
    // The device is made without pipeline-creation cache control, so non-blocking requests never
    // reach the driver: they all go to the background compiler.
    PipelineGate gate_;
};

}  // namespace rdp
