// Cartridge copies and the compressed loader, run on a game thread beside the kernel's DMA relay (each
// case in a child process: the scheduler lives as long as the process).
#include <gtest/gtest.h>

#include <vector>

#include "common/game_memory.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/fault_report.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "game/kernel/video_mode_words.h"
#include "game/render/display_list_words.h"
#include "n64os/src/message_queue.h"
#include "runtime/src/rom.h"
#include "tests/kit/compressed_resource.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_rom.h"

using namespace zrv::game;
using namespace zrv::game::rom_dma;
using recomp::load_u32;
using recomp::load_u8;
using zrv::test::Call;

namespace {

// Runs cartridge copies and the compressed loader against made-up ROM images, then compares the
// bytes that arrive with those put in. The copy tests also follow the request counters: issued and
// completed only grow, and outstanding falls as completions are taken from the queue. The loader
// tests build on those copies, placing a resource in an image and loading it whole or, with a load
// state, one step per call. Buffers and the inflate arena must be set up before a load, and that
// order is repeated in each loader test.
constexpr uint32_t kDst = 0x80200000u;

using zrv::test::game_bytes;
using zrv::test::game_call;
using zrv::test::run_kernel_case;

// A running total since the kernel started. Tests that follow earlier copies take the difference
// of two readings.
uint32_t issued(const uint8_t* rdram) { return load_u32(rdram, kIssuedCount); }

}  // namespace

TEST(RomDma, CopiesSplitAt4096BytesAndComplete) {
    zrv::test::SyntheticRom rom(0x20000);
    run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        struct Case {
            uint32_t size, requests;
        };
        // The sizes sit on both sides of the split: 4096 fits one request and 4097 needs two,
        // while 12289 = 3 * 4096 + 1 needs a fourth for its last byte.
        for (const Case c : {Case{4096, 1}, Case{4097, 2}, Case{1, 1}, Case{8192, 2}, Case{12289, 4}}) {
            const uint32_t before = issued(rdram);
            // The end address is passed as 0 because a size that isn't 0 decides the length alone.
            // The start is odd, so the copy has to cope with unaligned ROM addresses.
            game_call(rdram, ctx).arg(kDst).arg(0x1001).arg(0).arg(c.size).run(dma_read);
            EXPECT_EQ(issued(rdram) - before, c.requests) << c.size;
            // The read returns only when its requests are finished, so nothing is outstanding and
            // the two totals agree before the bytes are compared.
            EXPECT_EQ(load_u32(rdram, kOutstanding), 0u);
            EXPECT_EQ(load_u32(rdram, kCompletedCount), issued(rdram));
            const std::vector<uint8_t> want(rom.big_endian().begin() + 0x1001, rom.big_endian().begin() + 0x1001 + c.size);
            EXPECT_EQ(game_bytes(rdram, kDst, c.size), want) << c.size;
        }
        // Size 0 takes end - start; with both equal nothing starts.
        const uint32_t before = issued(rdram);
        game_call(rdram, ctx).arg(kDst).arg(0x2000).arg(0x2000).arg(0).run(dma_read);
        EXPECT_EQ(issued(rdram), before);
        game_call(rdram, ctx).arg(kDst).arg(0x2000).arg(0x2010).arg(0).run(dma_read);
        EXPECT_EQ(issued(rdram), before + 1);
        // The ring hands out slot 1 first after boot and wraps after slot 31.
        EXPECT_EQ(load_u32(rdram, kRingIndex), issued(rdram) % 32);
    });
}

