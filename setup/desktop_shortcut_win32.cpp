// The main page's shortcut chip: "Zarvane.lnk" on the user's desktop, pointing at this program.
#include <windows.h>
#include <objbase.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "setup/desktop_shortcut.h"

namespace zrv::setup {

namespace {

// An empty string stands for failure here; create_desktop_shortcut tests for it before it touches
// COM.
std::wstring desktop_link_path() {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &folder))) {
        // The shell asks for this buffer to be freed after a failed call too, and CoTaskMemFree
        // ignores null.
        CoTaskMemFree(folder);
        return {};
    }
    std::wstring path = std::wstring(folder) + L"\\Zarvane.lnk";
    CoTaskMemFree(folder);
    return path;
}

// Needs COM initialised on the calling thread, which create_desktop_shortcut sees to before the
// call.
bool save_link(const std::wstring& program, const std::wstring& link_path) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    const size_t slash = program.find_last_of(L'\\');
    // The program's folder becomes the working directory: C:\Games\zarvane.exe gives C:\Games.
    const std::wstring folder = slash == std::wstring::npos ? program : program.substr(0, slash);
    link->SetPath(program.c_str());
    link->SetWorkingDirectory(folder.c_str());
    link->SetDescription(L"Zarvane - Ryn Build");
    link->SetIconLocation(program.c_str(), 0);
    bool saved = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        saved = SUCCEEDED(file->Save(link_path.c_str(), TRUE));
        file->Release();
    }
    // The link and its IPersistFile interface hold separate references, so both are released.
    link->Release();
    return saved;
}

}  // namespace

bool create_desktop_shortcut() {
    wchar_t program[520];
    const DWORD length = GetModuleFileNameW(nullptr, program, 520);
    // A path that does not fit is cut and the buffer size returned, so 520 means a truncated path.
    if (length == 0 || length >= 520) return false;
    const std::wstring link_path = desktop_link_path();
    if (link_path.empty()) return false;
    // The caller's thread may already have COM in another apartment; the link works either way.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool saved = save_link(program, link_path);
    // S_FALSE (COM already initialised) counts as success and needs its matching CoUninitialize; a
    // refused apartment change does not.
    if (SUCCEEDED(com)) CoUninitialize();
    return saved;
}

}  // namespace zrv::setup
