/*
 * Wraps mmap, mprotect and munmap so that pages are writable or executable, never both at once;
 * each switch replaces the earlier rights.
 */
#include <sys/mman.h>
#include <unistd.h>

#include "kit/x64/executable_memory.h"

namespace zrv::x64 {

size_t page_size() { return size_t(sysconf(_SC_PAGESIZE)); }

uint8_t* map_writable_pages(size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, which is not null.
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

bool make_pages_executable(void* base, size_t size) { return mprotect(base, size, PROT_READ | PROT_EXEC) == 0; }

bool make_pages_writable(void* base, size_t size) { return mprotect(base, size, PROT_READ | PROT_WRITE) == 0; }

void unmap_pages(void* base, size_t size) { munmap(base, size); }

}  // namespace zrv::x64
