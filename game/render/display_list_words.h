#pragma once
// Words of the game renderer's display-list buffers: the write pointers of the two lists, the buffers
// they grow in, the ordering table of the view being drawn, the frame's task records and signal
// queue, and the kernel's allocators and profiler read several of them.
#include <cstdint>

namespace zrv::game::display_list_words {

constexpr uint32_t kTransformListHead = 0x8007ED40;    // u32: write pointer of the transform list
constexpr uint32_t kTransformListBuffer = 0x8007ED50;  // u32 start, then u32 capacity in 8-byte words
constexpr uint32_t kTransformListCapacity = kTransformListBuffer + 4;
constexpr uint32_t kViewportZScale = 0x8007ED58;       // s32: z scale of the last viewport
constexpr uint32_t kViewportZOffset = 0x8007ED5C;      // s32: z offset of the last viewport
constexpr uint32_t kTransformListPeak = 0x8007ED70;    // u32: longest transform list seen, in commands
constexpr uint32_t kRspSignalsPending = 0x8007ED74;    // s32: signal commands written, not yet waited for
constexpr uint32_t kGfxTaskIndex = 0x8007ED80;         // u32: which task record the next task uses
constexpr uint32_t kMainListHead = 0x8007ED84;         // u32: write pointer of the main list
constexpr uint32_t kMainListStart = 0x8007ED88;        // u32: start of this frame's main list
constexpr uint32_t kMainListAfterSetUp = 0x8007ED8C;   // u32: position after the frame's set-up commands
constexpr uint32_t kMainListSize = 0x8007ED90;         // u32: size of each main-list buffer in 8-byte words
constexpr uint32_t kMainListIndex = 0x8007ED94;        // u32: index (0 or 1) of the main-list buffer in use
constexpr uint32_t kOtableDlSlot = 0x8007ED98;         // u32: head cells of the current ordering table
constexpr uint32_t kOtableBuckets = 0x8007ED9C;        // u32: tail cells of the current ordering table
constexpr uint32_t kOtableBucketCount = 0x8007EDA0;    // u32
constexpr uint32_t kFrameParity = 0x8007EDC0;          // u32: which framebuffer the next frame draws into
constexpr uint32_t kScissorBlock = 0x8007EDC4;         // u32: the last scissor block
constexpr uint32_t kMainListStarts = 0x800B3830;       // two u32: the main-list buffers' starts
constexpr uint32_t kRdpOutputStart = 0x800B3838;       // u32: start of the display processor's output buffer
constexpr uint32_t kRdpOutputEnd = 0x800B383C;         // u32: its end address
constexpr uint32_t kGfxTasks = 0x800B37B0;             // two 64-byte task records, used in turn
constexpr uint32_t kGfxTaskBytes = 64;

// Three words that every frame's main list starts from: two render-mode words (ORed together by the
// profiler overlay) and the dither bits restored after a blended fill.
constexpr uint32_t kMainListBaseState = 0x8007D774;
constexpr uint32_t kRenderModeWords = kMainListBaseState;
constexpr uint32_t kDitherWord = kMainListBaseState + 8;

// The drawing context of the view being drawn.
constexpr uint32_t kModelDrawState = 0x8007ED60;
constexpr uint32_t kCurrentViewport = kModelDrawState + 0;  // u32: address of the current Viewport

// The signal queue that receives one message per signal-processor break.
constexpr uint32_t kRspSignalQueue = 0x800B2B40;
constexpr uint32_t kRspSignalBuffer = 0x800B2B58;
constexpr int32_t kRspSignalSlots = 512;

// Fixed state blocks of the game image that frames run.
constexpr uint32_t kFinalStateBlock = 0x8007EDA8;
constexpr uint32_t kEchoSetupBlock = 0x8007EDC8;
constexpr uint32_t kEchoRestoreBlock = 0x8007EE38;
constexpr uint32_t kBaseStateBlock = 0x8007EE50;

}  // namespace zrv::game::display_list_words
