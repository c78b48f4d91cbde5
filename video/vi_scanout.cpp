/*
 * Performs one retrace: it puts the item's registers into current_vi_regs, then reports no new
 * frame, sends the previous picture again or reads a new one back from the kit. A picture read
 * back passes through the repeat memo, then a due screenshot, then the deglitch filter, whose
 * returned storage serves the next picture. number_drawn_frame supplies the frame numbers by which
 * a buffer older than the last shown one is recognised. Apart from the atomic counters this state
 * has no lock, so it belongs to one thread.
 */
#include "video/vi_scanout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "n64os/src/host/host_os.h"
#include "video/automatic_scale.h"
#include "video/buffer_gate.h"
#include "video/deglitch.h"
#include "video/frame_capture.h"
#include "video/frame_governor.h"
#include "video/glue_switches.h"
#include "video/rdp_kit.h"
#include "video/rdp_start.h"
#include "video/rdp_thread.h"
#include "video/scan_repeat.h"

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
    // Origin and current line are cleared in the copy so that a buffer swap or beam position alone
    // prints nothing; the printed line still shows their real values.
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
    // Each word is looked for anywhere in `off`, so separators do not matter: "aa,gamma" clears
    // vi.aa, vi.gamma and vi.gamma_dither and leaves the other filters on.
    auto on = [&](const char* word) { return off.find(word) == std::string::npos; };
    o.vi.aa = on("aa");
    o.vi.scale = on("scale");
    o.vi.serrate = on("serrate");
    o.vi.dither_filter = on("dither");
    o.vi.divot_filter = on("divot");
    // "gamma" leaves out gamma and its dither both.
    o.vi.gamma = o.vi.gamma_dither = on("gamma");
    return o;
}

double next_scanout_cost(double cost_ms, int32_t samples, double d_ms) {
    // The first sample is taken whole; later ones move the average by a tenth and count as 100 ms
    // at most, so that one stall cannot dominate. A cost of 10 and a sample of 300 give 10 + (100
    // - 10) * 0.1 = 19.
    if (samples == 0) return d_ms;
    return cost_ms + (std::min(d_ms, 100.0) - cost_ms) * 0.1;
}

ScanoutCounters& scanout_counters() {
    static ScanoutCounters counters;
    return counters;
}

n64os::ViRegisterSnapshot current_vi_regs{};

DisplayOrder& display_order() {
    static DisplayOrder& order = *new DisplayOrder;
    return order;
}

void number_drawn_frame(const std::vector<uint32_t>& frame_cimgs) {
    DisplayOrder& o = display_order();
    // Counting up before use makes the first frame 1, which leaves 0 free to mean "none" in
    // redeliver_previous_frame. All images of one frame share its number. Once the table is full,
    // new addresses are dropped, and a buffer without an entry is simply scanned out.
    ++o.frame_seq;
    for (uint32_t address : frame_cimgs) {
        auto entry = std::find_if(o.cimg_seq_table.begin(), o.cimg_seq_table.end(),
                                  [&](const DisplayOrder::CimgSeq& e) { return e.address == address; });
        if (entry != o.cimg_seq_table.end()) {
            entry->seq = o.frame_seq;
        } else if (o.cimg_seq_table.size() < DisplayOrder::kMaxCimgs) {
            o.cimg_seq_table.push_back({address, o.frame_seq});
        }
    }
}

void reset_display_order() { display_order() = DisplayOrder{}; }

namespace {

std::array<uint32_t, 6> mode_key_of(const n64os::ViRegisterSnapshot& r) {
    constexpr uint32_t kDitherFilterBit = 0x10000;
    // The origin is left out because it changes with each buffer swap, and the dither filter bit
    // is masked so that toggling it does not count as a new mode.
    return {r.status & ~kDitherFilterBit, r.width, r.h_start, r.v_start, r.x_scale, r.y_scale};
}

// Storage for the next picture (the RDP thread's): the one that last left the deglitch filter. A
// scan-out fills it in place; fresh storage for each picture (megabytes when upscaled) cost its page
// faults every time, under Wine several milliseconds a picture.
std::vector<uint8_t>& spare_picture() {
    static std::vector<uint8_t>& spare = *new std::vector<uint8_t>;
    return spare;
}

// True when the retrace's buffer holds an older frame than the one shown last and the previous
// picture went out again in its place.
bool redeliver_previous_frame(const RdpWorkItem& item) {
    DisplayOrder& o = display_order();
    const std::array<uint32_t, 6> key = mode_key_of(current_vi_regs);
    if (key != o.mode_key) {
        o.mode_key = key;
        // With 0 here no buffer can count as older, so the first picture of a new mode is never
        // replaced by one of the old mode.
        o.last_shown_seq = 0;
    }
    const uint32_t origin = current_vi_regs.origin & 0xFFFFFF;
    // The origin may point a little into its colour image (a border or the second field).
    auto entry = std::find_if(o.cimg_seq_table.begin(), o.cimg_seq_table.end(),
                              [&](const DisplayOrder::CimgSeq& e) { return origin - e.address <= 0x3FFF; });
    // The difference above is unsigned, so an origin below the image wraps to a huge value and
    // does not match: an image at 0x200000 covers origins 0x200000 to 0x203FFF.
    if (entry == o.cimg_seq_table.end() || entry->seq == 0) return false;
    // Only one redelivery is allowed between real scan-outs. If frame 7 was shown and the buffer
    // holds 6, the previous picture goes out again; if the next retrace still holds 6,
    // last_shown_seq drops to 6 and the buffer is scanned out, so a game that really goes back to
    // an old buffer is followed.
    if (entry->seq >= o.last_shown_seq || o.order_redeliveries > 0 || o.prev_frame.empty() || o.prev_width == 0 ||
        o.prev_height == 0) {
        o.last_shown_seq = entry->seq;
        return false;
    }
    std::vector<uint8_t> again = std::move(spare_picture());
    // A copy is sent because the filter takes over the storage it is given, while prev_frame must
    // stay for a later redelivery.
    again.assign(o.prev_frame.begin(), o.prev_frame.end());
    spare_picture() = deglitch_frame(std::move(again), o.prev_width, o.prev_height, item.vi_time_us);
    ++o.order_redeliveries;
    ++scanout_counters().order_repeats;
    return true;
}

void real_scanout(const RdpWorkItem& item, bool capture_due, double log_now) {
    ScanoutCounters& c = scanout_counters();
    RdpKit* kit = rdp_kit();
    const auto t_start = std::chrono::steady_clock::now();
    uint32_t regs[14];
    std::memcpy(regs, &current_vi_regs, sizeof regs);
    // Registers are passed by position, so the order of the snapshot's 14 words must match the
    // kit's register numbers.
    for (unsigned i = 0; i < 14; ++i) kit->set_vi_register(i, regs[i]);
    const rdp::ScanoutOptions options = scanout_options(vi_off(), n64os::host::has_env("ZRV_VI_WEAVE"));
    // Taken before the artificial delay, so that fake_scan_ms shows up in the measured sync time.
    const auto t_sync = std::chrono::steady_clock::now();
    if (glue_switches().fake_scan_ms > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(glue_switches().fake_scan_ms));
    }
    std::vector<uint8_t> pixels = std::move(spare_picture());
    unsigned w = 0, h = 0;
    kit->scanout_sync(pixels, w, h, options);
    const double sync_ms = ms_since(t_sync);
    c.total_scanout_sync_ms += sync_ms;
    c.max_scanout_sync_ms = std::max(c.max_scanout_sync_ms, sync_ms);
    c.scanouts.fetch_add(1);

