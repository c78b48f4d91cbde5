/*
 * Steps animation clocks held in game memory. A track's time is folded into the range of its key
 * times and turned into a key index plus a fraction. The streamed update wraps that step, compares
 * the index before and after it, and queues cartridge copies when a different key is reached.
 * Clearing a track sets its index to -1, so that the next key found counts as new. Cycle records
 * are independent of tracks: their clock is run down in whole periods, each of which rotates a
 * slice of 16-bit entries by one place.
 */
#include "game/kernel/keyframe_tracks.h"

#include <vector>

#include "game/frontend/frontend_services.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace kt = key_track;
namespace cr = cycle_record;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;

namespace {

// One object serves every cycle record, so they share its cap.
recomp::CappedWarning warn_cycle(2);

// The game's float-to-int truncation routine.
int32_t truncate(uint8_t* rdram, CpuContext* ctx, float v) {
    set_arg_f12(ctx, v);
    float_to_int_trunc(rdram, ctx);
    return result_s32(ctx);
}

// Index and fraction are stored as a pair, so a clamped track does not keep the fraction of its
// previous interval.
void set_interval(uint8_t* rdram, uint32_t track, int32_t index, float fraction) {
    store_s32(rdram, track + kt::kKeyIndex, index);
    store_f32(rdram, track + kt::kKeyFraction, fraction);
}

// One stream's copy of the new key's data, unless the key's offset is the old key's.
void queue_stream(uint8_t* rdram, CpuContext* ctx, uint32_t track, int32_t old_index, int32_t new_index,
                  uint32_t rom_table_field, uint32_t len_field, uint32_t dst_field) {
    const uint32_t table = load_u32(rdram, track + rom_table_field);
    if (table == 0) return;
    const uint32_t offset = load_u32(rdram, table + 4 * static_cast<uint32_t>(new_index));
    // Keys may share one offset, and then no new copy is queued. An old index of -1 must not be
    // used to index the table, so it is tested first.
    if (old_index != -1 && load_u32(rdram, table + 4 * static_cast<uint32_t>(old_index)) == offset) return;
    // The copy is given as destination, start offset and end offset; the length belongs to the
    // stream, not to the key.
    set_arg(rdram, ctx, 0, load_u32(rdram, track + dst_field));
    set_arg(rdram, ctx, 1, offset);
    set_arg(rdram, ctx, 2, offset + recomp::load_u16(rdram, track + len_field));
    set_arg(rdram, ctx, 3, 0);
    queue_deferred_dma_nocache(rdram, ctx);
}

}  // namespace

void anim_track_advance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t track = arg_word(rdram, ctx, 0);
    const float dt = arg_float(rdram, ctx, 1);
    const uint32_t flags = load_u32(rdram, track + kt::kFlags);
    // A frozen track keeps its time and index, so anim_stream_update sees no change and queues
    // nothing.
    if (flags & kt::kFrozen) return;
    const int32_t count = load_s32(rdram, track + kt::kKeyCount);
    if (count < 2) {
        set_interval(rdram, track, 0, 0.0f);
        return;
    }
    const float time = load_f32(rdram, track + kt::kTrackTime) + dt;
    // Stored before the clamping below: a clamped track's clock runs on past the end keys, and a
    // step back has to make up that distance first.
    store_f32(rdram, track + kt::kTrackTime, time);
    const uint32_t times = load_u32(rdram, track + kt::kKeyTimes);
    auto key = [&](int32_t i) { return load_f32(rdram, times + 4 * static_cast<uint32_t>(i)); };
    const float start = key(0), end = key(count - 1);
    const float rel = time - start, span = end - start;

    float m;
    if (rel < 0.0f) {
        if (!(flags & kt::kLoopBefore)) {
            set_interval(rdram, track, 0, 0.0f);
            return;
        }
        // Truncation goes toward zero, so negative time needs one pass less. With span 10 and rel
        // -3, n is 0, c is -1 and w is 7.
        const int32_t n = truncate(rdram, ctx, rel / span);
        int32_t c = n - 1;
        float w = rel - static_cast<float>(c) * span;
        // An exact multiple lands on the span itself: rel -10 gives n -1, c -2 and w 10, which
        // becomes w 0 in pass -1.
        if (w == span) {
            w = 0.0f;
            c = n;
        }
        if ((flags & kt::kMirrorBefore) && (c & 1)) {
            // Odd passes run backward: w 7 of span 10 becomes 3. The bit test also holds for
            // negative c.
            w = span - w;
            if (w == span) w = 0.0f;
        }
        m = start + w;
    } else if (rel >= span) {
        if (!(flags & kt::kLoopAfter)) {
            set_interval(rdram, track, count - 1, 0.0f);
            return;
        }
        const int32_t n = truncate(rdram, ctx, rel / span);
        float w = rel - static_cast<float>(n) * span;
        // Brings the stored clock back into the first pass when n is 2 or 3, among others: with
        // span 10, rel 25 is stored as start + 5. This call's mirroring still goes by the old n.
        if (n & 2) store_f32(rdram, track + kt::kTrackTime, start + w);
        if ((flags & kt::kMirrorAfter) && (n & 1)) {
            w = span - w;
            if (w == span) w = 0.0f;
        }
        m = start + w;
    } else {
        m = time;
    }

    // The search starts from the last interval, so small steps cost few comparisons; -1 after a
    // clear starts at key 0.
    int32_t i = load_s32(rdram, track + kt::kKeyIndex);
    if (i == -1) i = 0;
    while (m < key(i) && i > 0) i--;
    while (i + 1 < count && key(i + 1) <= m) i++;
    // The forward walk stops only where the next key is later than m, so the divisor is not zero
    // even with duplicate times. Keys 0, 10, 30 and m 15 give index 1, fraction 0.25. The last key
    // has no interval after it and gets 0.
    set_interval(rdram, track, i, i < count - 1 ? (m - key(i)) / (key(i + 1) - key(i)) : 0.0f);
}

