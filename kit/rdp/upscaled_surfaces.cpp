// The upscaled images: made from game memory when an image is first drawn at scale, grown when a
// later batch draws further down, kept per address within a bound on their memory (the least
// recently drawn go first), and read back box-filtered at frame ends when asked.
//
// Memory that cannot be had gives up the upscaled pass for the run: drawing goes on at the
// console's resolution, which the native pass has drawn all along.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

// An image taller than this is drawn natively only: no mode the console shows comes near it.
constexpr uint32_t kMaxSurfaceRows = 1024;

// A console pixel as it is stored: its value, and the hidden bits of its halfwords.
struct StoredPixel {
    uint32_t value = 0;
    uint8_t hidden0 = 0, hidden1 = 0;
};

StoredPixel load_pixel(const RdramView& mem, uint32_t a, uint8_t size) {
    if (size == kSize32) return {mem.load32(a), mem.load_hidden(a), mem.load_hidden(a + 2)};
    return {mem.load16(a), mem.load_hidden(a), 0};
}

void store_pixel(const RdramView& mem, uint32_t a, uint8_t size, const StoredPixel& p) {
    if (size == kSize32) {
        mem.store32(a, p.value);
        mem.store_hidden(a, p.hidden0);
        mem.store_hidden(a + 2, p.hidden1);
    } else {
        mem.store16(a, static_cast<uint16_t>(p.value));
        mem.store_hidden(a, p.hidden0);
    }
}

uint32_t native_address(const Surface& s, uint32_t x, uint32_t y) {
    return s.addr + (y * s.width + x) * s.bytes_per_pixel();
}

}  // namespace

// A console pixel written over a whole block of the surface.
void replicate_pixel(Surface& s, unsigned scale, uint32_t x, uint32_t y, uint32_t value, uint8_t hidden0,
                     uint8_t hidden1) {
    const RdramView view = s.view();
    const uint32_t bpp = s.bytes_per_pixel(), stride = s.width * scale;
    const StoredPixel p{value, hidden0, hidden1};
    for (uint32_t j = 0; j < scale; ++j)
        for (uint32_t i = 0; i < scale; ++i) store_pixel(view, ((y * scale + j) * stride + x * scale + i) * bpp, s.size, p);
}

namespace {

// Console rows [row0, row1) of game memory, each pixel repeated scale x scale. A console row's first
// surface row is written pixel by pixel and copied to the others whole, hidden bits too, where
// surface rows start on a hidden byte's block of 8 bytes (at 4x always): a new surface is drawn
// before any of its primitives, on the caller's thread, and at 4x writing each surface pixel
// alone took several milliseconds.
void replicate_rows(const RdramView& native, Surface& s, unsigned scale, uint32_t row0, uint32_t row1) {
    const RdramView view = s.view();
    const size_t row_bytes = size_t{s.width} * scale * s.bytes_per_pixel();
    const bool rows_whole = row_bytes % 8 == 0;
    for (uint32_t y = row0; y < row1; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            const StoredPixel p = load_pixel(native, native_address(s, x, y), s.size);
            if (!rows_whole) {
                replicate_pixel(s, scale, x, y, p.value, p.hidden0, p.hidden1);
                continue;
            }
            for (uint32_t i = 0; i < scale; ++i)
                store_pixel(view, static_cast<uint32_t>(size_t{y} * scale * row_bytes + (size_t{x} * scale + i) * s.bytes_per_pixel()),
                            s.size, p);
        }
        if (!rows_whole) continue;
        const size_t first = size_t{y} * scale * row_bytes;
        for (uint32_t j = 1; j < scale; ++j) {
            std::memcpy(s.bytes.data() + first + j * row_bytes, s.bytes.data() + first, row_bytes);
            std::memcpy(s.hidden.data() + (first + j * row_bytes) / 8, s.hidden.data() + first / 8, row_bytes / 8);
        }
    }
}