    // A buffer too small for its stated size is treated as no picture. The zero size then makes
    // remember_scanout drop the memo.
    if (w == 0 || h == 0 || pixels.size() < size_t(w) * h * 4) {
        pixels.clear();
        w = h = 0;
    }
    note_scanned_picture(automatic_scale(), w, h, current_vi_regs.width & 0xFFF);
    DisplayOrder& o = display_order();
    if (w != 0 && run_switches.display_order) {
        o.prev_frame = pixels;
        o.prev_width = w;
        o.prev_height = h;
    }
    remember_scanout(pixels, w, h);
    if (capture_due) take_screenshot(pixels, w, h, log_now);
    // This has to follow the other users of the pixels, since the move gives their storage away.
    spare_picture() = deglitch_frame(std::move(pixels), w, h, item.vi_time_us);
    ScanRepeat& repeat = scan_repeat();
    // Cleared only after remember_scanout has acted on it; a flag left set would compare a later,
    // unrelated picture.
    repeat.verify_pending = false;
    repeat.repeats_in_row = 0;
    o.order_redeliveries = 0;

    const double d = ms_since(t_start);
    c.total_scanout_ms += d;
    c.max_scanout_ms = std::max(c.max_scanout_ms, d);
    c.scanout_cost_ms = next_scanout_cost(c.scanout_cost_ms, c.scanout_cost_samples, d);
    ++c.scanout_cost_samples;
}

// The two ways a retrace costs no read-back: its buffer is stale (a skipped frame's), or it would
// show exactly the last picture again.
bool shown_without_scanout(const RdpWorkItem& item) {
    if (scanout_span(item.vi_regs, rdp_rdram_size) > 0 && shows_stale_buffer(item.vi_regs.origin)) {
        // Called without a null test: vi_scanout comes here only when both callbacks are set.
        no_frame_callback(item.vi_time_us);
        ++frame_governor().stale_ticks;
        return true;
    }
    return repeat_retrace(item);
}

}  // namespace

void vi_scanout(const RdpWorkItem& item) {
    // The retraces this one was merged with show the last picture again, in their order.
    if (no_frame_callback) {
        for (uint64_t t : item.merged_vi_times_us) no_frame_callback(t);
    }
    const double log_now = rdp_log_seconds();
    log_vi_change(item.vi_regs, log_now);
    // Must precede the choice below: redeliver_previous_frame, real_scanout and remember_scanout
    // read this global, not the item.
    current_vi_regs = item.vi_regs;
    ++scanout_counters().vi_ticks;
    const bool capture_due = screenshot_due(log_now, rdp_thread_counters().sync_full_count.load());
    const bool flicker = !glue_switches().flicker.empty();
    // A screenshot or the flicker switch needs real pixels, so either one rules out the shortcuts.
    const bool fast_path = !capture_due && !flicker && frame_callback && no_frame_callback;
    if (!(fast_path && shown_without_scanout(item))) {
        const bool shown = capture_due || frame_callback || flicker;
        const bool redelivered = run_switches.display_order && !capture_due && (frame_callback || flicker) &&
                                 redeliver_previous_frame(item);
        if (!redelivered && shown) real_scanout(item, capture_due, log_now);
    }
    // Runs for every retrace, whether or not a picture was read back.
    rdp_kit()->begin_frame_context();
    if (buffer_gate_on.load()) forget_scanned_origin(current_vi_regs.origin);
}

}  // namespace zrv::video
