// The back end on the machine's real Vulkan device (lavapipe natively and under Wine): the start,
// the pipeline cache file across runs, and a frame drawn and answered through the forwarding walk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"
#include "recomp/rsp/rsp_io.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/rsp/ucode_fixture.h"
#include "kit/rdp/vulkan_device.h"
#include "video/pipeline_cache_file.h"
#include "video/rdp_glue.h"
#include "video/rdp_kit.h"
#include "video/rdp_start.h"
#include "video/rdp_work_queue.h"

using namespace zrv::video;
namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One run of the back end's start over a fresh kit; the kit stays with the fixture.
class CacheRuns : public testing::Test {
protected:
    void SetUp() override {
        base = fs::temp_directory_path() /
               ("zrv_vkcache_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(base);
        n64os::host::set_env("LOCALAPPDATA", base.string());
    }
    void TearDown() override {
        set_rdp_kit(nullptr);
        rdp_ready.store(false);
        clear_pipeline_cache_gpu();
        n64os::host::unset_env("LOCALAPPDATA");
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    std::string start() {
        kits.emplace_back(make_vulkan_kit());
        testing::internal::CaptureStdout();
        EXPECT_TRUE(start_back_end(*kits.back(), mem.rdram(), 0x800000, -1));
        return testing::internal::GetCapturedStdout();
    }
    std::string save(bool expect_ok) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(save_pipeline_cache(), expect_ok);
        return testing::internal::GetCapturedStdout();
    }
    fs::path base;
    zrv::test::GameMemory mem;
    std::vector<std::unique_ptr<RdpKit>> kits;
};

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

}  // namespace

TEST_F(CacheRuns, FirstRunCreatesTheFileAndTheSecondLoadsIt) {
    std::string out = start();
    EXPECT_TRUE(has(out, "[rdp-vk] GPU 0:"));
    EXPECT_TRUE(has(out, "sem arquivo anterior"));
    const fs::path file = pipeline_cache_path();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.parent_path(), base / "Zarvane" / "cache");
    EXPECT_TRUE(has(save(true), "[rdp-vk] cache de pipelines gravado:"));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    const std::string first = read_text(file);

    out = start();
    EXPECT_TRUE(has(out, "[rdp-vk] cache de pipelines carregado: " + std::to_string(first.size() / 1024) + " KB\n"));
    // A later save replaces the file that is there.
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    const auto before = fs::last_write_time(file);
    EXPECT_TRUE(has(save(true), "gravado"));
    EXPECT_NE(fs::last_write_time(file), before);
    EXPECT_EQ(read_text(file), first);
}

TEST_F(CacheRuns, ShortForeignOrDamagedFilesLoadAsAnEmptyCache) {
    start();
    const fs::path file = pipeline_cache_path();
    ASSERT_TRUE(save(true).size() > 0);
    const std::string good = read_text(file);
    ASSERT_GT(good.size(), 24u);
    std::string foreign = good;
    foreign[0] ^= 0x55;
    std::string damaged = good;
    damaged[good.size() - 1] ^= 0x55;
    for (const std::string& bytes : {std::string(20, 'x'), foreign, damaged}) {
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; }
        const std::string out = start();
        EXPECT_FALSE(has(out, "carregado")) << out;
        EXPECT_TRUE(rdp_vk_ready());
        EXPECT_TRUE(has(save(true), "gravado"));  // the empty cache still works
    }
}

TEST_F(CacheRuns, UnwritableTemporaryOrTargetKeepsTheOldState) {
    start();
    const fs::path file = pipeline_cache_path();
    save(true);
    const std::string old = read_text(file);
    const fs::path tmp = file.string() + ".tmp";

    fs::create_directory(tmp);  // the ".tmp" cannot be written
    std::string out = save(false);
    EXPECT_FALSE(has(out, "gravado"));
    EXPECT_TRUE(has(out, "[rdp-vk] cache de pipelines: falha ao gravar"));
    EXPECT_EQ(read_text(file), old);
    fs::remove(tmp);

    fs::remove(file);
    fs::create_directories(file / "inside");  // the file's own name is taken by a folder
    out = save(false);
    EXPECT_TRUE(has(out, "falha ao gravar"));
    EXPECT_FALSE(fs::exists(tmp));
}

