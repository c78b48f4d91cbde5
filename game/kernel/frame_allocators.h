#pragma once
// The per-frame allocators: blocks taken downward from the ends of the frame's display-list buffers,
// a pool at the end of the transform-list buffer and a block area at the end of the current main-list
// buffer. The lists grow upward from the buffer starts; an allocator whose new top reaches the list's
// write pointer reports an overflow through the debug print. A block of the block area that would
// reach below the main list's write pointer is refused: its allocator gives 0.
#include "game/abi.h"

namespace zrv::game {

namespace frame_pool {
constexpr uint32_t kFramePoolTop = 0x8007FE70;  // u32: lowest block of the transform-list pool
constexpr uint32_t kDlBlockTop = 0x8007FE74;    // u32: lowest block of the main-list block area
}  // namespace frame_pool

void frame_alloc(uint8_t* rdram, CpuContext* ctx);                 // a0 n bytes
void frame_alloc_16a(uint8_t* rdram, CpuContext* ctx);
void frame_alloc_mtx(uint8_t* rdram, CpuContext* ctx);
void frame_alloc_mtx_from_float(uint8_t* rdram, CpuContext* ctx);  // a0 float matrix
void frame_alloc_mtx_array(uint8_t* rdram, CpuContext* ctx);       // a0 n matrices
void frame_alloc_16b(uint8_t* rdram, CpuContext* ctx);
void frame_alloc_32(uint8_t* rdram, CpuContext* ctx);
void frame_alloc_16(uint8_t* rdram, CpuContext* ctx);
void frame_alloc_dl_words(uint8_t* rdram, CpuContext* ctx);        // a0 n display-list words
void dl_alloc_words(uint8_t* rdram, CpuContext* ctx);              // a0 n display-list words
void frame_alloc_ptr_list(uint8_t* rdram, CpuContext* ctx);        // a0 n, a1 base
void frame_alloc_draw_node(uint8_t* rdram, CpuContext* ctx);       // a0 pointer
void frame_alloc_car_node(uint8_t* rdram, CpuContext* ctx);        // a0 pointer
void frame_alloc_object_node(uint8_t* rdram, CpuContext* ctx);     // a0 pointer
void frame_alloc_section_node(uint8_t* rdram, CpuContext* ctx);    // a0 pointer
void frame_alloc_48_array(uint8_t* rdram, CpuContext* ctx);        // a0 n, a1 pointer
void frame_alloc_draw_item(uint8_t* rdram, CpuContext* ctx);       // a0 pointer
void dl_alloc_tri_blocks(uint8_t* rdram, CpuContext* ctx);         // a0 n
void dl_alloc_quad_blocks(uint8_t* rdram, CpuContext* ctx);        // a0 n
void dl_alloc_block16(uint8_t* rdram, CpuContext* ctx);
void frame_alloc_vertices(uint8_t* rdram, CpuContext* ctx);        // a0 n
void frame_alloc_words(uint8_t* rdram, CpuContext* ctx);           // a0 n words
void frame_pool_reset(uint8_t* rdram, CpuContext* ctx);
void dl_top_reset(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
