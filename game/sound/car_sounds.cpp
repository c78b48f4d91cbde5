// What a car drawn near a camera sounds like: a looping engine whose volume and pitch follow the
// engine rate, and one effect at a time (a skid by surface, a scrape from an impact, a gear change),
// each kept in a binding from frame to frame; the followed car adds the terrain and road sounds that
// ride with the listener, and a player's car reports the frame's event to the rumble.
#include <cmath>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/race/car_dynamics.h"
#include "game/race/race_globals.h"
#include "game/race/race_progress.h"
#include "game/race/race_services.h"
#include "game/module_lists.h"
#include "game/render/view_records.h"
#include "game/sound/car_sounds.h"
#include "game/sound/sound_services.h"
#include "game/sound/sound_sources.h"

namespace zrv::game {

namespace {

namespace rs = race_sound;
namespace cs = race_sound::car_sound;
namespace cd = race_sound::car_sound_data;
namespace bd = race_sound::binding;
using recomp::load_f32;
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

// Kinds 0 to 6 are the ones car_sound_emit can turn into a sound. The two negative values steer
// car_engine_sound instead: -1 drops the effect binding, -2 holds on to it without queueing it
// again.
constexpr int16_t kCarEngineKind = 0;
constexpr int16_t kCarSkidKind = 1;
constexpr int16_t kCarScrapeKind = 2;         // from the first impact value
constexpr int16_t kCarHardScrapeKind = 3;     // from the second
constexpr int16_t kCarGearUpKind = 4;
constexpr int16_t kCarGearDownKind = 5;
constexpr int16_t kCarGearFromNeutralKind = 6;
constexpr int16_t kCarNoEffect = -1;
constexpr int16_t kCarEffectFading = -2;
constexpr float kCarSoundQuiet = 2.0f;        // speed at or below which the listener sounds go quiet
constexpr int32_t kTerrainFadeStep = 3072;

float car_k(const uint8_t* rdram, uint32_t addr) { return load_f32(rdram, addr); }
bool car_list_full(const uint8_t* rdram) { return load_u8(rdram, rs::at(rs::state::kSourceCount)) >= rs::kSourcesPerList; }
uint32_t car_view_now(const uint8_t* rdram) { return load_u32(rdram, views::kCurrentView); }
bool car_close_mode(const uint8_t* rdram) {
    const int32_t mode = load_s32(rdram, car_view_now(rdram) + view::kCameraMode);
    return mode == 0 || mode == 1;
}
// Holds the address of a field in the car, not a binding: the field contains a binding index, or
// -1 while the car has none.
uint32_t car_binding_field(uint32_t car, uint32_t which) { return car + (which == 0 ? cs::kEngineBinding : cs::kEffectBinding); }
// Keeps just the low 16 bits of the truncated value, so 65536 would come out as 0; a caller that
// needs a ceiling has to apply it before the call.
uint16_t car_trunc16(float v) { return static_cast<uint16_t>(trunc_to_s32(v)); }

// A listener-attached sound of the followed car: the binding is counted even when the list is full.
void car_add_listener_sound(uint8_t* rdram, int16_t sound, uint16_t volume, uint32_t pitch) {
    // The next free listener binding is the one at the current count. There is no range check
    // here, so callers must have tested car_listener_full first.
    const uint32_t used = load_u8(rdram, rs::at(rs::state::kBindingCount));
    const uint32_t b = rs::kListenerBindings + rs::kSoundBindingBytes * used;
    store_u32(rdram, b + bd::kObject, 0);
    store_s16(rdram, b + bd::kSound, sound);
    store_u16(rdram, b + bd::kVolume, volume);
    store_u32(rdram, b + bd::kPitch, pitch);
    const uint32_t n = load_u8(rdram, rs::at(rs::state::kSourceCount));
    // With the source list full, the binding is filled in but no entry points to it, so the sound
    // is not queued this time.
    if (n < rs::kSourcesPerList) {
        const uint32_t e = load_u32(rdram, rs::at(rs::state::kBuildListAddr)) + rs::kSourceBytes * n;
        store_u32(rdram, e + rs::source::kRecord, b);
        store_u32(rdram, e + rs::source::kView, car_view_now(rdram));
        store_s16(rdram, e + rs::source::kKind, rs::source_kind::kListener);
        store_u8(rdram, rs::at(rs::state::kSourceCount), static_cast<uint8_t>(n + 1));
    }
    store_u8(rdram, rs::at(rs::state::kBindingCount), static_cast<uint8_t>(used + 1));
}

// The terrain and road sounds test this separately because each takes one binding: if a single one
// is left, the terrain sound, called first, gets it and the road sound returns.
bool car_listener_full(const uint8_t* rdram) { return load_u8(rdram, rs::at(rs::state::kBindingCount)) >= rs::kListenerBindingCount; }

// Volume (with its scrape curve) of an impact of size x; sound 69-76.
struct CarScrape {
    int16_t sound;
    // Added to 16384 in car_sound_emit to make the volume, with the sum capped at 36864.
    float w;
};

// Harder impacts pick lower sound numbers, and the volume climbs again within each band. An impact
// of 2 gives sound 72 with 4096 x 2 + 4096 = 12288, so volume 28672. Just under 4 the curve nears
// 20480, and at 4 it restarts at 14336 with sound 71.
CarScrape car_first_scrape(const uint8_t* rdram, float i) {
    if (i < 4.0f) return {72, 4096.0f * i + 4096.0f};
    if (i < 8.0f) return {71, 1536.0f * i + 8192.0f};
    if (i < 12.0f) return {70, car_k(rdram, cd::kScrape70Slope) * i + 12288.0f};
    return {69, 20480.0f};
}

// Same shape as car_first_scrape but with narrower bands, so the second impact value reaches its
// loudest sounds sooner: 20480 is reached at 4 here and at 12 there. The lowest limit and its
// slope come from game data.
CarScrape car_second_scrape(const uint8_t* rdram, float j) {
    if (j < car_k(rdram, cd::kSecondImpactLow)) return {76, car_k(rdram, cd::kScrape76Slope) * j + 4096.0f};
    if (j < 1.5f) return {75, 8192.0f * j + 8192.0f};
    if (j < 4.0f) return {74, 2048.0f * j + 12288.0f};
    return {73, 20480.0f};
}

// Compares floats for exact equality on purpose: the test is whether this very value was recorded
// before, not whether a similar one was. A repeat is silenced by car_engine_sound, so one value
// does not start a second scrape.
bool car_impact_seen(const uint8_t* rdram, float j) {
    const int32_t n = load_s16(rdram, rs::at(rs::state::kImpactCount));
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(cd::kImpactValueCount); i++) {
        if (load_f32(rdram, cd::kImpactValues + 4 * static_cast<uint32_t>(i)) == j) return true;
    }
    return false;
}

// The 17th value of a frame would land on emitter_repeat_table: values beyond 16 are not kept.
void car_impact_record(uint8_t* rdram, float j) {
    const int16_t n = load_s16(rdram, rs::at(rs::state::kImpactCount));
    if (n < 0 || n >= static_cast<int16_t>(cd::kImpactValueCount)) return;
    store_f32(rdram, cd::kImpactValues + 4 * static_cast<uint32_t>(n), j);
    store_s16(rdram, rs::at(rs::state::kImpactCount), static_cast<int16_t>(n + 1));
}

}  // namespace

