/*
 * Runs the eight sound slots that stand between race sound requests and voices. A start request
 * only fills the slot's record and marks it pending; the per-frame sound_slots_update then has
 * sound_slot_update start the voice, refresh volume and pitch, and free the slot when the sound
 * ends. The music volume decides how many slots are updated, because slots 4 to 7 share voices
 * with the music. sound_race_init gives the slots their voices, so it has to run before they are
 * used. Stopping a slot silences its voice and frees the record, while clearing only frees the
 * record.
 */
#include "game/sound/race_sound_slots.h"

#include "game/call_args.h"
#include "game/frontend/frontend_words.h"
#include "game/kernel/demo_record.h"
#include "game/kernel/game_state.h"
#include "game/kernel/vec3.h"
#include "game/module_lists.h"
#include "game/race/car_record.h"
#include "game/race/race_loop.h"
#include "game/race/race_services.h"
#include "game/sound/race_sound_layout.h"
#include "game/sound/sound_api.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_services.h"
#include "game/sound/voices.h"

namespace zrv::game {

using namespace race_sound;
namespace sf = race_sound::slot_field;
using sound_layout::kMusicPlaying;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

namespace {

using frontend_words::kRacePaused;
constexpr uint32_t kRaceStepHeld = demo::kPlaybackWords + 8;  // u32 non-zero while the race step is held
// Slots 0 to 3 get voices above the music's 0 to 5, so they can play along with it; the other four
// reuse voices 0 to 3 and are updated only while the slot count is 8. No slot is given voices 4
// and 5.
constexpr uint32_t kSlotVoices[kSlotCountMax] = {6, 7, 8, 9, 0, 1, 2, 3};
constexpr uint32_t kFirstMusicSlot = 4;

uint32_t slot_voice(const uint8_t* rdram, uint32_t s) { return load_u8(rdram, s + sf::kVoice); }
uint32_t slot_count(const uint8_t* rdram) { return load_u8(rdram, at(state::kSlotCount)); }
bool race_held(const uint8_t* rdram) { return load_u32(rdram, kRaceStepHeld) != 0 || load_s32(rdram, kRacePaused) != 0; }

void silence_voice(uint8_t* rdram, CpuContext* ctx, uint32_t v) { call_game(rdram, ctx, voice_set_volume, v, 0u, 0u); }

// Direct starts: the request takes the slot unless the slot is protected or holds a sound of
// higher priority (a looping sound of equal priority gives way).
void start_direct(uint8_t* rdram, CpuContext* ctx, uint16_t kind_flags, bool positioned) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    const uint32_t sound = arg_word(rdram, ctx, 1) & 0xFFFF;
    const uint32_t volume = arg_word(rdram, ctx, 2) & 0xFFFF;
    const uint32_t vector = arg_word(rdram, ctx, 3);
    // A flat request carries no vector, so its flags and priority are words 3 and 4 instead of 4
    // and 5.
    const uint16_t flags = static_cast<uint16_t>(arg_word(rdram, ctx, positioned ? 4 : 3));
    const uint32_t priority = arg_word(rdram, ctx, positioned ? 5 : 4) & 0xFFFF;
    const uint16_t slot_flags = load_u16(rdram, s + sf::kFlags);
    if (slot_flags & slot_flag::kProtected) return;
    const uint32_t held = load_u8(rdram, s + sf::kPriority);
    // A held priority of 3 gives way to a 2, to a 3 only if the held sound loops, and not to a 4.
    // A free slot holds 6, so requests of 1 to 5 get it. A refused request changes nothing and
    // tells the caller nothing.
    if (!(priority < held || (priority == held && (slot_flags & slot_flag::kLooping)))) return;
    store_u8(rdram, s + sf::kPriority, static_cast<uint8_t>(priority));
    store_u16(rdram, s + sf::kFlags, static_cast<uint16_t>(flags | kind_flags));
    store_u16(rdram, s + sf::kSound, static_cast<uint16_t>(sound));
    store_u16(rdram, s + sf::kBaseVolume, static_cast<uint16_t>(volume));
    // Both pitches begin at rate 1.0, so a caller that wants another must call
    // sound_slot_set_pitch after the start, not before.
    store_u32(rdram, s + sf::kBasePitch, kUnitPitch);
    store_u32(rdram, s + sf::kPitch, kUnitPitch);
    if (positioned) call_game(rdram, ctx, sound_slot_place, s, vector);
}

void copy_vector(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t src) { call_game(rdram, ctx, vec3_copy, dst, src); }

}  // namespace

