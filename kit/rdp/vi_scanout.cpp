// The VI's picture: the lines and pixels the VI fetches from its origin, as its start, end and
// scale registers say, without its filters. The picture has the size of the fetch, one pixel per
// pixel fetched: a 640-wide screen area at scale 0.5 fetches 320 pixels, 480 half-lines at scale 1
// fetch 240 lines. The scale registers' offsets give the first pixel and line fetched.
#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

uint8_t expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

}  // namespace

void scan_out(const RdramView& mem, const uint32_t* regs, std::vector<RGBA>& pixels, unsigned& width,
              unsigned& height) {
    width = height = 0;
    pixels.clear();
    uint32_t type = regs[kViStatus] & 3;  // 0 and 1 blank, 2 16-bit, 3 32-bit
    if (type < 2) return;
    uint32_t h_start = (regs[kViHStart] >> 16) & 0x3FF, h_end = regs[kViHStart] & 0x3FF;
    uint32_t v_start = (regs[kViVStart] >> 16) & 0x3FF, v_end = regs[kViVStart] & 0x3FF;
    uint32_t x_scale = regs[kViXScale] & 0xFFF, x_offset = (regs[kViXScale] >> 16) & 0xFFF;
    uint32_t y_scale = regs[kViYScale] & 0xFFF, y_offset = (regs[kViYScale] >> 16) & 0xFFF;
    if (h_end <= h_start || v_end <= v_start) return;
    uint32_t w = ((h_end - h_start) * x_scale) >> 10;
    uint32_t h = (((v_end - v_start) >> 1) * y_scale) >> 10;
    if (w == 0 || h == 0) return;

    uint32_t origin = RdramView::mask(regs[kViOrigin]);
    uint32_t stride = regs[kViWidth] & 0xFFF;
    uint32_t bpp = type == 3 ? 4 : 2;
    pixels.resize(static_cast<size_t>(w) * h);
    for (uint32_t j = 0; j < h; ++j) {
        uint64_t line = (y_offset >> 10) + j;
        for (uint32_t i = 0; i < w; ++i) {
            uint64_t column = (x_offset >> 10) + i;
            uint64_t a = origin + (line * stride + column) * bpp;
            uint32_t addr = a > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(a);
            RGBA& out = pixels[static_cast<size_t>(j) * w + i];
            if (bpp == 4) {
                uint32_t p = mem.load32(addr & ~3u);
                out = RGBA{static_cast<uint8_t>(p >> 24), static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), 255};
            } else {
                uint16_t p = mem.load16(addr & ~1u);
                out = RGBA{expand5(p >> 11), expand5((p >> 6) & 31), expand5((p >> 1) & 31), 255};
            }
        }
    }
    width = w;
    height = h;
}

}  // namespace rdp
