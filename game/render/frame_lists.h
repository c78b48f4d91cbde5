#pragma once
// The frame engine of the signal processor: the buffers of the two command streams, their opening
// and closing each frame, the graphics task that carries both, and the screen-clear counter.
// begin/end of both lists and the pending-frame finisher are declared in renderer_services.h.
#include "game/abi.h"
#include "game/render/renderer_services.h"

namespace zrv::game {

void alloc_display_lists(uint8_t* rdram, CpuContext* ctx);  // a0 transform bytes, a1 main bytes, a2 output bytes
void flush_display_list(uint8_t* rdram, CpuContext* ctx);
void build_gfx_task(uint8_t* rdram, CpuContext* ctx);       // a0 main-list start, a1 its end; v0 task record
void request_screen_clear(uint8_t* rdram, CpuContext* ctx);
void update_screen_clear(uint8_t* rdram, CpuContext* ctx);
void call_empty_function(uint8_t* rdram, CpuContext* ctx);

// OSTask words as build_gfx_task fills them.
namespace gfx_task {
constexpr uint32_t kType = 0x00;
constexpr uint32_t kFlags = 0x04;
constexpr uint32_t kUcodeBoot = 0x08;
constexpr uint32_t kUcodeBootSize = 0x0C;
constexpr uint32_t kUcode = 0x10;
constexpr uint32_t kUcodeSize = 0x14;
constexpr uint32_t kUcodeData = 0x18;
constexpr uint32_t kUcodeDataSize = 0x1C;
constexpr uint32_t kDramStack = 0x20;
constexpr uint32_t kDramStackSize = 0x24;
constexpr uint32_t kOutputBuff = 0x28;
constexpr uint32_t kOutputBuffSize = 0x2C;  // holds the END address of the output buffer
constexpr uint32_t kDataPtr = 0x30;
constexpr uint32_t kDataSize = 0x34;
constexpr uint32_t kYieldDataPtr = 0x38;
}  // namespace gfx_task

}  // namespace zrv::game
