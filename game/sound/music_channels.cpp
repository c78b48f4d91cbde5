/*
 * Turns channel state into the rate, volumes and start values of a voice record. Portamento and
 * the panning command update the channel arrays first, then push the result to the voice through
 * apply_channel_period or apply_channel_volume. A trigger writes neither rate nor volumes, so
 * those have to come from the two applies. A start offset into a sample without a seek table ends
 * in music_data_error, which does not return.
 */
#include "game/sound/music_channels.h"

#include <string>

#include "game/call_args.h"
#include "game/module_lists.h"
#include "game/sound/music_layout.h"
#include "n64os/src/error_report.h"
#include "n64os/src/threads.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace music_layout;
namespace voice = sound_layout::voice;
namespace sample = sound_layout::sample;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_s8;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s16;
using recomp::store_s8;
using recomp::store_u16;
using recomp::store_u32;

namespace {

// Output frames per second the rates are worked out for (the interface runs at 22,000 Hz).
constexpr int32_t kPeriodClock = 14317456;
constexpr uint32_t kRateDivisor = 10999;

uint32_t channel_arg(const uint8_t* rdram, const CpuContext* ctx) { return arg_word(rdram, ctx, 0); }
uint32_t channel_voice(uint32_t c) { return sound_layout::voice_active(c); }

}  // namespace

void channel_volume_apply(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = channel_arg(rdram, ctx);
    const int32_t volume = arg_s32(rdram, ctx, 1);
    // 32-bit products with arithmetic shifts, as the console computes them.
    const int32_t scaled = static_cast<int32_t>(load_u8(rdram, kSeqGlobalVolume) * static_cast<uint32_t>(volume)) >> 6;
    const int32_t base = static_cast<int32_t>(static_cast<uint32_t>(scaled) * load_u32(rdram, kMusicVolume)) >> 6;
    const uint32_t panning = load_u16(rdram, kChPanning.at(c));
    // The two weights add up to 255, so panning 128 is not quite even: a base of 64 gives left (64
    // * 127 >> 8) << 9 = 31 << 9 = 15,872 and right 32 << 9 = 16,384.
    const int32_t left = (static_cast<int32_t>(static_cast<uint32_t>(base) * (255 - panning)) >> 8) << 9;
    const int32_t right = (static_cast<int32_t>(static_cast<uint32_t>(base) * panning) >> 8) << 9;
    store_u16(rdram, channel_voice(c) + voice::kVolumeLeft, static_cast<uint16_t>(left));
    store_u16(rdram, channel_voice(c) + voice::kVolumeRight, static_cast<uint16_t>(right));
}

void channel_period_apply(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = channel_arg(rdram, ctx);
    const int32_t period = arg_s32(rdram, ctx, 1);
    // A period of 0 (a long slide down wraps to it) has no rate: the voice falls silent.
    uint32_t rate = 0;
    if (period != 0) {
        const int32_t frequency = kPeriodClock / period;
        // A shift of 15 over 10,999 equals a 16.16 ratio over 21,998 frames per second. Period
        // 1,712 gives 14,317,456 / 1,712 = 8,363 and a rate of 24,914, about 0.38 samples per
        // frame. The shift keeps all bits for positive periods from 110 up.
        rate = (static_cast<uint32_t>(frequency) << 15) / kRateDivisor;
    }
    store_u32(rdram, channel_voice(c) + voice::kRate, rate);
}

void channel_voice_trigger(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = channel_arg(rdram, ctx);
    const uint32_t record = sound_layout::sample_record(arg_word(rdram, ctx, 1));
    const uint32_t start = arg_word(rdram, ctx, 2);
    const uint32_t v = channel_voice(c);
    uint32_t history = 0;
    if (start != 0) {
        const uint32_t seek_table = load_u32(rdram, record + sample::kSeekTable);
        if (seek_table == 0) {
            call_game(rdram, ctx, shell::debug_print, kNoSeekTableText);
            call_game(rdram, ctx, shell::debug_print, kSongPositionText, static_cast<uint32_t>(load_u16(rdram, kSeqOrderPos)),
                      static_cast<uint32_t>(load_u16(rdram, kSeqRow)));
            music_data_error(rdram, "deslocamento de amostra numa amostra sem tabela de busca");
        }
        // Start 512 gives 512 >> 7 = 4 and a byte offset of 8, so the halfwords at +8 and +10 are
        // read: one 4-byte pair for each 256 samples.
        const uint32_t entry = seek_table + 2 * (start >> 7);
        // The low half is loaded unsigned, because a negative one would borrow 1 from the upper
        // half in the sum.
        history = (static_cast<uint32_t>(load_s16(rdram, entry)) << 16) + load_u16(rdram, entry + 2);
    }
    store_u32(rdram, v + voice::kPosition, start);
    // Cleared together with the position, or the new sound would begin part of a sample late.
    store_u16(rdram, v + voice::kFraction, 0);
    store_u32(rdram, v + voice::kUnused18, 0);
    store_u16(rdram, v + voice::kUnused20, 0);
    store_u16(rdram, v + voice::kFlags, 1);
    store_u32(rdram, v + voice::kStartWord, history);
    store_u32(rdram, v + voice::kSample, record);
    store_u32(rdram, v + voice::kData, load_u32(rdram, record + sample::kData));
    store_u32(rdram, v + voice::kLength, load_u32(rdram, record + sample::kLength));
    store_u32(rdram, v + voice::kLoop, 0);
}

