#pragma once
// The race's sound sources: what each view's drawing can hear is listed once per frame, ranked by
// kind and distance, and matched to the race sound slots; with the records the sources point at.
#include "game/abi.h"
#include "game/sound/race_sound_layout.h"

namespace zrv::game {

namespace race_sound {

// SoundSource (20 bytes): two lists of 32, the one being built alternating every frame.
constexpr uint32_t kSourceLists = 0x800B1BD0;
constexpr uint32_t kSourceListBytes = 640;
constexpr uint32_t kSourceBytes = 20;
constexpr uint32_t kSourcesPerList = 32;
namespace source {
constexpr uint32_t kRecord = 0x00;  // u32 SoundEmitter (kind 0) or SoundBinding
constexpr uint32_t kView = 0x04;    // u32 ViewRecord drawn when it was added
constexpr uint32_t kKind = 0x08;    // s16, below
constexpr uint32_t kScore = 0x0C;   // f32: lower ranks first
constexpr uint32_t kNext = 0x10;    // u32 next of the ranked list
}  // namespace source
namespace source_kind {
constexpr int16_t kEmitter = 0;
constexpr int16_t kCarLoop = 1;
constexpr int16_t kOwnCarLoop = 2;
constexpr int16_t kCarOneShot = 3;
constexpr int16_t kOwnCarOneShot = 4;
constexpr int16_t kAnnouncement = 5;
constexpr int16_t kListener = 6;
constexpr int16_t kDropped = 7;
}  // namespace source_kind

// SoundBinding (12 bytes).
namespace binding {
constexpr uint32_t kObject = 0x00;  // u32 CarRecord; 0 = not refreshed this frame
constexpr uint32_t kSound = 0x04;   // s16; -1 = free
constexpr uint32_t kVolume = 0x06;  // u16
constexpr uint32_t kPitch = 0x08;   // u32
}  // namespace binding
constexpr uint32_t kListenerBindings = 0x800B2190;
constexpr uint32_t kListenerBindingCount = 4;
constexpr uint32_t sound_binding(uint32_t i) { return kSoundBindings + kSoundBindingBytes * i; }

// SoundEmitter (20 bytes, game data of track sections and objects).
namespace emitter {
constexpr uint32_t kSound = 0x00;     // u8
constexpr uint32_t kFlags = 0x01;     // u8
constexpr uint32_t kVolume = 0x02;    // u16
constexpr uint32_t kInterval = 0x06;  // u16 additions between offers; 0 = looping
constexpr uint32_t kPosition = 0x08;  // 3 f32
constexpr uint8_t kNoDoppler = 0x10;
}  // namespace emitter
constexpr uint32_t kRepeatRecordBytes = 8;  // emitter_repeat_table: u32 emitter, u16 additions

constexpr uint32_t kHistoryStep = 0x8009AA5C;  // f32
constexpr float kOwnCarRange = 100.0f;
constexpr int32_t kNone = -1;

}  // namespace race_sound

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)

// sound_sources.cpp
ZRV_GAME_FN(emitter_repeat_check);         // a0 SoundEmitter -> v0 1 when it may be offered
ZRV_GAME_FN(sound_set_countdown);          // a0 sound (low 8 bits)
// a0 binding index, a1 sound, a2 volume, a3 pitch, sp+16 CarRecord, sp+20 one-shot flag
ZRV_GAME_FN(sound_source_add_object);
ZRV_GAME_FN(sound_binding_alloc);          // v0 index or -1
ZRV_GAME_FN(sound_sources_sort);
ZRV_GAME_FN(sound_source_score);           // a0 entry
ZRV_GAME_FN(sound_source_history_factor);  // a0 entry -> f0

// sound_slot_matching.cpp
ZRV_GAME_FN(sound_slot_find);              // a0 entry, a1/a2/a3 s16 out: matched, free, replaceable
ZRV_GAME_FN(sound_slot_assign);            // a0 slot, a1 entry
ZRV_GAME_FN(sound_slot_assign_emitter);    // a0 slot, a1 entry
ZRV_GAME_FN(sound_slot_assign_object);
ZRV_GAME_FN(sound_slot_assign_own_car);
ZRV_GAME_FN(sound_slot_assign_global);
ZRV_GAME_FN(sound_slot_assign_listener);
ZRV_GAME_FN(sound_slot_retarget);          // a0 entry, a1 slot index
ZRV_GAME_FN(sound_slots_sweep);
ZRV_GAME_FN(sound_slots_stop_unprotected);

#undef ZRV_GAME_FN

}  // namespace zrv::game