// A machine without any Vulkan driver (pointed at none here): the start goes on without a device
// and the processor draws on the CPU. Wine's loader does not read the variables the test sets.
TEST_F(CacheRuns, WithoutAVulkanDriverTheProcessorStillDraws) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows loader takes its drivers from the host";
#else
    for (const char* v : {"VK_ICD_FILENAMES", "VK_DRIVER_FILES"}) n64os::host::set_env(v, (base / "none.json").string());
    clear_pipeline_cache_gpu();
    kits.emplace_back(make_vulkan_kit());
    testing::internal::CaptureStdout();
    const bool started = start_back_end(*kits.back(), mem.rdram(), 0x800000, -1);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* v : {"VK_ICD_FILENAMES", "VK_DRIVER_FILES"}) n64os::host::unset_env(v);
    ASSERT_TRUE(started) << out;
    EXPECT_TRUE(has(out, "[rdp-vk] sem dispositivo Vulkan: o RDP desenha na CPU, sem cache de pipelines\n")) << out;
    EXPECT_TRUE(pipeline_cache_path().empty());

    RdpKit& kit = *kits.back();
    const uint32_t commands[][2] = {{0xFF10013Fu, 0x00100000u},            // 320-wide 16-bit image at 0x100000
                                    {0xEF300000u, 0},                      // fill mode
                                    {0xED000000u, (1280u << 12) | 960u},   // scissor 320 x 240
                                    {0xF7000000u, 0x07C107C1u},            // green
                                    {0xF6000000u | (80u << 12) | 80u, 0},  // (0, 0) to (20, 20)
                                    {0xE9000000u, 0}};
    for (const auto& c : commands) kit.enqueue_command(2, c);
    kit.wait_for_timeline(kit.signal_timeline());
    EXPECT_EQ(recomp::load_u16(mem.rdram(), 0x80100000u + (10 * 320 + 10) * 2), 0x07C1);
#endif
}

// Last: the real start leaves the back end ready and its thread running for the rest of the program.
TEST(RealStart, FillRectIsInGameMemoryWhenTheDpMessageArrives) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    testing::internal::CaptureStdout();
    const bool started = rdp_vk_start(rdram, 0x800000, -1);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started) << out;
    EXPECT_TRUE(has(out, "[rdp-vk] GPU 0:")) << out;
    EXPECT_TRUE(has(out, "[rdp-vk] usando GPU 0\n")) << out;
    EXPECT_TRUE(rdp_vk_ready());

    zrv::test::EventRecorder events(rdram);
    constexpr uint32_t kList = 0x80200000u;
    zrv::test::write_commands(rdram, kList,
                              {{0xFF10013Fu, 0x00100000u},                      // 320-wide 16-bit image at 0x100000
                               {0xEF300000u, 0},                                // fill mode
                               {0xED000000u, (1280u << 12) | 960u},             // scissor 320 x 240
                               {0xF7000000u, 0xF801F801u},                      // red
                               {0xF6000000u | (80u << 12) | 80u, 0},            // (0, 0) to (20, 20)
                               {0xE9000000u, 0}});
    zrv::rsp::dpc.current.store(kList & 0xFFFFFF);
    zrv::rsp::dpc.end.store((kList & 0xFFFFFF) + 6 * 8);
    zrv::rsp::forward_rdp_commands(rdram);
    std::vector<uint32_t> messages;
    for (int i = 0; i < 1000 && messages.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        messages = events.take();
    }
    ASSERT_EQ(messages, std::vector<uint32_t>{zrv::test::EventRecorder::kDp});
    EXPECT_EQ(recomp::load_u16(rdram, 0x80100000u + (10 * 320 + 10) * 2), 0xF801);
}

// The Intel rule reads the identity of the GPU whose device is made: injected here, since no Intel
// GPU is present. Every device creation decides afresh; ZRV_STOCK_PIPE at that moment keeps the
// cache control.
TEST(RealStart, IntelIdentitiesLosePipelineCacheControlAtEachDeviceCreation) {
    struct Case {
        uint32_t vendor_id, driver_id;
        bool stock;
        bool warned;
    };
    const Case cases[] = {{0x1002, 5, false, true}, {0x8086, 0, false, true}, {0x8086, 5, true, false},
                          {0x10DE, 4, false, false}};
    const std::string warning = "[WARN]: Disabling pipeline cache control (Intel).\n";
    for (const Case& c : cases) {
        for (int creation = 0; creation < 2; ++creation) {
            if (c.stock) n64os::host::set_env("ZRV_STOCK_PIPE", "1");
            rdp::VulkanDevice device;
            ASSERT_TRUE(device.create_instance());
            ASSERT_FALSE(device.gpus().empty());
            device.inject_gpu_identity(0, c.vendor_id, c.driver_id);
            testing::internal::CaptureStdout();
            const bool made = device.create_device(0);
            const std::string out = testing::internal::GetCapturedStdout();
            n64os::host::unset_env("ZRV_STOCK_PIPE");
            ASSERT_TRUE(made);
            EXPECT_EQ(out, c.warned ? warning : "") << std::hex << c.vendor_id << " " << c.driver_id;
        }
    }
}
