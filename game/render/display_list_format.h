#pragma once
// The 8-byte command words of the main list and the transform list, the display-processor words of
// state blocks, link tags of primitive chains, and the appends that every list writer shares.
#include <cstdint>

#include "common/game_memory.h"
#include "game/render/display_list_words.h"

namespace zrv::game::dl {

// Main-list commands.
constexpr uint32_t kRunStateBlock = 0x0E000000;
constexpr uint32_t kMainListEnd = 0x02000000;
// Transform-list commands.
constexpr uint32_t kDmaIn = 0x04000000;   // game memory to DMEM
constexpr uint32_t kDmaOut = 0x04800000;  // DMEM to game memory
constexpr uint32_t kLoadViewport = 0x0400F000;  // 16 bytes to DMEM 0
constexpr uint32_t kTransformVertices = 0x0C0008B0;
constexpr uint32_t kTransformNormals = 0x14020030;
constexpr uint32_t kSignal = 0x12000000;
constexpr uint32_t kTransformListEnd = 0x1A000000;

// Transfers move whole 8-byte units; the command holds the byte count - 1 and the DMEM address.
constexpr uint32_t whole_units(uint32_t bytes) { return (bytes + 7) & ~7u; }
constexpr uint32_t dma(uint32_t op, uint32_t bytes, uint32_t dmem) { return op | (bytes - 1) << 12 | dmem; }

// The microcode's three matrix slots in DMEM, and the product of two of them into a third.
constexpr uint32_t kMtxObject = 0x830;
constexpr uint32_t kMtxViewProjection = 0x870;
constexpr uint32_t kMtxProduct = 0x8B0;
constexpr uint32_t kMtxBytes = 64;
constexpr uint32_t kMatrixProduct = 0x0A000000;
constexpr uint32_t load_matrix(uint32_t slot) { return dma(kDmaIn, kMtxBytes, slot); }
constexpr uint32_t store_matrix(uint32_t slot) { return dma(kDmaOut, kMtxBytes, slot); }
constexpr uint32_t kLoadViewProjection = load_matrix(kMtxViewProjection);
// {first word, second word} of a x b into dst.
constexpr uint32_t product_first(uint32_t a) { return kMatrixProduct | a; }
constexpr uint32_t product_second(uint32_t b, uint32_t dst) { return b << 16 | dst; }

// Words inside state blocks.
constexpr uint32_t kEndBlock = 0xDF000000;
constexpr uint32_t kPipeSync = 0xE7000000;
constexpr uint32_t kLoadSync = 0xE6000000;
constexpr uint32_t kCycleType = 0xE3000A01;
constexpr uint32_t kCycleFill = 0x00300000;
constexpr uint32_t kCycleOne = 0;
constexpr uint32_t kDitherBits = 0xE3001801;
constexpr uint32_t kRenderMode = 0xE200001C;
constexpr uint32_t kOtherModesMaskAll = 0xDDFFFFFF;
constexpr uint32_t kScissor = 0xED000000;
constexpr uint32_t kSetOtherModes = 0xEF000000;
constexpr uint32_t kTextureRect = 0xE4000000;
constexpr uint32_t kTextureRectCoords = 0xE1000000;
constexpr uint32_t kTextureRectSlopes = 0xF1000000;
constexpr uint32_t kLoadBlock = 0xF3000000;
constexpr uint32_t kSetTile = 0xF5000000;
constexpr uint32_t kFillRect = 0xF6000000;
constexpr uint32_t kFillColor = 0xF7000000;
constexpr uint32_t kFogColor = 0xF8000000;
constexpr uint32_t kPrimColor = 0xFA000000;
constexpr uint32_t kCombine = 0xFC000000;
constexpr uint32_t kTextureImage = 0xFD000000;
constexpr uint32_t kColorImage = 0xFF000000;

// Chains of primitive blocks.
constexpr uint32_t kEmptyChain = 0x10000000;
constexpr uint32_t kStateBlockType = 0;
constexpr uint32_t kStateBlockBytes = 16;

// Commands carry the low 24 bits of a game address; the microcode adds the memory base.
constexpr uint32_t addr24(uint32_t addr) { return addr & 0xFFFFFFu; }

// The link word naming a block and its type.
constexpr uint32_t link_tag(uint32_t block, uint32_t type) { return 0x10000000u + (block - 0x80000000u) + type; }

// Writes one command at the list's write pointer (the word at `head_word`) and moves it on.
inline void append(uint8_t* rdram, uint32_t head_word, uint32_t w0, uint32_t w1) {
    const uint32_t head = recomp::load_u32(rdram, head_word);
    recomp::store_u32(rdram, head, w0);
    recomp::store_u32(rdram, head + 4, w1);
    recomp::store_u32(rdram, head_word, head + 8);
}
inline void append_main(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    append(rdram, display_list_words::kMainListHead, w0, w1);
}
inline void append_transform(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    append(rdram, display_list_words::kTransformListHead, w0, w1);
}
// Has the microcode run the state block at `block`.
inline void append_run_block(uint8_t* rdram, uint32_t block) { append_main(rdram, kRunStateBlock, addr24(block)); }

}  // namespace zrv::game::dl
