// The VI's fetch: the pixels the scale registers reach (from the offsets' whole parts), each with its
// colour widened to 8 bits and its coverage, and one line more below the picture: the VI reads the
// next framebuffer line for the filters and the resampling of the picture's last line.
//
// Upscaled, the fetch holds `scale` x `scale` pixels for each console pixel: the surface's where game
// memory still holds what the kit drew there, else the console pixel repeated, so that what game
// code wrote into the frame buffer is never lost.
//
// Every read goes through the view, which yields zero outside game memory.
#include <immintrin.h>

#include <atomic>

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

// Eight 16-bit pixels from `a`, a multiple of 8 inside the view, as px16 gives them: the halfwords of
// each word swapped back into address order, and the two hidden bytes beside them spread two bits a
// pixel, pixel k's at bits 2k of the pair.
inline void read8_px16(const RdramView& mem, uint32_t a, Px* out) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mem.base + a));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    const uint32_t cells = std::atomic_ref<uint8_t>(mem.hidden[a >> 3]).load(std::memory_order_relaxed) |
                           uint32_t{std::atomic_ref<uint8_t>(mem.hidden[(a >> 3) + 1]).load(std::memory_order_relaxed)} << 8;
    // Pixel k's two bits moved to the top of its lane by a product (SSE2 has no shift by lane).
    const __m128i hidden = _mm_srli_epi16(
        _mm_mullo_epi16(_mm_set1_epi16(static_cast<short>(cells)), _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 6, 1 << 4, 1 << 2, 1)),
        14);
    const __m128i top5 = _mm_set1_epi16(0xF8);
    const __m128i r = _mm_and_si128(_mm_srli_epi16(v, 8), top5), g = _mm_and_si128(_mm_srli_epi16(v, 3), top5);
    const __m128i b = _mm_and_si128(_mm_slli_epi16(v, 2), top5);
    const __m128i cvg = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(1)), 2), hidden);
    const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8)), bc = _mm_or_si128(b, _mm_slli_epi16(cvg, 8));
    store4(out, _mm_unpacklo_epi16(rg, bc));
    store4(out + 4, _mm_unpackhi_epi16(rg, bc));
}

#define ZRV_AVX2 __attribute__((target("avx2")))

// read8_px16 sixteen pixels a step, from `a` on while `count` lasts; returns the pixels read. Each
// half of the register takes eight pixels and the two hidden bytes beside them, as read8_px16's
// register does.
ZRV_AVX2 uint32_t read_px16_avx2(const RdramView& mem, uint32_t a, uint32_t count, Px* out) {
    const __m256i top5 = _mm256_set1_epi16(0xF8), low_bit = _mm256_set1_epi16(1);
    const __m256i to_top = _mm256_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 6, 1 << 4, 1 << 2, 1, 1 << 14, 1 << 12,
                                             1 << 10, 1 << 8, 1 << 6, 1 << 4, 1 << 2, 1);
    uint32_t k = 0;
    for (; k + 16 <= count; k += 16, a += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mem.base + a));
        v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
        auto cell = [&](uint32_t i) {
            return uint32_t{std::atomic_ref<uint8_t>(mem.hidden[(a >> 3) + i]).load(std::memory_order_relaxed)};
        };
        const __m256i cells = _mm256_setr_m128i(_mm_set1_epi16(static_cast<short>(cell(0) | cell(1) << 8)),
                                                _mm_set1_epi16(static_cast<short>(cell(2) | cell(3) << 8)));
        const __m256i hidden = _mm256_srli_epi16(_mm256_mullo_epi16(cells, to_top), 14);
        const __m256i r = _mm256_and_si256(_mm256_srli_epi16(v, 8), top5), g = _mm256_and_si256(_mm256_srli_epi16(v, 3), top5);
        const __m256i b = _mm256_and_si256(_mm256_slli_epi16(v, 2), top5);
        const __m256i cvg = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(v, low_bit), 2), hidden);
        const __m256i rg = _mm256_or_si256(r, _mm256_slli_epi16(g, 8)), bc = _mm256_or_si256(b, _mm256_slli_epi16(cvg, 8));
        const __m256i lo = _mm256_unpacklo_epi16(rg, bc), hi = _mm256_unpackhi_epi16(rg, bc);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    _mm256_zeroupper();
    return k;
}

#undef ZRV_AVX2

