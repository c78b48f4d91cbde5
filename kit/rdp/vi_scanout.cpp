// The VI's picture: the lines and pixels the VI fetches from its origin, filtered as the VI filters
// them, as RGBA8.
//
// Fetch: the pixels the scale registers reach (from the offsets' whole parts), each with its colour
// widened to 8 bits (a 16-bit pixel's 5-bit channel q as q << 3) and its coverage (0 to 7: a 16-bit
// pixel's low bit and two hidden bits, the top three bits of a 32-bit pixel's alpha byte), and one
// line more below the picture: the VI reads the next framebuffer line for the filters and the
// resampling of the picture's last line. Edge columns, and the line above the first, repeat outwards.
// Then, each stage when the status register and the options both ask for it:
//   anti-aliasing (aa modes 0 and 1) and the dither filter, both from the fetched values: a partly
//     covered pixel is anti-aliased against a background taken from six of its neighbours; every
//     other pixel (with anti-aliasing off, every pixel) goes through the dither filter, each channel
//     stepped towards its eight neighbours' top five bits (the rules are told where they apply);
//   divot (aa modes 0 and 1 only): where a pixel or its left or right neighbour is partly covered,
//     each channel becomes the median of the three;
//   scaling: the picture keeps the fetch's size (the presenter scales it to the window), pixel
//     (i, j) sampled at the offsets' fractions past fetched pixel (i, j) (2.10) by bilinear
//     interpolation with 5-bit fractions (aa mode 3 replicates: the fraction is dropped). Off, one
//     pixel per pixel fetched;
//   gamma: out = 2 x floor(sqrt(64 x v + d)), d a noise of 0 to 63 with gamma dither, else 0; gamma
//     dither alone adds a noise bit to each channel;
//   serrate: interlaced fields, the field from V_CURRENT's low bit, give twice the lines: with weave
//     the field's lines land on every other line (field 1 on the odd ones) beside the other field's
//     last lines; with upscale deinterlacing every line is doubled and field 1 moves down a line.
//     A field with a y step of 2 or more already fetches the other field's lines between its own
//     (one framebuffer of the whole frame) and is shown as fetched.
// Without the anti-aliasing option the VI is taken as in resample-only mode (aa mode 2), the
// console's own way of leaving anti-aliasing out.
//
// Upscaled (an upscaler given), the fetch holds `scale` x `scale` pixels for each console pixel: the
// surface's where game memory still holds what the kit drew there, else the console pixel repeated,
// so that what game code wrote into the frame buffer is never lost. The stages then run on the
// larger fetch, as they are, and the picture comes out `scale` times larger; the offsets' fractions
// scale with it.
//
// Every read goes through the view, which yields zero outside game memory; sizes are capped so that
// hostile registers cost a bounded picture.
//
// A large picture (an upscaled one, or 640 x 480) is made by the tile pool, each stage in bands of
// whole lines; every stage's pixel depends only on the stage before, so the bands give the bytes one
// thread gives.
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "kit/rdp/per_thread.h"
#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

enum ViStatusBits : uint32_t {
    kGammaDitherEn = 1u << 2,
    kGammaEn = 1u << 3,
    kDivotEn = 1u << 4,
    kSerrate = 1u << 6,
    kDitherFilterEn = 1u << 16,
};
// The aa mode, status bits 9..8: 0 and 1 anti-alias (and filter divots), 2 only resamples, 3
// replicates pixels.
constexpr uint32_t kAaModeShift = 8;
constexpr uint32_t kLastAntiAliasingMode = 1, kResampleOnlyMode = 2, kReplicateMode = 3;

// A y step (2.10) from which a field skips every other framebuffer line.
constexpr uint32_t kFieldSkipsLines = 0x800;
// A fetch wider or taller than this is clipped: no mode the console shows comes near it.
constexpr uint32_t kMaxFetch = 1024;
// An upscaled picture of more pixels than this is taken at a smaller scale: 640 x 480 at 4x fits (the
// lines fetched below a picture come on top).
constexpr uint64_t kMaxUpscaledPicture = uint64_t{1280} * 960 * 4;
// Console lines fetched below the picture's last one.
constexpr uint32_t kLinesBelow = 1;

// A 16-bit pixel's 5-bit channel sits in the top five of the VI's eight bits; the dither filter
// compares channels by those same top five bits.
constexpr int kFiveBitShift = 3;
// Coverage 7 of 7: a fully covered pixel, which anti-aliasing leaves as it is.
constexpr uint16_t kFullyCovered = 7;
// Anti-aliasing blends in eighths, rounding to nearest: a pixel of coverage c keeps c + 1 of them.
constexpr int kEighthsShift = 3, kHalfEighth = 4, kEighths = 8;
// Gamma's dither is a noise of this many levels (0 to 63) under the square root.
constexpr uint32_t kGammaDitherLevels = 64;

