// Loads into TMEM. Texel rows sit `line` 64-bit words apart from the tile's word `tmem`; on odd
// rows the two 32-bit halves of every 64-bit word are swapped, so that a bilinear fetch of two rows
// reads different banks. A 32-bit texel is split: red and green in the low half, blue and alpha at
// the same place in the high half. So is a YUV texel, a byte a half: its U or V (the pair's U in the
// first texel, V in the second) in the low half, its Y at the same place in the high half, so that a
// row of YUV texels fills half its line. A palette entry is written four times, once per bank, from
// the tile's word on, one entry per 64-bit word. Addresses wrap inside the 4 KB as the RDP wraps them;
// game memory past its end reads as zero.
#include <algorithm>
#include <cstring>

#include "kit/rdp/texel_decode.h"

namespace rdp {
namespace {

uint32_t source_byte(const TextureImage& img, uint64_t offset) {
    return RdramView::mask(static_cast<uint32_t>((img.addr + offset) & 0xFFFFFFFFu));
}

void put_byte(uint8_t* tmem, uint32_t addr, bool odd_row, uint8_t v) {
    tmem[(addr ^ (odd_row ? 4u : 0u)) & (kTmemSize - 1)] = v;
}

// A 32-bit texel at halfword `h` of the low half.
void put_texel32(uint8_t* tmem, uint32_t h, bool odd_row, uint32_t v) {
    h = (h ^ (odd_row ? 2u : 0u)) & 0x3FF;
    tmem[h * 2] = static_cast<uint8_t>(v >> 24);
    tmem[h * 2 + 1] = static_cast<uint8_t>(v >> 16);
    tmem[kTmemHalf + h * 2] = static_cast<uint8_t>(v >> 8);
    tmem[kTmemHalf + h * 2 + 1] = static_cast<uint8_t>(v);
}

// A YUV texel (U or V above Y, as game memory holds it) at byte `b` of the low half.
void put_yuv_texel(uint8_t* tmem, uint32_t b, bool odd_row, uint8_t chroma, uint8_t luma) {
    b = (b ^ (odd_row ? 4u : 0u)) & (kTmemHalf - 1);
    tmem[b] = chroma;
    tmem[kTmemHalf + b] = luma;
}

bool yuv_image(const TextureImage& img) { return img.format == kFmtYuv && img.size == kSize16; }

uint32_t read32(const RdramView& mem, uint32_t a) {
    return (uint32_t{mem.load8(a)} << 24) | (uint32_t{mem.load8(RdramView::mask(a + 1))} << 16) |
           (uint32_t{mem.load8(RdramView::mask(a + 2))} << 8) | mem.load8(RdramView::mask(a + 3));
}

// A 64-bit word of game memory (`from`, on a 32-bit word) to TMEM byte `dst` (on a 64-bit word):
// game memory holds each 32-bit word in host order and TMEM in the console's, so the word reversed
// whole lands with its two halves swapped, which is an odd row's order; an even row's swaps them back.
[[gnu::always_inline]] inline void put_word(uint8_t* tmem, uint32_t dst, bool odd_row, const uint8_t* from) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    word = __builtin_bswap64(word);
    if (!odd_row) word = word << 32 | word >> 32;
    std::memcpy(tmem + (dst & (kTmemSize - 1)), &word, 8);
}

// Whether the image's bytes [src, src + bytes) lie whole in game memory, short of the 16 MB wrap,
// so that they are read straight from the view.
bool source_fits(const RdramView& mem, const TextureImage& img, uint64_t src, uint32_t bytes) {
    const uint64_t start = img.addr + src;
    return start + bytes <= uint64_t{RdramView::mask(~0u)} + 1 && mem.fits(static_cast<uint32_t>(start), bytes);
}

// `bytes` bytes of the image from offset `src` to TMEM byte `dst` on. A row that lies whole in
// game memory, short of the 16 MB wrap, is read straight from the view rather than each byte
// through the address mask and the view's bounds.
void load_row_bytes(const RdramView& mem, const TextureImage& img, uint64_t src, uint32_t bytes, uint8_t* tmem,
                    uint32_t dst, bool odd_row) {
    const uint64_t start = img.addr + src;
    if (source_fits(mem, img, src, bytes)) {
        const uint8_t* row = mem.base;
        uint32_t b = 0;
        // Both ends on a 64-bit word: a word moves at once.
        // (The row's parity chosen once, outside the loop.)
        auto put_words = [&](bool odd) {
            for (; b + 8 <= bytes; b += 8) put_word(tmem, dst + b, odd, row + start + b);
        };
        if (((start | dst) & 7) == 0) odd_row ? put_words(true) : put_words(false);
        // Both ends on a 32-bit word: the odd rows' swap moves whole words, so a word moves at once,
        // byte-swapped.
        if (((start | dst) & 3) == 0) {
            const uint32_t swap = odd_row ? 4u : 0u;
            for (; b + 4 <= bytes; b += 4) {
                uint32_t word;
                std::memcpy(&word, row + start + b, 4);
                word = __builtin_bswap32(word);
                std::memcpy(tmem + (((dst + b) ^ swap) & (kTmemSize - 1)), &word, 4);
            }
        }
        for (; b < bytes; ++b) put_byte(tmem, dst + b, odd_row, row[(start + b) ^ 3]);
        return;
    }
    for (uint32_t b = 0; b < bytes; ++b) put_byte(tmem, dst + b, odd_row, mem.load8(source_byte(img, src + b)));
}

}  // namespace

