// The Gfx, SP Task and VI threads and the Timer Thread, each case in a process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/console_time.h"
#include "n64os/src/events.h"
#include "n64os/src/events_state.h"
#include "n64os/src/message_queue.h"
#include "n64os/src/threads.h"
#include "n64os/src/timers.h"
#include "runtime/src/recomp.h"
#include "tests/kit/child_process.h"
#include "tests/n64os/child_output.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/n64os/drain_messages.h"
#include "tests/n64os/fake_renderer.h"
#include "tests/n64os/host_callbacks.h"

using namespace n64os;
using namespace std::chrono_literals;
using zrv::test::drain_queue;
using zrv::test::FakeRenderer;
using zrv::test::RendererCall;
using zrv::test::wait_until;

namespace {

constexpr uint32_t kQueue = 0x80100000u;
constexpr uint32_t kQueue2 = 0x80100100u;
constexpr uint32_t kQueue3 = 0x80100200u;

// The message slots start 0x20 bytes behind the queue record, so a queue at 0x80100000 keeps its
// first message at 0x80100020.
void make_queue(uint8_t* rdram, uint32_t mq, int32_t capacity) { osCreateMesgQueue(rdram, mq, mq + 0x20, capacity); }

// Guards rsp_task_types: the task runner appends to it on a runtime thread while the test body
// reads it.
std::mutex rsp_mutex;
std::vector<uint32_t> rsp_task_types;

// Event threads over a fake renderer that accepts its set-up.
FakeRenderer* start_events(uint8_t* rdram) {
    // The callbacks must be installed before init_events, which starts the threads that use them.
    // The runner set here records the task type and reports success; a test that needs another
    // outcome replaces it after this function returns.
    zrv::test::HostCallbacks host;
    zrv::test::fake_renderer = new FakeRenderer(true, 0, 0);
    host.renderer.create_render_context = zrv::test::create_fake_renderer;
    host.rsp.run_task = [](uint8_t*, const recomp::OSTask* task) {
        std::lock_guard lock(rsp_mutex);
        rsp_task_types.push_back(task->type);
        return true;
    };
    host.install();
    // Read before init_events, so the returned pointer does not depend on what the renderer set-up
    // does with the global.
    FakeRenderer* r = zrv::test::fake_renderer;
    init_events(rdram, {});
    return r;
}

size_t count_calls(FakeRenderer* r, RendererCall::Kind kind) {
    size_t n = 0;
    for (const RendererCall& c : r->calls()) n += c.kind == kind ? 1 : 0;
    return n;
}

}  // namespace

