// Drawing a batch: each band of rows is one job of the pool; its job walks the batch's primitives
// that reach its rows, in order, and draws only the band's rows, so each pixel is written by one
// thread in command order and the result is the same bytes as one thread drawing alone.
#include <algorithm>

#include "kit/rdp/block_copy.h"
#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

constexpr size_t kStreamGroup = 8;

uint64_t bytes_per_pixel(uint8_t size) { return size == kSize32 ? 4 : size == kSize16 ? 2 : 1; }

}  // namespace

// The pixels a primitive may draw, roughly: its box inside the scissor, half of it for a triangle.
// The box of a triangle spans its corners' x (s15.16) on the lines it starts, turns and ends.
uint64_t estimated_pixels(const Primitive& p, const RenderState& st) {
    const Scissor& sc = st.scissor;
    int64_t top, bottom, left, right;  // 10.2
    if (p.kind == Primitive::kTriangle) {
        const Triangle& t = p.tri;
        top = t.yh;
        bottom = t.yl;
        const int64_t end = int64_t{t.xh} + int64_t{t.dxhdy} * ((int64_t{t.yl} - t.yh) >> 2);
        left = std::min({int64_t{t.xh}, int64_t{t.xm}, int64_t{t.xl}, end}) >> 14;
        right = std::max({int64_t{t.xh}, int64_t{t.xm}, int64_t{t.xl}, end}) >> 14;
    } else {
        top = p.rect.yh;
        bottom = p.rect.yl + 4;
        left = p.rect.xh;
        right = p.rect.xl + 4;
    }
    const int64_t rows = (std::min<int64_t>(bottom, sc.yl) - std::max<int64_t>(top, sc.yh)) >> 2;
    const int64_t columns = (std::min<int64_t>(right, sc.xl) - std::max<int64_t>(left, sc.xh)) >> 2;
    if (rows <= 0 || columns <= 0) return 0;
    const uint64_t box = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns);
    return p.kind == Primitive::kTriangle ? box / 2 + 1 : box;
}

// Rows may be split between threads only when no pixel of one row shares memory with a pixel of
// another: the primitive stays inside the image's width (its scissor does, or a rectangle ends
// inside it), each row owns the halfwords it writes, and the depth image does not overlap the
// colour image. 16- and 32-bit pixels are whole halfwords and words, at the image's address
// rounded down; a 4-bit image's pixels are a byte each, so a row starting at an odd address (the
// image's odd, or its width) shares its first halfword, and that halfword's ninth bits, with the
// row above. An 8-bit image keeps its write buffer from row to row, so its rows go in order on one
// thread.
bool Renderer::band_safe(const RenderState& st, const Primitive& p) const {
    if (st.color.size == kSize8) return false;
    if (st.color.size == kSize4 && ((st.color.addr | st.color.width) & 1) != 0) return false;
    uint64_t width = st.color.width;
    // Fill and copy modes draw the pixel holding the scissor's right edge too.
    const int32_t xl = std::max(st.scissor.xl, 0);
    uint64_t right = st.modes.cycle_type >= kCopy ? (xl >> 2) + 1 : static_cast<uint64_t>(xl + 3) >> 2;
    // A rectangle draws no pixel right of the one holding its own right edge.
    if (p.kind != Primitive::kTriangle) right = std::min<uint64_t>(right, (static_cast<uint64_t>(std::max(p.rect.xl, 0)) >> 2) + 1);
    if (right > width) return false;
    bool depth = st.modes.cycle_type < kCopy && (st.modes.z_compare_en || st.modes.z_update_en);
    if (!depth) return true;
    uint64_t rows = (static_cast<uint64_t>(std::max(st.scissor.yl, 0)) >> 2) + 1;
    uint64_t c0 = st.color.addr, c1 = c0 + rows * width * bytes_per_pixel(st.color.size);
    uint64_t z0 = st.z_addr, z1 = z0 + rows * width * 2;
    return c1 <= z0 || z1 <= c0;
}

void draw_primitive(const RdramView& mem, const RenderState& st, const Primitive& p, Band band) {
    if (st.color.size == kSize8 && mem.write_buffer) mem.write_buffer->start_primitive();
    if (p.kind == Primitive::kTriangle)
        draw_triangle(mem, st, p.tri, band);
    else if (p.kind == Primitive::kFillRect)
        draw_fill_rect(mem, st, p.rect, band);
    else
        draw_texture_rect(mem, st, p.rect, band);
}

