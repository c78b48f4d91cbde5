#pragma once
// The music channels' operations on their voices: channel c plays voice c, and these write the active
// half of the voice at once (the sequencer runs inside the audio frame, before the mixing).
#include "game/abi.h"

namespace zrv::game {

void channel_volume_apply(uint8_t* rdram, CpuContext* ctx);     // a0 channel, a1 volume (signed)
void channel_period_apply(uint8_t* rdram, CpuContext* ctx);     // a0 channel, a1 period
void channel_voice_trigger(uint8_t* rdram, CpuContext* ctx);    // a0 channel, a1 record, a2 start sample
void channel_vibrato(uint8_t* rdram, CpuContext* ctx);          // a0 channel
void channel_tone_portamento(uint8_t* rdram, CpuContext* ctx);  // a0 channel
void channel_volume_command(uint8_t* rdram, CpuContext* ctx);   // a0 channel, a1 volume column of 65 up

// The two applies as the sequencer calls them: the channel's own volume, and a period.
void apply_channel_volume(uint8_t* rdram, CpuContext* ctx, uint32_t c);
void apply_channel_period(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t period);

// A song-data error stops the frame thread for good, as on the console. The player would see only a
// frozen game, so the error is first reported in a message box naming the song position.
[[noreturn]] void music_data_error(uint8_t* rdram, const char* what);

}  // namespace zrv::game
