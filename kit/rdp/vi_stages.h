#pragma once
// The VI scan-out's stages, a file each, and what they share: the pixel they pass on, the fetched
// picture, and the bands of lines the pool runs them in. vi_scanout.cpp runs them in order and tells
// the whole picture.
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

// The fetched picture, which the filters then replace line for line.
struct Fetched {
    uint32_t w = 0, h = 0;  // the picture's columns with those beside them; its lines and those below
    uint32_t left = 0;      // fetched columns left of the picture's first
    std::vector<Px> px;
    // Empty, or every line filtered as the lower line of a pair blended a second time in a row.
    std::vector<Px> lower_again;
    Px* row(uint32_t y) { return &px[static_cast<size_t>(y) * w]; }
    // Edge lines repeat outwards.
    static const Px* row_clamped(const std::vector<Px>& lines, uint32_t w, uint32_t h, int64_t y) {
        return &lines[static_cast<size_t>(std::clamp<int64_t>(y, 0, int64_t{h} - 1)) * w];
    }
    const Px* row_clamped(int64_t y) const { return row_clamped(px, w, h, y); }
};

// The pool the stages run on, and the least stage it takes.
struct LineBands {
    TilePool* pool = nullptr;
    uint64_t least_pixels = kPooledScanPixels;
};

// A stage over lines [0, rows): in bands of the pool when the stage has the pool's least pixels or
// more, else on the caller's thread. A band's lines follow one another; every stage's pixel depends
// only on the stage before, so the bands give the bytes one thread gives.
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

// The upscaled image the VI shows from, when its rows are the VI's lines.
struct UpscaledSource {
    Surface* surface = nullptr;
    unsigned scale = 1;  // of the fetch
    unsigned step = 1;   // surface pixels per fetched pixel, when the fetch is taken at a smaller scale
};

// vi_fetch.cpp: the picture's w x h console pixels from (x0, y0), the lines below it and the columns
// beside it.
void fetch(const RdramView& mem, const uint32_t* regs, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, Fetched& f,
           const UpscaledSource& up, const LineBands& bands);

// vi_anti_alias_dither.cpp: anti-aliasing and the dither filter, into `spare`, which then takes the
// fetch's place; with `lower_again`, into the fetch's lower_again as well.
void anti_alias_and_dither(Fetched& f, bool anti_alias, bool dither, bool lower_again, std::vector<Px>& spare,
                           const LineBands& bands);

// vi_divot.cpp: the divot filter, in place (on lower_again too).
void divot(Fetched& f, const LineBands& bands);

// vi_resample.cpp: where resampling samples: picture pixel (i, j) from fetched pixel (x0 + i, y0 + j)
// on, at 5-bit fractions xf and yf, the same for every pixel of the picture. Picture lines from the
// second on take their lower line from lower_again where the fetch has it.
struct Sampling {
    uint32_t x0 = 0, y0 = 0;
    uint32_t xf = 0, yf = 0;
};
// Picture line j of w pixels from the fetch, opaque.
using ResampleLine = void (*)(const Fetched& f, const Sampling& at, uint32_t j, uint32_t w, RGBA* out);
// Bilinear (`blended`: a fraction is not 0), else each fetched pixel as it is.
ResampleLine resample_line(bool blended);

// vi_gamma.cpp: picture line j through gamma (or none) and its dither, in place, at each pixel's
// noise bits `dither_mask`.
using ToneLine = void (*)(RGBA* out, uint32_t w, uint32_t j, uint32_t dither_mask);
ToneLine tone_line(bool gamma, bool dithered);

}  // namespace rdp::vi
