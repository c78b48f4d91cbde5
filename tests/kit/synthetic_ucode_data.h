#pragma once
// The microcode's data as a cartridge would hold it, made up for tests: the dispatch entries the
// game's lists rely on, the link mask, the primitive-block type table, the vector constants and the
// other-modes words, 0xF10 bytes in the RSP's byte order. Graphics tasks of a booted synthetic image
// name it, and the microcode tests start from it.
#include <cstdint>
#include <utility>
#include <vector>

#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"

namespace zrv::test {

constexpr uint32_t kSyntheticUcodeDataSize = 0xF10;
// The block word that sets the triangle header; the game names it only through the data.
constexpr uint8_t kTriangleHeaderWord = 0xDE;
// The block word that ends a block.
constexpr uint8_t kEndOfBlockWord = 0xDF;

inline std::vector<uint8_t> synthetic_ucode_data() {
    using namespace zrv::rsp;
    std::vector<uint8_t> bytes(kSyntheticUcodeDataSize, 0);
    auto u16 = [&](uint32_t a, uint32_t v) {
        bytes[a] = static_cast<uint8_t>(v >> 8);
        bytes[a + 1] = static_cast<uint8_t>(v);
    };
    auto u32 = [&](uint32_t a, uint32_t v) {
        u16(a, v >> 16);
        u16(a + 2, v & 0xFFFF);
    };
    auto stream = [&](uint32_t opcode, uint32_t routine) { u16(0xBB0 + opcode, routine); };
    auto block = [&](uint32_t first_byte, uint32_t routine) { u16(0xBB0 + 2 * (first_byte - 0xC9), routine); };
    // Stream opcodes 0x00..0x26 the game uses; the rest do nothing.
    for (uint32_t op = 0; op <= 0x26; op += 2) stream(op, kNoOperation);
    const std::pair<uint32_t, uint32_t> streams[] = {
        {0x02, kEndOfStreamA}, {0x04, kDmaCommand}, {0x06, kStoreDmemWord}, {0x08, kTransposeMatrix},
        {0x0A, kMatrixProduct}, {0x0C, kVertexTransform}, {0x0E, kRunBlock}, {0x10, kPrimitiveChains},
        {0x12, kRaiseSpBreak}, {0x14, kShadingCoords}, {0x18, kDirectionTransform}, {0x1A, kEndOfStreamB},
        {0x1C, kResampleMix}, {0x1E, kClearMixBuffer}, {0x22, kLoadCodebook}, {0x24, kAudioDecode},
        {0x26, kSaveAudioState},
    };
    for (const auto& [op, routine] : streams) stream(op, routine);
    // Block words past the stream entries: RDP commands pass through, the microcode's own words.
    for (uint32_t b = 0xE4; b <= 0xFF; b++) block(b, kRdpPassThrough);
    block(0xDD, kSetOtherModesMask);
    block(kTriangleHeaderWord, kTriangleHeader);
    block(kEndOfBlockWord, kEndOfBlock);
    block(0xE1, kSaveWord);
    block(0xE2, kOtherModesLow);
    block(0xE3, kOtherModesHigh);
    block(0xEF, kMaskedOtherModes);
    block(0xF1, kEmitSavedWord);
    // Primitive-block types 0, 2 and 4; the others flush only.
    for (uint32_t t = 0; t < 8; t++) u16(0xEE4 + 2 * t, kBlockTypeFlush2);
    u16(0xEE4 + 0, kBlockTypeFlush);
    u16(0xEE4 + 4, kBlockTypeTriangle);
    u16(0xEE4 + 8, kBlockTypeQuad);
    u32(0xEE0, 0x00FFFFF0);  // a link tag's block address
    // Lane 0 is a point's w (1: matrices' translations apply), lane 1 what replaces a negative 1/w,
    // lane 3 the shade scale (a colour byte x 128 x 0x200 / 65536 is the byte).
    const uint16_t v31[8] = {0x0001, 0x7FFF, 0x0002, 0x0200, 0x0100, 0x4000, 0x7F00, 0xFFFF};
    for (uint32_t lane = 0; lane < 8; lane++) u16(ucode_dmem::kVectorConstants + 2 * lane, v31[lane]);
    u32(ucode_dmem::kOtherModes, 0xEF000000);  // Set Other Modes, all mode bits clear
    u32(ucode_dmem::kOtherModes + 4, 0x00000000);
    return bytes;
}

}  // namespace zrv::test