namespace {

// Offsets of texels [first, end) of an image row-major from its start, in bytes, widened to whole
// bytes and a 64-bit word past the end.
LoadSpan texel_span(uint8_t size, uint64_t first, uint64_t end) {
    if (size == kSize4) return {first / 2, (end + 1) / 2 + 8};
    return {first << (size - 1), (end << (size - 1)) + 8};
}

}  // namespace

LoadSpan tile_load_span(const TextureImage& img, const TileDesc& tile) {
    const uint32_t s0 = tile.sl >> 2, t0 = tile.tl >> 2;
    const uint32_t s1 = tile.sh >> 2, t1 = tile.th >> 2;
    if (s1 < s0 || t1 < t0) return {};
    return texel_span(img.size, uint64_t{t0} * img.width + s0, uint64_t{t1} * img.width + s1 + 1);
}

LoadSpan block_load_span(const TextureImage& img, uint32_t sl, uint32_t tl, uint32_t sh) {
    if (sh < sl) return {};
    const uint64_t first = uint64_t{tl} * img.width + sl;
    return texel_span(img.size, first, first + std::min<uint32_t>(sh - sl + 1, 2048));
}

LoadSpan tlut_load_span(const TextureImage& img, const TileDesc& tile) {
    const uint32_t s0 = tile.sl >> 2, s1 = tile.sh >> 2, t0 = tile.tl >> 2;
    if (s1 < s0) return {};
    const uint64_t first = uint64_t{t0} * img.width + s0;
    return {first * 2, (first + std::min<uint32_t>(s1 - s0 + 1, 256)) * 2 + 8};
}

bool load_tile(const RdramView& mem, const TextureImage& img, uint8_t* tmem, const TileDesc& tile) {
    const uint32_t s0 = tile.sl >> 2, t0 = tile.tl >> 2;
    const uint32_t s1 = tile.sh >> 2, t1 = tile.th >> 2;
    if (s1 < s0 || t1 < t0) return false;
    const uint32_t count = s1 - s0 + 1;
    // Rows lie ever further on until they wrap: the last one reaches furthest, or wraps.
    const uint32_t row_bytes = img.size == kSize4 ? (count + 1) / 2 : count << (img.size - 1);
    const bool high_half = img.size == kSize32 || yuv_image(img) ||
                           tile.tmem * 8u + uint64_t{t1 - t0} * tile.line * 8u + row_bytes > kTmemHalf;
    for (uint32_t t = t0; t <= t1; ++t) {
        const uint32_t row = t - t0;
        const bool odd = row & 1;
        const uint64_t first = uint64_t{t} * img.width + s0;
        if (img.size == kSize32) {
            for (uint32_t i = 0; i < count; ++i)
                put_texel32(tmem, tile.tmem * 4u + row * tile.line * 4u + i, odd, read32(mem, source_byte(img, (first + i) * 4)));
            continue;
        }
        if (yuv_image(img)) {
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t a = source_byte(img, (first + i) * 2);
                put_yuv_texel(tmem, tile.tmem * 8u + row * tile.line * 8u + i, odd, mem.load8(a),
                              mem.load8(RdramView::mask(a + 1)));
            }
            continue;
        }
        // 4-bit images move whole bytes: two texels each.
        uint64_t src = img.size == kSize4 ? first / 2 : first << (img.size - 1);
        load_row_bytes(mem, img, src, row_bytes, tmem, tile.tmem * 8u + row * tile.line * 8u, odd);
    }
    return high_half;
}

