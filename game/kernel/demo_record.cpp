// Demo records: set-up, recording and playback of the pads' race and stick bytes through the coders.
#include "game/kernel/demo_record.h"

#include "game/call_args.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"
#include "shell/demo_record_hooks.h"
#include "shell/settings.h"

namespace zrv::game {

using namespace demo;
namespace pr = pad_record;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr uint32_t kPads = 2;
// Clearing with this mask before a race byte is put in leaves the other three bytes of the pad's
// input word as they were.
constexpr uint32_t kRaceByteMask = 0xFFu << input_flag::kRaceByteShift;

// Tests bit `pad` of a mask word in the record: with a mask of 2, pad 0 gives false and pad 1
// gives true. The callers test two masks: kPadMask says which pads have a coded stream, and
// kPresentMask says whether such a pad's own record is used this frame.
bool has_pad(const uint8_t* rdram, uint32_t record, uint32_t mask_field, uint32_t pad) {
    return (load_u32(rdram, record + mask_field) >> pad) & 1;
}
uint32_t pair_of(uint32_t record, uint32_t pad) { return record + kPairBytes * pad; }

// Runs a per-pair routine for every pad of the record's pad mask.
void for_each_recorded_pair(uint8_t* rdram, CpuContext* ctx, uint32_t record, recomp::recomp_func_t* fn) {
    for (uint32_t pad = 0; pad < kPads; pad++) {
        if (!has_pad(rdram, record, kPadMask, pad)) continue;
        // The argument is set anew on each turn, since `fn` gets it through the context and is
        // free to change it there.
        set_arg(rdram, ctx, 0, pair_of(record, pad));
        fn(rdram, ctx);
    }
}

// Zeroes the race byte and the replay stick byte but not the float at kReplayStickX. The callers
// see to that one: demo_decode_pad computes it from the cleared byte, and demo_play_frame stores
// 0.0f.
void clear_replay(uint8_t* rdram, uint32_t pad) {
    store_u32(rdram, pad + pr::kInput, load_u32(rdram, pad + pr::kInput) & ~kRaceByteMask);
    recomp::store_s8(rdram, pad + pr::kReplayStickByte, 0);
}

}  // namespace

// Codes one frame of one pad. A pad address of 0 is valid and codes two zero bytes, so a recorded
// pad takes up its place in the stream even when it has no record to read. The race byte goes
// before the stick byte, and demo_decode_pad must ask for them in that same order because the
// coders share one buffer.
void demo_encode_pad(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pair = arg_word(rdram, ctx, 0), pad = arg_word(rdram, ctx, 1);
    const uint32_t race = pad != 0 ? (load_u32(rdram, pad + pr::kInput) >> input_flag::kRaceByteShift) & 0xFF : 0;
    const uint32_t stick = pad != 0 ? recomp::load_u8(rdram, pad + pr::kReplayStickByte) : 0;
    uint32_t ok = call_game_u32(rdram, ctx, demo_rle_put, pair + kRaceCoder, race);
    // The stick byte is tried only if the race byte was stored; a failure of either one gives 0.
    if (ok != 0) ok = call_game_u32(rdram, ctx, demo_rle_put, pair + kStickCoder, stick);
    return_s32(ctx, ok != 0 ? 1 : 0);
}

void demo_decode_pad(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pair = arg_word(rdram, ctx, 0), pad = arg_word(rdram, ctx, 1);
    GameStackFrame frame(ctx, outgoing_area_size(2) + 8);
    // The two output bytes sit above the outgoing argument area, so the called routines can use
    // that area without overwriting them.
    const uint32_t race_out = frame.at(outgoing_area_size(2)), stick_out = race_out + 1;
    const uint32_t got_race = call_game_u32(rdram, ctx, demo_rle_get, pair + kRaceCoder, race_out);
    // The stick coder is asked even when the race coder had nothing left. If just one of them
    // delivers, its byte is dropped as well, and the pad gets neutral input.
    const uint32_t got_stick = call_game_u32(rdram, ctx, demo_rle_get, pair + kStickCoder, stick_out);
    const bool both = got_race != 0 && got_stick != 0;
    if (both) {
        const uint32_t race = recomp::load_u8(rdram, race_out);
        store_u32(rdram, pad + pr::kInput,
                  (load_u32(rdram, pad + pr::kInput) & ~kRaceByteMask) | race << input_flag::kRaceByteShift);
        recomp::store_u8(rdram, pad + pr::kReplayStickByte, recomp::load_u8(rdram, stick_out));
    } else {
        clear_replay(rdram, pad);
    }
    // Reading the byte as signed matters for the left or lower half of the range: 0xF0 becomes
    // -16, passed as 0xFFFFFFF0. Both branches above have stored the byte by now, so the float
    // written below agrees with it.
    set_arg(rdram, ctx, 1, static_cast<uint32_t>(static_cast<int32_t>(recomp::load_s8(rdram, pad + pr::kReplayStickByte))));
    stick_byte_to_float(rdram, ctx);
    recomp::store_f32(rdram, pad + pr::kReplayStickX, result_float(ctx));
    return_s32(ctx, both ? 1 : 0);
}

