// The setup window: DPI awareness, scale and placement, the window and its messages, and run_setup.
#include <windows.h>
#include <objidl.h>  // GDI+ needs the property types that the lean Windows header leaves out
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>

#include "n64os/src/host/host_os.h"
#include "setup/desktop_shortcut.h"
#include "setup/setup_choices_write.h"
#include "setup/setup_commands.h"
#include "setup/setup_host.h"
#include "setup/setup_input.h"
#include "setup/setup_paint.h"
#include "setup/setup_screen.h"
#include "setup/setup_shot.h"
#include "setup/setup_state.h"
#include "setup/setup_window.h"
#include "shell/settings.h"

namespace zrv::setup {

namespace {

// WS_VISIBLE makes the window appear during CreateWindowExW, without a ShowWindow call. There is
// no sizing border, so the size follows from the scale alone. The caption and system menu bits
// must match the style in setup_window_size, or the client area would differ from the scaled
// design.
constexpr DWORD kWindowStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
constexpr wchar_t kClassName[] = L"ZrvSetupWindow";
constexpr wchar_t kTitle[] = L"Zarvane - Setup";

template <typename Fn>
Fn find_function(const wchar_t* module_name, const char* name) {
    // Finds only modules already loaded in the process and adds no reference. A missing module or
    // function gives null, which callers must test before calling.
    HMODULE module = GetModuleHandleW(module_name);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

template <typename Fn>
Fn find_function(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Per-monitor awareness in the newest form the system offers, so the window is drawn at the
// monitor's real resolution rather than stretched by the system.
void become_dpi_aware() {
    using ContextFn = BOOL(WINAPI*)(HANDLE);
    if (auto set_context = find_function<ContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext"))
        if (set_context(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) return;
    // Reached when the newer call is missing or refuses; the system-wide setting below is the last
    // resort.
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        using AwarenessFn = HRESULT(WINAPI*)(int);
        auto set_awareness = find_function<AwarenessFn>(shcore, "SetProcessDpiAwareness");
        if (set_awareness != nullptr && SUCCEEDED(set_awareness(2))) return;
    }
    SetProcessDPIAware();
}

int32_t screen_dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int32_t monitor_dpi(HMONITOR monitor) {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    // Without the per-monitor query, the DPI of the whole screen stands in for that of the
    // monitor.
    if (shcore == nullptr) return screen_dpi();
    using GetDpiFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    auto get_dpi = find_function<GetDpiFn>(shcore, "GetDpiForMonitor");
    if (get_dpi == nullptr) return screen_dpi();
    UINT x = 0, y = 0;
    // A failed query counts as 96, which setup_scale turns into a scale of 1.0 before fitting.
    if (FAILED(get_dpi(monitor, 0 /* effective DPI */, &x, &y))) return 96;
    return static_cast<int32_t>(x);
}

ScreenRect to_screen_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The window's side of the screen's logic.
class WindowHost final : public SetupHost {
public:
    void repaint() override {
        // FALSE asks for no background erase, in line with the WM_ERASEBKGND answer below.
        if (HWND w = window()) InvalidateRect(w, nullptr, FALSE);
    }
    void start_timer(unsigned timer, unsigned interval_ms) override {
        if (HWND w = window()) SetTimer(w, timer, interval_ms, nullptr);
    }
    void stop_timer(unsigned timer) override {
        if (HWND w = window()) KillTimer(w, timer);
    }
    void close_window() override {
        // DestroyWindow delivers WM_DESTROY before it returns, so the record's handle is already
        // null afterwards.
        if (HWND w = window()) DestroyWindow(w);
    }
    // The setup:: qualifier picks the free function; the bare name would call this method again
    // without end.
    bool create_desktop_shortcut() override { return setup::create_desktop_shortcut(); }

private:
    static HWND window() { return static_cast<HWND>(setup_state().window); }
};

// Handles a move to a monitor with another DPI, or a DPI change on the current one. Only the
// position of the system's suggested rectangle is used; the size is computed afresh, because the
// new work area may force a smaller scale than the DPI alone gives.
void follow_dpi_change(HWND window, WPARAM wparam, LPARAM lparam) {
    const RECT suggested = *reinterpret_cast<const RECT*>(lparam);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), &info)) return;
    const RECT& work = info.rcWork;
    const int32_t dpi = HIWORD(wparam);
    SetupState& st = setup_state();
    st.scale = setup_scale(dpi, to_screen_rect(work));
    const WindowSize size = setup_window_size(st.scale, dpi);
    int32_t x = suggested.left, y = suggested.top;
    // With a work area ending at 1920 and a window 1200 wide, a suggested left of 900 becomes 720.
    if (x + size.width > work.right) x = work.right - size.width;
    if (y + size.height > work.bottom) y = work.bottom - size.height;
    // Clamped after the right and bottom edges, so a window larger than the work area keeps its
    // top left corner, and with it the caption, in reach.
    x = std::max<int32_t>(x, work.left);
    y = std::max<int32_t>(y, work.top);
    SetWindowPos(window, nullptr, x, y, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
    setup_host().repaint();
}

// Client coordinates are signed 16-bit halves: 0xFFF6 must read as -10, not 65526.
float low_x(LPARAM lparam) { return static_cast<float>(static_cast<int16_t>(LOWORD(lparam))); }
float high_y(LPARAM lparam) { return static_cast<float>(static_cast<int16_t>(HIWORD(lparam))); }

LRESULT CALLBACK setup_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_KEYDOWN: setup_key_down(static_cast<unsigned>(wparam)); return 0;
    case WM_MOUSEMOVE: {
        // Leave tracking ends after one notification, so it is requested again on each move.
        // Without it WM_MOUSELEAVE would not arrive and a control could stay highlighted after the
        // pointer has gone.
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        TrackMouseEvent(&track);
        setup_mouse_move(low_x(lparam), high_y(lparam));
        return 0;
    }
    case WM_MOUSELEAVE: setup_mouse_leave(); return 0;
    case WM_SETCURSOR:
        // Returning TRUE stops further cursor handling; otherwise DefWindowProcW would put back
        // the class arrow.
        if (setup_state().hover_id != -1) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN: setup_left_click(low_x(lparam), high_y(lparam)); return 0;
    case WM_TIMER: setup_timer(static_cast<unsigned>(wparam)); return 0;
    case WM_DPICHANGED: follow_dpi_change(window, wparam, lparam); return 0;
    // Not passed on to DefWindowProcW, which would destroy the window by itself.
    case WM_CLOSE: quit_setup(); return 0;
    case WM_DESTROY:
        KillTimer(window, kCaptureTimer);
        KillTimer(window, kWizardTimer);
        // Cleared before the quit message is posted, so later host calls find no window.
        // PostQuitMessage is what ends run_message_loop.
        setup_state().window = nullptr;
        PostQuitMessage(0);
        return 0;
    // Claims the background is already erased, which avoids a flash before each paint.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_setup_window(window); return 0;
    // Here wparam carries the device context to draw into, as when the window is asked to print
    // itself.
    case WM_PRINTCLIENT: print_setup_window(window, reinterpret_cast<HDC>(wparam)); return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

struct MonitorChoice {
    int32_t dpi;
    RECT work;
};

// The monitor under the mouse pointer, where the player is looking.
MonitorChoice monitor_under_pointer() {
    POINT pointer = {};
    GetCursorPos(&pointer);
    HMONITOR monitor = MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    int32_t dpi = monitor_dpi(monitor);
    // A DPI of 0 would start the scale at 0 and leave no usable size.
    if (dpi == 0) dpi = 96;
    return {dpi, info.rcWork};
}

bool register_window_class(HINSTANCE instance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = setup_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    // A second screen in the same process finds the class already there.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND create_window(const MonitorChoice& monitor, float scale) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!register_window_class(instance)) return nullptr;
    const WindowSize size = setup_window_size(scale, monitor.dpi);
    const RECT& work = monitor.work;
    // Centres the window in the work area: 1920 free and 1576 wide gives an offset of 172. The
    // floor of 0 matters when the smallest scale still does not fit, as the window then starts at
    // the work area's corner.
    const int32_t x = work.left + std::max<int32_t>(0, (work.right - work.left - size.width) / 2);
    const int32_t y = work.top + std::max<int32_t>(0, (work.bottom - work.top - size.height) / 2);
    return CreateWindowExW(0, kClassName, kTitle, kWindowStyle, x, y, size.width, size.height, nullptr, nullptr,
                           instance, nullptr);
}

void run_message_loop() {
    MSG msg;
    // GetMessageW returns 0 for the quit message and -1 on an error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

WindowSize setup_window_size(float scale, int32_t dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    // Looked up once and kept, as the fitting loop in setup_scale may ask for several sizes in a
    // row.
    static const AdjustForDpiFn adjust_for_dpi =
        find_function<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    const WindowSize client = setup_client_size(scale);
    // The adjustment pushes left and top below zero, so the outer size is the difference of the
    // edges. At scale 1.5 the client area is 1560 x 960 and the frame comes on top.
    RECT r = {0, 0, client.width, client.height};
    const DWORD style = WS_CAPTION | WS_SYSMENU;
    if (adjust_for_dpi != nullptr)
        adjust_for_dpi(&r, style, FALSE, 0, static_cast<UINT>(dpi));
    else
        AdjustWindowRect(&r, style, FALSE);
    return {r.right - r.left, r.bottom - r.top};
}

float setup_scale(int32_t dpi, const ScreenRect& work) { return setup_scale(dpi, work, setup_window_size); }

bool run_setup(const std::string& utf8_data_folder, const std::optional<std::string>& utf8_png_file) {
    // Must come before the monitor is measured and the window is created, or the system may report
    // scaled values.
    become_dpi_aware();
    reset_setup_state(utf8_data_folder);
    SetupState& st = setup_state();

    Gdiplus::GdiplusStartupInput gdiplus_input;
    ULONG_PTR token = 0;
    // Without GDI+ the screen cannot be drawn, so the caller is told to play and finish_setup is
    // skipped. A window that cannot be created ends the same way below.
    if (Gdiplus::GdiplusStartup(&token, &gdiplus_input, nullptr) != Gdiplus::Ok) return true;
    st.gdiplus_token = token;

    const MonitorChoice monitor = monitor_under_pointer();
    const RECT& work = monitor.work;
    st.scale = setup_scale(monitor.dpi, to_screen_rect(work));
    std::printf("[setup] DPI do monitor %u (%u%%), area util %ldx%ld: escala do setup %.2f\n",
                static_cast<unsigned>(monitor.dpi), static_cast<unsigned>(monitor.dpi * 100 / 96),
                static_cast<long>(work.right - work.left), static_cast<long>(work.bottom - work.top),
                static_cast<double>(st.scale));
    std::fflush(stdout);

    load_setup_choices(*shell::get_config());
    open_requested_page(n64os::host::get_env("ZRV_SETUP_PAGE"));
    // The choices, page and background are in place before create_window, because the window is
    // visible from its creation.
    load_setup_background();

    WindowHost host;
    // The host lives on this stack frame, so each later return path has to unset it first.
    set_setup_host(&host);
    HWND window = create_window(monitor, st.scale);
    if (window == nullptr) {
        set_setup_host(nullptr);
        release_setup_background();
        Gdiplus::GdiplusShutdown(token);
        return true;
    }
    st.window = window;
    SetForegroundWindow(window);
    if (utf8_png_file) {
        save_setup_shot(window, *utf8_png_file);
        // Posts the quit message through WM_DESTROY, so the loop below ends without waiting for
        // the user.
        DestroyWindow(window);
    }
    run_message_loop();
    // Released before GdiplusShutdown, since GDI+ objects must not outlive the library's session.
    release_setup_background();
    Gdiplus::GdiplusShutdown(token);
    st.gdiplus_token = 0;

    // A screenshot run never plays, whatever it captured.
    if (utf8_png_file) st.play = 0;
    const bool play = finish_setup();
    set_setup_host(nullptr);
    return play;
}

}  // namespace zrv::setup