TEST(RomDma, The33rdOutstandingRequestTakesOneCompletionFirst) {
    zrv::test::SyntheticRom rom(0x40000);
    run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        // Reserving a request counts it as outstanding even though no transfer has begun. All 32
        // slots can be taken without waiting.
        for (int i = 0; i < 32; i++) game_call(rdram, ctx).run(alloc_dma_request);
        EXPECT_EQ(load_u32(rdram, kOutstanding), 32u);
        // The 32 transfers are started as the game starts them (completions on the reply queue).
        for (uint32_t i = 0; i < 32; i++) start_pi_read(rdram, ctx, kRequestRing, 0x1000 + i * 16, kDst + i * 16, 16);
        // The game thread hasn't waited for anything yet, so the relay has had no turn to count a
        // completion.
        EXPECT_EQ(load_u32(rdram, kCompletedCount), 0u);
        // With the ring full, the allocator waits for a completion. That lets the relay pass on
        // all 32, and the allocator takes just one: outstanding goes from 32 to 31 and back to 32
        // for the new request.
        const uint32_t slot = game_call(rdram, ctx).run(alloc_dma_request).v0();
        EXPECT_EQ(slot, kRequestRing + 1 * kRequestBytes);  // index 33 mod 32
        EXPECT_EQ(load_u32(rdram, kOutstanding), 32u);
        EXPECT_EQ(load_u32(rdram, kIssuedCount), 33u);
        EXPECT_EQ(load_u32(rdram, kCompletedCount), 32u);  // the relay passed all on
        EXPECT_EQ(n64os::MesgQueueRecord(rdram, kPiDmaQueue).valid_count(), 31);  // one was taken
        start_pi_read(rdram, ctx, slot, 0x2000, kDst + 0x1000, 16);
        // Takes the 31 completions still queued and the one from the transfer just started, which
        // brings the completed total to 33.
        game_call(rdram, ctx).run(wait_all_dma);
        EXPECT_EQ(load_u32(rdram, kOutstanding), 0u);
        EXPECT_EQ(n64os::MesgQueueRecord(rdram, kPiDmaQueue).valid_count(), 0);
        EXPECT_EQ(load_u32(rdram, kCompletedCount), 33u);
    });
}

TEST(RomDma, DeferredCopiesRunInOrderAndAFullListRefusesMore) {
    zrv::test::SyntheticRom rom(0x20000);
    run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        // A copy of the bytes right behind the last list slot. Comparing them later shows whether
        // the refused entry was written past the end.
        const std::vector<uint8_t> after = game_bytes(rdram, kDeferredList + kDeferredSlots * kDeferredBytes, 64);
        // One entry more than the list holds. Size 0 makes each copy its range of eight bytes, and
        // the ranges join up in ROM and in memory, so the result can be compared as one block.
        for (uint32_t i = 0; i < 257; i++) {
            game_call(rdram, ctx).arg(kDst + i * 8).arg(0x1000 + i * 8).arg(0x1000 + i * 8 + 8).arg(0)
                .run(i % 2 ? queue_deferred_dma_nocache : queue_deferred_dma);
        }
        EXPECT_EQ(load_u32(rdram, kDeferredCount), 256u);
        EXPECT_EQ(game_bytes(rdram, kDeferredList + kDeferredSlots * kDeferredBytes, 64), after);
        const uint32_t last = kDeferredList + 255 * kDeferredBytes;
        EXPECT_EQ(load_u32(rdram, last + kDeferredDst), kDst + 255 * 8);
        // Odd entries were queued through the variant without the cache operation, so slot 255
        // carries the flag and slot 0 doesn't.
        EXPECT_EQ(load_u32(rdram, last + kDeferredNoCacheOp), 1u);
        EXPECT_EQ(load_u32(rdram, kDeferredList + kDeferredNoCacheOp), 0u);

        const uint32_t before = issued(rdram);
        // Each entry becomes one request. There are 256 of them for a ring of 32 slots, so
        // completions have to be taken while the list is still being worked through.
        game_call(rdram, ctx).run(run_deferred_dmas);
        EXPECT_EQ(load_u32(rdram, kDeferredCount), 0u);
        EXPECT_EQ(issued(rdram) - before, 256u);
        // Copies may still be under way after the list is emptied, so the bytes are compared only
        // after this wait.
        game_call(rdram, ctx).run(wait_all_dma);
        const std::vector<uint8_t> want(rom.big_endian().begin() + 0x1000, rom.big_endian().begin() + 0x1000 + 256 * 8);
        EXPECT_EQ(game_bytes(rdram, kDst, 256 * 8), want);
    });
}

TEST(RomDma, TableEntryReadsReturnTheirWord) {
    zrv::test::SyntheticRom rom(0x20000);
    rom.put_u32(0x3000, 0x11223344u);
    rom.put_u32(0x3004, 0x55667788u);
    run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        // Both functions read the whole eight-byte entry into a buffer of their own. They differ
        // in the word they return: this one gives the second, the other the first. The buffer
        // checks look at the word that wasn't returned.
        EXPECT_EQ(game_call(rdram, ctx).arg(0x3000).run(read_rom_table_entry).v0(), 0x55667788u);
        EXPECT_EQ(load_u32(rdram, kRomEntryBuffer), 0x11223344u);
        EXPECT_EQ(game_call(rdram, ctx).arg(0x3000).run(read_rom_first_word).v0(), 0x11223344u);
        EXPECT_EQ(load_u32(rdram, kRomEntryBuffer2 + 4), 0x55667788u);
    });
}

