#pragma once
// A drawing kit for the scan-out tests: records the VI calls and answers every scan-out with a
// picture whose red names the megabyte of the origin it was given.
#include <functional>
#include <string>
#include <vector>

#include "video/rdp_kit.h"

namespace zrv::test {

// Records the scan-out calls and answers with a programmed picture.
class ScanKit : public zrv::video::RdpKit {
public:
    std::vector<std::string> calls;
    unsigned width = 320, height = 240;
    rdp::ScanoutOptions last_options;
    // For tests that keep time: called at every scan-out and at every wait for the GPU (a frame's end).
    std::function<void()> on_scanout, on_timeline_wait;

    bool load_loader() override { return true; }
    bool create_instance() override { return true; }
    std::vector<zrv::video::GpuDescription> gpus() override { return {}; }
    bool create_device(uint32_t) override { return true; }
    bool init_pipeline_cache(const std::vector<uint8_t>&) override { return true; }
    size_t pipeline_cache_size() override { return 0; }
    bool fetch_pipeline_cache(uint8_t*, size_t) override { return false; }
    void create_processor(uint8_t*, size_t, size_t, uint32_t) override {}
    bool device_supported() override { return true; }
    void destroy_processor() override {}
    void enqueue_command(uint32_t, const uint32_t*) override {}
    uint64_t signal_timeline() override { return 0; }
    void wait_for_timeline(uint64_t) override {
        if (on_timeline_wait) on_timeline_wait();
    }
    uint32_t origin = 0;
    void set_vi_register(unsigned index, uint32_t value) override {
        calls.push_back("reg " + std::to_string(index) + "=" + std::to_string(value));
        if (index == 1) origin = value;
    }
    void scanout_sync(std::vector<uint8_t>& rgba, unsigned& w, unsigned& h, const rdp::ScanoutOptions& o) override {
        calls.push_back("scanout");
        if (on_scanout) on_scanout();
        last_options = o;
        w = width;
        h = height;
        // The picture names the buffer it came from.
        rgba.clear();
        for (size_t i = 0; i < size_t(w) * h; ++i) rgba.insert(rgba.end(), {static_cast<uint8_t>(origin >> 16), 10, 20, 0});
    }
    void begin_frame_context() override { calls.push_back("frame context"); }
};

}  // namespace zrv::test
