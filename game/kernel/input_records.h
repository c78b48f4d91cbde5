#pragma once
// The game's per-player input records, shared by every subsystem that reads input: PadRecord (124 bytes,
// four per InputBlock) and InputBlock (512 bytes), the input flags, the raw controller records and the
// kernel's input words. Offsets are part of the format: renderer, race, front end and career read them.
#include <cstdint>

namespace zrv::game {

// The console's raw controller record (OSContPad, 6 bytes), four at controller_raw.
namespace raw_pad {
constexpr uint32_t kControllerRaw = 0x800AAAE0;
constexpr uint32_t kBytes = 6;
constexpr uint32_t kButton = 0;  // u16
constexpr uint32_t kStickX = 2;  // s8
constexpr uint32_t kStickY = 3;  // s8, up positive
constexpr uint32_t kErrno = 4;   // u8: 0 answered, 8 no controller
constexpr uint8_t kNoController = 8;
}  // namespace raw_pad

namespace pad_record {
constexpr uint32_t kInput = 0x00;            // u32 input flags of this frame
constexpr uint32_t kConsumed = 0x04;         // u32 flags taken by a reader, hidden until released
constexpr uint32_t kRepeatUp = 0x08;         // f32 auto-repeat timers (seconds; 0 idle)
constexpr uint32_t kRepeatDown = 0x0C;
constexpr uint32_t kRepeatLeft = 0x10;
constexpr uint32_t kRepeatRight = 0x14;
constexpr uint32_t kStickX = 0x18;           // f32 in [-1, 1]
constexpr uint32_t kStickY = 0x1C;           // f32 in [-1, 1]
constexpr uint32_t kReplayStickX = 0x20;     // f32 of replay_stick_byte
constexpr uint32_t kRawStickX = 0x24;        // s8
constexpr uint32_t kRawStickY = 0x25;        // s8
constexpr uint32_t kReplayStickByte = 0x26;  // s8: the stick byte demos record and replay
constexpr uint32_t kRaceFlagsOff = 0x27;     // u8: non-zero leaves the race flags clear
constexpr uint32_t kAbsent = 0x28;           // u32: 1 when the last read found no controller
constexpr uint32_t kCheatHistory = 0x2C;     // u16[32]
constexpr uint32_t kCheatHistoryIndex = 0x6C;  // u32: newest history entry
constexpr uint32_t kRawPad = 0x74;           // u32: game address of the raw record
constexpr uint32_t kBlock = 0x78;            // u32: game address of the InputBlock holding this record
constexpr uint32_t kBytes = 124;
constexpr uint32_t kHistoryEntries = 32;
}  // namespace pad_record

namespace input_block {
constexpr uint32_t kPads = 0x000;  // four PadRecords
constexpr uint32_t kPadCount = 4;
constexpr uint32_t kFrameSeconds = 0x1F0;  // f32
constexpr uint32_t kClockHi = 0x1F8;       // u32
constexpr uint32_t kClockLo = 0x1FC;       // u32
constexpr uint32_t kBytes = 512;
constexpr uint32_t kLive = 0x800B7400;     // the live block, input_block
// The seconds the current frame stands for, as the race steps read it.
constexpr uint32_t kLiveFrameSeconds = kLive + kFrameSeconds;
constexpr uint32_t pad(uint32_t block, uint32_t port) { return block + kPads + port * pad_record::kBytes; }
}  // namespace input_block

// Input flags (bits of input and consumed).
namespace input_flag {
constexpr uint32_t kRight = 0x1, kDown = 0x2, kLeft = 0x4, kUp = 0x8;
constexpr uint32_t kA = 0x10, kB = 0x20;
constexpr uint32_t kCUp = 0x100, kCRight = 0x200, kCDown = 0x400, kCLeft = 0x800;
constexpr uint32_t kL = 0x1000, kR = 0x2000, kStart = 0x4000, kZ = 0x8000;
constexpr uint32_t kRaceA = 0x10000, kRaceAStickDown = 0x20000, kRaceB = 0x40000;
constexpr uint32_t kRaceR = 0x100000, kRaceZ = 0x200000;
constexpr uint32_t kRaceCUp = 0x1000000, kRaceCRight = 0x2000000, kRaceCDown = 0x4000000, kRaceCLeft = 0x8000000;
constexpr uint32_t kRaceByteShift = 16;  // bits 16 to 23: the race byte demos record
}  // namespace input_flag

// Kernel input words.
namespace input_words {
constexpr uint32_t kPadReadPending = 0x8007D850;
constexpr uint32_t kSerialUseCount = 0x8007D858;
constexpr uint32_t kSiQueue = 0x800AAAB0;
constexpr uint32_t kSerialUnderflowText = 0x8009A058;
}  // namespace input_words

// f32 constants of the game image that the input routines read.
namespace input_constants {
constexpr uint32_t kStickScale = 0x8009A0E0;
constexpr uint32_t kRepeatReleasePos = 0x8009A0E4;
constexpr uint32_t kRepeatDelayPosA = 0x8009A0E8;
constexpr uint32_t kRepeatDelayPosB = 0x8009A0EC;
constexpr uint32_t kRepeatPressPos = 0x8009A0F0;
constexpr uint32_t kRepeatReleaseNeg = 0x8009A0F4;
constexpr uint32_t kRepeatDelayNegA = 0x8009A0F8;
constexpr uint32_t kRepeatDelayNegB = 0x8009A0FC;
constexpr uint32_t kRepeatPressNeg = 0x8009A100;
constexpr uint32_t kCurveDeadHigh = 0x8009A104;
constexpr uint32_t kCurveScaleHigh = 0x8009A108;
constexpr uint32_t kCurveDeadLow = 0x8009A10C;
constexpr uint32_t kCurveScaleLow = 0x8009A110;
}  // namespace input_constants

}  // namespace zrv::game
