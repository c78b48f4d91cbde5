// The kernel boots on the runtime's threads and events: zeroed memory, the kernel threads with their
// priorities, each relay waiting for its event, and the frame and snapshot rates of the 30 Hz and
// 60 Hz modes. Each case in a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "game/kernel/controller_thread.h"
#include "game/kernel/kernel_layout.h"
#include "n64os/src/message_queue.h"
#include "n64os/src/thread_record.h"
#include "recomp/rsp/rsp_host.h"
#include "shell/options.h"
#include "tests/game/kernel_boot_harness.h"
#include "tests/kit/child_process.h"

using namespace zrv::game::kernel_layout;
using zrv::test::boot_kernel;
using zrv::test::KernelBootOptions;

namespace {

constexpr uint32_t kSeed = 0xA5A5A5A5u;

// The kernel thread blocked in a receive on `queue`: its record names the queue's receiver list.
bool waits_on(uint8_t* rdram, const KernelThread& t, uint32_t queue) {
    return n64os::ThreadRecord(rdram, t.record).queue() == n64os::MesgQueueRecord(rdram, queue).receivers();
}

}  // namespace

TEST(KernelBoot, ZeroesItsMemoryAndStartsTheKernelThreadsBlockedInTheirReceives) {
    auto r = zrv::test::run_in_child([] {
        // Memory in and around the zeroed area holds a pattern before the entry runs. The boot goes on
        // into the menus, whose frames the game's microcode runs.
        zrv::shell::lle_enabled = 1;
        KernelBootOptions options;
        options.microcode = zrv::rsp::zrv_ucode_entry;
        options.before_entry = [](uint8_t* rdram) {
            for (uint32_t a = kBssStart - 0x20; a < kBssEnd + 0x20; a += 4) recomp::store_u32(rdram, a, kSeed);
        };
        uint8_t* rdram = boot_kernel(options);
        // Every relay has blocked in its first receive once the retraces have started to arrive.
        if (!zrv::test::wait_for([&] { return recomp::load_u32(rdram, kViFrameCount) >= 10; }, 10.0)) return 10;
        const struct {
            KernelThread thread;
            int32_t priority;
        } expected[] = {
            {kIdleThread, 0},         {kMainThread, 10},      {kFaultThread, 50},     {kSpEventThread, 60},
            {kDpEventThread, 60},     {kDmaDoneThread, 60},   {kViRetraceThread, 127}, {kPrenmiThread, 120},
        };
        int failures = 0;
        for (const auto& e : expected) {
            const n64os::ThreadRecord t(rdram, e.thread.record);
            if (t.id() != e.thread.id || t.priority() != e.priority || t.context() == nullptr) {
                std::printf("thread %d: id %d priority %d\n", e.thread.id, t.id(), t.priority());
                failures++;
            }
        }
        const struct {
            KernelThread thread;
            uint32_t queue;
        } relays[] = {
            {kSpEventThread, kSpEventQueue.record}, {kDpEventThread, kDpEventQueue.record},
            {kDmaDoneThread, kDmaReplyQueue.record},       {kViRetraceThread, kViEventQueue.record},
            {kPrenmiThread, kPrenmiQueue.record},
        };
        // The menus' frames keep the relays busy, so a relay may be passing an event on at any one
        // look: each is watched until it is seen back in its receive.
        for (const auto& relay : relays) {
            if (!zrv::test::wait_for([&] { return waits_on(rdram, relay.thread, relay.queue); }, 5.0)) {
                std::printf("relay %d is not in its receive\n", relay.thread.id);
                failures++;
            }
        }
        if (recomp::load_u32(rdram, kResetPending) != 0) failures++;
        // Neither end of the zeroed area is used by the boot; the words just outside keep the pattern.
        const uint32_t untouched[] = {kBssStart, kBssStart + 0x1C, kBssEnd - 0x30, kBssEnd - 4};
        for (uint32_t a : untouched) {
            if (recomp::load_u32(rdram, a) != 0) {
                std::printf("0x%08X not zeroed\n", a);
                failures++;
            }
        }
        for (uint32_t a : {kBssStart - 4, kBssEnd}) {
            if (recomp::load_u32(rdram, a) != kSeed) {
                std::printf("0x%08X outside the area was zeroed\n", a);
                failures++;
            }
        }
        return failures;
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

namespace {

struct RateCase {
    const char* name;
    bool fps60;
    uint32_t extra_ticks;
    double frames_per_s;
    double snapshots_per_s;
};

// Front end (no extra tick) and race (one extra tick), with and without 60 Hz racing: with it the
// controller thread drops the extra tick outside demo playback.
const RateCase kRateCases[] = {
    {"30 Hz, front end", false, 0, 30.0, 60.0},
    {"30 Hz, race", false, 1, 30.0, 30.0},
    {"60 Hz, race", true, 1, 60.0, 60.0},
};

bool near(double measured, double expected) { return measured > expected * 0.8 && measured < expected * 1.2; }

}  // namespace

TEST(KernelBoot, FramesAndSnapshotsFollowTheRetraceAtTheRatesOfTheMode) {
    for (const RateCase& c : kRateCases) {
        auto r = zrv::test::run_in_child([c] {
            KernelBootOptions options;
            options.fps60 = c.fps60;
            options.drive_frames = true;
            options.extra_ticks = c.extra_ticks;
            uint8_t* rdram = boot_kernel(options);
            if (rdram == nullptr) return 11;
            if (!zrv::test::wait_for([] { return zrv::test::frames_ended.load() >= 5; }, 10.0)) return 10;
            // Counted per retrace the game saw, not per wall-clock second: a loaded machine slows the
            // retraces and everything that follows them alike.
            const uint64_t frames0 = zrv::test::frames_ended.load();
            const uint64_t snapshots0 = zrv::test::snapshots_published.load();
            const uint32_t retraces0 = recomp::load_u32(rdram, zrv::game::kernel_layout::kViFrameCount);
            const auto retraces = [&] { return recomp::load_u32(rdram, zrv::game::kernel_layout::kViFrameCount) - retraces0; };
            if (!zrv::test::wait_for([&] { return retraces() >= 150; }, 60.0)) return 12;
            const uint64_t frames_n = zrv::test::frames_ended.load() - frames0;
            const uint64_t snapshots_n = zrv::test::snapshots_published.load() - snapshots0;
            const double per_60 = 60.0 / static_cast<double>(retraces());
            const double frames = static_cast<double>(frames_n) * per_60;
            const double snapshots = static_cast<double>(snapshots_n) * per_60;
            std::printf("frames %.1f, snapshots %.1f per 60 retraces\n", frames, snapshots);
            std::fflush(stdout);
            return near(frames, c.frames_per_s) && near(snapshots, c.snapshots_per_s) ? 0 : 1;
        });
        std::printf("%s: %s", c.name, r.output.c_str());
        std::fflush(stdout);
        EXPECT_FALSE(r.timed_out) << c.name;
        EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.output;
    }
}
