#pragma once
// What the rest of the system calls of the sound output.
#include <cstdint>

namespace zrv::audio {

// The AI sample rate in Hz (0 is taken as 32,000); the runtime's set_frequency callback.
void audio_set_frequency(uint32_t rate);

}  // namespace zrv::audio
