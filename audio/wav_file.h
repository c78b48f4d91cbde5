#pragma once
// The capture of the AI stream as a 16-bit stereo PCM WAV file at the AI rate.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zrv::audio {

// The RIFF size field is 32 bits: a capture stops growing before its data would overflow it.
bool capture_has_room(size_t samples);

// The file is this header, then the samples (left, right per frame), all little-endian.
constexpr size_t kWavHeaderBytes = 44;
std::array<uint8_t, kWavHeaderBytes> wav_header(uint32_t data_bytes, uint32_t rate);

// Writes the file at a UTF-8 path, the samples straight from the capture, and logs the outcome under
// "[audio]".
void write_wav_capture(const std::string& utf8_path, const std::vector<int16_t>& samples, uint32_t rate);

}  // namespace zrv::audio
