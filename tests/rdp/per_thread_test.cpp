// A thread's own object (per_thread.h): one per thread and type, the same one at every call, and
// destroyed when its thread ends, its fields as the thread left them when its destructor runs (the
// destructor allocates blocks of about its size, which would land on its memory had that been freed).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "kit/threads/per_thread.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr uint64_t kAlive = 0x0123456789ABCDEFull;

struct Tracked {
    static inline std::atomic<int> destroyed{0}, destroyed_intact{0};
    uint64_t marker = kAlive;
    ~Tracked() {
        // Blocks of the object's size and near it, cleared, as a freed object's memory would be reused.
        std::vector<std::unique_ptr<uint8_t[]>> fresh;
        for (size_t size : {sizeof(Tracked), sizeof(Tracked) + 16, sizeof(Tracked) + 48}) {
            fresh.emplace_back(new uint8_t[size]);
            std::memset(fresh.back().get(), 0, size);
        }
        if (marker == kAlive) ++destroyed_intact;
        ++destroyed;
    }
};
struct OtherType {
    uint64_t marker = kAlive;
};

TEST(RdpPerThread, EachThreadKeepsItsOwnObjectUntilItsDestructorHasRun) {
    constexpr int kThreads = 4;
    Tracked::destroyed = 0;
    Tracked::destroyed_intact = 0;
    std::vector<const void*> seen(kThreads);
    std::vector<std::thread> threads;
    std::latch all_made(kThreads);
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&seen, &all_made, i] {
            Tracked& t = zrv::per_thread<Tracked>();
            EXPECT_EQ(&t, &zrv::per_thread<Tracked>());
            EXPECT_NE(static_cast<const void*>(&t), static_cast<const void*>(&zrv::per_thread<OtherType>()));
            seen[i] = &t;
            all_made.arrive_and_wait();  // every thread's object lives at once
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i)
        for (int j = i + 1; j < kThreads; ++j) EXPECT_NE(seen[i], seen[j]);
    EXPECT_EQ(Tracked::destroyed.load(), kThreads);
    EXPECT_EQ(Tracked::destroyed_intact.load(), kThreads);
}

#ifdef _WIN32
// Past the thread's block's 64 thread-local slots a type's object is read through the system: with
// the block's slots taken, a type first used then is still one object per thread.
struct PastTheBlock {
    uint64_t marker = kAlive;
};
TEST(RdpPerThread, TypesWhoseSlotIsPastTheThreadsBlockKeepOneObjectPerThread) {
    std::vector<DWORD> taken;
    for (DWORD slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc()) {
        if (slot >= 64) {
            TlsFree(slot);
            break;
        }
        taken.push_back(slot);
    }
    PastTheBlock& mine = zrv::per_thread<PastTheBlock>();
    EXPECT_EQ(&mine, &zrv::per_thread<PastTheBlock>());
    const void* theirs = nullptr;
    std::thread([&] { theirs = &zrv::per_thread<PastTheBlock>(); }).join();
    EXPECT_NE(theirs, static_cast<const void*>(&mine));
    EXPECT_EQ(mine.marker, kAlive);
    for (DWORD slot : taken) TlsFree(slot);
}
#endif

}  // namespace
