// Vulkan through volk: the loader is found at run time, so a machine without Vulkan still starts.
#include "kit/rdp/vulkan_device.h"

#include <cstdio>
#include <cstring>

namespace rdp {

// Multiplying before the XOR is what makes this FNV-1 rather than FNV-1a; swapping the two steps
// would change the hash, and init_pipeline_cache would then turn away blobs stored earlier. With
// no bytes the loop does not run and the starting constant comes back.
uint64_t fnv1_64(const uint8_t* data, size_t size) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; i++) {
        hash *= 0x100000001B3ull;
        hash ^= data[i];
    }
    return hash;
}

namespace {

// Shifting rather than copying memory fixes the byte order whatever the host's: 0x0102 is stored
// as 02 01 and six zero bytes.
void put_u64_le(uint8_t* out, uint64_t v) {
    for (int i = 0; i < 8; i++) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t get_u64_le(const uint8_t* in) {
    uint64_t v = 0;
    // The cast comes before the shift because a byte promotes only to a 32-bit int, which cannot
    // be shifted by 32 or more.
    for (int i = 0; i < 8; i++) v |= static_cast<uint64_t>(in[i]) << (8 * i);
    return v;
}

GpuInfo describe(VkPhysicalDevice physical) {
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(physical, &props);
    GpuInfo info;
    info.name = props.deviceName;
    info.type = static_cast<int32_t>(props.deviceType);
    info.vendor_id = props.vendorID;
    info.device_id = props.deviceID;
    std::memcpy(info.cache_uuid, props.pipelineCacheUUID, sizeof info.cache_uuid);
    // The driver identity needs Vulkan 1.2 on both sides.
    if (vkGetPhysicalDeviceProperties2 && props.apiVersion >= VK_API_VERSION_1_2) {
        VkPhysicalDeviceDriverProperties driver{};
        driver.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES;
        VkPhysicalDeviceProperties2 props2{};
        props2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        // props2 chains the driver structure through pNext, so the one call below fills both; a
        // wrong sType would keep the driver from recognising it.
        props2.pNext = &driver;
        vkGetPhysicalDeviceProperties2(physical, &props2);
        info.driver_id = static_cast<uint32_t>(driver.driverID);
    }
    return info;
}

}  // namespace

// Children go before their parents, as Vulkan requires: the cache belongs to the device and the
// device to the instance.
VulkanDevice::~VulkanDevice() {
    if (device_) {
        if (pipeline_cache_) vkDestroyPipelineCache(device_, pipeline_cache_, nullptr);
        vkDestroyDevice(device_, nullptr);
    }
    if (instance_) vkDestroyInstance(instance_, nullptr);
}

bool VulkanDevice::load_loader() {
    // The static runs volkInitialize once, even with several threads arriving together, and keeps
    // the result: a failed load stays failed for the life of the process.
    static const bool loaded = volkInitialize() == VK_SUCCESS;
    return loaded;
}

bool VulkanDevice::create_instance() {
    // A repeated call reports the instance already there and does not list the GPUs again, so
    // indices handed out earlier keep their meaning.
    if (instance_ || !load_loader()) return instance_ != VK_NULL_HANDLE;
    const uint32_t loader_version = volkGetInstanceVersion();
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Zarvane";
    app.pEngineName = "rdp";
    // Version 1.2 is asked for only when the loader has it, since a 1.0 loader may refuse an
    // instance that requests more.
    app.apiVersion = loader_version >= VK_API_VERSION_1_2 ? VK_API_VERSION_1_2 : VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    if (vkCreateInstance(&info, nullptr, &instance_) != VK_SUCCESS) {
        instance_ = VK_NULL_HANDLE;
        return false;
    }
    // volk's function pointers for the instance are null until this call, so it must come before
    // the enumeration.
    volkLoadInstance(instance_);
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance_, &count, nullptr);
    physical_.resize(count);
    if (count) vkEnumeratePhysicalDevices(instance_, &count, physical_.data());
    // The second enumeration writes back how many handles it filled; if that is fewer than first
    // counted, the empty tail is cut off here. physical_ and gpus_ then match index for index,
    // which create_device relies on.
    physical_.resize(count);
    gpus_.clear();
    for (VkPhysicalDevice p : physical_) gpus_.push_back(describe(p));
    return true;
}

// One device per object: a second call returns false and leaves the first device as it is.
bool VulkanDevice::create_device(uint32_t gpu_index) {
    if (!instance_ || device_ || gpu_index >= physical_.size()) return false;
    VkPhysicalDevice physical = physical_[gpu_index];
    uint32_t family_count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, families.data());
    // family_count itself stands for "none found", being one past the last index. With a
    // transfer-only family at 0 and a compute family at 1, the loop stops with 1.
    uint32_t family = family_count;
    for (uint32_t i = 0; i < family_count && family == family_count; i++) {
        if (families[i].queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) family = i;
    }
    if (family == family_count) return false;
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    if (vkCreateDevice(physical, &info, nullptr, &device_) != VK_SUCCESS) {
        device_ = VK_NULL_HANDLE;
        return false;
    }
    chosen_ = static_cast<int32_t>(gpu_index);
    gate_.set_cache_control_supported(false);
    // The identity is read from gpus_, not asked of the driver again, so values set by
    // inject_gpu_identity count here. Set after this point they no longer reach the gate.
    gate_.set_cache_control_broken(pipeline_cache_control_broken(gpus_[gpu_index].driver_id, gpus_[gpu_index].vendor_id));
    return true;
}

