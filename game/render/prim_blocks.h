#pragma once
// Primitive blocks of faces, carved downward from the block area's top: the carving that stops short
// of the main list, and the state words and vertex slots every face emitter writes.
#include "game/abi.h"
#include "game/render/display_list_words.h"
#include "game/render/mesh_layout.h"

namespace zrv::game {

// Blocks grow down toward the main list, which grows up in the same buffer. A block that would start
// below the main list's write pointer would overwrite commands already written, so once one would,
// the carver refuses every further block of that call.
class BlockCarver {
public:
    BlockCarver(const uint8_t* rdram, uint32_t top)
        : top_(top), floor_(recomp::load_u32(rdram, display_list_words::kMainListHead)) {}
    // The new block's address, or 0 when the area is full.
    uint32_t carve(uint32_t bytes) {
        if (full_ || top_ - bytes < floor_) {
            full_ = true;
            return 0;
        }
        top_ -= bytes;
        return top_;
    }
    uint32_t top() const { return top_; }
    uint32_t floor() const { return floor_; }
    bool full() const { return full_; }

private:
    uint32_t top_;
    uint32_t floor_;
    bool full_ = false;
};

// The game's own text for a block area run into the main list, through the debug print.
void report_block_area_full(uint8_t* rdram, CpuContext* ctx);

// The three tables of a state-table record, and the state words of state index s: one from each.
struct StateWords {
    uint32_t w[state_tables::kTables];
};
struct StateTables {
    uint32_t table[state_tables::kTables];
    StateTables(const uint8_t* rdram, uint32_t record) {
        for (uint32_t i = 0; i < state_tables::kTables; i++) table[i] = recomp::load_u32(rdram, record + 4 * i);
    }
    StateWords of(const uint8_t* rdram, uint32_t s) const {
        StateWords out;
        for (uint32_t i = 0; i < state_tables::kTables; i++) out.w[i] = recomp::load_u32(rdram, table[i] + 4 * s);
        return out;
    }
};
inline StateWords state_words_of(const uint8_t* rdram, uint32_t record, uint32_t s) { return StateTables(rdram, record).of(rdram, s); }
inline void write_state_words(uint8_t* rdram, uint32_t block, const StateWords& s) {
    for (uint32_t i = 0; i < state_tables::kTables; i++) recomp::store_u32(rdram, block + prim_block::kStateWords + 4 * i, s.w[i]);
}

struct PrimSlot {
    uint32_t xy, colour, texture, depth;
};
inline void write_slot(uint8_t* rdram, uint32_t block, uint32_t k, const PrimSlot& v) {
    const uint32_t at = block + prim_block::kSlots + prim_block::kSlotBytes * k;
    recomp::store_u32(rdram, at + prim_block::kSlotXY, v.xy);
    recomp::store_u32(rdram, at + prim_block::kSlotColour, v.colour);
    recomp::store_u32(rdram, at + prim_block::kSlotTexture, v.texture);
    recomp::store_u32(rdram, at + prim_block::kSlotDepth, v.depth);
}

// Facing of the screen triangle (a, b, c) as the console computes it: 32-bit products and differences
// that wrap. A face is drawn when (cross XOR the view's flip) < kFacingLimit.
inline int32_t screen_cross(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy) {
    const uint32_t lhs = static_cast<uint32_t>(cy - ay) * static_cast<uint32_t>(bx - ax);
    const uint32_t rhs = static_cast<uint32_t>(cx - ax) * static_cast<uint32_t>(by - ay);
    return static_cast<int32_t>(lhs - rhs);
}
constexpr int32_t kFacingLimit = -16;
inline bool faces_camera(int32_t cross, int32_t flip) { return (cross ^ flip) < kFacingLimit; }

}  // namespace zrv::game
