/*
 * Boots the runtime in child processes and judges each run by its exit code and printed output. In
 * the full boot, the test body writes a synthetic cartridge image, registers the game's functions
 * and calls start_runtime. The init callback then edits a boot word, test_entry checks the boot
 * state and starts a game thread, and that thread reads the cartridge and ends the process. These
 * functions share the image, the folder and the failure count through namespace globals, which
 * must be filled before start_runtime. The other tests cover a missing stored image and an idle
 * main thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/message_queue.h"
#include "n64os/src/replacements/os_replacements.h"
#include "n64os/src/threads.h"
#include "runtime/src/boot_words.h"
#include "runtime/src/pi.h"
#include "runtime/src/recomp.h"
#include "runtime/src/rom.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/kit/temp_folder.h"
#include "tests/kit/test_code_table.h"
#include "tests/n64os/fake_renderer.h"

using namespace recomp;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kEntry = 0x80000400u;
constexpr uint32_t kThreadEntry = 0x80000500u;
// The 1 MB copied to kEntry ends at 0x80100400, so the addresses from here on, at 0x80200000 or
// above, stay clear of it. The DMA target ends at 0x80202000, below this record.
constexpr uint32_t kThreadRecord = 0x80300000u;
constexpr uint32_t kThreadStack = 0x80310000u;
constexpr uint32_t kThreadArg = 0x1234u;
constexpr uint32_t kStartQueue = 0x80320000u;
constexpr uint32_t kStartQueueSlots = 0x80320100u;
constexpr uint32_t kMessageOut = 0x80320200u;
constexpr uint32_t kDmaTarget = 0x80200000u;
constexpr uint32_t kDmaDevice = 0x00002000u;  // cartridge offset 0x2000
constexpr uint32_t kDmaBytes = 0x2000;

// The test game's state, seen from the game's own threads: they end the process, so they count
// their failures themselves instead of through GoogleTest.
std::vector<uint8_t> image;
fs::path data_folder;
std::thread::id main_thread;
std::atomic<int> failures{0};
std::atomic<bool> init_callback_saw_boot_words{false};

// Counts a failure and carries on, so one run reports several; the game thread turns the count
// into the exit code.
void check(bool ok, const char* what) {
    if (ok) return;
    std::printf("[start-test] falhou: %s\n", what);
    failures++;
}

// Compares byte by byte through load_u8, so the accessor decides where a game byte lies in rdram.
// The caller must keep image_offset + n within the image, since nothing here checks it.
bool game_memory_holds(const uint8_t* rdram, uint32_t addr, size_t image_offset, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (load_u8(rdram, addr + i) != image[image_offset + i]) return false;
    return true;
}

// Proves the order of the boot: the boot words must be there already, and the size stored here
// must still be there when test_entry looks.
void test_init_callback(uint8_t* rdram, CpuContext*) {
    init_callback_saw_boot_words = load_u32(rdram, boot_words::kMemorySize) == boot_words::kBootMemorySize;
    store_u32(rdram, boot_words::kMemorySize, kConsoleMemorySize);
}

// The first game thread: one cartridge read through the console's PI call, then its one message.
void test_game_thread(uint8_t* rdram, CpuContext* ctx) {
    check(static_cast<uint32_t>(ctx->r4) == kThreadArg, "argumento da thread");
    n64os::osCreateMesgQueue(rdram, kStartQueue, kStartQueueSlots, 4);
    // A marker other than 0, so the later check for message 0 proves that the receive wrote this
    // word.
    store_u32(rdram, kMessageOut, 0xDEADBEEFu);

    // The MIPS calling convention passes four arguments in r4 to r7 and the rest on the stack from
    // sp + 0x10. The last one, at 0x18, ends at 0x1C, inside the 0x20 bytes reserved here.
    ctx->r29 -= 0x20;
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    ctx->r4 = 0;
    ctx->r5 = 0;
    ctx->r6 = 0;  // read
    ctx->r7 = kDmaDevice;
    store_u32(rdram, sp + 0x10, kDmaTarget);
    store_u32(rdram, sp + 0x14, kDmaBytes);
    store_u32(rdram, sp + 0x18, kStartQueue);
    osPiStartDma_recomp(rdram, ctx);
    ctx->r29 += 0x20;
    check(ctx->r2 == 0, "osPiStartDma_recomp devolve 0");

    ctx->r4 = kStartQueue;
    ctx->r5 = sign_extend(kMessageOut);
    // Blocks until the transfer reports its end, so the bytes are compared only after they have
    // arrived.
    ctx->r6 = n64os::OS_MESG_BLOCK;
    n64os::osRecvMesg_recomp(rdram, ctx);
    check(ctx->r2 == 0, "a mensagem do PI chega");
    check(load_u32(rdram, kMessageOut) == 0, "a mensagem do PI vale 0");
    // With r6 at 0 the receive does not wait, and -1 means an empty queue. A second completion
    // message would be caught here.
    ctx->r6 = 0;
    n64os::osRecvMesg_recomp(rdram, ctx);
    check(static_cast<int32_t>(ctx->r2) == -1, "só uma mensagem do PI");
    check(game_memory_holds(rdram, kDmaTarget, kDmaDevice, kDmaBytes), "bytes do cartucho na memória do jogo");

    std::printf("[start-test] fim com %d falhas\n", failures.load());
    // Flushed before the process ends, because the parent test searches the output for this line.
    std::fflush(stdout);
    n64os::host::exit_now(failures.load() == 0 ? 0 : 3);
}

// The game's entry function, on the Game Start Thread.
void test_entry(uint8_t* rdram, CpuContext*) {
    check(std::this_thread::get_id() != main_thread, "a entrada corre fora da thread principal");
    check(n64os::is_game_thread() && n64os::get_current_thread() == 0, "a entrada corre na Game Start Thread");
    check(read_file(data_folder / "zrv.z64") == image, "a imagem foi guardada");
    check(get_rom().size() == image.size(), "a imagem foi carregada");
    // The range runs from 0x1000 to 0x100FFF, so the synthetic image must have at least 0x101000
    // bytes.
    check(game_memory_holds(rdram, kEntry, 0x1000, 0x100000), "1 MB do cartucho em 0x80000400");
    check(load_u32(rdram, boot_words::kTvType) == 1, "tv_type");
    check(load_u32(rdram, boot_words::kRomBase) == 0xB0000000u, "rom_base");
    check(load_u32(rdram, boot_words::kResetType) == 0, "reset_type");
    check(init_callback_saw_boot_words.load(), "o callback de início vê as palavras de boot");
    check(load_u32(rdram, boot_words::kMemorySize) == kConsoleMemorySize, "memory_size depois do callback");

    // A created thread stays stopped until osStartThread. Its argument comes back in r4, where
    // test_game_thread checks it.
    n64os::osCreateThread(rdram, kThreadRecord, 1, kThreadEntry, kThreadArg, kThreadStack, 10);
    n64os::osStartThread(rdram, kThreadRecord);
}

}  // namespace

TEST(RuntimeStart, SyntheticGameRunsItsFirstThreadAndReadsTheCartridge) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::TempFolder dir;
        data_folder = dir.path() / "data";
        fs::create_directories(data_folder);
        main_thread = std::this_thread::get_id();

        zrv::test::SyntheticRom rom;
        // Marks the start of the block at kDmaDevice, so the DMA check has recognisable bytes to
        // compare.
        rom.put_bytes(0x2000, {0xCA, 0xFE, 0xBA, 0xBE});
        image = rom.big_endian();
        // The player's file lies outside the data folder, so the zrv.z64 that test_entry reads
        // there must be a stored copy.
        const fs::path user_file = dir.path() / "player.z64";
        std::ofstream(user_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

        set_config_path(data_folder);
        zrv::test::install_test_functions({{kEntry, test_entry}, {kThreadEntry, test_game_thread}});
        GameEntry game;
        game.rom_hash = rom_digest(image);
        game.internal_name = "ZRV SYNTHETIC";
        game.display_name = "Zarvane";
        game.game_id = "zrv";
        game.entrypoint_address = sign_extend(kEntry);
        game.entrypoint = test_entry;
        game.on_init_callback = test_init_callback;
        register_game(game);
        if (select_rom(user_file, "zrv") != RomResult::Accepted) return 4;
        set_current_game("zrv", "");

        zrv::test::fake_renderer = new zrv::test::FakeRenderer(true, 0, 0);
        RuntimeStartInfo info;
        info.renderer.create_render_context = zrv::test::create_fake_renderer;
        start_runtime(info);
        return 5;  // start_runtime returns only when game memory cannot be had
    });
    // The codes tell the endings apart: 3 for failed checks, 4 for a refused ROM, 5 for a
    // start_runtime that returned.
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The heap starts at 16 MB and ends at 0x01000000 + 0x1F000000 = 0x20000000, which is 512 MB.
    EXPECT_NE(r.output.find("Initializing recomp heap at offset 0x01000000 with size 0x1F000000"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[start-test] fim com 0 falhas"), std::string::npos) << r.output;
}

TEST(RuntimeStart, MissingStoredImageStopsBeforeAnyCodeIsLoaded) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::TempFolder dir;
        zrv::test::GameMemory mem;
        set_config_path(dir.path());
        GameEntry game;
        game.display_name = "Zarvane";
        game.game_id = "zrv";
        game.entrypoint_address = sign_extend(kEntry);
        game.entrypoint = test_entry;
        register_game(game);
        set_current_game("zrv", "");
        CpuContext ctx;
        reset_context(&ctx);
        // No select_rom came before, so the folder holds no image. Exit code 1 has to come from
        // inside start_game; a return from it would give 6.
        start_game(mem.rdram(), &ctx);
        return 6;
    });
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("Error opening stored ROM! Please restart this program."), std::string::npos) << r.output;
    // Failed checks and the game thread's last line both carry this prefix, so its absence shows
    // that neither was printed.
    EXPECT_EQ(r.output.find("[start-test]"), std::string::npos) << r.output;
}

// With no graphics update to serve, the main thread sleeps until the run ends and wakes at most once,
// for it (not at all when the end came before it slept); the pause before the end gives a thread that
// polls time the chance to show itself.
TEST(RuntimeStart, MainThreadWithoutGraphicsUpdatesWakesOnlyForTheRunsEnd) {
    auto r = zrv::test::run_in_child([] {
        std::atomic<bool> serving{false};
        std::thread main_loop([&] {
            serving = true;
            serve_main_thread(n64os::GfxCallbacks{}, nullptr);
        });
        while (!serving) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(main_thread_wakeups(), 0u);
        end_game_run();
        // The join also tests the wake-up: if end_game_run did not reach the sleeping thread, the
        // child would hang here.
        main_loop.join();
        EXPECT_LE(main_thread_wakeups(), 1u);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
