// The ranked sources against the race sound slots: a source that already holds a slot of its view
// keeps it and has it refreshed, a new one takes a free slot or the least important busy one, and a
// slot whose source did not come back this frame is stopped. Protected slots (one-shot sounds) play
// to their end untouched.
#include "game/call_args.h"
#include "game/render/view_records.h"
#include "game/sound/race_sound_slots.h"
#include "game/sound/sound_services.h"
#include "game/sound/sound_sources.h"

namespace zrv::game {

namespace {

namespace rs = race_sound;
namespace src = race_sound::source;
namespace sk = race_sound::source_kind;
namespace bd = race_sound::binding;
namespace sfl = race_sound::slot_field;
namespace sfg = race_sound::slot_flag;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s16;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

// Importance by source kind, 1 being the most important. The sound_slot_assign functions write the
// same numbers into the slots, so both must change together.
constexpr uint8_t kMatchPriorities[7] = {4, 3, 2, 3, 2, 1, 5};

uint32_t matching_slot_count(const uint8_t* rdram) { return load_u8(rdram, rs::at(rs::state::kSlotCount)); }

// A kind outside 0 to 6, such as kDropped, gets 3 instead of reading past the table.
uint8_t matching_priority(int16_t kind) { return kind >= 0 && kind <= 6 ? kMatchPriorities[kind] : 3; }

void matching_set_flags(uint8_t* rdram, uint32_t s, uint16_t bits) { store_u16(rdram, s + sfl::kFlags, static_cast<uint16_t>(load_u16(rdram, s + sfl::kFlags) | bits)); }

void matching_copy_vec3(uint8_t* rdram, uint32_t dst, uint32_t src_addr) {
    for (uint32_t k = 0; k < 12; k += 4) store_u32(rdram, dst + k, load_u32(rdram, src_addr + k));
}

// The sound, volume and both pitches of a binding.
void matching_take_binding(uint8_t* rdram, uint32_t s, uint32_t b) {
    store_u16(rdram, s + sfl::kBaseVolume, load_u16(rdram, b + bd::kVolume));
    store_s16(rdram, s + sfl::kSound, load_s16(rdram, b + bd::kSound));
    store_u32(rdram, s + sfl::kBasePitch, load_u32(rdram, b + bd::kPitch));
    store_u32(rdram, s + sfl::kPitch, load_u32(rdram, b + bd::kPitch));
}

// A view's own car heard from a close camera sits at the camera.
bool matching_at_camera(const uint8_t* rdram, uint32_t v, uint32_t car) {
    const int32_t mode = load_s32(rdram, v + view::kCameraMode);
    return car == load_u32(rdram, v + view::kFollowedCar) && (mode == 0 || mode == 1);
}

uint32_t matching_ear(const uint8_t* rdram, uint32_t v) { return load_u32(rdram, v + view::kActiveCamera); }

struct SlotArgs {
    uint32_t slot, entry, record, view;
};

SlotArgs matching_args(const uint8_t* rdram, const CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0), e = arg_word(rdram, ctx, 1);
    return {s, e, load_u32(rdram, e + src::kRecord), load_u32(rdram, e + src::kView)};
}

// Takes an index reported by sound_slot_find; -1 means no slot and must be ruled out first, since
// the cast would make it a huge index.
uint32_t matching_slot(int32_t i) { return rs::slot(static_cast<uint32_t>(i)); }

}  // namespace

