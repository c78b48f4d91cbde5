#pragma once
// Copies of whole blocks a few kilobytes long (TMEM's 4 KB) that are made while the pool draws from
// earlier copies: each copy's lines were last read by other cores, so every store first has to take
// its line back from them. The C library's copy decides how fast that goes, and the libraries differ:
// the native build's stores 64 bytes at a time, the one the Windows build gets under Wine 16, and the
// latter took 1,100-1,200 cycles a TMEM copy against 300-390 natively (the menu frame on the pool,
// 480 copies a frame, 0.2 ms of the decoding thread). The processor's own string copy (rep movsb)
// writes whole lines without asking for them first and took 320-350 cycles under Wine too.
#include <cstddef>
#include <cstring>

namespace rdp {

inline void copy_block(void* dst, const void* src, size_t bytes) {
#if defined(__GNUC__) && defined(__x86_64__)
    asm volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(bytes) : : "memory");
#else
    std::memcpy(dst, src, bytes);
#endif
}

}  // namespace rdp
