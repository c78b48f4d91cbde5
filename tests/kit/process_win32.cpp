#include <windows.h>

#include <string>

#include "n64os/src/host/utf8_win32.h"
#include "tests/kit/child_process.h"

namespace zrv::test {

namespace {

std::wstring quote(const std::wstring& arg) {
    std::wstring q = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') q += L'\\';
        q += c;
    }
    return q + L"\"";
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, int timeout_s) {
    using n64os::host::widen;
    ProcessResult result;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE rd = nullptr, wr = nullptr;
    if (!CreatePipe(&rd, &wr, &sa, 1 << 20)) {
        result.output = "[kit] CreatePipe falhou: " + std::to_string(GetLastError()) + "\n";
        return result;
    }
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);

    std::wstring cmd = quote(widen(program));
    for (const std::string& a : args) cmd += L" " + quote(widen(a));

    // The child inherits this process's environment plus the extra variables.
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    for (const auto& [k, v] : env) {
        std::wstring wk = widen(k);
        wchar_t old[32768];
        DWORD n = GetEnvironmentVariableW(wk.c_str(), old, 32768);
        saved.emplace_back(wk, n ? std::wstring(old, n) : std::wstring(L"\x01"));
        SetEnvironmentVariableW(wk.c_str(), widen(v).c_str());
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = wr;
    si.hStdError = wr;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // Under a heavily loaded Wine a process start can fail for a moment: try a few times.
    BOOL ok = FALSE;
    DWORD start_error = 0;
    for (int attempt = 0; attempt < 3 && !ok; attempt++) {
        ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        if (!ok) {
            start_error = GetLastError();
            Sleep(200);
        }
    }
    for (const auto& [k, v] : saved) SetEnvironmentVariableW(k.c_str(), v == L"\x01" ? nullptr : v.c_str());
    CloseHandle(wr);
    if (!ok) {
        CloseHandle(rd);
        result.output = "[kit] CreateProcess falhou: " + std::to_string(start_error) + "\n";
        return result;
    }
    // The output is read on this thread, between short waits for the child's end, and drained once
    // it has ended. A reader thread would have to end, and under a loaded Wine a thread's end now and
    // then stalls for good in the window system's detach, which left the test waiting on its reader.
    auto drain = [&] {
        char buf[4096];
        DWORD avail = 0;
        while (PeekNamedPipe(rd, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
            DWORD n = 0;
            if (!ReadFile(rd, buf, avail < sizeof buf ? avail : sizeof buf, &n, nullptr) || n == 0) return;
            result.output.append(buf, n);
        }
    };
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_s) * 1000;
    for (;;) {
        drain();
        if (WaitForSingleObject(pi.hProcess, 2) == WAIT_OBJECT_0) break;
        if (GetTickCount64() > deadline) {
            result.timed_out = true;
            TerminateProcess(pi.hProcess, 124);
            WaitForSingleObject(pi.hProcess, INFINITE);
            break;
        }
    }
    drain();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    result.exit_code = static_cast<int>(code);
    CloseHandle(rd);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

}  // namespace zrv::test
