/*
 * Delays scanned-out frames by one so that each can be compared with both neighbours before it is
 * shown. deglitch_frame keeps two slots, held (the last good frame) and pending (not yet
 * delivered), reduces the new picture to a luma grid and decides on pending from three grid
 * distances. Delivery goes through deliver_frame, also when the filter is off. Pixel storage moves
 * between the slots and back to the caller without copies.
 */
#include "video/deglitch.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "video/flicker_analysis.h"
#include "video/glue_switches.h"
#include "video/rdp_work_queue.h"

namespace zrv::video {

std::atomic<uint64_t> deglitch_intruders{0};

namespace {

struct DeglitchSlot {
    std::vector<uint8_t> pixels;
    LumaGrid grid{};
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t vi_time_us = 0;
    bool valid = false;
};

// Only the RDP thread touches them.
DeglitchSlot held;
DeglitchSlot pending;

// The weights add up to 256, so white gives 255 x 256 >> 8 = 255 and the result fits a byte.
uint32_t luma_of(const uint8_t* p) { return (77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8; }

uint8_t cell_average(const uint8_t* rgba, uint32_t width, uint32_t y0, uint32_t y1, uint32_t row_step, uint32_t x0,
                     uint32_t x1) {
    uint32_t col_step = (x1 - x0) / 8;
    // Quotients of 0 to 2 all become 2: a 12-pixel cell is sampled at 6 columns, a 24-pixel one at
    // 8.
    if (col_step < 3) col_step = 2;
    uint32_t sum = 0, samples = 0;
    for (uint32_t y = y0; y < y1; y += row_step) {
        const uint8_t* row = rgba + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = x0; x < x1; x += col_step) {
            sum += luma_of(row + static_cast<size_t>(x) * 4);
            ++samples;
        }
    }
    return static_cast<uint8_t>(sum / samples);
}

}  // namespace

DeglitchSettings& deglitch_settings() {
    static DeglitchSettings settings{false, glue_switches().deglitch_t};
    return settings;
}

LumaGrid luma_grid(const uint8_t* rgba, uint32_t width, uint32_t height) {
    LumaGrid grid{};
    for (uint32_t i = 0; i < kLumaGridRows; ++i) {
        const uint32_t y0 = height * i / kLumaGridRows;
        const uint32_t y1 = height * (i + 1) / kLumaGridRows;
        // A frame under 60 rows leaves some bands empty; skipping them keeps cell_average from
        // dividing by zero samples, and their cells stay 0.
        if (y0 == y1) continue;
        const uint32_t row_step = std::max<uint32_t>((y1 - y0) / 4, 1);
        for (uint32_t k = 0; k < kLumaGridColumns; ++k) {
            const uint32_t x0 = width * k / kLumaGridColumns;
            const uint32_t x1 = width * (k + 1) / kLumaGridColumns;
            if (x0 == x1) continue;
            grid[i * kLumaGridColumns + k] = cell_average(rgba, width, y0, y1, row_step, x0, x1);
        }
    }
    return grid;
}

double luma_distance(const LumaGrid& a, const LumaGrid& b) {
    uint64_t sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += static_cast<uint64_t>(std::abs(int(a[i]) - int(b[i])));
    return static_cast<double>(sum) / static_cast<double>(a.size());
}

void deliver_frame(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t vi_time_us) {
    if (flicker_on()) analyse_flicker_frame(rgba, width, height);
    if (frame_callback) frame_callback(rgba, width, height, vi_time_us);
}

std::vector<uint8_t> deglitch_frame(std::vector<uint8_t>&& rgba, uint32_t width, uint32_t height, uint64_t vi_time_us) {
    if (width == 0 || height == 0) return std::move(rgba);
    const DeglitchSettings& settings = deglitch_settings();
    if (!settings.on) {
        deliver_frame(rgba.data(), width, height, vi_time_us);
        return std::move(rgba);
    }
    DeglitchSlot current;
    current.pixels = std::move(rgba);
    current.grid = luma_grid(current.pixels.data(), width, height);
    current.width = width;
    current.height = height;
    current.vi_time_us = vi_time_us;
    current.valid = true;

    std::vector<uint8_t> left;
    if (pending.valid) {
        bool intruder = false;
        // Cells cover the same parts of the picture only when all three sizes agree.
        if (held.valid && held.width == width && held.height == height && pending.width == width &&
            pending.height == height) {
            const double a = luma_distance(held.grid, pending.grid);
            const double b = luma_distance(pending.grid, current.grid);
            const double c = luma_distance(held.grid, current.grid);
            const double t = settings.threshold;
            // With a threshold of 8, distances a = 40, b = 38 and c = 5 mark a flash, as 5 < 19; a
            // cut to a new scene has a small b and passes.
            intruder = a > t && b > t && c < 0.5 * std::min(a, b);
        }
        if (intruder) {
            deglitch_intruders.fetch_add(1);
            // The stand-in keeps the intruder's retrace time so that the presenter's timeline stays even.
            deliver_frame(held.pixels.data(), held.width, held.height, pending.vi_time_us);
            // held stays as it is, so the next frame is still compared with the last good one.
            left = std::move(pending.pixels);
        } else {
            deliver_frame(pending.pixels.data(), pending.width, pending.height, pending.vi_time_us);
            // Taken out before held is overwritten; at the first delivery held has no pixels, so
            // the caller gets an empty vector.
            left = std::move(held.pixels);
            held = std::move(pending);
        }
    }
    // Needed on both paths: pending's pixels may have been moved out above while its valid flag is
    // still set.
    pending = std::move(current);
    return left;
}

void reset_deglitch() {
    held = DeglitchSlot{};
    pending = DeglitchSlot{};
    deglitch_intruders.store(0);
}

}  // namespace zrv::video
