#pragma once
// Game memory (RDRAM): one host allocation holding the console's memory. Game address A
// (0x80000000..) lives at host offset A - 0x80000000, taken from the low 32 bits modulo 2^32.
// Words are stored in host byte order, so the byte at A sits at offset (A ^ 3) and the halfword
// at A at offset (A ^ 2). Every access to game memory goes through these helpers.
#include <cstdint>
#include <cstring>

namespace recomp {

constexpr uint32_t kGameMemoryBase = 0x80000000u;
constexpr uint64_t kGameMemoryReserve = 0x100000000ull;  // 4 GB of address space
constexpr uint64_t kGameMemoryCommit = 0x20000000ull;    // the first 512 MB are usable
constexpr uint32_t kConsoleMemorySize = 0x400000u;       // what the game is told it has

inline uint32_t mem_offset(uint64_t addr) { return static_cast<uint32_t>(addr) - kGameMemoryBase; }
// Physical addresses (DMA) reach the same memory from 0.
inline uint32_t phys_to_addr(uint32_t phys) { return phys + kGameMemoryBase; }

inline uint32_t load_u32(const uint8_t* rdram, uint64_t addr) {
    uint32_t v;
    std::memcpy(&v, rdram + mem_offset(addr), 4);
    return v;
}
inline void store_u32(uint8_t* rdram, uint64_t addr, uint32_t v) { std::memcpy(rdram + mem_offset(addr), &v, 4); }
inline int32_t load_s32(const uint8_t* rdram, uint64_t addr) { return static_cast<int32_t>(load_u32(rdram, addr)); }
inline void store_s32(uint8_t* rdram, uint64_t addr, int32_t v) { store_u32(rdram, addr, static_cast<uint32_t>(v)); }

inline uint16_t load_u16(const uint8_t* rdram, uint64_t addr) {
    uint16_t v;
    std::memcpy(&v, rdram + mem_offset(addr ^ 2), 2);
    return v;
}
inline void store_u16(uint8_t* rdram, uint64_t addr, uint16_t v) { std::memcpy(rdram + mem_offset(addr ^ 2), &v, 2); }
inline int16_t load_s16(const uint8_t* rdram, uint64_t addr) { return static_cast<int16_t>(load_u16(rdram, addr)); }
inline void store_s16(uint8_t* rdram, uint64_t addr, int16_t v) { store_u16(rdram, addr, static_cast<uint16_t>(v)); }

inline uint8_t load_u8(const uint8_t* rdram, uint64_t addr) { return rdram[mem_offset(addr ^ 3)]; }
inline void store_u8(uint8_t* rdram, uint64_t addr, uint8_t v) { rdram[mem_offset(addr ^ 3)] = v; }
inline int8_t load_s8(const uint8_t* rdram, uint64_t addr) { return static_cast<int8_t>(load_u8(rdram, addr)); }
inline void store_s8(uint8_t* rdram, uint64_t addr, int8_t v) { store_u8(rdram, addr, static_cast<uint8_t>(v)); }

inline float load_f32(const uint8_t* rdram, uint64_t addr) {
    float f;
    std::memcpy(&f, rdram + mem_offset(addr), 4);
    return f;
}
inline void store_f32(uint8_t* rdram, uint64_t addr, float f) { std::memcpy(rdram + mem_offset(addr), &f, 4); }

// 64-bit values: the high word at A, the low word at A + 4 (the console is big-endian).
inline uint64_t load_u64(const uint8_t* rdram, uint64_t addr) {
    return (static_cast<uint64_t>(load_u32(rdram, addr)) << 32) | load_u32(rdram, addr + 4);
}
inline void store_u64(uint8_t* rdram, uint64_t addr, uint64_t v) {
    store_u32(rdram, addr, static_cast<uint32_t>(v >> 32));
    store_u32(rdram, addr + 4, static_cast<uint32_t>(v));
}
// Runtime-private 64-bit fields inside a game record (a timer's due time): kept whole in host byte
// order at an 8-aligned game address; game code never reads them.
inline uint64_t load_u64_host_order(const uint8_t* rdram, uint64_t addr) {
    uint64_t v;
    std::memcpy(&v, rdram + mem_offset(addr), 8);
    return v;
}
inline void store_u64_host_order(uint8_t* rdram, uint64_t addr, uint64_t v) { std::memcpy(rdram + mem_offset(addr), &v, 8); }
inline double load_f64(const uint8_t* rdram, uint64_t addr) {
    uint64_t u = load_u64(rdram, addr);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline void store_f64(uint8_t* rdram, uint64_t addr, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    store_u64(rdram, addr, u);
}

// Host data that the runtime keeps inside a game record (a host pointer in a thread record): 8 bytes
// in host byte order at an 8-aligned game address; game code never interprets them.
inline void* load_host_pointer(const uint8_t* rdram, uint64_t addr) {
    void* p;
    std::memcpy(&p, rdram + mem_offset(addr), sizeof(p));
    return p;
}
inline void store_host_pointer(uint8_t* rdram, uint64_t addr, void* p) {
    static_assert(sizeof(p) == 8);
    std::memcpy(rdram + mem_offset(addr), &p, sizeof(p));
}

// Byte streams (cartridge image, save image, strings) move with the swizzle: the bytes of an aligned
// word are its big-endian value, so whole words move as one byte-swapped word.
inline void copy_to_game(uint8_t* rdram, uint64_t addr, const uint8_t* src, uint64_t n) {
    uint64_t i = 0;
    for (; i < n && ((addr + i) & 3) != 0; i++) store_u8(rdram, addr + i, src[i]);
    for (; i + 4 <= n; i += 4) {
        uint32_t w;
        std::memcpy(&w, src + i, 4);
        store_u32(rdram, addr + i, __builtin_bswap32(w));
    }
    for (; i < n; i++) store_u8(rdram, addr + i, src[i]);
}
inline void copy_from_game(const uint8_t* rdram, uint64_t addr, uint8_t* dst, uint64_t n) {
    uint64_t i = 0;
    for (; i < n && ((addr + i) & 3) != 0; i++) dst[i] = load_u8(rdram, addr + i);
    for (; i + 4 <= n; i += 4) {
        const uint32_t w = __builtin_bswap32(load_u32(rdram, addr + i));
        std::memcpy(dst + i, &w, 4);
    }
    for (; i < n; i++) dst[i] = load_u8(rdram, addr + i);
}

}  // namespace recomp
