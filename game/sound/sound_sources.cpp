// The frame's list of sound sources: emitters of the drawn track and objects, the cars' own sounds,
// listener-attached sounds and the countdown's announcement, each with the view that heard it; then
// scored (by kind and distance, with a small advantage for what ranked well last frame) and linked
// into a ranked list.
#include "game/call_args.h"
#include "game/kernel/vec3.h"
#include "game/render/view_records.h"
#include "game/sound/sound_services.h"
#include "game/sound/sound_sources.h"

namespace zrv::game {

namespace {

namespace rs = race_sound;
namespace src = race_sound::source;
namespace sk = race_sound::source_kind;
namespace bd = race_sound::binding;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s16;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

uint32_t source_state(uint32_t field) { return rs::at(field); }
uint32_t source_count_now(const uint8_t* rdram) { return load_u8(rdram, source_state(rs::state::kSourceCount)); }
uint32_t source_view_now(const uint8_t* rdram) { return load_u32(rdram, views::kCurrentView); }

// Appends to the list being built; a full list drops the source.
void source_append(uint8_t* rdram, uint32_t record, int16_t kind) {
    const uint32_t n = source_count_now(rdram);
    if (n >= rs::kSourcesPerList) return;
    const uint32_t e = load_u32(rdram, source_state(rs::state::kBuildListAddr)) + rs::kSourceBytes * n;
    store_u32(rdram, e + src::kRecord, record);
    store_u32(rdram, e + src::kView, source_view_now(rdram));
    store_s16(rdram, e + src::kKind, kind);
    store_u8(rdram, source_state(rs::state::kSourceCount), static_cast<uint8_t>(n + 1));
}

float source_distance(uint8_t* rdram, CpuContext* ctx, uint32_t a, uint32_t b) {
    call_game(rdram, ctx, vec3_distance, a, b);
    return result_float(ctx);
}

}  // namespace

void sound_sources_begin(uint8_t* rdram, CpuContext*) {
    store_u8(rdram, source_state(rs::state::kPrevSourceCount), static_cast<uint8_t>(source_count_now(rdram)));
    store_u8(rdram, source_state(rs::state::kSourceCount), 0);
    store_u8(rdram, source_state(rs::state::kBindingCount), 0);
    store_u32(rdram, source_state(rs::state::kPrevRankedHead), load_u32(rdram, source_state(rs::state::kRankedHead)));
    store_u32(rdram, source_state(rs::state::kRankedHead), 0);
    const uint32_t i = load_u8(rdram, source_state(rs::state::kNextList));
    store_u32(rdram, source_state(rs::state::kBuildListAddr), rs::kSourceLists + rs::kSourceListBytes * i);
    store_u8(rdram, source_state(rs::state::kBuildList), static_cast<uint8_t>(i));
    store_u8(rdram, source_state(rs::state::kNextList), static_cast<uint8_t>(i ^ 1));
    store_s16(rdram, source_state(rs::state::kImpactCount), 0);
    for (uint32_t b = 0; b < rs::kSoundBindingCount; b++) store_u32(rdram, rs::sound_binding(b) + bd::kObject, 0);
    const int16_t pending = load_s16(rdram, source_state(rs::state::kAnnouncement));
    if (pending != rs::kNone) {
        const uint32_t a = source_state(rs::state::kAnnouncementBinding);
        // Before the race's first view has been drawn there is no view whose car it could follow.
        const uint32_t v = source_view_now(rdram);
        store_u32(rdram, a + bd::kObject, v != 0 ? load_u32(rdram, v + view::kFollowedCar) : 0);
        store_s16(rdram, a + bd::kSound, pending);
        store_u16(rdram, a + bd::kVolume, 0x4000);
        store_u32(rdram, a + bd::kPitch, rs::kUnitPitch);
        source_append(rdram, a, sk::kAnnouncement);
        store_s16(rdram, source_state(rs::state::kAnnouncement), rs::kNone);
    }
}

void sound_source_add(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t e = arg_word(rdram, ctx, 0);
    if (source_count_now(rdram) >= rs::kSourcesPerList) return;
    call_game(rdram, ctx, emitter_repeat_check, e);
    if (result_s32(ctx) != 0) source_append(rdram, e, sk::kEmitter);
}

// An emitter with an interval N is first offered on its N + 1-th addition, then on every N-th;
// one met for the first time takes a free record, and a full table never offers it.
void emitter_repeat_check(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t e = arg_word(rdram, ctx, 0);
    const uint32_t interval = load_u16(rdram, e + rs::emitter::kInterval);
    if (interval == 0) return return_s32(ctx, 1);
    for (uint32_t i = 0; i < rs::kEmitterRepeatCount; i++) {
        const uint32_t r = rs::kEmitterRepeatTable + rs::kRepeatRecordBytes * i;
        const uint32_t held = load_u32(rdram, r);
        if (held == e) {
            const uint16_t count = static_cast<uint16_t>(load_u16(rdram, r + 4) + 1);
            if (count < interval) {
                store_u16(rdram, r + 4, count);
                return return_s32(ctx, 0);
            }
            store_u16(rdram, r + 4, 0);
            return return_s32(ctx, 1);
        }
        if (held == 0) {
            store_u32(rdram, r, e);
            return return_s32(ctx, 0);
        }
    }
    return_s32(ctx, 0);
}

void sound_set_countdown(uint8_t* rdram, CpuContext* ctx) {
    store_s16(rdram, source_state(rs::state::kAnnouncement), static_cast<int16_t>(arg_word(rdram, ctx, 0) & 0xFF));
}

void sound_source_add_object(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t b = rs::sound_binding(arg_word(rdram, ctx, 0) & 0xFFFF);
    const uint32_t car = arg_word(rdram, ctx, 4);
    store_s16(rdram, b + bd::kSound, static_cast<int16_t>(arg_word(rdram, ctx, 1)));
    store_u16(rdram, b + bd::kVolume, static_cast<uint16_t>(arg_word(rdram, ctx, 2)));
    store_u32(rdram, b + bd::kPitch, arg_word(rdram, ctx, 3));
    store_u32(rdram, b + bd::kObject, car);
    int16_t kind = car == load_u32(rdram, source_view_now(rdram) + view::kFollowedCar) ? sk::kOwnCarLoop : sk::kCarLoop;
    if ((arg_word(rdram, ctx, 5) & 0xFFFF) != 0) kind = static_cast<int16_t>(kind + 2);
    source_append(rdram, b, kind);
}

void sound_binding_alloc(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < rs::kSoundBindingCount; i++) {
        if (load_s16(rdram, rs::sound_binding(i) + bd::kSound) == rs::kNone) return return_s32(ctx, static_cast<int32_t>(i));
    }
    return_s32(ctx, rs::kNone);
}

