// A race sound slot's volumes from the distance and direction between the sound and the listener,
// and its pitch from the Doppler effect of their movements; all in single precision.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/input_records.h"
#include "game/kernel/vec3.h"
#include "game/module_lists.h"
#include "game/render/view_records.h"
#include "game/sound/race_sound_layout.h"
#include "game/sound/race_sound_slots.h"

namespace zrv::game {

using namespace race_sound;
namespace sf = race_sound::slot_field;
using recomp::load_f32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_u16;
using recomp::store_u32;

namespace {

constexpr uint8_t kOwnCarPriority = 2;
constexpr uint8_t kEmitterPriority = 4;
constexpr float kCloseCameraFactor = 0.75f;
constexpr uint16_t kStereoLimit = 16384;
constexpr float kHighestDoppler = 3.0f;
constexpr float kLowestDoppler = 0.1875f;
// With a base pitch of 0x20000 these bounds match the Doppler limits exactly: 0.1875 gives 0x6000
// and 3.0 gives 0x60000. Any other base meets one of them before the factor reaches its own limit.
constexpr uint32_t kLowestPitch = 0x6000;
constexpr uint32_t kHighestPitch = 0x60000;

uint32_t listener_of(const uint8_t* rdram, uint32_t s) { return load_u32(rdram, load_u32(rdram, s + sf::kView) + view::kActiveCamera); }
// A slot taken by the announcement posted before the race's first view was drawn has no view and so no
// listener: it is heard as any sound that is not placed in the world.
bool without_view(const uint8_t* rdram, uint32_t s) { return load_u32(rdram, s + sf::kView) == 0; }

float vec_call_f0(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn, uint32_t a, uint32_t b = 0) {
    call_game(rdram, ctx, fn, a, b);
    return result_float(ctx);
}

uint32_t clamped_pitch(uint32_t pitch) {
    if (pitch < kLowestPitch) return kLowestPitch;
    return pitch > kHighestPitch ? kHighestPitch : pitch;
}

uint16_t low_half(int32_t v) { return static_cast<uint16_t>(v); }

}  // namespace

// Volume falls linearly with the squared distance and is then split by direction. With a squared
// range of 100, a squared distance of 25, a base of 16000 and no camera scaling, the level is
// 12000. A dot product of 0.5 then gives 18000 on the left, cut to 16384, and 6000 on the right;
// mono gives 12000 on both.
void sound_slot_update_volume(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    const uint16_t base = load_u16(rdram, s + sf::kBaseVolume);
    if ((load_u16(rdram, s + sf::kFlags) & slot_flag::kNotPositioned) || without_view(rdram, s)) {
        store_u16(rdram, s + sf::kLeft, base);
        store_u16(rdram, s + sf::kRight, base);
        return;
    }
    const uint8_t priority = load_u8(rdram, s + sf::kPriority);
    const float range = load_f32(rdram, priority == kEmitterPriority ? kEmitterRangeSq : kOtherRangeSq);
    float volume = static_cast<float>(base);
    // Camera modes 0 and 1 lower the level to three quarters, except at the own-car priority. The
    // view pointer can be followed here because a slot without one has already returned.
    if (priority != kOwnCarPriority && load_u32(rdram, load_u32(rdram, s + sf::kView) + view::kCameraMode) <= 1) {
        volume = volume * kCloseCameraFactor;
    }
    const uint32_t listener = listener_of(rdram, s);
    GameStackFrame frame(ctx, outgoing_area_size(4) + 16);
    const uint32_t d = frame.at(outgoing_area_size(4));
    call_game(rdram, ctx, vec3_sub, d, s + sf::kPosition, listener + listener::kPosition);
    const float q = vec_call_f0(rdram, ctx, vec3_length_sq, d);
    store_f32(rdram, s + sf::kDistanceSq, q);
    // Both values are squares, so no root is needed. The distance is stored even for a slot
    // stopped here; at exactly the range the level is 0 but the slot is not stopped.
    if (q > range) {
        store_u16(rdram, s + sf::kLeft, 0);
        store_u16(rdram, s + sf::kRight, 0);
        call_game(rdram, ctx, sound_slot_stop, s);
        return;
    }
    const float a = ((range - q) / range) * volume;
    // Normalizing overwrites the offset, so it has to follow the length call.
    call_game(rdram, ctx, vec3_normalize_in_place, d);
    const float p = vec_call_f0(rdram, ctx, vec3_dot, listener + listener::kPanAxis, d);
    if (load_u8(rdram, at(state::kStereo)) != 0) {
        // A positive dot product favours the left: at 1 the left gets twice the level and the
        // right none.
        uint16_t left = low_half(trunc_to_s32(p * a + a));
        uint16_t right = low_half(trunc_to_s32(a - p * a));
        if (left > kStereoLimit) left = kStereoLimit;
        if (right > kStereoLimit) right = kStereoLimit;
        store_u16(rdram, s + sf::kLeft, left);
        store_u16(rdram, s + sf::kRight, right);
    } else {
        const uint16_t both = low_half(trunc_to_s32(a));
        store_u16(rdram, s + sf::kLeft, both);
        store_u16(rdram, s + sf::kRight, both);
    }
}

// Outside the hold case the pitch is worked out afresh from the base pitch, so Doppler shifts do
// not build up from one update to the next.
void sound_slot_update_pitch(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    if (without_view(rdram, s)) {
        store_u32(rdram, s + sf::kPitch, load_u32(rdram, s + sf::kBasePitch));
        return;
    }
    const uint32_t listener = listener_of(rdram, s);
    // While the listener holds the pitch, the last stored value stays and is only brought into
    // range.
    if (load_u32(rdram, listener + listener::kHoldPitch) != 0) {
        store_u32(rdram, s + sf::kPitch, clamped_pitch(load_u32(rdram, s + sf::kPitch)));
        return;
    }
    const uint32_t base = load_u32(rdram, s + sf::kBasePitch);
    // These cases go around the clamp, so a base of 0 stays 0 instead of being raised to 0x6000.
    if (base == 0 || (load_u16(rdram, s + sf::kFlags) & (slot_flag::kNotPositioned | slot_flag::kNoDoppler))) {
        store_u32(rdram, s + sf::kPitch, base);
        return;
    }
    GameStackFrame frame(ctx, outgoing_area_size(4) + 40);
    const uint32_t d = frame.at(outgoing_area_size(4));
    const uint32_t m = d + 12;
    const uint32_t moved = d + 24;
    call_game(rdram, ctx, vec3_sub, d, s + sf::kPosition, listener + listener::kPosition);
    call_game(rdram, ctx, vec3_sub, m, listener + listener::kPosition, listener + listener::kPrevPosition);
    call_game(rdram, ctx, vec3_sub, moved, s + sf::kPosition, s + sf::kPrevPosition);
    const float n = vec_call_f0(rdram, ctx, vec3_length, d);
    // With the source exactly at the listener the zero offset is left undivided; both dot products
    // are then 0 and the pitch stays at its base.
    if (n != 0.0f) call_game(rdram, ctx, vec3_div_in_place, d, n);
    const float t = load_f32(rdram, input_block::kLiveFrameSeconds);
    // The offset points from listener to source, so a source coming closer moves against it; the
    // minus sign makes approach positive for both speeds.
    const float source_speed = -vec_call_f0(rdram, ctx, vec3_dot, moved, d) / t;
    const float listener_speed = vec_call_f0(rdram, ctx, vec3_dot, m, d) / t;
    uint32_t pitch = base;
    if (listener_speed != 0.0f || source_speed != 0.0f) {
        const float doppler = load_f32(rdram, kDopplerFactor);
        // With a Doppler factor of 0.01, a listener speed of 10 and a source speed of 20, this is
        // 1.1 / 0.8 = 1.375, which turns a base of 0x10000 into about 0x16000.
        float k = (listener_speed * doppler + 1.0f) / (1.0f - source_speed * doppler);
        if (k > kHighestDoppler) {
            k = kHighestDoppler;
        } else if (k < kLowestDoppler) {
            k = kLowestDoppler;
        }
        pitch = static_cast<uint32_t>(trunc_to_s32(k * static_cast<float>(base)));
    }
    store_u32(rdram, s + sf::kPitch, clamped_pitch(pitch));
}

namespace {
const GameFunction kSlotPositionalFunctions[] = {
    {0x8001EF80, sound_slot_update_volume},
    {0x8001F2C0, sound_slot_update_pitch},
};
}  // namespace

FunctionList slot_positional_functions() { return kSlotPositionalFunctions; }

}  // namespace zrv::game