namespace {

constexpr uint32_t kResourceOffset = 0x20001;  // odd on purpose
constexpr uint32_t kArena = 0x80600000u;
constexpr uint32_t kTransformList = 0x80640000u;
constexpr uint32_t kLoadState = 0x80660000u;

// Three chunks whose compressed sizes are all odd, of different unpacked sizes.
zrv::test::CompressedResource three_odd_chunks() {
    uint32_t seed = 1;
    std::vector<std::vector<uint8_t>> pieces;
    // The flag goes with pieces whose compressed size is odd. Tests that need an even chunk pass
    // false instead.
    for (size_t size : {16000u, 9001u, 12345u}) pieces.push_back(zrv::test::make_piece(size, seed, true));
    return zrv::test::make_compressed_resource(pieces, kResourceOffset);
}

// The resource is laid over the image at the same offset it was built for. The offset matters
// because chunk positions depend on whether the ROM address is even.
std::vector<uint8_t> rom_with(const zrv::test::CompressedResource& r) {
    zrv::test::SyntheticRom rom(0x80000);
    rom.put_bytes(kResourceOffset, r.bytes);
    return rom.big_endian();
}

void prepare_loader(uint8_t* rdram, recomp::CpuContext* ctx) { zrv::test::prepare_compressed_loader(rdram, ctx, kTransformList); }

}  // namespace

TEST(CompressedLoader, ThreeOddChunksAtAnOddOffsetLoadInOneCall) {
    const auto res = three_odd_chunks();
    // The test is about odd sizes, so it stops here if the generated chunks don't have them.
    for (uint32_t n : res.chunk_sizes) ASSERT_EQ(n & 1, 1u);
    run_kernel_case(rom_with(res), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        prepare_loader(rdram, ctx);
        game_call(rdram, ctx).arg(kArena).arg(0x20000).run(set_inflate_arena);
        // A load state of 0 asks for the entire resource in one call. This path uses the arena set
        // just before.
        const uint32_t v0 = game_call(rdram, ctx).arg(kDst).arg(kResourceOffset).arg(0).run(load_compressed).v0();
        EXPECT_EQ(v0, res.unpacked.size());
        EXPECT_EQ(game_bytes(rdram, kDst, res.unpacked.size()), res.unpacked);
        EXPECT_EQ(load_u32(rdram, kOutstanding), 0u);
        // The header, then per chunk its size word and its data in one unsplit read.
        EXPECT_EQ(issued(rdram), 1u + 2u * 3u);
        // The arena's free pointer has moved, so decompression took its memory there, and it
        // hasn't passed the end.
        EXPECT_GT(load_u32(rdram, inflate_arena::kNextFree), kArena);
        EXPECT_LE(load_u32(rdram, inflate_arena::kNextFree), kArena + 0x20000);
    });
}

