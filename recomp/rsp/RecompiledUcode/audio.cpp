// The audio commands of the main list: the voice's codebook and decoder state, VADPCM decoding,
// resampling with linear interpolation into the stereo mix buffer, and the save of the decoder state.
// They share DMEM with the vertex work and run between graphics commands. The arithmetic is the
// vector unit's: products summed in the 48-bit accumulator, results read out clamped to 16 bits.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "recomp/rsp/RecompiledUcode/ucode_vector.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_state.h"

namespace zrv::rsp {

namespace {

using namespace vu;

RspState& s = rsp_state;

constexpr uint32_t kHistory = 0x000;      // the last two decoded samples (older first), then 4 bytes more
constexpr uint32_t kStateRecordBytes = 8;
constexpr uint32_t kStateAddress = 0x008;  // game address of the voice's state record
constexpr uint32_t kMixAddress = 0x010;    // DMEM address of the mix buffer (stored by command 0x06)
constexpr uint32_t kDecoded = 0x030;
constexpr uint32_t kCompressed = 0x430;
constexpr uint32_t kCodebook = 0x630;
constexpr uint32_t kCodebookBytes = 128;
constexpr uint32_t kPredictorBytes = 32;
constexpr uint32_t kGains = 0x904;            // left in the high halfword, right in the low one
constexpr uint32_t kFrameConstants = 0x920;   // the resampler's per-lane constants; frames 0..3
constexpr uint32_t kMixBuffer = 0xC20;
constexpr uint32_t kMixBufferBytes = 512;

constexpr uint32_t kFrameBytes = 9;            // a header byte, then 16 four-bit samples
constexpr uint32_t kSamplesPerFrame = 16;
constexpr uint32_t kDecodedFrameBytes = 2 * kSamplesPerFrame;
constexpr uint32_t kInputSlack = 16;           // read past the count: the first frame may start 15 bytes in
constexpr uint32_t kFramesPerStep = 4;
constexpr uint32_t kStepBytes = 16;            // four stereo frames

// Register plan, clear of v0 (zero), v30 and v31 that the geometry keeps.
constexpr int kHist = 1;       // lane 0: p2, lane 1: p1
constexpr int kRowA = 2;       // the predictor's coefficients of p2
constexpr int kRowB = 3;       // ... of p1
constexpr int kScaled = 4;     // e[0..7]
constexpr int kNibbles = 5;
constexpr int kScale = 6;
constexpr int kAccHigh = 7;
constexpr int kAccMid = 8;
constexpr int kShift = 9;      // 32 in every lane: turns a read of sum << 16 into sum >> 11
constexpr int kOut = 10;
constexpr int kTaps = 11;      // v11..v18: the coefficients each e[j] contributes to lanes j..7
constexpr int kOne = 19;

void fill(int vr, int16_t value) {
    for (int i = 0; i < 8; i++) s.v[vr][i] = value;
}

int16_t sample_at(uint32_t addr) { return static_cast<int16_t>(dmem_u16(addr)); }

int16_t signed_nibble(uint32_t byte, bool high) {
    const int32_t n = static_cast<int32_t>(high ? byte >> 4 : byte & 0xF);
    return static_cast<int16_t>(n >= 8 ? n - 16 : n);
}

// e[j] = nibble x 2^scale in a 16-bit lane. Scales above 12 saturate it; the encoder never writes them.
void scale_nibbles(uint32_t scale) {
    if (scale == 15) {
        fill(kScale, 0x4000);
        vmudh(s, kScaled, kNibbles, kScale, 0);
        vmadh(s, kScaled, kNibbles, kScale, 0);
    } else {
        fill(kScale, static_cast<int16_t>(1 << scale));
        vmudh(s, kScaled, kNibbles, kScale, 0);
    }
}

// Eight samples: sum(i) = a[i] p2 + b[i] p1 + sum over j < i of b[i-1-j] e[j] + 2048 e[i], and
// sample i = sum(i) >> 11 saturated. The accumulator holds sum << 16 (exact while |sum| < 2^31);
// its middle and high parts, multiplied by 32, give sum << 5, whose clamped read-out is the sample.
void decode_half_frame(uint32_t input, uint32_t output, uint32_t scale) {
    for (uint32_t j = 0; j < 8; j++) {
        const uint32_t byte = dmem_u8(input + j / 2);
        s.v[kNibbles][j] = signed_nibble(byte, j % 2 == 0);
    }
    scale_nibbles(scale);
    vmudh(s, kOut, kRowA, kHist, elem(0));
    vmadh(s, kOut, kRowB, kHist, elem(1));
    for (int j = 0; j < 8; j++) vmadh(s, kOut, kTaps + j, kScaled, elem(j));
    vsar(s, kAccHigh, 8);
    vsar(s, kAccMid, 9);
    vmudn(s, kOut, kAccMid, kShift, 0);
    vmadh(s, kOut, kAccHigh, kShift, 0);
    for (uint32_t i = 0; i < 8; i++) dmem_set_u16(output + 2 * i, static_cast<uint16_t>(s.v[kOut][i]));
    s.v[kHist][0] = s.v[kOut][6];
    s.v[kHist][1] = s.v[kOut][7];
}

void load_predictor(uint32_t index) {
    const uint32_t at = kCodebook + kPredictorBytes * index;
    for (uint32_t i = 0; i < 8; i++) {
        s.v[kRowA][i] = sample_at(at + 2 * i);
        s.v[kRowB][i] = sample_at(at + 16 + 2 * i);
    }
    // Tap j feeds e[j] into lane j with weight 2048 and into each later lane i with b[i - 1 - j].
    for (int j = 0; j < 8; j++) {
        for (int i = 0; i < 8; i++) {
            int16_t tap = 0;
            if (i == j) tap = 2048;
            else if (i > j) tap = s.v[kRowB][i - 1 - j];
            s.v[kTaps + j][i] = tap;
        }
    }
}

std::atomic<bool> partial_frame_told{false};

// The console's loop ran until the count reached exactly zero, so a count that is not whole frames
// walked DMEM forever; whole frames are decoded and the rest is left.
uint32_t whole_frames(uint32_t count) {
    const uint32_t left = count % kFrameBytes;
    if (left != 0 && !partial_frame_told.exchange(true)) {
        std::printf("[rsp] decodificacao de audio: %u bytes nao formam quadros inteiros de 9; %u ignorados\n", count,
                    left);
        std::fflush(stdout);
    }
    return count / kFrameBytes;
}

void decode_frames() {
    const uint32_t count = s.r[28] & 0xFFF;
    const uint32_t frames = whole_frames(count);
    uint32_t input = kCompressed + ((s.r[28] >> 12) & 0xF);
    uint32_t output = kDecoded;
    s.v[kHist][0] = sample_at(kHistory);
    s.v[kHist][1] = sample_at(kHistory + 2);
    fill(kShift, 32);
    for (uint32_t f = 0; f < frames; f++) {
        const uint32_t header = dmem_u8(input);
        load_predictor(header & 0xF);
        for (uint32_t half = 0; half < 2; half++) decode_half_frame(input + 1 + 4 * half, output + 16 * half, header >> 4);
        input += kFrameBytes;
        output += kDecodedFrameBytes;
    }
}

// 8.16 positions of the four frames of a step; their frame constants C come from DMEM 0x920.
uint32_t frame_constant(uint32_t k) { return dmem_u16(kFrameConstants + 2 * k); }

// One step: per stereo frame k (lanes 2k and 2k + 1) the interpolated sample, times the lane's gain,
// added with saturation to the mix buffer. value = (s0 (65536 - f) + s1 f) >> 16, summed in the
// accumulator as s1 f + s0 (65535 - f) + s0, which is s0 + ((s1 - s0) f >> 16) without a 17-bit difference.
void mix_step(const uint32_t (&position)[kFramesPerStep], uint32_t mix, uint16_t left_gain, uint16_t right_gain) {
    constexpr int kS0 = 1, kS1 = 2, kFrac = 3, kInvFrac = 4, kValue = 5, kGain = 6, kScaledValue = 7, kMix = 8;
    fill(kOne, 1);
    for (uint32_t lane = 0; lane < 8; lane++) {
        const uint32_t p = position[lane / 2];
        const uint32_t at = kDecoded + 2 * (p >> 16);
        s.v[kS0][lane] = sample_at(at);
        s.v[kS1][lane] = sample_at(at + 2);
        s.v[kFrac][lane] = static_cast<int16_t>(p & 0xFFFF);
        s.v[kGain][lane] = static_cast<int16_t>(lane % 2 == 0 ? left_gain : right_gain);
        s.v[kMix][lane] = sample_at(mix + 2 * lane);
    }
    vnor(s, kInvFrac, kFrac, kFrac, 0);
    vmudm(s, kValue, kS1, kFrac, 0);
    vmadm(s, kValue, kS0, kInvFrac, 0);
    vmadm(s, kValue, kS0, kOne, 0);
    vmudm(s, kScaledValue, kValue, kGain, 0);
    vaddc(s, kOut, kVZero, kVZero, 0);  // clears the carries VADD would add
    vadd(s, kMix, kMix, kScaledValue, 0);
    for (uint32_t lane = 0; lane < 8; lane++) dmem_set_u16(mix + 2 * lane, static_cast<uint16_t>(s.v[kMix][lane]));
}

}  // namespace

uint32_t ucode_audio_clear_mix(uint8_t*, uint32_t) {
    for (uint32_t a = 0; a < kMixBufferBytes; a++) dmem_set_u8(kMixBuffer + a, 0);
    return UCODE_JUMP(s.r[26]);
}

// The console waits for each DMA at the next step; here every DMA is complete when it returns.
uint32_t ucode_audio_load_codebook(uint8_t* rdram, uint32_t routine) {
    switch (routine) {
    case kLoadCodebook:
        rsp_dma(rdram, 0, kCodebook, s.r[28], kCodebookBytes - 1);
        return kLoadCodebookStep1;
    case kLoadCodebookStep1:
        rsp_dma(rdram, 0, kHistory, s.r[27], kStateRecordBytes - 1);
        return kLoadCodebookStep2;
    case kLoadCodebookStep2:
        dmem_set_u32(kStateAddress, s.r[27]);
        return kLoadCodebookStep3;
    default:
        return UCODE_JUMP(s.r[26]);
    }
}

uint32_t ucode_audio_decode(uint8_t* rdram, uint32_t routine) {
    switch (routine) {
    case kAudioDecode:
        rsp_dma(rdram, 0, kCompressed, s.r[27], (s.r[28] & 0xFFF) + kInputSlack - 1);
        return kAudioDecodeStep1;
    case kAudioDecodeStep1:
        decode_frames();
        return kAudioDecodeStep2;
    default:
        // No frame decoded leaves the history as it was.
        if ((s.r[28] & 0xFFF) >= kFrameBytes) {
            const uint32_t last = kDecoded + kDecodedFrameBytes * ((s.r[28] & 0xFFF) / kFrameBytes);
            dmem_set_u32(kHistory, dmem_u32(last - 4));
        }
        return UCODE_JUMP(s.r[26]);
    }
}

uint32_t ucode_audio_save_state(uint8_t* rdram, uint32_t) {
    dmem_set_u32(kHistory, dmem_u32(s.r[28] & 0xFFF));
    rsp_dma(rdram, 1, kHistory, s.r[27], kStateRecordBytes - 1);
    return kWaitDmaNext2;
}

// Four output frames per step, at least one step. The first step reads at start + (C - 1) x pitch,
// each later one at the previous fourth frame's position + C x pitch. The mix address is left as it
// is, so every voice mixes into the same region.
uint32_t ucode_audio_resample_mix(uint8_t*, uint32_t) {
    const uint32_t pitch = s.r[28] & 0xFFFFFF;
    const uint32_t count = s.r[27] >> 24;
    const uint32_t gains = dmem_u32(kGains);
    const uint16_t left_gain = static_cast<uint16_t>(gains >> 16);
    const uint16_t right_gain = static_cast<uint16_t>(gains);
    uint32_t mix = dmem_u32(kMixAddress) & kDmemMask;
    uint32_t steps = (count + kFramesPerStep - 1) / kFramesPerStep;
    if (steps == 0) steps = 1;
    uint32_t position[kFramesPerStep];
    for (uint32_t k = 0; k < kFramesPerStep; k++) position[k] = (s.r[27] & 0xFFFFFF) + (frame_constant(k) - 1) * pitch;
    for (uint32_t step = 0; step < steps; step++) {
        if (step != 0) {
            const uint32_t last = position[kFramesPerStep - 1];
            for (uint32_t k = 0; k < kFramesPerStep; k++) position[k] = last + frame_constant(k) * pitch;
        }
        mix_step(position, mix, left_gain, right_gain);
        mix = (mix + kStepBytes) & kDmemMask;
    }
    return UCODE_JUMP(s.r[26]);
}

}  // namespace zrv::rsp
