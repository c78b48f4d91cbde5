// The system report, CPU accounting and process priority on Windows.
#include <windows.h>
// Order matters: these need windows.h first.
#include <dxgi.h>
#include <mmdeviceapi.h>
#include <shellscalingapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "n64os/src/host/utf8_win32.h"
#include "shell/system_report.h"

namespace zrv::shell {

namespace {

using n64os::host::narrow;

// The endpoint's friendly name ({a45c254e-df1c-4efd-8020-67d146a850e0}, 14), defined here so that no
// property-key library is needed.
const PROPERTYKEY kDeviceFriendlyName = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
using n64os::host::widen;

// Looks an export up at run time, so a system without it gives nullptr here instead of refusing to
// start the program. A module loaded by this call is not released, which keeps the returned
// pointer valid.
template <typename Fn>
Fn find_function(const wchar_t* module, const char* name) {
    HMODULE m = GetModuleHandleW(module);
    if (m == nullptr) m = LoadLibraryW(module);
    if (m == nullptr) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

std::string wide_to_utf8(const wchar_t* text) { return text ? narrow(text) : std::string(); }

// REG_SZ from HKEY_LOCAL_MACHINE through the 64-bit view; empty when missing or of another type.
std::string read_registry_string(const wchar_t* subkey, const wchar_t* value) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return {};
    wchar_t buffer[256] = {};  // 511 bytes of text at most, and room for the terminator
    DWORD type = 0;
    // The registry does not promise a terminator, so one character is held back: at most 510 bytes
    // are accepted. A longer value makes the query fail, and the result is then empty.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    const LONG rc = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    // The size comes back in bytes. A 20-byte value puts the terminator at index 10, and the
    // largest accepted one at index 255, the last element.
    buffer[size / sizeof(wchar_t)] = L'\0';
    return wide_to_utf8(buffer);
}

// Tries the newest call first and falls back to older ones, both when an export is missing and
// when the call itself is refused. The first success ends the sequence.
void make_dpi_aware() {
    using ContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (auto fn = find_function<ContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        if (fn(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
    }
    using AwarenessFn = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
    if (auto fn = find_function<AwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
        if (SUCCEEDED(fn(PROCESS_PER_MONITOR_DPI_AWARE))) return;
    }
    SetProcessDPIAware();
}

void report_windows() {
    RTL_OSVERSIONINFOW v = {};
    v.dwOSVersionInfoSize = sizeof(v);
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    // RtlGetVersion gives the version without the compatibility adjustment that a program's
    // manifest causes in the older calls. If the lookup fails, the zeros from above are printed.
    if (auto fn = find_function<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion")) fn(&v);
    // Wine's ntdll exports this name and the one in Windows does not. Its presence alone is the
    // answer; the function is not called, so its real signature does not matter here.
    const bool wine = find_function<void (*)()>(L"ntdll.dll", "wine_get_version") != nullptr;
    const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    std::printf("[sys] Windows: %s %s (versao %lu.%lu, compilacao %lu)%s\n",
                read_registry_string(key, L"ProductName").c_str(), read_registry_string(key, L"DisplayVersion").c_str(),
                v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber, wine ? " [Wine]" : "");
}

// The native variant also describes the real machine to a 32-bit process on 64-bit Windows. The
// count covers the current processor group.
unsigned long logical_processors() {
    SYSTEM_INFO si = {};
    GetNativeSystemInfo(&si);
    return si.dwNumberOfProcessors;
}

void report_cpu_and_memory() {
    std::printf("[sys] CPU: %s (%lu processadores logicos)\n",
                read_registry_string(L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"ProcessorNameString").c_str(),
                logical_processors());
    MEMORYSTATUSEX m = {};
    // The call checks this length and fails without it, as do the other Windows structures here
    // that carry their own size.
    m.dwLength = sizeof(m);
    if (!GlobalMemoryStatusEx(&m)) return;
    // Shifting by 20 turns bytes into whole megabytes, rounded down: 17179869184 bytes print as
    // 16384 MB.
    std::printf("[sys] memoria: %llu MB fisica (%llu MB livres), %llu MB de limite de commit (%llu MB livres)\n",
                static_cast<unsigned long long>(m.ullTotalPhys >> 20), static_cast<unsigned long long>(m.ullAvailPhys >> 20),
                static_cast<unsigned long long>(m.ullTotalPageFile >> 20),
                static_cast<unsigned long long>(m.ullAvailPageFile >> 20));
}

void report_adapters() {
    IDXGIFactory1* factory = nullptr;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)))) return;
    IDXGIAdapter1* adapter = nullptr;
    for (UINT i = 0; factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; i++) {
        if (adapter == nullptr) continue;
        DXGI_ADAPTER_DESC1 d = {};
        adapter->GetDesc1(&d);
        // Stays "?" when the adapter does not report a driver version; the rest of its line is
        // still printed.
        char driver[64] = "?";
        LARGE_INTEGER version;
        if (SUCCEEDED(adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version))) {
            // The version is four 16-bit numbers packed from the high end down: 0x001F0000000F0E10
            // prints as 31.0.15.3600.
            const uint64_t q = static_cast<uint64_t>(version.QuadPart);
            std::snprintf(driver, sizeof(driver), "%u.%u.%u.%u", static_cast<unsigned>((q >> 48) & 0xFFFF),
                          static_cast<unsigned>((q >> 32) & 0xFFFF), static_cast<unsigned>((q >> 16) & 0xFFFF),
                          static_cast<unsigned>(q & 0xFFFF));
        }
        std::printf("[sys] placa de video %u: %s (fornecedor 0x%04X, dispositivo 0x%04X), VRAM dedicada %llu MB, "
                    "compartilhada %llu MB, driver %s%s\n",
                    i, wide_to_utf8(d.Description).c_str(), d.VendorId, d.DeviceId,
                    static_cast<unsigned long long>(d.DedicatedVideoMemory >> 20),
                    static_cast<unsigned long long>(d.SharedSystemMemory >> 20), driver,
                    (d.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) ? " [software]" : "");
        adapter->Release();
        adapter = nullptr;
    }
    factory->Release();
}

