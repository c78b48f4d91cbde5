#include "runtime/src/mods/mod_heap.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "common/game_memory.h"
#include "runtime/src/capped_warning.h"
#include "runtime/src/exports.h"
#include "runtime/src/mods/mods.h"

namespace recomp::mods {

using namespace arena_layout;

namespace {

uint32_t current_heap_offset = 0;
// The arena's end (header plus capacity), kept on the host: mods can write over the header.
uint32_t current_heap_end = 0;

CappedWarning refused_free_warning;

// An arena seen through its end, which the caller vouches for. Mods write game memory freely, so any
// position read from the arena (a link or a class head) is followed only when it lies on the fragment
// grid inside the arena, and is taken as none otherwise: whatever a mod wrote, no heap operation reads
// or writes outside the arena.
class ArenaView {
public:
    ArenaView(void* arena, uint32_t end) : a_(static_cast<uint8_t*>(arena)), end_(end) {}

    // Game memory is reached through memcpy: arena fields carry no host object of their own.
    uint32_t get(uint32_t pos) const {
        uint32_t v;
        std::memcpy(&v, a_ + pos, 4);
        return v;
    }
    void set(uint32_t pos, uint32_t v) { std::memcpy(a_ + pos, &v, 4); }
    uint64_t get64(uint32_t pos) const {
        uint64_t v;
        std::memcpy(&v, a_ + pos, 8);
        return v;
    }
    void set64(uint32_t pos, uint64_t v) { std::memcpy(a_ + pos, &v, 8); }
    uint8_t* at(uint32_t pos) const { return a_ + pos; }

    // Where a fragment can start: fragments are multiples of 32 bytes from the end of the header.
    bool on_grid(uint32_t f) const { return f >= kHeaderSize && f % kMinFragment == 0 && f <= end_ - kMinFragment; }
    // A position field of a fragment or the header: 0 (none) unless it names a place a fragment can be.
    uint32_t link(uint32_t pos) const {
        const uint32_t f = get(pos);
        return on_grid(f) ? f : 0;
    }
    bool is_free(uint32_t f) const { return f != 0 && a_[f + kUsed] == 0; }

    // A fragment that this arena handed out and that is still in use: on the grid, marked used, with a
    // size that stays inside the arena, and chained both ways with its neighbours in address order.
    bool is_live(uint32_t f) const {
        if (!on_grid(f) || a_[f + kUsed] != 1) return false;
        const uint32_t size = get(f + kSize);
        if (size < kMinFragment || size % kMinFragment != 0 || size > end_ - f) return false;
        const uint32_t next = get(f + kNext), prev = get(f + kPrev);
        if (next == 0 ? f + size != end_ : next != f + size || !on_grid(next) || get(next + kPrev) != f) return false;
        if (prev == 0) return f == kHeaderSize;
        return on_grid(prev) && get(prev + kNext) == f && get(prev + kSize) == f - prev;
    }

    void unlink_free(uint32_t f) {
        const uint32_t k = size_class(get(f + kSize));
        const uint32_t next = link(f + kNextFree), prev = link(f + kPrevFree);
        if (next) set(next + kPrevFree, prev);
        if (prev) set(prev + kNextFree, next);
        if (get(kBins + 4 * k) == f) {
            set(kBins + 4 * k, next);
            if (next == 0) set(kNonemptyMask, get(kNonemptyMask) & ~(1u << k));
        }
    }

    void push_free(uint32_t f) {
        const uint32_t k = size_class(get(f + kSize));
        const uint32_t head = link(kBins + 4 * k);
        set(f + kNextFree, head);
        set(f + kPrevFree, 0);
        if (head) set(head + kPrevFree, f);
        set(kBins + 4 * k, f);
        set(kNonemptyMask, get(kNonemptyMask) | (1u << k));
    }

    void* alloc(uint64_t amount);
    void release(uint32_t f);

private:
    // Class k holds sizes from 32 << k; a damaged size below 32 counts as class 0.
    static uint32_t size_class(uint32_t size) {
        return size < kMinFragment ? 0 : uint32_t(std::bit_width(size / kMinFragment)) - 1;
    }

