#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "n64os/src/host/paths.h"
#include "tests/kit/temp_folder.h"
#include "video/deglitch.h"
#include "video/frame_capture.h"
#include "video/rdp_kit.h"
#include "video/rdp_thread.h"
#include "video/rdp_work_queue.h"
#include "video/vi_scanout.h"

using namespace zrv::video;
namespace fs = std::filesystem;

namespace {

// Records the scan-out calls and answers with a programmed picture.
class ScanKit : public RdpKit {
public:
    std::vector<std::string> calls;
    unsigned width = 320, height = 240;
    rdp::ScanoutOptions last_options;

    bool load_loader() override { return true; }
    bool create_instance() override { return true; }
    std::vector<GpuDescription> gpus() override { return {}; }
    bool create_device(uint32_t) override { return true; }
    bool init_pipeline_cache(const std::vector<uint8_t>&) override { return true; }
    size_t pipeline_cache_size() override { return 0; }
    bool fetch_pipeline_cache(uint8_t*, size_t) override { return false; }
    void create_processor(uint8_t*, size_t, size_t, uint32_t) override {}
    bool device_supported() override { return true; }
    void destroy_processor() override {}
    void enqueue_command(uint32_t, const uint32_t*) override {}
    uint64_t signal_timeline() override { return 0; }
    void wait_for_timeline(uint64_t) override {}
    void set_vi_register(unsigned index, uint32_t value) override {
        calls.push_back("reg " + std::to_string(index) + "=" + std::to_string(value));
    }
    void scanout_sync(std::vector<rdp::RGBA>& pixels, unsigned& w, unsigned& h, const rdp::ScanoutOptions& o) override {
        calls.push_back("scanout");
        last_options = o;
        w = width;
        h = height;
        pixels.assign(size_t(w) * h, rdp::RGBA{200, 10, 20, 0});
    }
    void begin_frame_context() override { calls.push_back("frame context"); }
};

std::vector<uint64_t> delivered_times;
void record_frame(const uint8_t*, uint32_t, uint32_t, uint64_t vi_time_us) { delivered_times.push_back(vi_time_us); }

double fake_log_now = 0;
double fake_log_seconds() { return fake_log_now; }

RdpWorkItem retrace(uint64_t vi_time_us) {
    RdpWorkItem item;
    item.kind = kWorkScanout;
    uint32_t* regs = &item.vi_regs.status;
    for (uint32_t i = 0; i < 14; ++i) regs[i] = 100 + i;
    item.vi_time_us = vi_time_us;
    return item;
}

class ViScanoutTest : public ::testing::Test {
protected:
    ScanKit kit;
    RdpKit* saved_kit = nullptr;
    void SetUp() override {
        saved_kit = rdp_kit();
        set_rdp_kit(&kit);
        set_rdp_thread_clocks({nullptr, fake_log_seconds});
        reset_deglitch();
        delivered_times.clear();
        frame_callback = record_frame;
    }
    void TearDown() override {
        frame_callback = nullptr;
        capture_armed.store(false);
        set_rdp_thread_clocks({});
        set_rdp_kit(saved_kit);
        vi_log() = ViLog{};
    }
};

TEST_F(ViScanoutTest, RegistersGoOutInOrderBeforeEachScanOut) {
    const uint64_t before = scanout_counters().scanouts.load();
    vi_scanout(retrace(7));
    std::vector<std::string> expected;
    for (int i = 0; i < 14; ++i) expected.push_back("reg " + std::to_string(i) + "=" + std::to_string(100 + i));
    expected.push_back("scanout");
    expected.push_back("frame context");
    EXPECT_EQ(kit.calls, expected);
    EXPECT_EQ(delivered_times, (std::vector<uint64_t>{7}));
    EXPECT_EQ(scanout_counters().scanouts.load(), before + 1);
}

TEST_F(ViScanoutTest, NoWindowOrEmptyPictureDeliversNothingButTheFrameContextAdvances) {
    frame_callback = nullptr;
    vi_scanout(retrace(1));
    EXPECT_EQ(kit.calls, (std::vector<std::string>{"frame context"}));

    frame_callback = record_frame;
    kit.calls.clear();
    kit.width = kit.height = 0;
    vi_scanout(retrace(2));
    EXPECT_TRUE(delivered_times.empty());
    EXPECT_EQ(kit.calls.back(), "frame context");
}

TEST_F(ViScanoutTest, ModeChangesAreLoggedButOriginAndLineAreNot) {
    vi_log() = ViLog{true, {}, 0};
    frame_callback = nullptr;
    testing::internal::CaptureStdout();
    RdpWorkItem item = retrace(1);
    vi_scanout(item);
    item.vi_regs.origin += 0x1000;
    item.vi_regs.v_current ^= 1;
    vi_scanout(item);
    item.vi_regs.width = 640;
    vi_scanout(item);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_NE(out.find("WIDTH=640 "), std::string::npos) << out;
}

TEST_F(ViScanoutTest, DueScreenshotIsTakenFromTheScanOutEvenWithoutAWindow) {
    zrv::test::TempFolder dir;
    frame_callback = nullptr;
    const std::string path = n64os::host::path_utf8(dir.path() / "shot.png");
    capture_index = 0;
    rdp_vk_set_capture(path, 1.0);
    rdp_vk_set_capture_series(0, 1);
    rdp_thread_counters().sync_full_count.store(1);
    fake_log_now = 0.5;
    vi_scanout(retrace(1));
    EXPECT_FALSE(fs::exists(dir.path() / "shot.png"));
    fake_log_now = 1.0;
    testing::internal::CaptureStdout();
    vi_scanout(retrace(2));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(dir.path() / "shot.png"));
    EXPECT_FALSE(capture_armed.load());
    rdp_thread_counters().sync_full_count.store(0);
}

TEST(ScanoutOptions, ViOffSwitchesOffExactlyTheNamedStages) {
    const rdp::ScanoutOptions o = scanout_options("divot,gamma", false);
    EXPECT_TRUE(o.vi.aa && o.vi.scale && o.vi.serrate && o.vi.dither_filter);
    EXPECT_FALSE(o.vi.divot_filter || o.vi.gamma_dither);
    EXPECT_TRUE(o.persist_frame_on_invalid_input);
    EXPECT_TRUE(o.upscale_deinterlacing);
    const rdp::ScanoutOptions all_off = scanout_options("aa scale serrate dither divot gamma", true);
    EXPECT_FALSE(all_off.vi.aa || all_off.vi.scale || all_off.vi.serrate || all_off.vi.dither_filter ||
                 all_off.vi.divot_filter || all_off.vi.gamma_dither || all_off.upscale_deinterlacing);
}

TEST(ScanoutCost, FirstSampleThenTenPercentTowardsTheCappedValue) {
    EXPECT_DOUBLE_EQ(next_scanout_cost(0, 0, 250), 250);
    EXPECT_DOUBLE_EQ(next_scanout_cost(10, 1, 20), 11);
    EXPECT_DOUBLE_EQ(next_scanout_cost(10, 5, 500), 19);  // 500 counts as 100
}

}  // namespace
