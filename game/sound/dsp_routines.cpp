/*
 * Decodes 4-bit ADPCM into 16-bit samples, and resamples one or two voices into interleaved stereo
 * frames. The resamplers share one path: the block's arguments are read, a cursor is built from
 * each voice's stored position, every output frame steps the cursor and reads a sample there, and
 * the new position is written back. Both the decoder's last two samples and the voices' positions
 * live in console memory, so consecutive calls continue one stream. Integer widths and wrapping
 * are part of the result and must be kept.
 */
#include "game/sound/dsp_routines.h"

#include <algorithm>

#include "game/module_lists.h"

namespace zrv::game {

using recomp::load_s16;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s16;
using recomp::store_u32;

namespace {

// One head byte and eight bytes holding two 4-bit codes each, which makes 16 samples.
constexpr uint32_t kFrameBytes = 9;
constexpr uint32_t kFrameSamples = 16;

// ---- ADPCM ----

void decode(uint8_t* rdram, uint32_t frame, uint32_t out, uint32_t state, uint32_t table) {
    const int16_t count = load_s16(rdram, state + adpcm_state::kFrameCount);
    // The console's loop counts down to zero and never ends from zero or below.
    if (count <= 0) return;
    // The two previous samples feed the prediction, so they are carried over from the call before
    // and saved again at the end.
    int32_t older = load_s16(rdram, state + adpcm_state::kOlder);
    int32_t newer = load_s16(rdram, state + adpcm_state::kNewer);
    for (int32_t f = 0; f < count; f++, frame += kFrameBytes, out += 2 * kFrameSamples) {
        const uint8_t head = load_u8(rdram, frame);
        // The head's high half is the shift for the codes; its low half picks one of 16
        // coefficient pairs, 4 bytes apart.
        const uint32_t scale = head >> 4;
        const uint32_t entry = table + 4 * (head & 15u);
        const int32_t c0 = load_s16(rdram, entry);
        const int32_t c1 = load_s16(rdram, entry + 2);
        for (uint32_t i = 0; i < kFrameSamples; i++) {
            const uint8_t pair = load_u8(rdram, frame + 1 + i / 2);
            // The high half of the byte comes first. Each code is moved to the top of a signed
            // byte and shifted back to extend its sign: 9 becomes 0x90, or -112, and then -7.
            const int32_t code = static_cast<int8_t>(i % 2 == 0 ? pair & 0xF0 : pair << 4) >> 4;
            // Coefficients are in 1/2048. With c0 = 0, c1 = 2048, newer = 100, code 3 and scale 4,
            // the sum is 204800 + 98304, and shifting by 11 gives 148. Unsigned arithmetic makes
            // overflow wrap in a defined way.
            const uint32_t sum = static_cast<uint32_t>(c0) * static_cast<uint32_t>(older) +
                                 static_cast<uint32_t>(c1) * static_cast<uint32_t>(newer) +
                                 (static_cast<uint32_t>(code) << (scale + 11));
            const int32_t sample = static_cast<int32_t>(sum) >> 11;
            store_s16(rdram, out + 2 * i, static_cast<int16_t>(sample));
            // The history keeps the full 32-bit value within a call; only the stored sample is cut
            // to 16 bits, without clamping.
            older = newer;
            newer = sample;
        }
    }
    store_s16(rdram, state + adpcm_state::kOlder, static_cast<int16_t>(older));
    store_s16(rdram, state + adpcm_state::kNewer, static_cast<int16_t>(newer));
}

// ---- Resampling ----

// One voice's walk through its source segment: a cursor in 1/65,536 byte whose top holds the segment.
struct VoiceWalk {
    uint32_t fields;  // the voice's DspVoiceState fields
    uint64_t cursor;
    // In 1/65,536 byte per output frame, so 0x20000 moves on by exactly one 16-bit sample.
    uint32_t rate;
    uint64_t volumes;  // left x 2^32 + right
};

uint64_t position_of(const uint8_t* rdram, uint32_t fields) {
    return (static_cast<uint64_t>(load_u32(rdram, fields + dsp_voice::kPosition)) << 32) |
           load_u32(rdram, fields + dsp_voice::kPosition + 4);
}

VoiceWalk walk_for(const uint8_t* rdram, uint32_t fields, uint32_t segment) {
    // The stored position has whole bytes in its high word and the fraction in its low word. The
    // offset is reduced modulo 8192 bytes here, at the start of a block; after that the cursor
    // runs on without wrapping.
    const uint64_t within = (position_of(rdram, fields) >> 16) & ((uint64_t{1} << 29) - 1);
    return VoiceWalk{fields, (static_cast<uint64_t>(segment) << 36) + within,
                     load_u32(rdram, fields + dsp_voice::kRate),
                     (static_cast<uint64_t>(load_u16(rdram, fields + dsp_voice::kVolumeLeft)) << 32) |
                         load_u16(rdram, fields + dsp_voice::kVolumeRight)};
}

int32_t sample_at(const uint8_t* rdram, uint64_t cursor, uint32_t step = 0) {
    // Clearing the lowest address bit keeps the read on a whole 16-bit sample.
    return load_s16(rdram, (static_cast<uint32_t>(cursor >> 16) & ~1u) + step);
}

int32_t nearest(const uint8_t* rdram, const VoiceWalk& w) { return sample_at(rdram, w.cursor); }

int32_t linear(const uint8_t* rdram, const VoiceWalk& w) {
    const int32_t s0 = sample_at(rdram, w.cursor);
    const int32_t s1 = sample_at(rdram, w.cursor, 2);
    // A 14-bit fraction of a two-byte sample, including the odd-byte bit that sample_at drops. One
    // byte past s0 gives 8192, so 100 and 200 yield 150.
    const int32_t fraction = static_cast<int32_t>((w.cursor >> 3) & 0x3FFF);
    return s0 + (((s1 - s0) * fraction) >> 14);
}

// The sample times both volumes in one 64-bit product; left in its bits 48-63, right in 16-31.
struct StereoPart {
    int32_t left, right;
};
StereoPart scaled(const VoiceWalk& w, int32_t s) {
    // A negative right half borrows from the left. With s = -2 and both volumes 32768, left is -2
    // and right is -1, so two separate multiplications would not match.
    const uint64_t product = static_cast<uint64_t>(static_cast<int64_t>(s)) * w.volumes;
    return {static_cast<int32_t>(product >> 32) >> 16, static_cast<int32_t>(static_cast<uint32_t>(product)) >> 16};
}

// The stored position ends where the cursor ended.
void finish(uint8_t* rdram, const VoiceWalk& w, uint32_t frames) {
    // The product is kept to 32 bits and read as signed before it is widened to the position's
    // scale.
    const int32_t advance = static_cast<int32_t>(w.rate * frames);
    const uint64_t position = position_of(rdram, w.fields) + (static_cast<uint64_t>(static_cast<int64_t>(advance)) << 16);
    store_u32(rdram, w.fields + dsp_voice::kPosition, static_cast<uint32_t>(position >> 32));
    store_u32(rdram, w.fields + dsp_voice::kPosition + 4, static_cast<uint32_t>(position));
}

int16_t saturate(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

struct Block {
    uint32_t state, segment, out, frames;
};
Block block_args(const uint8_t* rdram, const CpuContext* ctx) {
    // The last argument counts left and right samples separately, hence the halving: 320 means 160
    // stereo frames.
    return {arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 3) / 2};
}

// Replace ignores what the output held. The other two add to it and differ in overflow: 40000 is
// stored as 32767 by Add and as -25536 by AddWrapping.
enum class Mix { Replace, Add, AddWrapping };

template <int32_t (*Read)(const uint8_t*, const VoiceWalk&)>
void mix_two(uint8_t* rdram, CpuContext* ctx, Mix mix) {
    const Block b = block_args(rdram, ctx);
    VoiceWalk first = walk_for(rdram, b.state, b.segment);
    // The second voice has its fields at a fixed distance from the first and reads from the next
    // segment number.
    VoiceWalk second = walk_for(rdram, b.state + dsp_voice::kSecondVoice, b.segment + 1);
    for (uint32_t i = 0; i < b.frames; i++) {
        // Stepping comes before reading, so the stored position is that of the last frame read and
        // the next block does not repeat it.
        first.cursor += first.rate;
        second.cursor += second.rate;
        const StereoPart p1 = scaled(first, Read(rdram, first));
        const StereoPart p2 = scaled(second, Read(rdram, second));
        const uint32_t out = b.out + 4 * i;
        int32_t left = p2.left, right = p2.right;
        if (mix == Mix::Replace) {
            left += p1.left;
            right += p1.right;
        } else {
            left += load_s16(rdram, out) + static_cast<int16_t>(p1.left);
            right += load_s16(rdram, out + 2) + static_cast<int16_t>(p1.right);
        }
        if (mix == Mix::AddWrapping) {
            store_s16(rdram, out, static_cast<int16_t>(left));
            store_s16(rdram, out + 2, static_cast<int16_t>(right));
        } else {
            store_s16(rdram, out, saturate(left));
            store_s16(rdram, out + 2, saturate(right));
        }
    }
    finish(rdram, first, b.frames);
    finish(rdram, second, b.frames);
}

}  // namespace

void adpcm_decode_frames(uint8_t* rdram, CpuContext* ctx) {
    decode(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 3));
}

