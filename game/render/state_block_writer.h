#pragma once
// Writes a state block of display-processor words into the block area and has the main list run it.
#include "game/abi.h"
#include "game/kernel/frame_allocators.h"
#include "game/render/display_list_format.h"

namespace zrv::game {

class StateBlockWriter {
public:
    // Takes `words` 8-byte words from the block area (more than the block may use). When the area
    // has no room left the block is refused: nothing is written then, and nothing is run.
    StateBlockWriter(uint8_t* rdram, CpuContext* ctx, uint32_t words) : rdram_(rdram) {
        set_arg(rdram, ctx, 0, words);
        dl_alloc_words(rdram, ctx);
        block_ = next_ = result_u32(ctx);
    }
    bool ok() const { return block_ != 0; }
    void word(uint32_t w0, uint32_t w1) {
        if (!ok()) return;
        recomp::store_u32(rdram_, next_, w0);
        recomp::store_u32(rdram_, next_ + 4, w1);
        next_ += 8;
    }
    // Ends the block and appends the main-list command that runs it.
    void end_and_run() {
        if (!ok()) return;
        word(dl::kEndBlock, 0);
        dl::append_run_block(rdram_, block_);
    }
    // 0 for a refused block.
    uint32_t block() const { return block_; }

private:
    uint8_t* rdram_;
    uint32_t block_;
    uint32_t next_;
};

}  // namespace zrv::game
