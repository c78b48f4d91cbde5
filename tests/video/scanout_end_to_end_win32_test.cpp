// The whole way of a picture under Wine: a graphics task through the microcode draws into game
// memory on the real back end, a retrace's scan-out delivers it to the game window, and the window
// shows it through the presenter or through GDI; the "--shot" capture of that retrace is the same
// picture. Each case runs in a process of its own: the window and the back end live once per process.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "n64os/src/vi_state.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "shell/settings.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/rsp/ucode_fixture.h"
#include "tests/video/png_decode.h"
#include "tests/video/screen_grab_win32.h"
#include "video/rdp_glue.h"
#include "video/rdp_vk.h"
#include "video/window.h"

namespace {

using namespace zrv::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uint32_t kImage = 0x200000;  // 320 x 240, 16 bits
constexpr uint32_t kWidth = 320, kHeight = 240;
// The blue rectangle, in image pixels, right and bottom exclusive.
constexpr uint32_t kBlueLeft = 100, kBlueTop = 60, kBlueRight = 220, kBlueBottom = 180;

bool inside_blue(uint32_t x, uint32_t y) { return x >= kBlueLeft && x < kBlueRight && y >= kBlueTop && y < kBlueBottom; }

// Fill-mode rectangle from (x0, y0) to (x1, y1) inclusive.
std::pair<uint32_t, uint32_t> fill_rect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return {0xF6000000u | ((x1 * 4) << 12) | (y1 * 4), ((x0 * 4) << 12) | (y0 * 4)};
}

// The task: one block of RDP commands run by the main list; the microcode passes them through.
void run_drawing_task(uint8_t* rdram) {
    UcodeImage image;
    image.write(rdram);
    write_commands(rdram, kTransformListAddr, {{0x1A000000u, 0}});
    write_commands(rdram, kBlockAddr,
                   {{0xFF100000u | (kWidth - 1), kImage},             // 16-bit colour image
                    {0xED000000u, ((kWidth * 4) << 12) | (kHeight * 4)},  // scissor
                    {0xDDFFFFFFu, 0xFFFFFFFFu},                       // every other-modes bit taken as given
                    {0xEF300000u, 0},                                 // fill mode
                    {0xF7000000u, 0xF801F801u},                       // red
                    fill_rect(0, 0, kWidth - 1, kHeight - 1),
                    {0xE7000000u, 0},                                 // pipe sync
                    {0xF7000000u, 0x003F003Fu},                       // blue
                    fill_rect(kBlueLeft, kBlueTop, kBlueRight - 1, kBlueBottom - 1),
                    {0xE9000000u, 0},                                 // full sync
                    {0xDF000000u, 0}});
    write_commands(rdram, kMainListAddr, {{0x0E000000u, kBlockAddr & 0xFFFFFF}, {0x02000000u, 0}});
    write_task(rdram);
    zrv::rsp::sp_status = zrv::rsp::kSpStatusHalt;
    zrv::rsp::sp_status_set_sig0();
    EXPECT_EQ(run_graphics_task(rdram), zrv::rsp::kUcodeFinished);
}

// The console's 320-pixel non-interlaced mode as the VI thread computes it, made to show the whole
// image: the mode's own origin starts one line into the frame buffer and its 474 half-lines show 237
// lines.
n64os::ViRegisterSnapshot retrace_registers() {
    n64os::ViState vi;
    vi.mode = n64os::startup_vi_mode();
    vi.control = 0x311E;
    vi.framebuffer = 0x80000000u | kImage;
    n64os::ViRegisterSnapshot r = n64os::vi_snapshot(vi);
    r.origin = kImage;
    r.v_start = (0x25u << 16) | (0x25u + 2 * kHeight);
    return r;
}

std::atomic<uint64_t> frames_to_window{0};
void count_and_show(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t vi_time_us) {
    if (width == kWidth && height == kHeight) frames_to_window.fetch_add(1);
    zrv::video::on_frame_ready(rgba, width, height, vi_time_us);
}

// The picture scaled by 3 fills the 960 x 720 client; points a few pixels off every edge of the
// rectangle, so that the filter's blend at the edges does not matter.
std::string picture_mismatch(const std::function<Rgb(int, int)>& at) {
    const int l = kBlueLeft * 3, t = kBlueTop * 3, r = kBlueRight * 3, b = kBlueBottom * 3;
    const struct {
        int x, y;
        Rgb want;
    } points[] = {
        {3, 3, kRed},         {956, 716, kRed},      {480, 100, kRed},     {l - 4, 360, kRed},  {r + 3, 360, kRed},
        {480, t - 4, kRed},   {480, b + 3, kRed},    {l + 3, t + 3, kBlue}, {r - 4, b - 4, kBlue}, {480, 360, kBlue},
    };
    for (const auto& p : points) {
        const Rgb got = at(p.x, p.y);
        if (!close_to(got, p.want)) {
            return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") is " + std::to_string(got.r) + "," +
                   std::to_string(got.g) + "," + std::to_string(got.b);
        }
    }
    return {};
}

