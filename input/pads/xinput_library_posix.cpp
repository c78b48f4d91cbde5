// No XInput outside Windows: pads come only through the (likewise absent) DirectInput layer.
#include "input/pads/xinput_loader.h"

namespace zrv::input {

XInputGetStateFn open_xinput_library(const wchar_t*) { return nullptr; }

}  // namespace zrv::input
