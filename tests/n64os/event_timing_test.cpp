// Retrace rates seen by a game thread and by the renderer, measured over a few seconds with a
// tolerance: the machine may be loaded and the run may be under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/game_memory.h"
#include "n64os/src/events.h"
#include "n64os/src/message_queue.h"
#include "n64os/src/runtime_callbacks.h"
#include "n64os/src/threads.h"
#include "runtime/src/recomp.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/test_code_table.h"
#include "tests/n64os/fake_renderer.h"
#include "tests/n64os/host_callbacks.h"

using namespace n64os;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kIdleThread = 0x80100000u;
constexpr uint32_t kMainThread = 0x80100200u;
constexpr uint32_t kIdleEntry = 0x80001000u;
constexpr uint32_t kMainEntry = 0x80001100u;
constexpr uint32_t kRetraceQueue = 0x80101000u;
constexpr uint32_t kViMode = 0x80102000u;

std::atomic<uint64_t> retrace_messages{0};

// The game's main thread: registers its retrace queue for every second retrace and counts messages.
void main_entry(uint8_t* rdram, recomp::CpuContext*) {
    osCreateMesgQueue(rdram, kRetraceQueue, kRetraceQueue + 0x20, 8);
    recomp::store_u32(rdram, kViMode + ViModeLayout::ctrl, 0x311E);
    recomp::store_u32(rdram, kViMode + ViModeLayout::width, 320);
    vi_set_mode(rdram, kViMode);
    vi_set_event(kRetraceQueue, 0x44, 2);
    for (;;) {
        recv_message(rdram, kRetraceQueue, 0, OS_MESG_BLOCK);
        retrace_messages++;
    }
}

// The boot thread: starts the main thread, then idles at priority 0 delivering host messages.
void idle_entry(uint8_t* rdram, recomp::CpuContext*) {
    osCreateThread(rdram, kMainThread, 3, kMainEntry, 0, 0x80380000u, 10);
    osStartThread(rdram, kMainThread);
    osSetThreadPri(rdram, 0, 0);
    idle_loop(rdram);
}

}  // namespace

TEST(RetraceRate, GameThreadEverySecondRetraceRendererEveryRetrace) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        zrv::test::install_test_functions({{kIdleEntry, idle_entry}, {kMainEntry, main_entry}});
        recomp::set_current_game("zrv", "");  // the game has started: retrace messages flow
        zrv::test::HostCallbacks host;
        zrv::test::fake_renderer = new zrv::test::FakeRenderer(true, 0, 0);
        host.renderer.create_render_context = zrv::test::create_fake_renderer;
        host.install();
        zrv::test::FakeRenderer* renderer = zrv::test::fake_renderer;
        preinit(rdram, {});
        osCreateThread(rdram, kIdleThread, 1, kIdleEntry, 0, 0x80370000u, 1);
        osStartThread(rdram, kIdleThread);

        std::this_thread::sleep_for(500ms);  // past start-up
        // The renderer's screen updates count the retraces the VI thread delivered; the game thread's
        // messages are counted against them, so a loaded machine that slows both cannot fail this.
        const uint64_t messages0 = retrace_messages.load(), screens0 = renderer->screen_updates.load();
        const auto t0 = std::chrono::steady_clock::now();
        while (renderer->screen_updates.load() - screens0 < 150 && std::chrono::steady_clock::now() - t0 < 60s) {
            std::this_thread::sleep_for(10ms);
        }
        const uint64_t screens = renderer->screen_updates.load() - screens0;
        const uint64_t messages = retrace_messages.load() - messages0;
        std::printf("[rate] %llu retrace messages over %llu screen updates\n", static_cast<unsigned long long>(messages),
                    static_cast<unsigned long long>(screens));
        EXPECT_GE(screens, 150u);
        EXPECT_NEAR(static_cast<double>(messages) / static_cast<double>(screens), 0.5, 0.1);
        return 0;
    }, 120);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
