// The game window: its own thread and message loop, the keyboard state, F11 borderless full screen,
// and the GDI paint that shows frames whenever the presenter is not active.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/settings.h"
#include "shell/system_report.h"
#include "video/display_fit.h"
#include "video/presenter.h"
#include "video/window.h"
#include "video/window_keys.h"

namespace zrv::video {

namespace {

// Private messages that other threads post to the window; window_proc handles them on the window
// thread.
constexpr UINT kRepaintMessage = WM_APP + 1;
constexpr UINT kDestroyMessage = WM_APP + 3;
// The same bits as WS_OVERLAPPEDWINDOW. Clearing them removes caption and borders but leaves
// others such as WS_VISIBLE.
constexpr DWORD kOverlappedWindowBits = 0x00CF0000;
constexpr const wchar_t* kWindowClass = L"ZrvRecompWindow";

// Read from the RDP thread, the run monitor and the input code while the window thread writes it.
std::atomic<HWND> window_handle{nullptr};
std::thread window_thread;

// The frame the GDI paint shows, as 0x00RRGGBB words.
struct GdiFrame {
    // Shared and const, so a paint can go on reading its pixels after on_frame_ready has put a
    // newer frame in place.
    std::shared_ptr<const std::vector<uint32_t>> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};
std::mutex window_mutex;
GdiFrame gdi_frame;
// 1 while a kRepaintMessage is queued, so frames arriving faster than the window paints do not
// pile up messages.
std::atomic<uint8_t> paint_pending{0};

// The window thread's own.
bool fullscreen = false;
// This and saved_placement hold the windowed state, and are meaningful only while fullscreen is
// true.
LONG saved_style = 0;
WINDOWPLACEMENT saved_placement{};
int slow_paint_warnings = 0;

// Tries three system calls in turn and stops at the first that succeeds. It has to run before the
// window is created. The entry points are looked up at run time, so a system lacking one falls
// through to the next.
void make_process_dpi_aware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using SetAwareness = HRESULT(WINAPI*)(int);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto set_context = user32 ? reinterpret_cast<SetContext>(
                                    reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                              : nullptr;
    // Per-monitor awareness version 2 is the context value -4.
    if (set_context && set_context(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) return;
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    auto set_awareness =
        shcore ? reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")))
               : nullptr;
    if (set_awareness && set_awareness(2) >= 0) return;  // shcore stays loaded
    if (shcore) FreeLibrary(shcore);
    SetProcessDPIAware();
}

// Runs on the window thread only, from window_proc or before the message loop starts, so its state
// needs no lock.
void toggle_fullscreen(HWND hwnd) {
    if (!fullscreen) {
        saved_style = GetWindowLongW(hwnd, GWL_STYLE);
        // GetWindowPlacement requires the length to be set beforehand.
        saved_placement.length = sizeof(WINDOWPLACEMENT);
        GetWindowPlacement(hwnd, &saved_placement);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
        // For example, style 0x14CF0000 becomes 0x14000000: still visible, without a frame.
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(saved_style) & ~kOverlappedWindowBits));
        const RECT& m = info.rcMonitor;
        SetWindowPos(hwnd, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongW(hwnd, GWL_STYLE, saved_style);
        SetWindowPlacement(hwnd, &saved_placement);
        // Moves and resizes nothing; SWP_FRAMECHANGED makes Windows recompute the frame for the
        // restored style.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    fullscreen = !fullscreen;
}

void fill_black(HDC dc, int left, int top, int right, int bottom) {
    // Empty bars are normal: a picture that touches an edge of the client area leaves nothing to
    // fill there.
    if (right <= left || bottom <= top) return;
    const RECT r{left, top, right, bottom};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void gdi_paint(HWND hwnd) {
    GdiFrame frame;
    {
        // Only the shared pointer and the size are copied under the lock, so a slow stretch never
        // holds up on_frame_ready.
        std::lock_guard<std::mutex> lock(window_mutex);
        frame = gdi_frame;
    }
    const auto t0 = std::chrono::steady_clock::now();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    const int cw = client.right - client.left;
    const int ch = client.bottom - client.top;
    if (frame.pixels && frame.width && frame.height && cw > 0 && ch > 0) {
        const PixelRect d = gdi_letterbox(frame.width, frame.height, cw, ch);
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = static_cast<LONG>(frame.width);
        bmi.bmiHeader.biHeight = -static_cast<LONG>(frame.height);  // rows top-down
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        SetStretchBltMode(dc, HALFTONE);
        // Windows asks for the brush origin to be set again after choosing HALFTONE, or the
        // pattern may be misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, d.x, d.y, d.width, d.height, 0, 0, static_cast<int>(frame.width),
                      static_cast<int>(frame.height), frame.pixels->data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
        // The four bars cover what the picture leaves free. With a 1280x720 client and a picture
        // 960 wide at x = 160, the side bars span 0 to 160 and 1120 to 1280, while top and bottom
        // are empty.
        fill_black(dc, 0, 0, cw, d.y);
        fill_black(dc, 0, d.y + d.height, cw, ch);
        fill_black(dc, 0, d.y, d.x, d.y + d.height);
        fill_black(dc, d.x + d.width, d.y, cw, d.y + d.height);
    } else {
        fill_black(dc, client.left, client.top, client.right, client.bottom);
    }
    EndPaint(hwnd, &ps);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms > 40.0 && slow_paint_warnings < 20) {
        slow_paint_warnings++;
        std::printf("[win] pintura lenta: %.0f ms (cliente %dx%d, imagem %ux%u)\n", ms, cw, ch, frame.width,
                    frame.height);
    }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_KILLFOCUS:
            // Key releases go to another window once focus is lost, so held keys would otherwise
            // stay down.
            release_all_keys();
            return 0;
        case WM_PAINT:
            if (presenter_active()) {
                // The presenter draws the picture, but the update region must still be validated
                // or Windows keeps sending WM_PAINT.
                PAINTSTRUCT ps;
                BeginPaint(hwnd, &ps);
                EndPaint(hwnd, &ps);
            } else {
                gdi_paint(hwnd);
            }
            return 0;
        case WM_CLOSE:
            request_window_quit();  // the window stays until window_stop
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased; gdi_paint covers the whole client area itself, so
            // erasing first would only flicker.
            return 1;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (wparam <= 255) {
                set_key_state(static_cast<unsigned>(wparam), true);
                // Bit 30 is set when the key was already down. Ignoring auto-repeat keeps a held
                // F11 from flipping the mode back and forth.
                const bool repeat = (lparam & (1L << 30)) != 0;
                if (wparam == VK_F11) {
                    if (!repeat) toggle_fullscreen(hwnd);
                } else if (wparam == VK_ESCAPE) {
                    request_window_quit();
                }
            }
            // System keys also go to the default procedure, which keeps combinations such as
            // Alt+F4 working.
            return msg == WM_KEYDOWN ? 0 : DefWindowProcW(hwnd, msg, wparam, lparam);
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (wparam <= 255) set_key_state(static_cast<unsigned>(wparam), false);
            return msg == WM_KEYUP ? 0 : DefWindowProcW(hwnd, msg, wparam, lparam);
        case kRepaintMessage:
            // Cleared before the paint: a frame stored from here on posts its own message and
            // cannot be missed.
            paint_pending.store(0);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        // A window can be destroyed only by the thread that created it, hence the message.
        // DestroyWindow leads to WM_DESTROY, whose quit message ends the loop.
        case kDestroyMessage:
            if (fullscreen) toggle_fullscreen(hwnd);
            DestroyWindow(hwnd);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// Creates the window, reports through the promise, then pumps messages until the window is
// destroyed. Title and promise are owned by this thread, as window_start's locals may be gone
// while it runs.
void window_thread_main(std::string title, int width, int height, std::promise<bool> created) {
    zrv::shell::set_thread_name("zrv-window");
    make_process_dpi_aware();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);

    // The window opens on the monitor that holds the mouse cursor, or on the primary one.
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int work_width = work.right - work.left;
    const int work_height = work.bottom - work.top;

    // The difference between outer and client size is the frame. If 1280x720 grows to 1296x759,
    // the frame takes 16 and 39 pixels, which the fit must leave room for.
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    const ClientSize client = fit_client_to_work_area(width, height, (outer.right - outer.left) - width,
                                                      (outer.bottom - outer.top) - height, work_width, work_height);
    outer = {0, 0, client.width, client.height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    const int outer_width = outer.right - outer.left;
    const int outer_height = outer.bottom - outer.top;
    // Centres the window; a 1296 wide window in a 1920 wide work area starts 312 from its left.
    // The clamp keeps the top left corner inside when the window is larger.
    const int x = work.left + std::max(0, (work_width - outer_width) / 2);
    const int y = work.top + std::max(0, (work_height - outer_height) / 2);

    // Titles are ASCII: one code unit per byte.
    std::wstring wide_title(title.begin(), title.end());
    HWND hwnd = CreateWindowExW(0, kWindowClass, wide_title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, outer_width,
                                outer_height, nullptr, nullptr, instance, nullptr);
    // Stored before the promise is fulfilled, because window_start loads the handle right after
    // waking.
    window_handle.store(hwnd);
    if (hwnd && zrv::shell::get_config()->fullscreen) toggle_fullscreen(hwnd);
    created.set_value(hwnd != nullptr);
    if (!hwnd) return;

    SetForegroundWindow(hwnd);
    MSG msg;
    // Ends on WM_QUIT (0) and also on an error (-1).
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    window_handle.store(nullptr);
}

}  // namespace

bool window_start(const std::string& utf8_title, int client_width, int client_height) {
    std::promise<bool> created;
    std::future<bool> result = created.get_future();
    window_thread = std::thread(window_thread_main, utf8_title, client_width, client_height, std::move(created));
    // Blocks until the window thread has created the window and applied full screen, or has
    // failed.
    const bool ok = result.get();
    if (!ok) {
        // The thread has ended without a window; left joinable, its std::thread would end the
        // process through std::terminate at exit instead of the failed start's own exit code.
        window_thread.join();
        window_thread = std::thread();
        return false;
    }
    const zrv::shell::Settings& settings = *zrv::shell::get_config();
    // A failed presenter is not fatal: while presenter_active() is false, frames take the GDI
    // path.
    if (!settings.backend_gdi && !presenter_start(window_handle.load(), settings)) {
        std::printf("[window] apresentador D3D11 indisponivel: usando o GDI (sem v-sync)\n");
    }
    return true;
}

void window_stop() {
    presenter_report();
    // The presenter was given this window's handle, so it is stopped before the window goes.
    presenter_stop();
    if (HWND hwnd = window_handle.load()) PostMessageW(hwnd, kDestroyMessage, 0, 0);
    // Not joinable when the start failed or never happened, which makes the call harmless then.
    if (window_thread.joinable()) {
        window_thread.join();
        window_thread = std::thread();
    }
}

bool window_is_foreground() {
    HWND hwnd = window_handle.load();
    // The null check matters: GetForegroundWindow can itself return null, which would equal a
    // missing window.
    return hwnd && GetForegroundWindow() == hwnd;
}

void on_frame_ready(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t vi_time_us) {
    if (width == 0 || height == 0) return;
    if (presenter_active()) {
        publish_frame_copy(rgba, width, height, vi_time_us);
        return;
    }
    // A new buffer for each frame, since a paint may still be reading the previous one.
    auto pixels = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(width) * height);
    uint32_t* out = pixels->data();
    for (size_t i = 0; i < pixels->size(); i++) {
        const uint8_t* p = rgba + i * 4;
        // Bytes 12 34 56 FF become 0x00123456; alpha is dropped.
        out[i] = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
    {
        std::lock_guard<std::mutex> lock(window_mutex);
        gdi_frame = {std::move(pixels), width, height};
    }
    HWND hwnd = window_handle.load();
    // Posts only if no repaint is pending; otherwise the queued one picks up this newer frame.
    if (hwnd && paint_pending.exchange(1) == 0) PostMessageW(hwnd, kRepaintMessage, 0, 0);
}

void on_vi_without_frame(uint64_t vi_time_us) {
    // Under GDI nothing is needed, as the last picture stays in the window.
    if (presenter_active()) republish_last_frame(vi_time_us);
}

}  // namespace zrv::video