struct Paths {
    std::string bmp, png;
};

Paths paths_for(const char* name) {
    const fs::path dir = fs::temp_directory_path();
    return {n64os::host::path_utf8(dir / (std::string("zrv_e2e_") + name + ".bmp")),
            n64os::host::path_utf8(dir / (std::string("zrv_e2e_") + name + ".png"))};
}

// One run: window, back end, the task, then retraces until the screen shows the picture.
int run_picture(bool gdi, const Paths& paths) {
    zrv::shell::get_config()->fps60 = 0;
    zrv::shell::get_config()->backend_gdi = gdi ? 1 : 0;
    n64os::host::set_env("ZRV_PRESENT_SHOT", paths.bmp);
    n64os::host::set_env("ZRV_PRESENT_SHOT_AT", "0");
    if (!zrv::video::window_start("Zarvane test", 960, 720)) return 1;
    const HWND hwnd = game_window();
    zrv::video::rdp_vk_set_frame_callback(count_and_show);
    zrv::video::rdp_vk_set_no_frame_callback(zrv::video::on_vi_without_frame);
    zrv::video::rdp_vk_set_capture(paths.png, 0);
    zrv::video::rdp_vk_set_capture_series(0, 1);

    GameMemory mem;
    uint8_t* rdram = mem.rdram();
    if (!zrv::video::rdp_vk_start(rdram, 0x800000, -1)) return 2;
    EventRecorder events(rdram);
    run_drawing_task(rdram);
    std::vector<uint32_t> messages;
    EXPECT_TRUE(wait_until([&] {
        for (uint32_t m : events.take()) messages.push_back(m);
        return std::find(messages.begin(), messages.end(), EventRecorder::kDp) != messages.end();
    })) << "no DP message";
    EXPECT_EQ(recomp::load_u16(rdram, 0x80000000u | (kImage + 2 * (10 * kWidth + 10))), 0xF801);
    EXPECT_EQ(recomp::load_u16(rdram, 0x80000000u | (kImage + 2 * (120 * kWidth + 160))), 0x003F);

    // Retraces at 60 Hz from a thread of their own, as the Gfx thread queues them.
    std::atomic<bool> stop{false};
    std::thread vi([&] {
        const n64os::ViRegisterSnapshot regs = retrace_registers();
        while (!stop) {
            zrv::video::rdp_vk_queue_scanout(regs);
            std::this_thread::sleep_for(16ms);
        }
    });
    std::string mismatch;
    EXPECT_TRUE(wait_until([&] {
        const Grab g = grab_client(hwnd);
        mismatch = picture_mismatch([&](int x, int y) { return g.at(x, y); });
        return mismatch.empty();
    })) << "screen grab: "
        << mismatch;
    EXPECT_GT(frames_to_window.load(), 0u);
    if (!gdi) {
        EXPECT_TRUE(wait_until([&] { return fs::exists(n64os::host::u8path(paths.bmp)); }));
    }
    stop = true;
    vi.join();
    zrv::video::window_stop();
    return 0;
}

ProcessResult in_child(const std::function<int()>& body) {
    ProcessResult r = run_in_child(body, 120);
    std::erase(r.output, '\r');
    return r;
}

TEST(ScanoutToWindow, PresenterShowsTheDrawnPictureAndTheCaptureHoldsIt) {
    const Paths paths = paths_for("presenter");
    for (const std::string& p : {paths.bmp, paths.png}) fs::remove(n64os::host::u8path(p));
    const ProcessResult r = in_child([&] { return run_picture(false, paths); });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[present] D3D11 em \""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[rdp-vk"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("] captura: " + paths.png + " (320x240, "), std::string::npos) << r.output;

    const std::string bmp = read_file(paths.bmp);
    ASSERT_EQ(bmp.size(), 54u + 2880u * 720u);
    EXPECT_EQ(picture_mismatch([&](int x, int y) { return bmp_pixel(bmp, x, y); }), "") << "presenter shot";

    const DecodedPng png = decode_png(paths.png);
    ASSERT_EQ(png.width, int(kWidth));
    ASSERT_EQ(png.height, int(kHeight));
    // The mode turns the VI's gamma and its dither on, which lift a dark channel by up to 15.
    int wrong = 0;
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            const uint8_t* p = &png.rgba[(size_t(y) * kWidth + x) * 4];
            const Rgb want = inside_blue(x, y) ? kBlue : kRed;
            if (!close_to(Rgb{p[0], p[1], p[2]}, want) || p[3] != 255) wrong++;
        }
    }
    EXPECT_EQ(wrong, 0);
    for (const std::string& p : {paths.bmp, paths.png}) fs::remove(n64os::host::u8path(p));
}

TEST(ScanoutToWindow, GdiShowsTheDrawnPicture) {
    const Paths paths = paths_for("gdi");
    const ProcessResult r = in_child([&] { return run_picture(true, paths); });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("[present]"), std::string::npos) << r.output;
    for (const std::string& p : {paths.bmp, paths.png}) fs::remove(n64os::host::u8path(p));
}

}  // namespace
