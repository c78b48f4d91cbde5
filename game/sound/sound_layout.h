#pragma once
// Where the sound driver keeps its records in game memory: the voice table with its two-half
// VoiceState records, the SampleRecord array, the loader's queues, thread and staging areas, the song
// areas and the sample DMA cache.
#include <cstdint>

namespace zrv::game::sound_layout {

// ---- Voices ----
constexpr uint32_t kVoiceTable = 0x800D47B0;  // 10 voices: active VoiceState, then pending VoiceState
constexpr uint32_t kVoiceCount = 10;
constexpr uint32_t kVoiceStateBytes = 48;
constexpr uint32_t kVoiceBytes = 2 * kVoiceStateBytes;
// VoiceState half `h` (2 v = voice v's active half, 2 v + 1 its pending half).
constexpr uint32_t voice_half(uint32_t h) { return kVoiceTable + kVoiceStateBytes * h; }
constexpr uint32_t voice_active(uint32_t v) { return voice_half(2 * v); }
constexpr uint32_t voice_pending(uint32_t v) { return voice_half(2 * v + 1); }

// VoiceState fields.
namespace voice {
constexpr uint32_t kSample = 0x00;      // u32 game address of the SampleRecord
constexpr uint32_t kStartWord = 0x04;   // u32 decoder history for a start inside the sample
constexpr uint32_t kPosition = 0x08;    // u32 samples from the start
constexpr uint32_t kFraction = 0x0C;    // u16
constexpr uint32_t kRate = 0x10;        // u32 16.16 samples per output frame; 0 = silent
constexpr uint32_t kData = 0x14;        // u32 cartridge address of the coded data
constexpr uint32_t kUnused18 = 0x18;    // u32
constexpr uint32_t kVolumeLeft = 0x1C;  // u16
constexpr uint32_t kVolumeRight = 0x1E; // u16
constexpr uint32_t kUnused20 = 0x20;    // u16
constexpr uint32_t kFlags = 0x24;       // u16
constexpr uint32_t kLength = 0x28;      // u32 samples
constexpr uint32_t kLoop = 0x2C;        // u32 bit 0: loop
// Pending-half flags.
constexpr uint16_t kFlagStart = 0xFFFF;
constexpr uint16_t kFlagRate = 1;
constexpr uint16_t kFlagVolume = 2;
}  // namespace voice

constexpr uint32_t kSfxVolume = 0x8009297C;    // s32 0..64: scale of every sound-effect volume
constexpr uint32_t kMusicVolume = 0x800927A4;  // s32 0..64: scale of the music's volumes

// ---- Sample records ----
constexpr uint32_t kSampleRecords = 0x800CAFB0;
constexpr uint32_t kSampleRecordBytes = 152;
constexpr uint32_t kMusicRecordCount = 60;  // records 0-59; 60 on are the sound effects
constexpr uint32_t sample_record(uint32_t n) { return kSampleRecords + kSampleRecordBytes * n; }

namespace sample {
constexpr uint32_t kHeader = 0x00;        // 128 bytes of decoder coefficients
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kData = 0x80;          // u32 cartridge address of the coded data
constexpr uint32_t kLength = 0x84;        // u32 samples
constexpr uint32_t kPanning = 0x8C;       // u16 0 left .. 255 right
constexpr uint32_t kRelativeNote = 0x8E;  // s8
constexpr uint32_t kFinetune = 0x8F;      // s8
constexpr uint32_t kVolume = 0x90;        // s8 0..64
constexpr uint32_t kExtra = 0x91;         // u8
constexpr uint32_t kSeekTable = 0x94;     // u32 game address, 0 = none
}  // namespace sample

// A sample in the cartridge: u32 length in samples, the 128-byte header, then the coded data.
constexpr uint32_t kCartSampleDataOffset = 4 + sample::kHeaderBytes;

// ---- Loader ----
// Each queue is a 24-byte record followed by its one-message buffer.
constexpr uint32_t kQueueBufferOffset = 0x18;
constexpr uint32_t kLoaderDmaQueue = 0x800CA588;
constexpr uint32_t kLoaderRequestQueue = 0x800CA5A8;
constexpr uint32_t kLoaderReplyQueue = 0x800CA5C8;
constexpr uint32_t kLoaderDmaIo = 0x800CA5E8;
constexpr uint32_t kLoaderThread = 0x800CA600;
constexpr int32_t kLoaderThreadId = 20;
constexpr uint32_t kLoaderThreadEntry = 0x80040670;
constexpr uint32_t kLoaderStackTop = 0x800CAFB0;
constexpr int32_t kLoaderPriority = 9;
constexpr uint32_t kMusicPlaying = 0x800927A0;  // u32

// MusicLoadRequest fields.
namespace load_request {
constexpr uint32_t kBaseBank = 0x0;
constexpr uint32_t kSongBank = 0x4;
constexpr uint32_t kSong = 0x8;
}  // namespace load_request

// Cartridge bank entry header (148 bytes), staged in bank_header_buffer with room for a seek table.
constexpr uint32_t kBankHeaderBuffer = 0x800C94E8;
constexpr uint32_t kBankStagingBytes = 1172;
namespace bank_entry {
constexpr uint32_t kFlags = 0x00;   // u32
constexpr uint32_t kLength = 0x04;  // u32 decoded length in bytes
constexpr uint32_t kPanning = 0x0C; // u16
constexpr uint32_t kNoteBytes = 0x10;  // s8 note, s8 finetune, s8 volume, u8
constexpr uint32_t kRecordHeader = 0x14;
constexpr uint32_t kHeaderBytes = 148;
constexpr uint32_t kFlagSeekTable = 1;
constexpr uint32_t kFlagKeepData = 0x80;
constexpr uint32_t kLastEntry = 0xFFFFFFFF;
}  // namespace bank_entry
constexpr uint32_t kSeekTableArea = 0x803F4A70;
constexpr uint32_t kSeekTableBytes = 1024;
constexpr uint32_t kSeekTableSlots = 10;

// Song areas.
constexpr uint32_t kSongHeader = 0x800C9280;
constexpr uint32_t kSongHeaderBytes = 268;
namespace song_header {
constexpr uint32_t kLength = 0x0;   // s16 order entries
constexpr uint32_t kRestart = 0x2;  // s16
constexpr uint32_t kSpeed = 0x8;    // u16, low byte used
constexpr uint32_t kTempo = 0xA;    // u16, low byte used
constexpr uint32_t kOrders = 0xC;   // 256 pattern numbers
}  // namespace song_header
constexpr uint32_t kInstrumentNoteMaps = 0x800C9980;
constexpr uint32_t kNoteMapBytes = 96;
constexpr uint32_t kInstrumentSlots = 32;
constexpr uint32_t kPatternTable = 0x803F4470;  // 256 u32
constexpr uint32_t kPatternRowCounts = 0x803F4870;  // 256 u16
constexpr uint32_t kPatternCount = 256;
constexpr uint32_t kPatternData = 0x803F7270;
constexpr uint32_t kPatternDataBytes = 30000;
constexpr uint32_t kSongLoadText = 0x8009D350;  // game format text printed on every song load

// Sequencer words that the song load sets.
constexpr uint32_t kSeqSpeed = 0x800C93AE;        // u8
constexpr uint32_t kSeqPatternDelay = 0x800C93AF; // u8
constexpr uint32_t kSeqRow = 0x800C93B0;          // u16
constexpr uint32_t kSeqTempo = 0x8009289C;        // u8

// ---- Sample DMA cache ----
constexpr uint32_t kSampleDmaBuffers = 0x803E0000;
constexpr uint32_t kSampleDmaBufferBytes = 1944;
constexpr uint32_t kSampleDmaBufferCount = 32;
constexpr uint32_t sample_dma_buffer(uint32_t i) { return kSampleDmaBuffers + kSampleDmaBufferBytes * i; }
constexpr uint32_t kSampleDmaStart = 0x800D59D8;   // 32 u32 cartridge addresses, 0 = empty
constexpr uint32_t kSampleDmaLength = 0x800D5AD8;  // 32 u32
constexpr uint32_t kSampleDmaUsed = 0x800D5910;    // 32 u8
constexpr uint32_t kSampleDmaAge = 0x800D5930;     // 32 u32
constexpr uint32_t kSampleDmaFree = 0x800D5890;    // 32 s32, then -1
constexpr uint32_t kSampleDmaFreeNext = 0x800D588C;  // s32
constexpr uint32_t kVoiceDmaBuffer = 0x800D59B0;   // 10 s32
constexpr uint32_t kAudioDmaRequests = 0x800D4B78; // 32 I/O records of 24 bytes
constexpr uint32_t kAudioDmaRequestBytes = 24;
constexpr uint32_t kAudioDmaRequestNext = 0x800928B0;  // s32
constexpr uint32_t kAudioDmaQueue = 0x800D4EA0;
constexpr uint32_t kAudioDmaQueueBuffer = 0x800D4EB8;
constexpr int32_t kAudioDmaQueueSlots = 256;
constexpr uint32_t kNoFreeBufferText = 0x8009D5D0;  // game format text


// ---- Sound API ----
constexpr uint32_t kSongBankTable = 0x800928E0;  // 19 u32 game data: cartridge address of song n's bank
constexpr uint32_t kSongDataTable = 0x8009292C;  // 19 u32 game data: cartridge address of song n's image
constexpr uint32_t kBaseSampleBank = 0x00C0F890;  // cartridge address of the bank every song shares
constexpr uint32_t kSoundReady = 0x80092978;     // u8
constexpr uint32_t kVolumeFaders = 0x80092980;   // 2 VolumeFader
constexpr uint32_t kVolumeFaderBytes = 6;
constexpr uint32_t volume_fader(uint32_t i) { return kVolumeFaders + kVolumeFaderBytes * i; }
namespace fader {
constexpr uint32_t kMode = 0;     // u16 0..5
constexpr uint32_t kTarget = 2;   // s16
constexpr uint32_t kCurrent = 4;  // s16
}  // namespace fader
constexpr uint32_t kVolumeFaderTargets = 0x8009298C;  // 2 u32 game data: the variable each fader drives
constexpr uint32_t kCurrentSong = 0x80092994;    // s32, -1 none
constexpr int32_t kNoSong = -1;
constexpr uint32_t kSfxSampleTable = 0x800929A0;  // 86 x 8 bytes game data: cartridge entry, unused word
constexpr uint32_t kSfxSampleEntryBytes = 8;
constexpr uint32_t kSampleRecordCount = 146;
constexpr uint32_t kMusicLoadRequest = 0x800DE620;  // MusicLoadRequest

// ---- Output ring and mix blocks ----
constexpr uint32_t kAudioWorkArea = 0x803F0400;  // the output ring: 4096 stereo frames played over and over
constexpr uint32_t kAudioRingBytes = 0x4000;
constexpr uint32_t kAudioWritePos = 0x800928C0;  // s32 ring byte offset of the next chunk
constexpr uint32_t kMixBank = 0x800928B4;        // s32 bank the pump fills this frame
constexpr uint32_t kMixBlockCount = 0x800928B8;  // 2 s32: blocks filled per bank
constexpr uint32_t kMixBlocks = 0x800D5B58;
constexpr uint32_t kMixBankBlocks = 40;
constexpr uint32_t kMixCountedBlocks = 39;       // the 40th slot takes every later block and is never emitted
constexpr uint32_t kMixBlockBytes = 444;
constexpr uint32_t kMixBlockFrames = 128;
constexpr uint32_t mix_block_at(uint32_t bank, uint32_t k) {
    return kMixBlocks + kMixBankBlocks * kMixBlockBytes * bank + kMixBlockBytes * k;
}
// MixBlock: up to 128 output frames of the ring and what every voice plays into them.
namespace mix_block {
constexpr uint32_t kFrames = 0x000;      // u16 1..128
constexpr uint32_t kRingOffset = 0x002;  // u16, may pass the ring's end within a chunk
constexpr uint32_t kVoiceEntries = 0x004;
constexpr uint32_t kVoiceEntryBytes = 28;
constexpr uint32_t kLoopEntries = 0x11C;
constexpr uint32_t kLoopEntryBytes = 16;
constexpr uint32_t voice_entry(uint32_t block, uint32_t v) { return block + kVoiceEntries + kVoiceEntryBytes * v; }
constexpr uint32_t loop_entry(uint32_t block, uint32_t v) { return block + kLoopEntries + kLoopEntryBytes * v; }
}  // namespace mix_block
// Voice entry of a MixBlock.
namespace mix_voice {
constexpr uint32_t kStartWord = 0x00;    // u32 the voice's decoder history
constexpr uint32_t kRate = 0x04;         // u32 16.16; 0 = silent in this block
constexpr uint32_t kData = 0x08;         // u32 game address of the coded bytes
constexpr uint32_t kStart = 0x0C;        // u32 16.16 start within the decoded bytes
constexpr uint32_t kSample = 0x10;       // u32 game address of the SampleRecord
constexpr uint32_t kFlags = 0x14;        // u32 bit 0: started in this block
constexpr uint32_t kVolumeLeft = 0x18;   // u16
constexpr uint32_t kVolumeRight = 0x1A;  // u16
}  // namespace mix_voice
// Loop entry of a MixBlock: the part of the block played after a looping sample's end.
namespace mix_loop {
constexpr uint32_t kData = 0x00;         // u32 game address of the coded bytes after the loop point
constexpr uint32_t kStart = 0x04;        // u32 16.16
constexpr uint32_t kFramesAfterEnd = 0x0C;  // u16 0 = the sample does not end in this block
}  // namespace mix_loop
// The microcode keeps each voice's decoder state in an 8-byte slot behind the ring.
constexpr uint32_t kVoiceStateSlots = 0x803F4400;
constexpr uint32_t voice_state_slot(uint32_t v) { return kVoiceStateSlots + 8 * v; }
constexpr uint32_t kShortDecodeText = 0x8009D5F8;  // game format text: a start with too little decoded

}  // namespace zrv::game::sound_layout