// Four 32-bit pixels from `a` as px32 gives them: the word's bytes reversed, its alpha byte's top
// three bits as the coverage.
inline void read4_px32(const RdramView& mem, uint32_t a, Px* out) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mem.base + a)), byte = _mm_set1_epi32(0xFF);
    const __m128i r = _mm_srli_epi32(v, 24), g = _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0xFF00));
    const __m128i b = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(v, 8), byte), 16);
    const __m128i cvg = _mm_slli_epi32(_mm_srli_epi32(_mm_and_si128(v, byte), 5), 24);
    store4(out, _mm_or_si128(_mm_or_si128(r, g), _mm_or_si128(b, cvg)));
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
    // Pixels side by side (every fetch but that of a surface taken at a smaller scale) go several a
    // step; a 16-bit run's from the first that starts a hidden byte.
    uint32_t k = 0;
    if (wide && step == 4)
        for (; k + 4 <= count; k += 4, a += 16) read4_px32(mem, a, out + k);
    if (!wide && step == 2) {
        for (; k < count && (a & 7) != 0; ++k, a += 2) out[k] = stored_px(mem, a, false);
        if (wide_vectors()) {
            const uint32_t read = read_px16_avx2(mem, a, count - k, out + k);
            k += read;
            a += 2 * read;
        }
        for (; k + 8 <= count; k += 8, a += 16) read8_px16(mem, a, out + k);
    }
    if (wide) {
        for (; k < count; ++k, a += step) {
            uint32_t v;
            std::memcpy(&v, mem.base + a, 4);
            out[k] = px32(v);
        }
        return;
    }
    for (; k < count; ++k, a += step) {
        uint16_t v;
        std::memcpy(&v, mem.base + (a ^ 2), 2);
        const uint8_t cell = std::atomic_ref<uint8_t>(mem.hidden[a >> 3]).load(std::memory_order_relaxed);
        out[k] = px16(v, (cell >> (((a >> 1) & 3) * 2)) & 3);
    }
}

// Each of `count` pixels repeated n times, side by side; the usual scales a store a pixel.
void spread(const Px* in, uint32_t count, uint32_t n, Px* out) {
    if (n == 4) {
        for (uint32_t k = 0; k < count; ++k) store4(out + 4 * k, _mm_set1_epi32(static_cast<int>(bits_of(in[k]))));
    } else if (n == 2) {
        for (uint32_t k = 0; k < count; ++k) {
            const uint64_t two = uint64_t{bits_of(in[k])} * 0x100000001ull;
            std::memcpy(out + 2 * k, &two, 8);
        }
    } else {
        for (uint32_t k = 0; k < count; ++k) std::fill_n(out + n * k, n, in[k]);
    }
}

// Console pixels compared at once for being as the kit drew them: the line's pixels [32 k, 32 k + 32).
constexpr uint32_t kComparedPixels = 32;

// The console pixels [first, end) of a line, from address `line` on, that lie in a surface's image
// with the words that hold them inside game memory and the shadow, so that their words can be
// compared whole.
struct UnchangedBlocks {
    uint32_t first = 0, end = 0;
    const uint8_t* mem = nullptr;     // game memory's bytes
    const uint8_t* shadow = nullptr;  // the shadow's bytes, from its first word's address on
    uint32_t shadow_base = 0;
    // Whether game memory holds the shadow's bytes in the words over addresses [a0, a1): sixteen
    // bytes a step, then a word at a time (the C library's compare is a byte loop on some systems).
    bool same(uint32_t a0, uint32_t a1) const {
        const uint32_t w0 = a0 & ~3u, w1 = (a1 + 3) & ~3u;
        const uint8_t *p = mem + w0, *q = shadow + (w0 - shadow_base);
        uint32_t k = 0, n = w1 - w0;
        for (; k + 16 <= n; k += 16) {
            const __m128i eq = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k)));
            if (_mm_movemask_epi8(eq) != 0xFFFF) return false;
        }
        for (; k < n; k += 4) {
            uint32_t u, v;
            std::memcpy(&u, p + k, 4);
            std::memcpy(&v, q + k, 4);
            if (u != v) return false;
        }
        return true;
    }
};

UnchangedBlocks unchanged_blocks(const Surface& s, const RdramView& mem, uint32_t line, uint32_t bpp, uint32_t count) {
    UnchangedBlocks b;
    const uint64_t start = line, image = s.addr, image_end = image + s.native_bytes();
    const uint64_t first = start >= image ? 0 : (image - start + bpp - 1) / bpp;
    const uint64_t end = start + uint64_t{count} * bpp <= image_end ? count : image_end > start ? (image_end - start) / bpp : 0;
    if (first >= end) return b;
    const uint64_t w0 = (start + first * bpp) & ~uint64_t{3}, w1 = (start + end * bpp + 3) & ~uint64_t{3};
    if (w0 < s.shadow_base || w1 > mem.size || w1 - s.shadow_base > s.shadow.size()) return b;
    b.first = static_cast<uint32_t>(first);
    b.end = static_cast<uint32_t>(end);
    b.mem = mem.base;
    b.shadow = s.shadow.data();
    b.shadow_base = s.shadow_base;
    return b;
}

}  // namespace