// Channels stay 0 to 255 through every stage, so a pixel is four bytes (as RGBA is) and the filters
// take four pixels a register, a byte a lane.
struct Px {
    uint8_t c[3];  // r, g, b
    uint8_t cvg;
};
static_assert(sizeof(Px) == 4 && sizeof(RGBA) == 4, "the filters read pixels as 32-bit lanes, channels first");

inline uint32_t bits_of(Px p) {
    uint32_t v;
    std::memcpy(&v, &p, 4);
    return v;
}
inline Px px_of(uint32_t v) {
    Px p;
    std::memcpy(&p, &v, 4);
    return p;
}
inline __m128i load4(const Px* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(void* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// The channel bytes of four pixels, their coverage bytes clear.
inline __m128i channel_bytes() { return _mm_set1_epi32(0x00FFFFFF); }

struct Fetched {
    uint32_t w = 0, h = 0;  // h: the picture's lines and those fetched below it
    std::vector<Px> px;
    Px* row(uint32_t y) { return &px[static_cast<size_t>(y) * w]; }
    // Edge lines repeat outwards.
    const Px* row_clamped(int64_t y) const {
        return &px[static_cast<size_t>(std::clamp<int64_t>(y, 0, int64_t{h} - 1)) * w];
    }
};

// Pictures reuse their buffers from scan to scan: fresh ones of this size cost more in page faults
// than the filters do.
struct Scratch {
    Fetched fetched;
    std::vector<Px> filtered;  // the filters' output, swapped with the fetch's pixels
    std::vector<RGBA> field;
};
Scratch& scratch() { return per_thread<Scratch>(); }
// An upscaled fetch's console line, one per thread of the pool.
struct ConsoleLine {
    std::vector<Px> px;
};

// A stage over lines [0, rows): in bands of the pool when the picture has this many pixels or more,
// else on the caller's thread. A band's lines follow one another. Measured with the race-like
// picture, 8 threads against one (medians of 40 scans in three rounds at a load of 8, natively and
// under Wine alike): 640 x 480 or the 2x picture (307 K pixels) took 0.55-2.0 ms pooled against
// 2.2-3.7 ms, faster in every round; 320 x 240 (77 K) 0.17-1.3 ms against 0.54-0.82 ms, three times
// faster on a quiet machine but twice as slow when busy, so the 1x picture stays on one thread.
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

inline Px make_px(uint32_t r, uint32_t g, uint32_t b, uint32_t cvg) {
    return Px{{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)}, static_cast<uint8_t>(cvg)};
}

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

// The upscaled image the VI shows from, when its rows are the VI's lines.
struct UpscaledSource {
    Surface* surface = nullptr;
    unsigned scale = 1;  // of the fetch
    unsigned step = 1;   // surface pixels per fetched pixel, when the fetch is taken at a smaller scale
};

// Fetches the picture's w x h console pixels from (x0, y0) and the lines below it.
void fetch(const RdramView& mem, const uint32_t* regs, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, Fetched& f,
           const UpscaledSource& up, TilePool* pool) {
    const uint32_t n = up.scale;
    f.w = std::min(w, kMaxFetch) * n;
    f.h = (std::min(h, kMaxFetch) + kLinesBelow) * n;
    f.px.resize(static_cast<size_t>(f.w) * f.h);
    const uint32_t origin = RdramView::mask(regs[kViOrigin]);
    const uint64_t stride = regs[kViWidth] & 0xFFF;
    const bool wide = (regs[kViStatus] & 3) == 3;
    const uint32_t bpp = wide ? 4 : 2;
    const uint32_t console_w = f.w / n;
    Surface* s = up.surface;
    const RdramView surface_view = s ? s->view() : RdramView{};
    const uint32_t surface_stride = s ? s->width * n * up.step : 0;
    by_line_bands(pool, f.h / n, uint64_t{f.w} * f.h, [&](uint32_t j0, uint32_t j1) {
        // Upscaled, a console line's pixels are read once, then spread over the n lines.
        std::vector<Px>& console = per_thread<ConsoleLine>().px;
        if (n > 1) console.resize(console_w);
        for (uint32_t j = j0; j < j1; ++j) {
            // A line's addresses run on, pixel by pixel, from its first (each pixel's aligned down).
            const uint64_t first = origin + ((uint64_t{y0} + j) * stride + x0) * bpp;
            if (first + uint64_t{bpp} * console_w > 0xFFFFFFFFu) {
                for (uint32_t i = 0; i < console_w; ++i) {
                    const uint32_t addr = static_cast<uint32_t>(std::min<uint64_t>(first + uint64_t{i} * bpp, 0xFFFFFFFFu)) & ~(bpp - 1);
                    const Px p = stored_px(mem, addr, wide);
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

// The anti-aliasing of a partly covered pixel. Its background comes from six neighbours: x - 1 and
// x + 1 on the lines above and below, x - 2 and x + 2 on its own line; a neighbour that is not fully
// covered counts as the pixel's own colour. Per channel, the second largest (hi) and the second
// smallest (lo) of the six bound the background, which is hi + lo - own clamped to [lo, hi]. The
// pixel keeps (cvg + 1) eighths of its own colour and takes the other 7 - cvg from the background,
// rounded to nearest. Lanes hold the channels, widened to 16 bits; the coverage is set back afterwards.
struct Offset {
    int dx, dy;
};
constexpr Offset kBackgroundNeighbours[6] = {{-1, -1}, {1, -1}, {-2, 0}, {2, 0}, {-1, 1}, {1, 1}};

inline __m128i widened(Px p) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bits_of(p))), _mm_setzero_si128()); }

// The blend of widened pixels `c` (their coverage plus one in `keep`, per lane) with their
// backgrounds: of the six neighbours' values `neighbour(o)` gives (c's own where a neighbour is not
// fully covered), per channel the second-largest and second-smallest, their sum less c clamped
// between them; then (c x keep + background x (8 - keep) + 4) >> 3.
template <class Neighbour>
inline __m128i blend_with_background(__m128i c, __m128i keep, Neighbour&& neighbour) {
    __m128i hi = _mm_set1_epi16(INT16_MIN), second_hi = hi, lo = _mm_set1_epi16(INT16_MAX), second_lo = lo;
    for (const Offset& o : kBackgroundNeighbours) {
        const __m128i v = neighbour(o);
        // Kept sorted: the largest two and the smallest two so far.
        second_hi = _mm_max_epi16(second_hi, _mm_min_epi16(hi, v));
        hi = _mm_max_epi16(hi, v);
        second_lo = _mm_min_epi16(second_lo, _mm_max_epi16(lo, v));
        lo = _mm_min_epi16(lo, v);
    }
    const __m128i background =
        _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(_mm_add_epi16(second_hi, second_lo), c), second_lo), second_hi);
    const __m128i blend =
        _mm_add_epi16(_mm_mullo_epi16(c, keep), _mm_mullo_epi16(background, _mm_sub_epi16(_mm_set1_epi16(kEighths), keep)));
    return _mm_srai_epi16(_mm_add_epi16(blend, _mm_set1_epi16(kHalfEighth)), kEighthsShift);
}

Px anti_aliased(const Px* const rows[3], uint32_t x, uint32_t w) {
    const Px own = rows[1][x];
    const __m128i c = widened(own);
    const __m128i out = blend_with_background(c, _mm_set1_epi16(static_cast<int16_t>(own.cvg + 1)), [&](const Offset& o) {
        const Px q = rows[o.dy + 1][std::clamp<int64_t>(int64_t{x} + o.dx, 0, int64_t{w} - 1)];
        return q.cvg >= kFullyCovered ? widened(q) : c;
    });
    Px p = px_of(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, out))));
    p.cvg = own.cvg;
    return p;
}

