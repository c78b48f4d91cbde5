// The real game window under Wine: the presenter's and the GDI paint's letterboxed frame on the screen,
// the back-buffer shot, device loss, keys, the quit request, F11 and the stop. Each case runs in a
// process of its own, since the window and the presenter live once per process.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "shell/settings.h"
#include "tests/kit/child_process.h"
#include "tests/video/screen_grab_win32.h"
#include "video/clock_us.h"
#include "video/presenter.h"
#include "video/window.h"
#include "video/window_keys.h"

namespace zrv::video {
namespace {

using namespace std::chrono_literals;

using namespace zrv::test;

// A 400 x 240 frame in four quadrants: red, green / blue, white; or one colour.
std::vector<uint8_t> quadrant_frame(uint32_t w, uint32_t h, bool single = false, Rgb colour = kYellow) {
    // Four bytes per pixel in the order red, green, blue, alpha, with the top row first and no
    // padding between rows.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            // The halves meet at w / 2 and h / 2, so in a 400 x 240 frame the pixel (200, 119) is
            // green and (200, 120) is white. With single set, the position is ignored.
            const Rgb c = single ? colour : (y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    }
    return px;
}

// Publishes one frame at 60 Hz from a thread of its own, as the RDP thread would.
class FrameFeeder {
public:
    // The thread starts in the constructor's body, when the other members are already built, so
    // its loop can use them from the first pass.
    explicit FrameFeeder(std::vector<uint8_t> frame, uint32_t w, uint32_t h) : frame_(std::move(frame)), w_(w), h_(h) {
        thread_ = std::thread([this] {
            while (!stop_) {
                {
                    // Held for the whole delivery, so replace cannot free the pixels while
                    // on_frame_ready reads them.
                    std::lock_guard<std::mutex> lock(mutex_);
                    on_frame_ready(frame_.data(), w_, h_, static_cast<uint64_t>(clock_us()));
                }
                // Sleeps outside the lock, which gives replace its chance to take it. 16 ms allows
                // at most about 62 frames a second.
                std::this_thread::sleep_for(16ms);
            }
        });
    }
    // Swaps the picture for the following deliveries. The new frame must have the size given to
    // the constructor, because w_ and h_ stay as they are and describe the buffer to the receiver.
    void replace(std::vector<uint8_t> frame) {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = std::move(frame);
    }
    // Waits for the delivery or sleep in progress to end. The tests keep the feeder in an inner
    // block so that this happens before window_stop and no frame arrives during the stop.
    ~FrameFeeder() {
        stop_ = true;
        thread_.join();
    }

private:
    // Guards frame_ alone; w_ and h_ do not change after construction.
    std::mutex mutex_;
    std::vector<uint8_t> frame_;
    uint32_t w_, h_;
    // Atomic because the thread's loop reads it without taking the mutex.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

::testing::AssertionResult colour_is(Rgb got, Rgb want, const char* where) {
    if (close_to(got, want)) return ::testing::AssertionSuccess();
    // The channels are cast to int because a uint8_t would be printed as a character.
    return ::testing::AssertionFailure() << where << ": got " << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                         << " want " << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

// A 400 x 240 frame in a 960 x 720 client is drawn 960 x 576 at top 72: bars above and below, the
// quadrants inside.
void expect_letterboxed_quadrants(const std::function<Rgb(int, int)>& at) {
    // The scale is the smaller of 960 / 400 = 2.4 and 720 / 240 = 3, so the picture is 576 high
    // and covers rows 72 to 647. The quadrants meet at (480, 360). Probes near an edge stay one or
    // two pixels away from it, where rounding or filtering could blend colours.
    EXPECT_TRUE(colour_is(at(480, 20), kBlack, "top bar"));
    EXPECT_TRUE(colour_is(at(10, 70), kBlack, "top bar, last row"));
    EXPECT_TRUE(colour_is(at(480, 700), kBlack, "bottom bar"));
    EXPECT_TRUE(colour_is(at(10, 649), kBlack, "bottom bar, first row"));
    EXPECT_TRUE(colour_is(at(240, 216), kRed, "top left"));
    EXPECT_TRUE(colour_is(at(720, 216), kGreen, "top right"));
    EXPECT_TRUE(colour_is(at(240, 504), kBlue, "bottom left"));
    EXPECT_TRUE(colour_is(at(720, 504), kWhite, "bottom right"));
    EXPECT_TRUE(colour_is(at(2, 74), kRed, "first drawn row"));
    EXPECT_TRUE(colour_is(at(957, 645), kWhite, "last drawn row"));
}

// The child's output with its line ends as "\n".
test::ProcessResult in_child(const std::function<int()>& body) {
    test::ProcessResult r = test::run_in_child(body, 90);
    // The tests search for text ending in "\n", which would not match a line ending in "\r\n".
    std::erase(r.output, '\r');
    return r;
}

// A quick check for polling: two opposite quadrants and the top bar. The size is compared first
// because Grab::at does no range check, and the fixed coordinates are valid only in a 960 x 720
// grab.
bool grab_matches_quadrants(HWND hwnd) {
    const Grab g = grab_client(hwnd);
    return g.width == 960 && g.height == 720 && close_to(g.at(240, 216), kRed) && close_to(g.at(720, 504), kWhite) &&
           close_to(g.at(480, 20), kBlack);
}

TEST(GameWindow, PresenterDrawsTheLetterboxedFrameAndWritesTheShot) {
    // The child runs this test's body too: the path must not depend on the process.
    const std::string shot = n64os::host::path_utf8(std::filesystem::temp_directory_path() / "zrv_present_shot.bmp");
    // A file left by an earlier run would satisfy the wait for the shot at once.
    std::filesystem::remove(n64os::host::u8path(shot));
    const test::ProcessResult r = in_child([&] {
        // Set inside the child and before the window starts, so the presenter can find them and
        // the parent's environment stays unchanged.
        n64os::host::set_env("ZRV_PRESENT_SHOT", shot);
        n64os::host::set_env("ZRV_PRESENT_SHOT_AT", "0");
        // A non-zero return becomes the child's exit code, which the parent checks first.
        if (!window_start("Zarvane test", 960, 720)) return 1;
        HWND hwnd = game_window();
        EXPECT_TRUE(presenter_active());
        RECT client{};
        GetClientRect(hwnd, &client);
        // A client rectangle starts at (0, 0), so right and bottom are its width and height.
        EXPECT_EQ(client.right, 960);
        EXPECT_EQ(client.bottom, 720);
        {
            FrameFeeder feeder(quadrant_frame(400, 240), 400, 240);
            // Waiting for the shot here, before F11 is sent, keeps it at the windowed size that
            // the parent checks below.
            EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(n64os::host::u8path(shot)); }));
            // A published frame takes a while to reach the screen, so the grab is polled, and the
            // full set of probes runs once it has settled.
            EXPECT_TRUE(wait_until([&] { return grab_matches_quadrants(hwnd); })) << "screen grab";
            const Grab g = grab_client(hwnd);
            expect_letterboxed_quadrants([&](int x, int y) { return g.at(x, y); });
            // Full screen on the 1280 x 1024 screen: the swap chain follows the client, and the frame
            // is drawn 1280 x 768 at top 128.
            SendMessageW(hwnd, WM_KEYDOWN, VK_F11, 1);
            // The scale is now 1280 / 400 = 3.2, giving rows 128 to 895 and quadrants that meet at
            // (640, 512). (320, 320) and (960, 704) are the centres of red and white, rows 100 and
            // 930 lie in the bars, and (4, 132) is just inside the top left corner.
            EXPECT_TRUE(wait_until([&] {
                const Grab f = grab_client(hwnd);
                return f.width == 1280 && f.height == 1024 && close_to(f.at(320, 320), kRed) &&
                       close_to(f.at(960, 704), kWhite) && close_to(f.at(640, 100), kBlack) &&
                       close_to(f.at(640, 930), kBlack) && close_to(f.at(4, 132), kRed);
            })) << "full screen";
        }
        window_stop();
        EXPECT_FALSE(IsWindow(hwnd));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The text between the quotes depends on the machine, so the parts before and after it are
    // searched for separately.
    EXPECT_NE(r.output.find("[present] D3D11 em \""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\": swapchain 960x720, v-sync on, filtro bilinear\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[present] back buffer gravado em " + shot + " (960x720)\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[present] v-sync on: apresentacoes="), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[present] atraso VI->entrega do quadro (ms):"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[present] vblanks que cada quadro novo ficou na tela"), std::string::npos) << r.output;
    // This message would mean that the window had started without the presenter.
    EXPECT_EQ(r.output.find("[window] apresentador D3D11 indisponivel"), std::string::npos) << r.output;

