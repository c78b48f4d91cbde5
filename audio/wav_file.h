#pragma once
// The capture of the AI stream as a 16-bit stereo PCM WAV file at the AI rate.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zrv::audio {

// The RIFF size field is 32 bits: a capture stops growing before its data would overflow it.
bool capture_has_room(size_t samples);

// The whole file: 44-byte header, then the samples (left, right per frame), little-endian.
std::vector<uint8_t> wav_file_bytes(const std::vector<int16_t>& samples, uint32_t rate);

// Writes the file at a UTF-8 path and logs the outcome under "[audio]".
void write_wav_capture(const std::string& utf8_path, const std::vector<int16_t>& samples, uint32_t rate);

}  // namespace zrv::audio
