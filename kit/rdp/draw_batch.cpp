// Drawing a batch: each band of rows is one job of the pool; its job walks the whole batch in
// order and draws only the band's rows, so each pixel is written by one thread in command order and
// the result is the same bytes as one thread drawing alone.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

uint64_t bytes_per_pixel(uint8_t size) { return size == kSize32 ? 4 : size == kSize16 ? 2 : 1; }

}  // namespace

// Rows may be split between threads only when no pixel of one row shares memory with a pixel of
// another: the scissor stays inside the image's width and the depth image does not overlap the
// colour image.
bool Renderer::band_safe(const RenderState& st) const {
    uint64_t width = st.color.width;
    // Fill and copy modes draw the pixel holding the scissor's right edge too.
    const int32_t xl = std::max(st.scissor.xl, 0);
    uint64_t right = st.modes.cycle_type >= kCopy ? (xl >> 2) + 1 : static_cast<uint64_t>(xl + 3) >> 2;
    if (right > width) return false;
    bool depth = st.modes.cycle_type < kCopy && (st.modes.z_compare_en || st.modes.z_update_en);
    if (!depth) return true;
    uint64_t rows = (static_cast<uint64_t>(std::max(st.scissor.yl, 0)) >> 2) + 1;
    uint64_t c0 = st.color.addr, c1 = c0 + rows * width * bytes_per_pixel(st.color.size);
    uint64_t z0 = st.z_addr, z1 = z0 + rows * width * 2;
    return c1 <= z0 || z1 <= c0;
}

void Renderer::flush() {
    if (batch_.empty()) return;
    if (upscaler_) upscaler_->before_native(states_, batch_, tmem_);
    auto draw_band = [this](unsigned index, unsigned count) {
        Band band{index, count};
        for (const Primitive& p : batch_) {
            const RenderState& st = states_[p.state];
            if (p.kind == Primitive::kTriangle)
                draw_triangle(mem_, st, p.tri, band);
            else if (p.kind == Primitive::kFillRect)
                draw_fill_rect(mem_, st, p.rect, band);
            else
                draw_texture_rect(mem_, st, p.rect, band);
        }
    };
    if (!pool_ || pool_->size() == 1 || !batch_band_safe_) {
        draw_band(0, 1);
    } else {
        // More bands than threads, so that a thread the system holds up leaves its share to the others.
        unsigned count = pool_->size() * 4;
        pool_->run([&](unsigned band) { draw_band(band, count); }, count);
    }
    // The upscaled pass takes the batch, leaving an empty one in its place.
    if (upscaler_) upscaler_->after_native(states_, batch_, batch_band_safe_);
    batch_.clear();
    states_.clear();
    batch_band_safe_ = true;
}

}  // namespace rdp
