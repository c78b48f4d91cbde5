/*
 * Starts the sound driver, gets songs loaded and started, plays effects on voices and moves two
 * volume levels over time. A song takes two steps: a request record goes to the loader's queue,
 * and song_start runs once the loader's reply has been taken. music_play does both and blocks in
 * between, while music_request and music_poll split them so that the caller can carry on. A fader
 * keeps its mode, target and current level in game memory, and setting it changes nothing audible
 * until the next update writes the variable it drives.
 */
#include "game/sound/sound_api.h"

#include <cstdlib>

#include "game/call_args.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/module_lists.h"
#include "game/sound/audio_pump.h"
#include "game/sound/sequencer.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_os_calls.h"
#include "game/sound/sound_services.h"
#include "game/sound/voices.h"

namespace zrv::game {

using namespace sound_layout;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

namespace {

constexpr uint32_t kFirstEffectRecord = kMusicRecordCount;
constexpr int32_t kStartVolume = 64;

// The numbers are what callers pass as the mode, so their order is fixed; an unlisted value leaves
// the fader as it is.
enum FaderMode : uint16_t { kFaderSet, kFaderTowardTarget, kFaderFadeOut, kFaderHold, kFaderMute, kFaderStepDown };

void update_fader(uint8_t* rdram, uint32_t i) {
    const uint32_t f = volume_fader(i);
    const uint32_t variable = load_u32(rdram, kVolumeFaderTargets + 4 * i);
    const int32_t current = load_s16(rdram, f + fader::kCurrent);
    const int32_t target = load_s16(rdram, f + fader::kTarget);
    const int32_t distance = std::abs(current - target);
    // An eighth of the remaining distance, but at least 1, so the target is reached without
    // overshoot: from 0 towards 64 the level goes 8, 15, 21.
    const int32_t step = distance / 8 != 0 ? distance / 8 : 1;
    switch (load_u16(rdram, f + fader::kMode)) {
    case kFaderSet:
        store_s16(rdram, f + fader::kCurrent, static_cast<int16_t>(target));
        store_s32(rdram, variable, target);
        break;
    case kFaderTowardTarget: {
        const int32_t moved = current < target ? current + step : current > target ? current - step : current;
        store_s16(rdram, f + fader::kCurrent, static_cast<int16_t>(moved));
        store_s32(rdram, variable, moved);
        break;
    }
    case kFaderFadeOut: {
        // The target plays no part: an eighth of the level, rounded down, comes off, so 64 goes to
        // 56, 49, 43.
        const int32_t faded = current > 0 ? current - current / 8 : current;
        store_s16(rdram, f + fader::kCurrent, static_cast<int16_t>(faded));
        store_s32(rdram, variable, faded);
        break;
    }
    // The target follows the level, so a later change to kFaderTowardTarget without a new target
    // does not move it.
    case kFaderHold:
        store_s32(rdram, variable, current);
        store_s16(rdram, f + fader::kTarget, static_cast<int16_t>(current));
        break;
    // Only the variable drops to 0; the current level is kept, so a later kFaderHold brings it
    // back.
    case kFaderMute:
        store_s32(rdram, variable, 0);
        store_s16(rdram, f + fader::kTarget, 0);
        break;
    // Counts the variable itself down by 1 and leaves the current level alone.
    case kFaderStepDown:
        if (load_s32(rdram, variable) != 0) store_s32(rdram, variable, load_s32(rdram, variable) - 1);
        store_s16(rdram, f + fader::kTarget, 0);
        break;
    default:
        break;
    }
}

// Fills the request record for song a0 (or the current song) and hands it to the loader; false when
// a0 is -1 and no song was asked for yet.
bool send_song_request(uint8_t* rdram, CpuContext* ctx, int32_t song) {
    if (song == kNoSong) {
        song = load_s32(rdram, kCurrentSong);
        if (song == kNoSong) return false;
    } else {
        store_s32(rdram, kCurrentSong, song);
    }
    const uint32_t n = static_cast<uint32_t>(song);
    // There is one request record and the message is its address, so a new request overwrites the
    // fields of the last one.
    store_u32(rdram, kMusicLoadRequest + load_request::kBaseBank, kBaseSampleBank);
    store_u32(rdram, kMusicLoadRequest + load_request::kSongBank, load_u32(rdram, kSongBankTable + 4 * n));
    store_u32(rdram, kMusicLoadRequest + load_request::kSong, load_u32(rdram, kSongDataTable + 4 * n));
    os_send(rdram, ctx, kLoaderRequestQueue, kMusicLoadRequest, kBlock);
    return true;
}

void play_effect(uint8_t* rdram, CpuContext* ctx, uint32_t loop) {
    const uint32_t v = arg_word(rdram, ctx, 0) & 0xFFFF;
    const uint32_t record = arg_word(rdram, ctx, 1) & 0xFFFF;
    const uint32_t volume = arg_word(rdram, ctx, 2) & 0xFFFF;
    const int32_t pitch = arg_s32(rdram, ctx, 3);
    call_game(rdram, ctx, voice_start, v, record, loop);
    // The pitch is twice the 16.16 voice rate: 0x20000 becomes 0x10000, one sample per output
    // frame.
    call_game(rdram, ctx, voice_set_pitch, v, pitch >> 1);
    call_game(rdram, ctx, voice_set_volume, v, volume, volume);
}

}  // namespace

void sound_init(uint8_t* rdram, CpuContext* ctx) {
    sound_driver_init(rdram, ctx);
    call_game(rdram, ctx, volume_fader_set, 0u, static_cast<uint32_t>(kFaderSet), 32u);
    call_game(rdram, ctx, volume_fader_set, 1u, static_cast<uint32_t>(kFaderSet), 64u);
    // Puts both levels into effect at once instead of at the next regular update.
    volume_fader_update(rdram, ctx);
}

void sound_driver_init(uint8_t* rdram, CpuContext* ctx) {
    audio_ai_init(rdram, ctx);
    store_u8(rdram, kSoundReady, 1);
    sfx_samples_load(rdram, ctx);
    // Blocks until the loader replies, so the loader must already be serving requests. The flag
    // cleared below therefore ends at 0 after song 0 has been started.
    call_game(rdram, ctx, music_play, 0u);
    store_s32(rdram, kSfxVolume, kStartVolume);
    store_s32(rdram, kMusicVolume, kStartVolume);
    store_s32(rdram, kMusicPlaying, 0);
}

void sfx_samples_load(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = kFirstEffectRecord; i < kSampleRecordCount; i++) {
        // Record 60 takes table entry 0 and record 145, the last, takes entry 85.
        const uint32_t entry = kSfxSampleTable + kSfxSampleEntryBytes * (i - kFirstEffectRecord);
        call_game(rdram, ctx, sample_header_load, i, load_u32(rdram, entry), load_u32(rdram, entry + 4), 0u);
    }
}

