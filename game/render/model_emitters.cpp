// The hot loops of the car renderer: no call per face, blocks from a pointer that only moves down
// (the reflection pass gives back a block at once when it would show nothing).
#include "game/render/model_emitters.h"

#include "game/module_lists.h"
#include "game/render/display_list_format.h"
#include "game/render/mesh_layout.h"
#include "game/render/prim_blocks.h"

namespace zrv::game {

namespace me = model_emit;
namespace sv = screen_vertex;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;

namespace {

// With flip 0 an orientation of -8 fails the facing test and -9 passes.
constexpr int32_t kModelFacingBias = 8;  // faces with |orientation| this small are dropped
// Added to each t of the reflection pass before the hidden test, so the other two terms must sum
// to more than 0x8C0 - 0x733 = 397 for a slot to count as showing.
constexpr int32_t kReflectionBias = 0x733;
constexpr int32_t kReflectionHidden = 0x8C0;  // a block all of whose t are at most this shows nothing

// Only the first three corners are filled for a triangle. The vertex address is kept beside x and
// y so that the packed position, depth and outcode can be read from the vertex later.
struct ModelCorner {
    uint32_t at;  // ScreenVertex
    int32_t x, y;
};

// The flip word is 0 or -1, and the xor with -1 turns o into -o - 1, which reverses the sign test
// for a mirrored view. With flip -1, o = 8 becomes -9, plus 8 is -1, and passes, while o = 7 gives
// 0 and fails.
bool model_faces_camera(const ModelCorner& a, const ModelCorner& b, const ModelCorner& c, int32_t flip) {
    const int32_t o = screen_cross(a.x, a.y, b.x, b.y, c.x, c.y);
    return static_cast<int32_t>(static_cast<uint32_t>(o ^ flip) + kModelFacingBias) < 0;
}
// The outcodes are ANDed, so a triangle is dropped only when all three corners are beyond one same
// plane. Corners beyond different planes may still span the view, and such a face is kept.
bool model_outside(const uint8_t* rdram, const ModelCorner& a, const ModelCorner& b, const ModelCorner& c) {
    return (load_u8(rdram, a.at + sv::kOutcode) & load_u8(rdram, b.at + sv::kOutcode) & load_u8(rdram, c.at + sv::kOutcode)) != 0;
}

// The corners of the face to emit, in slot order; none when the face shows nothing.
struct Emit {
    uint32_t count;
    uint32_t corner[4];
};
// A quad is judged as two triangles, 0-1-2 and 0-2-3, each with its own facing and outcode tests.
// When one half fails, the other is still emitted as a plain triangle.
Emit choose_corners(const uint8_t* rdram, const ModelCorner v[4], bool quad, int32_t flip) {
    const bool front012 = model_faces_camera(v[0], v[1], v[2], flip) && !model_outside(rdram, v[0], v[1], v[2]);
    // A triangle has to leave here, because its v[3] was never filled.
    if (!quad) return front012 ? Emit{3, {0, 1, 2, 0}} : Emit{0, {}};
    const bool out023 = model_outside(rdram, v[0], v[2], v[3]);
    if (front012) {
        // This order puts the shared edge 0-2 in the middle slots: the first three slots are one
        // half of the quad and the last three the other.
        if (!out023 && model_faces_camera(v[0], v[2], v[3], flip)) return Emit{4, {1, 0, 2, 3}};
        return Emit{3, {0, 1, 2, 0}};
    }
    if (!out023 && model_faces_camera(v[0], v[2], v[3], flip)) return Emit{3, {0, 2, 3, 0}};
    return Emit{0, {}};
}

// One pass over the context's faces; `texture` fills a slot's texture word and says whether the block
// is worth keeping.
template <class SlotTexture>
void emit_model_faces(uint8_t* rdram, CpuContext* ctx, bool reflection, SlotTexture texture) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    return_s32(ctx, 0);
    const uint32_t first = load_u32(rdram, c + me::kFirstFace), end = load_u32(rdram, c + me::kFacesEnd);
    // The context stays untouched for an empty range. The loop below stops on equality, so the end
    // must lie a whole number of 32-byte faces after the first.
    if (first == end) return;
    const uint32_t vertices = load_u32(rdram, c + me::kVertices);
    // Read once for the whole pass, which holds because nothing in the loop appends to the main
    // list.
    const uint32_t floor = load_u32(rdram, display_list_words::kMainListHead);
    const int32_t flip = load_s32(rdram, render_switches::kBackfaceFlip);
    uint32_t state[3];
    for (uint32_t k = 0; k < 3; k++) state[k] = load_u32(rdram, c + me::kStateWords + 4 * k);
    const uint32_t colour = load_u32(rdram, c + me::kAlpha) & 0xFF;
    uint32_t last = load_u32(rdram, c + me::kLastLink);
    uint32_t top = load_u32(rdram, c + me::kAllocation);
    for (uint32_t face = first; face != end; face += mesh_face::kBytes) {
        const bool quad = load_s16(rdram, face + mesh_face::kVertex + 6) >= 0;
        ModelCorner v[4];
        for (uint32_t k = 0; k < (quad ? 4u : 3u); k++) {
            v[k].at = vertices + sv::kBytes * static_cast<uint32_t>(load_s16(rdram, face + mesh_face::kVertex + 2 * k));
            v[k].x = load_s16(rdram, v[k].at + sv::kXY);
            v[k].y = load_s16(rdram, v[k].at + sv::kXY + 2);
        }
        const Emit e = choose_corners(rdram, v, quad, flip);
        if (e.count == 0) continue;
        const uint32_t bytes = e.count == 4 ? prim_block::kQuadBytes : prim_block::kTriangleBytes;
        // A block may start exactly at the floor: with top 0x1040 and floor 0x1000 a triangle of
        // 64 bytes fits, while a quad of 80 would start at 0xFF0 and ends the pass. Later faces
        // are not tried, even smaller ones.
        if (top - bytes < floor) {
            return_s32(ctx, 1);
            break;
        }
        const uint32_t block = top - bytes;
        // Textured blocks are kept from the start; a reflection block needs at least one slot
        // whose texture function sets this.
        bool keep = !reflection;
        for (uint32_t s = 0; s < e.count; s++) {
            const uint32_t k = e.corner[s];
            const uint32_t at = block + prim_block::kSlots + prim_block::kSlotBytes * s;
            store_u32(rdram, at + prim_block::kSlotXY, load_u32(rdram, v[k].at + sv::kXY));
            if (!reflection) store_u32(rdram, at + prim_block::kSlotColour, colour);
            store_u32(rdram, at + prim_block::kSlotTexture, texture(face, k, v[k], keep));
            store_u32(rdram, at + prim_block::kSlotDepth, load_u32(rdram, v[k].at + sv::kInverseDepth));
        }
        // Neither top nor last has moved yet, so the next face overwrites this block and the chain
        // never sees it.
        if (!keep) continue;
        for (uint32_t k = 0; k < 3; k++) store_u32(rdram, block + prim_block::kStateWords + 4 * k, state[k]);
        // The link goes into the previous block, or into the context's link word for the first
        // one. The new block's own link word is not written here, so this pass does not end the
        // chain.
        store_u32(rdram, last, dl::link_tag(block, e.count == 4 ? prim_block::kQuadType : prim_block::kTriangleType));
        last = block;
        top = block;
    }
    // Reached after a full pass and after running out of room alike, so a following pass continues
    // from the last linked block.
    store_u32(rdram, c + me::kLastLink, last);
    store_u32(rdram, c + me::kAllocation, top);
}

}  // namespace