// The shadow's words that hold rows [row0, row1) of the image.
struct WordRange {
    uint32_t first, end;  // game-memory addresses, word aligned
};
WordRange rows_words(const Surface& s, uint32_t row0, uint32_t row1) {
    const uint32_t row_bytes = s.width * s.bytes_per_pixel();
    return {(s.addr + row0 * row_bytes) & ~3u, (s.addr + row1 * row_bytes + 3) & ~3u};
}

void copy_words_to_shadow(const RdramView& native, Surface& s, WordRange r) {
    const uint32_t end = std::min<uint32_t>(r.end, native.size & ~3u);
    if (r.first >= end) return;
    std::memcpy(s.shadow.data() + (r.first - s.shadow_base), native.base + r.first, end - r.first);
}

}  // namespace

bool Surface::unchanged(const RdramView& mem, uint32_t a) const {
    RdramView sh{const_cast<uint8_t*>(shadow.data()), static_cast<uint32_t>(shadow.size()), nullptr, 0};
    if (a < shadow_base) return false;
    if (size == kSize32) return mem.load32(a) == sh.load32(a - shadow_base);
    return mem.load16(a) == sh.load16(a - shadow_base);
}

void Upscaler::give_up() {
    if (active_) {
        std::printf("[rdp-kit] sem memoria para as imagens ampliadas: desenho so na resolucao nativa\n");
        std::fflush(stdout);
    }
    active_ = false;
    surfaces_.clear();
    drop_jobs();
    used_ = 0;
}

bool Upscaler::make_room(size_t bytes, const Surface* keep) {
    while (used_ + bytes > limit_) {
        auto victim = surfaces_.end();
        for (auto it = surfaces_.begin(); it != surfaces_.end(); ++it)
            if (it->get() != keep && (victim == surfaces_.end() || (*it)->last_drawn < (*victim)->last_drawn)) victim = it;
        if (victim == surfaces_.end()) return false;
        used_ -= (*victim)->footprint();
        surfaces_.erase(victim);  // batches still waiting to draw it keep it until they are done
    }
    return true;
}

unsigned Upscaler::scale_for(uint32_t width) const {
    if (!active_) return 1;
    unsigned n = scale_;
    while (n > 1 && full_scale_width_ != 0 && uint64_t{width} * n > uint64_t{full_scale_width_} * scale_) n /= 2;
    return n;
}

std::shared_ptr<Surface> Upscaler::surface_for(uint32_t addr, uint8_t size, uint32_t width, uint32_t rows) {
    const uint32_t bpp = size == kSize32 ? 4 : 2;
    // An image too wide to be upscaled at all is drawn natively only.
    const unsigned n = scale_for(width);
    if (n == 1) return nullptr;
    // Rows that would leave game memory are not drawn at all.
    const uint64_t row_bytes = uint64_t{width} * bpp;
    if (addr >= native_.size) return nullptr;
    rows = static_cast<uint32_t>(std::min<uint64_t>({rows, kMaxSurfaceRows, (native_.size - addr) / row_bytes}));
    if (rows == 0) return nullptr;
    auto sizes = [&](uint32_t r, uint64_t& pixels, uint64_t& shadow) {
        pixels = uint64_t{width} * n * r * uint64_t{n} * bpp;
        shadow = ((addr + r * row_bytes + 3) & ~uint64_t{3}) - (addr & ~3u);
        return pixels + pixels / 8 + 1 + shadow;
    };

    auto found = std::find_if(surfaces_.begin(), surfaces_.end(), [&](const auto& s) { return s->addr == addr; });
    std::shared_ptr<Surface> s;
    if (found != surfaces_.end() && (*found)->size == size && (*found)->width == width) {
        s = *found;
        s->last_drawn = ++clock_;
        if (rows <= s->rows) return s;
    } else if (found != surfaces_.end()) {
        used_ -= (*found)->footprint();
        surfaces_.erase(found);
    }

    uint64_t pixels = 0, shadow = 0;
    const uint64_t footprint = sizes(rows, pixels, shadow);
    const size_t old_footprint = s ? s->footprint() : 0;
    if (footprint > limit_ || !make_room(static_cast<size_t>(footprint - old_footprint), s.get())) {
        give_up();
        return nullptr;
    }
    try {
        const uint32_t old_rows = s ? s->rows : 0;
        if (!s) {
            s = std::make_shared<Surface>();
            s->addr = addr;
            s->size = size;
            s->width = width;
            s->scale = n;
            s->shadow_base = addr & ~3u;
            s->last_drawn = ++clock_;
        }
        // Rows follow one another, so growing keeps the rows drawn so far where they are.
        s->bytes.resize(pixels);
        s->hidden.resize(pixels / 8 + 1);
        s->shadow.resize(shadow);
        s->rows = rows;
        replicate_rows(native_, *s, n, old_rows, rows);
        copy_words_to_shadow(native_, *s, rows_words(*s, old_rows, rows));
        if (!old_rows) surfaces_.push_back(s);
    } catch (const std::bad_alloc&) {
        give_up();
        return nullptr;
    }
    used_ += s->footprint() - old_footprint;
    return s;
}

