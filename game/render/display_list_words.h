#pragma once
// Words of the game renderer's display-list buffers that the kernel's allocators and profiler read:
// the write pointers of the two lists and the buffers they grow in.
#include <cstdint>

namespace zrv::game::display_list_words {

constexpr uint32_t kTransformListHead = 0x8007ED40;    // u32: write pointer of the transform list
constexpr uint32_t kTransformListBuffer = 0x8007ED50;  // u32 start, then u32 capacity in 8-byte words
constexpr uint32_t kTransformListCapacity = kTransformListBuffer + 4;
constexpr uint32_t kMainListHead = 0x8007ED84;       // u32: write pointer of the main list
constexpr uint32_t kMainListSize = 0x8007ED90;       // u32: size of each main-list buffer in 8-byte words
constexpr uint32_t kMainListIndex = 0x8007ED94;      // u32: index (0 or 1) of the main-list buffer in use
constexpr uint32_t kMainListStarts = 0x800B3830;     // two u32: the main-list buffers' starts
constexpr uint32_t kRenderModeWords = 0x8007D774;    // two u32, ORed into the render mode

}  // namespace zrv::game::display_list_words