// 1 - k x step for a record found k-th in last frame's ranked list, else 1.
void sound_source_history_factor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = load_u32(rdram, arg_word(rdram, ctx, 0) + src::kRecord);
    const uint32_t prev = load_u32(rdram, source_state(rs::state::kPrevRankedHead));
    if (load_u8(rdram, source_state(rs::state::kBuildList)) != load_u8(rdram, source_state(rs::state::kNextList)) && prev != 0) {
        int32_t k = 1;
        for (uint32_t n = prev; n != 0; n = load_u32(rdram, n + src::kNext), k++) {
            if (load_u32(rdram, n + src::kRecord) == record) return return_f32(ctx, 1.0f - static_cast<float>(k) * load_f32(rdram, rs::kHistoryStep));
        }
    }
    return_f32(ctx, 1.0f);
}

// The announcement is heard nowhere in particular: it is the one kind scored without its view, which
// may be none (sound_sources_begin posts it before the race's first view is drawn).
void sound_source_score(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t e = arg_word(rdram, ctx, 0);
    const uint32_t record = load_u32(rdram, e + src::kRecord), v = load_u32(rdram, e + src::kView);
    const int16_t kind = load_s16(rdram, e + src::kKind);
    const uint32_t ear = kind == sk::kAnnouncement ? 0 : load_u32(rdram, v + view::kActiveCamera) + rs::listener::kPosition;
    call_game(rdram, ctx, sound_source_history_factor, e);
    const float f = result_float(ctx);
    float score;
    if (kind == sk::kEmitter) {
        score = f * source_distance(rdram, ctx, record + rs::emitter::kPosition, ear);
    } else if (kind == sk::kOwnCarLoop || kind == sk::kOwnCarOneShot) {
        score = -100.0f;
        const uint32_t car = load_u32(rdram, record + bd::kObject);
        if (source_distance(rdram, ctx, car + car_record::kPosition, ear) > rs::kOwnCarRange) store_s16(rdram, e + src::kKind, sk::kDropped);
    } else if (kind == sk::kAnnouncement) {
        score = 0.0f;
    } else if (kind == sk::kListener) {
        const uint32_t car = load_u32(rdram, v + view::kFollowedCar);
        store_u32(rdram, record + bd::kObject, car);
        score = 32000.0f;
        if (source_distance(rdram, ctx, car + car_record::kPosition, ear) > rs::kOwnCarRange) store_s16(rdram, e + src::kKind, sk::kDropped);
    } else {
        score = f * source_distance(rdram, ctx, load_u32(rdram, record + bd::kObject) + car_record::kPosition, ear);
    }
    store_f32(rdram, e + src::kScore, score);
}

// Stable: an entry goes after every node of equal or lower score.
void sound_sources_sort(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t head_field = source_state(rs::state::kRankedHead);
    store_u32(rdram, head_field, 0);
    const uint32_t list = load_u32(rdram, source_state(rs::state::kBuildListAddr));
    const uint32_t n = source_count_now(rdram);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t e = list + rs::kSourceBytes * i;
        call_game(rdram, ctx, sound_source_score, e);
        if (load_s16(rdram, e + src::kKind) == sk::kDropped) continue;
        const float score = load_f32(rdram, e + src::kScore);
        uint32_t link = head_field;
        while (load_u32(rdram, link) != 0 && !(load_f32(rdram, load_u32(rdram, link) + src::kScore) > score)) {
            link = load_u32(rdram, link) + src::kNext;
        }
        store_u32(rdram, e + src::kNext, load_u32(rdram, link));
        store_u32(rdram, link, e);
    }
}

}  // namespace zrv::game