// One pass looks for the slot this source already holds, a free slot (the last one found wins) and
// a busy slot to give up. A match ends the pass at once and writes only the first output, so the
// other two mean something only when the first is -1.
void sound_slot_find(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t e = arg_word(rdram, ctx, 0);
    const uint32_t m_out = arg_word(rdram, ctx, 1), f_out = arg_word(rdram, ctx, 2), r_out = arg_word(rdram, ctx, 3);
    const int16_t kind = load_s16(rdram, e + src::kKind);
    const uint8_t p = matching_priority(kind);
    const uint32_t record = load_u32(rdram, e + src::kRecord), v = load_u32(rdram, e + src::kView);
    int16_t f = -1, r = -1;
    for (uint32_t i = 0; i < matching_slot_count(rdram); i++) {
        const uint32_t s = rs::slot(i);
        const uint8_t held = load_u8(rdram, s + sfl::kPriority);
        if (held == rs::kFreePriority) {
            f = static_cast<int16_t>(i);
            continue;
        }
        // A protected slot is neither matched nor replaced, so an interval emitter offered again
        // while still playing goes to another slot.
        if (load_u16(rdram, s + sfl::kFlags) & sfg::kProtected) continue;
        // Only a strictly less important slot can be taken, and the first with the highest number
        // wins: a source of priority 2 facing slots held at 3, 4 and 4 picks the first 4. Testing
        // r for -1 first keeps matching_slot from seeing it.
        if (p < held && (r == -1 || held > load_u8(rdram, matching_slot(r) + sfl::kPriority))) r = static_cast<int16_t>(i);
        // The same record heard in two views counts as two sources. An announcement never matches,
        // so each one asks for a new slot.
        if (load_u32(rdram, s + sfl::kSource) == record && load_u32(rdram, s + sfl::kView) == v && kind != sk::kAnnouncement) {
            // An emitter is not a binding, so its kind is tested before the sound field is read. A
            // listener matches even with a changed sound, and sound_sources_update then reassigns
            // the same slot.
            if (kind == sk::kEmitter || kind == sk::kListener || load_s16(rdram, record + bd::kSound) == load_s16(rdram, s + sfl::kSound)) {
                store_s16(rdram, m_out, static_cast<int16_t>(i));
                return;
            }
            // The binding now carries another sound, so its old slot becomes a candidate although
            // the strict test above rejects equal priority. A less important slot found later
            // still wins: after a 3 here, a slot held at 4 takes over.
            if (r == -1) r = static_cast<int16_t>(i);
        }
    }
    store_s16(rdram, m_out, -1);
    store_s16(rdram, f_out, f);
    store_s16(rdram, r_out, r);
}

// Stores the view and record that sound_slot_find compares on later frames, then leaves the rest
// to the function for the kind.
void sound_slot_assign(uint8_t* rdram, CpuContext* ctx) {
    const SlotArgs a = matching_args(rdram, ctx);
    store_u32(rdram, a.slot + sfl::kView, a.view);
    store_u32(rdram, a.slot + sfl::kSource, a.record);
    const uint16_t kind = static_cast<uint16_t>(load_s16(rdram, a.entry + src::kKind));
    switch (kind) {
    case 0: return call_game(rdram, ctx, sound_slot_assign_emitter, a.slot, a.entry);
    case 1:
    case 3:
        // Loops and one-shots share the function called next, so the flags that tell them apart
        // are written here, replacing the whole word.
        store_u16(rdram, a.slot + sfl::kFlags, kind == 1 ? 0x8001 : 0x8002);
        return call_game(rdram, ctx, sound_slot_assign_object, a.slot, a.entry);
    case 2:
    case 4:
        store_u16(rdram, a.slot + sfl::kFlags, kind == 2 ? 0x8001 : 0x8002);
        return call_game(rdram, ctx, sound_slot_assign_own_car, a.slot, a.entry);
    case 5: return call_game(rdram, ctx, sound_slot_assign_global, a.slot, a.entry);
    case 6: return call_game(rdram, ctx, sound_slot_assign_listener, a.slot, a.entry);
    default: return;
    }
}

void sound_slot_assign_emitter(uint8_t* rdram, CpuContext* ctx) {
    const SlotArgs a = matching_args(rdram, ctx);
    store_u8(rdram, a.slot + sfl::kPriority, 4);
    store_u16(rdram, a.slot + sfl::kBaseVolume, load_u16(rdram, a.record + rs::emitter::kVolume));
    store_s16(rdram, a.slot + sfl::kSound, static_cast<int16_t>(load_u8(rdram, a.record + rs::emitter::kSound)));
    call_game(rdram, ctx, sound_slot_place, a.slot, a.record + rs::emitter::kPosition);
    store_u32(rdram, a.slot + sfl::kBasePitch, 0x10000);
    store_u32(rdram, a.slot + sfl::kPitch, 0x10000);
    uint16_t flags = sfg::kStartPending;
    if (load_u8(rdram, a.record + rs::emitter::kFlags) & rs::emitter::kNoDoppler) flags |= sfg::kNoDoppler;
    // With an interval the sound is protected and outlives its source; with interval 0 it loops
    // and lasts only while the source returns each frame.
    flags |= load_u16(rdram, a.record + rs::emitter::kInterval) != 0 ? sfg::kProtected : sfg::kLooping;
    store_u16(rdram, a.slot + sfl::kFlags, flags);
}

