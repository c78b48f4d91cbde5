// The real kit: device selection and the pipeline cache on Vulkan, drawing on the CPU processor.
#include <memory>

#include "kit/rdp/vulkan_device.h"
#include "video/rdp_kit.h"

namespace zrv::video {

namespace {

class VulkanKit final : public RdpKit {
public:
    bool load_loader() override { return rdp::VulkanDevice::load_loader(); }
    bool create_instance() override { return device_.create_instance(); }
    std::vector<GpuDescription> gpus() override {
        std::vector<GpuDescription> list;
        for (const rdp::GpuInfo& g : device_.gpus()) list.push_back({g.name, g.type, g.vendor_id, g.device_id});
        return list;
    }
    bool create_device(uint32_t gpu_index) override { return device_.create_device(gpu_index); }
    bool init_pipeline_cache(const std::vector<uint8_t>& bytes) override {
        return device_.init_pipeline_cache(bytes.data(), bytes.size());
    }
    size_t pipeline_cache_size() override { return device_.pipeline_cache_size(); }
    bool fetch_pipeline_cache(uint8_t* out, size_t size) override { return device_.fetch_pipeline_cache(out, size); }
    void create_processor(uint8_t* rdram, size_t rdram_size, size_t hidden_size, uint32_t flags) override {
        processor_.reset();
        processor_ = std::make_unique<rdp::CommandProcessor>(rdram, 0, rdram_size, hidden_size, flags);
    }
    // The processor draws on the CPU and answers for itself; a Vulkan device, when there is one, only
    // keeps the pipeline cache.
    bool device_supported() override { return processor_ && processor_->device_is_supported(); }
    void destroy_processor() override { processor_.reset(); }

    void enqueue_command(uint32_t num_words, const uint32_t* words) override { processor_->enqueue_command(num_words, words); }
    uint64_t signal_timeline() override { return processor_->signal_timeline(); }
    void wait_for_timeline(uint64_t value) override { processor_->wait_for_timeline(value); }
    void set_vi_register(unsigned index, uint32_t value) override { processor_->set_vi_register(index, value); }
    // The processor's picture is copied once, into the bytes that delivery takes over, a line at a
    // time as the scan-out's threads make them.
    void scanout_sync(std::vector<uint8_t>& rgba, unsigned& width, unsigned& height,
                      const rdp::ScanoutOptions& options) override {
        processor_->scan_out_into(
            [&](size_t pixels) {
                rgba.resize(pixels * sizeof(rdp::RGBA));
                return reinterpret_cast<rdp::RGBA*>(rgba.data());
            },
            width, height, options);
        rgba.resize(size_t{width} * height * sizeof(rdp::RGBA));
    }
    void begin_frame_context() override { processor_->begin_frame_context(); }
    void set_point_textures(bool on) override { processor_->set_point_textures(on); }
    void set_internal_scale(unsigned scale) override { processor_->set_upscale(scale); }
    void set_full_scale_width(uint32_t console_pixels) override { processor_->set_full_scale_width(console_pixels); }

private:
    rdp::VulkanDevice device_;
    std::unique_ptr<rdp::CommandProcessor> processor_;
};

RdpKit* current_kit = nullptr;

}  // namespace

RdpKit* make_vulkan_kit() { return new VulkanKit(); }
RdpKit* rdp_kit() { return current_kit; }
void set_rdp_kit(RdpKit* kit) { current_kit = kit; }

}  // namespace zrv::video
