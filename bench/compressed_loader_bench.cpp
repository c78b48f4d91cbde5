// load_compressed of a resource of a few megabytes through the runtime's PI DMA and the kernel's DMA
// relay thread, against plain zlib uncompress of the same chunks from host memory, in the same run.
// Prints both times (best of several rounds) and their ratio.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/game_memory.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/dma_relay_thread.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "n64os/src/concurrent_queue.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/message_queue.h"
#include "n64os/src/threads.h"
#include "runtime/src/recomp.h"
#include "runtime/src/rom.h"
#include "tests/kit/compressed_resource.h"
#include "tests/kit/test_code_table.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace zrv::game;

constexpr uint32_t kResourceOffset = 0x1001;
constexpr uint32_t kDst = 0x80400000u;  // above the console's 4 MB: room for the whole output
// The output is 256 x 16,000 = 4,096,000 bytes (0x3E8000), so from kDst it ends at 0x807E8000,
// below this arena. The arena's 0x40000 bytes end at 0x80A40000, below the thread records. A
// larger kChunks has to keep these ranges apart.
constexpr uint32_t kArena = 0x80A00000u;
constexpr int kRounds = 15;
constexpr size_t kChunks = 256;  // 256 x 16,000 bytes unpacked

constexpr uint32_t kBodyEntry = 0x80001000u, kIdleEntry = 0x80001010u;
constexpr uint32_t kBodyThread = 0x80B00000u, kIdleThread = 0x80B00400u;
constexpr uint32_t kDmaThread = 0x800A72A0u, kDmaStackTop = 0x800A7C50u;

zrv::test::CompressedResource resource;
std::vector<std::vector<uint8_t>> compressed_chunks;
// Both start far above any real time, so the first round always replaces them. The body thread
// writes them and main reads them only after done has been signalled.
double loader_best = 1e30, zlib_best = 1e30;
moodycamel::LightweightSemaphore done;

void create_thread(uint8_t* rdram, uint32_t record, int32_t id, uint32_t entry, uint32_t stack_top, int32_t pri) {
    n64os::osCreateThread(rdram, record, id, entry, 0, stack_top, pri);
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs as a game thread, because the load goes through the thread and message queue kernel. It
// sets up the queue, the relay thread, the version text and the heap once, then times both ways of
// unpacking in each round.
void body(uint8_t* rdram, recomp::CpuContext* ctx) {
    using namespace rom_dma;
    n64os::osCreateMesgQueue(rdram, kPiDmaQueue, kPiDmaQueueBuffer, kQueueSlots);
    // The queue exists before the relay starts: at priority 60 against the body's 10, the relay
    // can run as soon as it is started.
    create_thread(rdram, kDmaThread, 12, kDmaDoneThreadEntry, kDmaStackTop, 60);
    n64os::osStartThread(rdram, kDmaThread);
    // Six bytes: the five characters and the terminating zero.
    recomp::copy_to_game(rdram, inflate_arena::kZlibVersionText, reinterpret_cast<const uint8_t*>("1.1.4"), 6);
    heap_init(rdram, ctx);
    std::vector<uint8_t> out(resource.unpacked.size());
    for (int round = 0; round < kRounds; round++) {
        // The arena is set again in every round, before the clock starts, so its setup is not part
        // of the measured load.
        ctx->r4 = kArena;
        ctx->r5 = 0x40000;
        set_inflate_arena(rdram, ctx);
        ctx->r4 = recomp::sign_extend(kDst);
        ctx->r5 = kResourceOffset;
        ctx->r6 = 0;
        const auto t0 = Clock::now();
        load_compressed(rdram, ctx);
        loader_best = std::min(loader_best, seconds_since(t0));

        const auto t1 = Clock::now();
        size_t at = 0;
        for (const auto& chunk : compressed_chunks) {
            // uncompress reads len as the room available and writes back the unpacked size, so it
            // has to be set again for each chunk.
            uLongf len = 16000;
            uncompress(out.data() + at, &len, chunk.data(), static_cast<uLong>(chunk.size()));
            at += len;
        }
        zlib_best = std::min(zlib_best, seconds_since(t1));
    }
    // This replaces the zlib output in out with what the last load_compressed left in game memory,
    // so the comparison checks the loader. A mismatch is only printed; the signal still follows,
    // so main does not wait forever.
    recomp::copy_from_game(rdram, kDst, out.data(), out.size());
    if (out != resource.unpacked) std::printf("[bench] saída diferente do esperado!\n");
    done.signal();
}

void idle(uint8_t* rdram, recomp::CpuContext*) { n64os::idle_loop(rdram); }

}  // namespace

int main() {
    uint32_t seed = 1;
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t i = 0; i < kChunks; i++) pieces.push_back(zrv::test::make_piece(16000, seed, false));
    for (const auto& p : pieces) compressed_chunks.push_back(zrv::test::zlib_compress(p, 6));
    resource = zrv::test::make_compressed_resource(pieces, kResourceOffset);
    // The resource begins at 0x1001, one byte past the leading 0x1000, so 0xFFF zero bytes remain
    // after its end.
    std::vector<uint8_t> rom(0x1000 + resource.bytes.size() + 0x1000, 0);
    std::copy(resource.bytes.begin(), resource.bytes.end(), rom.begin() + kResourceOffset);
    recomp::set_rom_contents(std::move(rom));

    auto* rdram = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
    if (!rdram || !n64os::host::commit_memory(rdram, recomp::kGameMemoryCommit)) return 1;
    recomp::GameEntry game;
    game.display_name = "Loader bench";
    game.game_id = "loader-bench";
    recomp::register_game(game);
    recomp::set_current_game(game.game_id, "");
    // Threads are created with game addresses as entry points; this table ties those addresses to
    // the host functions, so it is filled before a thread is started.
    zrv::test::install_test_functions({{kBodyEntry, body}, {kIdleEntry, idle}, {kDmaDoneThreadEntry, dma_done_thread}});
    n64os::set_main_thread();
    // The idle thread has priority 0 and is made the running one first; the body at 10 and the
    // relay at 60 both rank above it.
    create_thread(rdram, kIdleThread, 0, kIdleEntry, 0x80B20000u, 0);
    n64os::schedule_running_thread(rdram, kIdleThread);
    create_thread(rdram, kBodyThread, 1, kBodyEntry, 0x80B40000u, 10);
    n64os::osStartThread(rdram, kBodyThread);
    done.wait();

    std::printf("[bench] recurso de %zu bytes (%zu comprimidos) em %zu pedaços\n", resource.unpacked.size(),
                resource.bytes.size(), kChunks);
    std::printf("[bench] load_compressed (DMA + relay + zlib): %8.3f ms\n", loader_best * 1e3);
    std::printf("[bench] uncompress dos mesmos pedaços:        %8.3f ms\n", zlib_best * 1e3);
    std::printf("[bench] razão: %.3f\n", loader_best / zlib_best);
    std::fflush(stdout);
    std::_Exit(0);  // game threads stay parked
}
