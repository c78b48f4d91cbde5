// The end-of-run report of the microcode path: commands per stream, triangles, tasks, DMA, SP
// interrupts and the RDP commands forwarded.
#include <cstdio>

#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_stats.h"

namespace zrv::rsp {

namespace {

using ull = unsigned long long;

ull value(const std::atomic<uint64_t>& counter) { return counter.load(std::memory_order_relaxed); }

void print_stream(const char* name, const uint64_t (&counters)[256]) {
    std::printf("[rsp] comandos executados pelo ucode, %s:", name);
    for (uint32_t op = 0; op < 256; op++) {
        if (counters[op] != 0) std::printf(" %02X x%llu", op, static_cast<ull>(counters[op]));
    }
    std::printf("\n");
}

}  // namespace

// The stream counters are plain and may lag a task still running; the rest are atomics.
void print_rsp_stats() {
    const RspStats& s = rsp_stats;
    print_stream("fluxo A", ucode_commands_a);
    print_stream("fluxo B", ucode_commands_b);
    std::printf("[rdp] triangulos: %llu; com YH<=YM<=YL: %llu; perto da tela (-256..511 px): %llu\n",
                value(s.triangles), value(s.triangles_ordered), value(s.triangles_near_screen));
    std::printf("[rsp] tarefas LLE: %llu; DMA: %llu leituras, %llu escritas (IMEM ignorada: %llu); interrupcoes SP: "
                "%llu (SP_BREAK entregues: %llu)\n",
                static_cast<ull>(lle_task_count()), value(s.dma_reads), value(s.dma_writes),
                value(s.imem_dmas_ignored), value(s.sp_interrupts), value(s.sp_breaks_delivered));
    std::printf("[rdp] comandos consumidos: %llu (%llu bytes), SYNC_FULL: %llu, opcodes sem comprimento conhecido: "
                "%llu\n",
                value(s.rdp_commands), value(s.rdp_bytes), value(s.sync_fulls), value(s.rdp_unknown_length));
    std::printf("[rdp] por opcode:");
    for (uint32_t op = 0; op < 64; op++) {
        if (value(s.rdp_opcodes[op]) != 0) std::printf(" %02X x%llu", op, value(s.rdp_opcodes[op]));
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace zrv::rsp
