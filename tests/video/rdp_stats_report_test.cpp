// The back end's end-of-run report over fabricated counters: its lines, their order and conditions,
// and the pipeline-cache save that comes before them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "tests/kit/temp_folder.h"
#include "tests/video/scan_kit.h"
#include "video/buffer_gate.h"
#include "video/deglitch.h"
#include "video/flicker_analysis.h"
#include "video/frame_governor.h"
#include "video/glue_switches.h"
#include "video/pipeline_cache_file.h"
#include "video/rdp_kit.h"
#include "video/rdp_start.h"
#include "video/rdp_thread.h"
#include "video/rdp_vk.h"
#include "video/rdp_work_queue.h"
#include "video/scan_repeat.h"
#include "video/vi_barrier.h"
#include "video/vi_scanout.h"

using namespace zrv::video;

namespace {

// A kit whose pipeline cache holds a few kilobytes, and which notes every question about it.
class CacheKit : public zrv::test::ScanKit {
public:
    int cache_questions = 0;
    // 3000 is no whole number of kilobytes, so the printed size shows the rounding: 3000 / 1024
    // gives 2.
    size_t pipeline_cache_size() override { return ++cache_questions, 3000; }
    bool fetch_pipeline_cache(uint8_t* out, size_t n) override {
        std::fill(out, out + n, uint8_t(7));
        return true;
    }
};

// These counters belong to the process and other tests move them. The report is compared as exact
// text, so each figure it prints has to start from zero.
void zero_scanout_counters() {
    ScanoutCounters& s = scanout_counters();
    s.vi_ticks = 0;
    s.scanouts.store(0);
    s.total_scanout_sync_ms = s.max_scanout_sync_ms = s.total_scanout_ms = s.max_scanout_ms = 0;
    s.scanout_cost_ms = 0;
    s.scanout_cost_samples = 0;
    s.order_repeats = 0;
}

// Saves the switches and the kit, clears the counters before and after each test, and marks the
// back end as ready, without which the report prints nothing.
class Report : public testing::Test {
protected:
    void SetUp() override {
        saved_glue = glue_switches();
        saved_switches = run_switches;
        saved_kit = rdp_kit();
        // With no kit and no GPU ids there is no cache to save, so the exact texts below start
        // with the barrier's line.
        set_rdp_kit(nullptr);
        clear_pipeline_cache_gpu();
        forget_everything();
        rdp_ready.store(true);
    }
    void TearDown() override {
        rdp_ready.store(false);
        n64os::host::unset_env("LOCALAPPDATA");
        clear_pipeline_cache_gpu();
        glue_switches() = saved_glue;
        run_switches = saved_switches;
        forget_everything();
        set_rdp_kit(saved_kit);
    }
    // Called on the way in and on the way out, so that made-up figures reach neither this test nor
    // the ones after it.
    static void forget_everything() {
        reset_rdp_thread_state();
        reset_deglitch();
        zero_scanout_counters();
        vi_barrier_waits.store(0);
        vi_barrier_overruns.store(0);
        buffer_gate_on.store(false);
    }
    // Captures standard output for the length of one report; all that it prints comes back as one
    // string.
    static std::string report() {
        testing::internal::CaptureStdout();
        rdp_vk_print_stats();
        return testing::internal::GetCapturedStdout();
    }
    GlueSwitches saved_glue;
    BackEndSwitches saved_switches;
    RdpKit* saved_kit = nullptr;
};

}  // namespace

