/*
 * Derives video register values from a mode table and the current state. Mode tables are read as
 * 32-bit words at byte offsets, the built-in startup table included. A snapshot takes the control
 * word, framebuffer and black flag from the state and the timing and scaling from the mode; a
 * separate step folds feature bits into a control word.
 */
#include "n64os/src/vi_state.h"

#include <cstring>

#include "n64os/src/replacements/os_replacements.h"  // virtual_to_physical

namespace n64os {

// Goes through memcpy, so `mode` needs no alignment; the word is taken in host byte order.
uint32_t vi_mode_word(const uint8_t* mode, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, mode + offset, 4);
    return v;
}

namespace {
using L = ViModeLayout;

constexpr uint32_t kFields[2] = {L::field0, L::field1};

struct StartupMode {
    uint32_t words[L::size / 4] = {};
    constexpr void set(uint32_t offset, uint32_t v) { words[offset / 4] = v; }
    constexpr StartupMode() {
        set(L::type, 2u << 24);  // the type byte is the word's first byte on the console
        set(L::ctrl, 0x311E);
        set(L::width, 320);
        set(L::burst, 0x03E52239);
        set(L::vSync, 0x20D);
        set(L::hSync, 0xC15);
        set(L::leap, 0x0C150C15);
        set(L::hStart, 0x006C02EC);
        set(L::xScale, 0x200);
        set(L::vCurrent, 0);
        for (const uint32_t field : kFields) {
            set(field + L::origin, 0x280);
            set(field + L::yScale, 0x400);
            set(field + L::vStart, 0x002501FF);
            set(field + L::vBurst, 0x000E0204);
            set(field + L::vIntr, 2);
        }
    }
};
constexpr StartupMode startup_mode;
}  // namespace

const uint8_t* startup_vi_mode() { return reinterpret_cast<const uint8_t*>(startup_mode.words); }

ViRegisterSnapshot vi_snapshot(const ViState& s) {
    auto m = [&](uint32_t offset) { return vi_mode_word(s.mode, offset); };
    ViRegisterSnapshot r{};
    r.status = s.control;
    // The mode's origin is an offset from the framebuffer, 0x280 in the startup mode. Per-field
    // registers come from field0 alone.
    r.origin = virtual_to_physical(s.framebuffer) + m(L::field0 + L::origin);
    r.width = m(L::width);
    r.v_intr = m(L::field0 + L::vIntr);
    r.v_current = 0;
    r.burst = m(L::burst);
    r.v_sync = m(L::vSync);
    r.h_sync = m(L::hSync);
    r.leap = m(L::leap);
    // The black flag changes only this register.
    r.h_start = (s.flags & kViFlagBlack) ? 0 : m(L::hStart);
    r.v_start = m(L::field0 + L::vStart);
    r.v_burst = m(L::field0 + L::vBurst);
    r.x_scale = m(L::xScale);
    r.y_scale = m(L::field0 + L::yScale);
    return r;
}

uint32_t apply_special_features(uint32_t control, uint32_t features, const uint8_t* mode) {
    constexpr uint32_t kGamma = 0x08, kGammaDither = 0x04, kDivot = 0x10, kDitherFilter = 0x10000,
                       kAntiAliasMode = 0x300;
    // Each on bit is tested before its off bit, so off wins when both are given: 0x03 leaves gamma
    // clear.
    if (features & 0x01) control |= kGamma;
    if (features & 0x02) control &= ~kGamma;
    if (features & 0x04) control |= kGammaDither;
    if (features & 0x08) control &= ~kGammaDither;
    if (features & 0x10) control |= kDivot;
    if (features & 0x20) control &= ~kDivot;
    if (features & 0x40) {
        control &= ~(kDitherFilter | kAntiAliasMode);
        control |= kDitherFilter;
    }
    // Runs after 0x40, so the filter ends off if both are set. The mode's bits are ORed in: ctrl
    // 0x311E adds 0x100.
    if (features & 0x80) {
        control &= ~kDitherFilter;
        if (mode) control |= vi_mode_word(mode, L::ctrl) & kAntiAliasMode;
    }
    return control;
}

}  // namespace n64os
