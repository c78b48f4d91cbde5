// The SP and DP registers as the microcode reads and writes them.
#include <chrono>
#include <thread>

#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_stats.h"
#include "shell/os_overrides.h"

namespace zrv::rsp {

DpcRegisters dpc;

namespace {

// The microcode polls registers in tight loops; past these repeat counts of one value the thread
// first yields, then sleeps, so a wait for another thread does not burn a core. Its checks between
// commands are no polls: they read through rsp_check_sp_status, which never counts.
constexpr uint32_t kSpinYieldAfter = 200;
constexpr uint32_t kSpinSleepAfter = 20000;
constexpr uint32_t kSpinSleepUs = 200;

void real_yield() { std::this_thread::yield(); }
void real_sleep_us(uint32_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

RspWaits waits{real_yield, real_sleep_us};

struct SpinDetector {
    uint32_t last = 0xFFFFFFFFu;
    uint32_t repeats = 0;
};
thread_local SpinDetector spin;

uint32_t spin_detected(uint32_t value) {
    if (value != spin.last) {
        spin.last = value;
        spin.repeats = 0;
        return value;
    }
    spin.repeats++;
    if (spin.repeats > kSpinSleepAfter) waits.sleep_us(kSpinSleepUs);
    else if (spin.repeats > kSpinYieldAfter) waits.yield();
    return value;
}

// SP_STATUS write bits: (clear bit, set bit, status bit); a clear-only row has set bit 0.
struct StatusWriteBit {
    uint8_t clear, set, status;
};
constexpr StatusWriteBit kStatusWriteBits[] = {
    {0, 1, 0}, {2, 0, 1}, {7, 8, 6}, {9, 10, 7}, {11, 12, 8}, {13, 14, 9},
    {15, 16, 10}, {17, 18, 11}, {19, 20, 12}, {21, 22, 13}, {23, 24, 14},
};
constexpr uint32_t kStatusWriteInterrupt = 1u << 4;

void write_sp_status(uint32_t value) {
    uint32_t clear = 0;
    uint32_t set = 0;
    for (const StatusWriteBit& b : kStatusWriteBits) {
        if (value & (1u << b.clear)) clear |= 1u << b.status;
        if (b.set != 0 && (value & (1u << b.set))) set |= 1u << b.status;
    }
    sp_status.fetch_and(~clear);
    sp_status.fetch_or(set);
    reset_spin_detector();
    if (!(value & kStatusWriteInterrupt)) return;
    rsp_stats.sp_interrupts.fetch_add(1, std::memory_order_relaxed);
    const uint32_t status = sp_status.fetch_and(~kSpStatusSig3);
    if (status & (kSpStatusSig1 | kSpStatusSig2)) {
        zrv::shell::send_sp_event();
    } else {
        rsp_stats.sp_breaks_delivered.fetch_add(1, std::memory_order_relaxed);
        zrv::shell::send_sp_break_event();
    }
}

}  // namespace

void set_rsp_waits(const RspWaits& w) {
    waits.yield = w.yield ? w.yield : real_yield;
    waits.sleep_us = w.sleep_us ? w.sleep_us : real_sleep_us;
}

void reset_spin_detector() { spin = SpinDetector{}; }

uint32_t rsp_check_sp_status() { return sp_status.load(); }

uint32_t rsp_read_cop0(uint8_t*, uint32_t reg) {
    switch (reg) {
    case kCop0SpStatus:
        return spin_detected(sp_status.load());
    case kCop0DpcStart:
        return dpc.start.load();
    case kCop0DpcEnd:
        return dpc.end.load();
    case kCop0DpcCurrent:
        return spin_detected(dpc.current.load());
    case kCop0DpcStatus:
        return spin_detected(kDpcStatusCbufReady | (dpc.xbus.load() & 1u) |
                             (dpc.start_pending.load() ? kDpcStatusStartValid : 0u));
    case kCop0DpcClock:
        return dpc.clock.fetch_add(1) + 1;
    default:
        return 0;  // DMA registers, busy and full bits, the semaphore: nothing is ever in flight
    }
}

void rsp_write_cop0(uint8_t* rdram, uint32_t reg, uint32_t value) {
    switch (reg) {
    case kCop0SpStatus:
        write_sp_status(value);
        break;
    case kCop0DpcStart:
        dpc.start.store(value & 0xFFFFF8);
        dpc.start_pending.store(1);
        break;
    case kCop0DpcEnd:
        dpc.end.store(value & 0xFFFFF8);
        if (dpc.start_pending.exchange(0)) dpc.current.store(dpc.start.load());
        forward_rdp_commands(rdram);
        break;
    case kCop0DpcStatus:
        if (value & 1u) dpc.xbus.store(0);
        if (value & 2u) dpc.xbus.store(1);
        break;
    default:
        break;
    }
}

}  // namespace zrv::rsp
