// The forwarding walk: RDP commands the microcode published with DPC_END go to the RDP back end.
#include <vector>

#include "common/game_memory.h"
#include "kit/threads/per_thread.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_stats.h"
#include "recomp/rsp/triangle_dump.h"
#include "shell/os_overrides.h"
#include "video/rdp_glue.h"

namespace zrv::rsp {

namespace {

constexpr uint32_t kOpcodeSyncFull = 0x29;
constexpr uint32_t kOpcodeSetColorImage = 0x3F;

// Reused between lists, so the forwarding path allocates only while a list grows past its peak.
struct ForwardWords {
    std::vector<uint32_t> words;
};

std::atomic<uint32_t> color_image_address{0};
std::atomic<uint32_t> color_image_width{0};
std::atomic<uint32_t> color_image_bits{0};

// Only the low 24 bits of the address count, so a walk running past 0xFFFFFF wraps to the start of
// game memory.
uint32_t read_word(const uint8_t* rdram, uint32_t addr) {
    return recomp::load_u32(rdram, recomp::kGameMemoryBase | (addr & 0xFFFFFF));
}


// The Y values are in quarter lines, so the screen test accepts a triangle whose bottom is at most
// 511.75 (2047 / 4) and whose top is at least -256 (-1024 / 4). It only feeds statistics; the
// triangle is forwarded either way.
void count_triangle(uint32_t w0, uint32_t w1) {
    rsp_stats.triangles.fetch_add(1, std::memory_order_relaxed);
    const int32_t yl = signed14(w0);
    const int32_t ym = signed14(w1 >> 16);
    const int32_t yh = signed14(w1);
    if (yh <= ym && ym <= yl) rsp_stats.triangles_ordered.fetch_add(1, std::memory_order_relaxed);
    if (yl <= 2047 && yh >= -1024) rsp_stats.triangles_near_screen.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

uint32_t rdp_command_length(uint32_t opcode) {
    // 32 bytes of edges, plus 16 for depth, 64 for texture and 64 for shade: opcode 0x0F has them
    // all, 32 + 16 + 64 + 64 = 176.
    static constexpr uint8_t kTriangle[8] = {32, 48, 96, 112, 96, 112, 160, 176};
    opcode &= 0x3F;
    if (opcode == 0x00) return 8;
    if (opcode >= 0x08 && opcode <= 0x0F) return kTriangle[opcode - 0x08];
    if (opcode == 0x24 || opcode == 0x25) return 16;
    if ((opcode >= 0x26 && opcode <= 0x30) || opcode >= 0x32) return 8;
    return 0;
}

ColorImage last_color_image() {
    return ColorImage{color_image_address.load(), color_image_width.load(), color_image_bits.load()};
}

void forward_rdp_commands(uint8_t* rdram) {
    // Read once, so the recording, the Sync Full event and the submission below agree for the
    // whole list.
    const bool back_end = zrv::video::rdp_vk_ready();
    std::vector<uint32_t>& forward_words = zrv::per_thread<ForwardWords>().words;
    forward_words.clear();
    const uint32_t end = dpc.end.load();
    uint32_t current = dpc.current.load();
    PendingCapture capture;
    while (current + 8 <= end) {
        const uint32_t w0 = read_word(rdram, current);
        const uint32_t opcode = (w0 >> 24) & 0x3F;
        uint32_t length = rdp_command_length(opcode);
        if (length == 0) {
            rsp_stats.rdp_unknown_length.fetch_add(1, std::memory_order_relaxed);
            // Stepping one 8-byte unit keeps the walk moving; a length of 0 would loop on the same
            // command forever.
            length = 8;
        }
        // A command cut off by DPC_END waits for the write that completes it.
        if (current + length > end) break;
        const uint32_t w1 = read_word(rdram, current + 4);
        // Counted only past the cut-off check, so a command left for the next write is not counted
        // twice.
        rsp_stats.rdp_commands.fetch_add(1, std::memory_order_relaxed);
        rsp_stats.rdp_opcodes[opcode].fetch_add(1, std::memory_order_relaxed);
        rsp_stats.rdp_bytes.fetch_add(length, std::memory_order_relaxed);
        const bool triangle = ((w0 >> 27) & 7) == 1;
        if (triangle) count_triangle(w0, w1);
        if (opcode == kOpcodeSetColorImage) {
            color_image_address.store(w1 & 0xFFFFFF);
            // The width field holds width - 1 (319 gives 320), and the size code doubles the pixel
            // from 4 bits: code 2 gives 4 << 2 = 16.
            color_image_width.store((w0 & 0x3FF) + 1);
            color_image_bits.store(4u << ((w0 >> 19) & 3));
        }
        if (triangle && triangle_dump_armed()) {
            DumpedTriangle dumped{opcode, {}};
            // Eight words are the 32 edge bytes that even the shortest triangle has, so this stays
            // inside the command.
            for (uint32_t i = 0; i < 8; i++) dumped.words[i] = read_word(rdram, current + 4 * i);
            triangle_dump_record(dumped);
        }
        if (back_end) {
            forward_words.push_back(length / 4);
            for (uint32_t i = 0; i < length; i += 4) forward_words.push_back(read_word(rdram, current + i));
        }
        if (opcode == kOpcodeSyncFull) {
            if (triangle_dump_armed()) capture = triangle_dump_finish_frame();
            rsp_stats.sync_fulls.fetch_add(1, std::memory_order_relaxed);
            // With a back end the RDP thread sends it once the GPU has finished the frame.
            if (!back_end) zrv::shell::send_dp_event();
        }
        current += length;
    }
    if (back_end && !forward_words.empty()) {
        zrv::video::rdp_vk_submit_commands(forward_words.data(), forward_words.size());
    }
    // Queued after the submission, so the list holding the frame's Sync Full has already been
    // handed over.
    queue_pending_capture(capture);
    // Stays at the first command not consumed; a later DPC_END with no new DPC_START resumes from
    // here.
    dpc.current.store(current);
}

}  // namespace zrv::rsp
