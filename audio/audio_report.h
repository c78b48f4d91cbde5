#pragma once
// The four "[audio]" lines printed when a run ends.
#include <cstdint>

#include "audio/ai_state.h"

namespace zrv::audio {

struct OutputCounts {
    uint64_t silent_frames = 0;
    uint64_t device_starved = 0;
    bool use_sinc = true;
};

// AI mutex held.
void print_audio_report(const AiState& ai, const OutputCounts& output);

}  // namespace zrv::audio