void sound_slot_assign_object(uint8_t* rdram, CpuContext* ctx) {
    const SlotArgs a = matching_args(rdram, ctx);
    const uint32_t car = load_u32(rdram, a.record + bd::kObject);
    store_u8(rdram, a.slot + sfl::kPriority, 3);
    matching_copy_vec3(rdram, a.slot + sfl::kPosition, car + car_record::kPosition);
    matching_copy_vec3(rdram, a.slot + sfl::kPrevPosition, car + car_record::kPrevPosition);
    matching_take_binding(rdram, a.slot, a.record);
}

void sound_slot_assign_own_car(uint8_t* rdram, CpuContext* ctx) {
    const SlotArgs a = matching_args(rdram, ctx);
    const uint32_t car = load_u32(rdram, a.record + bd::kObject);
    store_u8(rdram, a.slot + sfl::kPriority, 2);
    if (matching_at_camera(rdram, a.view, car)) {
        // Both positions get the same point, so a sound starting at the camera shows no movement
        // on its first frame.
        const uint32_t ear = matching_ear(rdram, a.view) + rs::listener::kPosition;
        matching_copy_vec3(rdram, a.slot + sfl::kPosition, ear);
        matching_copy_vec3(rdram, a.slot + sfl::kPrevPosition, ear);
    } else {
        matching_copy_vec3(rdram, a.slot + sfl::kPosition, car + car_record::kPosition);
        matching_copy_vec3(rdram, a.slot + sfl::kPrevPosition, car + car_record::kPrevPosition);
    }
    matching_take_binding(rdram, a.slot, a.record);
}

// The view is not followed, as it can be 0, and the distance is simply set to 0. No kind has a
// priority below 1, so no other source can take this slot over.
void sound_slot_assign_global(uint8_t* rdram, CpuContext* ctx) {
    const SlotArgs a = matching_args(rdram, ctx);
    store_u8(rdram, a.slot + sfl::kPriority, 1);
    store_u16(rdram, a.slot + sfl::kFlags, 0x8006);
    store_f32(rdram, a.slot + sfl::kDistanceSq, 0.0f);
    matching_take_binding(rdram, a.slot, a.record);
}

// Sits at the view's active camera, not at the binding's object. Priority 5 makes it the first to
// give way to a more important source.
void sound_slot_assign_listener(uint8_t* rdram, CpuContext* ctx) {
    const SlotArgs a = matching_args(rdram, ctx);
    const uint32_t ear = matching_ear(rdram, a.view) + rs::listener::kPosition;
    store_u8(rdram, a.slot + sfl::kPriority, 5);
    store_u16(rdram, a.slot + sfl::kFlags, 0x8001);
    matching_copy_vec3(rdram, a.slot + sfl::kPosition, ear);
    matching_copy_vec3(rdram, a.slot + sfl::kPrevPosition, ear);
    matching_take_binding(rdram, a.slot, a.record);
}

// The sound, the priority and the current pitch stay; the pitch is recomputed by the slot update.
void sound_slot_retarget(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t e = arg_word(rdram, ctx, 0);
    const uint32_t s = matching_slot(static_cast<int32_t>(arg_word(rdram, ctx, 1)));
    const uint32_t b = load_u32(rdram, e + src::kRecord), v = load_u32(rdram, e + src::kView);
    const uint32_t car = load_u32(rdram, b + bd::kObject);
    // Checked again each frame, so a change of camera mode moves a sound that is already playing.
    // The previous position here is the camera's own, unlike at the start.
    if (matching_at_camera(rdram, v, car)) {
        const uint32_t ear = matching_ear(rdram, v);
        matching_copy_vec3(rdram, s + sfl::kPosition, ear + rs::listener::kPosition);
        matching_copy_vec3(rdram, s + sfl::kPrevPosition, ear + rs::listener::kPrevPosition);
    } else {
        matching_copy_vec3(rdram, s + sfl::kPosition, car + car_record::kPosition);
        matching_copy_vec3(rdram, s + sfl::kPrevPosition, car + car_record::kPrevPosition);
    }
    store_u16(rdram, s + sfl::kBaseVolume, load_u16(rdram, b + bd::kVolume));
    store_u32(rdram, s + sfl::kBasePitch, load_u32(rdram, b + bd::kPitch));
    matching_set_flags(rdram, s, sfg::kKept);
}