// Chooses one effect kind for the car and then emits engine and effect. A skid comes before a gear
// change, and an impact may replace either. The choice also decides the strength handed to the
// rumble. The steps share state through the car record and the surface type, so their order
// matters.
void car_engine_sound(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    // Leaving before anything is updated keeps the last gear as it was, so a gear change missed
    // here is still noticed by a later call.
    if (car_list_full(rdram)) return;
    const uint32_t v = car_view_now(rdram);
    // Close is set just for the car this view follows, and then only in the two close camera
    // modes; other cars get the distant variants.
    const uint32_t close = car == load_u32(rdram, v + view::kFollowedCar) && car_close_mode(rdram) ? 1 : 0;
    const uint32_t contact = load_u32(rdram, car + car_record::kTracker);
    // Must be stored before the emit and road calls below, which choose their sounds from it. With
    // no contact record it is -1, which mutes both the skid and the road sound.
    store_s16(rdram, rs::at(rs::state::kSurfaceType), contact != 0 ? static_cast<int16_t>(load_u8(rdram, contact + car_body::kSurfaceKind)) : -1);

    int16_t k;
    int32_t s;
    const int32_t a = load_s32(rdram, car + cd::kSkidA), b = load_s32(rdram, car + cd::kSkidB);
    if (a > 0 || b > 0) {
        // The larger skid value counts, but it may rise by at most 20 a call. From level 30 a
        // value of 100 gives 50, 70, 90 and then 100. A falling value is taken at once.
        int16_t m = static_cast<int16_t>(a > b ? a : b);
        const int16_t level = load_s16(rdram, car + cs::kSkidLevel);
        if (m - level >= 21) m = static_cast<int16_t>(level + 20);
        store_s16(rdram, car + cs::kSkidLevel, m);
        s = m;
        k = kCarSkidKind;
    } else {
        // -1 stands for no skid: it triggers the level reset further down and is the strength
        // passed on when there is no impact. Gears are compared only on this branch, so a change
        // made during a skid is heard after the skid ends.
        s = -1;
        const int32_t g = load_s32(rdram, car + car_record::kBody + car_body::kGear);
        const int32_t p = load_s16(rdram, car + cs::kLastGear);
        if (g != p) {
            // From 2 to 3 is kind 4, from 3 to 2 is kind 5, and leaving -1 is kind 6 whatever the
            // new gear. The new gear is stored immediately, so a change that an impact overrides
            // below is not sounded later.
            k = p == -1 ? kCarGearFromNeutralKind : g < p ? kCarGearDownKind : kCarGearUpKind;
            store_s16(rdram, car + cs::kLastGear, static_cast<int16_t>(g));
        } else {
            k = kCarNoEffect;
        }
    }

    // The sign of an impact value is dropped, as the comparisons and volume curves work on its
    // size.
    const float i = std::fabs(load_f32(rdram, car + cd::kFirstImpact));
    float j = std::fabs(load_f32(rdram, car + cd::kSecondImpact));
    // While the start countdown runs, a second impact value on its own is ignored; a first impact
    // value still gets through.
    if (i != 0.0f || (j != 0.0f && load_u32(rdram, progress_data::kStartCountdownRunning) == 0)) {
        const int16_t effect = load_s16(rdram, car + cs::kEffectBinding);
        const int16_t bound = effect != -1 ? load_s16(rdram, rs::sound_binding(static_cast<uint16_t>(effect)) + bd::kSound) : -1;
        // Sounds 69 to 76 are the scrapes, so the car is already scraping. Instead of restarting,
        // its volume is halved for as long as impacts keep coming: 28672 becomes 14336, then 7168.
        // Once it reaches 0, k keeps the skid, gear change or no effect chosen above.
        if (effect != -1 && bound >= 69 && bound <= 76) {
            const uint32_t vol = rs::sound_binding(static_cast<uint16_t>(effect)) + bd::kVolume;
            const uint16_t halved = static_cast<uint16_t>(load_u16(rdram, vol) >> 1);
            store_u16(rdram, vol, halved);
            if (halved != 0) k = kCarEffectFading;
        } else {
            if (car_impact_seen(rdram, j)) j = 0.0f;
            const int32_t last = load_s16(rdram, car + cs::kLastGear);
            // The comparison is strict, so equal nonzero impacts count as the second kind.
            if (i > j) {
                if (!(k == kCarSkidKind && i < 1.0f && last >= 32)) k = kCarScrapeKind;
            } else if (j != 0.0f) {
                if (!(k == kCarSkidKind && j < car_k(rdram, cd::kSkidKeepsSecondImpact) && last > 31)) k = kCarHardScrapeKind;
                // Recorded even when the skid keeps its place, so the same value met again this
                // frame is treated as already heard.
                car_impact_record(rdram, j);
            }
        }
    }

    // The engine goes first because car_sound_emit turns away when the list is full: if room is
    // short, it is the effect that gives way.
    call_game(rdram, ctx, car_sound_emit, 0u, car, static_cast<uint32_t>(kCarEngineKind), close);
    if (k == kCarNoEffect) {
        const int16_t effect = load_s16(rdram, car + cs::kEffectBinding);
        // Both ends of the link are cleared. With the car's index at -1, the next effect asks for
        // a new binding instead of reusing this one.
        if (effect != -1) {
            store_s16(rdram, rs::sound_binding(static_cast<uint16_t>(effect)) + bd::kSound, -1);
            store_s16(rdram, car + cs::kEffectBinding, -1);
        }
    } else {
        // The 16-bit cast turns -2 into 65534, which car_sound_emit rejects as above 6. A fading
        // scrape therefore keeps its binding but is not queued again.
        call_game(rdram, ctx, car_sound_emit, 1u, car, static_cast<uint32_t>(static_cast<uint16_t>(k)), close);
    }
    // Without this reset a new skid would start from the old level and skip the gradual rise of 20
    // a call.
    if (s == -1 && load_s16(rdram, car + cs::kSkidLevel) != 0) store_s16(rdram, car + cs::kSkidLevel, 0);

    // View records go in twos: records 0 and 1 give pair 0, records 2 and 3 give pair 1. The pair
    // number selects both the target car and the rumble's first argument.
    const uint32_t pair = ((v - views::kRecords) / views::kRecordBytes) >> 1;
    const uint32_t index = (car - kCarRecords) / kCarRecordBytes;
    if (index == load_u32(rdram, race_globals::kViewTargetCars + 4 * pair) && load_u32(rdram, car + car_record::kAiDriven) == 0) {
        // The strength has a different scale for each kind: the impact's size for a scrape,
        // otherwise the skid level, or -1 without a skid.
        const float strength = k == kCarHardScrapeKind ? j : k == kCarScrapeKind ? i : static_cast<float>(s);
        call_game(rdram, ctx, rumble_car_event, pair, static_cast<int32_t>(k), strength, load_f32(rdram, car + car_record::kSpeed));
        call_game(rdram, ctx, player_car_terrain_sound, car);
        call_game(rdram, ctx, player_car_road_sound, car);
    }
}

