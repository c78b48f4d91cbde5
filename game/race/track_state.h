#pragma once
// TrackState: the one record at track_state that holds the loaded track (its TrackData buffer, the
// layout, the skid-mark pool, the light, the map texture with its transform and the reversed flag).
#include <cstdint>

namespace zrv::game {

namespace track_state {
constexpr uint32_t kAddress = 0x800821B0;  // track_state
constexpr uint32_t kData = 0x0000;        // u32: the TrackData buffer
constexpr uint32_t kDataBytes = 0x0004;   // s32: its size
constexpr uint32_t kLayout = 0x0008;      // s32: 0..3, -1 between a model load and a layout load
constexpr uint32_t kLayoutCopy = 0x000C;  // s32
constexpr uint32_t kSkidMarks = 0x0010;   // SkidMarkPool
constexpr uint32_t kLightDirection = 0xDF58;  // Vec3, unit length
constexpr uint32_t kMapTexture = 0xDF70;  // 64 x 64 texels of 4 bits, rows of 32 bytes
constexpr uint32_t kMapTextureBytes = 2048;
constexpr uint32_t kMapOffset = 0xE770;   // Vec2: minus the centre of the course's rectangle
constexpr uint32_t kMapScale = 0xE778;    // Vec2
constexpr uint32_t kReversed = 0xE780;    // s32
constexpr uint32_t kBytes = 59268;
}  // namespace track_state

}  // namespace zrv::game
