#pragma once
// The native crash report: the first access violation, division by zero, stack overflow, heap corruption
// or stack buffer overrun of the process is described on standard error ("[CRASH-NATIVO]" with its code,
// address, thread and up to 32 stack frames); the platform's own crash handling follows unchanged.

#ifdef _WIN32
#include <windows.h>
#endif

namespace zrv::shell {

// Installs the report as the first handler of the process (Windows; nothing elsewhere).
void install_crash_handler();

#ifdef _WIN32
// The handler itself; always lets the search for a handler go on.
LONG CALLBACK crash_handler(EXCEPTION_POINTERS* info);
#endif

}  // namespace zrv::shell