LineFetch::LineFetch(const RdramView& mem, const uint32_t* regs, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h,
                     const UpscaledSource& up)
    : mem_(mem), up_(up) {
    n_ = up.scale;
    left = kColumnsBeside * n_;
    this->w = (std::min(w, kMaxFetch) + 2 * kColumnsBeside) * n_;
    this->h = (std::min(h, kMaxFetch) + kLinesBelow) * n_;
    origin_ = RdramView::mask(regs[kViOrigin]);
    stride_ = regs[kViWidth] & 0xFFF;
    wide_ = (regs[kViStatus] & 3) == 3;
    bpp_ = wide_ ? 4 : 2;
    x0_ = x0;
    y0_ = y0;
    console_w_ = this->w / n_;
    if (up.surface) {
        surface_view_ = up.surface->view();
        surface_stride_ = up.surface->width * n_ * up.step;
    }
}

void LineFetch::read_console_line(uint32_t j, Px* out, std::vector<ConsoleLine::Run>* runs) const {
    if (runs) runs->clear();
    // A line's addresses run on, pixel by pixel, from its first (each pixel's aligned down), the
    // columns beside it too.
    const int64_t first =
        int64_t{origin_} + (static_cast<int64_t>((uint64_t{y0_} + j) * stride_ + x0_) - int64_t{kColumnsBeside}) * bpp_;
    if (first < 0 || first + int64_t{bpp_} * console_w_ > int64_t{0xFFFFFFFF}) {
        // Addresses off either end hold nothing, as those outside game memory.
        for (uint32_t i = 0; i < console_w_; ++i) {
            const int64_t addr = first + int64_t{i} * bpp_;
            out[i] = addr < 0 || addr > int64_t{0xFFFFFFFF} ? Px{} : stored_px(mem_, static_cast<uint32_t>(addr), wide_);
        }
        if (runs) runs->push_back({0, console_w_, false, 0, 0});
        return;
    }
    const uint32_t line = static_cast<uint32_t>(first) & ~(bpp_ - 1);
    read_pixels(mem_, line, bpp_, console_w_, wide_, out);
    if (!runs) return;
    const Surface* s = up_.surface;
    auto from_surface = [&](uint32_t addr) {
        return s && addr >= s->addr && addr - s->addr < s->native_bytes() && s->unchanged(mem_, addr);
    };
    // Where the line's pixels in the surface's image lie in game memory and in the shadow both, they
    // are compared a block of whole words at a time: a block that holds what the kit wrote holds it in
    // every pixel (its words take in at most a pixel beside it at each end, which must then match too),
    // and only a block that does not is looked at pixel by pixel.
    const UnchangedBlocks blocks = s ? unchanged_blocks(*s, mem_, line, bpp_, console_w_) : UnchangedBlocks{};
    // The first pixel of [i, end), all drawn by the kit, that game code changed since (end if none).
    auto first_changed = [&](uint32_t i, uint32_t end) {
        while (i < end) {
            const uint32_t block_end = std::min(end, (i / kComparedPixels + 1) * kComparedPixels);
            if (i >= blocks.first && block_end <= blocks.end && blocks.same(line + i * bpp_, line + block_end * bpp_)) {
                i = block_end;
                continue;
            }
            for (; i < block_end; ++i)
                if (!s->unchanged(mem_, line + i * bpp_)) return i;
        }
        return end;
    };
    for (uint32_t i = 0; i < console_w_;) {
        const uint32_t addr = line + i * bpp_;
        uint32_t run = 1;
        if (!from_surface(addr)) {
            // A run of console pixels the kit did not draw (or game code wrote since).
            while (i + run < console_w_ && !from_surface(addr + run * bpp_)) ++run;
            runs->push_back({i, run, false, 0, 0});
        } else {
            // A run of console pixels on one surface row, each still as the kit drew it: its surface
            // pixels lie step apart, row by row.
            const uint32_t k = (addr - s->addr) / bpp_;
            const uint32_t row_left = s->width - k % s->width;
            run = first_changed(i + 1, std::min(console_w_, i + row_left)) - i;
            runs->push_back({i, run, true, k % s->width * n_ * up_.step, k / s->width * n_ * up_.step});
        }
        i += run;
    }
}

void LineFetch::line(uint32_t y, Px* out, ConsoleLine& console) const {
    if (n_ == 1) {
        read_console_line(y, out, nullptr);
        return;
    }
    // Upscaled, a console line's pixels (and where the kit's surface still holds them) are read once
    // for its n lines.
    const uint32_t j = y / n_, b = y % n_;
    if (console.index != j) {
        console.px.resize(console_w_);
        read_console_line(j, console.px.data(), &console.runs);
        console.index = j;
    }
    for (const ConsoleLine::Run& r : console.runs) {
        if (!r.surface) {
            spread(console.px.data() + r.first, r.count, n_, out + r.first * n_);
            continue;
        }
        read_pixels(surface_view_, ((r.sy + b * up_.step) * surface_stride_ + r.sx) * bpp_, up_.step * bpp_, n_ * r.count,
                    wide_, out + r.first * n_);
    }
}

}  // namespace rdp::vi