bool load_block(const RdramView& mem, const TextureImage& img, uint8_t* tmem, const TileDesc& tile, uint32_t sl,
                uint32_t tl, uint32_t sh, uint32_t dxt) {
    if (sh < sl) return false;
    // The RDP moves at most 2048 texels per block.
    const uint32_t count = std::min<uint32_t>(sh - sl + 1, 2048);
    const uint64_t first = uint64_t{tl} * img.width + sl;
    if (img.size == kSize32) {
        // Four texels per TMEM word, 64 bits in each half; the line counter steps per 64-bit word of
        // the source, two texels, and the odd lines' swap follows it.
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t word = i / 2;
            bool odd = ((word * dxt) >> 11) & 1;
            put_texel32(tmem, tile.tmem * 4u + i, odd, read32(mem, source_byte(img, (first + i) * 4)));
        }
        return true;
    }
    if (yuv_image(img)) {
        // Four texels per 64-bit word of the source, whole words; the swap follows the line counter.
        constexpr uint32_t kTexelsPerWord = 4;
        const uint32_t texels = (count + kTexelsPerWord - 1) / kTexelsPerWord * kTexelsPerWord;
        for (uint32_t i = 0; i < texels; ++i) {
            const bool odd = (((i / kTexelsPerWord) * dxt) >> 11) & 1;
            const uint32_t a = source_byte(img, (first + i) * 2);
            put_yuv_texel(tmem, tile.tmem * 8u + i, odd, mem.load8(a), mem.load8(RdramView::mask(a + 1)));
        }
        return true;
    }
    uint64_t src = img.size == kSize4 ? first / 2 : first << (img.size - 1);
    uint32_t bytes = img.size == kSize4 ? (count + 1) / 2 : count << (img.size - 1);
    bytes = (bytes + 7) & ~7u;  // whole 64-bit words
    const bool high_half = tile.tmem * 8u + bytes > kTmemHalf;
    // Source words on a 32-bit word of game memory, all inside it: a word moves at once.
    if (((img.addr + src) & 3) == 0 && source_fits(mem, img, src, bytes)) {
        const uint8_t* from = mem.base + (img.addr + src);
        for (uint32_t word = 0; word < bytes / 8; ++word)
            put_word(tmem, tile.tmem * 8u + word * 8, ((word * dxt) >> 11) & 1, from + word * 8);
        return high_half;
    }
    for (uint32_t b = 0; b < bytes; ++b) {
        uint32_t word = b / 8;
        bool odd = ((word * dxt) >> 11) & 1;
        put_byte(tmem, tile.tmem * 8u + b, odd, mem.load8(source_byte(img, src + b)));
    }
    return high_half;
}

bool load_tlut(const RdramView& mem, const TextureImage& img, uint8_t* tmem, const TileDesc& tile) {
    const uint32_t s0 = tile.sl >> 2, s1 = tile.sh >> 2, t0 = tile.tl >> 2;
    if (s1 < s0) return false;
    const uint32_t count = std::min<uint32_t>(s1 - s0 + 1, 256);
    const uint64_t first = uint64_t{t0} * img.width + s0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t a = source_byte(img, (first + i) * 2);
        uint8_t hi = mem.load8(a), lo = mem.load8(RdramView::mask(a + 1));
        // The entry's four copies fill its 64-bit word, which never wraps.
        const uint64_t copies = (uint64_t{lo} << 8 | hi) * 0x0001000100010001u;
        std::memcpy(tmem + ((tile.tmem * 8u + i * 8u) & (kTmemSize - 1)), &copies, 8);
    }
    return true;
}

}  // namespace rdp