void sound_race_init(uint8_t* rdram, CpuContext* ctx) {
    // A setting of 3 becomes 21; 0 stays 0, which sound_apply_setting takes as music off.
    store_s32(rdram, kMusicVolume, static_cast<int32_t>(load_u32(rdram, kMusicSetting) * 7));
    store_s32(rdram, kSfxVolume, static_cast<int32_t>(load_u32(rdram, kEffectSetting) * 7));
    for (uint32_t i = 0; i < kEmitterRepeatCount; i++) {
        store_u32(rdram, kEmitterRepeatTable + 8 * i, 0);
        store_u16(rdram, kEmitterRepeatTable + 8 * i + 4, 0);
    }
    for (uint32_t i = 0; i < kSlotCountMax; i++) call_game(rdram, ctx, sound_slot_init, slot(i), kSlotVoices[i]);
    for (uint32_t c = 0; c < kCarRecordCount; c++) {
        const uint32_t car = car_record_at(c);
        store_s16(rdram, car + car_sound::kEngineBinding, -1);
        store_s16(rdram, car + car_sound::kEffectBinding, -1);
        store_f32(rdram, car + car_sound::kEngineRate, -1.0f);
        store_s16(rdram, car + car_sound::kLastGear, 1);
        store_s16(rdram, car + car_sound::kSkidLevel, 0);
        store_s16(rdram, car + car_sound::kTerrainSound, -1);
        store_s16(rdram, car + car_sound::kTerrainVolume, 0);
    }
    for (uint32_t i = 0; i < kSoundBindingCount; i++) {
        store_u32(rdram, kSoundBindings + kSoundBindingBytes * i, 0);
        store_s16(rdram, kSoundBindings + kSoundBindingBytes * i + 4, -1);
    }
    for (const uint32_t field : {state::kPauseLatch, state::kPauseStop, state::kNextList, state::kBuildList,
                                 state::kPrevSourceCount, state::kSourceCount}) {
        store_u8(rdram, at(field), 0);
    }
    store_s16(rdram, at(state::kAnnouncement), -1);
    // Comes last because it reads the music volume stored above and may stop slots, which needs
    // the voice numbers written by sound_slot_init.
    sound_apply_setting(rdram, ctx);
}

// Also ends the state left by stop_all_sounds: kActive is 1 again, so sound_slots_update goes back
// to work. The music volume alone picks the branch; the effects volume plays no part.
void sound_apply_setting(uint8_t* rdram, CpuContext* ctx) {
    store_s16(rdram, at(state::kActive), 1);
    if (load_s32(rdram, kMusicVolume) != 0) {
        sound_unmute(rdram, ctx);
    } else {
        sound_mute(rdram, ctx);
    }
}

void sound_unmute(uint8_t* rdram, CpuContext* ctx) {
    store_u8(rdram, at(state::kSlotCount), kSlotsWithMusic);
    // Cleared rather than stopped: the voices of slots 4 to 7 now go to the music, and
    // sound_slot_clear does not touch them.
    for (uint32_t i = kFirstMusicSlot; i < kSlotCountMax; i++) call_game(rdram, ctx, sound_slot_clear, slot(i));
    call_game(rdram, ctx, is_game_state, kRaceLoopState);
    // Outside the race loop state no music is started here and kMusicPlaying keeps its value.
    if (result_u32(ctx) != 0) {
        call_game(rdram, ctx, music_play, 0xFFFFFFFFu);
        store_s32(rdram, kMusicPlaying, 1);
    }
}

void sound_mute(uint8_t* rdram, CpuContext* ctx) {
    store_u8(rdram, at(state::kSlotCount), kSlotCountMax);
    for (uint32_t i = 0; i < kSlotCountMax; i++) call_game(rdram, ctx, sound_slot_stop, slot(i));
    store_s32(rdram, kMusicPlaying, 0);
    // Goes through the voices as well as the slots, because the music may have used voices 4 and
    // 5, which no slot stop reaches.
    for (uint32_t v = 0; v < sound_layout::kVoiceCount; v++) silence_voice(rdram, ctx, v);
}

void stop_all_sounds(uint8_t* rdram, CpuContext* ctx) {
    // From here sound_slots_update returns at once, until sound_apply_setting sets this again.
    store_s16(rdram, at(state::kActive), 0);
    store_s32(rdram, kMusicPlaying, 0);
    for (uint32_t i = 0; i < slot_count(rdram); i++) call_game(rdram, ctx, sound_slot_stop, slot(i));
    // While the music is on, the loop above stops only four slots, so the voices are silenced one
    // by one whatever the slot count.
    for (uint32_t v = 0; v < sound_layout::kVoiceCount; v++) {
        silence_voice(rdram, ctx, v);
        call_game(rdram, ctx, voice_set_pitch, v, 0u);
    }
    rumble_request_stop_all(rdram, ctx);
}