void Renderer::flush() {
    if (batch_.empty()) return;
    if (upscaler_) {
        // A batch drawn as it comes has handed the upscaler its published primitives already.
        if (stream_.active())
            upscaler_->take_primitives(states_, batch_, stream_.published());
        else
            upscaler_->before_native(states_, batch_);
    }
    if (stream_.active()) {
        // The rest of the batch may read the renderer's TMEM: no load comes until it is drawn.
        stream_.finish(static_cast<uint32_t>(batch_.size()));
    } else if (!pool_ || pool_->size() == 1 || !batch_band_safe_ || batch_pixels_ < kPooledBatchPixels) {
        // Every row in order: the 8-bit write buffer goes with them.
        RdramView mem = mem_;
        mem.write_buffer = &write_buffer_;
        mem.sole_writer = true;
        for (const Primitive& p : batch_) draw_primitive(mem, states_[p.state], p, Band{});
    } else {
        auto draw = [this](const Primitive& p, Band band) { draw_primitive(mem_, states_[p.state], p, band); };
        // More bands than threads, so that a thread the system holds up leaves its share to the others.
        // Each band draws only the primitives that reach its lines, in the batch's order.
        const unsigned count = pool_->size() * 4;
        bins_.clear();
        for (const Primitive& p : batch_) bins_.add_lines(p, states_[p.state], 1);
        bins_.deal(count);
        // The upscaled pass follows a frame's last batch at once: the helpers had better be awake.
        if (upscaler_) pool_->expect_follow_up();
        pool_->run(
            [&](unsigned job) {
                const unsigned index = bins_.busy[job];
                const Band band{index, count};
                for (uint32_t k = bins_.start[index]; k < bins_.start[index + 1]; ++k) draw(batch_[bins_.items[k]], band);
            },
            static_cast<unsigned>(bins_.busy.size()));
    }
    // The upscaled pass takes the batch, leaving an empty one in its place.
    if (upscaler_) upscaler_->after_native(states_, batch_, batch_band_safe_, tmem_copies_, tmem_copies_used_);
    batch_.clear();
    states_.clear();
    write_ranges_.clear();
    states_folded_ = 0;
    writes_past_end_ = false;
    tmem_copies_used_ = 0;
    copies_palette_ = nullptr;
    batch_band_safe_ = true;
    batch_pixels_ = 0;
}

// The memory the batch's primitives may write: the rows of each state's colour image and of its
// depth image down to the scissor's bottom (a row further, and the scissor's right edge past it,
// for a scissor wider than the image), and whether any of it wraps past the end of the 16 MB the
// addresses reach. States are taken in as they come, since the last load asked: a batch of many
// loads then costs each load only its new states.
void Renderer::fold_write_ranges() {
    constexpr uint64_t kAddressable = uint64_t{1} << 24;
    auto add = [&](uint64_t base, uint64_t width, uint64_t bytes, const Scissor& sc) {
        const uint64_t rows = (static_cast<uint64_t>(std::max(sc.yl, 0)) >> 2) + 2;
        const uint64_t right = (static_cast<uint64_t>(std::max(sc.xl, 0)) >> 2) + 2;
        const uint64_t top = base + (rows * width + right) * bytes + 8;
        if (top > kAddressable) writes_past_end_ = true;
        // A batch draws into one colour image and one depth image: ranges share their bases.
        for (WriteRange& r : write_ranges_)
            if (r.first == base) {
                r.end = std::max(r.end, top);
                return;
            }
        write_ranges_.push_back({base, top});
    };
    for (size_t i = states_folded_; i < states_.size(); ++i) {
        const RenderState& st = states_[i];
        // Consecutive states mostly draw into the same images.
        if (i > 0) {
            const RenderState& prev = states_[i - 1];
            if (prev.color.addr == st.color.addr && prev.color.width == st.color.width && prev.color.size == st.color.size &&
                prev.z_addr == st.z_addr && prev.scissor.xl == st.scissor.xl && prev.scissor.yl == st.scissor.yl &&
                prev.modes.cycle_type == st.modes.cycle_type && prev.modes.z_update_en == st.modes.z_update_en &&
                prev.modes.z_compare_en == st.modes.z_compare_en)
                continue;
        }
        add(st.color.addr, st.color.width, bytes_per_pixel(st.color.size), st.scissor);
        const bool depth = st.modes.cycle_type < kCopy && (st.modes.z_compare_en || st.modes.z_update_en);
        if (depth) add(st.z_addr, st.color.width, 2, st.scissor);
    }
    states_folded_ = states_.size();
}