TEST(CompressedLoader, ALoadStateTakesOneCallPerChunkPlusOne) {
    const auto res = three_odd_chunks();
    run_kernel_case(rom_with(res), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        prepare_loader(rdram, ctx);
        recomp::store_u32(rdram, kLoadState + compressed_loader::load_state::kOutPos, 0x1234);  // a stale record
        game_call(rdram, ctx).arg(kLoadState).arg(0x80680000u).run(reset_load_state);
        EXPECT_EQ(load_u32(rdram, kLoadState + compressed_loader::load_state::kOutPos), 0u);
        const uint32_t stream_buffer = load_u32(rdram, compressed_loader::kStreamBuffer);
        std::vector<uint32_t> remaining;
        // The first call reads the header and the other three handle one chunk each. Every call
        // returns the full unpacked size, so the return value says nothing about progress; the
        // remaining count does.
        for (int call = 0; call < 4; call++) {
            const uint32_t v0 = game_call(rdram, ctx).arg(kDst).arg(kResourceOffset).arg(kLoadState).run(load_compressed).v0();
            EXPECT_EQ(v0, res.unpacked.size());
            remaining.push_back(load_u32(rdram, kLoadState + compressed_loader::load_state::kRemaining));
            EXPECT_EQ(load_u32(rdram, kLoadState + compressed_loader::load_state::kBuffer), stream_buffer);
            // The arena is the transform-list buffer only while a chunk decompresses.
            EXPECT_EQ(load_u32(rdram, inflate_arena::kArenaStart), 0u);
            EXPECT_EQ(load_u32(rdram, inflate_arena::kArenaEnd), 0u);
        }
        // A chunk takes up its four-byte size word, its data and a pad byte if needed to stay
        // even. A size of 4001 gives (4001 + 5) & ~1 = 4006, and 4000 gives 4004.
        const uint32_t span1 = (res.chunk_sizes[0] + 5) & ~1u, span2 = (res.chunk_sizes[1] + 5) & ~1u;
        const uint32_t span3 = (res.chunk_sizes[2] + 5) & ~1u;
        // After the header all three spans remain, and each later call removes the one it
        // finished. The count reaches 0 exactly, which is how a caller sees the end.
        EXPECT_EQ(remaining, (std::vector<uint32_t>{span1 + span2 + span3, span2 + span3, span3, 0}));
        EXPECT_EQ(game_bytes(rdram, kDst, res.unpacked.size()), res.unpacked);
        // The output position is an absolute address that carries on from chunk to chunk, so it
        // ends just behind the last unpacked byte.
        EXPECT_EQ(load_u32(rdram, kLoadState + compressed_loader::load_state::kOutPos), kDst + res.unpacked.size());
        // The free pointer isn't reset along with the arena bounds. It still lies in the
        // transform-list buffer that was borrowed for the last chunk.
        EXPECT_GE(load_u32(rdram, inflate_arena::kNextFree), kTransformList);
        EXPECT_LE(load_u32(rdram, inflate_arena::kNextFree), kTransformList + 0x20000);
    });
}

TEST(CompressedLoader, OneChunkTakesTwoCallsAndAnEvenChunkHasNoPad) {
    uint32_t seed = 7;
    std::vector<uint8_t> piece = zrv::test::make_piece(3000, seed, false);
    auto res = zrv::test::make_compressed_resource({piece}, kResourceOffset);
    run_kernel_case(rom_with(res), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        prepare_loader(rdram, ctx);
        game_call(rdram, ctx).arg(kLoadState).arg(0).run(reset_load_state);
        game_call(rdram, ctx).arg(kDst).arg(kResourceOffset).arg(kLoadState).run(load_compressed);
        // The first call has dealt only with the header. An even chunk's span is its size plus
        // four, and the count comes out at 0 after the second call only if no pad is added.
        EXPECT_NE(load_u32(rdram, kLoadState + compressed_loader::load_state::kRemaining), 0u);
        game_call(rdram, ctx).arg(kDst).arg(kResourceOffset).arg(kLoadState).run(load_compressed);
        EXPECT_EQ(load_u32(rdram, kLoadState + compressed_loader::load_state::kRemaining), 0u);
        EXPECT_EQ(game_bytes(rdram, kDst, piece.size()), piece);
    });
}

TEST(CompressedLoader, ASetUpWithoutArenaBlanksTheScreenAndAFullArenaRefuses) {
    const auto res = three_odd_chunks();
    run_kernel_case(rom_with(res), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        prepare_loader(rdram, ctx);
        // No arena and an allocator left with far too little room: every chunk's set-up is refused
        // (nothing is written past the limit) and the screen is kept black for two frame ends.
        recomp::store_u32(rdram, inflate_arena::kNextFree, kArena);
        recomp::store_u32(rdram, inflate_arena::kLimit, kArena + 64);
        const std::vector<uint8_t> past = game_bytes(rdram, kArena + 64, 0x10000);
        const uint32_t v0 = game_call(rdram, ctx).arg(kDst).arg(kResourceOffset).arg(0).run(load_compressed).v0();
        EXPECT_EQ(v0, res.unpacked.size());  // the header's word, whatever was decompressed
        EXPECT_EQ(load_u32(rdram, video_mode_words::kBlankFrames), 2u);
        EXPECT_EQ(game_bytes(rdram, kArena + 64, 0x10000), past);
        // The refusal is also recorded for the fault report, as the address of the arena-full
        // text.
        EXPECT_EQ(load_u32(rdram, kFaultMessage), inflate_arena::kArenaFullText);
    });
}

