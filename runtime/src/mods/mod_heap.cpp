#include "runtime/src/mods/mod_heap.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "common/game_memory.h"
#include "runtime/src/exports.h"
#include "runtime/src/mods/mods.h"

namespace recomp::mods {

using namespace arena_layout;

namespace {

uint32_t current_heap_offset = 0;

// Game memory is reached through memcpy: arena fields carry no host object of their own.
uint32_t get(const uint8_t* arena, uint32_t pos) {
    uint32_t v;
    std::memcpy(&v, arena + pos, 4);
    return v;
}
void set(uint8_t* arena, uint32_t pos, uint32_t v) { std::memcpy(arena + pos, &v, 4); }
uint64_t get64(const uint8_t* arena, uint32_t pos) {
    uint64_t v;
    std::memcpy(&v, arena + pos, 8);
    return v;
}
void set64(uint8_t* arena, uint32_t pos, uint64_t v) { std::memcpy(arena + pos, &v, 8); }

uint32_t size_class(uint32_t size) { return uint32_t(std::bit_width(size / kMinFragment)) - 1; }

void unlink_free(uint8_t* a, uint32_t f) {
    const uint32_t k = size_class(get(a, f + kSize));
    const uint32_t next = get(a, f + kNextFree), prev = get(a, f + kPrevFree);
    if (next) set(a, next + kPrevFree, prev);
    if (prev) set(a, prev + kNextFree, next);
    if (get(a, kBins + 4 * k) == f) {
        set(a, kBins + 4 * k, next);
        if (next == 0) set(a, kNonemptyMask, get(a, kNonemptyMask) & ~(1u << k));
    }
}

void push_free(uint8_t* a, uint32_t f) {
    const uint32_t k = size_class(get(a, f + kSize));
    const uint32_t head = get(a, kBins + 4 * k);
    set(a, f + kNextFree, head);
    set(a, f + kPrevFree, 0);
    if (head) set(a, head + kPrevFree, f);
    set(a, kBins + 4 * k, f);
    set(a, kNonemptyMask, get(a, kNonemptyMask) | (1u << k));
}

bool is_free(const uint8_t* a, uint32_t f) { return f != 0 && a[f + kUsed] == 0; }

void recomp_alloc(uint8_t* rdram, CpuContext* ctx) {
    void* block = recomp_heap_alloc(rdram, static_cast<uint32_t>(ctx->r4));
    ctx->r2 = block ? sign_extend(uint32_t(static_cast<uint8_t*>(block) - rdram) + kGameMemoryBase) : 0;
}

void recomp_free(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t address = static_cast<uint32_t>(ctx->r4);
    if (address == 0) return;
    recomp_heap_free(rdram, rdram + mem_offset(address));
}

}  // namespace

void* arena_init(void* memory, size_t size) {
    if (memory == nullptr || reinterpret_cast<uintptr_t>(memory) % 16 != 0 || size < kHeaderSize + kMinFragment) {
        return nullptr;
    }
    auto* a = static_cast<uint8_t*>(memory);
    const uint32_t capacity = uint32_t(std::min<uint64_t>(size - kHeaderSize, 1ull << 31) & ~uint64_t(kMinFragment - 1));
    std::memset(a, 0, kHeaderSize + kFragmentHeader + 8);
    set(a, kHeaderSize + kSize, capacity);
    push_free(a, kHeaderSize);
    set(a, kCapacity, capacity);
    return memory;
}

void* arena_alloc(void* arena, uint64_t amount) {
    auto* a = static_cast<uint8_t*>(arena);
    const uint32_t capacity = get(a, kCapacity);
    void* block = nullptr;
    if (amount != 0 && amount <= capacity - kFragmentHeader) {
        // The smallest power of two that holds the request and its header, at least 32: every
        // fragment of that class or above fits.
        const uint32_t wanted = uint32_t(2) << (std::bit_width(amount + 15) - 1);
        const uint32_t candidates = get(a, kNonemptyMask) & ~((1u << size_class(wanted)) - 1);
        if (candidates != 0) {
            const uint32_t k = uint32_t(std::countr_zero(candidates));
            const uint32_t f = get(a, kBins + 4 * k);
            unlink_free(a, f);
            const uint32_t rest = get(a, f + kSize) - wanted;
            set(a, f + kSize, wanted);
            if (rest >= kMinFragment) {
                const uint32_t r = f + wanted, next = get(a, f + kNext);
                set(a, r + kNext, next);
                set(a, r + kPrev, f);
                set(a, r + kSize, rest);
                a[r + kUsed] = 0;
                if (next) set(a, next + kPrev, r);
                set(a, f + kNext, r);
                push_free(a, r);
            }
            const uint32_t allocated = get(a, kAllocated) + wanted;
            set(a, kAllocated, allocated);
            set(a, kPeakAllocated, std::max(get(a, kPeakAllocated), allocated));
            a[f + kUsed] = 1;
            block = a + f + kFragmentHeader;
        }
    }
    set(a, kPeakRequestSize, uint32_t(std::max<uint64_t>(get(a, kPeakRequestSize), std::min<uint64_t>(amount, UINT32_MAX))));
    if (amount != 0 && block == nullptr) set64(a, kOomCount, get64(a, kOomCount) + 1);
    return block;
}

void arena_free(void* arena, void* block) {
    if (block == nullptr) return;
    auto* a = static_cast<uint8_t*>(arena);
    uint32_t f = uint32_t(static_cast<uint8_t*>(block) - a) - kFragmentHeader;
    a[f + kUsed] = 0;
    set(a, kAllocated, get(a, kAllocated) - get(a, f + kSize));
    const uint32_t prev = get(a, f + kPrev), next = get(a, f + kNext);
    // Absorbs the fragment that follows `into` in address order.
    auto absorb = [&](uint32_t into, uint32_t gone) {
        set(a, into + kSize, get(a, into + kSize) + get(a, gone + kSize));
        set(a, gone + kSize, 0);
        const uint32_t after = get(a, gone + kNext);
        set(a, into + kNext, after);
        if (after) set(a, after + kPrev, into);
    };
    if (is_free(a, next)) {
        unlink_free(a, next);
        absorb(f, next);
    }
    if (is_free(a, prev)) {
        unlink_free(a, prev);
        absorb(prev, f);
        f = prev;
    }
    push_free(a, f);
}

ArenaStats arena_stats(const void* arena) {
    const auto* a = static_cast<const uint8_t*>(arena);
    return {get(a, kCapacity), get(a, kAllocated), get(a, kPeakAllocated), get(a, kPeakRequestSize),
            get64(a, kOomCount)};
}

uint32_t heap_offset() { return current_heap_offset; }

void init_heap(uint8_t* rdram, uint32_t address) {
    const uint32_t offset = ((address + 15u) & ~15u) - kGameMemoryBase;
    const uint32_t size = uint32_t(kGameMemoryCommit) - offset;
    std::printf("Initializing recomp heap at offset 0x%08X with size 0x%08X\n", offset, size);
    std::fflush(stdout);
    current_heap_offset = arena_init(rdram + offset, size) ? offset : 0;
}

void* recomp_heap_alloc(uint8_t* rdram, uint64_t amount) {
    if (current_heap_offset == 0) return nullptr;
    return arena_alloc(rdram + current_heap_offset, amount);
}

void recomp_heap_free(uint8_t* rdram, void* block) {
    if (current_heap_offset == 0) return;
    arena_free(rdram + current_heap_offset, block);
}

void register_heap_exports() {
    register_base_export("recomp_alloc", recomp_alloc);
    register_base_export("recomp_free", recomp_free);
}

}  // namespace recomp::mods
