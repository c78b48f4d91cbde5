// The processor-side decoder and resamplers, called through their registers.
#include <gtest/gtest.h>

#include <vector>

#include "game/sound/dsp_routines.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using recomp::load_s16;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;

namespace {

constexpr uint32_t kFrames = 0x80100000;
constexpr uint32_t kOut = 0x80110000;
constexpr uint32_t kState = 0x80120000;
constexpr uint32_t kTable = 0x80130000;
constexpr uint32_t kSegment = 0x803;  // the source segment at 0x80300000; the second voice's at 0x80400000

class DspRoutines : public ::testing::Test {
protected:
    zrv::test::GameMemory memory;
    uint8_t* rdram = memory.rdram();

    // n counts 16-bit values, not frames. A stereo frame takes two of them, left then right, so
    // three frames need out(6).
    std::vector<int16_t> out(uint32_t n) const {
        std::vector<int16_t> v(n);
        for (uint32_t i = 0; i < n; i++) v[i] = load_s16(rdram, kOut + 2 * i);
        return v;
    }
    // One 9-byte frame with scale e and predictor index p, then the 16 codes.
    void put_frame(uint32_t at, uint8_t e, uint8_t p, const int8_t (&codes)[16]) {
        // Scale goes in the high four bits and predictor in the low four: e = 2, p = 1 gives 0x21.
        store_u8(rdram, at, static_cast<uint8_t>(e << 4 | p));
        for (int i = 0; i < 8; i++) {
            // Two codes share a byte, the earlier one in the high half. The & 15 keeps just the
            // low four bits of a negative code, so 1, -1 packs to 0x1F and 7, -8 to 0x78.
            store_u8(rdram, at + 1 + i, static_cast<uint8_t>((codes[2 * i] & 15) << 4 | (codes[2 * i + 1] & 15)));
        }
    }
    // The rate is 16.16 fixed point and the position counts bytes, not samples: 0x20000 moves one
    // 16-bit sample per output frame, 0x10000 half of one. The word after the position is cleared
    // so the cursor starts on a whole byte.
    void voice(uint32_t fields, uint32_t position, uint32_t rate, uint16_t left, uint16_t right) {
        store_u32(rdram, fields + dsp_voice::kPosition, position);
        store_u32(rdram, fields + dsp_voice::kPosition + 4, 0);
        store_u32(rdram, fields + dsp_voice::kRate, rate);
        store_u16(rdram, fields + dsp_voice::kVolumeLeft, left);
        store_u16(rdram, fields + dsp_voice::kVolumeRight, right);
    }
    void source(uint32_t segment, std::initializer_list<int16_t> samples) {
        uint32_t a = segment << 20;
        for (int16_t s : samples) store_s16(rdram, (a += 2) - 2, s);
    }
    // The two-voice mixers are handed no second segment, so their second source has to lie in the
    // segment right after kSegment.
    void run(recomp::recomp_func_t* fn, uint32_t values) { Call(rdram).arg(kState).arg(kSegment).arg(kOut).arg(values).run(fn); }
};

const int8_t kCodes[16] = {1, -1, 7, -8, 0, 3, -3, 2, -2, 5, -5, 6, -6, 4, -4, 1};

}  // namespace

TEST_F(DspRoutines, AdpcmDecodesCodesThroughThePredictor) {
    // Predictor 0 = (0, 0), predictor 1 = (0, 2048).
    store_s16(rdram, kTable + 6, 2048);
    put_frame(kFrames, 0, 0, kCodes);
    put_frame(kFrames + 9, 2, 1, kCodes);
    recomp::store_s16(rdram, kState + adpcm_state::kFrameCount, 2);
    Call(rdram).arg(kFrames).arg(kOut).arg(kState).arg(kTable).run(adpcm_decode_frames);
    const std::vector<int16_t> got = out(32);
    // The second frame predicts from the last sample of the first, so history must carry across
    // the frame boundary: 1 + 1 x 4 = 5, then 5 - 4 = 1, then 1 + 28 = 29.
    int32_t previous = kCodes[15];
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(got[i], kCodes[i]) << i;                // scale 0, no prediction: the codes
        EXPECT_EQ(got[16 + i], previous + kCodes[i] * 4) << i;  // c1 = 2,048: previous + d x 2^e
        previous = got[16 + i];
    }
    EXPECT_EQ(load_s16(rdram, kState + adpcm_state::kNewer), got[31]);
    EXPECT_EQ(load_s16(rdram, kState + adpcm_state::kOlder), got[30]);
    // The count is read but not used up, so it has to be set to 0 explicitly below.
    EXPECT_EQ(load_s16(rdram, kState + adpcm_state::kFrameCount), 2);

    // A count of 0 decodes nothing.
    store_s16(rdram, kOut, 999);
    recomp::store_s16(rdram, kState + adpcm_state::kFrameCount, 0);
    Call(rdram).arg(kFrames).arg(kOut).arg(kState).arg(kTable).run(adpcm_decode_frames);
    EXPECT_EQ(load_s16(rdram, kOut), 999);
}

