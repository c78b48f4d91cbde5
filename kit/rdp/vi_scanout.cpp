// The VI's picture: the lines and pixels the VI fetches from its origin, filtered as the VI filters
// them, as RGBA8.
//
// Fetch: the pixels the scale registers reach (from the offsets' whole parts), each with its
// colour expanded to 8 bits and its coverage (0 to 7: a 16-bit pixel's low bit and two hidden bits,
// the top three bits of a 32-bit pixel's alpha byte).
// Then, each stage when the status register and the options both ask for it:
//   anti-aliasing (aa modes 0 and 1): a partly covered pixel takes (cvg + 1) eighths of its own
//     colour and the rest of the mean of its fully covered neighbours (the eight around it);
//   dither filter (16-bit only): a fully covered pixel's channel becomes the mean of the channel
//     over the 3 x 3 neighbours (itself included) whose 5-bit value lies within one step of its own;
//   divot: a partly covered pixel's channel becomes the median of it and its left and right
//     neighbours;
//   scaling: the picture keeps the fetch's size (the presenter scales it to the window), pixel
//     (i, j) sampled at the offsets' fractions past fetched pixel (i, j) (2.10) by bilinear
//     interpolation with 5-bit fractions (aa mode 3 replicates: the fraction is dropped). Off, one
//     pixel per pixel fetched;
//   gamma: out = floor(sqrt(v x 256 + d)), d a noise of 0 to 255 with gamma dither, else 0;
//   serrate: interlaced fields, the field from V_CURRENT's low bit, give twice the lines: with weave
//     the field's lines land on every other line (field 1 on the odd ones) beside the other field's
//     last lines; with upscale deinterlacing every line is doubled and field 1 moves down a line.
//     A field with a y step of 2 or more already fetches the other field's lines between its own
//     (one framebuffer of the whole frame) and is shown as fetched.
//
// Upscaled (an upscaler given), the fetch holds `scale` x `scale` pixels for each console pixel: the
// surface's where game memory still holds what the kit drew there, else the console pixel repeated,
// so that what game code wrote into the frame buffer is never lost. The stages then run on the
// larger fetch and the picture comes out `scale` times larger; the offsets' fractions scale with it.
//
// Every read goes through the view, which yields zero outside game memory; sizes are capped so that
// hostile registers cost a bounded picture.
//
// A large picture (an upscaled one, or 640 x 480) is made by the tile pool, each stage in bands of
// whole lines; every stage's pixel depends only on the stage before, so the bands give the bytes one
// thread gives.
#include <emmintrin.h>

#include <algorithm>

#include "kit/rdp/pipeline.h"
#include "kit/rdp/texel_decode.h"

