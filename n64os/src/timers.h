#pragma once
// The console's one-shot and periodic timers, run by the Timer Thread: it keeps the armed timers in
// firing order and sleeps until the first is due or a new request arrives, then posts the timer's
// message through the external queue.
#include <cstdint>

#include "common/game_memory.h"

namespace n64os {

// OSTimer (game offsets). The runtime keeps `interval` and `value` as whole 64-bit integers in host
// byte order; game code never reads them.
struct OSTimerLayout {
    static constexpr uint32_t next = 0x00;
    static constexpr uint32_t prev = 0x04;
    static constexpr uint32_t interval = 0x08;  // period in ticks; 0 for a one-shot timer
    static constexpr uint32_t value = 0x10;     // absolute due time (console count)
    static constexpr uint32_t mq = 0x18;
    static constexpr uint32_t msg = 0x1C;
};

class OSTimerRecord {
public:
    OSTimerRecord(uint8_t* rdram, uint32_t addr) : rdram_(rdram), addr_(addr) {}
    uint64_t interval() const { return recomp::load_u64_host_order(rdram_, addr_ + OSTimerLayout::interval); }
    void set_interval(uint64_t v) const { recomp::store_u64_host_order(rdram_, addr_ + OSTimerLayout::interval, v); }
    uint64_t value() const { return recomp::load_u64_host_order(rdram_, addr_ + OSTimerLayout::value); }
    void set_value(uint64_t v) const { recomp::store_u64_host_order(rdram_, addr_ + OSTimerLayout::value, v); }
    uint32_t mq() const { return recomp::load_u32(rdram_, addr_ + OSTimerLayout::mq); }
    void set_mq(uint32_t v) const { recomp::store_u32(rdram_, addr_ + OSTimerLayout::mq, v); }
    uint32_t msg() const { return recomp::load_u32(rdram_, addr_ + OSTimerLayout::msg); }
    void set_msg(uint32_t v) const { recomp::store_u32(rdram_, addr_ + OSTimerLayout::msg, v); }

private:
    uint8_t* rdram_;
    uint32_t addr_;
};

// Arms the timer: due after `countdown` ticks (or `interval` when countdown is 0), then every
// `interval` ticks unless that is 0. Returns 0.
int32_t osSetTimer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg);

// Starts the Timer Thread (detached; it lives as long as the process).
void init_timers(uint8_t* rdram);

}  // namespace n64os
