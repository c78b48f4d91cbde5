#pragma once
// Reading the conformance sets' files: a case (NAME.zrdp, "ZRDPCASE" version 1: big-endian words,
// the initial RDRAM as segments, the VI registers, the RDP command list) and the gzip files the build
// unpacks the expected results into. Every check throws on a damaged file, so that a test reports it
// rather than reading past the end.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/rdp/rdp.h"

namespace rdp_test::zrdp {

inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The whole of a gzip file's data, or nothing when it is damaged.
inline std::vector<uint8_t> gunzip(const std::vector<uint8_t>& packed) {
    std::vector<uint8_t> out;
    z_stream zs{};
    if (packed.empty() || inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return out;
    zs.next_in = const_cast<Bytef*>(packed.data());
    zs.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        out.resize(out.size() + (1u << 20));
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        status = inflate(&zs, Z_NO_FLUSH);
    }
    out.resize(status == Z_STREAM_END ? zs.total_out : 0);
    inflateEnd(&zs);
    return out;
}

inline uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}

inline void need(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// `count` pieces of memory from `at` on, each an address, a length and its bytes, copied into
// `memory`; returns where they end.
inline size_t copy_pieces(const std::vector<uint8_t>& d, size_t at, uint32_t count, std::vector<uint8_t>& memory,
                          const std::string& what) {
    for (uint32_t i = 0; i < count; ++i) {
        need(at + 8 <= d.size(), what);
        const uint32_t addr = be32(d, at), length = be32(d, at + 4);
        at += 8;
        need(length <= d.size() - at && addr <= memory.size() && length <= memory.size() - addr, what);
        std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(at), length, memory.begin() + addr);
        at += length;
    }
    return at;
}

// A case: its initial RDRAM in console byte order, its commands as 32-bit words in pairs, and its VI
// registers when the case holds them (flags bit 0).
struct Case {
    uint32_t rdram_size = 0;
    std::vector<uint8_t> rdram;
    std::vector<uint32_t> words;
    bool has_vi = false;
    uint32_t vi[rdp::kViRegisterCount] = {};
};

constexpr size_t kViRegistersAt = 28, kSegmentsAt = 84;
constexpr uint32_t kFlagViRegisters = 1;

inline Case read_case(const std::filesystem::path& file, const std::string& name) {
    const std::vector<uint8_t> d = read_file(file);
    need(d.size() >= kSegmentsAt && std::equal(d.begin(), d.begin() + 8, "ZRDPCASE") && be32(d, 8) == 1,
         name + ": not a case");
    Case c;
    c.has_vi = (be32(d, 12) & kFlagViRegisters) != 0;
    for (unsigned r = 0; r < rdp::kViRegisterCount; ++r) c.vi[r] = be32(d, kViRegistersAt + r * 4);
    c.rdram_size = be32(d, 16);
    need(c.rdram_size % 8 == 0 && c.rdram_size <= (64u << 20), name + ": RDRAM size");
    c.rdram.assign(c.rdram_size, 0);
    const uint32_t commands = be32(d, 24);
    size_t at = copy_pieces(d, kSegmentsAt, be32(d, 20), c.rdram, name + ": segment");
    need(d.size() - at == uint64_t{commands} * 8, name + ": command list size");
    for (; at < d.size(); at += 4) c.words.push_back(be32(d, at));
    return c;
}

// The names of the cases in `folder` (its NAME.zrdp files), sorted.
inline std::vector<std::string> case_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder, error))
        if (e.path().extension() == ".zrdp") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The command's length in 64-bit words, from its id.
inline size_t command_length(uint32_t first_word) {
    const uint32_t id = (first_word >> 24) & 0x3F;
    if (id >= 0x08 && id <= 0x0F) return 4 + (id & 4 ? 8 : 0) + (id & 2 ? 8 : 0) + (id & 1 ? 2 : 0);
    return id == 0x24 || id == 0x25 ? 2 : 1;
}

// Game memory as the kit holds it (32-bit words in host order) for the case's RDRAM, and each
// halfword's hidden bits as the console starts them: 3 when its bit 0 is set, else 0.
// The words go into `words`, whose room a caller may keep from case to case.
inline void host_words(const Case& c, std::vector<uint32_t>& words) {
    words.resize(c.rdram_size / 4);
    for (size_t i = 0; i < words.size(); ++i) words[i] = be32(c.rdram, i * 4);
}
inline std::vector<uint32_t> host_words(const Case& c) {
    std::vector<uint32_t> words;
    host_words(c, words);
    return words;
}
// The hidden bits as the kit holds them, four halfwords a byte.
inline std::vector<uint8_t> initial_hidden_bits(const Case& c) {
    std::vector<uint8_t> hidden(c.rdram_size / 8);
    for (uint32_t h = 0; h < c.rdram_size / 2; ++h)
        if (c.rdram[h * 2 + 1] & 1) hidden[h >> 2] |= static_cast<uint8_t>(3u << ((h & 3) * 2));
    return hidden;
}
// Into the processor's own storage, which its drawing points into.
inline void set_hidden_bits(rdp::CommandProcessor& cp, const std::vector<uint8_t>& bits) {
    const std::span<uint8_t> hidden = cp.hidden_rdram_in_place();
    std::copy_n(bits.begin(), std::min(bits.size(), hidden.size()), hidden.begin());
}
inline void set_initial_hidden_bits(const Case& c, rdp::CommandProcessor& cp) { set_hidden_bits(cp, initial_hidden_bits(c)); }

// Queues the case's command list, a whole command at a time, and waits until it is drawn.
inline void run_commands(const Case& c, rdp::CommandProcessor& cp) {
    for (size_t i = 0; i < c.words.size();) {
        const size_t n = std::min(command_length(c.words[i]) * 2, c.words.size() - i);
        cp.enqueue_command(static_cast<unsigned>(n), &c.words[i]);
        i += n;
    }
    const uint64_t end = cp.signal_timeline();
    cp.wait_for_timeline(end);
    cp.wait_for_upscaled(end);
}

}  // namespace rdp_test::zrdp