namespace rdp {
namespace {

enum ViStatusBits : uint32_t {
    kGammaDitherEn = 1u << 2,
    kGammaEn = 1u << 3,
    kDivotEn = 1u << 4,
    kSerrate = 1u << 6,
    kDitherFilterEn = 1u << 16,
};

// A y step (2.10) from which a field skips every other framebuffer line.
constexpr uint32_t kFieldSkipsLines = 0x800;
// A fetch wider or taller than this is clipped: no mode the console shows comes near it.
constexpr uint32_t kMaxFetch = 1024;
// An upscaled fetch of more pixels than this is taken at a smaller scale: 640 x 480 at 4x fits.
constexpr uint64_t kMaxUpscaledFetch = uint64_t{1280} * 960 * 4;

// Channels stay 0 to 255 through every stage; 16 bits each keep a fetch at 4x within reach of the
// cache, and the dither filter takes a pixel as four 16-bit lanes.
struct Px {
    int16_t c[3];  // r, g, b
    uint16_t cvg;
};
static_assert(sizeof(Px) == 8, "the dither filter reads a pixel as four 16-bit lanes");

struct Fetched {
    uint32_t w = 0, h = 0;
    std::vector<Px> px;
    Px* row(uint32_t y) { return &px[static_cast<size_t>(y) * w]; }
    // Edge lines repeat outwards.
    const Px* row_clamped(int64_t y) const {
        return &px[static_cast<size_t>(std::clamp<int64_t>(y, 0, int64_t{h} - 1)) * w];
    }
};

// The three lines around a pixel and the columns around it, edges repeated: the 3 x 3 filter's window.
struct Window {
    const Px* rows[3];
    uint32_t xs[3];
    const Px& at(int dx, int dy) const { return rows[dy + 1][xs[dx + 1]]; }
};

using texel::expand5;

// Pictures reuse their buffers from scan to scan: fresh ones of this size cost more in page faults
// than the filters do.
struct Scratch {
    Fetched fetched;
    std::vector<Px> filtered;  // the dither filter's output, swapped with the fetch's pixels
    std::vector<RGBA> field;
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// A stage over lines [0, rows): in bands of the pool when the picture has this many pixels or more,
// else on the caller's thread. A band's lines follow one another.
constexpr uint64_t kPooledScanPixels = 256 * 1024;

template <class Lines>
void by_line_bands(TilePool* pool, uint32_t rows, uint64_t pixels, Lines lines) {
    if (!pool || pool->size() == 1 || pixels < kPooledScanPixels || rows < 2) {
        lines(uint32_t{0}, rows);
        return;
    }
    const unsigned count = std::min(pool->size() * 4, rows);
    pool->run(
        [&](unsigned b) {
            lines(static_cast<uint32_t>(uint64_t{rows} * b / count), static_cast<uint32_t>(uint64_t{rows} * (b + 1) / count));
        },
        count);
}

inline Px make_px(int32_t r, int32_t g, int32_t b, uint32_t cvg) {
    return Px{{static_cast<int16_t>(r), static_cast<int16_t>(g), static_cast<int16_t>(b)}, static_cast<uint16_t>(cvg)};
}

inline Px stored_px(const RdramView& mem, uint32_t addr, bool wide) {
    if (wide) {
        uint32_t v = mem.load32(addr & ~3u);
        return make_px(static_cast<int32_t>(v >> 24), static_cast<int32_t>((v >> 16) & 0xFF),
                       static_cast<int32_t>((v >> 8) & 0xFF), (v & 0xFF) >> 5);
    }
    uint16_t v = mem.load16(addr & ~1u);
    return make_px(expand5(v >> 11), expand5((v >> 6) & 31), expand5((v >> 1) & 31),
                   ((v & 1u) << 2) | mem.load_hidden(addr & ~1u));
}

// The upscaled image the VI shows from, when its rows are the VI's lines.
struct UpscaledSource {
    Surface* surface = nullptr;
    unsigned scale = 1;  // of the fetch
    unsigned step = 1;   // surface pixels per fetched pixel, when the fetch is taken at a smaller scale
};

void fetch(const RdramView& mem, const uint32_t* regs, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, Fetched& f,
           const UpscaledSource& up, TilePool* pool) {
    const uint32_t n = up.scale;
    f.w = std::min(w, kMaxFetch) * n;
    f.h = std::min(h, kMaxFetch) * n;
    f.px.resize(static_cast<size_t>(f.w) * f.h);
    const uint32_t origin = RdramView::mask(regs[kViOrigin]);
    const uint64_t stride = regs[kViWidth] & 0xFFF;
    const bool wide = (regs[kViStatus] & 3) == 3;
    const uint32_t bpp = wide ? 4 : 2;
    Surface* s = up.surface;
    const RdramView surface_view = s ? s->view() : RdramView{};
    const uint32_t surface_stride = s ? s->width * n * up.step : 0;
    by_line_bands(pool, f.h / n, uint64_t{f.w} * f.h, [&](uint32_t j0, uint32_t j1) {
        for (uint32_t j = j0; j < j1; ++j) {
            for (uint32_t i = 0; i < f.w / n; ++i) {
                uint64_t a = origin + ((uint64_t{y0} + j) * stride + x0 + i) * bpp;
                uint32_t addr = static_cast<uint32_t>(std::min<uint64_t>(a, 0xFFFFFFFFu)) & ~(bpp - 1);
                if (n == 1) {
                    f.row(j)[i] = stored_px(mem, addr, wide);
                    continue;
                }
                if (s && addr >= s->addr && addr - s->addr < s->native_bytes() && s->unchanged(mem, addr)) {
                    const uint32_t k = (addr - s->addr) / bpp, sx = k % s->width * n * up.step, sy = k / s->width * n * up.step;
                    for (uint32_t b = 0; b < n; ++b)
                        for (uint32_t c = 0; c < n; ++c)
                            f.row(j * n + b)[i * n + c] =
                                stored_px(surface_view, ((sy + b * up.step) * surface_stride + sx + c * up.step) * bpp, wide);
                    continue;
                }
                const Px p = stored_px(mem, addr, wide);
                for (uint32_t b = 0; b < n; ++b) std::fill_n(f.row(j * n + b) + i * n, n, p);
            }
        }
    });
}

// Reads only fully covered pixels, which it leaves as they are: no copy of the picture is needed,
// and bands of lines may run side by side.
void anti_alias(Fetched& f, TilePool* pool) {
    const Fetched& src = f;
    by_line_bands(pool, f.h, uint64_t{f.w} * f.h, [&](uint32_t y0, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = 0; x < f.w; ++x) {
                Px& p = f.row(y)[x];
                if (p.cvg >= 7) continue;
                int32_t sum[3] = {}, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int64_t nx = int64_t{x} + dx, ny = int64_t{y} + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= f.w || ny >= f.h) continue;
                        const Px& q = src.px[static_cast<size_t>(ny) * f.w + static_cast<size_t>(nx)];
                        if (q.cvg < 7) continue;
                        for (int c = 0; c < 3; ++c) sum[c] += q.c[c];
                        ++n;
                    }
                if (n == 0) continue;
                const int32_t own = static_cast<int32_t>(p.cvg) + 1;
                for (int c = 0; c < 3; ++c) {
                    int32_t background = (sum[c] + n / 2) / n;
                    p.c[c] = static_cast<int16_t>((p.c[c] * own + background * (8 - own) + 4) >> 3);
                }
            }
    });
}