TEST_F(DspRoutines, ResamplersStepByTheRateAndMixTheirWay) {
    source(kSegment, {100, 200, 300, 400, 500, 600});
    struct Case {
        const char* name;
        uint32_t rate;
        recomp::recomp_func_t* fn;
        std::vector<int16_t> want;  // left, right of each frame
    };
    // Nearest at 1.0 visits bytes 1, 2 and 3, which lie in samples 0, 1 and 1: 100, 200, 200
    // before halving. Linear at 1.0 visits samples 0.5, 1 and 1.5, giving 150, 200 and 250; a left
    // volume of 0xFFFF is just under one, hence 149, 199 and 249.
    const Case cases[] = {
        // Nearest: the cursor advances before each read; the value is halved into both sides.
        {"nearest 2.0", 0x20000, resample_mono_nearest, {100, 100, 150, 150, 200, 200}},
        {"nearest 1.0", 0x10000, resample_mono_nearest, {50, 50, 100, 100, 100, 100}},
        // Linear at half a sample per frame, full left volume, half right.
        {"linear 1.0", 0x10000, resample_mono_linear, {149, 75, 199, 100, 249, 125}},
    };
    for (const Case& c : cases) {
        // The run writes its advanced position back, so each case needs a fresh voice. The unequal
        // volumes show that the nearest resampler ignores them, since its rows expect equal sides.
        voice(kState, 0, c.rate, 0xFFFF, 0x8000);
        run(c.fn, 6);
        EXPECT_EQ(out(6), c.want) << c.name;
        // The position ends where the cursor ended: three steps of the rate.
        EXPECT_EQ(load_u32(rdram, kState), (3 * c.rate) >> 16) << c.name;
    }

    // Two voices at full scale and full volume: saturation against wrap-around.
    source(kSegment, {32767, 32767, 32767});
    source(kSegment + 1, {32767, 32767, 32767});
    voice(kState, 0, 0x20000, 0xFFFF, 0xFFFF);
    voice(kState + dsp_voice::kSecondVoice, 0, 0x20000, 0xFFFF, 0xFFFF);
    run(mix_two_linear, 2);
    // Each voice contributes 32,766 after its volume, and the sum of 65,532 is clamped instead of
    // wrapping.
    EXPECT_EQ(out(2), (std::vector<int16_t>{32767, 32767}));
    source(kSegment, {-32768, -32768, -32768});
    source(kSegment + 1, {-32768, -32768, -32768});
    voice(kState, 0, 0x20000, 0xFFFF, 0xFFFF);
    voice(kState + dsp_voice::kSecondVoice, 0, 0x20000, 0xFFFF, 0xFFFF);
    run(mix_two_linear, 2);
    EXPECT_EQ(out(2), (std::vector<int16_t>{-32768, -32768}));

    source(kSegment, {32767, 32767, 32767});
    source(kSegment + 1, {32767, 32767, 32767});
    voice(kState, 0, 0x20000, 0xFFFF, 0xFFFF);
    voice(kState + dsp_voice::kSecondVoice, 0, 0x20000, 0xFFFF, 0xFFFF);
    store_s16(rdram, kOut, 100);
    store_s16(rdram, kOut + 2, -100);
    run(mix_two_linear_add, 2);
    // The add variant also counts what the buffer held: 65,632 and 65,432 both clamp to the same
    // limit.
    EXPECT_EQ(out(2), (std::vector<int16_t>{32767, 32767}));
    voice(kState, 0, 0x20000, 0xFFFF, 0xFFFF);
    voice(kState + dsp_voice::kSecondVoice, 0, 0x20000, 0xFFFF, 0xFFFF);
    // The previous mix overwrote both values, so they are set again before the variant that wraps.
    store_s16(rdram, kOut, 100);
    store_s16(rdram, kOut + 2, -100);
    run(mix_two_nearest_add, 2);
    // 100 + 32,766 + 32,766 and -100 + 32,766 + 32,766, modulo 65,536.
    EXPECT_EQ(out(2), (std::vector<int16_t>{static_cast<int16_t>(65632 - 65536), static_cast<int16_t>(65432 - 65536)}));

    EXPECT_EQ(Call(rdram).run(dsp_limit_a).v0(), 8191u);
    // A named Call keeps its context after the run, which is needed to read r8 as well as v0.
    Call limit_b(rdram);
    limit_b.run(dsp_limit_b);
    EXPECT_EQ(limit_b.v0(), 8191u);
    EXPECT_EQ(limit_b.ctx.r8, 24);
}