// The bytes at the texture index are used directly as signed s and t, not as table indices. Each
// is scaled by 16, and t is masked so that its sign bits cannot spill into s: s = 3, t = -2 gives
// 0x0030FFE0.
void emit_textured_faces(uint8_t* rdram, CpuContext* ctx) {
    emit_model_faces(rdram, ctx, false, [&](uint32_t face, uint32_t k, const ModelCorner&, bool&) {
        const int32_t s = static_cast<int8_t>(load_u8(rdram, face + mesh_face::kTextureIndex + 2 * k));
        const int32_t t = static_cast<int8_t>(load_u8(rdram, face + mesh_face::kTextureIndex + 2 * k + 1));
        return static_cast<uint32_t>(s) << 20 | (static_cast<uint32_t>(t) << 4 & 0xFFFF);
    });
}

void emit_reflection_faces(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const uint32_t coords = load_u32(rdram, c + me::kCoordinates);
    const int32_t ntx = load_s32(rdram, c + me::kUnproject), nty = load_s32(rdram, c + me::kUnproject + 4);
    const int32_t kx = load_s32(rdram, c + me::kUnproject + 8), ky = load_s32(rdram, c + me::kUnproject + 12);
    emit_model_faces(rdram, ctx, true, [&](uint32_t face, uint32_t k, const ModelCorner& v, bool& keep) {
        // The reflection coordinates are looked up through the face's colour indices, four bytes
        // per entry.
        const uint32_t coord = coords + 4 * load_u16(rdram, face + mesh_face::kColourIndex + 2 * k);
        const int32_t u = load_s16(rdram, coord), w = load_s16(rdram, coord + 2);
        // The product is formed unsigned so that overflow wraps, then shifted as signed. With x =
        // 200, ntx = -160, kx = 204 and u = 10, 40 * 204 = 8160, shifted to 127, plus 40 gives s =
        // 167.
        const int32_t s = (static_cast<int32_t>(static_cast<uint32_t>(v.x + ntx) * static_cast<uint32_t>(kx)) >> 6) + 4 * u;
        const int32_t t = (static_cast<int32_t>(static_cast<uint32_t>(v.y + nty) * static_cast<uint32_t>(ky)) >> 7) + 2 * w +
                          kReflectionBias;
        // One corner above the limit keeps the whole block. The test uses the full t, before it is
        // cut to 16 bits.
        if (t > kReflectionHidden) keep = true;
        return static_cast<uint32_t>(s) << 16 | (static_cast<uint32_t>(t) & 0xFFFF);
    });
}

namespace {
const GameFunction kModelEmitterFunctions[] = {
    {0x80027A20, emit_reflection_faces},
    {0x80029310, emit_textured_faces},
};
}  // namespace

FunctionList model_emitter_functions() { return kModelEmitterFunctions; }

}  // namespace zrv::game