// Type 1 is a graphics task. The SP message must already be in the queue when the renderer gets
// the display list, and the DP message may come only after the renderer has returned from it. Both
// events post to the same queue, so the order shows there.
TEST(TaskRouting, GraphicsTaskGivesSpThenDisplayListThenDp) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        make_queue(rdram, kQueue, 16);
        set_event_message(kEventSp, kQueue, 0x5);
        set_event_message(kEventDp, kQueue, 0x9);
        FakeRenderer* renderer = start_events(rdram);
        std::vector<uint32_t> delivered_before_dl;
        std::atomic<bool> dl_done{false};
        renderer->on_display_list = [&](const recomp::OSTask&) {
            // Draining inside the callback splits the messages at the moment of the display list:
            // what is taken here came before it, what is left for the test body came after. The
            // body only watches dl_done meanwhile, so the two threads do not drain at once.
            delivered_before_dl = drain_queue(rdram, kQueue);
            // Set last: the atomic store publishes the plain vector filled just above to the
            // thread that waits for the flag.
            dl_done = true;
        };

        const uint32_t task = 0x80200000u;
        recomp::store_u32(rdram, task, 1);
        recomp::store_u32(rdram, task + 4 * 4, 0x80250000u);
        submit_rsp_task(rdram, task);
        EXPECT_TRUE(wait_until([&] { return dl_done.load(); }, 5s));
        std::vector<uint32_t> after;
        // Each drain empties the queue, so the polls gather their results in one vector instead of
        // keeping only the last one.
        EXPECT_TRUE(wait_until([&] { auto m = drain_queue(rdram, kQueue); after.insert(after.end(), m.begin(), m.end()); return !after.empty(); }, 5s));
        EXPECT_EQ(delivered_before_dl, (std::vector<uint32_t>{0x5}));
        EXPECT_EQ(after, (std::vector<uint32_t>{0x9}));

        // Any other type goes to the SP Task Thread: SP only, the renderer sees nothing.
        recomp::store_u32(rdram, task, 0x1001);
        // The same record can be used again because the DP message has shown that the first task
        // is finished.
        submit_rsp_task(rdram, task);
        std::vector<uint32_t> sp;
        EXPECT_TRUE(wait_until([&] { auto m = drain_queue(rdram, kQueue); sp.insert(sp.end(), m.begin(), m.end()); return !sp.empty(); }, 5s));
        // Leaves time for a wrong DP message to arrive. It would be appended to the list and turn
        // the expected {0x5} into {0x5, 0x9}.
        std::this_thread::sleep_for(100ms);
        auto late = drain_queue(rdram, kQueue);
        sp.insert(sp.end(), late.begin(), late.end());
        EXPECT_EQ(sp, (std::vector<uint32_t>{0x5}));
        {
            std::lock_guard lock(rsp_mutex);
            // The graphics task would have left a 1 in this list, so a lone 0x1001 also proves
            // that the first task never reached the runner.
            EXPECT_EQ(rsp_task_types, (std::vector<uint32_t>{0x1001}));
        }
        EXPECT_EQ(count_calls(renderer, RendererCall::DisplayList), 1u);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(TaskRouting, FailedTaskEndsTheProcess) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        start_events(rdram);
        // Must follow start_events, which installs a runner that succeeds.
        set_rsp_task_callbacks({});  // no runner: every task fails
        recomp::store_u32(rdram, 0x80200000u, 2);
        submit_rsp_task(rdram, 0x80200000u);
        // Keeps the child alive until the task's thread ends the process with status 1. If that
        // never happens, the child returns 0 and the exit code check fails.
        std::this_thread::sleep_for(10s);
        return 0;
    });
    const std::string out = zrv::test::plain_output(r);
    EXPECT_EQ(r.exit_code, 1) << out;
    EXPECT_NE(out.find("Failed to execute task type: 2\n"), std::string::npos) << out;
    // The match stops before the file's path, which depends on where the sources were built.
    EXPECT_NE(out.find("Exiting with exit status '1'. Function task_thread_func, at file "), std::string::npos) << out;
}

