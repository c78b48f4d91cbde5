// The particle set of a player's car: emission at a sliding wheel, one integer step per race step,
// and the set's start with the display tables that the drawing indexes by age.
#include "game/race/car_particles.h"

#include <algorithm>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/math_types.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"

namespace zrv::game {

namespace smoke_set = car_particles;
namespace smoke_pool = particle_pool;
namespace smoke_state = particle_state;
namespace smoke_tables = particle_tables;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Runs a car's smoke in integer steps over a ring of slots in game memory. car_particles_init
// stores the origin, frees the slots and builds the display tables, so it comes before the other
// two; the set must already point at its pool and velocities. car_particles_emit fills the next
// slot relative to the stored origin, and car_particles_step moves that origin to the car, then
// ages, shifts and retires the particles. A size of 0 marks a free slot, which is how the step
// knows what to skip.
constexpr float kFixedOne = 65536.0f;
constexpr uint32_t kOriginGrain = 0x1FF;  // the origin moves in whole 1/128 units
// The shift drops exactly the nine bits that kOriginGrain clears, so the two must change together.
// One unit is 65536 >> 9 = 128.
constexpr int32_t kOriginToSlot = 9;      // 16.16 to 1/128 unit
constexpr float kVelocityScale = 16.0f;
// In 1/128 units these limits are about 128 units either side of the origin, half of what an s16
// can hold.
constexpr int32_t kLowestRelative = -16384;
constexpr int32_t kHighestRelative = 16383;
constexpr int32_t kLifeMask = 31;
constexpr int32_t kKindShift = 5;
constexpr int32_t kStrongest = 255;
constexpr int16_t kDriftTarget = 9;  // the vertical velocity settles at a slow rise

struct Origin {
    int32_t v[3];
};
Origin particle_origin(const Vec3& p) {
    const float c[3] = {p.x, p.y, p.z};
    Origin o;
    // 1.01 becomes 66191 and is masked to 66048, which is 129/128. With every origin on this grid,
    // the difference of two shifts down without a remainder and the particles do not creep as the
    // car moves.
    for (uint32_t a = 0; a < 3; a++) o.v[a] = static_cast<int32_t>(static_cast<uint32_t>(trunc_to_s32(c[a] * kFixedOne)) & ~kOriginGrain);
    return o;
}
Origin set_origin(const uint8_t* rdram, uint32_t set) {
    Origin o;
    for (uint32_t a = 0; a < 3; a++) o.v[a] = load_s32(rdram, set + smoke_set::kOrigin + 4 * a);
    return o;
}
void store_origin(uint8_t* rdram, uint32_t set, const Origin& o) {
    for (uint32_t a = 0; a < 3; a++) store_s32(rdram, set + smoke_set::kOrigin + 4 * a, o.v[a]);
}
// (a - b) in 1/128 units, the difference wrapping as the console's does.
int32_t slot_units(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) >> kOriginToSlot; }

// The result runs from 64 for channel 0 to 63 + 127 + 64 = 254 for channel 255, so it cannot
// overflow the byte.
uint8_t smoke_shade(uint32_t channel) { return static_cast<uint8_t>((channel >> 2) + (channel >> 1) + 64); }

int16_t toward(int16_t v, int16_t target) {
    if (v > target) return static_cast<int16_t>(v - 1);
    if (v < target) return static_cast<int16_t>(v + 1);
    return v;
}

void write_fade_list(uint8_t* rdram, uint32_t list, uint32_t colour, int32_t alpha) {
    store_u32(rdram, list, dl::kPrimColor | 0x1700);
    // The alpha is ORed in, so the low byte of the colour must be 0.
    store_u32(rdram, list + 4, colour | static_cast<uint32_t>(alpha));
    store_u32(rdram, list + 8, dl::kEndBlock);
    store_u32(rdram, list + 12, 0);
}

void build_display_tables(uint8_t* rdram) {
    constexpr uint32_t kWhite = 0xFFFFFF00, kOrange = 0xFFC00000;
    for (uint32_t i = 0; i < smoke_tables::kKindEntries; i++) {
        const int32_t alpha = particle_fade_alpha(static_cast<int32_t>(i));
        const uint32_t white = smoke_tables::kWhiteFadeLists + smoke_tables::kFadeListBytes * i;
        const uint32_t orange = smoke_tables::kOrangeFadeLists + smoke_tables::kFadeListBytes * i;
        write_fade_list(rdram, white, kWhite, alpha);
        write_fade_list(rdram, orange, kOrange, alpha);
        // The tables are indexed by the whole age byte, so kind 1 begins at entry 32: byte 37 is
        // kind 1 with counter 5.
        const uint32_t kind1 = smoke_tables::kKindEntries + i;
        store_u32(rdram, smoke_tables::kSetupA + 4 * i, smoke_tables::kKind0SetupA);
        store_u32(rdram, smoke_tables::kSetupB + 4 * i, smoke_tables::kKind0SetupB);
        store_u32(rdram, smoke_tables::kFades + 4 * i, white);
        store_u32(rdram, smoke_tables::kSetupA + 4 * kind1, smoke_tables::kKind1SetupA);
        store_u32(rdram, smoke_tables::kSetupB + 4 * kind1, smoke_tables::kKind1SetupB);
        store_u32(rdram, smoke_tables::kFades + 4 * kind1, orange);
    }
}

}  // namespace

