// Resolving XInputGetState from an XInput library by name.
#include <windows.h>
#include <xinput.h>

#include <cstddef>

#include "input/pads/xinput_loader.h"

namespace zrv::input {

// The pad code's records are XInput's own, byte for byte, so the export is called through them.
static_assert(sizeof(XInputGamepad) == sizeof(XINPUT_GAMEPAD));
static_assert(offsetof(XInputGamepad, sThumbLX) == offsetof(XINPUT_GAMEPAD, sThumbLX));
static_assert(offsetof(XInputGamepad, sThumbRY) == offsetof(XINPUT_GAMEPAD, sThumbRY));
static_assert(sizeof(XInputState) == sizeof(XINPUT_STATE));
static_assert(offsetof(XInputState, Gamepad) == offsetof(XINPUT_STATE, Gamepad));
static_assert(sizeof(DWORD) == sizeof(uint32_t));

XInputGetStateFn open_xinput_library(const wchar_t* library) {
    // Libraries stay loaded for the life of the process, also one without the export.
    HMODULE module = LoadLibraryW(library);
    if (module == nullptr) return nullptr;
    FARPROC fn = GetProcAddress(module, "XInputGetState");
    return reinterpret_cast<XInputGetStateFn>(reinterpret_cast<void*>(fn));
}

}  // namespace zrv::input