void demo_record_frame(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0), pads = arg_word(rdram, ctx, 1);
    const bool fps60 = shell::fps60_active != 0;
    // When the hook returns true, the frame is left at once: nothing is coded and kFrames does not
    // move.
    if (fps60 && shell::demo_record_memo_enter(rdram, ctx)) return;
    uint32_t ok = 1;
    for (uint32_t pad = 0; pad < kPads; pad++) {
        if (!has_pad(rdram, record, kPadMask, pad)) continue;
        // A recorded pad that is not present is still encoded, with address 0 and so as zero
        // bytes. Skipping it would put playback out of step, since demo_play_frame decodes every
        // pad in kPadMask on each frame.
        const uint32_t rec = has_pad(rdram, record, kPresentMask, pad) ? pads + pr::kBytes * pad : 0;
        // demo_encode_pad gives exactly 0 or 1, so `&=` keeps a failure of the first pad while the
        // second is still encoded.
        ok &= call_game_u32(rdram, ctx, demo_encode_pad, pair_of(record, pad), rec);
    }
    store_u32(rdram, record + kFrames, load_u32(rdram, record + kFrames) + 1);
    // The calls above reused argument 0. The record and the result are put in the context before
    // the leave hook runs; return_s32 only sets the result, and the function goes on after it.
    set_arg(rdram, ctx, 0, record);
    return_s32(ctx, static_cast<int32_t>(ok));
    if (fps60) shell::demo_record_memo_leave(rdram, ctx);
}

void demo_play_frame(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0), pads = arg_word(rdram, ctx, 1);
    uint32_t ok = 1;
    for (uint32_t pad = 0; pad < kPads; pad++) {
        if (!has_pad(rdram, record, kPadMask, pad)) continue;
        const uint32_t rec = pads + pr::kBytes * pad;
        // The bytes are decoded even for a pad that is not present, because they have to be taken
        // from the stream to keep the later frames in step. The values are then wiped below.
        ok &= call_game_u32(rdram, ctx, demo_decode_pad, pair_of(record, pad), rec);
        if (!has_pad(rdram, record, kPresentMask, pad)) {
            clear_replay(rdram, rec);
            recomp::store_f32(rdram, rec + pr::kReplayStickX, 0.0f);
        }
    }
    store_u32(rdram, record + kFrames, load_u32(rdram, record + kFrames) + 1);
    return_s32(ctx, static_cast<int32_t>(ok));
}

// Ends the streams by coding two more frames of zero input for every recorded pad, then closing
// both coders of each pair. The results of these puts are ignored, and kFrames does not count the
// two frames.
void demo_flush(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    for (int frame = 0; frame < 2; frame++) {
        for (uint32_t pad = 0; pad < kPads; pad++) {
            if (has_pad(rdram, record, kPadMask, pad)) call_game_u32(rdram, ctx, demo_encode_pad, pair_of(record, pad), 0);
        }
    }
    for_each_recorded_pair(rdram, ctx, record, demo_close_coder_pair);
}

// Leaves the buffer empty, with the end equal to the base; the limit is the first address past it,
// so 0x1000 bytes at 0x80200000 give 0x80201000. The position is not set here, so
// demo_buffer_rewind or one of the length routines has to run before the buffer is used.
void demo_buffer_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t buffer = arg_word(rdram, ctx, 0), addr = arg_word(rdram, ctx, 1);
    store_u32(rdram, buffer + kBufBase, addr);
    store_u32(rdram, buffer + kBufEnd, addr);
    store_u32(rdram, buffer + kBufLimit, addr + arg_word(rdram, ctx, 2));
}

void demo_buffer_rewind(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t buffer = arg_word(rdram, ctx, 0);
    // This position is on the length word itself. Recording and playback each move it on by 4
    // bytes before any coded byte is handled.
    store_u32(rdram, buffer + kBufPos, load_u32(rdram, buffer + kBufBase));
}

void demo_buffer_skip_length(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t buffer = arg_word(rdram, ctx, 0);
    store_u32(rdram, buffer + kBufPos, load_u32(rdram, buffer + kBufBase) + kLengthBytes);
}

void demo_buffer_store_length(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t buffer = arg_word(rdram, ctx, 0);
    const uint32_t base = load_u32(rdram, buffer + kBufBase);
    // The length includes its own word: 100 coded bytes are stored as 104, and an empty recording
    // as 4. demo_buffer_load_length relies on this.
    const uint32_t length = load_u32(rdram, buffer + kBufPos) - base;
    store_u32(rdram, base, length);
    set_arg(rdram, ctx, 0, kLengthText);
    set_arg(rdram, ctx, 1, length);
    shell::debug_print(rdram, ctx);
}

