#pragma once
// A drawing kit for the scan-out tests: records the VI calls and answers every scan-out with a
// picture whose red names the megabyte of the origin it was given.
#include <algorithm>
#include <cstring>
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
    size_t capacity_given = 0;  // of the storage the last scan-out was asked to fill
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
        capacity_given = rgba.capacity();
        if (on_scanout) on_scanout();
        last_options = o;
        w = width;
        h = height;
        // The picture names the buffer it came from.
        const uint8_t pixel[4] = {static_cast<uint8_t>(origin >> 16), 10, 20, 0};
        rgba.resize(size_t(w) * h * 4);
        if (rgba.empty()) return;
        // Doubling copies: an upscaled picture is megabytes, and the tests scan out hundreds.
        std::memcpy(rgba.data(), pixel, 4);
        for (size_t done = 4; done < rgba.size(); done *= 2) {
            std::memcpy(rgba.data() + done, rgba.data(), std::min(done, rgba.size() - done));
        }
    }
    void begin_frame_context() override { calls.push_back("frame context"); }
    void set_internal_scale(unsigned scale) override { calls.push_back("scale " + std::to_string(scale)); }
};

}  // namespace zrv::test