void resample_mono_nearest(uint8_t* rdram, CpuContext* ctx) {
    const Block b = block_args(rdram, ctx);
    VoiceWalk w = walk_for(rdram, b.state, b.segment);
    for (uint32_t i = 0; i < b.frames; i++) {
        w.cursor += w.rate;
        // Ignores the voice's volumes: both channels get the sample at half size.
        const int16_t s = static_cast<int16_t>(nearest(rdram, w) >> 1);
        store_s16(rdram, b.out + 4 * i, s);
        store_s16(rdram, b.out + 4 * i + 2, s);
    }
    finish(rdram, w, b.frames);
}

void resample_mono_linear(uint8_t* rdram, CpuContext* ctx) {
    const Block b = block_args(rdram, ctx);
    VoiceWalk w = walk_for(rdram, b.state, b.segment);
    for (uint32_t i = 0; i < b.frames; i++) {
        w.cursor += w.rate;
        // No clamp is needed, as a 16-bit sample times a volume below 65536 still fits 16 bits
        // after the shift.
        const StereoPart p = scaled(w, linear(rdram, w));
        store_s16(rdram, b.out + 4 * i, static_cast<int16_t>(p.left));
        store_s16(rdram, b.out + 4 * i + 2, static_cast<int16_t>(p.right));
    }
    finish(rdram, w, b.frames);
}

