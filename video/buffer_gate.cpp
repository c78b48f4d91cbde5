/*
 * Holds a command list back until the pending scan-outs of the buffers it will draw into are done.
 * hold_at_buffer_gate collects the list's colour images, then looks for them in origin_history; a
 * match has its queued scan-out run at once, waits for one to arrive, or is dropped when time runs
 * out. The history and the work queue are shared under rdp_mutex.
 */
#include "video/buffer_gate.h"

#include <algorithm>
#include <cstdio>

#include "video/rdp_thread.h"
#include "video/rdp_work_queue.h"
#include "video/vi_scanout.h"

namespace zrv::video {

namespace {

constexpr uint32_t kOpSetColorImage = 0x3F;
constexpr size_t kMaxTargets = 8;
constexpr uint64_t kGateLimitNs = 30'000'000;
constexpr std::chrono::milliseconds kGateStep{2};
constexpr uint64_t kTimeoutsBeforeOff = 40;

void wait_on_queue(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit) {
    rdp_work_cv.wait_for(lock, limit);
}
GateWait gate_wait = wait_on_queue;


std::vector<uint32_t> colour_image_targets(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> targets;
    for (size_t i = 0; i < words.size() && targets.size() < kMaxTargets;) {
        const uint32_t n = words[i];
        // A record is a count followed by that many words; one that claims more than is left ends
        // the walk.
        if (n > words.size() - i - 1) break;
        if (n >= 2 && ((words[i + 1] >> 24) & 0x3F) == kOpSetColorImage) targets.push_back(words[i + 2] & 0xFFFFFF);
        i += 1 + n;
    }
    return targets;
}

}  // namespace

GateCounters& gate_counters() {
    static GateCounters& c = *new GateCounters;
    return c;
}

void reset_gate_counters() {
    GateCounters& c = gate_counters();
    c.gate_holds.store(0);
    c.early_scanouts.store(0);
    c.gate_timeouts.store(0);
}

void set_gate_wait(GateWait wait) { gate_wait = wait ? wait : wait_on_queue; }

void hold_at_buffer_gate(const std::vector<uint32_t>& words) {
    const std::vector<uint32_t> targets = colour_image_targets(words);
    if (targets.empty()) return;
    GateCounters& c = gate_counters();
    const uint64_t t_gate = rdp_now_ns();
    bool held = false;
    std::unique_lock<std::mutex> lock(rdp_mutex);
    while (!origin_history.empty()) {
        auto pending = std::find_if(origin_history.rbegin(), origin_history.rend(), [&](uint32_t o) {
            return std::find(targets.begin(), targets.end(), o) != targets.end();
        });
        if (pending == origin_history.rend()) break;
        const uint32_t f = *pending;
        held = true;
        auto scanout = std::find_if(rdp_work_queue.begin(), rdp_work_queue.end(), [&](const RdpWorkItem& item) {
            return item.kind == kWorkScanout && origin_shows(item.vi_regs.origin, f);
        });
        if (scanout != rdp_work_queue.end()) {
            RdpWorkItem item = std::move(*scanout);
            rdp_work_queue.erase(scanout);
            // Unlocked for the scan-out, since forget_scanned_origin takes the same non-recursive
            // mutex; the queue and history may change meanwhile, so the loop searches again.
            lock.unlock();
            vi_scanout(item);
            lock.lock();
            c.early_scanouts.fetch_add(1);
            continue;
        }
        // The clock started before the first search, so the 30 ms cover the whole list, not each
        // buffer.
        if (rdp_now_ns() - t_gate <= kGateLimitNs) {
            gate_wait(lock, kGateStep);
            continue;
        }
        origin_history.erase(std::find(origin_history.begin(), origin_history.end(), f));
        // fetch_add returns the count before this one, so the 41st timeout switches the gate off;
        // exchange lets the line print only if it was still on.
        if (c.gate_timeouts.fetch_add(1) >= kTimeoutsBeforeOff && buffer_gate_on.exchange(false)) {
            std::printf("[rdp-vk] portao de buffer DESLIGADO (scanouts nao chegam)\n");
        }
    }
    if (held) c.gate_holds.fetch_add(1);
}

void forget_scanned_origin(uint32_t origin) {
    std::lock_guard<std::mutex> lock(rdp_mutex);
    // A scan-out from 0x100280 clears a pending 0x100000; an origin below the buffer wraps to a
    // huge difference and leaves the entry.
    origin_history.erase(std::remove_if(origin_history.begin(), origin_history.end(),
                                        [&](uint32_t h) { return origin_shows(origin, h); }),
                         origin_history.end());
}

}  // namespace zrv::video
