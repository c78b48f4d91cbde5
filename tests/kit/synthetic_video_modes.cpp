#include "tests/kit/synthetic_video_modes.h"

#include <utility>

namespace zrv::test {

namespace {

// Register fields as the VI packs them.
// VI_BURST: horizontal sync width (pixels), colour burst width, vertical sync width (half-lines) and
// colour burst start.
constexpr uint32_t burst(uint32_t hsync_width, uint32_t colour_width, uint32_t vsync_width, uint32_t colour_start) {
    return colour_start << 20 | vsync_width << 16 | colour_width << 8 | hsync_width;
}
// VI_H_START and VI_V_START: the first and the one-past-last pixel (or half-line) of the picture.
constexpr uint32_t span(uint32_t start, uint32_t end) { return start << 16 | end; }
// VI_X_SCALE and VI_Y_SCALE: framebuffer pixels (or lines) per shown pixel (or line) in 2.10, and the
// sub-pixel start offset in 2.10.
constexpr uint32_t scale(uint32_t step, uint32_t offset) { return offset << 16 | step; }

// VI_STATUS bits.
constexpr uint32_t kPixels16 = 0x0002;        // 16-bit RGBA 5551 framebuffer
constexpr uint32_t kGammaDither = 0x0004;
constexpr uint32_t kGamma = 0x0008;
constexpr uint32_t kDivot = 0x0010;
constexpr uint32_t kSerrate = 0x0040;         // interlaced fields
constexpr uint32_t kAaResampleNeeded = 0x0100;  // anti-alias and resample, extra lines fetched when needed
constexpr uint32_t kPixelAdvance3 = 0x3000;

// The OS library's mode numbers.
constexpr uint32_t kNtscLan1 = 2;   // low resolution, anti-aliased, not interlaced, 16-bit
constexpr uint32_t kNtscHaf1 = 11;  // high resolution, anti-aliased, interlaced, 16-bit

// NTSC timing common to both modes: a line lasts 773.25 pixels (3093 quarters) without leap, the
// picture spans pixels 108 to 748 of a line.
constexpr uint32_t kBurst = burst(57, 34, 5, 62);
constexpr uint32_t kLineQuarters = 3093;
constexpr uint32_t kHSync = kLineQuarters;                         // leap pattern 0
constexpr uint32_t kLeap = kLineQuarters << 16 | kLineQuarters;    // both leap lines as long as the others
constexpr uint32_t kHStart = span(108, 748);
constexpr uint32_t kVBurst = span(14, 516);  // colour burst from half-line 14 to 516
constexpr uint32_t kVIntr = 2;               // the retrace interrupt at half-line 2

struct Field {
    uint32_t origin;  // byte offset of the field's first line in the framebuffer
    uint32_t y_scale;
    uint32_t v_start;
};

OsViModeBlock block(uint32_t type, uint32_t status, uint32_t width, uint32_t v_sync, uint32_t x_scale, Field first,
                    Field second) {
    return {type << 24,  // the type byte, then three bytes of padding
            status, width, kBurst, v_sync, kHSync, kLeap, kHStart, x_scale,
            0,  // VI_V_CURRENT
            first.origin, first.y_scale, first.v_start, kVBurst, kVIntr,
            second.origin, second.y_scale, second.v_start, kVBurst, kVIntr};
}

}  // namespace

// 320 pixels fetched at half steps across the 640 shown; 237 lines (half-lines 37 to 511) of 525 per
// field (the register counts them less one), both fields alike from the second framebuffer line.
OsViModeBlock ntsc_low_res_mode() {
    constexpr uint32_t kStatus = kPixels16 | kGammaDither | kGamma | kDivot | kAaResampleNeeded | kPixelAdvance3;
    constexpr Field kField = {320 * 2, scale(0x400, 0), span(37, 511)};
    return block(kNtscLan1, kStatus, 320, 525, scale(0x200, 0), kField, kField);
}

// 640 pixels at full steps; each field of 524 half-lines takes every other line of the 480 (a y step
// of 2), the first from line 1 and half-lines 35 to 509, the second from line 2 and half-lines 37 to 511.
OsViModeBlock ntsc_high_res_mode() {
    constexpr uint32_t kStatus = kPixels16 | kGammaDither | kGamma | kDivot | kSerrate | kAaResampleNeeded | kPixelAdvance3;
    return block(kNtscHaf1, kStatus, 640, 524, scale(0x400, 0), {640 * 2, scale(0x800, 0), span(35, 509)},
                 {640 * 2 * 2, scale(0x800, 0), span(37, 511)});
}

void place_synthetic_video_modes(SyntheticRom& rom) {
    const std::pair<uint32_t, OsViModeBlock> blocks[] = {{kLowResModeBlock, ntsc_low_res_mode()},
                                                         {kHighResModeBlock, ntsc_high_res_mode()}};
    for (const auto& [addr, words] : blocks) {
        for (size_t i = 0; i < words.size(); i++) rom.put_u32(SyntheticRom::image_offset_of(addr + 4 * static_cast<uint32_t>(i)), words[i]);
    }
}

}  // namespace zrv::test
