#include "video/vi_scanout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "n64os/src/host/host_os.h"
#include "video/deglitch.h"
#include "video/frame_capture.h"
#include "video/glue_switches.h"
#include "video/rdp_kit.h"
#include "video/rdp_thread.h"

namespace zrv::video {

namespace {

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

const std::string& vi_off() {
    static const std::string value = n64os::host::get_env("ZRV_VI_OFF");
    return value;
}

void log_vi_change(const n64os::ViRegisterSnapshot& r, double log_now) {
    ViLog& log = vi_log();
    if (!log.on || log.lines >= 200) return;
    n64os::ViRegisterSnapshot mode = r;
    mode.origin = 0;
    mode.v_current = 0;
    if (std::memcmp(&mode, &log.last, sizeof mode) == 0) return;
    std::printf("[vi %7.2fs] STATUS=%08X ORIGIN=%08X WIDTH=%u V_INTR=%u V_CUR=%u BURST=%08X V_SYNC=%u H_SYNC=%08X "
                "LEAP=%08X H_START=%08X V_START=%08X V_BURST=%08X X_SCALE=%08X Y_SCALE=%08X\n",
                log_now, r.status, r.origin, r.width, r.v_intr, r.v_current, r.burst, r.v_sync, r.h_sync, r.leap,
                r.h_start, r.v_start, r.v_burst, r.x_scale, r.y_scale);
    log.last = mode;
    ++log.lines;
}

}  // namespace

ViLog& vi_log() {
    static ViLog log{n64os::host::has_env("ZRV_VI_LOG"), {}, 0};
    return log;
}

rdp::ScanoutOptions scanout_options(const std::string& off, bool weave) {
    rdp::ScanoutOptions o;
    o.persist_frame_on_invalid_input = true;
    o.blend_previous_frame = false;
    o.upscale_deinterlacing = !weave;
    auto on = [&](const char* word) { return off.find(word) == std::string::npos; };
    o.vi.aa = on("aa");
    o.vi.scale = on("scale");
    o.vi.serrate = on("serrate");
    o.vi.dither_filter = on("dither");
    o.vi.divot_filter = on("divot");
    o.vi.gamma_dither = on("gamma");
    return o;
}

double next_scanout_cost(double cost_ms, int32_t samples, double d_ms) {
    if (samples == 0) return d_ms;
    return cost_ms + (std::min(d_ms, 100.0) - cost_ms) * 0.1;
}

ScanoutCounters& scanout_counters() {
    static ScanoutCounters counters;
    return counters;
}

void vi_scanout(const RdpWorkItem& item) {
    ScanoutCounters& c = scanout_counters();
    const double log_now = rdp_log_seconds();
    log_vi_change(item.vi_regs, log_now);
    ++c.vi_ticks;
    const bool capture_due = screenshot_due(log_now, rdp_thread_counters().sync_full_count.load());
    RdpKit* kit = rdp_kit();
    if (capture_due || frame_callback) {
        const auto t_start = std::chrono::steady_clock::now();
        uint32_t regs[14];
        std::memcpy(regs, &item.vi_regs, sizeof regs);
        for (unsigned i = 0; i < 14; ++i) kit->set_vi_register(i, regs[i]);
        const rdp::ScanoutOptions options = scanout_options(vi_off(), n64os::host::has_env("ZRV_VI_WEAVE"));
        const auto t_sync = std::chrono::steady_clock::now();
        if (glue_switches().fake_scan_ms > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(glue_switches().fake_scan_ms));
        }
        std::vector<rdp::RGBA> out;
        unsigned w = 0, h = 0;
        kit->scanout_sync(out, w, h, options);
        const double sync_ms = ms_since(t_sync);
        c.total_scanout_sync_ms += sync_ms;
        c.max_scanout_sync_ms = std::max(c.max_scanout_sync_ms, sync_ms);
        c.scanouts.fetch_add(1);

        std::vector<uint8_t> pixels;
        if (w != 0 && h != 0 && out.size() >= size_t(w) * h) {
            pixels.resize(size_t(w) * h * 4);
            std::memcpy(pixels.data(), out.data(), pixels.size());
        } else {
            w = h = 0;
        }
        if (capture_due && w != 0) take_screenshot(pixels, w, h, log_now);
        deglitch_frame(std::move(pixels), w, h, item.vi_time_us);

        const double d = ms_since(t_start);
        c.total_scanout_ms += d;
        c.max_scanout_ms = std::max(c.max_scanout_ms, d);
        c.scanout_cost_ms = next_scanout_cost(c.scanout_cost_ms, c.scanout_cost_samples, d);
        ++c.scanout_cost_samples;
    }
    kit->begin_frame_context();
}

}  // namespace zrv::video