// Turns a kind into sound number, volume and pitch, and queues it under the car's engine or effect
// binding. Reusing a binding the car already holds is what lets a sound carry on from frame to
// frame.
void car_sound_emit(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t which = arg_word(rdram, ctx, 0) & 0xFFFF, car = arg_word(rdram, ctx, 1);
    const uint32_t kind = arg_word(rdram, ctx, 2) & 0xFFFF;
    const bool close = (arg_word(rdram, ctx, 3) & 0xFFFF) != 0;
    if (car_list_full(rdram)) return;
    const uint32_t field = car_binding_field(car, which);
    int32_t b = load_s16(rdram, field);
    if (b == -1) {
        call_game(rdram, ctx, sound_binding_alloc);
        b = result_s32(ctx);
        if (b == -1) return;
    }
    // Catches the fading kind, whose binding must stay exactly as car_engine_sound left it.
    if (kind > 6) return;
    int16_t sound;
    uint16_t volume;
    uint32_t pitch;
    bool one_shot = false;
    if (kind == 0) {
        // The rate has to be refreshed first, since car_sound_release leaves -1 in it. The terrain
        // sound later uses the same value.
        call_game(rdram, ctx, car_engine_rpm_update, car);
        const float r = load_f32(rdram, car + cs::kEngineRate);
        const float boost_below = car_k(rdram, cd::kEngineBoostBelow);
        // Volume grows with the rate from a base of 8192 and is capped at 16384. Low rates get a
        // boost, but below 900 the whole level is scaled down in a straight line towards zero at
        // kEngineSilentRate.
        float level = r * 8192.0f / car_k(rdram, cd::kEngineRateDivisor) + 8192.0f;
        if (r < boost_below) level = level + car_k(rdram, cd::kEngineBoostPerUnit) * (boost_below - r);
        if (r < 900.0f) level = (r - car_k(rdram, cd::kEngineSilentRate)) * level / 110.0f;
        volume = level > 16384.0f ? 16384 : car_trunc16(level);
        // Pitch is proportional to the rate: 2000 gives 65536 and 4000 gives 131072.
        pitch = static_cast<uint32_t>(trunc_to_s32(r * 131072.0f / 4000.0f));
        const uint32_t engine = load_u32(rdram, load_u32(rdram, car + car_record::kSpec) + cd::kSpecEngineSound);
        // The distant version of an engine is the sound numbered right after its close one.
        sound = static_cast<int16_t>(close ? engine : engine + 1);
    } else if (kind == 1) {
        const int32_t s = load_s16(rdram, car + cs::kSkidLevel);
        // Squaring makes light skids much quieter than hard ones: level 100 gives 2500, level 200
        // gives 10000. Pitch rises by 48 per level.
        volume = static_cast<uint16_t>((s * s) >> 2);
        pitch = static_cast<uint32_t>((close ? 0x1D800 : 0x1E800) + 48 * s);
        switch (load_s16(rdram, rs::at(rs::state::kSurfaceType))) {
        case 0: sound = 66; break;
        case 1: sound = 67; break;
        case 4: sound = 68; break;
        case -1: return;
        default: sound = 65; break;
        }
    } else if (kind == 2 || kind == 3) {
        // The impact values are read from the car again, so the curve works on the car's own
        // value.
        const CarScrape c = kind == 2 ? car_first_scrape(rdram, std::fabs(load_f32(rdram, car + cd::kFirstImpact)))
                                      : car_second_scrape(rdram, std::fabs(load_f32(rdram, car + cd::kSecondImpact)));
        sound = c.sound;
        volume = c.w <= 20480.0f ? car_trunc16(16384.0f + c.w) : 36864;
        pitch = rs::kUnitPitch;
        one_shot = true;
    } else {
        // Kinds 4, 5 and 6 become sounds 80, 81 and 82.
        sound = static_cast<int16_t>(80 + (kind - 4));
        volume = close ? 10240 : 12288;
        pitch = close ? 0x17000 : 0x1A000;
        one_shot = true;
    }
    // Six arguments are more than the four that travel in registers, so stack space for the others
    // has to be held until the call returns.
    const uint32_t outgoing = outgoing_area_size(6);
    GameStackFrame frame(ctx, outgoing);
    call_game(rdram, ctx, sound_source_add_object, static_cast<uint32_t>(b), static_cast<uint32_t>(static_cast<uint16_t>(sound)),
              static_cast<uint32_t>(volume), pitch, car, one_shot ? 1u : 0u);
    // The car takes the index only at this point, so the early returns above leave its field
    // unchanged.
    store_s16(rdram, field, static_cast<int16_t>(b));
}

