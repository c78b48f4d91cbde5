#pragma once
// The GlowRecord (124 bytes) of a lamp or of a view's own light, where a view record keeps its 33 of
// them, their shape elements, and the game data and switches the markers and glows read.
#include <cstdint>

namespace zrv::game {

namespace glow_record {
constexpr uint32_t kShape = 0x00;         // u32: shape table
constexpr uint32_t kElementCount = 0x04;  // s32: elements before the one of size 0
constexpr uint32_t kTextures = 0x08;      // u32: texture table (effect_textures)
constexpr uint32_t kView = 0x0C;          // u32: the owning ViewRecord
// Marker positions in quarter pixels (s32 x, y): two frames back, one frame back, this frame.
constexpr uint32_t kMarkerOldest = 0x10;
constexpr uint32_t kMarkerPrevious = 0x18;
constexpr uint32_t kMarker = 0x20;
constexpr uint32_t kProjected = 0x28;  // f32 x, y (quarter pixels), then w
constexpr uint32_t kProjectedW = 0x30;
constexpr uint32_t kPositionMode = 0x34;  // s32: 0 world position, else relative to the camera
// Ramps: near value, near depth, far value, far depth (f32 each).
constexpr uint32_t kSizeRamp = 0x38;
constexpr uint32_t kIntensityRamp = 0x48;
constexpr uint32_t kRampNearValue = 0x0, kRampNearDepth = 0x4, kRampFarValue = 0x8, kRampFarDepth = 0xC;
constexpr uint32_t kWeight = 0x58;       // f32: side weight
constexpr uint32_t kIntensity = 0x5C;    // f32
constexpr uint32_t kSizeFactor = 0x60;   // f32
constexpr uint32_t kSize = 0x64;         // f32
constexpr uint32_t kMarkerDrawn = 0x6C;  // u32: this frame's marker commands, 0 when none
constexpr uint32_t kMarkerPending = 0x70;  // u32: the same, cleared once the glow is drawn
constexpr uint32_t kBytes = 124;
}  // namespace glow_record

// The glows inside a ViewRecord: the view's own, then four lamps for each of the eight car slots.
namespace view_glow_slots {
constexpr uint32_t kViewGlow = 0x2F4;
constexpr uint32_t kLampGlows = 0x370;
constexpr uint32_t kLampsPerCar = 4;
constexpr uint32_t kCarSlots = 8;
constexpr uint32_t kCarBlockBytes = kLampsPerCar * glow_record::kBytes;
constexpr uint32_t lamp(uint32_t view, uint32_t car_slot, uint32_t lamp) {
    return view + kLampGlows + kCarBlockBytes * car_slot + glow_record::kBytes * lamp;
}
}  // namespace view_glow_slots

// Shape element (16 bytes); a table ends with an element of size 0.
namespace glow_element {
constexpr uint32_t kSize = 0x0;      // s16: in 1/256 of the glow size
constexpr uint32_t kPosition = 0x2;  // s16: 256 at the light, 0 at the reference point
constexpr uint32_t kTexture = 0x4;   // u32: index into the texture table
constexpr uint32_t kPrimColour = 0x8;  // u32 RGBA8888
constexpr uint32_t kEnvColour = 0xC;   // u32
constexpr uint32_t kBytes = 16;
}  // namespace glow_element

namespace glow_data {
constexpr uint32_t kGlowSwitch = 0x8007FA80;     // u32: nothing glows while 0
constexpr uint32_t kViewGlowShape = 0x8007FAB4;  // shape tables of the game image
constexpr uint32_t kLampGlowShapeA = 0x8007FC34;  // lamps 0 and 1
constexpr uint32_t kLampGlowShapeB = 0x8007FC54;  // lamps 2 and 3
constexpr uint32_t kGlowStateBlock = 0x8007FC78;
constexpr uint32_t kMarkerStateBlock = 0x8007FCF8;
constexpr uint32_t kEffectTextureRomTable = 0x8007FA84;  // six 8-byte entries, word 0 a cartridge offset
constexpr uint32_t kEffectTextureRomEntryBytes = 8;
constexpr uint32_t kEffectTextures = 0x800B4B98;  // six u32
constexpr uint32_t kEffectTextureCount = 6;
constexpr uint32_t kGlowScreenScale = 0x800B4B90;  // f32 x, y
constexpr uint32_t kGlowScaleBase = 0x8009ABD8;    // f32 x, y
constexpr uint32_t kLampGlowFarSize = 0x8009ABE0;  // f32
constexpr uint32_t kProjectWGuard = 0x8009ABD0;    // f32 lower, upper
}  // namespace glow_data

}  // namespace zrv::game