// The swing goes to the voice alone and kChPeriod keeps the plain period, so repeated calls do not
// add up.
void channel_vibrato(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = channel_arg(rdram, ctx);
    const int8_t position = load_s8(rdram, kChVibratoPos.at(c));
    // The low five bits pick one of 32 magnitudes and the sign of the position decides whether it
    // is added or subtracted: 2 and -30 both read entry 2.
    const uint32_t magnitude = load_u8(rdram, kVibratoSineTable + (static_cast<uint32_t>(position) & 31));
    const int32_t delta = static_cast<int32_t>((magnitude * load_u8(rdram, kChVibratoDepth.at(c))) >> 7) * 4;
    const int32_t period = load_s16(rdram, kChPeriod.at(c));
    apply_channel_period(rdram, ctx, c, position >= 0 ? period + delta : period - delta);
    int8_t next = static_cast<int8_t>(position + load_u8(rdram, kChVibratoSpeed.at(c)));
    // Wraps into the negative half: position 30 at speed 4 gives 34, stored as -30. One
    // subtraction keeps the position within -32..31 for speeds up to 64.
    if (next >= 32) next = static_cast<int8_t>(next - 64);
    store_s8(rdram, kChVibratoPos.at(c), next);
}

void channel_tone_portamento(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = channel_arg(rdram, ctx);
    int32_t period = load_s16(rdram, kChPeriod.at(c));
    const int32_t target = load_s16(rdram, kChPortaTarget.at(c));
    const int32_t step = 4 * load_u8(rdram, kChPortaSpeed.at(c));
    if (period < target) {
        period += step;
        // Ends the slide on the target: from 400 towards 410 at speed 4, the step of 16 gives 416,
        // which becomes 410.
        if (period > target) period = target;
    } else if (period > target) {
        period -= step;
        if (period < target) period = target;
    }
    store_s16(rdram, kChPeriod.at(c), static_cast<int16_t>(period));
    // Applied even when the target was already reached, which also puts the voice back on the
    // stored period after a vibrato.
    apply_channel_period(rdram, ctx, c, period);
}

void channel_volume_command(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = channel_arg(rdram, ctx);
    const uint32_t value = arg_word(rdram, ctx, 1);
    switch (value & 0xF0) {
    case 0xB0:  // panning
        // The low digit times 16: 0xB8 gives 128, the starting panning, and 0xBF gives 240, the
        // furthest right this command reaches.
        store_u16(rdram, kChPanning.at(c), static_cast<uint16_t>((value & 0x0F) << 4));
        apply_channel_volume(rdram, ctx, c);
        break;
    case 0xF0:  // an empty volume column
        break;
    default:
        call_game(rdram, ctx, shell::debug_print, kVolumeCommandText, value);
        break;
    }
}

void apply_channel_volume(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    call_game(rdram, ctx, channel_volume_apply, c, static_cast<int32_t>(load_s8(rdram, kChVolume.at(c))));
}

void apply_channel_period(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t period) {
    call_game(rdram, ctx, channel_period_apply, c, period);
}

void music_data_error(uint8_t* rdram, const char* what) {
    const std::string text = "Erro nos dados da música na ordem " + std::to_string(load_u16(rdram, kSeqOrderPos)) +
                             ", linha " + std::to_string(load_u16(rdram, kSeqRow)) + ": " + what +
                             ". O jogo parou.";
    n64os::message_box(text);
    // Must stay last, since it does not return. channel_voice_trigger counts on that, or it would
    // go on to read a seek table at address 0.
    n64os::idle_loop(rdram);
}

namespace {
const GameFunction kMusicChannelFunctions[] = {
    {0x80040D84, channel_volume_apply},
    {0x80040E18, channel_period_apply},
    {0x80040E80, channel_voice_trigger},
    {0x80040FE4, channel_vibrato},
    {0x80041154, channel_tone_portamento},
    {0x800415BC, channel_volume_command},
};
}  // namespace

FunctionList music_channel_functions() { return kMusicChannelFunctions; }

}  // namespace zrv::game
