#pragma once
// Kernel words of the video modes, the framebuffers and the frame end, and the layout of a
// video-mode record.
#include <cstdint>

namespace zrv::game::video_mode_words {

constexpr uint32_t kFramebufferBase = 0x8007D748;     // u32: start of the two framebuffers
constexpr uint32_t kFramebufferShown = 0x8007D74C;    // u32: last handed to the video interface
constexpr uint32_t kFramebufferReady = 0x8007D750;    // u32: finished by the last task, shown next
constexpr uint32_t kFramebufferDrawing = 0x8007D754;  // u32: the current frame draws here
constexpr uint32_t kVideoModeRequest = 0x8007D758;    // u32: record asked for by the viewport layout
constexpr uint32_t kVideoModeCurrent = 0x8007D75C;    // u32: video-mode record used for drawing
constexpr uint32_t kVideoModePending = 0x8007D760;    // u32: record to program at the next swap
constexpr uint32_t kVideoModeActive = 0x8007D764;     // u32: record programmed into the video interface
constexpr uint32_t kScreenHoldBlack = 0x8007D768;     // u32: while not 0 the swap keeps the screen black
constexpr uint32_t kBlankFrames = 0x8007D770;         // u32: further frame swaps that keep the screen black
constexpr uint32_t kScreenBlanked = 0x8007D84C;       // u32: 1 while the video output is black
constexpr uint32_t kScreenClearFrames = 0x8007EDBC;   // u32: coming frames that clear the whole framebuffer
constexpr uint32_t kGfxTaskRunning = 0x8007EDB8;      // u32: 1 while a submitted task is not collected

constexpr uint32_t kTvType = 0x80000300;  // u32: 2 selects the second source of an OS video-mode block

// VideoModeRecord: nine of them, 116 bytes each.
constexpr uint32_t kRecords = 0x800AAE38;
constexpr uint32_t kRecordBytes = 116;
constexpr uint32_t kRecordCount = 9;
constexpr uint32_t record_address(uint32_t n) { return kRecords + n * kRecordBytes; }
constexpr uint32_t kWidth = 0x00;         // i32 drawing width in pixels
constexpr uint32_t kHeight = 0x04;        // i32 drawing height in lines
constexpr uint32_t kScreenWidth = 0x08;   // i32
constexpr uint32_t kScreenHeight = 0x0C;  // i32
constexpr uint32_t kLineWidth = 0x10;     // i32 framebuffer line length in 16-bit pixels
constexpr uint32_t kPixelRatio = 0x14;    // f32
constexpr uint32_t kAspect = 0x18;        // f32, from game data
constexpr uint32_t kModeVariant = 0x1C;   // i32
constexpr uint32_t kModeClass = 0x20;     // i32
constexpr uint32_t kViMode = 0x24;        // the console's 80-byte OS video-mode block

// Words of the OS video-mode block that the mode table changes.
namespace vi_mode {
constexpr uint32_t kBytes = 80;
constexpr uint32_t kWidth = 0x08;
constexpr uint32_t kXScale = 0x20;
constexpr uint32_t kOrigin0 = 0x28;
constexpr uint32_t kYScale0 = 0x2C;
constexpr uint32_t kVStart0 = 0x30;
constexpr uint32_t kOrigin1 = 0x3C;
constexpr uint32_t kYScale1 = 0x40;
constexpr uint32_t kVStart1 = 0x44;
}  // namespace vi_mode

}  // namespace zrv::game::video_mode_words
