// The VI's fetch: the pixels the scale registers reach (from the offsets' whole parts), each with its
// colour widened to 8 bits and its coverage, and one line more below the picture: the VI reads the
// next framebuffer line for the filters and the resampling of the picture's last line.
//
// Upscaled, the fetch holds `scale` x `scale` pixels for each console pixel: the surface's where game
// memory still holds what the kit drew there, else the console pixel repeated, so that what game
// code wrote into the frame buffer is never lost.
//
// Every read goes through the view, which yields zero outside game memory.
#include <atomic>

#include "kit/rdp/per_thread.h"
#include "kit/rdp/vi_stages.h"

namespace rdp::vi {
namespace {

// The VI widens a 16-bit pixel's channels by a shift alone, leaving their low three bits clear:
// white shows as 248. (Textures widen their own way.)
inline Px px16(uint16_t v, uint32_t hidden) {
    return make_px((v >> 11) << kFiveBitShift, ((v >> 6) & 31) << kFiveBitShift, ((v >> 1) & 31) << kFiveBitShift,
                   ((v & 1u) << 2) | hidden);
}
inline Px px32(uint32_t v) { return make_px(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, (v & 0xFF) >> 5); }

inline Px stored_px(const RdramView& mem, uint32_t addr, bool wide) {
    if (wide) return px32(mem.load32(addr & ~3u));
    return px16(mem.load16(addr & ~1u), mem.load_hidden(addr & ~1u));
}

// `count` pixels from address `a` on, `step` bytes apart. Where they all lie in the view (the usual
// case) the bounds are checked once for the run.
void read_pixels(const RdramView& mem, uint32_t a, uint32_t step, uint32_t count, bool wide, Px* out) {
    if (count == 0) return;
    const uint32_t bpp = wide ? 4 : 2;
    const uint64_t last = uint64_t{a} + uint64_t{step} * (count - 1);
    const bool inside = last + bpp <= mem.size && (wide || (last >> 3) < mem.hidden_size);
    if (!inside) {
        for (uint32_t k = 0; k < count; ++k)
            out[k] = stored_px(mem, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{a} + uint64_t{step} * k, 0xFFFFFFFFu)), wide);
        return;
    }
    if (wide) {
        for (uint32_t k = 0; k < count; ++k, a += step) {
            uint32_t v;
            std::memcpy(&v, mem.base + a, 4);
            out[k] = px32(v);
        }
        return;
    }
    for (uint32_t k = 0; k < count; ++k, a += step) {
        uint16_t v;
        std::memcpy(&v, mem.base + (a ^ 2), 2);
        const uint8_t cell = std::atomic_ref<uint8_t>(mem.hidden[a >> 3]).load(std::memory_order_relaxed);
        out[k] = px16(v, (cell >> (((a >> 1) & 3) * 2)) & 3);
    }
}

}  // namespace

// An upscaled fetch's console line, one per thread of the pool.
struct ConsoleLine {
    std::vector<Px> px;
};

void fetch(const RdramView& mem, const uint32_t* regs, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, Fetched& f,
           const UpscaledSource& up, const LineBands& bands) {
    const uint32_t n = up.scale;
    f.left = kColumnsBeside * n;
    f.w = (std::min(w, kMaxFetch) + 2 * kColumnsBeside) * n;
    f.h = (std::min(h, kMaxFetch) + kLinesBelow) * n;
    f.px.resize(static_cast<size_t>(f.w) * f.h);
    f.lower_again.clear();
    const uint32_t origin = RdramView::mask(regs[kViOrigin]);
    const uint64_t stride = regs[kViWidth] & 0xFFF;
    const bool wide = (regs[kViStatus] & 3) == 3;
    const uint32_t bpp = wide ? 4 : 2;
    const uint32_t console_w = f.w / n;
    Surface* s = up.surface;
    const RdramView surface_view = s ? s->view() : RdramView{};
    const uint32_t surface_stride = s ? s->width * n * up.step : 0;
    by_line_bands(bands, f.h / n, uint64_t{f.w} * f.h, [&](uint32_t j0, uint32_t j1) {
        // Upscaled, a console line's pixels are read once, then spread over the n lines.
        std::vector<Px>& console = per_thread<ConsoleLine>().px;
        if (n > 1) console.resize(console_w);
        for (uint32_t j = j0; j < j1; ++j) {
            // A line's addresses run on, pixel by pixel, from its first (each pixel's aligned down), the
            // columns beside it too.
            const int64_t first =
                int64_t{origin} + (static_cast<int64_t>((uint64_t{y0} + j) * stride + x0) - int64_t{kColumnsBeside}) * bpp;
            if (first < 0 || first + int64_t{bpp} * console_w > int64_t{0xFFFFFFFF}) {
                // Addresses off either end hold nothing, as those outside game memory.
                for (uint32_t i = 0; i < console_w; ++i) {
                    const int64_t addr = first + int64_t{i} * bpp;
                    const Px p = addr < 0 || addr > int64_t{0xFFFFFFFF} ? Px{} : stored_px(mem, static_cast<uint32_t>(addr), wide);
                    for (uint32_t b = 0; b < n; ++b) std::fill_n(f.row(j * n + b) + i * n, n, p);
                }
                continue;
            }
            const uint32_t line = static_cast<uint32_t>(first) & ~(bpp - 1);
            if (n == 1) {
                read_pixels(mem, line, bpp, console_w, wide, f.row(j));
                continue;
            }
            read_pixels(mem, line, bpp, console_w, wide, console.data());
            auto from_surface = [&](uint32_t addr) {
                return s && addr >= s->addr && addr - s->addr < s->native_bytes() && s->unchanged(mem, addr);
            };
            for (uint32_t i = 0; i < console_w;) {
                const uint32_t addr = line + i * bpp;
                if (!from_surface(addr)) {
                    for (uint32_t b = 0; b < n; ++b) std::fill_n(f.row(j * n + b) + i * n, n, console[i]);
                    ++i;
                    continue;
                }
                // A run of console pixels on one surface row, each still as the kit drew it: its surface
                // pixels lie step apart, row by row.
                const uint32_t k = (addr - s->addr) / bpp, sx = k % s->width * n * up.step, sy = k / s->width * n * up.step;
                const uint32_t row_left = s->width - k % s->width;
                uint32_t run = 1;
                while (run < row_left && i + run < console_w && from_surface(addr + run * bpp)) ++run;
                for (uint32_t b = 0; b < n; ++b)
                    read_pixels(surface_view, ((sy + b * up.step) * surface_stride + sx) * bpp, up.step * bpp, n * run, wide,
                                f.row(j * n + b) + i * n);
                i += run;
            }
        }
    });
}

}  // namespace rdp::vi
