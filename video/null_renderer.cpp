// NullRenderer: the renderer context's operations, the per-task log and the end-of-run summary.
#include "video/null_renderer.h"

#include <cstdio>
#include <string>

#include "n64os/src/events.h"
#include "n64os/src/log_clock.h"
#include "shell/host_counters.h"
#include "shell/options.h"
#include "video/null_renderer_streams.h"
#include "video/rdp_glue.h"

namespace zrv::video {

std::atomic<uint64_t> screens_queued_count{0};

uint64_t screens_queued() { return screens_queued_count.load(); }

namespace {

// 1 MiB holds 131,072 commands of 8 bytes, which is also the walk's own limit for both streams
// together.
constexpr uint32_t kMaxMainListBytes = 1u << 20;
constexpr uint64_t kTaskLineEvery = 300;
constexpr int32_t kSceneDumpLimit = 3;
// A task that holds at least one of these opcodes counts as a 3D scene; they serve the log and the
// totals only.
constexpr uint8_t kOpcodes3d[] = {0x08, 0x0A, 0x0C, 0x10, 0x14, 0x16, 0x18, 0x1C, 0x22, 0x24};

// One call per line: the Gfx thread may log while the summary is printed.
void print_counts(const char* label, const OpcodeCounts& counts) {
    std::string line = std::string("[gfx] ") + label + ":";
    // The longest item is a space, two hex digits, " x" and 20 digits: 25 characters and the
    // terminator.
    char item[40];
    for (const auto& [opcode, count] : counts) {
        std::snprintf(item, sizeof item, " %02X x%llu", opcode, static_cast<unsigned long long>(count));
        line += item;
    }
    std::printf("%s\n", line.c_str());
}

// The first `limit` commands of a stream as " [%08X %08X]".
void print_first_commands(const uint8_t* rdram, uint32_t address, uint32_t limit) {
    // Ends early at the first address outside game memory, so a bad stream address prints nothing.
    for (uint32_t i = 0; i < limit; i++) {
        uint32_t w0, w1;
        if (!read_stream_command(rdram, address + 8 * i, w0, w1)) break;
        std::printf(" [%08X %08X]", w0, w1);
    }
}

}  // namespace

NullRenderer::NullRenderer(uint8_t* rdram) : rdram(rdram) {}
NullRenderer::~NullRenderer() = default;
// There is no device to set up here, so the renderer reports itself valid and accepts each
// configuration change without acting on it.
bool NullRenderer::valid() { return true; }
bool NullRenderer::update_config(const n64os::renderer::GraphicsConfig&, const n64os::renderer::GraphicsConfig&) { return true; }
void NullRenderer::send_dummy_workload(uint32_t) {}
void NullRenderer::shutdown() {}
uint32_t NullRenderer::get_display_framerate() const { return 60; }
float NullRenderer::get_resolution_scale() const { return 1.0f; }

// The two counters bracket the queueing: screen_update_count rises before it and
// screens_queued_count after it, so the second can lag behind the first while a scan-out is being
// handed over.
void NullRenderer::update_screen() {
    zrv::shell::screen_update_count.fetch_add(1);
    const n64os::ViRegisterSnapshot snapshot = *n64os::get_vi_state();
    rdp_vk_queue_scanout(snapshot);
    // Only once the scan-out is in the queue: the VI barrier lets command lists pass on this count.
    screens_queued_count.fetch_add(1);
}

void NullRenderer::send_dl(const recomp::OSTask& t) {
    // fetch_add returns the old value, so the first task is number 1. Tasks turned away below take
    // a number too and are part of the summary's total.
    const uint64_t n = zrv::shell::gfx_task_count.fetch_add(1) + 1;
    const double now = n64os::steady_seconds();
    // Logs tasks 1, 2 and 3, then 300, 600 and so on.
    if (n < 4 || n % kTaskLineEvery == 0) {
        std::printf("[gfx %7.2fs] tarefa #%llu tipo=%u flags=0x%X boot=0x%08X/0x%X ucode=0x%08X/0x%X data=0x%08X/0x%X "
                    "out=0x%08X/0x%X dl=0x%08X/0x%X yield=0x%08X\n",
                    now, static_cast<unsigned long long>(n), t.type, t.flags, t.ucode_boot, t.ucode_boot_size, t.ucode,
                    t.ucode_size, t.ucode_data, t.ucode_data_size, t.output_buff, t.output_buff_size, t.data_ptr,
                    t.data_size, t.yield_data_ptr);
    }
    // A task turned away here is not walked at all: no wait for SIG0 and no SP_BREAK events for
    // it.
    if (t.type != recomp::kTaskTypeGfx || t.data_ptr == 0 || t.data_size == 0 || t.data_size > kMaxMainListBytes) return;
    // Whole commands only: a size of 0x2C gives 5. The walk compares this with the commands it
    // reads up to and including the closing 0x02.
    const uint32_t commands_a = t.data_size / 8;
    if (in_dump_window(n)) {
        std::printf("[dump] tarefa #%llu t=%.2fs flags=0x%X data=0x%08X/0x%X yield=0x%08X/0x%X out=0x%08X/0x%X\n",
                    static_cast<unsigned long long>(n), now, t.flags, t.data_ptr, t.data_size, t.yield_data_ptr,
                    t.yield_data_size, t.output_buff, t.output_buff_size);
        std::printf("[dump]   %s @0x%08X:\n", "A", t.data_ptr);
        // Stream A has a known length, so the dump is bounded by it. Stream B has none and stops
        // at its 0x1A, or after 200 commands.
        dump_commands(rdram, t.data_ptr, commands_a < 120 ? commands_a : 120, false);
        // This shows stream B as it stands before the wait for SIG0; inside the dump window the
        // walk prints it again after the wait.
        if (t.yield_data_ptr != 0) {
            std::printf("[dump]   %s @0x%08X:\n", "B", t.yield_data_ptr);
            dump_commands(rdram, t.yield_data_ptr, 200, true);
        }
    }
    // The walk can block until SIG0 arrives. The lines printed after it still carry the time taken
    // at the start of the task. task_map receives the commands of both streams, but not the
    // entries of 0x0E blocks.
    OpcodeCounts task_map;
    walk_task_streams(t, n, commands_a, task_map);

    uint64_t commands_3d = 0;
    for (uint8_t opcode : kOpcodes3d) {
        // find() rather than [] keeps absent opcodes from entering the map with a zero count, as
        // the map is printed below.
        auto it = task_map.find(opcode);
        if (it != task_map.end()) commands_3d += it->second;
    }
    const bool scene_3d = commands_3d != 0;
    if (scene_3d) {
        commands_3d_total.fetch_add(commands_3d);
        tasks_3d.fetch_add(1);
    }
    // Logs changes only. The flag starts as 2D, so a run that opens with 2D tasks prints nothing
    // until the first 3D one; the opcode dump is kept for the first three switches to 3D.
    if (scene_3d != last_scene_3d) {
        last_scene_3d = scene_3d;
        std::printf("[cena %7.2fs] tarefa #%llu: %s (%llu comandos 3D nesta tarefa)\n", now,
                    static_cast<unsigned long long>(n), scene_3d ? "3D" : "2D", static_cast<unsigned long long>(commands_3d));
        if (scene_3d && scene_dumps < kSceneDumpLimit) {
            scene_dumps++;
            std::printf("    fluxo A (%u comandos) opcodes:", commands_a);
            for (const auto& [opcode, count] : task_map) std::printf(" %02X x%llu", opcode, static_cast<unsigned long long>(count));
            std::printf("\n    primeiros 16 comandos:");
            print_first_commands(rdram, t.data_ptr, commands_a < 16 ? commands_a : 16);
            std::printf("\n");
        }
    }
    if (n <= 3) {
        std::printf("    fluxo A: %u comandos; primeiros:", commands_a);
        print_first_commands(rdram, t.data_ptr, commands_a < 6 ? commands_a : 6);
        std::printf("\n    fluxo B (yield_data_ptr): primeiros:");
        print_first_commands(rdram, t.yield_data_ptr, 6);
        std::printf("\n");
    }
}

// The opcode maps receive a task's counts only when its walk ends, while the atomic counters move
// during it. A summary printed in the middle of a task can therefore include its SP_BREAK events
// without its opcodes.
void NullRenderer::print_summary() {
    auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("[gfx] resumo: %llu tarefas, %llu atualizacoes de tela\n", u(zrv::shell::gfx_task_count.load()),
                u(zrv::shell::screen_update_count.load()));
    {
        std::lock_guard<std::mutex> lock(maps_mutex);
        print_counts("opcodes fluxo A     ", opcodes_a);
        print_counts("opcodes fluxo B     ", opcodes_b);
        print_counts("opcodes listas 0E   ", opcodes_0e);
    }
    std::printf("[gfx] anomalias: principal fora de {00,02,04,...,26} = %llu; aninhada fora de [C9..FF] = %llu\n",
                u(anomalies_main.load()), u(anomalies_nested.load()));
    std::printf("[gfx] tarefas com comandos 3D: %llu (%llu comandos 3D no total)\n", u(tasks_3d.load()),
                u(commands_3d_total.load()));
    std::printf("[gfx] eventos SP_BREAK (comando 0x12): %llu entregues, %llu perdidos (jogo sem registro)\n",
                u(sp_breaks_delivered.load()), u(sp_breaks_lost.load()));
    std::printf("[gfx] fluxo A com data_size != comandos ate o 02: %llu; fluxos sem terminador: %llu; esperas de SIG0 > 1 s: %llu\n",
                u(stream_a_size_mismatches.load()), u(streams_without_end.load()), u(sig0_timeouts.load()));
    // Output sent to a file or pipe is usually held in a buffer, which would be lost if the
    // process ended abruptly after the report.
    std::fflush(stdout);
}

}  // namespace zrv::video