void sound_slots_update(uint8_t* rdram, CpuContext* ctx) {
    if (recomp::load_s16(rdram, at(state::kActive)) == 0) return;
    // The slots stop once per pause. On the first held frame kPauseStop becomes 1 and the loop
    // below stops each slot it visits. On the second, kPauseStop returns to 0 and kPauseLatch
    // becomes 1; later held frames change nothing. Release clears both, ready for the next pause.
    // The stopped slots were freed, so their sounds must be requested again.
    if (race_held(rdram)) {
        if (load_u8(rdram, at(state::kPauseStop)) != 0) {
            store_u8(rdram, at(state::kPauseStop), 0);
            store_u8(rdram, at(state::kPauseLatch), 1);
        } else if (load_u8(rdram, at(state::kPauseLatch)) == 0) {
            store_u8(rdram, at(state::kPauseStop), 1);
        }
    } else {
        store_u8(rdram, at(state::kPauseLatch), 0);
        store_u8(rdram, at(state::kPauseStop), 0);
    }
    for (uint32_t i = 0; i < slot_count(rdram); i++) call_game(rdram, ctx, sound_slot_update, slot(i));
}

void sound_slot_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    if (race_held(rdram)) {
        if (load_u8(rdram, at(state::kPauseStop)) != 0) call_game(rdram, ctx, sound_slot_stop, s);
        // A start requested during the pause, after the stop frame, stays pending and begins once
        // the race goes on.
        return;
    }
    if (load_u8(rdram, s + sf::kPriority) == kFreePriority) return;
    const uint32_t v = slot_voice(rdram, s);
    const uint16_t flags = load_u16(rdram, s + sf::kFlags);
    if (flags & slot_flag::kStartPending) {
        call_game(rdram, ctx, voice_start, v, static_cast<uint32_t>(load_u16(rdram, s + sf::kSound)),
                  static_cast<uint32_t>(flags & slot_flag::kLooping));
        // Without this the sound would start afresh on each update. The two end tests in the other
        // branch are skipped on the starting frame.
        store_u16(rdram, s + sf::kFlags, static_cast<uint16_t>(flags & ~slot_flag::kStartPending));
    } else {
        // A looping sound is not tested for idleness; apart from the pause stop, this function
        // ends it only on a base pitch of 0.
        if (!(flags & slot_flag::kLooping)) {
            call_game(rdram, ctx, voice_is_idle, v);
            if (result_u32(ctx) != 0) {
                call_game(rdram, ctx, sound_slot_stop, s);
                return;
            }
        }
        if (load_u32(rdram, s + sf::kBasePitch) == 0) {
            call_game(rdram, ctx, sound_slot_stop, s);
            return;
        }
    }
    // Both updates must run before the voice calls, which send whatever pitch, left and right
    // values the slot holds by then.
    call_game(rdram, ctx, sound_slot_update_volume, s);
    call_game(rdram, ctx, sound_slot_update_pitch, s);
    // Slot pitches are twice the voice's 16.16 rate: kUnitPitch 0x20000 >> 1 = 0x10000, which is
    // rate 1.0.
    call_game(rdram, ctx, voice_set_pitch, v, load_u32(rdram, s + sf::kPitch) >> 1);
    call_game(rdram, ctx, voice_set_volume, v, static_cast<uint32_t>(load_u16(rdram, s + sf::kLeft)),
              static_cast<uint32_t>(load_u16(rdram, s + sf::kRight)));
}

void sound_slot_stop(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    const uint32_t v = slot_voice(rdram, s);
    silence_voice(rdram, ctx, v);
    call_game(rdram, ctx, voice_set_pitch, v, 0u);
    call_game(rdram, ctx, sound_slot_clear, s);
}

// The voice number is kept, so the slot can be used again without sound_slot_init. Zeroing the
// flags also drops protection and a pending start.
void sound_slot_clear(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    store_u32(rdram, s + sf::kBasePitch, 0);
    store_u16(rdram, s + sf::kBaseVolume, 0);
    store_u16(rdram, s + sf::kLeft, 0);
    store_u16(rdram, s + sf::kRight, 0);
    store_u16(rdram, s + sf::kFlags, 0);
    store_u8(rdram, s + sf::kPriority, kFreePriority);
}

