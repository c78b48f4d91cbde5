// The depth image: 18-bit depths stored as 14-bit floating values (3-bit exponent counting the
// leading ones, 11-bit mantissa) beside a 4-bit slope code, two bits of it in the pixel and two
// in the hidden bits.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

struct DepthExponent {
    uint32_t shift;
    uint32_t base;
};
constexpr DepthExponent kExponents[8] = {{6, 0x00000}, {5, 0x20000}, {4, 0x30000}, {3, 0x38000},
                                         {2, 0x3C000}, {1, 0x3E000}, {0, 0x3F000}, {0, 0x3F800}};

}  // namespace

uint16_t compress_depth(uint32_t z) {
    z = std::min<uint32_t>(z, 0x3FFFF);
    uint32_t e = 0;
    while (e < 7 && ((z >> (17 - e)) & 1)) ++e;
    uint32_t mantissa = ((z - kExponents[e].base) >> kExponents[e].shift) & 0x7FF;
    return static_cast<uint16_t>((e << 11) | mantissa);
}

uint32_t decompress_depth(uint16_t z14) {
    const DepthExponent& e = kExponents[(z14 >> 11) & 7];
    return ((uint32_t{z14} & 0x7FF) << e.shift) + e.base;
}

uint32_t round_depth_slope(uint32_t dz) {
    if (dz <= 1) return 1;
    if (dz >= 0x8000) return 0x8000;
    uint32_t p = 1;
    while (p < dz) p <<= 1;
    return p;
}

uint32_t depth_slope_code(uint32_t dz) {
    uint32_t code = 0;
    while (code < 15 && (1u << (code + 1)) <= dz) ++code;
    return code;
}

// Without coverage every compare is whole-pixel: opaque, interpenetrating and transparent surfaces
// pass when nearer; a decal passes when it lies on the stored surface, within the larger of the two
// slopes (in whole units, eight 18-bit steps each).
bool depth_test(uint8_t z_mode, uint32_t z_new, uint32_t dz_new, uint32_t z_mem, uint32_t dz_mem) {
    if (z_mode == kZDecal) {
        uint32_t dz_max = std::max(dz_new, dz_mem) << 3;
        uint32_t diff = z_new > z_mem ? z_new - z_mem : z_mem - z_new;
        return diff <= dz_max;
    }
    return z_new < z_mem;
}

uint32_t read_depth(const RdramView& mem, uint32_t addr, uint32_t& dz) {
    uint16_t word = mem.load16(addr);
    uint32_t code = ((word & 3u) << 2) | mem.load_hidden(addr);
    dz = 1u << code;
    return decompress_depth(static_cast<uint16_t>(word >> 2));
}

void write_depth(const RdramView& mem, uint32_t addr, uint32_t z18, uint32_t dz) {
    uint32_t code = depth_slope_code(dz);
    mem.store16(addr, static_cast<uint16_t>((uint32_t{compress_depth(z18)} << 2) | (code >> 2)));
    mem.store_hidden(addr, static_cast<uint8_t>(code & 3));
}

}  // namespace rdp