// Whether a primitive of the batch may write game memory in [first, end), or anything past the
// 16 MB the addresses reach.
bool Renderer::batch_draws_into(uint64_t first, uint64_t end) {
    if (end <= first) return false;
    constexpr uint64_t kAddressable = uint64_t{1} << 24;
    if (end > kAddressable) return true;
    fold_write_ranges();
    if (writes_past_end_) return true;
    for (const WriteRange& r : write_ranges_)
        if (first < r.end && r.first < end) return true;
    return false;
}

// A load changes TMEM under the batch's queued primitives: they keep a copy of the TMEM of their
// time, and the batch goes on. Only a load that reads memory the batch draws into (or one past the
// copies' bound) draws the batch first.
void Renderer::before_load(LoadSpan span) {
    if (batch_.empty()) return;
    const uint64_t base = tex_image_.addr;
    if (tmem_copies_used_ >= kMaxTmemCopies || batch_draws_into(base + span.first, base + span.end)) {
        flush();
        return;
    }
    // Only the states since the last copy read the renderer's TMEM, the last of the batch's states.
    if (states_.back().tmem == tmem_) copy_tmem();
}

// The batch's states that read the renderer's TMEM are given a copy of it: false when the batch
// has no copy left.
bool Renderer::copy_tmem() {
    if (tmem_copies_used_ >= kMaxTmemCopies) return false;
    if (tmem_copies_used_ == tmem_copies_.size()) tmem_copies_.push_back(std::make_unique<TmemCopy>());
    TmemCopy& copy = *tmem_copies_[tmem_copies_used_++];
    copy_block(copy.bytes.data(), tmem_, kTmemSize);
    copy.version = tmem_version_;
    if (!copies_palette_ || copies_palette_->version != palette_.version) {
        copy.palette.version = palette_.version;
        copies_palette_ = &copy.palette;
    }
    for (auto st = states_.rbegin(); st != states_.rend() && st->tmem == tmem_; ++st) {
        st->tmem = copy.bytes.data();
        st->tmem_version = &copy.version;
        st->shared_palette = copies_palette_;
    }
    return true;
}

// A batch that draws enough for the pool is drawn as it comes (see BatchStream): its primitives are
// handed over as they are decoded, once what they read stays as it is until the batch is drawn. A
// state reading the renderer's TMEM is first given a copy of it, as the next load would give it:
// a load then never changes what a thread drawing may be reading. Without a copy left, the next
// load draws the batch first anyway. The upscaler takes the primitives as they are handed over,
// noting first what game code changed in the rows they are the first to draw. Primitives are
// handed over kStreamGroup at a time: each hand-over takes the count's cache line from every
// thread watching it.
void Renderer::stream_batch() {
    if (!stream_.active()) {
        if (!pool_ || pool_->size() == 1 || !batch_band_safe_ || batch_pixels_ < kPooledBatchPixels) return;
        // Neither moves while the pool reads them: a batch holds at most as many states as primitives.
        batch_.reserve(kMaxBatchPrimitives);
        states_.reserve(kMaxBatchPrimitives);
        // The upscaled pass follows a frame's last batch at once: the helpers had better be awake.
        if (upscaler_) pool_->expect_follow_up();
        stream_.start(*pool_, mem_, batch_.data(), states_.data(), upscaler_ != nullptr);
    } else if (batch_.size() - stream_.published() < kStreamGroup) {
        return;
    }
    if (states_.back().tmem == tmem_) copy_tmem();
    if (upscaler_) upscaler_->take_primitives(states_, batch_, stream_.published());
    stream_.publish(static_cast<uint32_t>(batch_.size()));
}

}  // namespace rdp
