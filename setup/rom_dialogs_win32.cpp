// The cartridge-image dialogs: why the image is needed, the file picker and the refusal box.
#include <windows.h>
#include <commdlg.h>

#include "n64os/src/host/utf8_win32.h"
#include "setup/rom_messages.h"
#include "setup/setup_screen.h"

namespace zrv::setup {

using n64os::host::narrow;
using n64os::host::widen;

bool ask_for_rom() {
    return MessageBoxW(nullptr, widen(kAskForRomText).c_str(), widen(kDialogTitle).c_str(),
                       MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

std::string choose_rom_file() {
    wchar_t path[520] = {};
    // Pairs of label and pattern, ended by an empty pair; the image filter comes first.
    static const wchar_t kFilters[] =
        L"ROM de Nintendo 64 (*.z64;*.v64;*.n64;*.rom)\0*.z64;*.v64;*.n64;*.rom\0"
        L"Todos os arquivos (*.*)\0*.*\0";
    const std::wstring title = widen(kChooseRomTitle);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = kFilters;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(sizeof path / sizeof path[0]);
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn)) return {};
    return narrow(path);
}

void show_rom_error(int result, const std::string& utf8_path) {
    MessageBoxW(nullptr, widen(rom_refusal_text(result, utf8_path)).c_str(), widen(kDialogTitle).c_str(),
                MB_OK | MB_ICONWARNING);
}

}  // namespace zrv::setup
