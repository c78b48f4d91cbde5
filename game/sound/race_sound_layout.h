#pragma once
// The race sound effects' records in game memory: race_sound_state, the eight SoundSlots bound to
// voices, the per-car sound fields, and the game data the positional sounds read.
#include <cstdint>

#include "game/career/game_tables.h"

namespace zrv::game::race_sound {

// race_sound_state (76 bytes).
constexpr uint32_t kState = 0x8007E830;
namespace state {
constexpr uint32_t kStereo = 0x00;          // u8 game data: non-zero pans positioned sounds
constexpr uint32_t kSourceCount = 0x04;     // u8 entries of the source list being built
constexpr uint32_t kBindingCount = 0x08;    // u8 listener bindings used this frame
constexpr uint32_t kPauseLatch = 0x0C;      // u8 1 once the slots were stopped for this pause
constexpr uint32_t kPauseStop = 0x10;       // u8 1 for the frame in which every slot stops
constexpr uint32_t kNextList = 0x14;        // u8
constexpr uint32_t kBuildList = 0x18;       // u8
constexpr uint32_t kPrevSourceCount = 0x1C; // u8
constexpr uint32_t kSlotCount = 0x20;       // u8 4 while the music is on, 8 while it is off
constexpr uint32_t kSurfaceType = 0x24;     // s16 -1 = none
constexpr uint32_t kActive = 0x28;          // s16 0: no slot is updated and no source gets one
constexpr uint32_t kBuildListAddr = 0x2C;   // u32
constexpr uint32_t kRankedHead = 0x30;      // u32
constexpr uint32_t kPrevRankedHead = 0x34;  // u32
constexpr uint32_t kAnnouncement = 0x38;    // s16 sample record, -1 = none
constexpr uint32_t kAnnouncementBinding = 0x3C;  // 12-byte SoundBinding
constexpr uint32_t kImpactCount = 0x48;     // s16
}  // namespace state
constexpr uint32_t at(uint32_t field) { return kState + field; }

// SoundSlot (56 bytes): eight, slots 0-3 on voices 6-9 and slots 4-7 on voices 0-3.
constexpr uint32_t kSlots = 0x800B2280;
constexpr uint32_t kSlotBytes = 56;
constexpr uint32_t kSlotCountMax = 8;
constexpr uint32_t kSlotsWithMusic = 4;
constexpr uint32_t slot(uint32_t i) { return kSlots + kSlotBytes * i; }
namespace slot_field {
constexpr uint32_t kPriority = 0x00;    // u8 1 (first) .. 5; 6 = free
constexpr uint32_t kVoice = 0x01;       // u8
constexpr uint32_t kFlags = 0x02;       // u16
constexpr uint32_t kSound = 0x04;       // s16 sample record
constexpr uint32_t kLeft = 0x06;        // u16
constexpr uint32_t kRight = 0x08;       // u16
constexpr uint32_t kBaseVolume = 0x0A;  // u16
constexpr uint32_t kBasePitch = 0x0C;   // u32 0 = stop
constexpr uint32_t kPitch = 0x10;       // u32 after Doppler; the voice's rate is half of it
constexpr uint32_t kDistanceSq = 0x14;  // f32
constexpr uint32_t kPosition = 0x18;    // 3 f32
constexpr uint32_t kPrevPosition = 0x24;  // 3 f32
constexpr uint32_t kView = 0x30;        // u32 ViewRecord whose camera hears it
constexpr uint32_t kSource = 0x34;      // u32 SoundBinding or SoundEmitter
}  // namespace slot_field
constexpr uint8_t kFreePriority = 6;
namespace slot_flag {
constexpr uint16_t kStartPending = 0x8000;
constexpr uint16_t kKept = 0x4000;
constexpr uint16_t kNoDoppler = 0x1000;
constexpr uint16_t kNotPositioned = 0x0004;
constexpr uint16_t kProtected = 0x0002;
constexpr uint16_t kLooping = 0x0001;
}  // namespace slot_flag
constexpr uint32_t kUnitPitch = 0x20000;  // rate 1.0

// The CarRecord's sound fields.
namespace car_sound {
constexpr uint32_t kEngineBinding = 0xA04;  // s16 -1 none
constexpr uint32_t kEffectBinding = 0xA06;  // s16 -1 none
constexpr uint32_t kEngineRate = 0xA08;     // f32
constexpr uint32_t kLastGear = 0xA0C;       // s16
constexpr uint32_t kSkidLevel = 0xA0E;      // s16
constexpr uint32_t kTerrainSound = 0xA10;   // s16 -1 none
constexpr uint32_t kTerrainVolume = 0xA12;  // s16
}  // namespace car_sound

// Source bookkeeping that the set-up clears.
constexpr uint32_t kEmitterRepeatTable = 0x800B2200;  // 16 x 8 bytes: u32, u16
constexpr uint32_t kEmitterRepeatCount = 16;
constexpr uint32_t kSoundBindings = 0x800B20D0;  // 16 SoundBindings of 12 bytes: +0 object, +4 s16 sound
constexpr uint32_t kSoundBindingBytes = 12;
constexpr uint32_t kSoundBindingCount = 16;

// Game words read.
constexpr uint32_t kMusicSetting = game_options::kAddress + game_options::kMusicSetting;
constexpr uint32_t kEffectSetting = game_options::kAddress + game_options::kEffectSetting;

// Positioned sounds: single-precision game data.
constexpr uint32_t kEmitterRangeSq = 0x8009A9CC;  // squared hearing range of priority 4 (emitters)
constexpr uint32_t kOtherRangeSq = 0x8009A9D0;    // of every other positioned sound
constexpr uint32_t kDopplerFactor = 0x8009A9D4;   // 1 / speed of sound
// Listener record: the view's active camera matrix record.
namespace listener {
constexpr uint32_t kPanAxis = 0x10;     // 3 f32
constexpr uint32_t kPosition = 0x30;    // 3 f32
constexpr uint32_t kPrevPosition = 0x40;  // 3 f32
constexpr uint32_t kHoldPitch = 0x4C;   // u32 non-zero: the pitch is not recomputed
}  // namespace listener

}  // namespace zrv::game::race_sound
