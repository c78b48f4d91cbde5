/*
 * Describes one fatal exception of the process on standard error. The handler filters by exception
 * code, claims the single report through an atomic flag, then prints a header line and one line
 * per stack frame as module name plus offset. It runs on the faulting thread and handles nothing
 * itself, so each path ends in EXCEPTION_CONTINUE_SEARCH.
 */
#include <atomic>
#include <cstdio>

#include "shell/crash_report.h"

namespace zrv::shell {

namespace {

std::atomic<int> crash_reported{0};

bool is_reported_code(DWORD code) {
    switch (code) {
        case 0xC0000005:  // access violation
        case 0xC0000094:  // integer division by zero
        case 0xC00000FD:  // stack overflow
        case 0xC0000374:  // heap corruption
        case 0xC0000409:  // stack buffer overrun
            return true;
        default: return false;
    }
}

}  // namespace

LONG CALLBACK crash_handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (!is_reported_code(record->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    int expected = 0;
    // Only the call that turns 0 into 1 reports. A fault on another thread, or one raised by the
    // reporting below, passes straight through, so the handler cannot recurse into itself.
    if (!crash_reported.compare_exchange_strong(expected, 1)) return EXCEPTION_CONTINUE_SEARCH;

    const char* access = "-";
    if (record->ExceptionCode == 0xC0000005 && record->NumberParameters >= 2) {
        access = record->ExceptionInformation[0] != 0 ? "escrita" : "leitura";
    }
    std::fprintf(stderr, "\n[CRASH-NATIVO] codigo=0x%08lX endereco=%p thread=%lu (%s)\n", record->ExceptionCode,
                 record->ExceptionAddress, GetCurrentThreadId(), access);
    void* frames[32];
    const USHORT count = RtlCaptureStackBackTrace(0, 32, frames, nullptr);
    for (USHORT i = 0; i < count; i++) {
        HMODULE module = nullptr;
        char name[MAX_PATH] = "?";
        uintptr_t base = 0;
        // The address flag makes the call look up the module that contains the frame, and the
        // refcount flag means there is no reference to release afterwards.
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(frames[i]), &module) &&
            module != nullptr) {
            char full[MAX_PATH] = {};
            if (GetModuleFileNameA(module, full, MAX_PATH) > 0) {
                const char* slash = full;
                for (const char* p = full; *p; p++) {
                    if (*p == '\\' || *p == '/') slash = p + 1;
                }
                std::snprintf(name, sizeof(name), "%s", slash);
            }
            base = reinterpret_cast<uintptr_t>(module);
        }
        // A frame at 0x140001234 in a module loaded at 0x140000000 prints as +0x1234. With no
        // module found, base stays 0 and the full address follows "?".
        std::fprintf(stderr, "[CRASH-NATIVO]   #%u %s+0x%llX\n", static_cast<unsigned>(i), name,
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]) - base));
    }
    std::fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

void install_crash_handler() { AddVectoredExceptionHandler(1, crash_handler); }

}  // namespace zrv::shell