TEST(CompressedLoader, DamagedResourcesEndAtTheirEndAndStayInTheBuffer) {
    struct Case {
        const char* name;
        zrv::test::CompressedResource res;
        size_t good_bytes;  // unpacked bytes that must still arrive
    };
    // The resource starts with an eight-byte header whose first word is the total size. Each
    // damaged copy changes a single word, so whatever differs from a normal load comes from that
    // word.
    const auto three = three_odd_chunks();
    auto too_short = three;  // a total smaller than its own header
    zrv::test::put_be32(too_short.bytes, 0, 4);
    auto uneven = three;  // a total that ends inside the second chunk's span: the count would wrap
    // The total covers the header, the first chunk's span and only six bytes more. Taking the
    // second chunk's full span from those six would go below zero.
    zrv::test::put_be32(uneven.bytes, 0, 8 + ((three.chunk_sizes[0] + 5) & ~1u) + 6);
    auto oversized = three;  // the second chunk's size word claims more than one buffer half
    // Finds the second chunk's size word within the resource. The header ends at ROM offset
    // 0x20009, which is rounded up to 0x2000A, so the first chunk starts at byte 9 and the second
    // follows after the first one's span.
    const size_t second = ((kResourceOffset + 8 + 1) & ~1u) - kResourceOffset + ((three.chunk_sizes[0] + 5) & ~1u);
    zrv::test::put_be32(oversized.bytes, second, 0x00100000);
    auto beyond = three;  // a total far past the image, whose zeros follow the last chunk
    zrv::test::put_be32(beyond.bytes, 0, 0x7FFFFFF0);
    // Chunks ahead of the damage must still arrive: the first is 16000 bytes, a bad total in the
    // header gives nothing, and an overlong total still gives all three.
    const std::vector<Case> cases = {
        {"too short", too_short, 0},
        {"uneven", uneven, 16000},
        {"oversized", oversized, 16000},
        {"beyond", beyond, three.unpacked.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ways of loading are tried, since they read into different buffers and keep their
        // progress differently.
        for (const bool resumable : {false, true}) {
            run_kernel_case(rom_with(c.res), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
                prepare_loader(rdram, ctx);
                const uint32_t buffer = load_u32(rdram, resumable ? compressed_loader::kStreamBuffer : compressed_loader::kChunkBuffer);
                // Memory right behind the buffer, taken before the load, so that a chunk read
                // running over the end would be noticed.
                const std::vector<uint8_t> after = game_bytes(rdram, buffer + compressed_loader::kBufferBytes, 0x10000);
                if (resumable) {
                    game_call(rdram, ctx).arg(kLoadState).arg(0).run(reset_load_state);
                    // An intact resource of three chunks needs four calls. The limit of eight ends
                    // the loop even if the count never reaches 0, and the check after it then
                    // fails.
                    for (int call = 0; call < 8; call++) {
                        game_call(rdram, ctx).arg(kDst).arg(kResourceOffset).arg(kLoadState).run(load_compressed);
                        if (load_u32(rdram, kLoadState + compressed_loader::load_state::kRemaining) == 0) break;
                    }
                    EXPECT_EQ(load_u32(rdram, kLoadState + compressed_loader::load_state::kRemaining), 0u);
                } else {
                    // The one-call path needs an arena of its own, while the resumable path
                    // borrows the transform-list buffer.
                    game_call(rdram, ctx).arg(kArena).arg(0x20000).run(set_inflate_arena);
                    game_call(rdram, ctx).arg(kDst).arg(kResourceOffset).arg(0).run(load_compressed);
                }
                EXPECT_EQ(game_bytes(rdram, buffer + compressed_loader::kBufferBytes, 0x10000), after);
                // Only the bytes ahead of the damage are compared, and nothing is claimed about
                // what follows them. For the too-short total the range is empty.
                const std::vector<uint8_t> want(c.res.unpacked.begin(), c.res.unpacked.begin() + c.good_bytes);
                EXPECT_EQ(game_bytes(rdram, kDst, c.good_bytes), want);
                EXPECT_EQ(load_u32(rdram, kOutstanding), 0u);
            });
        }
    }
}
