// The colour image: pixel addresses, fills, memory colour for the blender, and 16- and 32-bit
// writes with dither. A 16-bit pixel keeps coverage in its low bit and its two hidden bits; a
// 32-bit pixel keeps it in the top three bits of its alpha byte.
#include <algorithm>

#include "kit/rdp/pipeline.h"
#include "kit/rdp/texel_decode.h"

namespace rdp {
namespace {

// 4 x 4 dither matrices, indexed [y & 3][x & 3].
constexpr uint8_t kMagicSquare[4][4] = {{0, 6, 1, 7}, {4, 2, 5, 3}, {1, 7, 0, 6}, {5, 3, 4, 2}};
constexpr uint8_t kBayer[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};

using texel::expand5;

// An 8-bit channel to 5 bits: rounded up when its three dropped bits exceed the dither value.
inline uint32_t dither_channel(int32_t v, int32_t dither) {
    uint32_t c = static_cast<uint32_t>(std::clamp(v, 0, 255));
    uint32_t out = c >> 3;
    if (dither >= 0 && static_cast<int32_t>(c & 7) > dither) out = std::min<uint32_t>(out + 1, 31);
    return out;
}

}  // namespace

uint32_t read_coverage(const RdramView& mem, const ImageState& img, uint32_t addr) {
    if (img.size == kSize32) return (mem.load32(addr) & 0xFF) >> 5;
    return ((mem.load16(addr) & 1u) << 2) | mem.load_hidden(addr);
}

uint32_t pixel_address(const ImageState& img, int32_t x, int32_t y) {
    uint64_t index = static_cast<uint64_t>(y) * img.width + static_cast<uint64_t>(x);
    uint64_t a;
    switch (img.size) {
    case kSize32: a = (img.addr & ~3u) + index * 4; break;
    case kSize16: a = (img.addr & ~1u) + index * 2; break;
    case kSize8: a = img.addr + index; break;
    default: a = img.addr + index / 2; break;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(a, 0xFFFFFFFFu));
}

uint32_t pixel_noise(int32_t x, int32_t y) {
    // A hash of the position, so the noise does not depend on which thread draws the pixel.
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

int32_t dither_value(uint8_t sel, int32_t x, int32_t y) {
    switch (sel) {
    case 0: return kMagicSquare[y & 3][x & 3];
    case 1: return kBayer[y & 3][x & 3];
    case 2: return static_cast<int32_t>(pixel_noise(x, y) >> 29);
    default: return -1;
    }
}

uint16_t pack_rgb555(const Color& c, int32_t dither) {
    return static_cast<uint16_t>((dither_channel(c.r, dither) << 11) | (dither_channel(c.g, dither) << 6) |
                                 (dither_channel(c.b, dither) << 1));
}

void write_fill(const RdramView& mem, const ImageState& img, uint32_t addr, uint32_t fill) {
    switch (img.size) {
    case kSize32:
        mem.store32(addr, fill);
        mem.store_hidden(addr, (fill >> 16) & 1 ? 3 : 0);
        mem.store_hidden(addr + 2, fill & 1 ? 3 : 0);
        break;
    case kSize16: {
        // The fill word covers two pixels: the high half goes to the first of each pair.
        uint16_t half = static_cast<uint16_t>((addr & 2) ? fill : fill >> 16);
        mem.store16(addr, half);
        mem.store_hidden(addr, half & 1 ? 3 : 0);
        break;
    }
    case kSize8: mem.store8(addr, static_cast<uint8_t>(fill >> (24 - 8 * (addr & 3)))); break;
    default: break;
    }
}

Color read_memory_color(const RdramView& mem, const ImageState& img, uint32_t addr, bool image_read) {
    Color c;
    if (img.size == kSize32) {
        uint32_t w = mem.load32(addr);
        c = Color{static_cast<int32_t>(w >> 24), static_cast<int32_t>((w >> 16) & 0xFF),
                  static_cast<int32_t>((w >> 8) & 0xFF), 0};
    } else {
        uint16_t p = mem.load16(addr);
        c = Color{expand5(p >> 11), expand5((p >> 6) & 31), expand5((p >> 1) & 31), 0};
    }
    // Memory alpha is the stored coverage; with image reads off it reads as full.
    c.a = static_cast<int32_t>((image_read ? read_coverage(mem, img, addr) : 7) << 5);
    return c;
}

void write_color(const RdramView& mem, const RenderState& st, uint32_t addr, int32_t x, int32_t y, const Color& c,
                 uint32_t cvg) {
    if (st.color.size == kSize32) {
        uint32_t w = (static_cast<uint32_t>(std::clamp(c.r, 0, 255)) << 24) |
                     (static_cast<uint32_t>(std::clamp(c.g, 0, 255)) << 16) |
                     (static_cast<uint32_t>(std::clamp(c.b, 0, 255)) << 8) | (cvg << 5);
        mem.store32(addr, w);
        return;
    }
    int32_t dither = dither_value(st.modes.rgb_dither_sel, x, y);
    mem.store16(addr, static_cast<uint16_t>(pack_rgb555(c, dither) | (cvg >> 2)));
    mem.store_hidden(addr, static_cast<uint8_t>(cvg & 3));
}

void write_coverage(const RdramView& mem, const ImageState& img, uint32_t addr, uint32_t cvg) {
    if (img.size == kSize32) {
        mem.store32(addr, (mem.load32(addr) & ~0xFFu) | (cvg << 5));
        return;
    }
    mem.store16(addr, static_cast<uint16_t>((mem.load16(addr) & ~1u) | (cvg >> 2)));
    mem.store_hidden(addr, static_cast<uint8_t>(cvg & 3));
}

}  // namespace rdp