// The same for the two pixels x and x + 1, neither within two pixels of an edge of the line: a pixel a
// half register, each lane's coverage spread over its pixel's four lanes to choose and to weigh.
inline __m128i spread_coverage(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }

inline __m128i anti_aliased2(const Px* const rows[3], uint32_t x) {
    const __m128i zero = _mm_setzero_si128();
    auto two = [&](const Px* p) { return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero); };
    const __m128i c = two(rows[1] + x);
    const __m128i full = _mm_set1_epi16(kFullyCovered - 1);
    const __m128i keep = _mm_add_epi16(spread_coverage(c), _mm_set1_epi16(1));
    return blend_with_background(c, keep, [&](const Offset& o) {
        const __m128i q = two(rows[o.dy + 1] + x + o.dx);
        const __m128i covered = _mm_cmpgt_epi16(spread_coverage(q), full);
        return _mm_or_si128(_mm_and_si128(covered, q), _mm_andnot_si128(covered, c));
    });
}

// Anti-aliasing over four pixels from x on, none within two pixels of an edge of the line: the
// partly covered ones take it, the others keep `kept`.
inline __m128i anti_aliased4(const Px* const rows[3], uint32_t x, __m128i kept) {
    const __m128i own = load4(rows[1] + x);
    const __m128i aa = _mm_packus_epi16(anti_aliased2(rows, x), anti_aliased2(rows, x + 2));
    // Partly covered pixels' channels from anti-aliasing; coverage bytes always their own.
    const __m128i partly = _mm_cmpgt_epi32(_mm_set1_epi32(kFullyCovered), _mm_srli_epi32(own, 24));
    const __m128i take = _mm_and_si128(partly, channel_bytes());
    return _mm_or_si128(_mm_and_si128(take, aa), _mm_andnot_si128(take, kept));
}

