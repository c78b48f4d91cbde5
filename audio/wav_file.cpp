#include "audio/wav_file.h"

#include <algorithm>
#include <cstdio>

#include "n64os/src/host/host_os.h"

namespace zrv::audio {

namespace {

constexpr uint64_t kRiffSizeLimit = 0xFFFFFFFFull;
// Samples converted and written at a time: the capture goes to the file without a copy of its own.
constexpr size_t kChunkSamples = 16384;
constexpr long kRiffSizeAt = 4;
constexpr long kDataSizeAt = 40;

void put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

bool write_u32_at(std::FILE* f, long offset, uint32_t v) {
    uint8_t bytes[4];
    put32(bytes, v);
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, f) == 4;
}

// The samples little-endian, a chunk at a time; the bytes that reached the file.
uint64_t write_samples(std::FILE* f, const std::vector<int16_t>& samples, size_t count) {
    uint8_t chunk[kChunkSamples * 2];
    uint64_t written = 0;
    for (size_t from = 0; from < count; from += kChunkSamples) {
        const size_t n = std::min(kChunkSamples, count - from);
        for (size_t i = 0; i < n; ++i) put16(chunk + 2 * i, static_cast<uint16_t>(samples[from + i]));
        const size_t done = std::fwrite(chunk, 1, 2 * n, f);
        written += done;
        if (done != 2 * n) break;
    }
    return written;
}

}  // namespace

bool capture_has_room(size_t samples) {
    // One more frame (two samples) must still leave "data_bytes + 36" within 32 bits.
    return (static_cast<uint64_t>(samples) + 2) * 2 + 36 <= kRiffSizeLimit;
}

std::array<uint8_t, kWavHeaderBytes> wav_header(uint32_t data_bytes, uint32_t rate) {
    std::array<uint8_t, kWavHeaderBytes> h{};
    const auto tag = [&](size_t at, const char* t) { std::copy(t, t + 4, h.begin() + static_cast<std::ptrdiff_t>(at)); };
    tag(0, "RIFF");
    put32(&h[4], data_bytes + 36);
    tag(8, "WAVE");
    tag(12, "fmt ");
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], 2);  // channels
    put32(&h[24], rate);
    put32(&h[28], rate * 4);
    put16(&h[32], 4);   // bytes per frame
    put16(&h[34], 16);  // bits per sample
    tag(36, "data");
    put32(&h[40], data_bytes);
    return h;
}

void write_wav_capture(const std::string& utf8_path, const std::vector<int16_t>& samples, uint32_t rate) {
    std::FILE* f = n64os::host::open_file(utf8_path, "wb");
    if (!f) {
        std::printf("[audio] nao consegui abrir %s\n", utf8_path.c_str());
        std::fflush(stdout);
        return;
    }
    // The header first with empty sizes, the samples straight from the capture, then the sizes of
    // what was written: a file cut short by the disk is still a valid WAV of what it holds.
    // The capture stops growing before its size would pass 32 bits (capture_has_room).
    const size_t count = samples.size();
    const std::array<uint8_t, kWavHeaderBytes> header = wav_header(0, rate);
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    const uint64_t data = ok ? write_samples(f, samples, count) : 0;
    ok = ok && data == uint64_t{count} * 2;
    const auto data_bytes = static_cast<uint32_t>(data & ~uint64_t{1});
    ok = write_u32_at(f, kRiffSizeAt, data_bytes + 36) && ok;
    ok = write_u32_at(f, kDataSizeAt, data_bytes) && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        // A full disk must not pass for a finished capture.
        std::printf("[audio] nao consegui gravar %s\n", utf8_path.c_str());
    } else {
        std::printf("[audio] WAV gravado em %s (%zu quadros, %u Hz)\n", utf8_path.c_str(), samples.size() / 2, rate);
    }
    std::fflush(stdout);
}

}  // namespace zrv::audio