void anim_stream_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t track = arg_word(rdram, ctx, 0);
    // Must be read before the advance, which overwrites it. The advance takes its arguments from
    // the same ctx, so they must still be in place.
    const int32_t old_index = load_s32(rdram, track + kt::kKeyIndex);
    anim_track_advance(rdram, ctx);
    const int32_t new_index = load_s32(rdram, track + kt::kKeyIndex);
    if (new_index == old_index) return;
    queue_stream(rdram, ctx, track, old_index, new_index, kt::kStreamRom1, kt::kStreamLen1, kt::kStreamDst1);
    queue_stream(rdram, ctx, track, old_index, new_index, kt::kStreamRom2, kt::kStreamLen2, kt::kStreamDst2);
}

void anim_track_clear(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t track = arg_word(rdram, ctx, 0);
    set_interval(rdram, track, -1, 0.0f);
    store_f32(rdram, track + kt::kTrackTime, 0.0f);
}

void cycle_table_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    float time = load_f32(rdram, record + cr::kTime) + arg_float(rdram, ctx, 1);
    const float period = load_f32(rdram, record + cr::kPeriod);
    const uint32_t first = recomp::load_u8(rdram, record + cr::kFirst);
    const uint32_t count = recomp::load_u16(rdram, record + cr::kCount);
    const uint32_t table = load_u32(rdram, record + cr::kTable) + 2 * first;
    const bool toward_start = recomp::load_u8(rdram, record + cr::kDirection) == 0;
    // One rotation of the table per period run down. A period that is not positive would never run
    // the time down, nor would one too small to change it (or an infinite time): nothing more rotates
    // then. The rotations are counted and made at once.
    uint32_t steps = 0;
    // Strictly greater: a time equal to the period waits for the next step. Period 2 and time 5
    // leave time 1 after two rotations.
    while (period > 0.0f && time > period) {
        const float next = time - period;
        if (next == time) {
            warn_cycle("[animacao] tabela ciclica 0x%08X: periodo %g nao reduz o tempo %g; rotacao interrompida\n", record,
                       static_cast<double>(period), static_cast<double>(time));
            break;
        }
        time = next;
        steps++;
    }
    if (count > 0 && steps % count != 0) {
        // With 5 entries and 2 steps, the shift is 2 toward the start, or 3 the other way, which
        // moves entries two places toward the end.
        const uint32_t shift = toward_start ? steps % count : count - steps % count;
        // The rotation reads from a copy, since writing in place would overwrite entries still to
        // be moved.
        std::vector<uint16_t> entries(count);
        for (uint32_t i = 0; i < count; i++) entries[i] = recomp::load_u16(rdram, table + 2 * i);
        for (uint32_t i = 0; i < count; i++) recomp::store_u16(rdram, table + 2 * i, entries[(i + shift) % count]);
    }
    store_f32(rdram, record + cr::kTime, time);
}

// Only the clock restarts; the table stays as far rotated as it was.
void anim_clock_reset(uint8_t* rdram, CpuContext* ctx) { store_f32(rdram, arg_word(rdram, ctx, 0) + cr::kTime, 0.0f); }

namespace {
const GameFunction kKeyframeTrackFunctions[] = {
    {0x8002BB30, anim_track_advance},
    {0x8002BDFC, anim_stream_update},
    {0x8002BEF4, anim_track_clear},
    {0x8002BF30, cycle_table_update},
    {0x8002C06C, anim_clock_reset},
};
}  // namespace

FunctionList keyframe_track_functions() { return kKeyframeTrackFunctions; }

}  // namespace zrv::game