// The dither filter, which undoes the RDP's dither on flat colour: each channel steps up by one for
// every one of its eight neighbours whose top five bits are greater than its own top five bits, and
// down by one for every one whose are smaller. Neighbours count as fetched, whatever their coverage
// (before anti-aliasing). The steps stay within 0 to 255: a channel can only step towards values of
// other top five bits, and its own low three bits leave room for eight steps either way.
Px dither_filtered(const Px* const rows[3], uint32_t x, uint32_t w) {
    const Px centre = rows[1][x];
    int step[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const Px v = rows[dy + 1][std::clamp<int64_t>(int64_t{x} + dx, 0, int64_t{w} - 1)];
            for (int c = 0; c < 3; ++c) {
                const int own = centre.c[c] >> kFiveBitShift, other = v.c[c] >> kFiveBitShift;
                step[c] += (other > own) - (other < own);
            }
        }
    return make_px(centre.c[0] + step[0], centre.c[1] + step[1], centre.c[2] + step[2], centre.cvg);
}

// The same for the four pixels from x on, none of them at an edge of the line: a byte a lane, the
// top five bits compared as signed bytes (0 to 31), the steps added to the channel bytes alone.
inline __m128i dither_filtered4(const Px* const rows[3], uint32_t x) {
    const __m128i five_bits = _mm_set1_epi8(0x1F);
    auto top5 = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, kFiveBitShift), five_bits); };
    const __m128i centre = load4(rows[1] + x), own = top5(centre);
    __m128i step = _mm_setzero_si128();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const __m128i v = top5(load4(rows[dy + 1] + x + dx));
            // A comparison's true lanes are -1.
            step = _mm_add_epi8(_mm_sub_epi8(step, _mm_cmpgt_epi8(v, own)), _mm_cmpgt_epi8(own, v));
        }
    return _mm_add_epi8(centre, _mm_and_si128(step, channel_bytes()));
}

// The coverage bytes of four pixels below full, as a mask with a bit per byte.
inline int partly_covered4(__m128i v) {
    return _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(kFullyCovered))) & 0x8888;
}

// Eight pixels a register where the processor has AVX2 (checked when first asked, and never assumed
// by the compiler: only the functions below use it). The tests switch it off to see both paths give
// the same bytes.
std::atomic<bool> wide_vectors_allowed{true};
bool wide_vectors() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && wide_vectors_allowed.load(std::memory_order_relaxed);
}

// A run of a line's pixels through one filter: from x on, while the pixels and their neighbours lie
// inside the line; returns the first pixel left to the caller.
using FilterRun = uint32_t (*)(const Px* const rows[3], Px* out, uint32_t x, uint32_t w);

uint32_t dither_run(const Px* const rows[3], Px* out, uint32_t x, uint32_t w) {
    for (; x + 4 < w; x += 4) store4(out + x, dither_filtered4(rows, x));
    return x;
}

uint32_t anti_alias_run(const Px* const rows[3], Px* out, uint32_t x, uint32_t w) {
    for (; x + 6 <= w; x += 4)
        if (partly_covered4(load4(rows[1] + x))) store4(out + x, anti_aliased4(rows, x, load4(out + x)));
    return x;
}

#define ZRV_AVX2 __attribute__((target("avx2")))

ZRV_AVX2 inline __m256i top5_8(__m256i v) { return _mm256_and_si256(_mm256_srli_epi16(v, kFiveBitShift), _mm256_set1_epi8(0x1F)); }
ZRV_AVX2 inline __m256i load8(const Px* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// dither_run eight pixels a register.
ZRV_AVX2 uint32_t dither_run_avx2(const Px* const rows[3], Px* out, uint32_t x, uint32_t w) {
    const __m256i channels = _mm256_set1_epi32(0x00FFFFFF);
    for (; x + 8 < w; x += 8) {
        const __m256i centre = load8(rows[1] + x), own = top5_8(centre);
        __m256i step = _mm256_setzero_si256();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const __m256i v = top5_8(load8(rows[dy + 1] + x + dx));
                step = _mm256_add_epi8(_mm256_sub_epi8(step, _mm256_cmpgt_epi8(v, own)), _mm256_cmpgt_epi8(own, v));
            }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_add_epi8(centre, _mm256_and_si256(step, channels)));
    }
    return dither_run(rows, out, x, w);
}

// Four pixels widened to sixteen 16-bit lanes, and each pixel's coverage lane spread over its four.
ZRV_AVX2 inline __m256i widened4(const Px* p) { return _mm256_cvtepu8_epi16(load4(p)); }
ZRV_AVX2 inline __m256i spread_coverage8(__m256i v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }

// anti_aliased4 with the four pixels in one register.
ZRV_AVX2 __m128i anti_aliased4_avx2(const Px* const rows[3], uint32_t x, __m128i kept) {
    const __m256i c = widened4(rows[1] + x);
    const __m256i full = _mm256_set1_epi16(kFullyCovered - 1);
    __m256i hi = _mm256_set1_epi16(INT16_MIN), second_hi = hi, lo = _mm256_set1_epi16(INT16_MAX), second_lo = lo;
    for (const Offset& o : kBackgroundNeighbours) {
        const __m256i q = widened4(rows[o.dy + 1] + x + o.dx);
        const __m256i v = _mm256_blendv_epi8(c, q, _mm256_cmpgt_epi16(spread_coverage8(q), full));
        second_hi = _mm256_max_epi16(second_hi, _mm256_min_epi16(hi, v));
        hi = _mm256_max_epi16(hi, v);
        second_lo = _mm256_min_epi16(second_lo, _mm256_max_epi16(lo, v));
        lo = _mm256_min_epi16(lo, v);
    }
    const __m256i background = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_sub_epi16(_mm256_add_epi16(second_hi, second_lo), c), second_lo), second_hi);
    const __m256i keep = _mm256_add_epi16(spread_coverage8(c), _mm256_set1_epi16(1));
    const __m256i blend = _mm256_add_epi16(_mm256_mullo_epi16(c, keep),
                                           _mm256_mullo_epi16(background, _mm256_sub_epi16(_mm256_set1_epi16(kEighths), keep)));
    const __m256i out = _mm256_srai_epi16(_mm256_add_epi16(blend, _mm256_set1_epi16(kHalfEighth)), kEighthsShift);
    const __m128i aa = _mm_packus_epi16(_mm256_castsi256_si128(out), _mm256_extracti128_si256(out, 1));
    const __m128i own = load4(rows[1] + x);
    const __m128i take =
        _mm_and_si128(_mm_cmpgt_epi32(_mm_set1_epi32(kFullyCovered), _mm_srli_epi32(own, 24)), channel_bytes());
    return _mm_or_si128(_mm_and_si128(take, aa), _mm_andnot_si128(take, kept));
}

// anti_alias_run with anti_aliased4_avx2.
ZRV_AVX2 uint32_t anti_alias_run_avx2(const Px* const rows[3], Px* out, uint32_t x, uint32_t w) {
    for (; x + 6 <= w; x += 4)
        if (partly_covered4(load4(rows[1] + x))) store4(out + x, anti_aliased4_avx2(rows, x, load4(out + x)));
    return x;
}

#undef ZRV_AVX2

// Anti-aliasing and the dither filter, from the fetched picture into a new one that takes its place:
// with both on, the dither filter takes the fully covered pixels and anti-aliasing the others.
void filter_pixels(Fetched& f, bool anti_alias, bool dither, TilePool* pool) {
    std::vector<Px>& filtered = scratch().filtered;
    filtered.resize(f.px.size());
    const bool wide = wide_vectors();
    const FilterRun dither_pixels = wide ? dither_run_avx2 : dither_run;
    const FilterRun anti_alias_pixels = wide ? anti_alias_run_avx2 : anti_alias_run;
    by_line_bands(pool, f.h, uint64_t{f.w} * f.h, [&](uint32_t y0, uint32_t y1) {
        const uint32_t w = f.w;
        for (uint32_t y = y0; y < y1; ++y) {
            const Px* const rows[3] = {f.row_clamped(int64_t{y} - 1), f.row_clamped(y), f.row_clamped(int64_t{y} + 1)};
            Px* out = &filtered[static_cast<size_t>(y) * w];
            if (dither) {
                uint32_t x = 0;
                if (w > 0) out[x] = dither_filtered(rows, x, w), ++x;
                for (x = dither_pixels(rows, out, x, w); x < w; ++x) out[x] = dither_filtered(rows, x, w);
            } else {
                std::copy_n(rows[1], w, out);
            }
            if (!anti_alias) continue;
            auto one = [&](uint32_t x) {
                if (rows[1][x].cvg < kFullyCovered) out[x] = anti_aliased(rows, x, w);
            };
            uint32_t x = 0;
            for (; x < w && x < 2; ++x) one(x);
            for (x = anti_alias_pixels(rows, out, x, w); x < w; ++x) one(x);
        }
    });
    f.px.swap(filtered);
}

// The divot filter: where any of a pixel and its left and right neighbours is partly covered, each
// channel becomes the median of the three, as anti-aliasing and the dither filter left them. A line
// at a time, in place, four pixels a step: the left neighbours come from the step before as they were
// read, the right ones are not reached yet.
void divot(Fetched& f, TilePool* pool) {
    by_line_bands(pool, f.h, uint64_t{f.w} * f.h, [&](uint32_t y0, uint32_t y1) {
        const uint32_t w = f.w;
        const __m128i full = _mm_set1_epi32(kFullyCovered);
        for (uint32_t y = y0; y < y1; ++y) {
            Px* row = f.row(y);
            // The top lane: the pixel left of the next step's first (the first pixel is its own).
            __m128i before = _mm_set1_epi32(static_cast<int>(bits_of(row[0])));
            uint32_t x = 0;
            for (; x + 4 < w; x += 4) {
                const __m128i here = load4(row + x), right = load4(row + x + 1);
                const __m128i left = _mm_or_si128(_mm_slli_si128(here, 4), _mm_srli_si128(before, 12));
                before = here;
                const __m128i least = _mm_min_epu8(left, here);
                const __m128i median = _mm_max_epu8(least, _mm_min_epu8(_mm_max_epu8(left, here), right));
                const __m128i least_cvg = _mm_srli_epi32(_mm_min_epu8(least, right), 24);
                const __m128i take = _mm_and_si128(_mm_cmpgt_epi32(full, least_cvg), channel_bytes());
                store4(row + x, _mm_or_si128(_mm_and_si128(take, median), _mm_andnot_si128(take, here)));
            }
            Px left = px_of(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(before, 12))));
            for (; x < w; ++x) {
                const Px here = row[x];
                const Px& right = row[x + 1 < w ? x + 1 : x];
                if (std::min({left.cvg, here.cvg, right.cvg}) < kFullyCovered) {
                    for (int c = 0; c < 3; ++c) {
                        int32_t a = left.c[c], b = here.c[c], d = right.c[c];
                        row[x].c[c] = static_cast<uint8_t>(std::max(std::min(a, b), std::min(std::max(a, b), d)));
                    }
                }
                left = here;
            }
        }
    });
}