// Gives nearly every figure a value of its own and compares the whole text, so a swapped counter,
// a missing line or a changed order fails.
TEST_F(Report, EveryConditionOn) {
    GlueSwitches& glue = glue_switches();
    glue.no_vi_barrier = true;
    glue.flicker = "flicker";
    // The threshold is printed as it is set here, in the line that counts the jumps.
    glue.flicker_t = 8.5;
    glue.no_scan_repeat = true;
    glue.scan_verify = true;
    run_switches.deglitch = run_switches.display_order = run_switches.governor = true;
    buffer_gate_on.store(true);

    vi_barrier_waits.store(3);
    vi_barrier_overruns.store(1);
    deglitch_intruders.store(2);
    GateCounters& gate = gate_counters();
    gate.gate_holds.store(4);
    gate.early_scanouts.store(5);
    gate.gate_timeouts.store(6);
    FlickerCounters& f = flicker_counters();
    f.analysed.store(100);
    f.jumps.store(7);
    f.intruders.store(2);
    f.pairs.store(1);
    // Falls from 10 to 5 over the six run lengths, the last of which gathers runs of six and more.
    for (int i = 0; i < 6; ++i) f.same_buffer_runs[i].store(uint64_t(10 - i));
    RdpThreadCounters& c = rdp_thread_counters();
    // One histogram rises from 1 to 7 and the other falls from 7 to 1, so exchanged histograms or
    // a shifted bucket show in the text.
    for (int i = 0; i < 7; ++i) {
        c.frame_interval_hist[i] = uint64_t(i + 1);
        c.rdp_cost_hist[i] = uint64_t(7 - i);
    }
    c.enqueue_heavy_frames = 3;
    c.max_enqueue_ms = 25.5;
    // Averages are per SYNC_FULL: 50 ms over 20 of them print as 2.50 ms.
    c.total_enqueue_ms = 50;
    c.sync_full_count.store(20);
    c.gpu_commands.store(1234);
    // Kept in seconds but printed in milliseconds: 0.1 s over 20 waits is 5.00 ms, and the
    // longest, 0.012 s, is 12.00 ms.
    c.total_gpu_wait_s = 0.1;
    c.max_gpu_wait_s = 0.012;
    ScanoutCounters& s = scanout_counters();
    s.scanouts.store(10);
    // Printed twice: as the ticks the 10 scanouts are set against, and as the frame count in the
    // last line.
    s.vi_ticks = 12;
    // These totals are divided by the 10 scanouts, not by the 12 ticks: 15 / 10 gives 1.50 ms, and
    // the 40 below gives 4.00 ms.
    s.total_scanout_sync_ms = 15;
    s.max_scanout_sync_ms = 3.25;
    s.total_scanout_ms = 40;
    s.max_scanout_ms = 9.5;
    s.scanout_cost_ms = 4.5;
    s.order_repeats = 2;
    display_order().frame_seq = 60;
    ScanRepeat& r = scan_repeat();
    r.repeats = 3;
    r.repeat_candidates = 4;
    r.verify_equal = 1;
    r.verify_different = 2;
    r.verify_max_diff = 7;
    // Averaged over the pictures that differed: 300 pixels in 2 of them print as 150.
    r.verify_diff_pixels = 300;
    r.verify_bad = 1;
    FrameGovernor& g = frame_governor();
    g.drawn_frames = 50;
    g.skipped_frames = 10;
    g.skipped_draw_commands = 400;
    g.min_fraction = 0.5;
    g.frame_cost_ms = 20.3;
    g.stale_ticks = 6;

    // The two switches named no_... only add DESLIGADA to their lines; the counts are printed all
    // the same.
    EXPECT_EQ(report(),
              "[rdp-vk] barreira de VI: 3 esperas, 1 estouros de 20 ms (DESLIGADA)\n"
              "[rdp-vk] quadros intrusos filtrados (reexibido o anterior): 2\n"
              "[rdp-vk] portao de buffer: 4 lotes retidos, 5 scanouts adiantados, 6 estouros de 30 ms\n"
              "[flicker] quadros analisados: 100; com salto > 8.5 em relacao ao anterior: 7; QUADROS INTRUSOS "
              "(A,X,A'): 2; DOIS quadros (A,X,Y,B): 1\n"
              "[flicker] ticks seguidos no MESMO buffer (1 / 2 / 3 / 4 / 5 / 6+): 10 / 9 / 8 / 7 / 6 / 5\n"
              "[rdp-vk] intervalo entre quadros (ms): <20=1 20-30=2 30-40=3 40-60=4 60-100=5 100-200=6 >=200=7; "
              "quadros com > 20 ms de CPU so enfileirando: 3 (maximo 25.5 ms)\n"
              "[rdp-vk] custo por quadro do RDP (CPU enfileirando + espera da GPU, ms): <8=7 <16=6 <24=5 <30=4 <36=3 "
              "<50=2 >=50=1; CPU enfileirando: media 2.50 ms\n"
              "[rdp-vk] scanouts: 10 de 12 ticks de VI; scanout_sync: media 1.50 ms, maximo 3.25 ms; scanout "
              "completo (com entrega): media 4.00 ms, maximo 9.50 ms; candidatos a repeticao: 4\n"
              "[rdp-vk] repeticao de scanout: 3 reapresentados sem refazer (4 candidatos) (DESLIGADA); verificacao: 1 "
              "iguais, 2 diferentes (diferenca maxima por canal 7; media de 150 pixels por quadro), das quais 1 com "
              "diferenca > 2 (ruido de dither e +-1); governador (auto): 50 quadros desenhados, 10 pulados (400 "
              "comandos de desenho), menor fracao 0.50, custo 20.3 ms + scanout 4.5 ms; ticks de VI com buffer "
              "velho: 6\n"
              "[rdp-vk] ordem de exibicao: 2 quadros repetidos para nao voltar no tempo (de 60 quadros completos)\n"
              "[rdp-vk] comandos enviados a GPU: 1234; SYNC_FULL: 20 (espera media 5.00 ms, maxima 12.00 ms); "
              "quadros: 12; scanouts: 10\n");
}