// Called once per monitor by EnumDisplayMonitors. It returns TRUE even when the monitor cannot be
// queried, because FALSE would end the enumeration and lose the monitors after it.
BOOL CALLBACK report_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
    MONITORINFOEXW info = {};
    // The size of the extended structure is what makes the call fill in szDevice, which the
    // display mode query below needs.
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    const int hz = EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode) ? static_cast<int>(mode.dmDisplayFrequency) : 0;
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    using DpiFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    // Without this export, or when the call fails, dpi_x is 0 and the line shows DPI 0 (0%).
    if (auto fn = find_function<DpiFn>(L"shcore.dll", "GetDpiForMonitor")) {
        if (FAILED(fn(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = 0;
    }
    // The percentage is relative to 96 DPI, the 100% scale: 144 * 100 / 96 gives 150. The work
    // area is the monitor without the taskbar and docked bars.
    std::printf("[sys] monitor %s%s: %ldx%ld a %d Hz, area util %ldx%ld, DPI %u (%u%%)\n", wide_to_utf8(info.szDevice).c_str(),
                (info.dwFlags & MONITORINFOF_PRIMARY) ? " (principal)" : "", info.rcMonitor.right - info.rcMonitor.left,
                info.rcMonitor.bottom - info.rcMonitor.top, hz, info.rcWork.right - info.rcWork.left,
                info.rcWork.bottom - info.rcWork.top, dpi_x, dpi_x * 100 / 96);
    return TRUE;
}

void report_display() {
    HDC screen = GetDC(nullptr);
    std::printf("[sys] DPI do sistema: %d\n", screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0);
    if (screen) ReleaseDC(nullptr, screen);
    EnumDisplayMonitors(nullptr, nullptr, report_monitor, 0);
}

void report_audio_output() {
    // This fails when the thread already uses another COM apartment model, yet COM is usable then.
    // So the result does not stop the query; it only decides whether CoUninitialize is owed at the
    // end.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IMMDeviceEnumerator* enumerator = nullptr;
    if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                   reinterpret_cast<void**>(&enumerator)))) {
        IMMDevice* device = nullptr;
        // A machine with no playback device takes this branch, so the missing output is stated in
        // the report.
        if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)) || device == nullptr) {
            std::printf("[sys] saida de audio padrao: NENHUM dispositivo de reproducao\n");
        } else {
            IPropertyStore* store = nullptr;
            if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store))) {
                PROPVARIANT name;
                PropVariantInit(&name);
                // The type is checked before pwszVal is read, since the other members of the
                // variant share its storage.
                if (SUCCEEDED(store->GetValue(kDeviceFriendlyName, &name)) && name.vt == VT_LPWSTR) {
                    std::printf("[sys] saida de audio padrao: %s\n", wide_to_utf8(name.pwszVal).c_str());
                }
                // This frees the string held by the variant, so it has to come after the printing.
                PropVariantClear(&name);
                store->Release();
            }
            device->Release();
        }
        enumerator->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
}

