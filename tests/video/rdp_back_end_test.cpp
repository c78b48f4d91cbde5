/*
 * Runs the RDP back end's start, command walk and frame-end work without a GPU and checks what
 * they ask of a kit. A recording kit takes the place of the real one and logs its calls as text,
 * so a test compares sequences of strings; work items are performed directly on the test's own
 * thread, with no queue to wait for. The kit pointer, settings, switches, counters and environment
 * are shared by the whole process, so the fixture and the tests put back what they change. Tests
 * that call start_back_end use kits that die before the fixture does, and must reinstall the
 * fixture's kit afterwards. Text printed by the back end is captured and compared literally, in
 * Portuguese as printed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "n64os/src/host/host_os.h"
#include "recomp/rsp/rsp_io.h"
#include "shell/settings.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/video/command_lists.h"
#include "tests/rsp/ucode_fixture.h"
#include "video/pipeline_cache_file.h"
#include "video/rdp_glue.h"
#include "video/rdp_kit.h"
#include "video/rdp_start.h"
#include "video/rdp_thread.h"
#include "video/automatic_scale.h"
#include "video/deglitch.h"
#include "video/frame_governor.h"
#include "video/null_renderer.h"
#include "video/rdp_work_queue.h"
#include "video/vi_scanout.h"

using namespace zrv::video;
namespace fs = std::filesystem;

namespace {

// Records what the back end asks of the kit; a step can be made to fail.
class RecordingKit : public RdpKit {
public:
    // Calls in the order they came, arguments included, so that one comparison checks order and
    // values together.
    std::vector<std::string> calls;
    std::vector<GpuDescription> gpu_list{{"cpu", 4, 0x10005, 0}};
    // Matched as a prefix of the step's name: "device" fails "device 0" and "device 1" alike.
    // Empty lets each step succeed.
    std::string fail_at;
    zrv::test::EventRecorder* events = nullptr;  // DP messages must not come before the wait
    int cache_size_calls = 0;
    bool dp_before_wait = false;

    bool load_loader() override { return step("loader"); }
    bool create_instance() override { return step("instance"); }
    std::vector<GpuDescription> gpus() override { return gpu_list; }
    bool create_device(uint32_t i) override { return step("device " + std::to_string(i)); }
    // The call is recorded even for an empty blob, but the answer is then false, as for a cache
    // that could not be used.
    bool init_pipeline_cache(const std::vector<uint8_t>& b) override { return step("cache " + std::to_string(b.size())) && !b.empty(); }
    // The comma counts the question and answers 0. Tests read the counter to learn whether a save
    // was attempted.
    size_t pipeline_cache_size() override { return cache_size_calls++, 0; }
    bool fetch_pipeline_cache(uint8_t*, size_t) override { return false; }
    void create_processor(uint8_t*, size_t, size_t hidden, uint32_t flags) override {
        calls.push_back("processor " + std::to_string(hidden) + " " + std::to_string(flags));
    }
    bool device_supported() override { return step("supported"); }
    void destroy_processor() override { calls.push_back("destroy"); }
    void enqueue_command(uint32_t n, const uint32_t* w) override {
        // The command number is the low six bits of the first word's top byte: 0xFF10013F is
        // logged as 3F, 0xF6... as 36 and 0xE9... as 29.
        char text[32];
        std::snprintf(text, sizeof text, "cmd %02X n=%u", (w[0] >> 24) & 0x3F, n);
        calls.push_back(text);
    }
    // The first signal returns 1. The value lives as long as the kit and is not reset when a test
    // clears calls, so a second frame waits for 2.
    uint64_t signal_timeline() override { return calls.push_back("signal"), ++timeline; }
    void wait_for_timeline(uint64_t v) override {
        // Looks for messages at the moment the wait is asked for. One that is already there was
        // posted before the drawing was known to be finished. take() also empties the recorder, so
        // such a message would be missing from the test's later check too.
        if (events && !events->take().empty()) dp_before_wait = true;
        calls.push_back("wait " + std::to_string(v));
    }
    void set_vi_register(unsigned, uint32_t) override {}
    // A picture of 0 x 0 tells the caller that there is nothing to show.
    void scanout_sync(std::vector<uint8_t>&, unsigned& w, unsigned& h, const rdp::ScanoutOptions&) override { w = h = 0; }
    void begin_frame_context() override { calls.push_back("frame context"); }
    void set_internal_scale(unsigned scale) override { calls.push_back("scale " + std::to_string(scale)); }
    void set_full_scale_width(uint32_t width) override { calls.push_back("full-scale width " + std::to_string(width)); }
    // Frame plus scan-out at each scale, as the CPU would measure them.
    std::map<unsigned, double> costs{{4, 40.0}, {2, 12.0}};
    // A scale without an entry costs 1 ms. The count() test comes first because costs[scale] alone
    // would insert a zero for it.
    double frame_cost_ms(unsigned scale) override {
        calls.push_back("measure " + std::to_string(scale));
        return costs.count(scale) ? costs[scale] : 1.0;
    }

private:
    // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
    // The step is logged before its result is decided, so a failed step still shows in calls.
    bool step(const std::string& name) {
        calls.push_back(name);
        return fail_at.empty() || name.rfind(fail_at, 0) != 0;
    }
    uint64_t timeline = 0;
};

using zrv::test::list;

// The low bits of the first word hold the width less one, 0x13F for 320 pixels; the second word is
// the buffer's address, 0x100000, which later tests look for.
const std::vector<uint32_t> kSetColorImage = {0xFF10013Fu, 0x00100000u};
// Corners are in quarter pixels, so a shift by 14 is the x field at bit 12 times four. The first
// word holds the lower right corner (20, 20), the second the upper left (10, 10).
const std::vector<uint32_t> kFillRect = {0xF6000000u | (20 << 14) | (20 << 2), (10 << 14) | (10 << 2)};
// Ends a frame: the wait, the DP message and the per-frame counters hang on this command, so a
// list without it leaves the frame open.
const std::vector<uint32_t> kSyncFull = {0xE9000000u, 0};

// Does the RDP thread's work for one list on the calling thread, so results can be checked as soon
// as it returns. The item's kind stays at its default.
void perform(const std::vector<uint32_t>& words) {
    RdpWorkItem item;
    item.words = words;
    perform_work_item(item);
}

// Fake clocks: every read moves the log clock 100 ms and the nanosecond clock 1 ms.
double fake_log_s = 0;
uint64_t fake_ns = 0;

// Gives each test guest memory, a recording kit installed as the current one and thread state set
// back to its start.
class BackEnd : public testing::Test {
protected:
    void SetUp() override {
        // Cleared first so that variables of the surrounding shell cannot turn on a trace or point
        // the cache at a real folder.
        unsetenv_all();
        reset_rdp_thread_state();
        set_rdp_kit(&kit);
        rdp_rdram = mem.rdram();
        fake_log_s = 0;
        fake_ns = 0;
    }
    void TearDown() override {
        // The global pointer refers to a member of this fixture, so it must be dropped before the
        // fixture is destroyed.
        set_rdp_kit(nullptr);
        // The fake clocks one test installs would otherwise go on driving the intervals of the
        // tests after it.
        set_rdp_thread_clocks({});
        rdp_ready.store(false);
        // A start turns the 60 Hz switches on for the whole process: later tests expect them off.
        deglitch_settings().on = false;
        buffer_gate_on.store(false);
        clear_pipeline_cache_gpu();
        unsetenv_all();
        reset_rdp_thread_state();
    }
    static void unsetenv_all() {
        for (const char* v : {"ZRV_RDPDUMP", "LOCALAPPDATA", "ZRV_RDP_SSREADBACK"}) n64os::host::unset_env(v);
    }
    // The clock's ticks in the name keep separate runs apart. The folder exists and is empty on
    // return.
    fs::path temp_folder(const std::string& name) {
        const fs::path p = fs::temp_directory_path() / ("zrv_rdp_" + name + "_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }
    zrv::test::GameMemory mem;
    RecordingKit kit;
};

}  // namespace

// Pure decisions, without a kit. With no request (-1) or one out of range (5 of 3), the first GPU
// of type 2 wins, index 1 of {1, 2, 2}; a valid request wins over that. With no type 2 in the
// list, index 0 is taken.
TEST(RdpStartChoice, GpuChoiceFlagsAndSwitches) {
    EXPECT_EQ(choose_gpu({1, 2, 2}, -1), 1u);
    EXPECT_EQ(choose_gpu({1, 2, 2}, 5), 1u);
    EXPECT_EQ(choose_gpu({1, 2, 2}, 2), 2u);
    EXPECT_EQ(choose_gpu({1, 1}, -1), 0u);

    // The scale sets one bit: 2 gives 4, 4 gives 8, 8 gives 16, and 1 gives none. The second
    // argument adds 32 at 4x but nothing at 1x, where there is no upscaling for it to act on.
    EXPECT_EQ(processor_flags(1, true), 0u);
    EXPECT_EQ(processor_flags(2, false), 4u);
    EXPECT_EQ(processor_flags(4, true), 8u | 32u);
    EXPECT_EQ(processor_flags(8, false), 16u);

    // The gate's variable is set but fps60 is not: the gate, the deglitcher and the display order
    // stay off, and the frame period is that of 30 Hz.
    SwitchInputs all_env;
    all_env.env_gate = all_env.env_point_tex = true;
    all_env.performance = true;
    BackEndSwitches off = back_end_switches(all_env);
    EXPECT_FALSE(off.buffer_gate || off.deglitch || off.display_order);
    EXPECT_TRUE(off.governor);
    EXPECT_TRUE(off.point_textures);
    EXPECT_DOUBLE_EQ(off.frame_period_ms, 100.0 / 3.0);
    // The governor needs performance on and its off switch unset. Each is flipped alone, with the
    // other put back, so that one condition cannot hide the other.
    all_env.env_no_gov = true;
    EXPECT_FALSE(back_end_switches(all_env).governor);
    all_env.env_no_gov = false;
    all_env.performance = false;
    EXPECT_FALSE(back_end_switches(all_env).governor);

    // At 60 Hz the roles change: the three picture switches come on, and the governor stays off
    // although performance is set.
    SwitchInputs hz60;
    hz60.fps60 = hz60.performance = hz60.env_gate = true;
    const BackEndSwitches on = back_end_switches(hz60);
    EXPECT_TRUE(on.buffer_gate && on.deglitch && on.display_order);
    EXPECT_FALSE(on.governor);
    EXPECT_NEAR(on.frame_period_ms, 16.6667, 1e-4);
}

TEST_F(BackEnd, TheAutomaticScaleIsTheLargestWhoseFrameFitsTheKitsShareOfTheFrame) {
    // The kit draws on the CPU: the GPU's type does not count, the measured cost does, with or without
    // a Vulkan device. The kit may take half a frame: 8.3 ms at 60 Hz, 16.7 ms at 30 Hz; the rest is the
    // game's, the delivery's and the presenter's.
    struct Case {
        const char* fail_at;
        bool fps60;
        double cost_4x, cost_2x;
        int32_t want_scale;
        const char* want_flags;
    };
    // Rows three and four straddle the limit at 60 Hz: 8.3 ms fits under 16.67 / 2 = 8.33 ms, 8.4
    // ms does not and leaves 1x. Row five has row two's costs at 30 Hz, where 15 ms fits under
    // 16.67 ms and 4x wins. The last row has no device and is still judged by cost.
    const Case cases[] = {
        {"", true, 40.0, 13.6, 1, "processor 1048576 0"},  // 2x fits a whole frame, not the kit's share
        {"", true, 15.0, 5.0, 2, "processor 1048576 4"},
        {"", true, 8.3, 3.0, 4, "processor 1048576 8"},
        {"", true, 40.0, 8.4, 1, "processor 1048576 0"},
        {"", false, 15.0, 5.0, 4, "processor 1048576 8"},
        {"device", true, 8.0, 3.0, 4, "processor 1048576 8"},
    };
    // The settings are global and the start writes the chosen scale into them, so the whole struct
    // is put back at the end.
    zrv::shell::Settings saved = zrv::shell::global_settings;
    // Gives the start an empty cache folder of its own instead of the user's.
    n64os::host::set_env("LOCALAPPDATA", temp_folder("autoscale").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cost_4x) + " " + std::to_string(c.cost_2x) + " " + c.fail_at);
        zrv::shell::global_settings.mode = zrv::shell::kModeEnhanced;
        zrv::shell::global_settings.fps60 = c.fps60;
        zrv::shell::global_settings.internal_scale_auto = 1;
        // A value that rows ending at 1x or 4x must overwrite, which shows that the start stores
        // its choice.
        zrv::shell::global_settings.internal_scale = 2;
        RecordingKit k;
        k.fail_at = c.fail_at;
        k.gpu_list = {{"a", 1, 1, 1}, {"b", 2, 1, 2}};
        k.costs = {{4, c.cost_4x}, {2, c.cost_2x}};
        testing::internal::CaptureStdout();
        EXPECT_TRUE(start_back_end(k, mem.rdram(), 0x800000, -1));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[cfg] escala interna automatica: " + std::to_string(c.want_scale) + "x"), std::string::npos)
            << out;
        EXPECT_EQ(zrv::shell::global_settings.internal_scale, c.want_scale);
        EXPECT_NE(std::find(k.calls.begin(), k.calls.end(), c.want_flags), k.calls.end());
        // Wider images than the measured race frame's come at a smaller scale.
        EXPECT_NE(std::find(k.calls.begin(), k.calls.end(), "full-scale width 320"), k.calls.end());
        // Nothing is logged after the support check, so the costs were measured and the scale
        // settled before it.
        EXPECT_EQ(k.calls.back(), "supported");
        EXPECT_TRUE(automatic_scale().automatic);
        EXPECT_EQ(automatic_scale().scale, c.want_scale);
        // A successful start installs k, which dies at the end of this pass. The fixture's kit
        // must be back before then, or the global pointer dangles.
        set_rdp_kit(&kit);
        rdp_ready.store(false);
    }
    // A scale the player set is kept, unmeasured, and is no automatic one.
    zrv::shell::global_settings.internal_scale_auto = 0;
    zrv::shell::global_settings.internal_scale = 4;
    RecordingKit k;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(start_back_end(k, mem.rdram(), 0x800000, -1));
    testing::internal::GetCapturedStdout();
    // Counts calls by prefix, since the scale or width follows the word.
    EXPECT_EQ(std::count_if(k.calls.begin(), k.calls.end(), [](const std::string& c) { return c.rfind("measure", 0) == 0; }), 0);
    EXPECT_EQ(std::count_if(k.calls.begin(), k.calls.end(), [](const std::string& c) { return c.rfind("full-scale", 0) == 0; }), 0);
    EXPECT_FALSE(automatic_scale().automatic);
    EXPECT_EQ(automatic_scale().scale, 4);
    set_rdp_kit(&kit);
    rdp_ready.store(false);
    // The automatic scale is also shared by the process; later tests expect it off at 1x.
    reset_automatic_scale(false, 1);
    zrv::shell::global_settings = saved;
}

// The step down, from running counts of retraces and of those that showed the previous picture: a
// window of 60 retraces falls behind with 15 late, three judged windows in a row step the scale down
// once, and the smaller scale is judged from its own first window. A window that scanned out a picture
// larger than the measured race's, or of a wider frame buffer, is not judged and breaks the run.
TEST(AutomaticScaleInPlay, ThreeWindowsBehindStepDownOneScaleAndOnlyAnAutomaticOne) {
    // Both counts are running totals, as the program keeps them, so a window's share is the
    // difference between two feeds.
    struct Feed {
        uint64_t retraces, late;
        int want;  // the scale stepped down to, or 0
        // Zero means that no picture is noted before this feed.
        unsigned width = 0, height = 0;  // a picture scanned out in the window this feed ends, if any
        uint32_t image_width = 320;      // its frame buffer's width
    };
    struct Case {
        const char* what;
        bool automatic;
        int scale;
        std::vector<Feed> feeds;
        int final_scale;
    };
    // In the first case feed one only sets the base, 1000 retraces and 10 late. Each of the next
    // three adds 60 and 15, and the third, with 45 late of 180, steps 4x down to 2x. Three windows
    // wholly late then give 1x, and three more change nothing. In the third case 59 leaves the
    // window open, 61 closes it, and 121 and 181 close the second and third. In the fifth, the
    // fall from 620 to 10 discards two windows already judged, so three more are needed.
    const Case cases[] = {
        {"three windows behind, twice", true, 4,
         {{1000, 10, 0}, {1060, 25, 0}, {1120, 40, 0}, {1180, 55, 2}, {1240, 115, 0}, {1300, 175, 0}, {1360, 235, 1},
          {1420, 295, 0}, {1480, 355, 0}, {1540, 415, 0}},
         1},
        // 24 of 180 late keep up, as do 20 of the next three windows; 38 of the three after do not.
        {"late retraces are summed over the last three windows", true, 4,
         {{0, 0, 0}, {60, 20, 0}, {120, 22, 0}, {180, 24, 0}, {240, 40, 0}, {300, 60, 2}},
         2},
        {"counts within a window wait for it to fill", true, 2,
         {{0, 0, 0}, {59, 59, 0}, {61, 61, 0}, {100, 100, 0}, {121, 121, 0}, {150, 150, 0}, {181, 181, 1}},
         1},
        {"frames far apart: a window of many retraces", true, 2,
         {{0, 0, 0}, {600, 150, 0}, {1200, 300, 0}, {1800, 450, 1}},
         1},
        {"counts that went back open a new window", true, 2,
         {{500, 400, 0}, {560, 460, 0}, {620, 520, 0}, {10, 0, 0}, {70, 60, 0}, {130, 120, 0}, {190, 180, 1}},
         1},
        {"a scale the player set", false, 4, {{0, 0, 0}, {60, 60, 0}, {120, 120, 0}, {180, 180, 0}, {240, 240, 0}}, 4},
        {"1x has nowhere to go", true, 1, {{0, 0, 0}, {60, 60, 0}, {120, 120, 0}, {180, 180, 0}}, 1},
        // At 2x: the start-up screens' 640 x 480 (1280 x 948) and the menus' 320 x 480 (640 x 948) fall
        // behind without a step; the race's 320 x 240 (640 x 474) then steps down after three windows.
        {"the boot's and the menus' pictures are not judged", true, 2,
         {{0, 0, 0},
          {60, 50, 0, 1280, 948},
          {120, 100, 0, 1280, 948},
          {180, 150, 0, 1280, 948},
          {240, 200, 0, 640, 948},
          {300, 250, 0, 640, 948},
          {360, 300, 0, 640, 474},
          {420, 350, 0, 640, 474},
          {480, 400, 1, 640, 474}},
         1},
        // At 4x the start-up screens' 640 x 474 come at 2x, as large as the race's pictures at 4x.
        {"the start-up screens at their smaller scale are not judged", true, 4,
         {{0, 0, 0},
          {60, 50, 0, 1280, 948, 640},
          {120, 100, 0, 1280, 948, 640},
          {180, 150, 0, 1280, 948, 640},
          {240, 200, 0, 1280, 960},
          {300, 250, 0, 1280, 960},
          {360, 300, 2, 1280, 960}},
         2},
        {"a larger picture breaks a run of windows behind", true, 4,
         {{0, 0, 0}, {60, 30, 0}, {120, 60, 0, 1280, 960}, {180, 90, 0, 2560, 1896}, {240, 120, 0}, {300, 150, 0},
          {360, 180, 2}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutomaticScale a;
        a.automatic = c.automatic;
        a.scale = c.scale;
        for (size_t i = 0; i < c.feeds.size(); i++) {
            // The picture goes in before the counts, because the step that closes the window
            // decides by the pictures noted until then.
            if (c.feeds[i].width != 0)
                note_scanned_picture(a, c.feeds[i].width, c.feeds[i].height, c.feeds[i].image_width);
            // The return value is the new scale at the feed where a step happens and 0 at the
            // others, so a step that comes too early or too late fails at its own index.
            EXPECT_EQ(automatic_scale_step(a, c.feeds[i].retraces, c.feeds[i].late), c.feeds[i].want) << "feed " << i;
        }
        EXPECT_EQ(a.scale, c.final_scale);
    }
}

// In play the RDP thread looks at the counts at each frame's end: a step down tells the kit and prints
// one line.
TEST_F(BackEnd, FramesThatEndWhileScanoutsFallBehindStepTheKitDownWithOneLine) {
    reset_automatic_scale(true, 4);
    // Earlier tests may have left a count here. The windows are added on top of it, as only
    // differences matter.
    const uint64_t queued = screens_queued_count.load();
    merged_scanouts.store(0);
    testing::internal::CaptureStdout();
    // Window 0 sets the base. Windows 1 to 3 each add 60 retraces and 50 late ones, so the step
    // comes at the third, with 150 of 180.
    for (uint64_t window = 0; window <= 3; window++) {
        screens_queued_count.store(queued + window * 60);
        merged_scanouts.store(window * 50);
        // The list must hold a SYNC_FULL: the counts are looked at when a frame ends.
        perform(list({kSetColorImage, kFillRect, kSyncFull}));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Exactly one call: a second would mean that the same windows were judged twice.
    EXPECT_EQ(std::count(kit.calls.begin(), kit.calls.end(), "scale 2"), 1) << out;
    EXPECT_NE(out.find("] escala interna automatica reduzida de 4x para 2x: scanouts atrasados nas ultimas 3 janelas "
                       "(150 de 180 retracos mostraram o quadro anterior)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(automatic_scale().scale, 2);
    screens_queued_count.store(queued);
    merged_scanouts.store(0);
    reset_automatic_scale(false, 1);
}

TEST_F(BackEnd, WithoutAVulkanDeviceTheProcessorStillDrawsOnTheCpu) {
    struct Case {
        const char* step;
        const char* line;
    } cases[] = {
        {"loader", "[rdp-vk] sem loader Vulkan (vulkan-1.dll)\n"},
        {"instance", "[rdp-vk] falha ao criar instancia Vulkan\n"},
        {"gpus", "[rdp-vk] nenhuma GPU Vulkan\n"},
        {"device", "[rdp-vk] falha ao criar dispositivo Vulkan\n"},
    };
    n64os::host::set_env("LOCALAPPDATA", temp_folder("nodevice").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Forgets the GPU of an earlier start, so that the empty cache path checked below is this
        // start's doing.
        clear_pipeline_cache_gpu();
        RecordingKit failing;
        failing.fail_at = c.step;
        // The list of GPUs is not a step and cannot fail through fail_at; an empty list plays that
        // part.
        if (std::string(c.step) == "gpus") failing.gpu_list.clear();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(start_back_end(failing, mem.rdram(), 0x800000, -1));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find("[rdp-vk] sem dispositivo Vulkan: o RDP desenha na CPU, sem cache de pipelines\n"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(rdp_vk_ready());
        EXPECT_EQ(rdp_kit(), &failing);
        // The start went through to the support check and did not destroy the processor
        // afterwards.
        EXPECT_EQ(failing.calls.back(), "supported");
        // 1048576 is the hidden memory's size, an eighth of the 0x800000 bytes passed in. The
        // flags after it depend on the scale, so only the prefix is compared.
        EXPECT_TRUE(std::any_of(failing.calls.begin(), failing.calls.end(),
                                [](const std::string& call) { return call.rfind("processor 1048576 ", 0) == 0; }));
        EXPECT_TRUE(std::none_of(failing.calls.begin(), failing.calls.end(),
                                 [](const std::string& call) { return call.rfind("cache", 0) == 0; }))
            << "no pipeline cache without a device";
        EXPECT_TRUE(pipeline_cache_path().empty());
        set_rdp_kit(&kit);
        rdp_ready.store(false);
    }
    // With the device the cache comes along.
    clear_pipeline_cache_gpu();
    // The folder holds no saved cache, so the kit is offered zero bytes. The call itself shows
    // that the cache step ran.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(start_back_end(kit, mem.rdram(), 0x800000, -1));
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("sem dispositivo"), std::string::npos);
    EXPECT_NE(std::find(kit.calls.begin(), kit.calls.end(), "cache 0"), kit.calls.end());
}

// The support check comes after the processor is created, so a failure there has something to
// undo: destroy must be the last call.
TEST_F(BackEnd, AnUnsupportedProcessorFailsTheStartAndTheWalkCompletesTheFrame) {
    zrv::test::EventRecorder events(mem.rdram());
    RecordingKit failing;
    failing.fail_at = "supported";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(start_back_end(failing, mem.rdram(), 0x800000, -1));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[rdp-vk] dispositivo nao suporta o ParaLLEl-RDP\n"),
              std::string::npos);
    EXPECT_EQ(failing.calls.back(), "destroy");
    EXPECT_FALSE(rdp_vk_ready());
    EXPECT_EQ(rdp_kit(), &kit);  // a failed start installs nothing

    // One command of eight bytes. It is written through the cached address 0x80200000, while the
    // registers below take the physical range 0x200000 to 0x200008.
    zrv::test::write_commands(mem.rdram(), 0x80200000u, {{kSyncFull[0], kSyncFull[1]}});
    zrv::rsp::dpc.current.store(0x200000);
    zrv::rsp::dpc.end.store(0x200008);
    // With no back end ready nothing is drawn, but the game still waits for its DP message, so the
    // walk over the list has to post it on reaching SYNC_FULL.
    zrv::rsp::forward_rdp_commands(mem.rdram());
    EXPECT_EQ(events.take(), std::vector<uint32_t>{zrv::test::EventRecorder::kDp});
}

TEST_F(BackEnd, SyncFullWaitsForTheKitBeforeTheDpMessage) {
    zrv::test::EventRecorder events(mem.rdram());
    // Lets the kit look for a message at the moment of the wait; the order of calls alone would
    // not show one that came too early.
    kit.events = &events;
    perform(list({kSetColorImage, kFillRect, kSyncFull}));
    // SYNC_FULL itself goes to the kit before the signal, and the wait is for the value that
    // signal returned.
    EXPECT_EQ(kit.calls, (std::vector<std::string>{"cmd 3F n=2", "cmd 36 n=2", "cmd 29 n=2", "signal", "wait 1"}));
    EXPECT_FALSE(kit.dp_before_wait);
    EXPECT_EQ(events.take(), std::vector<uint32_t>{zrv::test::EventRecorder::kDp});
    EXPECT_EQ(rdp_thread_counters().gpu_commands.load(), 3u);

    // A frame split over two lists, with a retrace between them, answers only after the second.
    kit.calls.clear();
    perform(list({kSetColorImage, kFillRect}));
    // A retrace falls between the two halves of the frame. It starts a new frame context in the
    // kit but must not end the game's frame.
    RdpWorkItem scanout;
    scanout.kind = kWorkScanout;
    perform_work_item(scanout);
    EXPECT_TRUE(events.take().empty());
    perform(list({kFillRect, kSyncFull}));
    EXPECT_EQ(events.take(), std::vector<uint32_t>{zrv::test::EventRecorder::kDp});
    // The timeline value is 2 because clearing calls leaves the kit's counter alone.
    EXPECT_EQ(kit.calls, (std::vector<std::string>{"cmd 3F n=2", "cmd 36 n=2", "frame context", "cmd 36 n=2",
                                                   "cmd 29 n=2", "signal", "wait 2"}));
}

TEST_F(BackEnd, DisplayOrderNumbersEachFrameAtItsEnd) {
    zrv::test::EventRecorder events(mem.rdram());
    const BackEndSwitches saved = run_switches;
    run_switches.display_order = true;
    perform(list({kSetColorImage, kFillRect, kSyncFull}));
    perform(list({kFillRect, kSyncFull}));  // no colour image: the count still moves on
    // A reference to the live state, so the checks after the next lists see its current values.
    const DisplayOrder& o = display_order();
    EXPECT_EQ(o.frame_seq, 2u);
    // The second frame set no colour image, so the table keeps its one entry with number 1 while
    // the frame count is 2.
    ASSERT_EQ(o.cimg_seq_table.size(), 1u);
    EXPECT_EQ(o.cimg_seq_table[0].address, 0x100000u);
    EXPECT_EQ(o.cimg_seq_table[0].seq, 1u);

    // With the switch off a finished frame is not numbered and the count stays at 2.
    run_switches.display_order = false;
    perform(list({kSetColorImage, kSyncFull}));
    EXPECT_EQ(o.frame_seq, 2u);
    run_switches = saved;
}

// Does nothing; it only gives frame_callback a value that is not null.
void any_frame(const uint8_t*, uint32_t, uint32_t, uint64_t) {}

TEST_F(BackEnd, SkippedFrameSendsAllButItsDrawCommandsAndAnswersAsUsual) {
    zrv::test::EventRecorder events(mem.rdram());
    const BackEndSwitches saved = run_switches;
    run_switches.governor = true;
    frame_callback = any_frame;
    frame_governor().gov_force = 0.5;  // drawn, drawn, skipped
    // A texture load, logged as 33. It is not a draw command: later frames may use what it loads,
    // so it is sent in the skipped frame too.
    const std::vector<uint32_t> load_block = {0xF3000000u, 0x07000000u};
    for (int i = 0; i < 3; ++i) {
        // Cleared in each pass, so after the loop calls holds the third frame alone.
        kit.calls.clear();
        perform(list({kSetColorImage, load_block, kFillRect, kSyncFull}));
        EXPECT_EQ(events.take(), std::vector<uint32_t>{zrv::test::EventRecorder::kDp}) << i;
    }
    // Only the rectangle, 36, is missing. The signal and the wait remain, and value 3 shows that
    // the two drawn frames waited as well.
    EXPECT_EQ(kit.calls, (std::vector<std::string>{"cmd 3F n=2", "cmd 33 n=2", "cmd 29 n=2", "signal", "wait 3"}));
    EXPECT_EQ(frame_governor().skipped_frames, 1u);
    EXPECT_EQ(frame_governor().skipped_draw_commands, 1u);
    // The skipped frame's buffer still holds an older picture, so its address is remembered as
    // stale.
    EXPECT_EQ(frame_governor().stale_cimgs, std::vector<uint32_t>{0x100000u});
    frame_callback = nullptr;
    run_switches = saved;
}

TEST_F(BackEnd, RecordsPastTheEndOfTheListAreNotRead) {
    std::vector<uint32_t> words = list({kFillRect});
    words.push_back(5);
    // The last record announces five words but only one follows. The walk must stop there instead
    // of reading beyond the vector, so this SYNC_FULL is not sent.
    words.push_back(0xE9000000u);
    perform(words);
    EXPECT_EQ(kit.calls, std::vector<std::string>{"cmd 36 n=2"});
}

TEST_F(BackEnd, PipelineCacheIsSavedAtTheSixThousandthFrameOnly) {
    n64os::host::set_env("LOCALAPPDATA", temp_folder("save").string().c_str());
    // The file's name is built from these ids; without them there is no path to save to.
    set_pipeline_cache_gpu(0x10DE, 0x2484);
    const std::vector<uint32_t> frame = list({kSyncFull});
    // Frame 5999 asks nothing, 6000 asks once and 6001 does not ask again: the test is for that
    // very frame, not for a multiple or a minimum.
    for (int i = 0; i < 5999; i++) perform(frame);
    EXPECT_EQ(kit.cache_size_calls, 0);
    perform(frame);
    EXPECT_EQ(kit.cache_size_calls, 1);
    perform(frame);
    EXPECT_EQ(kit.cache_size_calls, 1);
}

TEST_F(BackEnd, FrameIntervalsStartAfterThreeHundredFramesAndHitchLinesStopAt120) {
    // The interval follows from how often a frame reads the log clock, three reads of 100 ms each,
    // so another read in the thread's code moves it.
    set_rdp_thread_clocks({[] { return fake_ns += 1'000'000; }, [] { return fake_log_s += 0.1; }});
    const std::vector<uint32_t> frame = list({kSyncFull});
    testing::internal::CaptureStdout();
    for (int i = 0; i < 300; i++) perform(frame);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("[hitch"), std::string::npos);
    // The sum over the buckets shows that no interval at all was counted, whichever bucket it
    // might have fallen into.
    uint64_t counted = 0;
    for (uint64_t b : rdp_thread_counters().frame_interval_hist) counted += b;
    EXPECT_EQ(counted, 0u);

    testing::internal::CaptureStdout();
    // Each of these 200 frames is late enough for a line, but only 120 are printed; the histogram
    // goes on counting all 200.
    for (int i = 0; i < 200; i++) perform(frame);
    out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("[hitch"); at != std::string::npos; at = out.find("[hitch", at + 1)) lines++;
    EXPECT_EQ(lines, 120u);
    EXPECT_NE(out.find("janela em primeiro plano: NAO)\n"), std::string::npos);
    EXPECT_EQ(rdp_thread_counters().frame_interval_hist[6], 200u);  // 300 ms apart: the >= 200 ms bucket
}

TEST_F(BackEnd, TraceHoldsTwoFramesAndAnUnopenableFolderIsTriedOnce) {
    const fs::path folder = temp_folder("trace");
    n64os::host::set_env("ZRV_RDPDUMP", (folder.string() + "@0").c_str());
    const std::vector<uint32_t> frame = list({kSetColorImage, kFillRect, kSyncFull});
    testing::internal::CaptureStdout();
    // One frame more than the trace holds: the third must neither be written nor announce the file
    // again.
    for (int i = 0; i < 3; i++) perform(frame);
    std::string out = testing::internal::GetCapturedStdout();
    // Equal first and last positions mean one line at most. They are equal too when there is none,
    // which the next check rules out.
    EXPECT_EQ(out.find("[rdpdump] gravado\n"), out.rfind("[rdpdump] gravado\n"));
    EXPECT_NE(out.find("[rdpdump] gravado\n"), std::string::npos);
    std::stringstream text;
    {
        // The stream closes at the end of this block; on Windows the folder could not be removed
        // while its file is open.
        std::ifstream in(folder / "rdp_dump.txt");
        text << in.rdbuf();
    }
    const std::string line1 = "SET_COLOR_IMAGE  n=2 FF10013F 00100000\n";
    char fill[64];
    std::snprintf(fill, sizeof fill, "FILL_RECT        n=2 %08X %08X\n", kFillRect[0], kFillRect[1]);
    const std::string one = line1 + fill + "SYNC_FULL        n=2 E9000000 00000000\n";
    EXPECT_EQ(text.str(), one + one);

    fs::remove_all(folder);
    { std::ofstream(folder.string()) << "x"; }  // a regular file where the folder should be
    // Forgets the finished trace. The variable still names the same path, so the next frame tries
    // to open it again.
    reset_rdp_thread_state();
    testing::internal::CaptureStdout();
    // Three frames but one message: the failure is remembered and the opening is not repeated for
    // each frame.
    for (int i = 0; i < 3; i++) perform(frame);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[rdpdump] falha ao abrir"), std::string::npos);
    EXPECT_EQ(out.find("[rdpdump] falha ao abrir"), out.rfind("[rdpdump] falha ao abrir"));
    EXPECT_EQ(out.find("gravado"), std::string::npos);
    fs::remove(folder);
}

TEST_F(BackEnd, PipelineCachePath) {
    const fs::path p = pipeline_cache_path_for("base", 0x10DE, 0x2484);
    // The ids appear as lower-case hexadecimal without a prefix: 0x10DE becomes 10de.
    EXPECT_EQ(p, fs::path("base") / "Zarvane" / "cache" / "pipeline_cache_10de_2484.bin");
    // Without a base the result is empty, not a path relative to the working folder.
    EXPECT_TRUE(pipeline_cache_path_for("", 0x10DE, 0x2484).empty());
    set_pipeline_cache_gpu(0x10DE, 0x2484);
    EXPECT_TRUE(pipeline_cache_path().empty());  // no LOCALAPPDATA
    n64os::host::set_env("LOCALAPPDATA", "base");
    EXPECT_EQ(pipeline_cache_path(), p);
    clear_pipeline_cache_gpu();
    EXPECT_TRUE(pipeline_cache_path().empty());  // no device yet
}
