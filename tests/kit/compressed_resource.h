#pragma once
// Compressed resources as the game stores them in its cartridge image, made from test data: a header of
// two big-endian words (total size with the header, unpacked size), then per chunk a big-endian size
// word n, n bytes of one zlib stream and a pad byte when n is odd. Each chunk's size word sits at an
// even cartridge offset.
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zrv::test {

struct CompressedResource {
    std::vector<uint8_t> bytes;     // to place at `offset` in the cartridge image
    std::vector<uint8_t> unpacked;  // what the loader must produce
    std::vector<uint32_t> chunk_sizes;
};

inline std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

inline void put_be32(std::vector<uint8_t>& v, size_t at, uint32_t w) {
    v[at] = static_cast<uint8_t>(w >> 24);
    v[at + 1] = static_cast<uint8_t>(w >> 16);
    v[at + 2] = static_cast<uint8_t>(w >> 8);
    v[at + 3] = static_cast<uint8_t>(w);
}

// Pieces of at most 16,000 bytes each; `offset` is where the resource will lie in the cartridge.
inline CompressedResource make_compressed_resource(const std::vector<std::vector<uint8_t>>& pieces, uint32_t offset,
                                                   int level = 6) {
    CompressedResource r;
    r.bytes.resize(8);
    if ((offset + 8) & 1) r.bytes.push_back(0);  // the loader moves an odd position up before a size word
    uint32_t chunk_total = 0;
    for (const auto& piece : pieces) {
        const std::vector<uint8_t> z = zlib_compress(piece, level);
        const size_t at = r.bytes.size();
        r.bytes.resize(at + 4);
        put_be32(r.bytes, at, static_cast<uint32_t>(z.size()));
        r.bytes.insert(r.bytes.end(), z.begin(), z.end());
        if (z.size() & 1) r.bytes.push_back(0xA5);
        chunk_total += static_cast<uint32_t>((z.size() + 5) & ~size_t{1});
        r.chunk_sizes.push_back(static_cast<uint32_t>(z.size()));
        r.unpacked.insert(r.unpacked.end(), piece.begin(), piece.end());
    }
    put_be32(r.bytes, 0, chunk_total + 8);
    put_be32(r.bytes, 4, static_cast<uint32_t>(r.unpacked.size()));
    return r;
}

// A piece of `size` bytes of mildly compressible data from a seed; `seed` is raised until the piece
// compresses to an odd size when `odd` is set.
inline std::vector<uint8_t> make_piece(size_t size, uint32_t& seed, bool odd, int level = 6) {
    for (;;) {
        std::vector<uint8_t> piece(size);
        uint32_t x = seed * 2654435761u + 1;
        for (auto& b : piece) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>((x >> 16) % 23 + 'a');
        }
        if (!odd || (zlib_compress(piece, level).size() & 1)) return piece;
        seed++;
    }
}

}  // namespace zrv::test
