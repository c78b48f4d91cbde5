/*
 * Runs the loop that decides when the program ends, and a separate loop that prints changes of
 * watched memory words. Each tick of watch_run is ten 100 ms steps: a step checks for a closed
 * window or finished script and then does due RAM dumps, while the coverage snapshot and heartbeat
 * wait for the full tick. run_monitor_thread passes the result to finish_run, which raises
 * quit_requested before the reports, and then exits the process. Both loops read the program
 * through the shared MonitorSources record.
 */
#include "shell/run_monitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/game_memory.h"
#include "input/pak/pak_image.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/log_clock.h"
#include "shell/coverage.h"
#include "shell/end_of_run.h"
#include "shell/options.h"
#include "shell/queue_call_tracking.h"
#include "shell/ram_dump.h"
#include "shell/system_report.h"

namespace zrv::shell {

std::atomic<uint8_t> quit_requested{0};

namespace {

MonitorSources& sources_slot() {
    // Built on first use. A later set assigns into this same object without a lock, so it belongs
    // before the threads that read it start.
    static MonitorSources s = default_monitor_sources();
    return s;
}

struct Heartbeat {
    double last_cpu = 0;
    double last_seconds = 0;
    uint64_t last_tasks = 0;
    uint64_t last_vi = 0;
};

void periodic_dump_step(uint8_t* rdram, double t) {
    static int index = 0;
    if (dump_ram_every_left < 1 || rdram == nullptr || t < dump_ram_every_next) return;
    const std::optional<std::string> name = periodic_dump_name(dump_ram_every_dir, index);
    if (!name) {
        std::printf("[dump-ram %.2fs] ERRO: nome de arquivo longo demais (mais de %zu bytes) em %s: despejos "
                    "periodicos cancelados\n",
                    t, kRamDumpNameMax, dump_ram_every_dir.c_str());
        dump_ram_every_left = 0;
        return;
    }
    dump_ram_and_report(*name, rdram, t);
    // A failed dump still uses its turn: retrying every step would flood the log with the same error.
    index++;
    dump_ram_every_left--;
    // Advances from the planned time, not from t, so delays do not add up: a dump due at 10 s with
    // interval 5 and written at 10.08 s is followed by one at 15 s.
    dump_ram_every_next += dump_ram_every_interval;
}

void single_dump_step(uint8_t* rdram, double t) {
    if (dump_ram_time < 0 || rdram == nullptr || t < dump_ram_time) return;
    dump_ram_and_report(dump_ram_file, rdram, t);
    // Disarmed after success or failure, so the dump is tried once.
    dump_ram_time = -1;
}

void heartbeat(Heartbeat& hb, int tick) {
    const MonitorSources& src = monitor_sources();
    const uint64_t tasks = src.task_count();
    const uint64_t vi = src.vi_count();
    const double cpu = process_cpu_seconds();
    const double now = n64os::steady_seconds();
    // 3.0 CPU seconds over 2.0 s give 150 %. The first heartbeat measures from zero, and a clock
    // that has not advanced gives 0 instead of a division by zero.
    const double load = now > hb.last_seconds ? (cpu - hb.last_cpu) * 100.0 / (now - hb.last_seconds) : 0.0;
    hb.last_cpu = cpu;
    hb.last_seconds = now;
    std::printf("[hb %5.1fs] vi=%llu tarefas=%llu telas=%llu cpu=%.0f%%\n", now, static_cast<unsigned long long>(vi),
                static_cast<unsigned long long>(tasks), static_cast<unsigned long long>(src.screen_updates()), load);
    const uint64_t new_tasks = tasks - hb.last_tasks;
    // Heartbeats fall on even ticks, so the first that can warn is tick 8. With 120 new retraces,
    // 19 new tasks warn and 20 do not; below 61 retraces there is no warning, because the retraces
    // have slowed too.
    if (tick >= 7 && new_tasks < 20 && vi - hb.last_vi >= 61) {
        std::printf("[hb] ATENCAO: so %llu tarefas em 2 s com os retracos em andamento (jogo parado?)\n",
                    static_cast<unsigned long long>(new_tasks));
        blocked_threads_report();
    }
    hb.last_tasks = tasks;
    hb.last_vi = vi;
}

}  // namespace

MonitorSources default_monitor_sources() {
    MonitorSources s;
    s.vi_count = &monitored_vi_count;
    s.task_count = &monitored_task_count;
    s.screen_updates = &monitored_screen_updates;
    s.game_memory = &monitored_game_memory;
    s.player1_buttons = &monitored_player1_buttons;
    s.window_closed = &monitored_window_closed;
    return s;
}

void set_monitor_sources(const MonitorSources& sources) { sources_slot() = sources; }
const MonitorSources& monitor_sources() { return sources_slot(); }

void sleep_steady_ms(int ms) {
    using clock = std::chrono::steady_clock;
    const clock::time_point until = clock::now() + std::chrono::milliseconds(ms);
    for (clock::time_point now = clock::now(); now < until; now = clock::now()) {
        // Rounded up, so that 0.4 ms left sleeps 1 ms instead of spinning on zero-length sleeps;
        // the loop covers early wake-ups.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        std::this_thread::sleep_for(left);
    }
}

RunEnd watch_run(const RunMonitorArgs& args) {
    const MonitorSources& src = monitor_sources();
    Heartbeat hb;
    for (int tick = 1;; tick++) {
        // With a limit of 30, ticks 1 to 30 run in full and tick 31 ends the run; a limit of 0
        // ends it before the first sleep.
        if (tick > args.seconds) return RunEnd::TimeLimit;
        bool window_closed = false;
        bool script_done = false;
        for (int step = 0; step < 10; step++) {
            sleep_steady_ms(100);
            if (play_mode && src.window_closed()) window_closed = true;
            // A script ending at 12.0 s stops the run once the log clock passes 15.0 s; an end
            // time of 0 or less does not count.
            if (exit_after_script && script_end_time > 0 && n64os::log_clock_seconds() > script_end_time + 3.0) {
                script_done = true;
            }
            uint8_t* rdram = src.game_memory();
            periodic_dump_step(rdram, n64os::log_clock_seconds());
            single_dump_step(rdram, n64os::log_clock_seconds());
            // Leaves only after the dumps, so one that falls due in the last step is still
            // written.
            if (window_closed || script_done) break;
        }
        if (window_closed) return RunEnd::WindowClosed;
        if (script_done) return RunEnd::ScriptFinished;
        if (tick == covsnap_tick) write_coverage_snapshot(args.data_folder);
        if (tick % 2 == 0) heartbeat(hb, tick);
    }
}

void finish_run(RunEnd reason, const RunMonitorArgs& args) {
    quit_requested.exchange(1);
    switch (reason) {
        case RunEnd::TimeLimit: std::printf("[main] tempo esgotado (%ds): encerrando\n", args.seconds); break;
        case RunEnd::WindowClosed: std::printf("[main] janela fechada: encerrando\n"); break;
        case RunEnd::ScriptFinished:
            std::printf("[main] roteiro concluido (%.1fs do relogio ativo): encerrando\n", n64os::log_clock_seconds());
            break;
    }
    print_end_of_run_reports();
    final_coverage_report(args.data_folder);
}

void run_monitor_thread(RunMonitorArgs args) {
    n64os::host::set_current_thread_name("zrv-monitor");
    finish_run(watch_run(args), args);
    // Ends the process without static destructors: game threads and the other monitors still run and
    // read the shell's tables.
    n64os::host::exit_now(0);
}

void memory_watch_thread() {
    n64os::host::set_current_thread_name("zrv-watch");
    const MonitorSources& src = monitor_sources();
    // Both tables are sized once, so the watch list must be complete before this thread starts and
    // must not grow.
    std::vector<uint32_t> previous(watch_addresses.size(), 0xFFFFFFFFu);
    std::vector<bool> seen(watch_addresses.size(), false);
    for (;;) {
        sleep_steady_ms(5);
        const uint8_t* rdram = src.game_memory();
        if (rdram == nullptr) continue;
        for (size_t i = 0; i < watch_addresses.size(); i++) {
            const uint32_t address = watch_addresses[i];
            // Drops the three segment bits: 0x80123456 and 0xA0123456 both become 0x00123456.
            const uint32_t phys = address & 0x1FFFFFFFu;
            if (phys > recomp::kGameMemoryCommit - 4) continue;  // a word past usable memory cannot be read
            const uint32_t value = recomp::load_u32(rdram, recomp::phys_to_addr(phys));
            // The first reading is printed even when it equals the filler value, with 0 shown as
            // its old value.
            if (seen[i] && value == previous[i]) continue;
            std::printf("[w %7.2fs] %08X: %08X -> %08X  (botoes=%04X)\n", n64os::steady_seconds(), address,
                        seen[i] ? previous[i] : 0u, value, src.player1_buttons());
            previous[i] = value;
            seen[i] = true;
        }
    }
}

}  // namespace zrv::shell