    const std::string bmp = read_file(shot);
    // 54 bytes of headers, then 720 rows of 960 * 3 = 2880 bytes. BMP rows are padded to a
    // multiple of 4, which 2880 already is.
    ASSERT_EQ(bmp.size(), 54u + 2880u * 720u);
    // In a BMP the width is stored at byte 18 and the height at byte 22.
    EXPECT_EQ(u32_at(bmp, 18), 960u);
    EXPECT_EQ(u32_at(bmp, 22), 720u);
    // Rows are stored bottom-up as blue, green, red.
    expect_letterboxed_quadrants([&](int x, int y) { return bmp_pixel(bmp, x, y); });
    std::filesystem::remove(n64os::host::u8path(shot));
}

TEST(GameWindow, GdiPaintShowsTheLetterboxedFrame) {
    const test::ProcessResult r = in_child([&] {
        // Chosen before window_start and in the child, so the other tests keep the default back
        // end.
        zrv::shell::get_config()->backend_gdi = 1;
        if (!window_start("Zarvane test", 960, 720)) return 1;
        HWND hwnd = game_window();
        EXPECT_FALSE(presenter_active());
        // Before the first frame the paint fills the client black.
        EXPECT_TRUE(wait_until([&] {
            const Grab g = grab_client(hwnd);
            // Two opposite corners and the centre, so a fill that covers just part of the client
            // is noticed.
            return close_to(g.at(0, 0), kBlack) && close_to(g.at(480, 360), kBlack) && close_to(g.at(959, 719), kBlack);
        }));
        {
            FrameFeeder feeder(quadrant_frame(400, 240), 400, 240);
            EXPECT_TRUE(wait_until([&] { return grab_matches_quadrants(hwnd); })) << "screen grab";
            const Grab g = grab_client(hwnd);
            expect_letterboxed_quadrants([&](int x, int y) { return g.at(x, y); });
        }
        window_stop();
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The presenter must leave no line at all, and the next check rules out that GDI was reached
    // as a fallback instead of by choice.
    EXPECT_EQ(r.output.find("[present]"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[window] apresentador D3D11 indisponivel"), std::string::npos) << r.output;
}

TEST(GameWindow, WithoutVsyncEachPassShowsTheNewestFrame) {
    const test::ProcessResult r = in_child([&] {
        zrv::shell::get_config()->vsync_off = 1;
        // Filter 0 is reported as "nearest" in the log line checked below; the first test, which
        // leaves the setting alone, sees "bilinear".
        zrv::shell::get_config()->filter = 0;
        if (!window_start("Zarvane test", 960, 720)) return 1;
        HWND hwnd = game_window();
        {
            FrameFeeder feeder(quadrant_frame(400, 240), 400, 240);
            EXPECT_TRUE(wait_until([&] { return grab_matches_quadrants(hwnd); }));
        }
        window_stop();
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("\": swapchain 960x720, v-sync off"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(", filtro nearest\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[present] v-sync off: apresentacoes="), std::string::npos) << r.output;
    // A count of zero new frames would mean that the passes kept presenting without picking up
    // what the feeder published.
    EXPECT_EQ(r.output.find("(quadros novos=0,"), std::string::npos) << r.output;
}

TEST(GameWindow, DeviceHungHandsTheFramesToGdi) {
    const test::ProcessResult r = in_child([&] {
        if (!window_start("Zarvane test", 960, 720)) return 1;
        HWND hwnd = game_window();
        {
            FrameFeeder feeder(quadrant_frame(400, 240), 400, 240);
            // The presenter must have drawn before it is made to fail, so that the test covers a
            // handover and not a failed start.
            EXPECT_TRUE(wait_until([&] { return grab_matches_quadrants(hwnd); })) << "presenter";
            presenter_fail_next_present(0x887A0006);  // DXGI_ERROR_DEVICE_HUNG
            // The failure takes effect at a later present, so the change of state is polled.
            EXPECT_TRUE(wait_until([] { return !presenter_active(); }));
            // The quadrants may still be on the screen from the presenter. Yellow is published
            // only after the presenter has gone inactive, so seeing it proves that GDI drew it.
            feeder.replace(quadrant_frame(400, 240, true, kYellow));
            EXPECT_TRUE(wait_until([&] { return close_to(grab_client(hwnd).at(480, 360), kYellow); })) << "GDI";
            const Grab g = grab_client(hwnd);
            EXPECT_TRUE(colour_is(g.at(480, 20), kBlack, "top bar"));
            // Row 100 is below the bar, which ends at row 71, and this point was red in the
            // quadrant frame.
            EXPECT_TRUE(colour_is(g.at(100, 100), kYellow, "inside"));
        }
        window_stop();
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string line = "[present] dispositivo perdido (0x887A0006): voltando ao GDI\n";
    const size_t first = r.output.find(line);
    EXPECT_NE(first, std::string::npos) << r.output;
    // The loss must be reported once. If the line is missing altogether, first is npos and first +
    // 1 wraps to 0, so this search also finds nothing and just the check above fails.
    EXPECT_EQ(r.output.find(line, first + 1), std::string::npos) << r.output;
}

TEST(GameWindow, KeysQuitRequestFullScreenAndStop) {
    struct QuitCase {
        UINT msg;
        WPARAM wparam;
    };
    // Escape and the close button must lead to the same result: a request that can be read, with
    // the window left open.
    for (const QuitCase c : {QuitCase{WM_KEYDOWN, VK_ESCAPE}, QuitCase{WM_CLOSE, 0}}) {
        const test::ProcessResult r = in_child([&] {
            zrv::shell::get_config()->backend_gdi = 1;
            if (!window_start("Zarvane test", 960, 720)) return 1;
            HWND hwnd = game_window();
            EXPECT_FALSE(window_quit_requested());
            // SendMessageW returns after the window procedure has handled the message, so the
            // effect can be checked without polling. The other key checks below rely on this too.
            SendMessageW(hwnd, c.msg, c.wparam, 0);
            EXPECT_TRUE(window_quit_requested());
            // Gives a window that was wrongly being closed time to disappear before the next
            // check.
            std::this_thread::sleep_for(200ms);
            EXPECT_TRUE(IsWindow(hwnd));  // only window_stop closes it
            window_stop();
            EXPECT_FALSE(IsWindow(hwnd));
            return 0;
        });
        // EXPECT instead of ASSERT, so the second quit case and the key checks still run after a
        // failure.
        EXPECT_EQ(r.exit_code, 0) << r.output;
    }

    const test::ProcessResult r = in_child([&] {
        zrv::shell::get_config()->backend_gdi = 1;
        if (!window_start("Zarvane test", 960, 720)) return 1;
        HWND hwnd = game_window();
        EXPECT_TRUE(window_is_foreground());
        SendMessageW(hwnd, WM_KEYDOWN, 'A', 0);
        // Windows reports Alt through the system key messages, so these must feed the same key
        // table.
        SendMessageW(hwnd, WM_SYSKEYDOWN, VK_MENU, 0);
        EXPECT_TRUE(key_down('A'));
        EXPECT_TRUE(key_down(VK_MENU));
        EXPECT_FALSE(key_down(300));
        SendMessageW(hwnd, WM_KEYUP, 'A', 0);
        EXPECT_FALSE(key_down('A'));
        SendMessageW(hwnd, WM_KEYDOWN, 'B', 0);
        // B is still held here. Its release would go to whichever window has the focus next, so
        // losing the focus must clear the table or the key would stay down.
        SendMessageW(hwnd, WM_KILLFOCUS, 0, 0);
        for (int k = 0; k < 256; k++) EXPECT_FALSE(key_down(k)) << k;

        WINDOWPLACEMENT before{};
        // The Win32 call needs the structure's size filled in beforehand; the same goes for cbSize
        // below.
        before.length = sizeof(before);
        GetWindowPlacement(hwnd, &before);
        RECT outer_before{};
        GetWindowRect(hwnd, &outer_before);
        // The style, the outer rectangle and the placement are kept so that leaving full screen
        // can be compared with the state before it.
        const LONG style_before = GetWindowLongW(hwnd, GWL_STYLE);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);

        SendMessageW(hwnd, WM_KEYDOWN, VK_F11, 1);
        // Bit 30 says the key was already down. If repeats toggled as well, the press and three
        // repeats would make four switches and end in windowed mode, failing the checks below.
        for (int i = 0; i < 3; i++) SendMessageW(hwnd, WM_KEYDOWN, VK_F11, (1L << 30) | 1);  // auto-repeats
        RECT full{};
        GetWindowRect(hwnd, &full);
        EXPECT_EQ(full.left, monitor.rcMonitor.left);
        EXPECT_EQ(full.top, monitor.rcMonitor.top);
        EXPECT_EQ(full.right, monitor.rcMonitor.right);
        EXPECT_EQ(full.bottom, monitor.rcMonitor.bottom);
        // These bits make up WS_OVERLAPPEDWINDOW: caption, system menu, sizing frame and the
        // minimise and maximise boxes. None may remain in full screen. The cast avoids mixing a
        // signed LONG with the unsigned mask.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & 0x00CF0000u, 0u);
        SendMessageW(hwnd, WM_KEYUP, VK_F11, 0);

        // A fresh press with bit 30 clear, which switches back to the window.
        SendMessageW(hwnd, WM_KEYDOWN, VK_F11, 1);
        RECT outer_after{};
        GetWindowRect(hwnd, &outer_after);
        EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE), style_before);
        EXPECT_TRUE(EqualRect(&outer_after, &outer_before));
        WINDOWPLACEMENT after{};
        after.length = sizeof(after);
        GetWindowPlacement(hwnd, &after);
        EXPECT_TRUE(EqualRect(&after.rcNormalPosition, &before.rcNormalPosition));
        // The show state must match too, so a window that comes back maximised or minimised is
        // caught.
        EXPECT_EQ(after.showCmd, before.showCmd);

        window_stop();
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_FALSE(window_is_foreground());
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace
}  // namespace zrv::video
