// Latency of one game-thread switch beside a bare two-thread semaphore handoff, in the same run.
//
// Game side: a low-priority game thread sends a message that wakes a higher-priority game thread
// blocked in its receive; that thread runs at once, receives again and blocks, which hands control
// back. One round trip is two switches. Bare side: two host threads hand a pair of lightweight
// semaphores back and forth, two handoffs per round trip. Both medians are per switch.
// Usage: thread_switch_bench [round trips]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/concurrent_queue.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/replacements/os_replacements.h"
#include "n64os/src/threads.h"
#include "runtime/src/overlays.h"
#include "runtime/src/recomp.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kLowThread = 0x80200000u;
constexpr uint32_t kHighThread = 0x80200200u;
constexpr uint32_t kPingQueue = 0x80210000u;
constexpr uint32_t kPingArray = 0x80210100u;
constexpr uint32_t kLowEntry = 0x80001000u;
constexpr uint32_t kHighEntry = 0x80001010u;
constexpr uint32_t kHostSp = 0x80380000u;

int round_trips = 20000;
constexpr int kWarmUp = 1000;
std::vector<double> game_ns;
std::vector<double> no_switch_ns;
constexpr uint32_t kLocalQueue = 0x80210020u;
constexpr uint32_t kLocalArray = 0x80210200u;
moodycamel::LightweightSemaphore game_done;

// Calls a replacement entry the way translated code does: arguments in a0..a3 and the stack.
void call(uint8_t* rdram, uint32_t sp, recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args) {
    recomp::CpuContext ctx;
    recomp::reset_context(&ctx);
    ctx.r29 = recomp::sign_extend(sp);
    unsigned n = 0;
    for (uint32_t a : args) {
        if (n < 4) {
            recomp::gpr_at(&ctx, 4 + n) = recomp::sign_extend(a);
        } else {
            recomp::store_u32(rdram, sp + 4 * n, a);
        }
        n++;
    }
    fn(rdram, &ctx);
}

// The hot loops call as translated code does: arguments into the thread's own context, then the
// entry, with no fresh context per call.
void call_in(uint8_t* rdram, recomp::CpuContext* ctx, recomp::recomp_func_t* fn, uint32_t a0, uint32_t a1, uint32_t a2) {
    ctx->r4 = recomp::sign_extend(a0);
    ctx->r5 = recomp::sign_extend(a1);
    ctx->r6 = recomp::sign_extend(a2);
    fn(rdram, ctx);
}

void high_entry(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t out = static_cast<uint32_t>(ctx->r29) - 0x10u;
    for (;;) call_in(rdram, ctx, n64os::osRecvMesg_recomp, kPingQueue, out, 1);
}

void low_entry(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t sp = static_cast<uint32_t>(ctx->r29) - 0x40u;
    call(rdram, sp, n64os::osCreateThread_recomp, {kHighThread, 2, kHighEntry, 0, 0x80340000u, 20});
    call(rdram, sp, n64os::osStartThread_recomp, {kHighThread});  // runs, blocks in its receive
    for (int i = 0; i < kWarmUp + round_trips; i++) {
        const auto t0 = Clock::now();
        call_in(rdram, ctx, n64os::osSendMesg_recomp, kPingQueue, static_cast<uint32_t>(i), 1);
        const auto t1 = Clock::now();
        if (i >= kWarmUp) game_ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / 2);
    }
    // The bookkeeping alone: a send and a receive on a queue nobody waits on.
    for (int i = 0; i < kWarmUp + round_trips; i++) {
        const auto t0 = Clock::now();
        call_in(rdram, ctx, n64os::osSendMesg_recomp, kLocalQueue, static_cast<uint32_t>(i), 1);
        call_in(rdram, ctx, n64os::osRecvMesg_recomp, kLocalQueue, sp + 0x30u, 1);
        const auto t1 = Clock::now();
        if (i >= kWarmUp) no_switch_ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / 2);
    }
    game_done.signal();
    // Done: holds the game side still (blocking in game code with nothing else ready would end the
    // run) until the process exits.
    moodycamel::LightweightSemaphore never;
    never.wait();
}

std::vector<double> bare_handoff() {
    moodycamel::LightweightSemaphore to_other, to_first;
    std::vector<double> ns;
    std::thread other([&] {
        for (int i = 0; i < kWarmUp + round_trips; i++) {
            to_other.wait();
            to_first.signal();
        }
    });
    for (int i = 0; i < kWarmUp + round_trips; i++) {
        const auto t0 = Clock::now();
        to_other.signal();
        to_first.wait();
        const auto t1 = Clock::now();
        if (i >= kWarmUp) ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / 2);
    }
    other.join();
    return ns;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

recomp::FuncEntry funcs[] = {{low_entry, 0, 4}, {high_entry, 0x10, 4}};
recomp::SectionTableEntry section = {0x1000 + (kLowEntry - 0x80000400u), kLowEntry, 0x20, funcs, 2, nullptr, 0, 0};
const int32_t overlay_table[1] = {-1};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) round_trips = std::max(100, std::atoi(argv[1]));
    auto* rdram = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
    if (rdram == nullptr || !n64os::host::commit_memory(rdram, recomp::kGameMemoryCommit)) {
        std::fprintf(stderr, "[bench] sem memoria de jogo\n");
        return 1;
    }
    recomp::register_overlays(&section, 1, 1, overlay_table, 1);
    recomp::init_overlays();
    recomp::load_overlays(section.rom_addr, static_cast<int32_t>(kLowEntry), section.size);
    recomp::GameEntry game;
    game.display_name = "Thread switch bench";
    game.game_id = "bench";
    recomp::register_game(game);
    recomp::set_current_game("bench", "");

    // Bare handoff first, then the game threads, then the bare handoff again: both sides see the
    // same machine state on average.
    std::vector<double> bare = bare_handoff();

    n64os::set_main_thread();
    call(rdram, kHostSp, n64os::osCreateMesgQueue_recomp, {kPingQueue, kPingArray, 1});
    call(rdram, kHostSp, n64os::osCreateMesgQueue_recomp, {kLocalQueue, kLocalArray, 1});
    call(rdram, kHostSp, n64os::osCreateThread_recomp, {kLowThread, 1, kLowEntry, 0, 0x80300000u, 10});
    call(rdram, kHostSp, n64os::osStartThread_recomp, {kLowThread});
    game_done.wait();

    std::vector<double> bare2 = bare_handoff();
    bare.insert(bare.end(), bare2.begin(), bare2.end());

    const double game_median = median(game_ns);
    const double bare_median = median(bare);
    std::printf("[bench] %d idas e voltas por lado\n", round_trips);
    std::printf("[bench] troca de thread de jogo (mensagem acorda thread de prioridade maior): mediana %.0f ns\n", game_median);
    std::printf("[bench] passagem entre duas threads por semaforo: mediana %.0f ns\n", bare_median);
    std::printf("[bench] (envio ou recebimento sem troca, so a contabilidade: mediana %.0f ns)\n", median(no_switch_ns));
    std::printf("[bench] razao %.2f (meta <= 2)\n", game_median / bare_median);
    n64os::host::exit_now(0);
}
