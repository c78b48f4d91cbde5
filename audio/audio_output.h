#pragma once
// What the rest of the system calls of the sound output.
#include <cstdint>
#include <optional>
#include <string>

namespace zrv::audio {

// The AI sample rate in Hz (0 is taken as 32,000); the runtime's set_frequency callback.
void audio_set_frequency(uint32_t rate);

// Starts the output; arms the WAV capture when a file is named; with `play` false nothing reaches the
// device.
void audio_output_init(const std::optional<std::string>& utf8_wav_file, bool play);
// Stops the output, prints the "[audio]" statistics and writes the WAV capture when one was armed.
void audio_output_shutdown();

}  // namespace zrv::audio
