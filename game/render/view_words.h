#pragma once
// The view being drawn as the emitters and drawers read it: which view record is current, how many
// views the frame has, and the fields of a view record they use.
#include <cstdint>

#include "game/render/glow_record.h"

namespace zrv::game::view_words {

constexpr uint32_t kCurrentView = 0x8007E570;  // u32: address of the ViewRecord being drawn
constexpr uint32_t kViewCount = 0x8007E574;    // s32

// ViewRecord fields.
constexpr uint32_t kOwnFlip = 0x7C;        // u32: non-zero for an inset view
constexpr uint32_t kViewGlow = view_glow_slots::kViewGlow;  // the view's own GlowRecord
constexpr uint32_t kFogColour = 0x13FC;    // u8 red, green, blue, then the final fog density

}  // namespace zrv::game::view_words
