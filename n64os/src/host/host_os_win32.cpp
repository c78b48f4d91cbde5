/*
 * Maps the host services onto Win32 and the Microsoft C runtime. Text arrives as UTF-8, is widened
 * just before a wide call and narrowed again on the way back. Memory is reserved and committed in
 * separate VirtualAlloc steps, except for executable memory, which gets both at once. Redirecting
 * output has to keep three layers in step: the C streams, their descriptors and the process's
 * standard handles.
 */
#include "n64os/src/host/host_os.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "n64os/src/host/utf8_win32.h"

namespace n64os::host {

void* reserve_address_space(uint64_t size) { return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS); }

bool commit_memory(void* base, uint64_t size) {
    return VirtualAlloc(base, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// MEM_RELEASE demands a size of 0 and frees the whole reservation, so base must be the address
// that reserve_address_space returned.
void release_address_space(void* base, uint64_t) { VirtualFree(base, 0, MEM_RELEASE); }

void* alloc_executable(uint64_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
}

void free_executable(void* p, uint64_t) { VirtualFree(p, 0, MEM_RELEASE); }

bool rewrite_code(void* address, const void* bytes, size_t size) {
    DWORD old_protection = 0;
    // VirtualProtect works on every page that holds a byte of the range, so address and size need
    // no rounding here.
    if (!VirtualProtect(address, size, PAGE_EXECUTE_READWRITE, &old_protection)) return false;
    std::memcpy(address, bytes, size);
    DWORD ignored = 0;
    VirtualProtect(address, size, old_protection, &ignored);
    FlushInstructionCache(GetCurrentProcess(), address, size);
    return true;
}

void set_current_thread_name(const std::string& utf8_name) {
    // SetThreadDescription exists from Windows 10 1607 on: look it up at run time.
    using SetDescFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // Looked up once, on the first call, and kept. Where the function does not exist the pointer
    // is null and the thread simply stays unnamed.
    static SetDescFn fn = reinterpret_cast<SetDescFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (fn) fn(GetCurrentThread(), widen(utf8_name).c_str());
}

bool set_current_thread_priority(ThreadPriority priority) {
    int level = THREAD_PRIORITY_NORMAL;
    switch (priority) {
        case ThreadPriority::Idle: level = THREAD_PRIORITY_IDLE; break;
        case ThreadPriority::Lowest: level = THREAD_PRIORITY_LOWEST; break;
        case ThreadPriority::BelowNormal: level = THREAD_PRIORITY_BELOW_NORMAL; break;
        case ThreadPriority::Normal: level = THREAD_PRIORITY_NORMAL; break;
        case ThreadPriority::AboveNormal: level = THREAD_PRIORITY_ABOVE_NORMAL; break;
        case ThreadPriority::Highest: level = THREAD_PRIORITY_HIGHEST; break;
        case ThreadPriority::TimeCritical: level = THREAD_PRIORITY_TIME_CRITICAL; break;
    }
    return SetThreadPriority(GetCurrentThread(), level) != 0;
}

uint32_t current_thread_id() { return GetCurrentThreadId(); }

void show_message_box(const std::string& utf8_title, const std::string& utf8_text) {
    MessageBoxW(nullptr, widen(utf8_text).c_str(), widen(utf8_title).c_str(), MB_OK | MB_ICONERROR);
}

void exit_now(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Ends the process without running exit handlers or static destructors, hence the flushes
    // before it. The _Exit after it keeps the noreturn promise, since TerminateProcess is not
    // declared as never returning.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}

std::string executable_path() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A path that does not fit is cut off and n equals the buffer size, so only a smaller n
        // proves the path whole. Otherwise the buffer doubles, from 260 to 520 to 1040 characters,
        // and the call is repeated.
        if (n < buf.size()) return narrow(std::wstring(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

std::string get_env(const char* name) {
    std::wstring wname = widen(name);
    // With no buffer the call returns the room needed including the terminating zero, but the
    // second call returns the length without it. For the value "abc" n is first 4, then 3, and the
    // resize drops the extra character.
    DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring v(n, L'\0');
    n = GetEnvironmentVariableW(wname.c_str(), v.data(), n);
    v.resize(n);
    return narrow(v);
}

bool has_env(const char* name) {
    // A zero result alone does not prove that the variable is missing; only the error code for an
    // unknown name counts as unset.
    return GetEnvironmentVariableW(widen(name).c_str(), nullptr, 0) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

void set_env(const char* name, const std::string& utf8_value) {
    SetEnvironmentVariableW(widen(name).c_str(), widen(utf8_value).c_str());
}

// A null value removes the variable.
void unset_env(const char* name) { SetEnvironmentVariableW(widen(name).c_str(), nullptr); }

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
    return _wfopen(widen(utf8_path).c_str(), widen(mode).c_str());
}

bool sync_file(std::FILE* f) { return std::fflush(f) == 0 && _commit(_fileno(f)) == 0; }

NewFile create_new_file(const std::string& utf8_path) {
    // CREATE_NEW fails when the name is taken, so test and creation are one step and an existing
    // file is left untouched.
    HANDLE h = CreateFileW(widen(utf8_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? NewFile::Exists : NewFile::Failed;
    }
    CloseHandle(h);
    return NewFile::Created;
}

namespace {

// A GUI program started without any standard handles has streams bound to no descriptor (-2), and
// some C runtimes refuse to reopen such a stream: give it a descriptor on NUL first.
void give_stream_a_descriptor(std::FILE* stream, int fd) {
    if (_fileno(stream) >= 0) return;
    const int nul = _wopen(L"NUL", _O_WRONLY);
    if (nul < 0) return;
    _dup2(nul, fd);
    _close(nul);
    // _dup2 changes only the descriptor table. The stream still holds its negative number until
    // this field is set.
    stream->_file = fd;
}

}  // namespace

bool redirect_standard_streams(const std::string& utf8_path) {
    // A program started without a console has no valid descriptors behind stdout and stderr, so
    // each stream is reopened on the file; both append, so their lines interleave in order.
    const std::wstring path = widen(utf8_path);
    // Has to come before the reopening below; a stream that already has a descriptor is left as it
    // is.
    give_stream_a_descriptor(stdout, 1);
    give_stream_a_descriptor(stderr, 2);
    if (!_wfreopen(path.c_str(), L"a", stdout)) return false;
    // If stderr cannot be reopened, it shares stdout's descriptor, so its lines still reach the
    // file.
    if (!_wfreopen(path.c_str(), L"a", stderr)) _dup2(_fileno(stdout), _fileno(stderr));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // Code that asks Windows for the standard handles bypasses the C streams, so the handles are
    // pointed at the same file.
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
    return true;
}

bool open_folder_in_shell(const std::string& utf8_path) {
    HINSTANCE r = ShellExecuteW(nullptr, L"open", widen(utf8_path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The result is a status number dressed as a handle: values above 32 mean success.
    return reinterpret_cast<INT_PTR>(r) > 32;
}

}  // namespace n64os::host