TEST(ViThread, PlaceholderFramesBeforeTheGameStarts) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        FakeRenderer* renderer = start_events(mem.rdram());
        EXPECT_TRUE(wait_until([&] { return renderer->calls().size() >= 8; }, 10s));
        // A copy, since the VI Thread goes on adding calls while the test reads these.
        const auto calls = renderer->calls();
        using K = RendererCall;
        // Each screen update shows the state applied one retrace earlier.
        const std::pair<K::Kind, uint32_t> expected[] = {
            {K::DummyWorkload, 0x80700000u}, {K::ScreenUpdate, 0},
            {K::DummyWorkload, 0x80725800u}, {K::ScreenUpdate, 0x00700280u},
            {K::DummyWorkload, 0x80700000u}, {K::ScreenUpdate, 0x00725A80u},
            {K::DummyWorkload, 0x80725800u}, {K::ScreenUpdate, 0x00700280u},
        };
        // The two buffers take turns. The first update shows 0, as no state was applied yet; the
        // second shows the first buffer, 0x80700000, as 0x00700280: the top byte is dropped and
        // 0x280 added. The fourth is back at the same value.
        for (size_t i = 0; i < 8; i++) {
            EXPECT_EQ(calls[i].kind, expected[i].first) << i;
            EXPECT_EQ(calls[i].value, expected[i].second) << i;
        }
        // Call 3 is the second screen update, the first one that shows an applied placeholder
        // mode.
        EXPECT_EQ(calls[3].screen.status, 0x311Eu);
        EXPECT_EQ(calls[3].screen.width, 320u);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(ViThread, RetraceAudioAndBlackoutOnceTheGameRuns) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        for (uint32_t q : {kQueue, kQueue2, kQueue3}) make_queue(rdram, q, 200);
        // A mode of the game's own: width 640, its own h_start.
        const uint32_t mode = 0x80200000u;
        recomp::store_u32(rdram, mode + ViModeLayout::ctrl, 0x3016);
        recomp::store_u32(rdram, mode + ViModeLayout::width, 640);
        recomp::store_u32(rdram, mode + ViModeLayout::hStart, 0x00800300);
        FakeRenderer* renderer = start_events(rdram);
        recomp::set_current_game("zrv", "");
        std::this_thread::sleep_for(50ms);  // the VI Thread has stopped its placeholder frames

        set_event_message(kEventAi, kQueue2, 0x66);
        set_event_message(7, kQueue3, 0x77);  // VI messages come only from osViSetEvent
        set_event_message(8, kQueue3, 0x88);
        // Mode, buffer, blackout and event are set one after another, and the long sleep below
        // lets them take effect before anything is checked.
        vi_set_mode(rdram, mode);
        vi_swap_buffer(0x80400000u);
        vi_black(true);
        // Registered with the next state: AI messages may start one retrace before the first VI one.
        vi_set_event(kQueue, 0x44, 2);
        std::this_thread::sleep_for(700ms);
        const auto vi = drain_queue(rdram, kQueue);
        const auto ai = drain_queue(rdram, kQueue2);
        EXPECT_TRUE(drain_queue(rdram, kQueue3).empty());
        // A floor for the two comparisons below, which would also hold if no message had come at
        // all.
        EXPECT_GE(ai.size(), 10u);
        // The VI event asks for every second retrace while AI messages come at each one, so there
        // are about twice as many AI messages. The slack of two covers the start and the end of
        // the run: with 42 AI messages, 20 to 22 VI messages pass.
        EXPECT_LE(vi.size() * 2, ai.size() + 2);
        EXPECT_GE(vi.size() * 2 + 2, ai.size());
        for (uint32_t m : vi) EXPECT_EQ(m, 0x44u);
        EXPECT_EQ(vi_get_current_framebuffer(), 0x80400000u);
        const auto blacked = renderer->calls().back().screen;
        EXPECT_EQ(blacked.width, 640u);
        EXPECT_EQ(blacked.status, 0x3016u);
        // Blackout shows only as a zero h_start; width and status stay those of the game's mode.
        EXPECT_EQ(blacked.h_start, 0u);

        vi_black(false);
        std::this_thread::sleep_for(100ms);
        // The mode's own h_start returns without another vi_set_mode, so the blackout must not
        // have overwritten it.
        EXPECT_EQ(renderer->calls().back().screen.h_start, 0x00800300u);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(ViThread, RetraceCountZeroGivesOneMoreMessage) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        make_queue(rdram, kQueue, 200);
        start_events(rdram);
        recomp::set_current_game("zrv", "");
        std::this_thread::sleep_for(50ms);
        vi_set_mode(rdram, 0x80200000u);
        vi_set_event(kQueue, 0x44, 0);
        std::this_thread::sleep_for(400ms);
        // An exact match: a count of zero must neither suppress the message nor repeat it at later
        // retraces during the 400 ms.
        EXPECT_EQ(drain_queue(rdram, kQueue), (std::vector<uint32_t>{0x44}));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