void mix_two_linear(uint8_t* rdram, CpuContext* ctx) { mix_two<linear>(rdram, ctx, Mix::Replace); }
void mix_two_linear_add(uint8_t* rdram, CpuContext* ctx) { mix_two<linear>(rdram, ctx, Mix::Add); }
void mix_two_nearest_add(uint8_t* rdram, CpuContext* ctx) { mix_two<nearest>(rdram, ctx, Mix::AddWrapping); }

void dsp_limit_a(uint8_t*, CpuContext* ctx) { return_s32(ctx, 8191); }

void dsp_limit_b(uint8_t*, CpuContext* ctx) {
    return_s32(ctx, 8191);
    // Besides the result, this one also sets register r8, which dsp_limit_a leaves alone.
    ctx->r8 = 24;
}

namespace {
const GameFunction kDspRoutineFunctions[] = {
    {0x80044600, adpcm_decode_frames},
    {0x80044990, resample_mono_nearest},
    {0x80044A04, resample_mono_linear},
    {0x80044AB4, dsp_limit_a},
    {0x80044AC8, dsp_limit_b},
    {0x80044AE0, mix_two_linear},
    {0x80044C7C, mix_two_linear_add},
    {0x80044E28, mix_two_nearest_add},
};
}  // namespace

FunctionList dsp_routine_functions() { return kDspRoutineFunctions; }

}  // namespace zrv::game