int32_t particle_fade_alpha(int32_t i) {
    // The formula below divides by i - 3, so entry 3 must be handled here.
    if (i < 4) return 64 * i;
    if (i == 31) return 8;
    // Entry 4 gives 64 - 8 + 77 = 133 and entry 30 gives 2 - 60 + 77 = 19.
    return 64 / (i - 3) - 2 * i + 77;
}

void car_particles_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t set = arg_word(rdram, ctx, 0);
    store_origin(rdram, set, particle_origin(load_vec3(rdram, arg_word(rdram, ctx, 1))));
    store_s32(rdram, set + smoke_set::kNextSlot, 0);
    store_s32(rdram, set + smoke_set::kLiveCount, 0);
    const uint32_t pool = load_u32(rdram, set + smoke_set::kPool);
    const uint32_t states = load_u32(rdram, pool + smoke_pool::kStates);
    for (int32_t i = 0; i < load_s32(rdram, pool + smoke_pool::kSlotCount); i++) {
        // Freeing a slot takes no more than this; its position, velocity and age are all written
        // again on emission.
        store_s16(rdram, states + smoke_state::kBytes * static_cast<uint32_t>(i) + smoke_state::kSize, 0);
    }
    // The tables and the texture have fixed addresses shared by all sets, and each init writes the
    // same contents again.
    build_display_tables(rdram);
    call_game(rdram, ctx, load_compressed, smoke_tables::kTexture, smoke_tables::kTextureRom, 0u);
}

void car_particles_emit(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t set = arg_word(rdram, ctx, 0);
    const Vec3 point = load_vec3(rdram, arg_word(rdram, ctx, 1));
    // The age byte only has room for lives of 1 to 32 steps.
    const int32_t strength = std::clamp(arg_s32(rdram, ctx, 2), 0, kStrongest);
    const Vec3 velocity = load_vec3(rdram, arg_word(rdram, ctx, 3));
    const int32_t kind = arg_s32(rdram, ctx, 4);
    const uint32_t colour = arg_word(rdram, ctx, 5);

    const uint32_t pool = load_u32(rdram, set + smoke_set::kPool);
    const int32_t slots = load_s32(rdram, pool + smoke_pool::kSlotCount);
    const int32_t i = load_s32(rdram, set + smoke_set::kNextSlot);
    const uint32_t slot = static_cast<uint32_t>(i);

    const Origin q = particle_origin(point), o = set_origin(rdram, set);
    const uint32_t position = load_u32(rdram, pool + smoke_pool::kPositions) + smoke_pool::kPositionBytes * slot;
    // The point must be near the origin, as an s16 spans only 256 units either way. A point 3.5
    // units off is stored as 448.
    for (uint32_t a = 0; a < 3; a++) store_s16(rdram, position + 2 * a, static_cast<int16_t>(slot_units(q.v[a], o.v[a])));

    const uint32_t state = load_u32(rdram, pool + smoke_pool::kStates) + smoke_state::kBytes * slot;
    store_s16(rdram, state + smoke_state::kSize, smoke_state::kBirthSize);
    store_u8(rdram, state + smoke_state::kSpare, 0);
    // Strength sets the starting counter, and so the life. For kind 0, strength 255 gives 0 - 31 +
    // 31 = 0, which lasts until the 32nd step; strength 0 gives 31, which the very next step
    // retires.
    store_u8(rdram, state + smoke_state::kAge, static_cast<uint8_t>((kind << kKindShift) - (strength >> 3) + kLifeMask));
    const bool red_only = load_s32(rdram, kCheatToggleRedSmoke) != 0;
    store_u8(rdram, state + smoke_state::kRed, smoke_shade((colour >> 24) & 0xFF));
    store_u8(rdram, state + smoke_state::kGreen, red_only ? 0 : smoke_shade((colour >> 16) & 0xFF));
    store_u8(rdram, state + smoke_state::kBlue, red_only ? 0 : smoke_shade((colour >> 8) & 0xFF));

    const uint32_t vel = load_u32(rdram, set + smoke_set::kVelocities) + smoke_pool::kVelocityBytes * slot;
    const float v[3] = {velocity.x, velocity.y, velocity.z};
    // Velocities keep four fraction bits: 1.5 is stored as 24.
    for (uint32_t a = 0; a < 3; a++) store_s16(rdram, vel + 2 * a, static_cast<int16_t>(trunc_to_s32(v[a] * kVelocityScale)));

    store_s32(rdram, set + smoke_set::kNextSlot, i + 1 == slots ? 0 : i + 1);
    const int32_t live = load_s32(rdram, set + smoke_set::kLiveCount);
    // Emission goes on when the ring is full, with the count held at the number of slots.
    if (live != slots) store_s32(rdram, set + smoke_set::kLiveCount, live + 1);
}