int32_t lerp5(int32_t a, int32_t b, uint32_t frac) { return a + (((b - a) * static_cast<int32_t>(frac) + 16) >> 5); }

// The same for 16-bit lanes: (b - a) x frac stays within +-255 x 31.
inline __m128i lerp5(__m128i a, __m128i b, __m128i frac) {
    return _mm_add_epi16(a, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), frac), _mm_set1_epi16(16)), 5));
}

// The gamma dither's noise at a pixel: a byte per channel, of which the dither takes the low bits.
uint32_t noise(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// A channel v as the VI puts it out, with the gamma dither's d, at entry v x 64 + d. Gamma: 2 x
// floor(sqrt(64 x v + d)), always even (255 shows as 254), d 0 to 63. Without gamma: v + d, at most
// 255, d 0 or 1. Both ways a lookup: the picture's last stage costs the same whichever is on.
const uint8_t* tone_table(bool gamma) {
    static const std::vector<uint8_t> tables = [] {
        std::vector<uint8_t> t(2 * 256 * kGammaDitherLevels);
        uint32_t root = 0;
        for (uint32_t i = 0; i < 256 * kGammaDitherLevels; ++i) {
            while ((root + 1) * (root + 1) <= i) ++root;
            t[i] = static_cast<uint8_t>(std::min(i / kGammaDitherLevels + i % kGammaDitherLevels, 255u));
            t[256 * kGammaDitherLevels + i] = static_cast<uint8_t>(2 * root);
        }
        return t;
    }();
    return tables.data() + (gamma ? 256 * kGammaDitherLevels : 0);
}

// Where resampling samples: the offsets' whole fetched pixels and their 5-bit fractions, the same
// for every pixel of the picture.
struct Sampling {
    uint32_t x_whole = 0, y_whole = 0;
    uint32_t xf = 0, yf = 0;
};

constexpr uint32_t kOpaque = 0xFF000000u;

// Picture line j, resampled from the fetch: bilinear between pixels x and x + 1 of fetched lines y and
// y + 1 with `kBlended` (a fraction is not 0), else fetched pixel x as it is. Four pixels a step where
// none of them reaches past the line's last pixel, which repeats outwards.
template <bool kBlended>
void resample_line(const Fetched& f, const Sampling& at, uint32_t j, uint32_t w, RGBA* out) {
    const int64_t y = int64_t{j} + at.y_whole;
    const Px* r0 = f.row_clamped(y);
    const Px* r1 = f.row_clamped(y + 1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    uint32_t i = 0;
    if constexpr (kBlended) {
        const __m128i xf = _mm_set1_epi16(static_cast<int16_t>(at.xf)), yf = _mm_set1_epi16(static_cast<int16_t>(at.yf));
        const __m128i zero = _mm_setzero_si128();
        for (; i + 4 <= w && uint64_t{i} + at.x_whole + 4 < f.w; i += 4) {
            const uint32_t x = i + at.x_whole;
            const __m128i a = load4(r0 + x), b = load4(r0 + x + 1), c = load4(r1 + x), d = load4(r1 + x + 1);
            auto half = [&](auto unpack) {
                return lerp5(lerp5(unpack(a, zero), unpack(b, zero), xf), lerp5(unpack(c, zero), unpack(d, zero), xf), yf);
            };
            const __m128i lo = half([](__m128i v, __m128i z) { return _mm_unpacklo_epi8(v, z); });
            const __m128i hi = half([](__m128i v, __m128i z) { return _mm_unpackhi_epi8(v, z); });
            store4(out + i, _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
        }
    } else {
        for (; i + 4 <= w && uint64_t{i} + at.x_whole + 4 <= f.w; i += 4)
            store4(out + i, _mm_or_si128(load4(r0 + i + at.x_whole), opaque));
    }
    for (; i < w; ++i) {
        const uint32_t x = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{i} + at.x_whole, f.w - 1));
        uint32_t v;
        if constexpr (kBlended) {
            const uint32_t x1 = std::min(x + 1, f.w - 1);
            uint8_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = static_cast<uint8_t>(lerp5(lerp5(r0[x].c[k], r0[x1].c[k], at.xf), lerp5(r1[x].c[k], r1[x1].c[k], at.xf), at.yf));
            v = bits_of(make_px(c[0], c[1], c[2], 0));
        } else {
            v = bits_of(r0[x]);
        }
        std::memcpy(out + i, &v, 4);
        out[i].a = 255;
    }
}

// The low 32 bits of each lane's product (SSE2 multiplies only the even lanes at a time).
inline __m128i mullo32(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Gamma and its dither on picture line j, in place: each channel through the tone table, at its
// noise byte's dither bits with `kDithered`. Four pixels a step: their noise (as `noise` gives it)
// and the sixteen table entries are worked out in registers; the lookups themselves stay bytes.
static_assert(kGammaDitherLevels == 1 << 6, "a table entry is the channel shifted up by 6 bits, plus the dither");
template <bool kDithered>
void tone_line(RGBA* out, uint32_t w, uint32_t j, const uint8_t* tone, uint32_t dither_mask) {
    auto tone_pixel = [&](RGBA& p, uint32_t d) {
        p.r = tone[p.r * kGammaDitherLevels + (d & dither_mask)];
        p.g = tone[p.g * kGammaDitherLevels + ((d >> 8) & dither_mask)];
        p.b = tone[p.b * kGammaDitherLevels + ((d >> 16) & dither_mask)];
    };
    uint32_t i = 0;
    const __m128i zero = _mm_setzero_si128(), mask = _mm_set1_epi8(static_cast<char>(dither_mask));
    const __m128i row = _mm_set1_epi32(static_cast<int>(j * 0x85EBCA77u)), step = _mm_set1_epi32(static_cast<int>(4 * 0x9E3779B1u));
    __m128i across = _mm_setr_epi32(0, static_cast<int>(0x9E3779B1u), static_cast<int>(2 * 0x9E3779B1u),
                                    static_cast<int>(3 * 0x9E3779B1u));
    alignas(16) uint16_t entry[16];
    for (; i + 4 <= w; i += 4) {
        __m128i d = zero;
        if constexpr (kDithered) {
            __m128i h = _mm_xor_si128(across, row);
            h = _mm_xor_si128(h, _mm_srli_epi32(h, 15));
            h = mullo32(h, _mm_set1_epi32(0x2C1B3C6D));
            d = _mm_and_si128(_mm_xor_si128(h, _mm_srli_epi32(h, 12)), mask);
            across = _mm_add_epi32(across, step);
        }
        const __m128i v = load4(reinterpret_cast<const Px*>(out + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(entry),
                        _mm_add_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(v, zero), 6), _mm_unpacklo_epi8(d, zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(entry + 8),
                        _mm_add_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(v, zero), 6), _mm_unpackhi_epi8(d, zero)));
        for (int k = 0; k < 4; ++k) {
            RGBA& p = out[i + k];
            p.r = tone[entry[4 * k]];
            p.g = tone[entry[4 * k + 1]];
            p.b = tone[entry[4 * k + 2]];
        }
    }
    for (; i < w; ++i) tone_pixel(out[i], kDithered ? noise(i, j) : 0);
}

}  // namespace

