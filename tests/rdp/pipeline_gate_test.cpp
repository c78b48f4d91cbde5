// The pipeline-request gate over an injected driver call and clock, and the Intel rule for
// pipeline-cache control.
#include <gtest/gtest.h>

#include "kit/rdp/pipeline_gate.h"
#include "n64os/src/host/host_os.h"

namespace {

// A clock that the driver call moves forward by the time it is told to take.
struct FakeDriver {
    uint64_t now = 1'000'000'000;
    uint64_t next_duration = 0;
    int calls = 0;
    // The returned clock holds a pointer to this object, so the driver must outlive any gate built
    // on it; the tests declare the driver first for that reason.
    rdp::PipelineGate::Clock clock() {
        return [this] { return now; };
    }
    // Nothing really waits: moving `now` inside the call makes a clock read before and after it
    // differ by exactly `duration_ns`. The handle comes from the call count (0x1001 for the first
    // call), so it is never null, but it is no real pipeline and must not reach Vulkan.
    VkPipeline compile(uint64_t duration_ns) {
        next_duration = duration_ns;
        ++calls;
        now += next_duration;
        return reinterpret_cast<VkPipeline>(uintptr_t(0x1000 + calls));
    }
};

// A failed expectation inside the body prints into the captured text too, so comparing the result
// with "" fails as well.
std::string captured(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

TEST(RdpPipelineGate, SlowNonBlockingRequestTurnsLaterOnesToTheBackground) {
    FakeDriver driver;
    rdp::PipelineGate gate(driver.clock(), false);
    VkPipeline got = VK_NULL_HANDLE;
    // 8 ms is still tolerated: no output and the flag stays clear. The 9 ms request below sets it,
    // so the two calls bracket the limit.
    EXPECT_EQ(captured([&] { got = gate.request(true, [&] { return driver.compile(8'000'000); }); }), "");
    EXPECT_NE(got, VK_NULL_HANDLE);
    EXPECT_FALSE(gate.background_only());

    const std::string warning = captured([&] { got = gate.request(true, [&] { return driver.compile(9'000'000); }); });
    EXPECT_NE(got, VK_NULL_HANDLE);  // the pipeline the driver made anyway is used
    EXPECT_TRUE(gate.background_only());
    EXPECT_EQ(warning,
              "[WARN]: ZRV: o driver compilou na hora apesar de FAIL_ON_PIPELINE_COMPILE_REQUIRED (9 ms): a partir de "
              "agora a compilacao e so da thread de fundo.\n");

    // From now on non-blocking requests never reach the driver; blocking ones do, and print nothing.
    const int calls = driver.calls;
    // The fake driver never returns null, so a null result with an unchanged call count shows that
    // the gate itself refused.
    EXPECT_EQ(captured([&] { got = gate.request(true, [&] { return driver.compile(20'000'000); }); }), "");
    EXPECT_EQ(got, VK_NULL_HANDLE);
    EXPECT_EQ(driver.calls, calls);
    EXPECT_EQ(captured([&] { got = gate.request(false, [&] { return driver.compile(20'000'000); }); }), "");
    EXPECT_NE(got, VK_NULL_HANDLE);
    EXPECT_TRUE(gate.background_only());
}

TEST(RdpPipelineGate, StockPipelinesAtStartNeverSetTheFlag) {
    FakeDriver driver;
    rdp::PipelineGate gate(driver.clock(), true);
    for (int i = 0; i < 3; ++i) {
        // 50 ms is far beyond the 9 ms that sets the flag in the test above; here the gate's
        // second argument is true.
        EXPECT_EQ(captured([&] { EXPECT_NE(gate.request(true, [&] { return driver.compile(50'000'000); }), VK_NULL_HANDLE); }),
                  "");
    }
    EXPECT_FALSE(gate.background_only());
    EXPECT_EQ(driver.calls, 3);
}

TEST(RdpPipelineGate, BrokenOrUnsupportedCacheControlKeepsNonBlockingRequestsFromTheDriver) {
    for (bool broken : {true, false}) {
        FakeDriver driver;
        rdp::PipelineGate gate(driver.clock(), false);
        // Both setters get the same value, so each pass has just one reason to refuse: broken
        // though supported, then unsupported though not broken.
        gate.set_cache_control_broken(broken);
        gate.set_cache_control_supported(broken);
        EXPECT_EQ(gate.request(true, [&] { return driver.compile(1); }), VK_NULL_HANDLE);
        EXPECT_NE(gate.request(false, [&] { return driver.compile(1); }), VK_NULL_HANDLE);
        EXPECT_EQ(driver.calls, 1);
    }
}

TEST(RdpPipelineGate, IntelDriversLoseCacheControlUnlessStockPipesIsSet) {
    struct Case {
        uint32_t driver_id, vendor_id;
    };
    // Driver id alone, vendor id alone, both, then two pairs matching neither.
    const Case cases[] = {{5, 0x1002}, {0, 0x8086}, {5, 0x8086}, {1, 0x10DE}, {0, 0x10005}};
    const char* kWarning = "[WARN]: Disabling pipeline cache control (Intel).\n";
    // A value inherited from the environment would change the results of the loop.
    n64os::host::unset_env("ZRV_STOCK_PIPE");
    for (const Case& c : cases) {
        const bool intel = c.driver_id == 5 || c.vendor_id == 0x8086;
        bool broken = false;
        EXPECT_EQ(captured([&] { broken = rdp::pipeline_cache_control_broken(c.driver_id, c.vendor_id); }),
                  intel ? kWarning : "");
        EXPECT_EQ(broken, intel);
    }
    n64os::host::set_env("ZRV_STOCK_PIPE", "1");
    // Starts true so that the false below must come from the call.
    bool broken = true;
    EXPECT_EQ(captured([&] { broken = rdp::pipeline_cache_control_broken(5, 0x8086); }), "");
    EXPECT_FALSE(broken);
    n64os::host::unset_env("ZRV_STOCK_PIPE");
}

}  // namespace
