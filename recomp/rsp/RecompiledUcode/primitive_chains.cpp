// Primitive chains (stream command 0x10): the walk over linked primitive blocks, the three-slot cache
// of state blocks already run, and the per-type handlers that stage triangles and flush each primitive.
#include <cstdint>

#include "recomp/rsp/RecompiledUcode/triangle_setup.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_state.h"

namespace zrv::rsp {

namespace {

namespace d = ucode_dmem;

RspState& s = rsp_state;

constexpr uint32_t kBlockBytes = 80;
constexpr uint32_t kBlock = 0xE30;
constexpr uint32_t kBlockStateSlots = kBlock + 4;
constexpr uint32_t kBlockVertices = kBlock + 16;
constexpr uint32_t kVertexBytes = 16;
constexpr uint32_t kTypeHandlers = 0xEE4;
constexpr uint32_t kStateCache = 0xEF4;
constexpr uint32_t kStateSlots = 3;
constexpr uint32_t kStatusClearSig0 = 0x200;
constexpr uint8_t kYieldTaken = 1;

// Chain registers: r20 current link, r18 the second head, r19 the fetch routine to return to,
// r15 the link mask; r9 the block's handler and r11 the next state slot to check.
uint32_t& link = s.r[20];
uint32_t& second_head = s.r[18];
uint32_t& return_to = s.r[19];
uint32_t& link_mask = s.r[15];
uint32_t& handler = s.r[9];
uint32_t& slot = s.r[11];

uint32_t vertex(uint32_t n) { return kBlockVertices + kVertexBytes * n; }

uint32_t next_block(uint8_t* rdram) {
    for (;;) {
        const uint32_t address = link_mask & link;
        if (address != 0) {
            rsp_dma(rdram, 0, kBlock, address, kBlockBytes - 1);
            if (rsp_check_sp_status() & kSpStatusSig0) {
                rsp_write_cop0(rdram, kCop0SpStatus, kStatusClearSig0);
                dmem_set_u8(d::kYieldState, kYieldTaken);
            }
            return kBlockFetched;
        }
        if (second_head == 0 || (link_mask & second_head) == 0) {
            second_head = 0;
            link = 0;
            s.r[26] = return_to;
            return UCODE_JUMP(return_to);
        }
        link = second_head;
        second_head = 0;
    }
}

// Runs the state blocks the primitive names, from slot r11 on; each block's end returns here.
uint32_t check_state_slots(uint8_t* rdram) {
    while (slot < kStateSlots) {
        const uint32_t i = slot++;
        const uint32_t word = dmem_u32(kBlockStateSlots + 4 * i);
        if (word == 0 || word == dmem_u32(kStateCache + 4 * i)) continue;
        dmem_set_u32(kStateCache + 4 * i, word);
        // No flush at its end: the primitive's own flush publishes its output.
        s.r[26] = kStateCacheCheck;
        return start_rdp_word_block(rdram, word, false);
    }
    s.r[26] = return_to;
    link = dmem_u32(kBlock);
    return UCODE_JUMP(handler);
}

}  // namespace

uint32_t ucode_primitive_chains(uint8_t* rdram, uint32_t routine) {
    switch (routine) {
    case kPrimitiveChains:
        return_to = s.r[26];
        link_mask = dmem_u32(d::kLinkMask);
        link = s.r[28];
        second_head = s.r[27];
        recompute_v30();
        return next_block(rdram);
    case kYieldAfterPrimitive:  // reached here when stream B is not due
        return next_block(rdram);
    case kBlockFetched:
        handler = dmem_u16(kTypeHandlers + 2 * (link & 7));
        return kBlockTypeDispatch;
    case kBlockTypeDispatch:
        if (handler == kBlockTypeFlush) {
            link = dmem_u32(kBlock);
            return UCODE_JUMP(handler);
        }
        slot = 0;
        return kStateCacheCheck;
    case kStateCacheCheck:
        return check_state_slots(rdram);
    case kBlockTypeFlush:
    case kBlockTypeFlush2:
        return s.r[23] != 0 ? kFlushAfterPrimitive : kYieldAfterPrimitive;
    case kBlockTypeTriangle:
        setup_triangle(rdram, vertex(0), vertex(1), vertex(2));
        return kFlushAfterPrimitive;
    case kBlockTypeQuad:
        setup_triangle(rdram, vertex(1), vertex(2), vertex(3));
        return kQuadSecondTriangle;
    case kQuadSecondTriangle:
        setup_triangle(rdram, vertex(0), vertex(1), vertex(2));
        return kFlushAfterPrimitive;
    case kFlushAfterPrimitive:
        s.r[31] = kYieldAfterPrimitive;
        return kFlushOutput;
    default:
        return routine;
    }
}

}  // namespace zrv::rsp