// kKept lasts one frame: a marked slot only loses the mark and must earn it again. This has to run
// after the ranked sources are handled, or slots still wanted would be stopped.
void sound_slots_sweep(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < matching_slot_count(rdram); i++) {
        const uint32_t s = rs::slot(i);
        const uint16_t flags = load_u16(rdram, s + sfl::kFlags);
        if (flags & sfg::kKept) {
            store_u16(rdram, s + sfl::kFlags, static_cast<uint16_t>(flags & ~sfg::kKept));
        } else if (load_u8(rdram, s + sfl::kPriority) != rs::kFreePriority && !(flags & sfg::kProtected)) {
            call_game(rdram, ctx, sound_slot_stop, s);
        }
    }
}

void sound_slots_stop_unprotected(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < matching_slot_count(rdram); i++) {
        const uint32_t s = rs::slot(i);
        if (!(load_u16(rdram, s + sfl::kFlags) & sfg::kProtected)) call_game(rdram, ctx, sound_slot_stop, s);
    }
}

// Ranks the sources, then serves them from the lowest score up, so the best ranked choose slots
// first. The sort can drop sources, hence the second test for an empty list.
void sound_sources_update(uint8_t* rdram, CpuContext* ctx) {
    if (load_u8(rdram, rs::at(rs::state::kSourceCount)) == 0 || load_s16(rdram, rs::at(rs::state::kActive)) == 0) {
        return sound_slots_stop_unprotected(rdram, ctx);
    }
    sound_sources_sort(rdram, ctx);
    if (load_u32(rdram, rs::at(rs::state::kRankedHead)) == 0) return sound_slots_stop_unprotected(rdram, ctx);
    GameStackFrame frame(ctx, outgoing_area_size(4) + 8);
    const uint32_t found = frame.at(outgoing_area_size(4));
    for (uint32_t e = load_u32(rdram, rs::at(rs::state::kRankedHead)); e != 0; e = load_u32(rdram, e + src::kNext)) {
        call_game(rdram, ctx, sound_slot_find, e, found, found + 2, found + 4);
        // After a match the last two are leftovers, so they are used only when m is -1.
        const int16_t m = load_s16(rdram, found), f = load_s16(rdram, found + 2), r = load_s16(rdram, found + 4);
        const int16_t kind = load_s16(rdram, e + src::kKind);
        const uint32_t record = load_u32(rdram, e + src::kRecord);
        if (m != -1) {
            const uint32_t s = matching_slot(m);
            if (kind == sk::kEmitter) {
                call_game(rdram, ctx, sound_slot_place, s, record + rs::emitter::kPosition);
                matching_set_flags(rdram, s, sfg::kKept);
            } else if (kind == sk::kListener && load_s16(rdram, record + bd::kSound) != load_s16(rdram, s + sfl::kSound)) {
                call_game(rdram, ctx, sound_slot_assign, s, e);
                matching_set_flags(rdram, s, sfg::kKept);
            } else {
                call_game(rdram, ctx, sound_slot_retarget, e, static_cast<int32_t>(m));
            }
        } else if (f != -1 || r != -1) {
            // A free slot is preferred to evicting a busy one; with neither, the source gets no
            // slot this frame.
            const uint32_t s = matching_slot(f != -1 ? f : r);
            call_game(rdram, ctx, sound_slot_assign, s, e);
            // Must follow the assignment, which overwrites the flags; set earlier, the mark would
            // be lost and the sweep would stop a new loop.
            matching_set_flags(rdram, s, sfg::kKept);
        }
    }
    sound_slots_sweep(rdram, ctx);
}

}  // namespace zrv::game
