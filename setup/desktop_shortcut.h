#pragma once
// A shortcut to this program on the user's desktop (Windows only).
namespace zrv::setup {

// Writes (or overwrites) "Zarvane.lnk" on the desktop; false on any failure.
bool create_desktop_shortcut();

}  // namespace zrv::setup