TEST_F(Report, EveryConditionOffAndNoSyncFullAveragesZero) {
    GlueSwitches& glue = glue_switches();
    glue.no_vi_barrier = glue.no_scan_repeat = glue.scan_verify = false;
    glue.flicker.clear();
    run_switches = BackEndSwitches{};
    // The gate was on for a while and switched itself off: its counters stay, its line goes.
    gate_counters().gate_timeouts.store(41);
    RdpThreadCounters& c = rdp_thread_counters();
    c.total_enqueue_ms = 12;
    c.total_gpu_wait_s = 0.5;
    c.gpu_commands.store(9);
    // Ticks without a single scanout: the line with the scanout averages is left out, and the last
    // line still gives 5 frames and 0 scanouts.
    scanout_counters().vi_ticks = 5;
    frame_governor().stale_ticks = 1;

    // The lines for intruders, the gate, flicker and display order are gone. The barrier, both
    // histograms, the repeat line and the totals remain, even where their counts are zero.
    EXPECT_EQ(report(),
              "[rdp-vk] barreira de VI: 0 esperas, 0 estouros de 20 ms\n"
              "[rdp-vk] intervalo entre quadros (ms): <20=0 20-30=0 30-40=0 40-60=0 60-100=0 100-200=0 >=200=0; "
              "quadros com > 20 ms de CPU so enfileirando: 0 (maximo 0.0 ms)\n"
              "[rdp-vk] custo por quadro do RDP (CPU enfileirando + espera da GPU, ms): <8=0 <16=0 <24=0 <30=0 <36=0 "
              "<50=0 >=50=0; CPU enfileirando: media 0.00 ms\n"
              "[rdp-vk] repeticao de scanout: 0 reapresentados sem refazer (0 candidatos); governador (desligado): 0 "
              "quadros desenhados, 0 pulados (0 comandos de desenho), menor fracao 1.00, custo 0.0 ms + scanout 0.0 "
              "ms; ticks de VI com buffer velho: 1\n"
              "[rdp-vk] comandos enviados a GPU: 9; SYNC_FULL: 0 (espera media 0.00 ms, maxima 0.00 ms); quadros: 5; "
              "scanouts: 0\n");
}

TEST_F(Report, CacheIsSavedBeforeTheFirstLineOnlyWithABackEnd) {
    zrv::test::TempFolder local;
    // Points the cache at a folder of this test's own, so the file checked below can only come
    // from this report.
    n64os::host::set_env("LOCALAPPDATA", n64os::host::path_utf8(local.path()));
    set_pipeline_cache_gpu(0x10DE, 0x2484);
    CacheKit kit;
    set_rdp_kit(&kit);
    const std::filesystem::path file = local.path() / "Zarvane" / "cache" / "pipeline_cache_10de_2484.bin";

    // With the back end not ready the report returns before the save: no text, no question to the
    // kit, no file.
    rdp_ready.store(false);
    EXPECT_EQ(report(), "");
    EXPECT_EQ(kit.cache_questions, 0);
    EXPECT_FALSE(std::filesystem::exists(file));

    rdp_ready.store(true);
    const std::string out = report();
    // rfind from position 0 checks how the text begins: the save's line comes first and the
    // barrier's directly after it.
    EXPECT_EQ(out.rfind("[rdp-vk] cache de pipelines gravado: 2 KB\n[rdp-vk] barreira de VI: ", 0), 0u) << out;
    // All 3000 bytes reach the file, although the line rounds them down to 2 KB.
    EXPECT_EQ(std::filesystem::file_size(file), 3000u);
}
