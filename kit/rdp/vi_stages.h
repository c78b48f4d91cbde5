#pragma once
// The VI scan-out's stages, a file each, and what they share: the pixel they pass on, the lines they
// pass it in, and the bands of lines the pool runs them in. vi_scanout.cpp runs them in order, a line
// at a time, and tells the whole picture.
#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "kit/rdp/pipeline.h"

namespace rdp::vi {

// A 16-bit pixel's 5-bit channel sits in the top five of the VI's eight bits; the dither filter
// compares channels by those same top five bits.
constexpr int kFiveBitShift = 3;
// Coverage 7 of 7: a fully covered pixel, which anti-aliasing and divot leave as it is.
constexpr uint16_t kFullyCovered = 7;
// A fetch wider or taller than this is clipped: no mode the console shows comes near it.
constexpr uint32_t kMaxFetch = 1024;
// Console lines fetched below the picture's last one.
constexpr uint32_t kLinesBelow = 1;
// Console pixels fetched on each side of the picture's columns. The filters reach past them: divot
// takes the median of a pixel and its neighbours as anti-aliasing left them, and anti-aliasing reads
// two pixels further, three in all (four to the right, where resampling blends in the pixel to the
// right). The console reads those from memory as it lies, not repeating the edge pixel: to the left
// the pixels before the line's first (the previous line's last ones), to the right those after its
// last (the rest of the framebuffer line, or the next line's first).
constexpr uint32_t kColumnsBeside = 4;
// A picture pixel's alpha byte: the picture is opaque.
constexpr uint32_t kOpaque = 0xFF000000u;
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
inline Px make_px(uint32_t r, uint32_t g, uint32_t b, uint32_t cvg) {
    return Px{{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)}, static_cast<uint8_t>(cvg)};
}
inline __m128i load4(const Px* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(void* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// The channel bytes of four pixels, their coverage bytes clear.
inline __m128i channel_bytes() { return _mm_set1_epi32(0x00FFFFFF); }

// Whether the stages take eight pixels a register, where the processor has AVX2 (never assumed by the
// compiler: only functions built for it use it), or four (SSE2); both give the same bytes.
// vi_anti_alias_dither.cpp.
bool wide_vectors();

// The pool the stages run on, and the least stage it takes.
struct LineBands {
    TilePool* pool = nullptr;
    uint64_t least_pixels = kPooledScanPixels;
};

// Picture lines [0, rows): in bands of the pool when the picture has the pool's least pixels or more,
// else on the caller's thread. A band's lines follow one another; a band makes every line of the
// stages before that its lines read itself, so the bands give the bytes one thread gives. Four bands
// a thread, so that a thread the system holds up leaves its share to the others; a band of an
// upscaled picture (30 lines at 4x on 8 threads) fetches two lines and filters one more than its own.
template <class Lines>
void by_line_bands(const LineBands& bands, uint32_t rows, uint64_t pixels, Lines lines) {
    TilePool* pool = bands.pool;
    if (!pool || pool->size() == 1 || pixels < bands.least_pixels || rows < 2) {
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

// The last few lines of a stage, kept for the lines after that read them again: a band walks its
// lines downwards, so the line given up for a new one is the topmost kept.
template <unsigned kSlots>
class LineCache {
public:
    void reset(uint32_t w) {
        w_ = w;
        px_.resize(size_t{w} * kSlots);
        std::fill_n(index_, kSlots, int64_t{-1});
    }
    // Line y's pixels, made by make(y, pixels) unless kept.
    template <class Make>
    Px* get(int64_t y, Make&& make) {
        unsigned top = 0;
        for (unsigned k = 0; k < kSlots; ++k) {
            if (index_[k] == y) return slot(k);
            if (index_[k] < index_[top]) top = k;
        }
        index_[top] = y;
        make(y, slot(top));
        return slot(top);
    }

private:
    Px* slot(unsigned k) { return &px_[size_t{k} * w_]; }
    uint32_t w_ = 0;
    std::vector<Px> px_;
    int64_t index_[kSlots] = {};
};

// The upscaled image the VI shows from, when its rows are the VI's lines.
struct UpscaledSource {
    Surface* surface = nullptr;
    unsigned scale = 1;  // of the fetch
    unsigned step = 1;   // surface pixels per fetched pixel, when the fetch is taken at a smaller scale
};

// An upscaled fetch's last console line read: its pixels, and its runs of pixels that the kit's
// surface still holds as drawn and of those it does not.
struct ConsoleLine {
    struct Run {
        uint32_t first, count;
        bool surface;
        uint32_t sx, sy;  // the run's first surface pixel
    };
    int64_t index = -1;
    std::vector<Px> px;
    std::vector<Run> runs;
};

// vi_fetch.cpp: the fetch, a line at a time: the picture's w x h console pixels from (x0, y0), the
// lines below it and the columns beside it.
class LineFetch {
public:
    LineFetch(const RdramView& mem, const uint32_t* regs, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h,
              const UpscaledSource& up);
    uint32_t w = 0, h = 0;  // the picture's columns with those beside them; its lines and those below
    uint32_t left = 0;      // fetched columns left of the picture's first
    // Fetched line y (below h), w pixels; `console` keeps the console line last read, which upscaled
    // gives the next n - 1 lines too.
    void line(uint32_t y, Px* out, ConsoleLine& console) const;

private:
    void read_console_line(uint32_t j, Px* out, std::vector<ConsoleLine::Run>* runs) const;
    const RdramView& mem_;
    UpscaledSource up_;
    RdramView surface_view_{};
    uint32_t surface_stride_ = 0, origin_ = 0, bpp_ = 2, n_ = 1, x0_ = 0, y0_ = 0, console_w_ = 0;
    uint64_t stride_ = 0;
    bool wide_ = false;
};

// vi_anti_alias_dither.cpp: anti-aliasing and the dither filter of a fetched line, from rows[0] to
// rows[2], the fetched lines above, its own and below (edge lines repeated outwards); `again`: as the
// lower line of a pair blended a second time in a row. `top5`: those lines' top_five_bits, made once
// a fetched line for the dither filter where wide_vectors() holds, else none.
void filter_line(const Px* const rows[3], const Px* const top5[3], uint32_t w, bool anti_alias, bool dither, bool again,
                 Px* out);
// Each byte of a fetched line's w pixels shifted down to its top five bits, eight pixels a register
// (wide_vectors() only).
void top_five_bits(const Px* in, uint32_t w, Px* out);

// vi_divot.cpp: the divot filter of a filtered line, in place.
void divot_line(Px* row, uint32_t w);

// vi_resample.cpp: where resampling samples: picture pixel (i, j) from fetched pixel (x0 + i, y0 + j)
// on, at 5-bit fractions xf and yf, the same for every pixel of the picture.
struct Sampling {
    uint32_t x0 = 0, y0 = 0;
    uint32_t xf = 0, yf = 0;
};
// A picture line of w pixels from filtered lines r0 and r1 below it (of fw pixels each), opaque.
using ResampleLine = void (*)(const Px* r0, const Px* r1, uint32_t fw, const Sampling& at, uint32_t w, RGBA* out);
// Bilinear (`blended`: a fraction is not 0), else each fetched pixel as it is.
ResampleLine resample_line(bool blended);

// vi_gamma.cpp: picture line j through gamma (or none) and its dither, at each pixel's noise bits
// `dither_mask`: from `in`, w pixels of four bytes, channels first (the line itself, or the filtered
// line a picture line shows as it is), into `out`, opaque.
using ToneLine = void (*)(const void* in, RGBA* out, uint32_t w, uint32_t j, uint32_t dither_mask);
ToneLine tone_line(bool gamma, bool dithered);

}  // namespace rdp::vi
