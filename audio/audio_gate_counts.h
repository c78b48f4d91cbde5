#pragma once
// What the end-of-run report reads of the audio gate.
#include <cstdint>

namespace zrv::audio {

struct GateCounts {
    uint64_t calls = 0;
    uint64_t skips = 0;
};
GateCounts audio_gate_counts(int slot);
// Forgets every call: the state of a process that has not called the gate yet.
void audio_gate_reset();

}  // namespace zrv::audio
