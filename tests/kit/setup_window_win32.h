#pragma once
// Finding the setup window of one process from a test and posting it a message, as a player's key or
// close box would. Test programs run side by side, so the window is matched by its owning process.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace zrv::test {

// The owner of the window: this process, or the program at that path.
inline bool window_of_this_process(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid == GetCurrentProcessId();
}

inline bool window_of_program(HWND window, const std::filesystem::path& program) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return false;
    wchar_t path[1024];
    DWORD size = 1024;
    const bool named = QueryFullProcessImageNameW(process, 0, path, &size) != 0;
    CloseHandle(process);
    std::error_code ec;
    return named && std::filesystem::equivalent(std::filesystem::path(path), program, ec);
}

// Waits (at most a minute) for a setup window whose owner passes the check and posts one message.
class SetupWindowPoster {
public:
    SetupWindowPoster(std::function<bool(HWND)> owner, UINT message, WPARAM wparam) {
        thread_ = std::thread([this, owner, message, wparam] {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < give_up) {
                for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"ZrvSetupWindow", L"Zarvane - Setup")) != nullptr;) {
                    if (!owner(w)) continue;
                    found_ = true;
                    PostMessageW(w, message, wparam, 0);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~SetupWindowPoster() {
        if (thread_.joinable()) thread_.join();
    }
    SetupWindowPoster(const SetupWindowPoster&) = delete;
    SetupWindowPoster& operator=(const SetupWindowPoster&) = delete;
    // Waits for the poster to finish; true when it found the window.
    bool found() {
        if (thread_.joinable()) thread_.join();
        return found_;
    }

private:
    std::atomic<bool> found_{false};
    std::thread thread_;
};

}  // namespace zrv::test
