#pragma once
// The music sequencer's state in game memory: the six channels' parallel arrays, the song position
// and the unpacked row, plus the game tables it reads.
#include <cstdint>

#include "game/sound/sound_layout.h"

namespace zrv::game::music_layout {

constexpr uint32_t kChannelCount = 6;

// One parallel array: entry c of channel c, `width` bytes each.
struct ChannelArray {
    uint32_t base;
    uint32_t width;
    constexpr uint32_t at(uint32_t c) const { return base + width * c; }
};
constexpr ChannelArray kChVolume{0x800C93C0, 1};        // s8 0..64
constexpr ChannelArray kChPeriod{0x800C93C8, 2};        // s16; 0 = no note played yet
constexpr ChannelArray kChPanning{0x800C93D8, 2};       // u16 0 left .. 255 right
constexpr ChannelArray kChInstrument{0x800C93E4, 1};    // u8 from 0
constexpr ChannelArray kChNote{0x800C93EC, 1};          // u8 as written
constexpr ChannelArray kChNotePeriod{0x800C9400, 2};    // s16
constexpr ChannelArray kChTrigger{0x800C940C, 1};       // u8 1: the row restarts the voice
constexpr ChannelArray kChSampleOffset{0x800C9430, 2};  // u16 samples
constexpr ChannelArray kChOffsetOn{0x800C943C, 1};      // u8
constexpr ChannelArray kChPortaTarget{0x800C9468, 2};   // s16
constexpr ChannelArray kChPortaSpeed{0x800C9474, 1};    // u8
constexpr ChannelArray kChVibratoPos{0x800C947C, 1};    // s8 -32..31
constexpr ChannelArray kChVibratoSpeed{0x800C9484, 1};  // u8
constexpr ChannelArray kChVibratoDepth{0x800C948C, 1};  // u8
constexpr ChannelArray kChannelArrays[] = {
    kChVolume,     kChPeriod,       kChPanning,     kChInstrument,  kChNote,         kChNotePeriod,   kChTrigger,
    kChSampleOffset, kChOffsetOn,   kChPortaTarget, kChPortaSpeed,  kChVibratoPos,   kChVibratoSpeed, kChVibratoDepth,
};
constexpr uint16_t kStartPanning = 128;

// Song position.
constexpr uint32_t kSeqTick = 0x800CA580;        // u16
using sound_layout::kSeqSpeed;
using sound_layout::kSeqPatternDelay;
using sound_layout::kSeqRow;
using sound_layout::kSeqTempo;
constexpr uint32_t kSeqPatternPtr = 0x800C93B4;  // u32
constexpr uint32_t kSeqOrderPos = 0x800928A4;    // u16
constexpr uint32_t kSeqGlobalVolume = 0x800928A0;  // u8 0..64
using sound_layout::kMusicVolume;
using sound_layout::kMusicPlaying;
constexpr uint16_t kRowBeforeFirst = 0xFFFF;     // the increment after the row makes it 0

// The unpacked row: six cells of note, instrument, volume column - 16, effect, parameter.
constexpr uint32_t kSeqRowBuffer = 0x800C9390;
constexpr uint32_t kCellBytes = 5;
namespace cell {
constexpr uint32_t kNote = 0;
constexpr uint32_t kInstrument = 1;
constexpr uint32_t kVolume = 2;
constexpr uint32_t kEffect = 3;
constexpr uint32_t kParameter = 4;
}  // namespace cell
constexpr uint32_t row_cell(uint32_t c) { return kSeqRowBuffer + kCellBytes * c; }
constexpr uint8_t kKeyOff = 0x85;

// Game tables.
constexpr uint32_t kVibratoSineTable = 0x800927A8;  // 32 u8
constexpr uint32_t kPeriodTable = 0x800927D8;       // s16, indexed -8..96

// Game format texts of the driver's debug lines.
constexpr uint32_t kVolumeCommandText = 0x8009D3A8;
constexpr uint32_t kNoSeekTableText = 0x8009D364;
constexpr uint32_t kSongPositionText = 0x8009D394;
constexpr uint32_t kPatternBreakText = 0x8009D3C8;
constexpr uint32_t kExtendedEffectTexts = 0x8009D3E4;  // x = 1..8, 24 bytes apart
constexpr uint32_t kExtendedEffectTextStep = 24;
constexpr uint32_t kExtendedEffect10Text = 0x8009D4A4;
constexpr uint32_t kExtendedEffect11Text = 0x8009D4BC;
constexpr uint32_t kUnknownEffectText = 0x8009D4F4;

}  // namespace zrv::game::music_layout
