// The frame's audio commands in the main list: for every mix block the pump filled during the
// previous frame, decode, resample and mix each voice into the block's output area in DMEM, then copy
// the block's frames into the output ring.
#include "game/call_args.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"
#include "game/sound/mix_blocks.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_services.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace sound_layout;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr uint32_t kSetParameter = 0x06000000;
constexpr uint32_t kParamMixAddress = 0x0010;  // DMEM address the next resampled frames are mixed at
constexpr uint32_t kParamVolumes = 0x0904;     // left << 16 | right
constexpr uint32_t kParamStartWord = 0x0000;   // the decoder history
constexpr uint32_t kBeginBlock = 0x1E000000;
constexpr uint32_t kSampleHeader = 0x22000000;
constexpr uint32_t kDecode = 0x24000000;
constexpr uint32_t kKeepDecodedOffset = 0x26000000;
constexpr uint32_t kResample = 0x1C000000;
constexpr uint32_t kOutputArea = 0x0C20;  // 128 stereo frames of DMEM

struct CommandWriter {
    uint8_t* rdram;
    uint32_t head;
    void put(uint32_t w0, uint32_t w1) {
        store_u32(rdram, head, w0);
        store_u32(rdram, head + 4, w1);
        head += 8;
    }
};

// Decodes the coded bytes that `frames` output frames at `rate` from `start` read, and keeps the
// decoded-data offset of the next block in the voice's state slot. Returns false when fewer than 32
// samples were needed, which leaves the slot alone.
bool put_decode(CommandWriter& out, uint32_t data, uint32_t start, uint32_t rate, uint32_t frames, uint32_t slot) {
    const uint32_t needed = (start + rate * frames) >> 16;
    const uint32_t blocks = (needed + 16) >> 4;
    out.put(kDecode + ((data & 7) << 12) + ((9 * (blocks & 0xFFF)) & 0xFFF), dl::addr24(data & ~7u));
    const int32_t keep = static_cast<int32_t>(needed & 0xFFE0) - 2;
    if (keep <= 0) return false;
    out.put(kKeepDecodedOffset + ((2 * static_cast<uint32_t>(keep) + 48) & 0xFFE), slot);
    return true;
}

void put_voice(uint8_t* rdram, CpuContext* ctx, CommandWriter& out, uint32_t block, uint32_t v) {
    const uint32_t e = mix_block::voice_entry(block, v);
    const uint32_t p = mix_block::loop_entry(block, v);
    const uint32_t rate = load_u32(rdram, e + mix_voice::kRate);
    const uint32_t start = load_u32(rdram, e + mix_voice::kStart);
    const uint32_t after_end = load_u16(rdram, p + mix_loop::kFramesAfterEnd);
    const uint32_t frames = load_u16(rdram, block + mix_block::kFrames) - after_end;
    const bool started = (load_u32(rdram, e + mix_voice::kFlags) & 1) != 0;
    const uint32_t slot = voice_state_slot(v);

    out.put(kSampleHeader + dl::addr24(load_u32(rdram, e + mix_voice::kSample)), slot);
    out.put(kSetParameter + kParamVolumes, (static_cast<uint32_t>(load_u16(rdram, e + mix_voice::kVolumeLeft)) << 16) |
                                               load_u16(rdram, e + mix_voice::kVolumeRight));
    if (started) out.put(kSetParameter + kParamStartWord, load_u32(rdram, e + mix_voice::kStartWord));
    if (!put_decode(out, load_u32(rdram, e + mix_voice::kData), start, rate, frames, slot) && started) {
        call_game(rdram, ctx, shell::debug_print, kShortDecodeText);
    }
    out.put(kResample + (rate & 0xFFFFFF), (frames << 24) + (start & 0xFFFFFF));

    if (after_end == 0 || (load_u32(rdram, voice_active(v) + voice::kLoop) & 1) == 0) return;
    // The part after the loop point starts a fresh decode behind the frames already mixed.
    const uint32_t loop_start = load_u32(rdram, p + mix_loop::kStart);
    out.put(kSetParameter + kParamStartWord, 0);
    out.put(kSetParameter + kParamMixAddress, kOutputArea + 4 * frames);
    if (!put_decode(out, load_u32(rdram, p + mix_loop::kData), loop_start, rate, after_end, slot)) {
        out.put(kSetParameter + kParamStartWord, 0);
        out.put(kKeepDecodedOffset, slot);
    }
    out.put(kResample + (rate & 0xFFFFFF), (after_end << 24) + (loop_start & 0xFFFFFF));
    out.put(kSetParameter + kParamMixAddress, kOutputArea);
}

// DMEM output area to the ring; a block that runs past the ring's end is split there.
void put_output_copy(CommandWriter& out, uint32_t frames, uint32_t offset) {
    const uint32_t bytes = 4 * frames;
    const auto copy = [&](uint32_t dmem, uint32_t count, uint32_t ring_offset) {
        out.put(dl::kDmaOut + ((count - 1) << 12) + (dmem & 0xFFF), dl::addr24(kAudioWorkArea + ring_offset));
    };
    if (bytes + offset <= kAudioRingBytes) {
        copy(kOutputArea, bytes, offset);
    } else if (offset > kAudioRingBytes - 1) {
        copy(kOutputArea, bytes, offset & (kAudioRingBytes - 1));
    } else {
        const uint32_t first = kAudioRingBytes - offset;
        copy(kOutputArea, first, offset);
        const uint32_t second = bytes + offset - kAudioRingBytes;
        if (second > 0) copy(kOutputArea + first, second, 0);
    }
}

}  // namespace

void audio_cmdlist_build(uint8_t* rdram, CpuContext* ctx) {
    CommandWriter out{rdram, arg_word(rdram, ctx, 0)};
    const uint32_t old = load_u32(rdram, kMixBank);
    mix_bank_clear_next(rdram, ctx);
    store_u32(rdram, kMixBank, old ^ 1);
    const uint32_t count = load_u32(rdram, kMixBlockCount + 4 * old);
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t block = mix_block_at(old, k);
        out.put(kSetParameter + kParamMixAddress, kOutputArea);
        out.put(kBeginBlock, 0);
        for (uint32_t v = 0; v < kVoiceCount; v++) {
            if (load_u32(rdram, mix_block::voice_entry(block, v) + mix_voice::kRate) != 0) put_voice(rdram, ctx, out, block, v);
        }
        put_output_copy(out, load_u16(rdram, block + mix_block::kFrames), load_u16(rdram, block + mix_block::kRingOffset));
        for (uint32_t v = 0; v < kVoiceCount; v++) store_u32(rdram, mix_block::voice_entry(block, v) + mix_voice::kRate, 0);
    }
    return_u32_sign_extended(ctx, out.head);
}

namespace {
const GameFunction kAudioCmdlistFunctions[] = {
    {0x80043274, audio_cmdlist_build},
};
}  // namespace

FunctionList audio_cmdlist_functions() { return kAudioCmdlistFunctions; }

}  // namespace zrv::game