// The length comes from a saved recording: one below the length word's own size or beyond the buffer's
// capacity makes the recording empty instead of letting playback read past the buffer.
void demo_buffer_load_length(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t buffer = arg_word(rdram, ctx, 0);
    const uint32_t base = load_u32(rdram, buffer + kBufBase);
    const uint32_t length = load_u32(rdram, base);
    // Capacity is counted from the base, as the length is, so the two can be compared directly.
    const uint32_t capacity = load_u32(rdram, buffer + kBufLimit) - base;
    store_u32(rdram, buffer + kBufPos, base + kLengthBytes);
    const bool usable = length >= kLengthBytes && length <= capacity;
    // With a capacity of 0x1000, a length of 3 or 0x1001 puts the end at base + 4, which equals
    // the position just set, so there is nothing to read.
    store_u32(rdram, buffer + kBufEnd, base + (usable ? length : kLengthBytes));
}

// The record's kPadMask must be filled in beforehand, since only the pads in it get their coders
// attached to the buffer. All four arguments are read first because the set_arg calls below
// replace them.
void demo_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0), addr = arg_word(rdram, ctx, 1);
    const uint32_t size = arg_word(rdram, ctx, 2), option = arg_word(rdram, ctx, 3);
    set_arg(rdram, ctx, 0, record + kBuffer);
    set_arg(rdram, ctx, 1, addr);
    set_arg(rdram, ctx, 2, size);
    demo_buffer_init(rdram, ctx);
    for (uint32_t pad = 0; pad < kPads; pad++) {
        if (has_pad(rdram, record, kPadMask, pad)) call_game_u32(rdram, ctx, demo_coder_pair_attach, pair_of(record, pad), record + kBuffer);
    }
    store_u32(rdram, record + kOption, option);
}

// Puts the position, the coders and the frame count back to the start but leaves the buffer's
// contents alone, so it serves recording and playback alike.
void demo_rewind(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    set_arg(rdram, ctx, 0, record + kBuffer);
    demo_buffer_rewind(rdram, ctx);
    for_each_recorded_pair(rdram, ctx, record, demo_coder_pair_reset);
    store_u32(rdram, record + kFrames, 0);
}

void demo_start_recording(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    // demo_rewind takes the record from argument 0, where the caller put it, and then overwrites
    // that argument; hence the copy in `record`. Skipping the length word has to follow, as the
    // rewind puts the position back on it.
    demo_rewind(rdram, ctx);
    set_arg(rdram, ctx, 0, record + kBuffer);
    demo_buffer_skip_length(rdram, ctx);
    store_u32(rdram, kDemoMode, 1);
}

void demo_stop_recording(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    // The flush must come before the length is stored, because the length is taken from the buffer
    // position and the flush still puts bytes into the streams.
    demo_flush(rdram, ctx);
    set_arg(rdram, ctx, 0, record + kBuffer);
    demo_buffer_store_length(rdram, ctx);
    store_u32(rdram, kDemoMode, 0);
}

void demo_start_playback(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    demo_rewind(rdram, ctx);
    set_arg(rdram, ctx, 0, record + kBuffer);
    // Runs after the rewind, which would otherwise move the position back onto the length word.
    demo_buffer_load_length(rdram, ctx);
    for (uint32_t w = 0; w < 4; w++) store_u32(rdram, kPlaybackWords + 4 * w, 0);
    store_u32(rdram, kDemoMode, 2);
}

void demo_stop_playback(uint8_t* rdram, CpuContext*) { store_u32(rdram, kDemoMode, 0); }

namespace {
// Pairs each game address with the routine that stands for it; the rows are in ascending address
// order.
const GameFunction kDemoRecordFunctions[] = {
    {0x800036F0, demo_rle_put},
    {0x80003894, demo_rle_get},
    {0x8000393C, demo_close_run},
    {0x80003958, demo_close_coder_pair},
    {0x80003988, demo_flush},
    {0x80003A5C, demo_coder_attach},
    {0x80003A68, demo_coder_pair_attach},
    {0x80003AA4, demo_buffer_init},
    {0x80003ABC, demo_init},
    {0x80003B5C, demo_coder_reset},
    {0x80003B70, demo_coder_pair_reset},
    {0x80003BA0, demo_buffer_rewind},
    {0x80003BB0, demo_rewind},
    {0x80003C38, demo_encode_pad},
    {0x80003CD4, demo_decode_pad},
    {0x80003DA4, demo_record_frame},
    {0x80003E74, demo_play_frame},
    {0x80003F84, demo_buffer_skip_length},
    {0x80003F98, demo_buffer_store_length},
    {0x80003FDC, demo_buffer_load_length},
    {0x80003FFC, demo_start_recording},
    {0x80004038, demo_stop_recording},
    {0x80004070, demo_start_playback},
    {0x800040CC, demo_stop_playback},
};
}  // namespace

FunctionList demo_record_functions() { return kDemoRecordFunctions; }

}  // namespace zrv::game