void car_engine_rpm_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const float x = car_k(rdram, cd::kDrivetrainToRate) * load_f32(rdram, car + car_record::kEngineSpeed);
    // Uses the magnitude with a floor of 800: 300 gives 800, and -1500 gives 1500. A car at rest
    // therefore idles instead of falling silent.
    float rate = x >= 800.0f ? x : x > -800.0f ? 800.0f : -x;
    if (rate > car_k(rdram, cd::kHighestRate)) rate = car_k(rdram, cd::kHighestRate);
    store_f32(rdram, car + cs::kEngineRate, rate);
}

// A binding that another view refreshed this frame stays with the car.
void car_sound_release(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    for (uint32_t which = 0; which < 2; which++) {
        const uint32_t field = car_binding_field(car, which);
        const int16_t b = load_s16(rdram, field);
        if (b == -1) continue;
        const uint32_t binding = rs::sound_binding(static_cast<uint16_t>(b));
        // A nonzero object means the binding is in use for another view; clearing it would cut off
        // a sound that is still wanted there.
        if (load_u32(rdram, binding + bd::kObject) == 0) {
            store_s16(rdram, binding + bd::kSound, -1);
            store_s16(rdram, field, -1);
        }
    }
    store_f32(rdram, car + cs::kEngineRate, -1.0f);
}

