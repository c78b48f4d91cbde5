/*
 * Carves two adjacent demo buffers off the top of the heap and returns the lowered top.
 */
#include "game/kernel/demo_buffers.h"

#include "game/module_lists.h"

namespace zrv::game {

using namespace demo_buffers;

void demo_reserve_buffers(uint8_t* rdram, CpuContext* ctx) {
    // Takes 2 * 14256 = 28512 bytes; the new top is also the first buffer's address.
    const uint32_t top = arg_word(rdram, ctx, 0) - 2 * demo_buffers::kBufferBytes;
    recomp::store_u32(rdram, kDemoBuffer, top);
    recomp::store_u32(rdram, kDemoBuffer2, top + demo_buffers::kBufferBytes);
    return_u32_sign_extended(ctx, top);
}

namespace {
const GameFunction kDemoBufferFunctions[] = {
    {0x80003D84, demo_reserve_buffers},
};
}  // namespace

FunctionList demo_buffer_functions() { return kDemoBufferFunctions; }

}  // namespace zrv::game
