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

#include <algorithm>
#include <type_traits>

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

// Channels stay 0 to 255 through every stage; 16 bits each keep a fetch at 4x within reach of the
// cache, and the filters take a pixel as four 16-bit lanes.
struct Px {
    int16_t c[3];  // r, g, b
    uint16_t cvg;
};
static_assert(sizeof(Px) == 8, "the filters read a pixel as four 16-bit lanes");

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

// The VI widens a 16-bit pixel's channels by a shift alone, leaving their low three bits clear:
// white shows as 248. (Textures widen their own way.)
inline Px stored_px(const RdramView& mem, uint32_t addr, bool wide) {
    if (wide) {
        uint32_t v = mem.load32(addr & ~3u);
        return make_px(static_cast<int32_t>(v >> 24), static_cast<int32_t>((v >> 16) & 0xFF),
                       static_cast<int32_t>((v >> 8) & 0xFF), (v & 0xFF) >> 5);
    }
    uint16_t v = mem.load16(addr & ~1u);
    return make_px((v >> 11) << kFiveBitShift, ((v >> 6) & 31) << kFiveBitShift, ((v >> 1) & 31) << kFiveBitShift,
                   ((v & 1u) << 2) | mem.load_hidden(addr & ~1u));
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

inline __m128i load_px(const Px& p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p)); }
inline void store_px(Px& p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(&p), v); }

// The anti-aliasing of a partly covered pixel. Its background comes from six neighbours: x - 1 and
// x + 1 on the lines above and below, x - 2 and x + 2 on its own line; a neighbour that is not fully
// covered counts as the pixel's own colour. Per channel, the second largest (hi) and the second
// smallest (lo) of the six bound the background, which is hi + lo - own clamped to [lo, hi]. The
// pixel keeps (cvg + 1) eighths of its own colour and takes the other 7 - cvg from the background,
// rounded to nearest. Lanes hold the channels; the coverage lane is set back afterwards.
struct Offset {
    int dx, dy;
};
constexpr Offset kBackgroundNeighbours[6] = {{-1, -1}, {1, -1}, {-2, 0}, {2, 0}, {-1, 1}, {1, 1}};

Px anti_aliased(const Px* const rows[3], uint32_t x, uint32_t w) {
    const Px& own = rows[1][x];
    const __m128i c = load_px(own);
    __m128i hi = _mm_set1_epi16(INT16_MIN), second_hi = hi, lo = _mm_set1_epi16(INT16_MAX), second_lo = lo;
    for (const Offset& o : kBackgroundNeighbours) {
        const Px& q = rows[o.dy + 1][std::clamp<int64_t>(int64_t{x} + o.dx, 0, int64_t{w} - 1)];
        const __m128i v = q.cvg >= kFullyCovered ? load_px(q) : c;
        // Kept sorted: the largest two and the smallest two so far.
        second_hi = _mm_max_epi16(second_hi, _mm_min_epi16(hi, v));
        hi = _mm_max_epi16(hi, v);
        second_lo = _mm_min_epi16(second_lo, _mm_max_epi16(lo, v));
        lo = _mm_min_epi16(lo, v);
    }
    const __m128i background =
        _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(_mm_add_epi16(second_hi, second_lo), c), second_lo), second_hi);
    const int16_t keep = static_cast<int16_t>(own.cvg + 1);
    const __m128i blend = _mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(keep)),
                                        _mm_mullo_epi16(background, _mm_set1_epi16(static_cast<int16_t>(kEighths - keep))));
    Px out;
    store_px(out, _mm_srai_epi16(_mm_add_epi16(blend, _mm_set1_epi16(kHalfEighth)), kEighthsShift));
    out.cvg = own.cvg;
    return out;
}

// The dither filter, which undoes the RDP's dither on flat colour: each channel steps up by one for
// every one of its eight neighbours whose top five bits are greater than its own top five bits, and
// down by one for every one whose are smaller. Neighbours count as fetched, whatever their coverage
// (before anti-aliasing). The steps stay within 0 to 255: a channel can only step towards values of
// other top five bits. Lanes hold channels (two pixels a register where the line allows), the
// coverage lanes left as they are.
template <class At>
inline __m128i dither_filtered(__m128i centre, At at) {
    const __m128i channels = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i own = _mm_srai_epi16(centre, kFiveBitShift);
    __m128i step = _mm_setzero_si128();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const __m128i v = _mm_srai_epi16(at(dx, dy), kFiveBitShift);
            // A comparison's true lanes are -1.
            step = _mm_add_epi16(_mm_sub_epi16(step, _mm_cmpgt_epi16(v, own)), _mm_cmpgt_epi16(own, v));
        }
    return _mm_add_epi16(centre, _mm_and_si128(step, channels));
}