// The second timer is due about 60 ms into the test, the first at 400 ms. A thread that slept
// through to the first deadline without noticing the new timer could not deliver 2 ahead of 1.
TEST(TimerThread, NewlyArmedEarlierTimerFiresFirst) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        make_queue(rdram, kQueue, 16);
        init_timers(rdram);
        // Console ticks in one millisecond, the unit of both osSetTimer's delay and its interval.
        const uint64_t ms = kCountHz / 1000;
        osSetTimer(rdram, 0x80100400u, 400 * ms, 0, kQueue, 1);
        std::this_thread::sleep_for(30ms);  // the thread now waits for the first timer
        osSetTimer(rdram, 0x80100440u, 30 * ms, 0, kQueue, 2);
        std::vector<uint32_t> fired;
        EXPECT_TRUE(wait_until([&] { auto m = drain_queue(rdram, kQueue); fired.insert(fired.end(), m.begin(), m.end()); return fired.size() >= 2; }, 5s));
        EXPECT_EQ(fired, (std::vector<uint32_t>{2, 1}));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(TimerThread, PeriodicAndImmediateTimers) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        make_queue(rdram, kQueue, 64);
        make_queue(rdram, kQueue2, 16);
        init_timers(rdram);
        const uint64_t ms = kCountHz / 1000;
        // Taken before the timer is set, so before plus one interval is a lower bound for the due
        // time stored in the record. A timer that has already fired and been armed again only
        // moves that value up.
        const uint64_t before = osGetTime();
        osSetTimer(rdram, 0x80100400u, 0, 20 * ms, kQueue, 7);  // first after one interval, then every one
        osSetTimer(rdram, 0x80100440u, 0, 0, kQueue2, 8);       // once, at once
        OSTimerRecord periodic(rdram, 0x80100400u);
        EXPECT_EQ(periodic.interval(), 20 * ms);
        EXPECT_GE(periodic.value(), before + 20 * ms);
        EXPECT_EQ(periodic.mq(), kQueue);
        EXPECT_EQ(periodic.msg(), 7u);
        size_t ticks = 0;
        // Three messages prove that the timer arms itself again; a single one would also come from
        // a timer that fires once.
        EXPECT_TRUE(wait_until([&] { ticks += drain_queue(rdram, kQueue).size(); return ticks >= 3; }, 5s));
        std::vector<uint32_t> once;
        EXPECT_TRUE(wait_until([&] { auto m = drain_queue(rdram, kQueue2); once.insert(once.end(), m.begin(), m.end()); return !once.empty(); }, 5s));
        // Time for the one-shot timer to fire again by mistake, which would make the list {8, 8}.
        std::this_thread::sleep_for(100ms);
        auto more = drain_queue(rdram, kQueue2);
        once.insert(once.end(), more.begin(), more.end());
        EXPECT_EQ(once, (std::vector<uint32_t>{8}));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

// The threads that wait for work wake once per piece of work and once for the run's end, never on a
// clock: the pauses between the events give a thread that polls time to show itself.
TEST(IdleThreads, GfxThreadWakesOncePerActionAndForTheRunsEnd) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        // The state is filled by hand and the thread started directly, because init_events would
        // bring the other event threads along.
        events_detail::EventsState& s = events_detail::state();
        s.rdram = mem.rdram();
        zrv::test::HostCallbacks host;
        zrv::test::fake_renderer = new FakeRenderer(true, 0, 0);
        host.renderer.create_render_context = zrv::test::create_fake_renderer;
        host.install();
        FakeRenderer* renderer = zrv::test::fake_renderer;
        // The Gfx Thread alone: no VI Thread brings screen updates of its own.
        moodycamel::LightweightSemaphore ready;
        std::thread gfx(events_detail::gfx_thread_func, renderer::WindowHandle{}, &ready);
        // The thread signals once its set-up is done, so the wake-ups counted below belong to the
        // queued actions.
        ready.wait();
        for (uint32_t i = 1; i <= 3; i++) {
            std::this_thread::sleep_for(60ms);
            s.gfx_actions.enqueue(events_detail::ScreenUpdateAction{});
            EXPECT_TRUE(wait_until([&] { return renderer->screen_updates.load() == i; }, 5s));
            // The thread had to wake before the renderer could see the update, so the count is
            // already i here. A higher one means that it also woke during the pause.
            EXPECT_EQ(gfx_thread_wakeups(), i);
        }
        std::this_thread::sleep_for(60ms);
        recomp::end_game_run();
        gfx.join();
        // Three actions and the run's end make four. Reading after the join makes the count final.
        EXPECT_EQ(gfx_thread_wakeups(), 4u);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(IdleThreads, ThreadCleanerWakesOncePerEndedThreadAndForTheRunsEnd) {
    auto r = zrv::test::run_in_child([] {
        start_thread_cleaner();
        for (uint64_t i = 1; i <= 3; i++) {
            std::this_thread::sleep_for(30ms);
            // Handed over to the cleaner by queue_for_cleaning; the test neither deletes it nor
            // touches it afterwards.
            auto* context = new UltraThreadContext;
            context->host_thread = std::thread([] {});
            queue_for_cleaning(context);
            EXPECT_TRUE(wait_until([&] { return thread_cleaner_wakeups() == i; }, 5s));
        }
        std::this_thread::sleep_for(30ms);
        // Checked again after a pause and before the run's end, so a cleaner that wakes on a clock
        // is caught here.
        EXPECT_EQ(thread_cleaner_wakeups(), 3u);
        recomp::end_game_run();
        join_thread_cleaner();
        EXPECT_EQ(thread_cleaner_wakeups(), 4u);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
