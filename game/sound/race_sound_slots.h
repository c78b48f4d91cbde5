#pragma once
// The race's eight sound slots, each bound to one voice for the whole race: set-up, the switch
// between four and eight slots as the music goes on and off, the per-frame update with its pause
// handling, and the direct starts the game registers. stop_all_sounds is declared with the kernel's
// calls (sound_services.h).
#include "game/abi.h"

namespace zrv::game {

void sound_race_init(uint8_t* rdram, CpuContext* ctx);
void sound_apply_setting(uint8_t* rdram, CpuContext* ctx);
void sound_unmute(uint8_t* rdram, CpuContext* ctx);
void sound_mute(uint8_t* rdram, CpuContext* ctx);
void sound_slots_update(uint8_t* rdram, CpuContext* ctx);
void sound_slot_update(uint8_t* rdram, CpuContext* ctx);  // a0 slot
void sound_slot_stop(uint8_t* rdram, CpuContext* ctx);    // a0 slot: voice silenced, slot freed
void sound_slot_clear(uint8_t* rdram, CpuContext* ctx);   // a0 slot: slot freed, voice untouched
void sound_slot_init(uint8_t* rdram, CpuContext* ctx);    // a0 slot, a1 voice
void sound_slot_place(uint8_t* rdram, CpuContext* ctx);   // a0 slot, a1 vector: position and previous one
void sound_slot_set_position(uint8_t* rdram, CpuContext* ctx);       // a0 slot, a1 vector
void sound_slot_set_prev_position(uint8_t* rdram, CpuContext* ctx);  // a0 slot, a1 vector
// a0 slot, a1 sound, a2 base volume, a3 position vector, stack words 4 flags and 5 priority.
void sound_slot_start_at(uint8_t* rdram, CpuContext* ctx);
void sound_slot_start_at_looped(uint8_t* rdram, CpuContext* ctx);
// a0 slot, a1 sound, a2 base volume, a3 flags, stack word 4 priority.
void sound_slot_start_flat(uint8_t* rdram, CpuContext* ctx);
void sound_slot_start_flat_looped(uint8_t* rdram, CpuContext* ctx);
void sound_slot_set_pitch(uint8_t* rdram, CpuContext* ctx);  // a0 slot, a1 pitch
void sound_slot_is_busy(uint8_t* rdram, CpuContext* ctx);    // a0 slot; v0 1 unless free

// Positional volume and Doppler pitch of one slot.
void sound_slot_update_volume(uint8_t* rdram, CpuContext* ctx);  // a0 slot; may stop it
void sound_slot_update_pitch(uint8_t* rdram, CpuContext* ctx);   // a0 slot

}  // namespace zrv::game
