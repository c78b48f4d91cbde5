// The RDP back end's share of the end-of-run report. Counters the RDP thread may still be moving are
// read as they stand; a slightly inconsistent last line is the price of not stopping it.
#include <cstdio>
#include <string>

#include "video/buffer_gate.h"
#include "video/deglitch.h"
#include "video/flicker_analysis.h"
#include "video/frame_capture.h"
#include "video/frame_governor.h"
#include "video/glue_switches.h"
#include "video/pipeline_cache_file.h"
#include "video/rdp_glue.h"
#include "video/rdp_start.h"
#include "video/rdp_thread.h"
#include "video/rdp_vk.h"
#include "video/scan_repeat.h"
#include "video/text_append.h"
#include "video/vi_barrier.h"
#include "video/vi_scanout.h"

namespace zrv::video {

namespace {

// %llu takes an unsigned long long, while uint64_t is plain unsigned long on some platforms, so
// each 64-bit count is cast here before it goes through a variadic call.
unsigned long long report_llu(uint64_t v) { return static_cast<unsigned long long>(v); }

// An average that is 0 rather than a division by zero when nothing was counted.
double report_average(double total, uint64_t count) { return count ? total / static_cast<double>(count) : 0.0; }

// Both lines are built in one string and go out in a single call, so that a line printed by a
// thread still running does not land between them.
void print_flicker_lines() {
    const FlickerCounters& f = flicker_counters();
    std::string text;
    append_text(text,
                "[flicker] quadros analisados: %llu; com salto > %.1f em relacao ao anterior: %llu; QUADROS INTRUSOS "
                "(A,X,A'): %llu; DOIS quadros (A,X,Y,B): %llu\n",
                report_llu(f.analysed.load()), glue_switches().flicker_t, report_llu(f.jumps.load()),
                report_llu(f.intruders.load()), report_llu(f.pairs.load()));
    // Slot n holds runs of n + 1 ticks and the sixth slot takes the rest: a buffer shown for three
    // ticks in a row counts in slot 2, one shown for nine in slot 5.
    append_text(text, "[flicker] ticks seguidos no MESMO buffer (1 / 2 / 3 / 4 / 5 / 6+): %llu / %llu / %llu / %llu / %llu / %llu\n",
                report_llu(f.same_buffer_runs[0].load()), report_llu(f.same_buffer_runs[1].load()),
                report_llu(f.same_buffer_runs[2].load()), report_llu(f.same_buffer_runs[3].load()),
                report_llu(f.same_buffer_runs[4].load()), report_llu(f.same_buffer_runs[5].load()));
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    std::printf("%s", text.c_str());
}

// The labels repeat the bucket edges that frame_end uses in kIntervalBounds and kCostBounds;
// change one and the other must follow, or counts appear under the wrong range. The interval
// counts leave out the first 300 frames and the cost counts do not, so the two totals differ.
void print_frame_lines(const RdpThreadCounters& c) {
    const uint64_t* i = c.frame_interval_hist;
    std::printf("[rdp-vk] intervalo entre quadros (ms): <20=%llu 20-30=%llu 30-40=%llu 40-60=%llu 60-100=%llu "
                "100-200=%llu >=200=%llu; quadros com > 20 ms de CPU so enfileirando: %llu (maximo %.1f ms)\n",
                report_llu(i[0]), report_llu(i[1]), report_llu(i[2]), report_llu(i[3]), report_llu(i[4]),
                report_llu(i[5]), report_llu(i[6]), report_llu(c.enqueue_heavy_frames), c.max_enqueue_ms);
    // The ranges are not cumulative: a frame that cost 17 ms counts under "<24" alone, which
    // stands for 16 up to but not including 24.
    const uint64_t* k = c.rdp_cost_hist;
    std::printf("[rdp-vk] custo por quadro do RDP (CPU enfileirando + espera da GPU, ms): <8=%llu <16=%llu <24=%llu "
                "<30=%llu <36=%llu <50=%llu >=50=%llu; CPU enfileirando: media %.2f ms\n",
                report_llu(k[0]), report_llu(k[1]), report_llu(k[2]), report_llu(k[3]), report_llu(k[4]),
                report_llu(k[5]), report_llu(k[6]), report_average(c.total_enqueue_ms, c.sync_full_count.load()));
}

// One output line made of pieces: the earlier ones end in "; " and the last brings the line break,
// so a new piece belongs before the last.
void print_repeat_and_governor_line() {
    const ScanRepeat& r = scan_repeat();
    const FrameGovernor& g = frame_governor();
    std::string line;
    append_text(line, "[rdp-vk] repeticao de scanout: %llu reapresentados sem refazer (%llu candidatos)%s; ",
                report_llu(r.repeats), report_llu(r.repeat_candidates),
                glue_switches().no_scan_repeat ? " (DESLIGADA)" : "");
    // The pixel average is taken over the differing frames, not over all those checked: 3000
    // pixels in 10 differing frames give 300, however many were equal. With no differing frame it
    // is 0.
    if (glue_switches().scan_verify) {
        append_text(line,
                    "verificacao: %llu iguais, %llu diferentes (diferenca maxima por canal %u; media de %.0f pixels "
                    "por quadro), das quais %llu com diferenca > 2 (ruido de dither e +-1); ",
                    report_llu(r.verify_equal), report_llu(r.verify_different), r.verify_max_diff,
                    report_average(static_cast<double>(r.verify_diff_pixels), r.verify_different), report_llu(r.verify_bad));
    }
    append_text(line,
                "governador (%s): %llu quadros desenhados, %llu pulados (%llu comandos de desenho), menor fracao "
                "%.2f, custo %.1f ms + scanout %.1f ms; ticks de VI com buffer velho: %llu\n",
                run_switches.governor ? "auto" : "desligado", report_llu(g.drawn_frames), report_llu(g.skipped_frames),
                report_llu(g.skipped_draw_commands), g.min_fraction, g.frame_cost_ms,
                scanout_counters().scanout_cost_ms, report_llu(g.stale_ticks));
    std::printf("%s", line.c_str());
}

}  // namespace

// Leaves at once when the back end is not ready, so such a run saves no cache here and prints none
// of these lines. The optional lines depend on switches: a missing line means that its feature was
// off or had nothing to count.
void rdp_vk_print_stats() {
    if (!rdp_vk_ready()) return;
    // frame_end saves the cache once, at the 6000th SYNC_FULL; this call also serves runs that end
    // before that.
    save_pipeline_cache();
    report_unwritten_screenshot(rdp_log_seconds(), rdp_thread_counters().sync_full_count.load());
    std::printf("[rdp-vk] barreira de VI: %llu esperas, %llu estouros de 20 ms%s\n", report_llu(vi_barrier_waits.load()),
                report_llu(vi_barrier_overruns.load()), glue_switches().no_vi_barrier ? " (DESLIGADA)" : "");
    if (run_switches.deglitch) {
        std::printf("[rdp-vk] quadros intrusos filtrados (reexibido o anterior): %llu\n",
                    report_llu(deglitch_intruders.load()));
    }
    // Tests the same flag that perform_command_list checks before it holds a list.
    if (buffer_gate_on.load()) {
        const GateCounters& g = gate_counters();
        std::printf("[rdp-vk] portao de buffer: %llu lotes retidos, %llu scanouts adiantados, %llu estouros de 30 ms\n",
                    report_llu(g.gate_holds.load()), report_llu(g.early_scanouts.load()),
                    report_llu(g.gate_timeouts.load()));
    }
    if (flicker_on()) print_flicker_lines();
    const RdpThreadCounters& c = rdp_thread_counters();
    print_frame_lines(c);
    const ScanoutCounters& s = scanout_counters();
    // Read once, so that the test for zero, both averages and the closing line use the same number
    // even if the RDP thread moves the counter meanwhile.
    const uint64_t scanouts = s.scanouts.load();
    if (scanouts > 0) {
        std::printf("[rdp-vk] scanouts: %llu de %llu ticks de VI; scanout_sync: media %.2f ms, maximo %.2f ms; "
                    "scanout completo (com entrega): media %.2f ms, maximo %.2f ms; candidatos a repeticao: %llu\n",
                    report_llu(scanouts), report_llu(s.vi_ticks), report_average(s.total_scanout_sync_ms, scanouts),
                    s.max_scanout_sync_ms, report_average(s.total_scanout_ms, scanouts), s.max_scanout_ms,
                    report_llu(scan_repeat().repeat_candidates));
    }
    if (const uint64_t merged = merged_scanouts.load()) {
        std::printf("[rdp-vk] scanouts atrasados: %llu retracos mostraram o quadro anterior (fundidos no retraco "
                    "seguinte)\n",
                    report_llu(merged));
    }
    print_repeat_and_governor_line();
    if (run_switches.display_order) {
        std::printf("[rdp-vk] ordem de exibicao: %llu quadros repetidos para nao voltar no tempo (de %llu quadros "
                    "completos)\n",
                    report_llu(s.order_repeats), report_llu(display_order().frame_seq));
    }
    // Also read once, for the printed count and the divisor. Waits are kept in seconds and printed
    // in milliseconds: 1.5 s over 300 syncs comes out as 5.00 ms.
    const uint64_t syncs = c.sync_full_count.load();
    std::printf("[rdp-vk] comandos enviados a GPU: %llu; SYNC_FULL: %llu (espera media %.2f ms, maxima %.2f ms); "
                "quadros: %llu; scanouts: %llu\n",
                report_llu(c.gpu_commands.load()), report_llu(syncs), report_average(c.total_gpu_wait_s * 1000, syncs),
                c.max_gpu_wait_s * 1000, report_llu(s.vi_ticks), report_llu(scanouts));
    // Output to a file or pipe can wait in stdio's buffer; flushing here keeps the report even if
    // the process then ends without closing its streams.
    std::fflush(stdout);
}

}  // namespace zrv::video
