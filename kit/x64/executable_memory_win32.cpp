/*
 * Commits pages as read-write, then flips them between read-write and read-execute through
 * VirtualProtect, never granting both rights at once.
 */
#include <windows.h>

#include "kit/x64/executable_memory.h"

namespace zrv::x64 {

size_t page_size() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

uint8_t* map_writable_pages(size_t size) {
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

bool make_pages_executable(void* base, size_t size) {
    DWORD old = 0;
    if (!VirtualProtect(base, size, PAGE_EXECUTE_READ, &old)) return false;
    // Keeps the processor from running stale instructions for bytes just rewritten.
    FlushInstructionCache(GetCurrentProcess(), base, size);
    return true;
}

bool make_pages_writable(void* base, size_t size) {
    DWORD old = 0;
    return VirtualProtect(base, size, PAGE_READWRITE, &old) != 0;
}

// MEM_RELEASE demands size 0 and frees the whole reservation.
void unmap_pages(void* base, size_t) { VirtualFree(base, 0, MEM_RELEASE); }

}  // namespace zrv::x64
