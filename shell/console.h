#pragma once
// Whether the program writes to a console. A GUI program started from the desktop has none and sends
// its output to a log file; started from a console window, it writes there.

namespace zrv::shell {

// True when standard output already goes somewhere, or when the parent's console could be attached
// (standard output and standard error then write to it). Standard output is unbuffered afterwards.
bool attach_console();

}  // namespace zrv::shell
