// The depth image: 18-bit depths stored as 14-bit floating values (3-bit exponent counting the
// leading ones, 11-bit mantissa) beside a 4-bit slope code, two bits of it in the pixel and two
// in the hidden bits.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

// The exponent counts the leading ones from bit 17, at most 7: the top eight bits of the depth
// tell it. Each depth-tested pixel's write looks it up by them, worked out once, rather than
// scanning for the first zero.
struct ExponentsByTop {
    static constexpr uint32_t kTopShift = 10;
    uint8_t exponent[1u << 8];
    constexpr ExponentsByTop() : exponent() {
        for (uint32_t top = 0; top < (1u << 8); ++top) {
            uint8_t ones = 0;
            while (ones < 7 && ((top >> (7 - ones)) & 1)) ++ones;
            exponent[top] = ones;
        }
    }
};
constexpr ExponentsByTop kExponentsByTop{};

}  // namespace

uint16_t compress_depth(uint32_t z) {
    z = std::min<uint32_t>(z, 0x3FFFF);
    const uint32_t e = kExponentsByTop.exponent[z >> ExponentsByTop::kTopShift];
    const depth_form::Exponent& exponent = depth_form::kExponents[e];
    uint32_t mantissa = ((z - exponent.base) >> exponent.shift) & 0x7FF;
    return static_cast<uint16_t>((e << 11) | mantissa);
}

// The power of two above the slope's highest bit (the slope itself, when a power of two, doubles):
// 0 is 1, and from 0x4000 on it is 0x8000.
uint32_t round_depth_slope(uint32_t dz) {
    if (dz == 0) return 1;
    if (dz >= 0x4000) return 0x8000;
    uint32_t p = 0x2000;
    while (!(dz & p)) p >>= 1;
    return p << 1;
}

uint32_t primitive_depth_slope(uint32_t dz) {
    // The primitive's slope is not rounded up as a triangle's is: its code is the OR of the bit
    // positions of the delta's set bits, so a power of two keeps its own (0x40: 6) and others
    // mix theirs (0x3: 1, 0x25: 7, 0x180 and 0x6000: 15). No bit set is code 0.
    uint32_t code = 0;
    for (uint32_t bits = dz & 0xFFFF; bits != 0; bits &= bits - 1) code |= static_cast<uint32_t>(__builtin_ctz(bits));
    return 1u << code;
}

// The compare. Two depths are coplanar when they differ by at most the larger of the two slopes
// (whole units, eight 18-bit steps each), taken by their codes (the slopes' log2). Memory's counts
// twice the slope its code stores where its stored depth's exponent is 0 to 2 (below 0x38000), and
// as stored from exponent 3 on: behind a surface at 0x30000 stored with slope 0x400 a decal 0x500
// units away passes; at 0x38000, not.
// `overflow` says the pixel's samples and memory's coverage together overflow a whole pixel: the
// pixel then lies over a finished surface rather than completing the one in memory.
// - Opaque and interpenetrating: over a finished surface a pixel passes only when strictly nearer;
//   completing one it also passes when coplanar. Interpenetrating lets a coplanar pixel in front
//   of a finished surface pass with its coverage scaled by how far in front it lies, so that
//   intersecting surfaces blend along the line where they cross; it may be left with none.
// - Transparent: passes when strictly nearer.
// - Decal: passes when coplanar.
// Memory's surface is hidden (its coverage no longer counts) when the new one lies in front of it
// by more than the slope; the largest depth, where nothing was drawn, is no exception.
DepthResult depth_compare(uint8_t z_mode, uint32_t z_new, uint32_t code_new, uint32_t z_mem, uint32_t code_mem,
                          uint32_t coverage, bool overflow) {
    const uint32_t code_memory = code_mem + (z_mem < depth_form::kExponents[3].base ? 1 : 0);
    // (At most 16, eight of its units 2^19: the sums below stay within 32 bits.)
    const uint32_t code_max = std::max(code_new, code_memory);
    const uint32_t dz_max = 8u << code_max;
    const bool max_z = z_mem >= 0x3FFFF;
    const bool front = z_new < z_mem;
    const bool nearer = z_new <= z_mem + dz_max;
    const bool farther = z_new + dz_max >= z_mem;
    DepthResult r;
    r.coverage = coverage;
    r.memory_hidden = !farther;
    // Opaque surfaces are most of what is drawn: their test comes before the other modes' choice.
    if (z_mode == kZOpaque) [[likely]] {
        r.pass = max_z || (overflow ? front : nearer);
        return r;
    }
    switch (z_mode) {
    case kZDecal: r.pass = !max_z && nearer && farther; break;
    case kZTransparent: r.pass = max_z || front; break;
    case kZInterpenetrating:
        r.pass = max_z || (overflow ? front : nearer);
        if (front && farther && overflow) {
            // In front within the slope, over a finished surface: the coverage is scaled by how
            // far in front it lies, counted in whole slopes as both depths' bits above the
            // slope's differ (eighths of it, the count kept to four bits).
            const uint32_t shift = std::min(code_max, kMaxDepthSlopeCode);
            const uint32_t ahead = ((z_mem >> shift) - (z_new >> shift)) & 0xF;
            r.coverage = ((ahead * coverage) >> 3) & 0xF;
            r.pass = true;
        }
        break;
    default: r.pass = max_z || (overflow ? front : nearer); break;
    }
    return r;
}

}  // namespace rdp