void Upscaler::refresh_shadow(Surface& s, uint32_t row0, uint32_t row1) {
    row1 = std::min(row1, s.rows);
    if (row0 < row1) copy_words_to_shadow(native_, s, rows_words(s, row0, row1));
}

Surface* Upscaler::surface_at(uint32_t a, uint8_t size) {
    Surface* best = nullptr;
    for (const auto& s : surfaces_) {
        if (s->size != size || a < s->addr || a - s->addr >= s->native_bytes()) continue;
        if (!best || s->last_drawn > best->last_drawn) best = s.get();
    }
    return best;
}

std::vector<Surface*> Upscaler::surfaces() {
    std::vector<Surface*> list;
    for (const auto& s : surfaces_) list.push_back(s.get());
    return list;
}

// The colour images drawn since the last frame end (and not used as depth, which stays native)
// go back to game memory as the mean of each block; pixels game code wrote since keep its values.
void Upscaler::frame_end() {
    if (active_ && ss_readback_) {
        run_pending();
        for (const auto& sp : surfaces_) {
            Surface& s = *sp;
            if (!s.color_this_frame || s.depth_this_frame) continue;
            const uint32_t n = s.scale, count = n * n;
            const RdramView up = s.view();
            const uint32_t bpp = s.bytes_per_pixel(), stride = s.width * n;
            for (uint32_t y = 0; y < s.rows; ++y)
                for (uint32_t x = 0; x < s.width; ++x) {
                    const uint32_t a = native_address(s, x, y);
                    if (!s.unchanged(native_, a)) continue;
                    uint32_t sum[4] = {};
                    for (uint32_t j = 0; j < n; ++j)
                        for (uint32_t i = 0; i < n; ++i) {
                            const uint32_t u = ((y * n + j) * stride + x * n + i) * bpp;
                            if (s.size == kSize32) {
                                const uint32_t v = up.load32(u);
                                for (int c = 0; c < 4; ++c) sum[c] += (v >> (24 - 8 * c)) & 0xFF;
                            } else {
                                const uint32_t v = up.load16(u);
                                sum[0] += v >> 11;
                                sum[1] += (v >> 6) & 31;
                                sum[2] += (v >> 1) & 31;
                                sum[3] += ((v & 1u) << 2) | up.load_hidden(u);
                            }
                        }
                    uint32_t mean[4];
                    for (int c = 0; c < 4; ++c) mean[c] = (sum[c] + count / 2) / count;
                    if (s.size == kSize32) {
                        native_.store32(a, (mean[0] << 24) | (mean[1] << 16) | (mean[2] << 8) | mean[3]);
                    } else {
                        native_.store16(a, static_cast<uint16_t>((mean[0] << 11) | (mean[1] << 6) | (mean[2] << 1) | (mean[3] >> 2)));
                        native_.store_hidden(a, static_cast<uint8_t>(mean[3] & 3));
                    }
                }
            refresh_shadow(s, 0, s.rows);
        }
    }
    for (const auto& s : surfaces_) s->color_this_frame = s->depth_this_frame = false;
}

}  // namespace rdp