// x / n for n of 1 to 9 and x under 8192, by multiplying with 2^16 / n rounded up: the error stays
// under 1 / n.
uint32_t divide_small(uint32_t x, uint32_t n) {
    static constexpr uint32_t kReciprocal[10] = {0, 65536, 32768, 21846, 16384, 13108, 10923, 9363, 8192, 7282};
    return (x * kReciprocal[n]) >> 16;
}

inline __m128i load_px(const Px& p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p)); }

// Per 16-bit lane, the sum and count of the nine neighbours `at(dx, dy)` whose 5-bit value lies
// within one step of `centre`'s. Lanes hold channels (a pixel's fourth, its coverage, goes unused),
// branch-free: on a textured picture the test goes either way at random. Nine channels of 255 at
// most sum within a lane.
template <class At>
inline void near_sums(__m128i centre, At at, uint16_t* sums, uint16_t* counts) {
    const __m128i own = _mm_srai_epi16(centre, 3);
    const __m128i low = _mm_sub_epi16(own, _mm_set1_epi16(2)), high = _mm_add_epi16(own, _mm_set1_epi16(2));
    __m128i sum = _mm_setzero_si128(), count = _mm_setzero_si128();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const __m128i v = at(dx, dy);
            const __m128i v5 = _mm_srai_epi16(v, 3);
            // Within one step of its own 5-bit value: own - 2 < v5 < own + 2.
            const __m128i near = _mm_and_si128(_mm_cmpgt_epi16(v5, low), _mm_cmplt_epi16(v5, high));
            sum = _mm_add_epi16(sum, _mm_and_si128(v, near));
            count = _mm_sub_epi16(count, near);
        }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), sum);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), count);
}

inline void store_means(const uint16_t* sums, const uint16_t* counts, Px& p) {
    for (int c = 0; c < 3; ++c) p.c[c] = static_cast<int16_t>(divide_small(uint32_t{sums[c]} + counts[c] / 2u, counts[c]));
}

// Reads the picture as it was before the filter and writes a new one, which takes its place.
// Inside the line two pixels share the lanes of one pass; the edge pixels repeat their own column
// outwards, the edge lines their own line.
void dither_filter(Fetched& f, TilePool* pool) {
    std::vector<Px>& filtered = scratch().filtered;
    filtered.resize(f.px.size());
    by_line_bands(pool, f.h, uint64_t{f.w} * f.h, [&](uint32_t y0, uint32_t y1) {
        alignas(16) uint16_t sums[8], counts[8];
        for (uint32_t y = y0; y < y1; ++y) {
            const Px* rows[3] = {f.row_clamped(int64_t{y} - 1), f.row_clamped(y), f.row_clamped(int64_t{y} + 1)};
            Px* out = &filtered[static_cast<size_t>(y) * f.w];
            std::copy_n(rows[1], f.w, out);
            auto one = [&](uint32_t x) {
                if (out[x].cvg < 7) return;
                const Window win{{rows[0], rows[1], rows[2]}, {x == 0 ? 0 : x - 1, x, x + 1 < f.w ? x + 1 : x}};
                near_sums(load_px(win.at(0, 0)), [&](int dx, int dy) { return load_px(win.at(dx, dy)); }, sums, counts);
                store_means(sums, counts, out[x]);
            };
            uint32_t x = 0;
            if (f.w > 0) one(x++);
            for (; x + 2 < f.w; x += 2) {
                if (out[x].cvg < 7 && out[x + 1].cvg < 7) continue;
                auto pair = [&](const Px* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
                near_sums(pair(rows[1] + x), [&](int dx, int dy) { return pair(rows[dy + 1] + x + dx); }, sums, counts);
                if (out[x].cvg >= 7) store_means(sums, counts, out[x]);
                if (out[x + 1].cvg >= 7) store_means(sums + 4, counts + 4, out[x + 1]);
            }
            for (; x < f.w; ++x) one(x);
        }
    });
    f.px.swap(filtered);
}

// A line at a time, keeping its left neighbour as it was: the right one is not reached yet.
void divot(Fetched& f, TilePool* pool) {
    by_line_bands(pool, f.h, uint64_t{f.w} * f.h, [&](uint32_t y0, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y) {
            Px* row = f.row(y);
            Px left = row[0];
            for (uint32_t x = 0; x < f.w; ++x) {
                const Px here = row[x];
                const Px& right = row[x + 1 < f.w ? x + 1 : x];
                if (here.cvg < 7) {
                    for (int c = 0; c < 3; ++c) {
                        int32_t a = left.c[c], b = here.c[c], d = right.c[c];
                        row[x].c[c] = static_cast<int16_t>(std::max(std::min(a, b), std::min(std::max(a, b), d)));
                    }
                }
                left = here;
            }
        }
    });
}