void car_particles_step(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t set = arg_word(rdram, ctx, 0);
    const Origin now = particle_origin(load_vec3(rdram, arg_word(rdram, ctx, 1)));
    const Origin before = set_origin(rdram, set);
    // The particles keep their world positions: the origin's move comes off their relative ones.
    int32_t d[3];
    // This is old minus new: a car that moved 2 units forward along an axis gives -256, which is
    // added to each particle's position.
    for (uint32_t a = 0; a < 3; a++) d[a] = slot_units(before.v[a], now.v[a]);
    // The origin is stored before the early return, so the next emission is measured from the
    // car's present place even if no smoke was alive.
    store_origin(rdram, set, now);
    if (load_s32(rdram, set + smoke_set::kLiveCount) == 0) return;

    const uint32_t pool = load_u32(rdram, set + smoke_set::kPool);
    const uint32_t positions = load_u32(rdram, pool + smoke_pool::kPositions);
    const uint32_t states = load_u32(rdram, pool + smoke_pool::kStates);
    const uint32_t velocities = load_u32(rdram, set + smoke_set::kVelocities);
    const int32_t slots = load_s32(rdram, pool + smoke_pool::kSlotCount);
    for (int32_t i = 0; i < slots; i++) {
        const uint32_t slot = static_cast<uint32_t>(i);
        const uint32_t state = states + smoke_state::kBytes * slot;
        if (load_s16(rdram, state + smoke_state::kSize) == 0) continue;
        const auto retire = [&] {
            store_s16(rdram, state + smoke_state::kSize, 0);
            // The count is loaded afresh each time because several particles can retire in one
            // pass.
            store_s32(rdram, set + smoke_set::kLiveCount, load_s32(rdram, set + smoke_set::kLiveCount) - 1);
        };
        const uint8_t age = static_cast<uint8_t>(load_u8(rdram, state + smoke_state::kAge) + 1);
        store_u8(rdram, state + smoke_state::kAge, age);
        // The counter has run past 31 and carried into the kind bits, so the byte now reads as the
        // next kind. The particle has to be retired before its age is used again.
        if ((age & kLifeMask) == 0) {
            retire();
            continue;
        }
        const uint32_t pos = positions + smoke_pool::kPositionBytes * slot;
        const uint32_t vel = velocities + smoke_pool::kVelocityBytes * slot;
        bool out = false;
        // Only x and y decide whether a particle has left the range. x may already be stored when
        // y fails, which does not matter because the slot is then freed.
        for (uint32_t a = 0; a < 2 && !out; a++) {
            // A speed of 1.0 is stored as 16 and moves 4 grid units, or 1/32 unit, a step. The
            // shift rounds down, so a velocity of -1 still moves by -1 while 1 to 3 do not move at
            // all.
            const int32_t c = load_s16(rdram, pos + 2 * a) + (load_s16(rdram, vel + 2 * a) >> 2) + d[a];
            out = c < kLowestRelative || c > kHighestRelative;
            if (!out) store_s16(rdram, pos + 2 * a, static_cast<int16_t>(c));
        }
        if (out) {
            retire();
            continue;
        }
        store_s16(rdram, pos + 4, static_cast<int16_t>(load_s16(rdram, pos + 4) + (load_s16(rdram, vel + 4) >> 2) + d[2]));
        // An age below 32 means kind 0. Over the longest life it grows from 20 to 20 + 31 * 4 =
        // 144, and kind 1 to 20 + 31 * 3 = 113.
        store_s16(rdram, state + smoke_state::kSize, static_cast<int16_t>(load_s16(rdram, state + smoke_state::kSize) + (age < 32 ? 4 : 3)));
        // The velocity changes after the move, so the first step uses the full emission velocity.
        // Each step takes off 1/16, so a sideways speed of 3.0 is gone after 48 steps.
        store_s16(rdram, vel, toward(load_s16(rdram, vel), 0));
        store_s16(rdram, vel + 2, toward(load_s16(rdram, vel + 2), 0));
        // At the target of 9 the particle rises 9 >> 2 = 2 grid units a step.
        store_s16(rdram, vel + 4, toward(load_s16(rdram, vel + 4), kDriftTarget));
    }
}

namespace {
const GameFunction kCarParticleFunctions[] = {
    {0x80008CB0u, car_particles_step},
    {0x80008ED8u, car_particles_emit},
    {0x80009560u, car_particles_init},
};
}  // namespace

// The table has static storage, so a list that refers to it stays valid after the return.
FunctionList car_particle_functions() { return kCarParticleFunctions; }

}  // namespace zrv::game
