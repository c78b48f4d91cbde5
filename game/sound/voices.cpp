/*
 * Turns requests to start a voice or change its pitch or volume into writes to the voice's pending
 * half, with flag bits telling which kind of change was made. The idle test reads the active half
 * instead. A sample's record has to be filled by sample_header_load before a voice starts on it,
 * because the start copies the data address and length from there. Effect volumes pass through one
 * scaling by sfx_volume at the time of the request.
 */
#include "game/sound/voices.h"

#include "game/call_args.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_os_calls.h"
#include "shell/os_overrides.h"

namespace zrv::game {

using namespace sound_layout;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_u16;
using recomp::store_u32;

namespace {

uint32_t voice_arg(const uint8_t* rdram, const CpuContext* ctx, unsigned n) { return arg_word(rdram, ctx, n) & 0xFFFF; }

// A volume scaled by sfx_volume: 32-bit product, arithmetic shift, the low 16 bits kept.
uint16_t scaled_volume(const uint8_t* rdram, uint32_t volume) {
    // At sfx_volume 32 a volume is unchanged (0x4000 x 32 >> 5 = 0x4000), and at 16 it is halved
    // to 0x2000.
    const int32_t product = static_cast<int32_t>(load_u32(rdram, kSfxVolume) * volume);
    return static_cast<uint16_t>(product >> 5);
}

// Everything a start writes except the rate, the volumes and the loop flag.
void start_pending(uint8_t* rdram, uint32_t pending, uint32_t record) {
    // Position and fraction go back to 0 so that a reused voice begins at the start of the sample.
    store_u32(rdram, pending + voice::kSample, record);
    store_u32(rdram, pending + voice::kPosition, 0);
    store_u16(rdram, pending + voice::kFraction, 0);
    store_u32(rdram, pending + voice::kData, load_u32(rdram, record + sample::kData));
    store_u32(rdram, pending + voice::kUnused18, 0);
    store_u16(rdram, pending + voice::kUnused20, 0);
    store_u32(rdram, pending + voice::kLength, load_u32(rdram, record + sample::kLength));
}

// Adds to the bits already there, so a pitch change made right after a start does not cancel the
// start.
void set_flags(uint8_t* rdram, uint32_t pending, uint16_t bits) {
    store_u16(rdram, pending + voice::kFlags, static_cast<uint16_t>(load_u16(rdram, pending + voice::kFlags) | bits));
}

}  // namespace

// The sample data stays in the cartridge and only its address is recorded. The first word at the
// ROM address is the length, read directly; the header after it comes by DMA, whose queue is then
// received from before returning.
void sample_header_load(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = sample_record(arg_word(rdram, ctx, 0) & 0xFFFF);
    const uint32_t rom = arg_word(rdram, ctx, 1);
    const uint32_t outgoing = outgoing_area_size(4);
    GameStackFrame frame(ctx, outgoing + 8);
    const uint32_t length_word = frame.at(outgoing);
    call_game(rdram, ctx, shell::osPiReadIo_recomp, rom, length_word);
    store_u32(rdram, record + sample::kData, rom + kCartSampleDataOffset);
    store_u32(rdram, record + sample::kLength, load_u32(rdram, length_word));
    start_pi_dma(rdram, ctx, rom_dma::kRequestRing, 1, rom + 4, record + sample::kHeader, sample::kHeaderBytes,
                 rom_dma::kPiDmaQueue);
    sound_receive(rdram, ctx, rom_dma::kPiDmaQueue, 0);
}

void voice_start(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pending = voice_pending(voice_arg(rdram, ctx, 0));
    start_pending(rdram, pending, sample_record(voice_arg(rdram, ctx, 1)));
    store_u32(rdram, pending + voice::kRate, 0x10000);
    const uint16_t volume = scaled_volume(rdram, 0x4000);
    store_u16(rdram, pending + voice::kVolumeLeft, volume);
    store_u16(rdram, pending + voice::kVolumeRight, volume);
    store_u32(rdram, pending + voice::kLoop, arg_word(rdram, ctx, 2));
    // Stored rather than added: the start has written rate and volumes itself, so earlier change
    // bits are replaced.
    store_u16(rdram, pending + voice::kFlags, voice::kFlagStart);
}

// Leaves the loop word alone, so the pending half keeps its earlier value. The right volume is the
// fifth argument, taken from the stack.
void voice_start_rate_volume(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pending = voice_pending(voice_arg(rdram, ctx, 0));
    start_pending(rdram, pending, sample_record(voice_arg(rdram, ctx, 1)));
    store_u32(rdram, pending + voice::kRate, arg_word(rdram, ctx, 2));
    store_u16(rdram, pending + voice::kVolumeLeft, scaled_volume(rdram, arg_word(rdram, ctx, 3)));
    store_u16(rdram, pending + voice::kVolumeRight, scaled_volume(rdram, arg_word(rdram, ctx, 4) & 0xFFFF));
    store_u16(rdram, pending + voice::kFlags, voice::kFlagStart);
}

// A start still waiting in the pending half does not count: until the active rate is nonzero, the
// answer remains 1.
void voice_is_idle(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t active = voice_active(voice_arg(rdram, ctx, 0));
    return_u32_sign_extended(ctx, load_u32(rdram, active + voice::kRate) == 0 ? 1 : 0);
}

void voice_set_pitch(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pending = voice_pending(voice_arg(rdram, ctx, 0));
    store_u32(rdram, pending + voice::kRate, arg_word(rdram, ctx, 1));
    set_flags(rdram, pending, voice::kFlagRate);
}

void voice_set_volume(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pending = voice_pending(voice_arg(rdram, ctx, 0));
    store_u16(rdram, pending + voice::kVolumeLeft, scaled_volume(rdram, arg_word(rdram, ctx, 1)));
    store_u16(rdram, pending + voice::kVolumeRight, scaled_volume(rdram, arg_word(rdram, ctx, 2)));
    set_flags(rdram, pending, voice::kFlagVolume);
}

// Covers both halves of every voice but skips kStartWord, which keeps its value. The zeroed active
// rates make voice_is_idle report 1.
void voices_clear(uint8_t* rdram, CpuContext*) {
    for (uint32_t h = 0; h < 2 * kVoiceCount; h++) {
        const uint32_t half = voice_half(h);
        for (uint32_t offset = 0; offset < kVoiceStateBytes; offset += 4) {
            if (offset != voice::kStartWord) store_u32(rdram, half + offset, 0);
        }
    }
}

// The console routine masks its source and destination to 13 bits, addresses that no game memory
// backs here; nothing in the game calls it, so it leaves memory alone.
void stereo_from_mono_copy(uint8_t*, CpuContext*) {}

namespace {
const GameFunction kVoiceFunctions[] = {
    {0x800427B8, sample_header_load},
    {0x80042880, voice_start},
    {0x80042934, voice_start_rate_volume},
    {0x80042A00, voice_is_idle},
    {0x80042A44, voice_set_pitch},
    {0x80042A8C, voice_set_volume},
    {0x80042B10, voices_clear},
    {0x80042C00, stereo_from_mono_copy},
};
}  // namespace

FunctionList voice_functions() { return kVoiceFunctions; }

}  // namespace zrv::game
