// A demo recording as it arrives from the pak or the cartridge: any bytes, played back frame by frame
// for both pads until the decoder reports the end.
#include <algorithm>

#include "common/cpu_context.h"
#include "common/game_memory.h"
#include "fuzz/fuzz_targets.h"
#include "game/kernel/demo_record.h"
#include "game/kernel/input_records.h"

namespace zrv::fuzz {

namespace {

constexpr uint32_t kRecord = 0x80300000u;
constexpr uint32_t kPads = 0x80300400u;
constexpr uint32_t kData = 0x80310000u;
constexpr int kMaxFrames = 20000;

void call2(uint8_t* rdram, recomp::CpuContext* ctx, void (*fn)(uint8_t*, recomp::CpuContext*), uint32_t a0, uint32_t a1) {
    recomp::reset_context(ctx);
    ctx->r29 = recomp::sign_extend(kStackTop);
    ctx->r4 = recomp::sign_extend(a0);
    ctx->r5 = recomp::sign_extend(a1);
    fn(rdram, ctx);
}

}  // namespace

int demo_recording_input(const uint8_t* data, size_t size) {
    using namespace game::demo;
    uint8_t* rdram = fuzz_game_memory();
    recomp::CpuContext ctx{};
    for (uint32_t i = 0; i < kRecordBytes; i += 4) recomp::store_u32(rdram, kRecord + i, 0);
    for (uint32_t i = 0; i < 2 * game::pad_record::kBytes; i += 4) recomp::store_u32(rdram, kPads + i, 0);
    const uint8_t masks = size > 0 ? data[0] : 3;
    const size_t n = size > 0 ? size - 1 : 0;
    for (size_t i = 0; i < n; i++) recomp::store_u8(rdram, kData + static_cast<uint32_t>(i), data[i + 1]);

    // The record as playback finds it: the recording loaded into its buffer, both coder pairs
    // attached to that buffer and reset, the position after the length word.
    const uint32_t buffer = kRecord + kBuffer;
    recomp::store_u32(rdram, buffer + kBufBase, kData);
    recomp::store_u32(rdram, buffer + kBufPos, kData + std::min<uint32_t>(kLengthBytes, static_cast<uint32_t>(n)));
    recomp::store_u32(rdram, buffer + kBufEnd, kData + static_cast<uint32_t>(n));
    recomp::store_u32(rdram, buffer + kBufLimit, kData + static_cast<uint32_t>(n));
    recomp::store_u32(rdram, kRecord + kPadMask, masks & 3);
    recomp::store_u32(rdram, kRecord + kPresentMask, (masks >> 2) & 3);
    for (uint32_t pad = 0; pad < 2; pad++) {
        call2(rdram, &ctx, game::demo_coder_pair_attach, kRecord + kPairBytes * pad, buffer);
        call2(rdram, &ctx, game::demo_coder_pair_reset, kRecord + kPairBytes * pad, 0);
    }
    for (int frame = 0; frame < kMaxFrames; frame++) {
        call2(rdram, &ctx, game::demo_play_frame, kRecord, kPads);
        require(static_cast<uint32_t>(ctx.r29) == kStackTop, "playback moved the stack");
        const uint32_t pos = recomp::load_u32(rdram, buffer + kBufPos);
        require(pos <= kData + n || pos <= kData + kLengthBytes, "playback read past the recording");
        if (static_cast<int32_t>(ctx.r2) == 0 || (masks & 3) == 0) break;
    }
    return 0;
}

}  // namespace zrv::fuzz
