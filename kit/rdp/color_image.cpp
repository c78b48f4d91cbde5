// The colour image: memory colour for the blender and coverage-only writes (addresses, fills and
// the dithered colour writes every pixel makes are inline, in pixel_stages.h). A 16-bit pixel keeps
// coverage in its low bit and its two hidden bits; a 32-bit pixel keeps it in the top three bits of
// its alpha byte.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {
Color read_memory_color(const RdramView& mem, const ImageState& img, uint32_t addr, bool image_read) {
    Color c;
    if (img.size == kSize32) {
        c = memory_color32(mem.load32(addr));
    } else if (img.size <= kSize8) {
        // An 8-bit pixel reads as its byte in every channel.
        const int32_t v = mem.load8(addr);
        c = Color{v, v, v, 0};
    } else {
        c = memory_color16(mem.load16(addr));
    }
    // Memory alpha is the stored coverage; with image reads off it reads as full.
    c.a = memory_alpha(image_read ? read_coverage(mem, img, addr) : 7);
    return c;
}

void write_coverage(const RdramView& mem, const ImageState& img, uint32_t addr, uint32_t cvg) {
    if (img.size == kSize32) {
        store32_with_hidden(mem, addr, (mem.load32(addr) & ~0xFFu) | (cvg << 5));
        return;
    }
    mem.store16(addr, static_cast<uint16_t>((mem.load16(addr) & ~1u) | (cvg >> 2)));
    mem.store_hidden(addr, static_cast<uint8_t>(cvg & 3));
}

}  // namespace rdp
