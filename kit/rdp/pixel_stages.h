#pragma once
// The stages every drawn pixel runs, inline so that a span's loop holds them whole: the combiner's
// equation, the blender, and the colour image's addresses, dither and writes. Their planning and
// the rarer paths stay in combiner.cpp and color_image.cpp. Included by pipeline.h.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "kit/rdp/pipeline.h"

namespace rdp {

// combiner: (A - B) x C + D per channel, C a fraction of 256. The sum keeps 9 bits: 0x100 to 0x17F
// overflowed (255), 0x180 to 0x1FF went negative (0).
// A table of the 512 sums rather than branches: across a textured span the cases come at random,
// and a pixel clamps up to eight channels.
struct CombinerClampTable {
    uint8_t value[512];
    constexpr CombinerClampTable() : value() {
        for (int32_t v = 0; v < 512; ++v) value[v] = static_cast<uint8_t>(v < 0x100 ? v : v < 0x180 ? 255 : 0);
    }
};
inline constexpr CombinerClampTable kCombinerClamp{};
inline int32_t combiner_clamp(int32_t value) { return kCombinerClamp.value[value & 0x1FF]; }
// A whole pixel's shade channel as the combiner reads it: the 9 bits of its attribute (s15.16, kept
// to 32 bits) above the 16 fraction bits, clamped.
inline int32_t whole_shade_channel(int64_t v) { return combiner_clamp(static_cast<int32_t>(static_cast<uint32_t>(v)) >> 16); }

// The combiner's inputs hold 9 bits, read as -128 .. 383 (0x180 .. 0x1FF below zero, as its sum's
// clamp reads them): a value made outside 0 .. 255 (a converted YUV texel) wraps into that range.
constexpr int32_t kCombinerInputLeast = -128;
constexpr int32_t kCombinerInputMask = 0x1FF;
inline int32_t combiner_input(int32_t v) {
    return ((v - kCombinerInputLeast) & kCombinerInputMask) + kCombinerInputLeast;
}

// The sum before any clamp, rounded and shifted back to the inputs' scale.
inline int32_t combiner_sum(int32_t a, int32_t b, int32_t c, int32_t d) { return ((a - b) * c + d * 256 + 0x80) >> 8; }

// The last cycle's result, clamped to 0 .. 255.
inline int32_t combine_channel(int32_t a, int32_t b, int32_t c, int32_t d) { return combiner_clamp(combiner_sum(a, b, c, d)); }

// Two-cycle mode's first cycle: its result reaches the second cycle's COMBINED input unclamped, as
// the 9 bits of its sum read as any combiner input is (0 .. 383 positive, 384 .. 511 below zero):
// 320 halved by the second cycle is 160, and a sum of 399 is -113 there. (combiner_input of the
// sum, its offset taken into the rounding: as cheap per pixel as the clamp.)
inline int32_t first_cycle_channel(int32_t a, int32_t b, int32_t c, int32_t d) {
    constexpr int32_t kRoundingAndOffset = 0x80 - kCombinerInputLeast * 256;
    return ((((a - b) * c + d * 256 + kRoundingAndOffset) >> 8) & kCombinerInputMask) + kCombinerInputLeast;
}

// One cycle's four channels, each summed and kept by `Channel`.
template <int32_t (*Channel)(int32_t, int32_t, int32_t, int32_t)>
inline Color combine_cycle(const CombinerPlan& p) {
    return Color{Channel(*p.rgb[0][0], *p.rgb[1][0], *p.rgb[2][0], *p.rgb[3][0]),
                 Channel(*p.rgb[0][1], *p.rgb[1][1], *p.rgb[2][1], *p.rgb[3][1]),
                 Channel(*p.rgb[0][2], *p.rgb[1][2], *p.rgb[2][2], *p.rgb[3][2]),
                 Channel(*p.alpha[0], *p.alpha[1], *p.alpha[2], *p.alpha[3])};
}
inline Color run_combiner(const CombinerPlan& p) { return combine_cycle<combine_channel>(p); }
inline Color run_first_cycle(const CombinerPlan& p) { return combine_cycle<first_cycle_channel>(p); }

// blender: P x A + M x B, with A the top five bits of its alpha. Weighing memory by its coverage,
// A keeps only its top three bits past one coverage shift and B is memory's coverage (in fourths of
// the 5-bit weight) past the other, its low two bits set (see BlenderInputs for the shifts). Forced
// blending weighs in 32nds and keeps 8 bits (a sum past 255 wraps): B is then 1 - A as 32 - A, one
// as 32, zero as 1, or memory's coverage plus one. A blend the anti-aliasing asks for (a partly
// covered pixel completing memory's coverage) divides by A + B instead, B being 31 - A, 31, 0, or
// memory's coverage plus one. A cycle the pixel pipeline does not blend passes P through. The
// first cycle of two-cycle mode always blends, forced; its result is the second cycle's pixel
// input. One-cycle mode runs the first cycle.
enum class Blend : uint8_t { kNone, kForced, kAntialias };

inline const Color& blender_color_input(const RenderState& st, int cycle, uint8_t sel, const BlenderInputs& in,
                                        const Color& previous) {
    switch (sel) {
    case 0: return cycle == 1 ? previous : in.pixel;
    case 1: return in.memory;
    case 2: return st.blend;
    default: return st.fog;
    }
}

// A forced blend of P and M, A and B in 32nds (B as the blender adds it: 1 - A as 32 - A, one as
// 32, zero as 1), keeping 8 bits of each sum; `alpha` is the result's alpha.
inline Color forced_blend(const Color& p, const Color& mem, int32_t a, int32_t b, int32_t alpha) {
    return Color{((p.r * a + mem.r * b) >> 5) & 0xFF, ((p.g * a + mem.g * b) >> 5) & 0xFF,
                 ((p.b * a + mem.b * b) >> 5) & 0xFF, alpha};
}

// One blender cycle by its selectors `m1a`, `m1b`, `m2a` and `m2b` (a loop made for a state's
// selectors passes them as constants); `previous` is the first cycle's result in two-cycle mode.
[[gnu::always_inline]] inline Color run_blender_cycle_as(const RenderState& st, int cycle, Blend blend,
                                                         const BlenderInputs& in, const Color& previous, uint8_t m1a,
                                                         uint8_t m1b, uint8_t m2a, uint8_t m2b) {
    const OtherModes& m = st.modes;
    const Color& p = blender_color_input(st, cycle, m1a, in, previous);
    if (blend == Blend::kNone) return p;
    int32_t alpha = 0;
    switch (m1b) {
    case 0: alpha = in.pixel.a; break;
    case 1: alpha = st.fog.a; break;
    case 2: alpha = in.shade_alpha; break;
    default: alpha = 0; break;
    }
    alpha = std::clamp(alpha, 0, 255);
    int32_t a = alpha >> 3;
    const Color& mem = blender_color_input(st, cycle, m2a, in, previous);
    int32_t b = 0;
    switch (m2b) {
    case 0: b = 31 - a; break;
    case 1:
        // Memory's coverage: A keeps its top three bits, B its top ones past the shift, with its
        // low two bits set.
        b = ((in.memory.a >> 3) >> in.coverage_shift_b) | 3;
        a = (a >> in.coverage_shift_a) & 0x1C;
        break;
    case 2: b = 31; break;
    default: b = 0; break;
    }
    if (blend == Blend::kAntialias) {
        const int32_t sum = a + b + (m2b == 1 ? 1 : 0);
        const int32_t wb = m2b == 1 ? b + 1 : b;
        if (sum == 0) return p;
        return Color{(p.r * a + mem.r * wb) / sum, (p.g * a + mem.g * wb) / sum, (p.b * a + mem.b * wb) / sum,
                     in.pixel.a};
    }
    // The last cycle weighing P by the pixel's own alpha against 1 - A does not blend an opaque
    // pixel (the first cycle of two, and other alphas, blend it as any other).
    if (cycle == (m.cycle_type == kTwoCycle ? 1 : 0) && m1b == 0 && m2b == 0 && alpha == 255) return p;
    return forced_blend(p, mem, a, b + 1, in.pixel.a);
}
inline Color run_blender_cycle(const RenderState& st, int cycle, Blend blend, const BlenderInputs& in,
                               const Color& previous) {
    const OtherModes& m = st.modes;
    return run_blender_cycle_as(st, cycle, blend, in, previous, m.blend_m1a[cycle], m.blend_m1b[cycle],
                                m.blend_m2a[cycle], m.blend_m2b[cycle]);
}

// Two-cycle mode's forced first cycle where it reads neither memory's colour nor its coverage (a
// lean span's, see lean_span, or a memory span's that reads memory in its last cycle only): its
// selectors resolved once for the span, so that a pixel weighs its two colours with no choice left
// but the pixel's own inputs. Blends as run_blender_cycle does that cycle.
class ForcedFirstCycle {
public:
    ForcedFirstCycle() = default;
    explicit ForcedFirstCycle(const RenderState& st) {
        const OtherModes& m = st.modes;
        p_ = fixed_color(st, m.blend_m1a[0]);
        m_ = fixed_color(st, m.blend_m2a[0]);
        alpha_sel_ = m.blend_m1b[0];
        fixed_alpha_ = alpha_sel_ == 1 ? st.fog.a : 0;
        // B is 1 - A as 32 - A, one as 32 and zero as 1 (memory's coverage is not read here).
        b_from_a_ = m.blend_m2b[0] == 0;
        fixed_b_ = m.blend_m2b[0] == 2 ? 32 : 1;
    }
    Color run(const BlenderInputs& in) const {
        const Color& p = p_ ? *p_ : in.pixel;
        const Color& mem = m_ ? *m_ : in.pixel;
        int32_t alpha = alpha_sel_ == 0 ? in.pixel.a : alpha_sel_ == 2 ? in.shade_alpha : fixed_alpha_;
        const int32_t a = std::clamp(alpha, 0, 255) >> 3;
        return forced_blend(p, mem, a, b_from_a_ ? 32 - a : fixed_b_, in.pixel.a);
    }

private:
    // The colour a selector reads when it is not the pixel's: the blend or fog colour (memory's
    // is not read, and reads as none).
    static const Color* fixed_color(const RenderState& st, uint8_t sel) {
        static constexpr Color kNoColor{};
        switch (sel) {
        case 0: return nullptr;
        case 1: return &kNoColor;
        case 2: return &st.blend;
        default: return &st.fog;
        }
    }
    const Color* p_ = nullptr;
    const Color* m_ = nullptr;
    uint8_t alpha_sel_ = 0;
    int32_t fixed_alpha_ = 0;
    bool b_from_a_ = false;
    int32_t fixed_b_ = 1;
};

// colour image: a 16-bit pixel keeps coverage in its low bit and its two hidden bits; a 32-bit
// pixel keeps it in the top three bits of its alpha byte.
inline uint32_t pixel_address(const ImageState& img, int32_t x, int32_t y) {
    uint64_t index = static_cast<uint64_t>(y) * img.width + static_cast<uint64_t>(x);
    uint64_t a;
    switch (img.size) {
    case kSize32: a = (img.addr & ~3u) + index * 4; break;
    case kSize16: a = (img.addr & ~1u) + index * 2; break;
    // A 4-bit image's pixels are written a byte each, as an 8-bit image's.
    default: a = img.addr + index; break;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(a, 0xFFFFFFFFu));
}

// The memory colour the blender reads, from a pixel's word: a 16-bit pixel's channels as their five
// bits at the top, the rest zero; a 32-bit pixel's top three bytes. Its alpha (memory_alpha) is the
// stored coverage, 0 .. 7, in 32nds.
inline Color memory_color16(uint16_t p) { return Color{(p >> 11) << 3, ((p >> 6) & 31) << 3, ((p >> 1) & 31) << 3, 0}; }
inline Color memory_color32(uint32_t w) {
    return Color{static_cast<int32_t>(w >> 24), static_cast<int32_t>((w >> 16) & 0xFF), static_cast<int32_t>((w >> 8) & 0xFF), 0};
}
inline int32_t memory_alpha(uint32_t coverage) { return static_cast<int32_t>(coverage << 5); }
// The stored coverage of a 16-bit pixel from its word and hidden bits, of a 32-bit one from its word.
inline uint32_t coverage16(uint16_t p, uint32_t hidden) { return ((p & 1u) << 2) | hidden; }
inline uint32_t coverage32(uint32_t w) { return (w & 0xFF) >> 5; }

// The stored coverage, 0 .. 7 (7 full): a 16-bit pixel's low bit over its two hidden bits, the top
// three bits of a 32-bit pixel's alpha byte.
inline uint32_t read_coverage(const RdramView& mem, const ImageState& img, uint32_t addr) {
    if (img.size == kSize32) return coverage32(mem.load32(addr));
    if (img.size <= kSize8) return 7;
    return coverage16(mem.load16(addr), mem.load_hidden(addr));
}

inline uint32_t pixel_noise(int32_t x, int32_t y) {
    // A hash of the position, so the noise does not depend on which thread draws the pixel.
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

namespace dither {
// 4 x 4 dither matrices, indexed [y & 3][x & 3].
inline constexpr uint8_t kMagicSquare[4][4] = {{0, 6, 1, 7}, {4, 2, 5, 3}, {3, 5, 2, 4}, {7, 1, 6, 0}};
inline constexpr uint8_t kBayer[4][4] = {{0, 4, 1, 5}, {4, 0, 5, 1}, {3, 7, 2, 6}, {7, 3, 6, 2}};

// An 8-bit channel to 5 bits: rounded up when its three dropped bits exceed the dither value
// (`threshold`: the dither value, 0 .. 7, or 7, which none exceed, for no dither). Looked up: a
// 16-bit pixel packs three channels.
struct Channel5Table {
    uint8_t value[8][256];
    constexpr Channel5Table() : value() {
        for (uint32_t threshold = 0; threshold < 8; ++threshold)
            for (uint32_t c = 0; c < 256; ++c)
                value[threshold][c] = static_cast<uint8_t>(std::min<uint32_t>((c >> 3) + ((c & 7) > threshold), 31));
    }
};
inline constexpr Channel5Table kChannel5{};
inline uint32_t channel5(int32_t v, int32_t threshold) { return kChannel5.value[threshold & 7][std::clamp(v, 0, 255)]; }
// The same for a channel known to lie in 0 .. 255.
inline uint32_t channel5_of_byte(int32_t v, int32_t threshold) { return kChannel5.value[threshold & 7][v & 0xFF]; }
// A 32-bit image's channel is dithered the same way: where a 16-bit one would be rounded up, its
// low three bits are carried into the top five (at most 255); elsewhere it is kept whole.
inline uint32_t channel8(int32_t v, int32_t threshold) {
    const uint32_t c = static_cast<uint32_t>(std::clamp(v, 0, 255));
    return static_cast<int32_t>(c & 7) > threshold ? std::min<uint32_t>((c | 7) + 1, 255) : c;
}
}  // namespace dither

// The alpha dither, added to the pixel's alpha before the blender: the colour dither's matrix
// (Bayer unless the colour dither is the magic square), or its complement to 7.
inline int32_t alpha_dither_value(uint8_t alpha_sel, uint8_t rgb_sel, int32_t x, int32_t y) {
    if (alpha_sel >= 2) return alpha_sel == 2 ? static_cast<int32_t>(pixel_noise(x, y) >> 29) : 0;
    const int32_t v = rgb_sel == 0 ? dither::kMagicSquare[y & 3][x & 3] : dither::kBayer[y & 3][x & 3];
    return alpha_sel == 0 ? v : 7 - v;
}

inline int32_t dither_value(uint8_t sel, int32_t x, int32_t y) {
    switch (sel) {
    case 0: return dither::kMagicSquare[y & 3][x & 3];
    case 1: return dither::kBayer[y & 3][x & 3];
    case 2: return static_cast<int32_t>(pixel_noise(x, y) >> 29);
    default: return -1;
    }
}

// r5 g5 b5 of a 16-bit pixel (alpha bit clear); dither -1 truncates. `Bytes`: its channels are
// known to lie in 0 .. 255.
template <bool Bytes = false>
inline uint16_t pack_rgb555(const Color& c, int32_t dither) {
    const int32_t threshold = dither < 0 ? 7 : dither;
    auto five = [&](int32_t v) { return Bytes ? dither::channel5_of_byte(v, threshold) : dither::channel5(v, threshold); };
    return static_cast<uint16_t>((five(c.r) << 11) | (five(c.g) << 6) | (five(c.b) << 1));
}

// A 32-bit pixel's two halfwords each take their own bit 0 as both hidden bits.
template <class Memory>
inline void store32_with_hidden(const Memory& mem, uint32_t addr, uint32_t value) {
    mem.store32(addr, value);
    mem.store_hidden(addr, (value >> 16) & 1 ? 3 : 0);
    mem.store_hidden(addr + 2, value & 1 ? 3 : 0);
}

// An 8-bit image's pixels reach memory through the console's write buffer of 16 bytes, by address
// mod 16, which keeps for each of its eight halfwords the ninth bit its odd byte last took there,
// from line to line and primitive to primitive. The pipeline puts there every pixel it works out
// on a line, written or not: a line runs from the pixel holding its leftmost edge to the one
// holding its rightmost (past the image's width too), in its drawing order (right to left for a
// triangle whose major edge is right), its pixels left out by their coverage, the alpha compare or
// the depth test included, and so does a line none of whose samples lies inside; copy mode puts
// there the bytes it writes. A written odd byte's ninth bit is its own bit 0, which the even byte
// beside it takes too when the line writes both. An even byte written without its odd byte takes
// the bit its halfword holds once the pipeline is past that odd byte: the odd pixel's own when the
// line works it out, otherwise what the buffer kept (the same line's odd byte 16 before, or an
// earlier line's). Image reads change none of it.
// Fitted on sets 2 and 3, every 8-bit case of both explained: that the even byte waits for its
// odd pixel (taking the bit when it is written instead leaves 284 halfwords wrong), that a line
// drawn left to right starts at its leftmost edge's pixel rather than its first covered one (3
// wrong), and that lines with no sample inside count (2 wrong). The edges are those of the
// sub-scanlines the line crosses the primitive on; taking every sub-scanline inside the scissor
// explains the cases as well. Fill mode putting its bytes there too (their ninth bits all clear)
// and the buffer starting clear are shown by no case either way.
//
// The bytes of one line of an 8- or 4-bit image. An 8-bit line goes through the write buffer
// (above): `finish` gives the even bytes written alone their ninth bits and leaves the buffer as
// the line does. A 4-bit image's pixels are written as zero bytes, a byte each:
//   - in copy mode through a buffer of zeros, so each written byte's ninth bit is cleared, but for
//     the rectangle's last byte (`keep_ninth`) when even (written alone), which keeps its own;
//   - in one- and two-cycle modes an even byte's write leaves its halfword's ninth bits as they are,
//     and an odd byte's write clears them when both are set and leaves a single set bit in place.
class ByteLine {
public:
    enum class Kind : uint8_t { kEightBit, kFourBit, kFourBitCopy };
    explicit ByteLine(Kind kind) : kind_(kind) {}
    void write(const RdramView& mem, uint32_t addr, uint8_t v, bool keep_ninth = false) {
        if (kind_ != Kind::kEightBit) {
            write_four_bit(mem, addr, keep_ninth);
            return;
        }
        mem.store8(addr, v);
        if (addr & 1) {
            mem.store_ninth_bit(addr, v & 1);
            if (last_ == addr - 1) {
                mem.store_ninth_bit(addr - 1, v & 1);
                unpaired_.pop_back();
            }
        } else {
            unpaired_.push_back(addr);
        }
        const uint32_t slot = addr % kWriteBufferBytes;
        if (first_at_[slot].addr == kNone) first_at_[slot] = {addr, v};
        last_at_[slot] = {addr, v};
        last_ = addr;
    }
    // An 8-bit line: the pipeline worked out the bytes [first, last] (their pixels in the line's
    // drawing order, right to left when `right_to_left`), of which `work_out(addr)` gives those the
    // line did not write.
    template <typename WorkOut>
    void finish(const RdramView& mem, WriteBuffer& buffer, uint32_t first, uint32_t last, bool right_to_left,
                WorkOut&& work_out) const {
        if (first > last) return;
        auto byte_at = [&](uint32_t a) -> uint8_t {
            const uint32_t slot = a % kWriteBufferBytes;
            if (last_at_[slot].addr == a) return last_at_[slot].v;
            if (first_at_[slot].addr == a) return first_at_[slot].v;
            return work_out(a);
        };
        for (const uint32_t even : unpaired_) {
            const uint32_t odd = even + 1;
            bool bit;
            if (odd >= first && odd <= last)
                bit = byte_at(odd) & 1;
            else if (!right_to_left && odd - first >= kWriteBufferBytes)
                bit = byte_at(odd - kWriteBufferBytes) & 1;  // the line's last byte: the one 16 before
            else
                bit = buffer.bit(even);  // the line's first byte, or the one 16 before lies outside it
            mem.store_ninth_bit(even, bit);
        }
        // What the buffer keeps: the odd bytes of the last 16 the line works out.
        const uint32_t end = last - first + 1 < kWriteBufferBytes ? last + 1 : first + kWriteBufferBytes;
        for (uint32_t i = 0; i < end - first; ++i) {
            const uint32_t a = right_to_left ? first + i : last - i;
            if (a & 1) buffer.set(a, byte_at(a) & 1);
        }
    }

private:
    // A 4-bit image's pixel (above).
    void write_four_bit(const RdramView& mem, uint32_t addr, bool keep_ninth) {
        mem.store8(addr, 0);
        if (kind_ == Kind::kFourBitCopy) {
            if (!(keep_ninth && !(addr & 1))) mem.store_ninth_bit(addr, false);
            if (addr & 1 && last_ == addr - 1) mem.store_ninth_bit(addr - 1, false);
            last_ = addr;
            return;
        }
        if (addr & 1 && mem.load_hidden(addr) == kBothNinthBits) mem.store_hidden(addr, 0);
    }
    static constexpr uint8_t kBothNinthBits = 3;
    static constexpr uint32_t kNone = ~0u;
    struct Written {
        uint32_t addr = kNone;
        uint8_t v = 0;
    };
    Kind kind_;
    uint32_t last_ = kNone;
    // The line's first and last byte written at each place in the buffer.
    Written first_at_[kWriteBufferBytes], last_at_[kWriteBufferBytes];
    std::vector<uint32_t> unpaired_;  // even bytes written without their odd byte, in order
};

inline void write_fill(const RdramView& mem, const ImageState& img, uint32_t addr, uint32_t fill) {
    switch (img.size) {
    case kSize32: store32_with_hidden(mem, addr, fill); break;
    case kSize16: {
        // The fill word covers two pixels: the high half goes to the first of each pair.
        uint16_t half = static_cast<uint16_t>((addr & 2) ? fill : fill >> 16);
        mem.store16(addr, half);
        mem.store_hidden(addr, half & 1 ? 3 : 0);
        break;
    }
    case kSize8:
        // The console fills an 8-bit image from the fill word's low byte alone: byte k of a word
        // (k = address & 3) takes the five bits from bit 3 - k up as its top five bits, the low three
        // clear, which is how a 16-bit colour's red field (the fill word moved up by 8 + k bits) is
        // widened into an 8-bit image. Found by fitting: every 8-bit fill of the conformance sets
        // writes so. The write buffer holds the fill's bytes all along, so every ninth bit is clear.
        mem.store8(addr, static_cast<uint8_t>(((fill >> (3 - (addr & 3))) & 0x1F) << 3));
        mem.store_ninth_bit(addr, false);
        break;
    default: break;
    }
}

// A 16-bit pixel's word: its colour and the stored coverage's top bit (its low two are the hidden
// bits).
template <bool Bytes = false>
inline uint16_t color16_word(const Color& c, int32_t dither, uint32_t cvg) {
    return static_cast<uint16_t>(pack_rgb555<Bytes>(c, dither) | (cvg >> 2));
}
// A pixel's colour with its stored coverage (0 .. 7), dithered at column x and dither row `dither_y`
// (write_wide_color: a 16- or 32-bit pixel's, by the dither value; `Bytes` as pack_rgb555's). An
// 8-bit pixel keeps one channel, dithered as a 32-bit image's: red at an even address, green at an
// odd one, through its line's `bytes` (which write a 4-bit image's pixel as zero).
template <bool Bytes = false, class Memory>
inline void write_wide_color(const Memory& mem, const ImageState& img, uint32_t addr, int32_t dither, const Color& c,
                             uint32_t cvg) {
    if (img.size == kSize32) {
        const int32_t threshold = dither < 0 ? 7 : dither;
        uint32_t w = (dither::channel8(c.r, threshold) << 24) | (dither::channel8(c.g, threshold) << 16) |
                     (dither::channel8(c.b, threshold) << 8) | (cvg << 5);
        store32_with_hidden(mem, addr, w);
        return;
    }
    mem.store16(addr, color16_word<Bytes>(c, dither, cvg));
    mem.store_hidden(addr, static_cast<uint8_t>(cvg & 3));
}
inline void write_color(const RdramView& mem, const RenderState& st, uint32_t addr, int32_t x, int32_t dither_y,
                        const Color& c, uint32_t cvg, ByteLine* bytes) {
    const int32_t dither = dither_value(st.modes.rgb_dither_sel, x, dither_y);
    if (st.color.size <= kSize8) {
        bytes->write(mem, addr, static_cast<uint8_t>(dither::channel8(addr & 1 ? c.g : c.r, dither < 0 ? 7 : dither)));
        return;
    }
    write_wide_color(mem, st.color, addr, dither, c, cvg);
}

}  // namespace rdp
