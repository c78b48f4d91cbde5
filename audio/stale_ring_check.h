#pragma once
// Detects the AI replaying stretches of the game's output ring that the game had not rewritten: the
// game re-queues the same ring every frame, so a long run of frames equal to what the previous lap
// played at the same index means the game fell behind.
#include <cstdint>
#include <vector>

namespace zrv::audio {

struct StaleRingCheck {
    std::vector<uint32_t> shadow;  // what the previous lap played at each index
    const uint8_t* shadow_base = nullptr;
    uint32_t run = 0;
    uint32_t run_start = 0;
    uint64_t occurrences = 0;
    uint64_t frames = 0;
};

// Runs of fewer frames are ordinary coincidences (held notes, loops in the music).
constexpr uint32_t kStaleRunFrames = 64;

// One consumed frame: `word` at `position` of the buffer at `base` holding `frames` frames.
void check_stale_frame(StaleRingCheck& check, const uint8_t* base, uint32_t frames, uint32_t position,
                       uint32_t word, int left, int right, uint32_t ai_rate);

}  // namespace zrv::audio