// Plays, fades or leaves alone one terrain sound, whose number, volume and pitch are kept in the
// car between calls. That memory allows the volume to glide and lets the sound die away after the
// car has left the surface.
void player_car_terrain_sound(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    if (car_listener_full(rdram)) return;
    const int16_t playing = load_s16(rdram, car + cs::kTerrainSound);
    const uint32_t record = load_u32(rdram, car + cd::kSurfaceClass);
    int16_t sound = -1;
    bool fade = false;
    if (record == 0) {
        fade = true;
    } else {
        switch (load_u8(rdram, record + cd::kTerrainClassByte)) {
        case 13: sound = 77; break;
        case 19: sound = 78; break;
        case 22: sound = 79; break;
        case 2: fade = true; break;
        // Other surface classes queue nothing and leave the stored sound and volume as they are,
        // so a later call continues from them.
        default: return;
        }
    }
    const float speed = load_f32(rdram, car + car_record::kSpeed);
    if (sound != -1 && speed > kCarSoundQuiet) {
        float u = (speed - 2.0f) * 245.0f;
        const float rate = load_f32(rdram, car + cs::kEngineRate);
        float pitch = car_k(rdram, cd::kTerrainPitchPerRate) * (rate - 800.0f);
        if (car_close_mode(rdram)) {
            pitch = pitch + 90112.0f;
            u = u * car_k(rdram, cd::kTerrainCloseVolume);
        } else {
            pitch = pitch + 98304.0f;
        }
        const float p = static_cast<float>(load_u16(rdram, car + cs::kTerrainVolume));
        // Limits the change to 3072 a call in either direction. From silence at speed 42 the
        // target is 40 x 245 = 9800, reached (away from the close cameras) as 3072, 6144, 9216 and
        // 9800.
        if (std::fabs(p - u) > 3072.0f) u = u > p ? p + 3072.0f : p - 3072.0f;
        const uint16_t volume = car_trunc16(u);
        const uint32_t pitch_word = static_cast<uint32_t>(trunc_to_s32(pitch));
        store_s16(rdram, car + cs::kTerrainSound, sound);
        store_u16(rdram, car + cs::kTerrainVolume, volume);
        store_u32(rdram, car + cs::kTerrainPitch, pitch_word);
        car_add_listener_sound(rdram, sound, volume, pitch_word);
        return;
    }
    // Reached when the surface calls for a fade or the car is too slow. With nothing playing there
    // is nothing to fade.
    if (playing == -1 || (sound == -1 && !fade)) return;
    const uint16_t p = load_u16(rdram, car + cs::kTerrainVolume);
    const uint32_t pitch_word = load_u32(rdram, car + cs::kTerrainPitch);
    // This call still plays the old volume; the lower one is stored for the next. 7000 is heard as
    // 7000, 3928 and 856, and the sound is cleared along with that last step.
    if (p > kTerrainFadeStep) {
        store_u16(rdram, car + cs::kTerrainVolume, static_cast<uint16_t>(p - kTerrainFadeStep));
    } else {
        store_s16(rdram, car + cs::kTerrainSound, -1);
        store_u16(rdram, car + cs::kTerrainVolume, 0);
    }
    car_add_listener_sound(rdram, playing, p, pitch_word);
}

