#pragma once
// The scan repeat: a retrace that would show exactly what the last real scan-out showed (same
// registers, no drawing into the shown buffer, the same bytes in game memory) goes to the window as
// "no new frame" instead of costing a read-back from the GPU. A verification mode scans such
// retraces out anyway and compares the pictures.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "n64os/src/vi_state.h"
#include "video/rdp_work_queue.h"

namespace zrv::video {

struct ScanRepeat {
    // The last real scan-out.
    bool memo_valid = false;
    n64os::ViRegisterSnapshot memo_regs{};
    uint64_t memo_hash = 0;
    uint32_t memo_width = 0, memo_height = 0;
    uint64_t memo_gpu_commands = 0;
    bool memo_in_frame = false;
    std::vector<uint8_t> memo_pixels;  // only with verification
    // Colour images drawn into since the memo; a ninth one makes every buffer suspect.
    static constexpr size_t kMaxDirty = 8;
    std::vector<uint32_t> dirty_cimgs;
    bool all_dirty = false;
    int32_t repeats_in_row = 0;
    bool verify_pending = false;

    uint64_t repeat_candidates = 0, repeats = 0;
    uint64_t verify_equal = 0, verify_different = 0, verify_diff_pixels = 0, verify_bad = 0;
    uint32_t verify_max_diff = 0;
    int32_t verify_logs = 0;
};
ScanRepeat& scan_repeat();
void reset_scan_repeat();

// Bytes of game memory the VI reads for these registers; 0 when it shows no picture from memory.
uint32_t scanout_span(const n64os::ViRegisterSnapshot& regs, uint64_t rdram_size);
// A digest of the span's bytes from (origin AND 0xFFFFF8), only for noticing a change.
uint64_t buffer_hash(const uint8_t* rdram, uint64_t rdram_size, uint32_t origin, uint32_t span);

// A draw command into this colour image was sent.
void note_draw_target(uint32_t cimg);
// The fast path: true when the retrace went out as a repeat of the last picture.
bool repeat_retrace(const RdpWorkItem& item);
// After a real scan-out of `current_vi_regs`: checks a pending verification, then keeps the memo.
void remember_scanout(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

}  // namespace zrv::video