void volume_fader_set(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t f = volume_fader(arg_word(rdram, ctx, 0) & 0xFFFF);
    store_u16(rdram, f + fader::kMode, static_cast<uint16_t>(arg_word(rdram, ctx, 1)));
    const int16_t target = static_cast<int16_t>(arg_word(rdram, ctx, 2));
    if (target != -1) store_s16(rdram, f + fader::kTarget, target);
}

void volume_fader_update(uint8_t* rdram, CpuContext*) {
    update_fader(rdram, 0);
    update_fader(rdram, 1);
}

void music_play(uint8_t* rdram, CpuContext* ctx) {
    // With no song to ask for, no request was sent and no reply would come, so waiting would block
    // for good.
    if (!send_song_request(rdram, ctx, arg_s32(rdram, ctx, 0))) return;
    sound_receive(rdram, ctx, kLoaderReplyQueue, 0);
    song_start(rdram, ctx);
}

void music_request(uint8_t* rdram, CpuContext* ctx) { send_song_request(rdram, ctx, arg_s32(rdram, ctx, 0)); }

void music_poll(uint8_t* rdram, CpuContext* ctx) {
    // Taking the reply uses it up, so one finished load starts its song once.
    if (!sound_try_receive(rdram, ctx, kLoaderReplyQueue, 0)) {
        return_s32(ctx, 0);
        return;
    }
    song_start(rdram, ctx);
    return_s32(ctx, 1);
}

void sfx_play(uint8_t* rdram, CpuContext* ctx) { play_effect(rdram, ctx, 0); }

void sfx_play_looped(uint8_t* rdram, CpuContext* ctx) { play_effect(rdram, ctx, 1); }

// A voice is stopped by giving it rate 0, which the voice table defines as silent.
void sfx_stop(uint8_t* rdram, CpuContext* ctx) { call_game(rdram, ctx, voice_set_pitch, arg_word(rdram, ctx, 0) & 0xFFFF, 0u); }

namespace {
const GameFunction kSoundApiFunctions[] = {
    {0x80044070, sfx_samples_load},
    {0x800440DC, sound_driver_init},
    {0x80044130, music_play},
    {0x800441D8, music_request},
    {0x80044264, music_poll},
    {0x800442B0, volume_fader_update},
    {0x80044468, volume_fader_set},
    {0x800444BC, sound_init},
    {0x80044504, sfx_play},
    {0x80044564, sfx_play_looped},
    {0x800445C4, sfx_stop},
};
}  // namespace

FunctionList sound_api_functions() { return kSoundApiFunctions; }

}  // namespace zrv::game