void sound_slot_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    const uint32_t voice = arg_word(rdram, ctx, 1) & 0xFF;
    const uint32_t previous = slot_voice(rdram, s);
    // Voices 0-5 belong to the music sequencer while it plays.
    if (load_s32(rdram, kMusicPlaying) == 0 || previous >= 6) {
        // The old voice has to be silenced before its number is overwritten below, after which the
        // slot could no longer reach it. A previous voice of 2 is left alone while the music
        // plays.
        call_game(rdram, ctx, voice_set_pitch, previous, 0u);
        silence_voice(rdram, ctx, previous);
    }
    store_u8(rdram, s + sf::kPriority, kFreePriority);
    store_u8(rdram, s + sf::kVoice, static_cast<uint8_t>(voice));
}

// Both positions get the same vector, so the source shows no movement at first; otherwise the
// place of an earlier sound would count as its last step.
void sound_slot_place(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    const uint32_t vector = arg_word(rdram, ctx, 1);
    copy_vector(rdram, ctx, s + sf::kPosition, vector);
    copy_vector(rdram, ctx, s + sf::kPrevPosition, vector);
}

// Moves the current position only; the previous one has its own setter, and keeping the two in
// step is up to the caller.
void sound_slot_set_position(uint8_t* rdram, CpuContext* ctx) {
    copy_vector(rdram, ctx, arg_word(rdram, ctx, 0) + sf::kPosition, arg_word(rdram, ctx, 1));
}

void sound_slot_set_prev_position(uint8_t* rdram, CpuContext* ctx) {
    copy_vector(rdram, ctx, arg_word(rdram, ctx, 0) + sf::kPrevPosition, arg_word(rdram, ctx, 1));
}

void sound_slot_start_at(uint8_t* rdram, CpuContext* ctx) { start_direct(rdram, ctx, slot_flag::kStartPending, true); }

void sound_slot_start_at_looped(uint8_t* rdram, CpuContext* ctx) {
    start_direct(rdram, ctx, slot_flag::kStartPending | slot_flag::kLooping, true);
}

void sound_slot_start_flat(uint8_t* rdram, CpuContext* ctx) {
    start_direct(rdram, ctx, slot_flag::kStartPending | slot_flag::kNotPositioned, false);
}

void sound_slot_start_flat_looped(uint8_t* rdram, CpuContext* ctx) {
    start_direct(rdram, ctx, slot_flag::kStartPending | slot_flag::kNotPositioned | slot_flag::kLooping, false);
}

void sound_slot_set_pitch(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    const uint32_t pitch = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, voice_set_pitch, slot_voice(rdram, s), pitch >> 1);
    // A base pitch of 0 makes a later sound_slot_update stop and free the slot. The voice has
    // already received the halved pitch above, without waiting for that update.
    store_u32(rdram, s + sf::kBasePitch, pitch);
}

// A slot counts as busy as soon as a start is accepted, before its voice has begun to play, and
// until it is cleared.
void sound_slot_is_busy(uint8_t* rdram, CpuContext* ctx) {
    return_s32(ctx, load_u8(rdram, arg_word(rdram, ctx, 0) + sf::kPriority) != kFreePriority ? 1 : 0);
}

namespace {
const GameFunction kRaceSoundSlotFunctions[] = {
    {0x8001E6D0, sound_slot_init},
    {0x8001E744, sound_slot_set_position},
    {0x8001E768, sound_slot_place},
    {0x8001E7A8, sound_slot_set_prev_position},
    {0x8001E7CC, sound_slot_start_at},
    {0x8001EC0C, sound_slot_start_flat},
    {0x8001EC88, sound_slot_start_at_looped},
    {0x8001ED18, sound_slot_start_flat_looped},
    {0x8001ED94, sound_slot_stop},
    {0x8001EDDC, sound_slot_clear},
    {0x8001EE00, sound_slot_set_pitch},
    {0x8001EE40, sound_slot_is_busy},
    {0x8001EE64, sound_slot_update},
    {0x8001F578, sound_race_init},
    {0x8001F714, sound_slots_update},
    {0x800216D0, stop_all_sounds},
    {0x80021784, sound_apply_setting},
    {0x800217CC, sound_mute},
    {0x80021850, sound_unmute},
};
}  // namespace

FunctionList race_sound_slot_functions() { return kRaceSoundSlotFunctions; }

}  // namespace zrv::game
