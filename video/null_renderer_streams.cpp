// The null renderer's walk over both command streams of a task, standing in for the microcode's
// handshake with the game: it waits for SIG0 at the end of the main list and raises SP_BREAK for
// every signal command of the transform list.
#include "video/null_renderer_streams.h"

#include <cstdio>

#include "common/game_memory.h"
#include "n64os/src/log_clock.h"
#include "shell/options.h"
#include "shell/os_overrides.h"
#include "shell/run_monitor.h"
#include "video/null_renderer.h"

namespace zrv::video {

namespace {

// One budget for both streams of a task: what stream A uses is no longer there for stream B.
// Entries of 0x0E blocks are not charged to it.
constexpr uint32_t kMaxWalkedCommands = 131072;
constexpr uint32_t kMaxBlockEntries = 16384;
constexpr uint32_t kDumpWindow = 8;
constexpr uint32_t kKickDumpLimit = 400;
// With polls 1 ms apart one wait lasts about a second, which is how often a blocked walk looks at
// quit_requested.
constexpr int kSig0Polls = 1000;
constexpr uint64_t kMismatchLines = 5;
constexpr uint8_t kOpEndA = 0x02;
constexpr uint8_t kOpBlock = 0x0E;
constexpr uint8_t kOpSpBreak = 0x12;
constexpr uint8_t kOpEndB = 0x1A;
constexpr uint8_t kOpBlockEnd = 0xDF;
constexpr uint8_t kFirstBlockOpcode = 0xC9;

// A plain pointer shared by all renderers, so it must not be changed while a walk is running.
NullRenderer::Sig0Wait sig0_wait = zrv::shell::wait_for_sig0;

// Accepts 0x00 and the even opcodes up to 0x26 except 0x20: 0x0E passes, while 0x0F, 0x20 and 0x28
// are anomalies.
bool outside_main_set(uint8_t opcode) { return opcode != 0 && ((opcode & 1) || opcode > 0x26 || opcode == 0x20); }

}  // namespace

bool read_stream_command(const uint8_t* rdram, uint32_t address, uint32_t& w0, uint32_t& w1) {
    // The last address accepted lies 8 bytes before the end of game memory, so that the second
    // word fits as well. On false w0 and w1 are left unset and must not be used.
    if (address < recomp::kGameMemoryBase || address - recomp::kGameMemoryBase > recomp::kGameMemoryCommit - 8) return false;
    w0 = recomp::load_u32(rdram, address);
    w1 = recomp::load_u32(rdram, address + 4);
    return true;
}

bool in_dump_window(uint64_t n) {
    const uint64_t from = zrv::shell::dump_from_task;
    // A start of 0 turns the dump off; a start of 100 covers tasks 100 to 107.
    return from != 0 && n >= from && n < from + kDumpWindow;
}

void dump_commands(const uint8_t* rdram, uint32_t address, uint32_t limit, bool stop_at_end) {
    for (uint32_t i = 0; i < limit; i++) {
        uint32_t w0, w1;
        if (!read_stream_command(rdram, address + 8 * i, w0, w1)) return;
        std::printf("[dump]     %3u: %08X %08X\n", i, w0, w1);
        if (stop_at_end && (w0 >> 24) == kOpEndB) return;
    }
}

// Null puts the real wait back.
void NullRenderer::set_sig0_wait(Sig0Wait wait) { sig0_wait = wait ? wait : zrv::shell::wait_for_sig0; }

// Follows stream A from data_ptr to its 0x02, waits for SIG0, then follows stream B from
// yield_data_ptr to its 0x1A. An unreadable address, a quit request or a spent budget ends the
// walk sooner; every way out merges the counts first.
void NullRenderer::walk_task_streams(const recomp::OSTask& task, uint64_t n, uint32_t expected, OpcodeCounts& task_map) {
    // Counted apart and merged once, so the summary's lock is never held across a wait for SIG0.
    OpcodeCounts walked_a, walked_b, walked_0e;
    auto merge = [&] {
        std::lock_guard<std::mutex> lock(maps_mutex);
        for (const auto& [op, c] : walked_a) opcodes_a[op] += c;
        for (const auto& [op, c] : walked_b) opcodes_b[op] += c;
        for (const auto& [op, c] : walked_0e) opcodes_0e[op] += c;
    };
    const auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    bool in_b = false;
    uint32_t address = task.data_ptr;
    uint32_t count_a = 0;
    for (uint32_t walked = 0; walked < kMaxWalkedCommands; walked++) {
        uint32_t w0, w1;
        if (!read_stream_command(rdram, address, w0, w1)) break;
        const uint8_t opcode = static_cast<uint8_t>(w0 >> 24);
        (in_b ? walked_b : walked_a)[opcode]++;
        task_map[opcode]++;
        // The closing 0x02 is included: four commands and the 0x02 make 5, which matches a
        // data_size of 0x28.
        if (!in_b) count_a++;
        if (outside_main_set(opcode)) anomalies_main.fetch_add(1);
        // Advanced before the opcode is handled, because 0x02 replaces the address with the start
        // of stream B.
        address += 8;
        if (opcode == kOpEndA) {
            // A 0x02 inside stream B is only counted as an anomaly; waiting again would hold the
            // task up for a second SIG0.
            if (in_b) {
                anomalies_main.fetch_add(1);
                continue;
            }
            if (count_a != expected) {
                const uint64_t m = stream_a_size_mismatches.fetch_add(1) + 1;
                if (m <= kMismatchLines) {
                    std::printf("[gfx] tarefa #%llu: fluxo A terminou em 02 apos %u comandos, data_size/8 = %u\n", u(n),
                                count_a, expected);
                }
            }
            // There is no limit on the number of waits: only SIG0 or a quit request lets the
            // thread go on.
            while (!sig0_wait(kSig0Polls)) {
                if (zrv::shell::quit_requested.load()) {
                    merge();
                    return;
                }
                const uint64_t timeouts = sig0_timeouts.fetch_add(1) + 1;
                if (timeouts == 3 || timeouts % 10 == 0) {
                    std::printf("[gfx %7.2fs] tarefa #%llu: aguardando SIG0 (osSpTaskYield) ha %d s\n",
                                n64os::steady_seconds(), u(n), static_cast<int>(timeouts));
                }
            }
            in_b = true;
            address = task.yield_data_ptr;
            if (in_dump_window(n)) {
                std::printf("[dump]   B @kick 0x%08X:\n", task.yield_data_ptr);
                dump_commands(rdram, task.yield_data_ptr, kKickDumpLimit, true);
            }
        } else if (opcode == kOpBlock) {
            // Only the low 24 bits of the second word locate the block, so 0x00123450 and
            // 0x80123450 name the same one.
            const uint32_t block = recomp::kGameMemoryBase | (w1 & 0xFFFFFF);
            for (uint32_t i = 0; i < kMaxBlockEntries; i++) {
                const uint8_t entry = static_cast<uint8_t>(recomp::load_u32(rdram, block + 8 * i) >> 24);
                // Counted before the end test, so the closing 0xDF appears in the totals too.
                walked_0e[entry]++;
                if (entry < kFirstBlockOpcode) anomalies_nested.fetch_add(1);
                if (entry == kOpBlockEnd) break;
            }
        } else if (opcode == kOpSpBreak) {
            (zrv::shell::send_sp_break_event() ? sp_breaks_delivered : sp_breaks_lost).fetch_add(1);
        } else if (opcode == kOpEndB) {
            // A 0x1A in stream A also ends the task, without a wait for SIG0.
            if (!in_b) anomalies_main.fetch_add(1);
            merge();
            return;
        }
        if (walked + 1 == kMaxWalkedCommands) {
            streams_without_end.fetch_add(1);
            std::printf("[gfx] tarefa #%llu: fluxo %c sem terminador apos %u comandos\n", u(n), in_b ? 'B' : 'A',
                        kMaxWalkedCommands + 1);
        }
    }
    merge();
}

}  // namespace zrv::video
