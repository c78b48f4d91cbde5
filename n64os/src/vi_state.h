#pragma once
// The video interface as the game sets it: the VI mode record, the double-buffered VI state that the
// game's VI calls write and the VI Thread applies at a retrace, and the 14-register snapshot that the
// renderer scans out.
#include <cstdint>

namespace n64os {

// OSViMode, the console's VI mode record (game offsets). The runtime reads the first field set only.
struct ViModeLayout {
    static constexpr uint32_t type = 0x00;  // u8
    static constexpr uint32_t ctrl = 0x04;
    static constexpr uint32_t width = 0x08;
    static constexpr uint32_t burst = 0x0C;
    static constexpr uint32_t vSync = 0x10;
    static constexpr uint32_t hSync = 0x14;
    static constexpr uint32_t leap = 0x18;
    static constexpr uint32_t hStart = 0x1C;
    static constexpr uint32_t xScale = 0x20;
    static constexpr uint32_t vCurrent = 0x24;
    static constexpr uint32_t field0 = 0x28;
    static constexpr uint32_t field1 = 0x3C;
    // Within a field set.
    static constexpr uint32_t origin = 0x00;
    static constexpr uint32_t yScale = 0x04;
    static constexpr uint32_t vStart = 0x08;
    static constexpr uint32_t vBurst = 0x0C;
    static constexpr uint32_t vIntr = 0x10;
    static constexpr uint32_t size = 0x50;
};

// A word of a VI mode record seen through a host pointer: either the record in game memory (whose
// words are in host order) or the built-in start-up mode laid out the same way.
uint32_t vi_mode_word(const uint8_t* mode, uint32_t offset);

// The console's NTSC 320-pixel non-interlaced mode, shown before the game sets its own.
const uint8_t* startup_vi_mode();

constexpr uint32_t kViFlagBlack = 0x20;

struct ViState {
    const uint8_t* mode = nullptr;  // VI mode record; null until set
    uint32_t framebuffer = 0;       // game address of the frame buffer to show
    uint32_t mq = 0;                // queue for retrace messages; 0 for none
    uint32_t msg = 0;
    uint32_t flags = 0;             // kViFlagBlack
    uint32_t control = 0;           // VI status register
    uint32_t retrace_count = 1;     // send the retrace message every this many retraces
};

struct ViRegisterSnapshot {
    uint32_t status;
    uint32_t origin;
    uint32_t width;
    uint32_t v_intr;
    uint32_t v_current;
    uint32_t burst;
    uint32_t v_sync;
    uint32_t h_sync;
    uint32_t leap;
    uint32_t h_start;
    uint32_t v_start;
    uint32_t v_burst;
    uint32_t x_scale;
    uint32_t y_scale;
};
static_assert(sizeof(ViRegisterSnapshot) == 14 * 4);

// The registers a retrace scans out for state `s` (whose mode is set).
ViRegisterSnapshot vi_snapshot(const ViState& s);

// osViSetSpecialFeatures on a control word: the feature bits in the console's order.
uint32_t apply_special_features(uint32_t control, uint32_t features, const uint8_t* mode);

}  // namespace n64os