    uint8_t* a_;
    uint32_t end_;
};

void* ArenaView::alloc(uint64_t amount) {
    const uint32_t capacity = end_ - kHeaderSize;
    void* block = nullptr;
    if (amount != 0 && amount <= capacity - kFragmentHeader) {
        // The smallest power of two that holds the request and its header, at least 32: every
        // fragment of that class or above fits.
        const uint32_t wanted = uint32_t(2) << (std::bit_width(amount + 15) - 1);
        const uint32_t candidates = get(kNonemptyMask) & ~((1u << size_class(wanted)) - 1);
        const uint32_t f = candidates != 0 ? link(kBins + 4 * uint32_t(std::countr_zero(candidates))) : 0;
        const uint32_t size = f != 0 ? get(f + kSize) : 0;
        // A head that is not a free fragment of that size inside the arena was written over: no block.
        if (is_free(f) && size >= wanted && size <= end_ - f) {
            unlink_free(f);
            const uint32_t rest = size - wanted;
            set(f + kSize, wanted);
            if (rest >= kMinFragment) {
                const uint32_t r = f + wanted, next = link(f + kNext);
                set(r + kNext, next);
                set(r + kPrev, f);
                set(r + kSize, rest);
                a_[r + kUsed] = 0;
                if (next) set(next + kPrev, r);
                set(f + kNext, r);
                push_free(r);
            }
            const uint32_t allocated = get(kAllocated) + wanted;
            set(kAllocated, allocated);
            set(kPeakAllocated, std::max(get(kPeakAllocated), allocated));
            a_[f + kUsed] = 1;
            block = a_ + f + kFragmentHeader;
        }
    }
    set(kPeakRequestSize, uint32_t(std::max<uint64_t>(get(kPeakRequestSize), std::min<uint64_t>(amount, UINT32_MAX))));
    if (amount != 0 && block == nullptr) set64(kOomCount, get64(kOomCount) + 1);
    return block;
}

// `f` is a live fragment (is_live).
void ArenaView::release(uint32_t f) {
    a_[f + kUsed] = 0;
    set(kAllocated, get(kAllocated) - get(f + kSize));
    const uint32_t prev = link(f + kPrev), next = link(f + kNext);
    // Absorbs the fragment that follows `into` in address order.
    auto absorb = [&](uint32_t into, uint32_t gone) {
        set(into + kSize, get(into + kSize) + get(gone + kSize));
        set(gone + kSize, 0);
        const uint32_t after = link(gone + kNext);
        set(into + kNext, after);
        if (after) set(after + kPrev, into);
    };
    if (is_free(next)) {
        unlink_free(next);
        absorb(f, next);
    }
    if (is_free(prev)) {
        unlink_free(prev);
        absorb(prev, f);
        f = prev;
    }
    push_free(f);
}

// The arena as its own header describes it: for arenas whose header only the host writes.
ArenaView trusted_view(void* arena) {
    uint32_t capacity;
    std::memcpy(&capacity, static_cast<uint8_t*>(arena) + kCapacity, 4);
    return ArenaView(arena, kHeaderSize + capacity);
}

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
    ArenaView view(memory, kHeaderSize + capacity);
    view.set(kHeaderSize + kSize, capacity);
    view.push_free(kHeaderSize);
    view.set(kCapacity, capacity);
    return memory;
}

void* arena_alloc(void* arena, uint64_t amount) { return trusted_view(arena).alloc(amount); }

void arena_free(void* arena, void* block) {
    if (block == nullptr) return;
    ArenaView view = trusted_view(arena);
    const uint32_t f = uint32_t(static_cast<uint8_t*>(block) - static_cast<uint8_t*>(arena)) - kFragmentHeader;
    if (view.is_live(f)) view.release(f);
}

ArenaStats arena_stats(const void* arena) {
    const ArenaView a(const_cast<void*>(arena), 0);
    return {a.get(kCapacity), a.get(kAllocated), a.get(kPeakAllocated), a.get(kPeakRequestSize), a.get64(kOomCount)};
}

uint32_t heap_offset() { return current_heap_offset; }

void init_heap(uint8_t* rdram, uint32_t address) {
    const uint32_t offset = ((address + 15u) & ~15u) - kGameMemoryBase;
    const uint32_t size = uint32_t(kGameMemoryCommit) - offset;
    std::printf("Initializing recomp heap at offset 0x%08X with size 0x%08X\n", offset, size);
    std::fflush(stdout);
    void* arena = arena_init(rdram + offset, size);
    current_heap_offset = arena ? offset : 0;
    current_heap_end = arena ? kHeaderSize + arena_stats(arena).capacity : 0;
}

void* recomp_heap_alloc(uint8_t* rdram, uint64_t amount) {
    if (current_heap_offset == 0) return nullptr;
    return ArenaView(rdram + current_heap_offset, current_heap_end).alloc(amount);
}

bool recomp_heap_free(uint8_t* rdram, void* block) {
    if (current_heap_offset == 0 || block == nullptr) return false;
    ArenaView heap(rdram + current_heap_offset, current_heap_end);
    // A pointer below the arena's start, or 4 GB or more past it, names no position a fragment can have.
    const uint64_t distance = uint64_t(static_cast<uint8_t*>(block) - heap.at(0));
    const uint32_t f = distance <= UINT32_MAX ? uint32_t(distance) - kFragmentHeader : 0;
    if (!heap.is_live(f)) {
        refused_free_warning("[mods] liberação recusada: 0x%08X não é um bloco em uso do heap de mods\n",
                             uint32_t(static_cast<uint8_t*>(block) - rdram) + kGameMemoryBase);
        return false;
    }
    heap.release(f);
    return true;
}

void register_heap_exports() {
    register_base_export("recomp_alloc", recomp_alloc);
    register_base_export("recomp_free", recomp_free);
}

}  // namespace recomp::mods