// Any failure to open or read the token counts as not elevated.
bool process_elevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) != 0;
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

// A FILETIME counts units of 100 ns in two 32-bit halves, so 50000000 units are 5.0 s. It serves
// for durations and points in time alike.
double filetime_seconds(const FILETIME& t) {
    const uint64_t v = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<double>(v) / 1e7;
}

}  // namespace

void system_report(const std::string& exe_folder, const std::string& data_folder) {
    // Comes before the display lines: to a process that is not DPI-aware, Windows reports scaled
    // monitor sizes and 96 DPI.
    make_dpi_aware();
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_s(&local, &now);
    std::printf("[sys] %s  (gerado em %04d-%02d-%02d %02d:%02d:%02d)\n", kBuildLabel, local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    report_windows();
    report_cpu_and_memory();
    report_adapters();
    report_display();
    report_audio_output();
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    const std::string locale_name = GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) > 0 ? wide_to_utf8(locale) : "?";
    std::printf("[sys] executavel: %s | pasta de config: %s | administrador: %s | idioma: %s\n", exe_folder.c_str(),
                data_folder.c_str(), process_elevated() ? "sim" : "nao", locale_name.c_str());
}

double process_cpu_seconds() {
    // GetProcessTimes requires all four outputs, though only the kernel and user times are used.
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return filetime_seconds(kernel) + filetime_seconds(user);
}

void cpu_report() {
    // Wall time runs from process creation to now on the system clock, so a clock change during
    // the run shifts it. It stays 0 when the creation time cannot be read.
    double wall = 0;
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        wall = filetime_seconds(now) - filetime_seconds(created);
    }
    using DescribeFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up once per process. Where the export is missing the pointer is null, and the threads
    // are listed by their ids.
    static const DescribeFn describe = find_function<DescribeFn>(L"kernel32.dll", "GetThreadDescription");

    std::vector<ThreadCpu> threads;
    const DWORD pid = GetCurrentProcessId();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry = {};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
            // The thread snapshot covers the whole system whatever process id it was given, so
            // threads of other processes are filtered out here.
            if (entry.th32OwnerProcessID != pid) continue;
            HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
            // The thread may have ended since the snapshot was taken, or refuse access; it is then
            // left out.
            if (thread == nullptr) continue;
            FILETIME tc, te, tk, tu;
            if (GetThreadTimes(thread, &tc, &te, &tk, &tu)) {
                ThreadCpu t;
                t.seconds = filetime_seconds(tk) + filetime_seconds(tu);
                t.name = "tid " + std::to_string(entry.th32ThreadID);
                PWSTR description = nullptr;
                if (describe && SUCCEEDED(describe(thread, &description)) && description != nullptr) {
                    // An unnamed thread yields success with an empty string, so the "tid" name set
                    // above is kept for it.
                    if (description[0] != L'\0') t.name = wide_to_utf8(description);
                    // The description is allocated by the system for the caller, so it is freed
                    // even when it is empty.
                    LocalFree(description);
                }
                threads.push_back(std::move(t));
            }
            CloseHandle(thread);
        }
        CloseHandle(snapshot);
    }
    print_cpu_report(std::move(threads), process_cpu_seconds(), wall, logical_processors());
}

void set_process_priority_above_normal() { SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS); }

}  // namespace zrv::shell