void allow_wide_vectors(bool allowed) { wide_vectors_allowed.store(allowed, std::memory_order_relaxed); }

bool scan_out(const RdramView& mem, const uint32_t* regs, const ScanoutOptions& options, std::vector<RGBA>& pixels,
              unsigned& width, unsigned& height, const std::vector<RGBA>* previous, Upscaler* upscaler, TilePool* pool) {
    // The picture keeps its buffer from scan to scan: it is written whole, so nothing clears it first,
    // and a VI that shows nothing leaves it as it was.
    width = height = 0;
    auto none = [] { return false; };
    const uint32_t status = regs[kViStatus];
    const uint32_t type = status & 3;  // 0 and 1 blank, 2 16-bit, 3 32-bit
    if (type < 2) return none();
    const uint32_t h_start = (regs[kViHStart] >> 16) & 0x3FF, h_end = regs[kViHStart] & 0x3FF;
    const uint32_t v_start = (regs[kViVStart] >> 16) & 0x3FF, v_end = regs[kViVStart] & 0x3FF;
    const uint32_t x_scale = regs[kViXScale] & 0xFFF, x_offset = (regs[kViXScale] >> 16) & 0xFFF;
    const uint32_t y_scale = regs[kViYScale] & 0xFFF, y_offset = (regs[kViYScale] >> 16) & 0xFFF;
    if (h_end <= h_start || v_end <= v_start || x_scale == 0 || y_scale == 0) return none();
    const uint32_t screen_w = h_end - h_start, screen_h = (v_end - v_start) >> 1;
    const uint32_t fetch_w = (screen_w * x_scale) >> 10, fetch_h = (screen_h * y_scale) >> 10;
    if (fetch_w == 0 || fetch_h == 0) return none();
    uint32_t aa_mode = (status >> kAaModeShift) & 3;
    if (!options.vi.aa) aa_mode = std::max(aa_mode, kResampleOnlyMode);
    const bool edge_filters = aa_mode <= kLastAntiAliasingMode;

    // The interpolation's far neighbours past the fetch repeat its last pixel; below its last line is
    // the line fetched below the picture.
    const uint32_t fx0 = x_offset >> 10, fy0 = y_offset >> 10;
    UpscaledSource up;
    if (upscaler) {
        up.scale = upscaler->scale();
        const uint64_t native = uint64_t{std::min(fetch_w, kMaxFetch)} * std::min(fetch_h, kMaxFetch);
        while (up.scale > 1 && native * up.scale * up.scale > kMaxUpscaledPicture) {
            up.scale /= 2;
            up.step *= 2;
        }
        up.surface = upscaler->surface_at(RdramView::mask(regs[kViOrigin]), type == 3 ? kSize32 : kSize16);
        if (up.surface && up.surface->width != (regs[kViWidth] & 0xFFF)) up.surface = nullptr;
    }
    const uint32_t n = up.scale;
    Fetched& f = scratch().fetched;
    fetch(mem, regs, fx0, fy0, fetch_w, fetch_h, f, up, pool);
    const bool dither_filter = options.vi.dither_filter && (status & kDitherFilterEn);
    if (edge_filters || dither_filter) filter_pixels(f, edge_filters, dither_filter, pool);
    if (edge_filters && options.vi.divot_filter && (status & kDivotEn)) divot(f, pool);

    const uint32_t w = std::min(fetch_w, kMaxFetch) * n, h = std::min(fetch_h, kMaxFetch) * n;
    const bool gamma_on = options.vi.gamma_dither && (status & kGammaEn);
    const bool gamma_dither = options.vi.gamma_dither && (status & kGammaDitherEn);
    const uint8_t* tone = tone_table(gamma_on);
    // The dither's bits of each channel's noise byte: 0 to 63 under gamma's square root, else 0 or 1.
    const uint32_t dither_mask = gamma_dither ? (gamma_on ? kGammaDitherLevels - 1 : 1) : 0;
    // A field whose y step is 2 or more passes over the other field's lines of a shared framebuffer of
    // twice the lines: its fetch holds the whole frame already, and doubling it would show every line
    // twice. Only a field fetched at its own height is deinterlaced.
    const bool serrate = options.vi.serrate && (status & kSerrate) && y_scale < kFieldSkipsLines;
    // Progressive pictures are drawn straight into the caller's; fields first into a scratch one.
    std::vector<RGBA>& field = serrate ? scratch().field : pixels;
    field.resize(static_cast<size_t>(w) * h);
    // Every pixel is sampled at the same fraction past its fetched pixel: the offsets' fractions, in
    // 2.10 fetched pixels, with the whole parts they carry into at a larger scale.
    const uint32_t x_past = options.vi.scale ? (x_offset & 0x3FF) * n : 0, y_past = options.vi.scale ? (y_offset & 0x3FF) * n : 0;
    const bool fractions = aa_mode != kReplicateMode && options.vi.scale;
    Sampling at;
    at.x_whole = x_past >> 10;
    at.y_whole = y_past >> 10;
    at.xf = fractions ? (x_past >> 5) & 31 : 0;
    at.yf = fractions ? (y_past >> 5) & 31 : 0;
    // The line routines are chosen once for the picture: resampling blends when a fraction is not 0;
    // the tone table runs when gamma or its dither is on.
    const bool blended = at.xf != 0 || at.yf != 0, toned = gamma_on || dither_mask != 0;
    auto resample = blended ? resample_line<true> : resample_line<false>;
    auto tone_lines = dither_mask ? tone_line<true> : tone_line<false>;
    by_line_bands(pool, h, uint64_t{w} * h, [&](uint32_t j0, uint32_t j1) {
        for (uint32_t j = j0; j < j1; ++j) {
            RGBA* line = &field[static_cast<size_t>(j) * w];
            resample(f, at, j, w, line);
            if (toned) tone_lines(line, w, j, tone, dither_mask);
        }
    });

    if (!serrate) {
        width = w;
        height = h;
        return true;
    }
    const uint32_t odd = regs[kViVCurrent] & 1;
    const size_t picture = static_cast<size_t>(w) * h * 2;
    const bool weave_onto = !options.upscale_deinterlacing && previous && previous->size() == picture;
    // Woven onto itself (the previous picture is the one written), the other field's lines stay.
    const bool in_place = previous == &pixels;
    pixels.resize(picture);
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
        } else if (!in_place) {
            std::copy_n(&(*previous)[static_cast<size_t>(k) * w], w, line);
        }
    }
    width = w;
    height = h * 2;
    return true;
}

}  // namespace rdp
