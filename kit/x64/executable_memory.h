#pragma once
// Pages for generated code: mapped writable, filled, then switched to read and execute. One POSIX
// and one Windows body.
#include <cstddef>
#include <cstdint>

namespace zrv::x64 {

size_t page_size();
uint8_t* map_writable_pages(size_t size);
bool make_pages_executable(void* base, size_t size);
bool make_pages_writable(void* base, size_t size);
void unmap_pages(void* base, size_t size);

}  // namespace zrv::x64