// Anti-aliasing and the dither filter, from the fetched picture into a new one that takes its place:
// with both on, the dither filter takes the fully covered pixels and anti-aliasing the others.
// Inside a line two pixels share the lanes of one dither-filter pass.
void filter_pixels(Fetched& f, bool anti_alias, bool dither, TilePool* pool) {
    std::vector<Px>& filtered = scratch().filtered;
    filtered.resize(f.px.size());
    by_line_bands(pool, f.h, uint64_t{f.w} * f.h, [&](uint32_t y0, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y) {
            const Px* const rows[3] = {f.row_clamped(int64_t{y} - 1), f.row_clamped(y), f.row_clamped(int64_t{y} + 1)};
            Px* out = &filtered[static_cast<size_t>(y) * f.w];
            const uint32_t w = f.w;
            if (dither) {
                auto one = [&](uint32_t x) {
                    auto at = [&](int dx, int dy) {
                        return load_px(rows[dy + 1][std::clamp<int64_t>(int64_t{x} + dx, 0, int64_t{w} - 1)]);
                    };
                    store_px(out[x], dither_filtered(load_px(rows[1][x]), at));
                };
                auto pair = [](const Px* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
                uint32_t x = 0;
                if (w > 0) one(x++);
                for (; x + 2 < w; x += 2) {
                    const __m128i r = dither_filtered(pair(rows[1] + x), [&](int dx, int dy) { return pair(rows[dy + 1] + x + dx); });
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
                }
                for (; x < w; ++x) one(x);
            } else {
                std::copy_n(rows[1], w, out);
            }
            if (anti_alias)
                for (uint32_t x = 0; x < w; ++x)
                    if (rows[1][x].cvg < kFullyCovered) out[x] = anti_aliased(rows, x, w);
        }
    });
    f.px.swap(filtered);
}

// The divot filter: where any of a pixel and its left and right neighbours is partly covered, each
// channel becomes the median of the three, as anti-aliasing and the dither filter left them. A line
// at a time, keeping the left neighbour as it was: the right one is not reached yet.
void divot(Fetched& f, TilePool* pool) {
    by_line_bands(pool, f.h, uint64_t{f.w} * f.h, [&](uint32_t y0, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y) {
            Px* row = f.row(y);
            Px left = row[0];
            for (uint32_t x = 0; x < f.w; ++x) {
                const Px here = row[x];
                const Px& right = row[x + 1 < f.w ? x + 1 : x];
                if (std::min({left.cvg, here.cvg, right.cvg}) < kFullyCovered) {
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
    const uint32_t xf = fractions ? (x_past >> 5) & 31 : 0, yf = fractions ? (y_past >> 5) & 31 : 0;
    // Resampling (`blended`: a fraction is not 0), then gamma and its dither (`toned`: either is on),
    // for each pixel of lines [j0, j1).
    auto resample = [&](uint32_t j0, uint32_t j1, auto blended, auto toned) {
        for (uint32_t j = j0; j < j1; ++j) {
            const int64_t y = int64_t{j} + (y_past >> 10);
            const Px* r0 = f.row_clamped(y);
            const Px* r1 = f.row_clamped(y + 1);
            RGBA* out_row = &field[static_cast<size_t>(j) * w];
            for (uint32_t i = 0; i < w; ++i) {
                const uint32_t x = std::min(i + (x_past >> 10), f.w - 1);
                uint8_t out[3];
                if constexpr (decltype(blended)::value) {
                    const uint32_t x1 = std::min(x + 1, f.w - 1);
                    for (int c = 0; c < 3; ++c)
                        out[c] = static_cast<uint8_t>(
                            lerp5(lerp5(r0[x].c[c], r0[x1].c[c], xf), lerp5(r1[x].c[c], r1[x1].c[c], xf), yf));
                } else {
                    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(r0[x].c[c]);
                }
                if constexpr (decltype(toned)::value) {
                    const uint32_t dither = dither_mask ? noise(i, j) : 0;
                    for (int c = 0; c < 3; ++c) out[c] = tone[out[c] * kGammaDitherLevels + ((dither >> (8 * c)) & dither_mask)];
                }
                out_row[i] = RGBA{out[0], out[1], out[2], 255};
            }
        }
    };
    const bool blended = xf != 0 || yf != 0, toned = gamma_on || dither_mask != 0;
    by_line_bands(pool, h, uint64_t{w} * h, [&](uint32_t j0, uint32_t j1) {
        if (blended && toned)
            resample(j0, j1, std::true_type{}, std::true_type{});
        else if (blended)
            resample(j0, j1, std::true_type{}, std::false_type{});
        else if (toned)
            resample(j0, j1, std::false_type{}, std::true_type{});
        else
            resample(j0, j1, std::false_type{}, std::false_type{});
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
