#pragma once
// The car model's two face emitters over the one emit context: textured faces, and the reflection
// pass whose texture follows the screen position. Both link their blocks to the end of the
// context's chain, taking them downward from its allocation pointer.
#include "game/abi.h"

namespace zrv::game {

// a0 model_emit_context. v0 1 when a block would have started below the main list's write pointer:
// the faces from there on are left out and the context keeps the last block that fitted.
void emit_textured_faces(uint8_t* rdram, CpuContext* ctx);
void emit_reflection_faces(uint8_t* rdram, CpuContext* ctx);

namespace model_emit {
constexpr uint32_t kContext = 0x800B49D0;  // model_emit_context, 64 bytes
constexpr uint32_t kLastLink = 0x08;       // address of the link word the next block is linked to
constexpr uint32_t kStateWords = 0x0C;     // three words given to every block
constexpr uint32_t kFirstFace = 0x18;
constexpr uint32_t kFacesEnd = 0x1C;
constexpr uint32_t kAllocation = 0x20;     // blocks are taken downward from it
constexpr uint32_t kCoordinates = 0x24;    // reflection coordinates (s16 u, s16 v)
constexpr uint32_t kVertices = 0x28;       // ScreenVertex buffer
constexpr uint32_t kUnproject = 0x2C;      // -tx, -ty, 65536 / x scale, 65536 / y scale
constexpr uint32_t kAlpha = 0x3C;          // word: the model's alpha in its low byte
}  // namespace model_emit

}  // namespace zrv::game
