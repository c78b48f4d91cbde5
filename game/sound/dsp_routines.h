#pragma once
// The driver's processor-side signal routines: a 4-bit ADPCM decoder for 9-byte frames of 16 samples
// and resampling and mixing loops for 16-bit stereo output. No game code calls them directly; they are
// reachable at their game addresses, with their register interfaces.
#include "game/abi.h"

namespace zrv::game {

// AdpcmDecodeState fields.
namespace adpcm_state {
constexpr uint32_t kFrameCount = 0x1A;  // s16
constexpr uint32_t kOlder = 0x1C;       // s16
constexpr uint32_t kNewer = 0x1E;       // s16
}  // namespace adpcm_state

// DspVoiceState fields: one voice at +0x00, the second of the two-voice routines at +0x68.
namespace dsp_voice {
constexpr uint32_t kPosition = 0x00;  // u32 integer part, then u32 fraction
constexpr uint32_t kRate = 0x08;      // u32 bytes per output sample, 16.16
constexpr uint32_t kVolumeLeft = 0x14;
constexpr uint32_t kVolumeRight = 0x16;
constexpr uint32_t kSecondVoice = 0x68;
}  // namespace dsp_voice

// a0 first frame, a1 output, a2 AdpcmDecodeState, a3 predictor table.
void adpcm_decode_frames(uint8_t* rdram, CpuContext* ctx);
// a0 DspVoiceState, a1 source segment (address bits 20 up), a2 stereo output, a3 output s16 values.
void resample_mono_nearest(uint8_t* rdram, CpuContext* ctx);
void resample_mono_linear(uint8_t* rdram, CpuContext* ctx);
void mix_two_linear(uint8_t* rdram, CpuContext* ctx);
void mix_two_linear_add(uint8_t* rdram, CpuContext* ctx);
void mix_two_nearest_add(uint8_t* rdram, CpuContext* ctx);
void dsp_limit_a(uint8_t* rdram, CpuContext* ctx);  // v0 8,191
void dsp_limit_b(uint8_t* rdram, CpuContext* ctx);  // v0 8,191, t0 24

}  // namespace zrv::game
