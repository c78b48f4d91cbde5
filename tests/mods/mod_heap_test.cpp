/*
 * Tests the mod heap on two levels: the bare arena in a host buffer, and the heap inside game
 * memory through the recomp_alloc and recomp_free exports. The arena is a header followed by
 * fragments, linked by positions relative to its start, where 0 means none; free fragments are
 * also linked in lists by size class. The Arena helper reads these fields directly, and its
 * check() walks both structures and compares them. The export tests must call init_heap and
 * register_heap_exports before they look up and call an export.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/src/exports.h"
#include "runtime/src/mods/mod_heap.h"
#include "runtime/src/mods/mods.h"
#include "tests/kit/game_memory_fixture.h"

namespace {

using namespace recomp::mods;
using namespace recomp::mods::arena_layout;

// A host buffer laid out as the arena expects (16-byte aligned).
struct Arena {
    // The extra chunk rounds the buffer up: 191 bytes give 11 + 1 chunks, or 192 bytes, so the
    // arena never gets a size larger than its storage.
    explicit Arena(size_t size) : chunks(size / 16 + 1) { arena = arena_init(chunks.data(), size); }
    // The alignment belongs to the element type so that the vector allocates its storage on a
    // 16-byte boundary; a vector of plain bytes gives no such promise.
    struct alignas(16) Chunk {
        uint8_t bytes[16];
    };
    uint8_t* base() { return reinterpret_cast<uint8_t*>(chunks.data()); }
    uint32_t u32(uint32_t pos) {
        uint32_t v;
        std::memcpy(&v, base() + pos, 4);
        return v;
    }
    // A block starts 16 bytes after its fragment, so stepping back 16 reaches the fragment header.
    uint32_t fragment_size(void* block) { return u32(uint32_t(static_cast<uint8_t*>(block) - base()) - 16 + kSize); }
    uint32_t bin(uint32_t k) { return u32(kBins + 4 * k); }
    uint32_t capacity() { return arena_stats(arena).capacity; }
    // The class is the base-2 logarithm of size / 32, rounded down: 32 is class 0, 64 and 96 are
    // class 1, 128 is class 2.
    static uint32_t class_of(uint32_t size) {
        uint32_t k = 0;
        while ((size / 32) >> (k + 1)) ++k;
        return k;
    }
    // Fragments tile the capacity in address order, no two free ones touch, every free fragment is in
    // the list of its class exactly once, the mask names the non-empty classes, and `allocated` is
    // the sum of the used fragments.
    std::string check() {
        // `pos` starts at the first fragment, right after the arena header. The first broken rule
        // is returned as text and an empty string means success, so a failing EXPECT_EQ prints the
        // reason.
        uint32_t pos = kHeaderSize, prev = 0, total = 0, used = 0, free_count = 0;
        bool prev_free = false;
        while (pos != 0) {
            const uint32_t size = u32(pos + kSize);
            const bool is_free = base()[pos + kUsed] == 0;
            if (u32(pos + kPrev) != prev) return "prev link at " + std::to_string(pos);
            if (size < 32 || size % 32) return "size at " + std::to_string(pos);
            if (is_free && prev_free) return "two free neighbours at " + std::to_string(pos);
            const uint32_t next = u32(pos + kNext);
            if (next != 0 && next != pos + size) return "gap after " + std::to_string(pos);
            total += size;
            if (is_free) ++free_count;
            else used += size;
            prev_free = is_free;
            prev = pos;
            pos = next;
        }
        if (total != capacity()) return "fragments cover " + std::to_string(total);
        // The counter covers whole fragments with their headers, not the amounts requested.
        if (used != arena_stats(arena).allocated) return "allocated counter";
        uint32_t listed = 0;
        for (uint32_t k = 0; k < kClasses; ++k) {
            const bool bit = (u32(kNonemptyMask) >> k) & 1;
            if (bit != (bin(k) != 0)) return "mask bit " + std::to_string(k);
            uint32_t back = 0;
            for (uint32_t f = bin(k); f != 0; f = u32(f + kNextFree)) {
                if (base()[f + kUsed] != 0 || class_of(u32(f + kSize)) != k) return "class list " + std::to_string(k);
                if (u32(f + kPrevFree) != back) return "prev_free in class " + std::to_string(k);
                back = f;
                // Also ends the walk when a damaged list loops back on itself.
                if (++listed > free_count) return "class lists hold too many";
            }
        }
        if (listed != free_count) return "free fragment missing from its class";
        return "";
    }

    std::vector<Chunk> chunks;
    void* arena;
};

TEST(ModHeap, ArenaRefusesWhatCannotHoldIt) {
    // 192 bytes are the smallest arena: one fragment of 32 leaves 160 for the header. One byte
    // less cannot hold both.
    Arena small(191), fine(192);
    EXPECT_EQ(small.arena, nullptr);
    ASSERT_NE(fine.arena, nullptr);
    EXPECT_EQ(fine.capacity(), 32u);
    // The buffer is aligned, so 8 bytes in is not. The stated size is larger than the real buffer,
    // which means the refusal must come before anything is written.
    EXPECT_EQ(arena_init(fine.base() + 8, 4096), nullptr);
    EXPECT_EQ(arena_init(nullptr, 4096), nullptr);
}

TEST(ModHeap, RequestsTakePowerOfTwoFragments) {
    Arena a(1 << 16);
    const struct {
        uint64_t amount;
        uint32_t fragment;
    } cases[] = {{1, 32}, {16, 32}, {17, 64}, {48, 64}, {49, 128}};
    for (const auto& c : cases) {
        void* block = arena_alloc(a.arena, c.amount);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_EQ(a.fragment_size(block), c.fragment) << c.amount;
    }
    EXPECT_EQ(a.check(), "");
    // The peak records the amount asked for, 49, not the fragment of 128.
    EXPECT_EQ(arena_stats(a.arena).peak_request_size, 49u);
}

TEST(ModHeap, SplitAndMergeRestoreOneFragment) {
    Arena a(1 << 16);
    const uint32_t capacity = a.capacity();
    void* one = arena_alloc(a.arena, 1);
    EXPECT_EQ(a.fragment_size(one), 32u);
    // The request is cut from the front of the single free fragment, and what is left stays free
    // right behind it.
    EXPECT_EQ(a.u32(kHeaderSize + 32 + kSize), capacity - 32);
    arena_free(a.arena, one);
    EXPECT_EQ(a.u32(kHeaderSize + kSize), capacity);
    EXPECT_EQ(a.bin(Arena::class_of(capacity)), kHeaderSize);
    // One bit in the mask means that only one class has a free fragment. The capacity of 65376 is
    // 2043 units of 32, so the class is 10.
    EXPECT_EQ(a.u32(kNonemptyMask), 1u << Arena::class_of(capacity));

    void* A = arena_alloc(a.arena, 32 - 16);
    void* B = arena_alloc(a.arena, 32 - 16);
    void* C = arena_alloc(a.arena, 32 - 16);
    arena_free(a.arena, B);
    // B lies between two used fragments and cannot merge, so it is alone in class 0. Its list
    // entry is the fragment position, 16 before the block.
    EXPECT_EQ(a.bin(0), uint32_t(static_cast<uint8_t*>(B) - a.base()) - 16);
    arena_free(a.arena, A);
    // A merges with the free B behind it. The pair of 64 bytes must leave class 0 and enter class
    // 1 at A's position.
    EXPECT_EQ(a.bin(0), 0u);
    EXPECT_EQ(a.bin(1), kHeaderSize);
    EXPECT_EQ(a.u32(kHeaderSize + kSize), 64u);
    // C has free fragments on both sides, the pair before it and the rest after it, and this one
    // release must join all of them.
    arena_free(a.arena, C);
    EXPECT_EQ(a.u32(kHeaderSize + kSize), capacity);
    EXPECT_EQ(a.u32(kHeaderSize + kNext), 0u);
    EXPECT_EQ(a.check(), "");
    EXPECT_EQ(arena_stats(a.arena).allocated, 0u);
}

TEST(ModHeap, LargestRequests) {
    Arena pow2(kHeaderSize + 4096), other(kHeaderSize + 4096 + 32);
    ASSERT_EQ(pow2.capacity(), 4096u);
    // 4080 + 16 is exactly 4096, already a power of two, so the whole capacity goes to one block.
    EXPECT_NE(arena_alloc(pow2.arena, 4096 - 16), nullptr);
    EXPECT_EQ(arena_stats(pow2.arena).oom_count, 0u);
    // The capacity here is 4128. A request of 4112 plus the header is 4128, which rounds up to
    // 8192 and is refused, even though the free fragment has that many bytes.
    EXPECT_EQ(arena_alloc(other.arena, other.capacity() - 16), nullptr);
    EXPECT_EQ(arena_alloc(other.arena, other.capacity() - 15), nullptr);
    EXPECT_EQ(arena_stats(other.arena).oom_count, 2u);
    // Asking for 0 bytes gives null without counting as out of memory, and releasing null changes
    // nothing, so oom_count stays at 2.
    EXPECT_EQ(arena_alloc(other.arena, 0), nullptr);
    arena_free(other.arena, nullptr);
    EXPECT_EQ(arena_stats(other.arena).oom_count, 2u);
    EXPECT_EQ(other.check(), "");
}

TEST(ModHeap, InvariantsHoldOverLongRandomSequences) {
    Arena a(1 << 20);
    // The fixed seed repeats the same sequence in every run, so the step number in a failure
    // message is enough to reproduce it.
    std::mt19937 rng(75);
    std::vector<void*> live;
    for (int step = 0; step < 20000; ++step) {
        // Three steps in five allocate, so the arena tends to fill and requests can be refused.
        // Null results, also from an amount of 0, are not kept in `live`.
        if (live.empty() || rng() % 5 < 3) {
            const uint64_t amount = rng() % 4 == 0 ? rng() % 70000 : rng() % 300;
            if (void* block = arena_alloc(a.arena, amount)) live.push_back(block);
        } else {
            const size_t i = rng() % live.size();
            arena_free(a.arena, live[i]);
            // The last entry takes the freed one's place; the order of `live` does not matter
            // since the victim is drawn at random.
            live[i] = live.back();
            live.pop_back();
        }
        // check() walks the whole arena, so it runs only once every 97 steps.
        if (step % 97 == 0) {
            ASSERT_EQ(a.check(), "") << "step " << step;
        }
    }
    for (void* block : live) arena_free(a.arena, block);
    EXPECT_EQ(a.check(), "");
    // With everything released, the first fragment must cover the full capacity again, which shows
    // that no merge was missed.
    EXPECT_EQ(a.u32(kHeaderSize + kSize), a.capacity());
}

TEST(ModHeap, GameHeapAndItsExports) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    testing::internal::CaptureStdout();
    init_heap(rdram, 0x81000000u);
    // The offset is the address minus 0x80000000, and the size reaches from there to the end of
    // game memory: 0x01000000 + 0x1F000000 = 0x20000000.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initializing recomp heap at offset 0x01000000 with size 0x1F000000\n");
    register_heap_exports();
    recomp::recomp_func_t* alloc = recomp::get_base_export("recomp_alloc");
    recomp::recomp_func_t* release = recomp::get_base_export("recomp_free");
    ASSERT_TRUE(alloc && release);

    recomp::CpuContext ctx{};
    ctx.r4 = 100;
    alloc(rdram, &ctx);
    const uint32_t block = static_cast<uint32_t>(ctx.r2);
    // The first block follows the arena header of 160 bytes and its own header of 16, at
    // 0x810000B0. The request of 100 takes 116 with its header, hence the fragment of 128.
    EXPECT_EQ(ctx.r2, recomp::sign_extend(0x81000000u + kHeaderSize + 16));
    const ArenaStats before = arena_stats(rdram + heap_offset());
    EXPECT_EQ(before.allocated, 128u);

    ctx.r4 = 0;
    alloc(rdram, &ctx);
    EXPECT_EQ(ctx.r2, 0u);
    // r4 is still 0 here, so this releases a null address and must leave the first block
    // allocated.
    release(rdram, &ctx);
    EXPECT_EQ(arena_stats(rdram + heap_offset()).allocated, 128u);
    EXPECT_EQ(arena_stats(rdram + heap_offset()).oom_count, 0u);

    ctx.r4 = recomp::sign_extend(block);
    release(rdram, &ctx);
    EXPECT_EQ(arena_stats(rdram + heap_offset()).allocated, 0u);
}

// recomp_free trusts nothing in game memory: an address the heap did not hand out, or a block already
// freed, is refused with one line and nothing is written; and a mod that wrote over a free fragment's
// links cannot lead a release outside the heap.
TEST(ModHeap, FreeTakesOnlyBlocksTheHeapHandedOut) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    testing::internal::CaptureStdout();
    init_heap(rdram, 0x81000000u);
    testing::internal::GetCapturedStdout();
    register_heap_exports();
    recomp::recomp_func_t* alloc = recomp::get_base_export("recomp_alloc");
    recomp::recomp_func_t* release = recomp::get_base_export("recomp_free");
    recomp::CpuContext ctx{};
    // The return value matters only for recomp_alloc; after a release it is whatever r2 holds.
    auto call = [&](recomp::recomp_func_t* f, uint32_t a0) {
        ctx.r4 = recomp::sign_extend(a0);
        f(rdram, &ctx);
        return static_cast<uint32_t>(ctx.r2);
    };
    const uint32_t a = call(alloc, 100), b = call(alloc, 100);
    ASSERT_TRUE(a && b);
    // b stays in use behind it, so a remains a separate free fragment whose old address can be
    // tried again below.
    call(release, a);
    // Taken after the valid release, so any later difference comes from the refused ones.
    const ArenaStats stats = arena_stats(rdram + heap_offset());

    const uint32_t refused[] = {
        0x80FFFFF8u,  // below the heap: its "header" would span the rest of the address space
        0x81000100u,  // inside the heap header
        b + 32,       // inside a block
        a,            // freed already
        0x9FFFFFF0u,  // the heap's last bytes, never handed out
        0xA0000100u,  // past the end of game memory
    };
    testing::internal::CaptureStderr();
    for (uint32_t address : refused) call(release, address);
    const std::string lines = testing::internal::GetCapturedStderr();
    for (uint32_t address : refused) {
        char line[96];
        std::snprintf(line, sizeof line, "[mods] liberação recusada: 0x%08X não é um bloco em uso do heap de mods\n",
                      address);
        EXPECT_NE(lines.find(line), std::string::npos) << lines;
    }
    // Together with the search for each line, the count shows that every refusal prints exactly
    // one.
    EXPECT_EQ(size_t(std::count(lines.begin(), lines.end(), '\n')), std::size(refused));
    const ArenaStats after = arena_stats(rdram + heap_offset());
    EXPECT_EQ(after.allocated, stats.allocated);
    EXPECT_EQ(after.oom_count, stats.oom_count);

    // Past b lies the free rest of the heap; a mod overruns b into its class and address links.
    const uint32_t rest = b - 0x80000000u - heap_offset() - 16 + 128;
    for (uint32_t field : {kNext, kNextFree, kPrevFree}) {
        // As a position, this value lies far past the end of the heap. The size and the used mark
        // of the fragment stay intact, so it still looks like a free neighbour of b.
        const uint32_t wild = 0xFFFFFFF0u;
        std::memcpy(rdram + heap_offset() + rest + field, &wild, 4);
    }
    call(release, b);
    EXPECT_EQ(arena_stats(rdram + heap_offset()).allocated, 0u);
    EXPECT_NE(call(alloc, 64), 0u) << "the heap still hands out blocks";
}

}  // namespace
