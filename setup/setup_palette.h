#pragma once
// The setup screen's colours (ARGB words): the ten named ones every page uses and the few fixed ones
// that single controls use.
#include <cstdint>

namespace zrv::setup {

enum class SetupColor : uint32_t {
    BackgroundTop = 0xFF0E1014,
    BackgroundBottom = 0xFF1A1D24,
    Accent = 0xFFF7C400,        // title, selections, primary buttons
    Alert = 0xFFD62828,         // section headings, left stripe
    Text = 0xFFECEEF2,
    Muted = 0xFF969CA8,         // secondary text
    Dim = 0xFF626772,           // disabled text, marks
    Panel = 0xFF1E222A,         // control fill
    PanelHover = 0xFF262B35,    // control fill under the mouse
    PanelSelected = 0xFF302A0E, // fill of a selected control
};

constexpr uint32_t argb(SetupColor c) { return static_cast<uint32_t>(c); }

namespace fixed_colour {
constexpr uint32_t kBorder = 0xFF3A3F4B;
constexpr uint32_t kChipBorder = 0xFF5A606E;
constexpr uint32_t kChipHoverFill = 0xFF3C340E;
constexpr uint32_t kPrimaryLight = 0xFFFFD628;
constexpr uint32_t kPrimaryDark = 0xFFE2AA00;
constexpr uint32_t kPrimaryText = 0xFF141418;
constexpr uint32_t kDisabledSelectedBorder = 0xFF8C7014;
constexpr uint32_t kDisabledSelectedText = 0xFFAA8C1E;
constexpr uint32_t kCurrentStepDot = 0xFFFFFFFF;
// The picture's right edge fades from clear to nearly the background's top colour.
constexpr uint32_t kFadeClear = 0x000E1014;
constexpr uint32_t kFadeSolid = 0xEB0E1014;
}  // namespace fixed_colour

}  // namespace zrv::setup
