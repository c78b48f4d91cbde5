#include "audio/wav_file.h"

#include <cstdio>

#include "n64os/src/host/host_os.h"

namespace zrv::audio {

namespace {

constexpr size_t kHeaderBytes = 44;
constexpr uint64_t kRiffSizeLimit = 0xFFFFFFFFull;

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put_tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool capture_has_room(size_t samples) {
    // One more frame (two samples) must still leave "data_bytes + 36" within 32 bits.
    return (static_cast<uint64_t>(samples) + 2) * 2 + 36 <= kRiffSizeLimit;
}

std::vector<uint8_t> wav_file_bytes(const std::vector<int16_t>& samples, uint32_t rate) {
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2) & ~1u;
    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes + data_bytes);
    put_tag(out, "RIFF");
    put32(out, data_bytes + 36);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 2);  // channels
    put32(out, rate);
    put32(out, rate * 4);
    put16(out, 4);   // bytes per frame
    put16(out, 16);  // bits per sample
    put_tag(out, "data");
    put32(out, data_bytes);
    for (size_t i = 0; i < data_bytes / 2; ++i) put16(out, static_cast<uint16_t>(samples[i]));
    return out;
}

void write_wav_capture(const std::string& utf8_path, const std::vector<int16_t>& samples, uint32_t rate) {
    std::FILE* f = n64os::host::open_file(utf8_path, "wb");
    if (!f) {
        std::printf("[audio] nao consegui abrir %s\n", utf8_path.c_str());
        std::fflush(stdout);
        return;
    }
    const std::vector<uint8_t> bytes = wav_file_bytes(samples, rate);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        // A full disk must not pass for a finished capture.
        std::printf("[audio] nao consegui gravar %s\n", utf8_path.c_str());
    } else {
        std::printf("[audio] WAV gravado em %s (%zu quadros, %u Hz)\n", utf8_path.c_str(), samples.size() / 2, rate);
    }
    std::fflush(stdout);
}

}  // namespace zrv::audio
