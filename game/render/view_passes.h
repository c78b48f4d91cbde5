#pragma once
// The two passes over a view: the world pass builds the view's projection, viewport and fog table and
// runs the scene drawers, which queue transform work and draw-queue items; the overlay pass restores
// what the world pass saved, places the view's ordering table and hands every queued item to the
// drawer of its kind. "view" is the address of a view record.
#include "game/abi.h"
#include "game/race/car_record.h"
#include "game/render/display_list_words.h"
#include "game/render/glow_record.h"
#include "game/render/view_words.h"

namespace zrv::game {

// World pass.
void render_world_view(uint8_t* rdram, CpuContext* ctx);       // a0 view
void setup_view_projection(uint8_t* rdram, CpuContext* ctx);   // a0 camera, a1 width, a2 height, a3 depth scale (f32 bits)
void view_update_focal_length(uint8_t* rdram, CpuContext* ctx);  // a0 view
void prepare_view_reflection(uint8_t* rdram, CpuContext* ctx);
void car_update_view_depth(uint8_t* rdram, CpuContext* ctx);   // a0 car record
void draw_all_cars(uint8_t* rdram, CpuContext* ctx);
void draw_car_attachments(uint8_t* rdram, CpuContext* ctx);
void clear_car_render_flags(uint8_t* rdram, CpuContext* ctx);
void car_clear_render_flags(uint8_t* rdram, CpuContext* ctx);  // a0 car record
void mtx_identity_thunk(uint8_t* rdram, CpuContext* ctx);      // a0 Mtx44

// Overlay pass.
void render_view_overlay(uint8_t* rdram, CpuContext* ctx);        // a0 view
void prepare_view_overlay(uint8_t* rdram, CpuContext* ctx);
void begin_view_ordering_table(uint8_t* rdram, CpuContext* ctx);  // a0 view
void setup_view_ordering_table(uint8_t* rdram, CpuContext* ctx);  // a0 view
void init_ordering_table(uint8_t* rdram, CpuContext* ctx);        // a0 heads, a1 tails, a2 count

// Both passes skip a disabled view, and an inset while its player looks back.
bool view_is_drawn(const uint8_t* rdram, uint32_t view);

// a0 view, a1 eye (Vec3), a2 camera.
void build_view_fog_table(uint8_t* rdram, CpuContext* ctx);

// The drawing context of the view being drawn, as both passes leave it for the drawers.
namespace view_pass {
constexpr uint32_t kModelDrawState = display_list_words::kModelDrawState;
constexpr uint32_t kDrawViewport = kModelDrawState + 0x0;  // u32: the view's viewport record
constexpr uint32_t kPerspNorm = kModelDrawState + 0x4;     // u16
constexpr uint32_t kFixedViewProj = kModelDrawState + 0x8;  // u32: MtxFixed copy of the view-projection
constexpr uint32_t kDrawCamera = kModelDrawState + 0xC;    // u32: the view's active camera
constexpr uint32_t kViewRotMatrix = 0x800B2AC0;
constexpr uint32_t kProjMatrix = 0x800B2A80;
constexpr uint32_t kViewProjMatrix = 0x800B2A40;
constexpr uint32_t kReflectViewMatrix = 0x800B2980;
constexpr uint32_t kViewLookatRecord = 0x8007E8D4;  // u32: this view's reflection look-at record
// Set by the overlay pass.
constexpr uint32_t kModelLodMin = 0x8007F750;
constexpr uint32_t kModelLodBase = 0x8007F74C;
constexpr uint32_t kSkyScroll = 0x8007F998;
constexpr uint32_t kScreenUnproject = 0x800B49FC;  // four i32
// Read by the passes.
constexpr uint32_t kViewOverlayMode = 0x8007E92C;
constexpr uint32_t kModelDrawSwitch = 0x8007DF78;
constexpr uint32_t kTrackDetailSwitch = 0x8007DF70;
constexpr uint32_t kFogSwitch = 0x8007EF54;
constexpr uint32_t kFogStateBlock = 0x8007E680;  // fixed state block of the game image
// Game data.
constexpr uint32_t kFovDegreesPerRadian = 0x8009A620;  // f32
constexpr uint32_t kPanoramaUnits = 0x8009A610;        // f32: panorama units per radian
// Words of the render preset record.
constexpr uint32_t kPresetFlags = 0x14;
constexpr uint32_t kPresetFog = 0x1, kPresetViewGlow = 0x2, kPresetLamps = 0x4;
constexpr float kNear = 32.0f;
}  // namespace view_pass

// View record fields of the passes beyond those of the layout.
namespace view_fog {
constexpr uint32_t kTable = 0x12F8;  // 256 bytes
constexpr uint32_t kTableBytes = 256;
constexpr uint32_t kCount = 0x13F8;  // i32
constexpr uint32_t kColour = view_words::kFogColour;  // R, G, B bytes
constexpr uint32_t kDensity = kColour + 3;            // byte
}  // namespace view_fog

namespace view_glows {
constexpr uint32_t kViewGlow = view_glow_slots::kViewGlow;
constexpr uint32_t kLampGlows = view_glow_slots::kLampGlows;
constexpr uint32_t kCarBlockBytes = view_glow_slots::kCarBlockBytes;
constexpr uint32_t kGlowBytes = glow_record::kBytes;
constexpr uint32_t kDistance = glow_record::kProjectedW;
constexpr uint32_t kBaseSize = glow_record::kWeight;
constexpr uint32_t kSize = glow_record::kSizeFactor;
}  // namespace view_glows

// Car record words of the passes: the measures against the view's camera, the per-frame render words.
namespace car_view {
constexpr uint32_t kDepth = 0x624;     // f32 along the camera's forward axis
constexpr uint32_t kSide = 0x628;      // f32 along its side axis
constexpr uint32_t kDistance = 0x630;  // f32
constexpr uint32_t kRenderCache = car_record::kDrawCache;
constexpr uint32_t kRendered = car_record::kDrawn;
constexpr uint32_t kAttachment = car_record::kParticleSet;
constexpr uint32_t kLampsFour = car_record::kLights;  // non-zero: four lamp glows instead of two
}  // namespace car_view

// The draw-queue item: next, kind, then the payload its drawer receives.
namespace draw_item {
constexpr uint32_t kNext = 0x0;
constexpr uint32_t kKind = 0x4;
constexpr uint32_t kPayload = 0x8;
constexpr uint32_t kNeedsTable = 0x100;
constexpr uint32_t kNeedsFog = 0x200;
constexpr uint32_t kFarMesh = 0x102, kCarBody = 0x300, kMesh = 0x301, kTrackMark = 0x304, kObject = 0x305;
constexpr uint32_t kAttachment = 0x306, kDeferredCars = 0x307;
}  // namespace draw_item

}  // namespace zrv::game
