/*
 * Runs a test body on a thread of the runtime's scheduler while the host thread waits for it.
 * run_game_body fills the code table, makes the idle thread the running one and then starts the
 * body's thread, whose entry calls the body through a file-level pointer and signals a semaphore
 * once it returns. Pointer and semaphore are shared by the whole process, so a process should run
 * one body. start_dma_relay is called from inside the body, because it takes its stack area from
 * the body's context.
 */
#include "tests/game/kernel_game_thread.h"

#include <vector>

#include "game/kernel/dma_relay_thread.h"
#include "game/kernel/rom_dma.h"
#include "n64os/src/concurrent_queue.h"
#include "n64os/src/message_queue.h"
#include "n64os/src/replacements/os_replacements.h"
#include "n64os/src/threads.h"
#include "runtime/src/recomp.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/test_code_table.h"

namespace zrv::test {

namespace {

constexpr uint32_t kBodyEntry = 0x80001000u;
constexpr uint32_t kIdleEntry = 0x80001010u;
constexpr uint32_t kBodyThread = 0x80500000u;
constexpr uint32_t kIdleThread = 0x80500400u;
// Stacks grow down from these tops, which lie 0x10000 bytes apart so that neighbours do not meet.
constexpr uint32_t kBodyStackTop = 0x80520000u;
constexpr uint32_t kIdleStackTop = 0x80530000u;
constexpr uint32_t kHostStackTop = 0x80540000u;
constexpr uint32_t kDmaThread = 0x800A72A0u;  // the relay's record and stack top in the game
constexpr uint32_t kDmaStackTop = 0x800A7C50u;

const GameBody* current_body = nullptr;
moodycamel::LightweightSemaphore body_done;

void body_entry(uint8_t* rdram, recomp::CpuContext* ctx) {
    (*current_body)(rdram, ctx);
    body_done.signal();
}
void idle_entry(uint8_t* rdram, recomp::CpuContext*) { n64os::idle_loop(rdram); }

void create_thread(uint8_t* rdram, uint32_t sp, uint32_t record, int32_t id, uint32_t entry, uint32_t stack_top,
                   int32_t priority) {
    Call(rdram, sp)
        .arg(record).arg(static_cast<uint32_t>(id)).arg(entry).arg(0).arg(stack_top)
        .arg(static_cast<uint32_t>(priority))
        .run(n64os::osCreateThread_recomp);
}

}  // namespace

uint8_t* run_game_body(const GameBody& body, double timeout_s, std::span<const TestFunction> extra) {
    // Game threads stay parked when the child ends, so the memory is never given back.
    auto* memory = new GameMemory();
    uint8_t* rdram = memory->rdram();
    recomp::GameEntry game;
    game.display_name = "Kernel test";
    game.game_id = "kernel-test";
    recomp::register_game(game);
    recomp::set_current_game(game.game_id, "");
    std::vector<TestFunction> functions = {
        {kBodyEntry, body_entry},
        {kIdleEntry, idle_entry},
        {zrv::game::kDmaDoneThreadEntry, zrv::game::dma_done_thread},
    };
    functions.insert(functions.end(), extra.begin(), extra.end());
    install_test_functions(functions);
    // Set before the thread starts, since body_entry reads it there. It points at the caller's
    // object and owns nothing.
    current_body = &body;
    n64os::set_main_thread();
    create_thread(rdram, kHostStackTop, kIdleThread, 0, kIdleEntry, kIdleStackTop, 0);
    n64os::schedule_running_thread(rdram, kIdleThread);  // no game thread runs yet
    create_thread(rdram, kHostStackTop, kBodyThread, 1, kBodyEntry, kBodyStackTop, 10);
    Call(rdram, kHostStackTop).arg(kBodyThread).run(n64os::osStartThread_recomp);
    // The semaphore takes microseconds, so 30.0 s becomes 30,000,000. A body that has not returned
    // by then gives nullptr.
    return body_done.wait(static_cast<int64_t>(timeout_s * 1e6)) ? rdram : nullptr;
}

void start_dma_relay(uint8_t* rdram, recomp::CpuContext* ctx) {
    using namespace zrv::game::rom_dma;
    n64os::osCreateMesgQueue(rdram, kPiDmaQueue, kPiDmaQueueBuffer, kQueueSlots);
    // Starting 0x100 bytes below the body's stack pointer keeps these calls off the body's own
    // frame.
    const uint32_t sp = static_cast<uint32_t>(ctx->r29) - 0x100u;
    create_thread(rdram, sp, kDmaThread, 12, zrv::game::kDmaDoneThreadEntry, kDmaStackTop, 60);
    Call(rdram, sp).arg(kDmaThread).run(n64os::osStartThread_recomp);
}

}  // namespace zrv::test
