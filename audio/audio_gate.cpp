// The 30 Hz audio pump of 60 Hz play: the game's sound driver was written for one pump run per 30 Hz
// frame, so at 60 Hz every second call is skipped, but never two in a row and never after a gap.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "audio/ai_interface.h"
#include "audio/audio_gate_counts.h"
#include "n64os/src/host/host_os.h"
#include "shell/host_counters.h"

namespace zrv::audio {

namespace {

constexpr int kSlots = 2;
constexpr uint64_t kNeverCalled = ~0ull;

struct GateSlot {
    uint64_t last_vi = kNeverCalled;  // game thread only
    uint8_t skipped_last = 0;         // game thread only
    // Read by the end-of-run report from another thread.
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> skips{0};
};

GateSlot gate_slots[kSlots];

bool gate_off() {
    static std::once_flag once;
    static bool off = false;
    std::call_once(once, [] { off = n64os::host::has_env("ZRV_NO_AUDIO_GATE"); });
    return off;
}

}  // namespace

int audio_gate(int slot) {
    if (gate_off()) return 0;
    GateSlot& g = gate_slots[slot];
    const uint64_t vi = zrv::shell::vi_count();
    const uint64_t last = g.last_vi;
    g.last_vi = vi;
    g.calls.fetch_add(1, std::memory_order_relaxed);
    if (vi - last >= 2 || last == kNeverCalled || g.skipped_last == 1) {
        g.skipped_last = 0;
        return 0;
    }
    g.skipped_last = 1;
    g.skips.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

GateCounts audio_gate_counts(int slot) {
    const GateSlot& g = gate_slots[slot];
    return {g.calls.load(std::memory_order_relaxed), g.skips.load(std::memory_order_relaxed)};
}

void audio_gate_reset() {
    for (GateSlot& g : gate_slots) {
        g.last_vi = kNeverCalled;
        g.skipped_last = 0;
        g.calls.store(0, std::memory_order_relaxed);
        g.skips.store(0, std::memory_order_relaxed);
    }
}

}  // namespace zrv::audio