int32_t lerp5(int32_t a, int32_t b, uint32_t frac) { return a + (((b - a) * static_cast<int32_t>(frac) + 16) >> 5); }

uint32_t noise(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return (h ^ (h >> 12)) & 0xFF;
}

// floor(sqrt(i)) for every 16-bit i: the gamma of v with dither d is the entry v x 256 + d.
const uint8_t* gamma_table() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(65536);
        uint32_t root = 0;
        for (uint32_t i = 0; i < t.size(); ++i) {
            while ((root + 1) * (root + 1) <= i) ++root;
            t[i] = static_cast<uint8_t>(root);
        }
        return t;
    }();
    return table.data();
}

}  // namespace

bool scan_out(const RdramView& mem, const uint32_t* regs, const ScanoutOptions& options, std::vector<RGBA>& pixels,
              unsigned& width, unsigned& height, const std::vector<RGBA>* previous, Upscaler* upscaler, TilePool* pool) {
    width = height = 0;
    pixels.clear();
    const uint32_t status = regs[kViStatus];
    const uint32_t type = status & 3;  // 0 and 1 blank, 2 16-bit, 3 32-bit
    if (type < 2) return false;
    const uint32_t h_start = (regs[kViHStart] >> 16) & 0x3FF, h_end = regs[kViHStart] & 0x3FF;
    const uint32_t v_start = (regs[kViVStart] >> 16) & 0x3FF, v_end = regs[kViVStart] & 0x3FF;
    const uint32_t x_scale = regs[kViXScale] & 0xFFF, x_offset = (regs[kViXScale] >> 16) & 0xFFF;
    const uint32_t y_scale = regs[kViYScale] & 0xFFF, y_offset = (regs[kViYScale] >> 16) & 0xFFF;
    if (h_end <= h_start || v_end <= v_start || x_scale == 0 || y_scale == 0) return false;
    const uint32_t screen_w = h_end - h_start, screen_h = (v_end - v_start) >> 1;
    const uint32_t fetch_w = (screen_w * x_scale) >> 10, fetch_h = (screen_h * y_scale) >> 10;
    if (fetch_w == 0 || fetch_h == 0) return false;
    const uint32_t aa_mode = (status >> 8) & 3;

    // The interpolation's far neighbours past the fetch repeat its last pixel and line.
    const uint32_t fx0 = x_offset >> 10, fy0 = y_offset >> 10;
    UpscaledSource up;
    if (upscaler) {
        up.scale = upscaler->scale();
        const uint64_t native = uint64_t{std::min(fetch_w, kMaxFetch)} * std::min(fetch_h, kMaxFetch);
        while (up.scale > 1 && native * up.scale * up.scale > kMaxUpscaledFetch) {
            up.scale /= 2;
            up.step *= 2;
        }
        up.surface = upscaler->surface_at(RdramView::mask(regs[kViOrigin]), type == 3 ? kSize32 : kSize16);
        if (up.surface && up.surface->width != (regs[kViWidth] & 0xFFF)) up.surface = nullptr;
    }
    const uint32_t n = up.scale;
    Fetched& f = scratch().fetched;
    fetch(mem, regs, fx0, fy0, fetch_w, fetch_h, f, up, pool);
    if (options.vi.aa && aa_mode <= 1) anti_alias(f, pool);
    if (options.vi.dither_filter && (status & kDitherFilterEn) && type == 2) dither_filter(f, pool);
    if (options.vi.divot_filter && (status & kDivotEn)) divot(f, pool);

    const uint32_t w = std::min(fetch_w, kMaxFetch) * n, h = std::min(fetch_h, kMaxFetch) * n;
    const bool gamma_on = options.vi.gamma_dither && (status & kGammaEn);
    const bool gamma_dither = gamma_on && (status & kGammaDitherEn);
    const uint8_t* gamma = gamma_on ? gamma_table() : nullptr;
    // A field whose y step is 2 or more passes over the other field's lines of a shared framebuffer of
    // twice the lines: its fetch holds the whole frame already, and doubling it would show every line
    // twice. Only a field fetched at its own height is deinterlaced.
    const bool serrate = options.vi.serrate && (status & kSerrate) && y_scale < kFieldSkipsLines;
    // Progressive pictures are drawn straight into the caller's; fields first into a scratch one.
    std::vector<RGBA>& field = serrate ? scratch().field : pixels;
    field.resize(static_cast<size_t>(w) * h);
    by_line_bands(pool, h, uint64_t{w} * h, [&](uint32_t j0, uint32_t j1) {
        for (uint32_t j = j0; j < j1; ++j) {
            // Positions in 2.10 fetched pixels from the fetch's first pixel.
            const uint64_t sy = (options.vi.scale ? (y_offset & 0x3FF) * n : 0) + (uint64_t{j} << 10);
            const int64_t y = static_cast<int64_t>(sy >> 10);
            const uint32_t yf = aa_mode == 3 || !options.vi.scale ? 0 : (sy >> 5) & 31;
            const Px* r0 = f.row_clamped(y);
            const Px* r1 = f.row_clamped(y + 1);
            RGBA* out_row = &field[static_cast<size_t>(j) * w];
            for (uint32_t i = 0; i < w; ++i) {
                const uint64_t sx = (options.vi.scale ? (x_offset & 0x3FF) * n : 0) + (uint64_t{i} << 10);
                const uint32_t x = static_cast<uint32_t>(std::min<uint64_t>(sx >> 10, f.w - 1));
                const uint32_t x1 = std::min(x + 1, f.w - 1);
                const uint32_t xf = aa_mode == 3 || !options.vi.scale ? 0 : (sx >> 5) & 31;
                int32_t out[3];
                for (int c = 0; c < 3; ++c) {
                    if (xf == 0 && yf == 0) {
                        out[c] = r0[x].c[c];
                        continue;
                    }
                    int32_t top = lerp5(r0[x].c[c], r0[x1].c[c], xf);
                    int32_t bottom = lerp5(r1[x].c[c], r1[x1].c[c], xf);
                    out[c] = lerp5(top, bottom, yf);
                }
                RGBA& o = out_row[i];
                if (gamma) {
                    const uint32_t d = gamma_dither ? noise(i, j) : 0;
                    auto g = [&](int32_t v) { return gamma[static_cast<uint32_t>(std::clamp(v, 0, 255)) * 256 + d]; };
                    o = RGBA{g(out[0]), g(out[1]), g(out[2]), 255};
                } else {
                    o = RGBA{static_cast<uint8_t>(out[0]), static_cast<uint8_t>(out[1]), static_cast<uint8_t>(out[2]), 255};
                }
            }
        }
    });

    if (!serrate) {
        width = w;
        height = h;
        return true;
    }
    const uint32_t odd = regs[kViVCurrent] & 1;
    pixels.resize(static_cast<size_t>(w) * h * 2);
    const bool weave_onto = !options.upscale_deinterlacing && previous && previous->size() == pixels.size();
    // Upscaled, a console picture line is n lines of the picture.
    for (uint32_t k = 0; k < h * 2; ++k) {
        RGBA* line = &pixels[static_cast<size_t>(k) * w];
        const uint32_t console_line = k / n, part = k % n;
        if (options.upscale_deinterlacing) {
            // Field 1 sits half a field line (one picture line) below field 0.
            uint32_t j = k < odd * n ? 0 : (k - odd * n) >> 1;
            std::copy_n(&field[static_cast<size_t>(std::min(j, h - 1)) * w], w, line);
        } else if ((console_line & 1) == odd || !weave_onto) {
            std::copy_n(&field[static_cast<size_t>((console_line >> 1) * n + part) * w], w, line);
        } else {
            std::copy_n(&(*previous)[static_cast<size_t>(k) * w], w, line);
        }
    }
    width = w;
    height = h * 2;
    return true;
}

}  // namespace rdp