void player_car_road_sound(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const float speed = load_f32(rdram, car + car_record::kSpeed);
    if (car_listener_full(rdram) || speed < kCarSoundQuiet) return;
    // Follows speed directly, with no memory between calls. The cap of 8192 is reached a little
    // above speed 52, and since surfaces 3 and 5 multiply after the cap, they can go up to 14336.
    float u = (speed - 2.0f) * 163.0f;
    if (u > 8192.0f) u = 8192.0f;
    int16_t sound;
    uint32_t pitch = rs::kUnitPitch;
    switch (load_s16(rdram, rs::at(rs::state::kSurfaceType))) {
    case 0: sound = 116; break;
    case 1: sound = 117; break;
    case 2: sound = 115; break;
    case 3:
        sound = 118;
        u = u * 1.75f;
        pitch = 0x28000;
        break;
    case 4: sound = 119; break;
    case 5:
        sound = 120;
        u = u * 1.75f;
        break;
    default: return;
    }
    car_add_listener_sound(rdram, sound, car_trunc16(u), pitch);
}

namespace {
// Ties console addresses to the functions that stand for them, in rising address order. Besides
// the car sounds it covers the source list and the sound slots.
const GameFunction kSoundSourceFunctions[] = {
    {0x8001E85Cu, sound_slot_assign_emitter},
    {0x8001E910u, sound_slot_assign_own_car},
    {0x8001E9E8u, sound_slot_assign_listener},
    {0x8001EA74u, sound_slot_assign_object},
    {0x8001EB00u, sound_slot_assign_global},
    {0x8001EB48u, sound_slot_assign},
    {0x8001F7F8u, car_sound_release},
    {0x8001F878u, sound_source_add_object},
    {0x8001F9CCu, sound_sources_begin},
    {0x8001FB24u, emitter_repeat_check},
    {0x8001FBB0u, sound_source_add},
    {0x8001FC64u, car_engine_sound},
    {0x80020120u, sound_binding_alloc},
    {0x800201BCu, player_car_terrain_sound},
    {0x800205F8u, player_car_road_sound},
    {0x800207ACu, car_sound_emit},
    {0x80020D0Cu, car_engine_rpm_update},
    {0x80020D78u, sound_source_history_factor},
    {0x80020DF8u, sound_source_score},
    {0x80020F58u, sound_sources_sort},
    {0x800210A8u, sound_slots_stop_unprotected},
    {0x80021114u, sound_slots_sweep},
    {0x800211B8u, sound_slot_retarget},
    {0x800212A8u, sound_slot_find},
    {0x800214C8u, sound_sources_update},
    {0x800218CCu, sound_set_countdown},
};
}  // namespace

FunctionList sound_source_functions() { return kSoundSourceFunctions; }

}  // namespace zrv::game