void VulkanDevice::inject_gpu_identity(uint32_t gpu_index, uint32_t vendor_id, uint32_t driver_id) {
    if (gpu_index >= gpus_.size()) return;
    gpus_[gpu_index].vendor_id = vendor_id;
    gpus_[gpu_index].driver_id = driver_id;
}

VkPipeline VulkanDevice::create_compute_pipeline(const VkComputePipelineCreateInfo& info, bool non_blocking) {
    if (!device_) return VK_NULL_HANDLE;
    // The flag goes on a copy because the caller's description is const and may be used again for
    // a blocking request.
    VkComputePipelineCreateInfo request = info;
    if (non_blocking) request.flags |= VK_PIPELINE_CREATE_FAIL_ON_PIPELINE_COMPILE_REQUIRED_BIT;
    // The gate decides whether the lambda runs at all. Inside it, whatever is not VK_SUCCESS
    // becomes a null handle, including VK_PIPELINE_COMPILE_REQUIRED, which Vulkan does not count
    // as an error.
    return gate_.request(non_blocking, [&] {
        VkPipeline pipeline = VK_NULL_HANDLE;
        if (vkCreateComputePipelines(device_, pipeline_cache_, 1, &request, nullptr, &pipeline) != VK_SUCCESS) {
            return VkPipeline(VK_NULL_HANDLE);
        }
        return pipeline;
    });
}

const GpuInfo* VulkanDevice::chosen_gpu() const { return chosen_ < 0 ? nullptr : &gpus_[chosen_]; }

// The return value tells whether the blob was taken, not whether a cache exists: with a null or
// empty blob an empty cache is made and the result is still false.
bool VulkanDevice::init_pipeline_cache(const uint8_t* blob, size_t size) {
    if (!device_) return false;
    if (pipeline_cache_) {
        vkDestroyPipelineCache(device_, pipeline_cache_, nullptr);
        pipeline_cache_ = VK_NULL_HANDLE;
    }
    bool usable = false;
    if (blob && size > 0) {
        // The length is checked first because the comparisons that follow read the 24 header bytes
        // and subtract 24 from the size.
        if (size < kPipelineCacheHeaderSize) {
            std::printf("[rdp-kit] cache de pipelines curto demais (%zu bytes): comecando vazio\n", size);
        } else if (std::memcmp(blob, chosen_gpu()->cache_uuid, 16) != 0) {
            std::printf("[rdp-kit] cache de pipelines de outro dispositivo: comecando vazio\n");
        } else if (get_u64_le(blob + 16) != fnv1_64(blob + kPipelineCacheHeaderSize, size - kPipelineCacheHeaderSize)) {
            std::printf("[rdp-kit] AVISO: cache de pipelines danificado: comecando vazio\n");
        } else {
            usable = true;
        }
    }
    VkPipelineCacheCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    if (usable) {
        // The driver gets its own data without the header: a 100-byte blob passes on 76 bytes from
        // offset 24. Otherwise both fields stay zero, which asks for an empty cache.
        info.initialDataSize = size - kPipelineCacheHeaderSize;
        info.pInitialData = blob + kPipelineCacheHeaderSize;
    }
    if (vkCreatePipelineCache(device_, &info, nullptr, &pipeline_cache_) != VK_SUCCESS) {
        pipeline_cache_ = VK_NULL_HANDLE;
        if (!usable) return false;
        // The driver refused data it once wrote: start empty rather than without a cache.
        info.initialDataSize = 0;
        info.pInitialData = nullptr;
        if (vkCreatePipelineCache(device_, &info, nullptr, &pipeline_cache_) != VK_SUCCESS) pipeline_cache_ = VK_NULL_HANDLE;
        return false;
    }
    return usable;
}

size_t VulkanDevice::pipeline_cache_size() const {
    if (!pipeline_cache_) return 0;
    size_t data = 0;
    if (vkGetPipelineCacheData(device_, pipeline_cache_, &data, nullptr) != VK_SUCCESS) return 0;
    return kPipelineCacheHeaderSize + data;
}

// `out` must have room for `size` bytes. The driver's data is written first, straight into its
// place after the header, because the hash in the header is taken over it.
bool VulkanDevice::fetch_pipeline_cache(uint8_t* out, size_t size) const {
    if (!pipeline_cache_ || size < kPipelineCacheHeaderSize) return false;
    size_t data = size - kPipelineCacheHeaderSize;
    const VkResult r = vkGetPipelineCacheData(device_, pipeline_cache_, &data, out + kPipelineCacheHeaderSize);
    // A cache that grew since pipeline_cache_size gives VK_INCOMPLETE, and one that shrank gives a
    // smaller count; both are refused, as the blob must fill `size` exactly. `out` may already be
    // partly written by then.
    if (r != VK_SUCCESS || data != size - kPipelineCacheHeaderSize) return false;
    std::memcpy(out, chosen_gpu()->cache_uuid, 16);
    put_u64_le(out + 16, fnv1_64(out + kPipelineCacheHeaderSize, data));
    return true;
}

}  // namespace rdp
