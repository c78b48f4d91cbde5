#include "video/flicker_analysis.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "n64os/src/host/host_os.h"
#include "video/deglitch.h"
#include "video/frame_capture.h"
#include "video/glue_switches.h"
#include "video/rdp_thread.h"
#include "video/text_append.h"
#include "video/vi_scanout.h"

namespace zrv::video {

namespace {

constexpr uint64_t kMaxPairDumps = 20;
constexpr uint64_t kMaxIntruderDumps = 40;
constexpr uint64_t kMaxJumpLines = 400;

struct FlickerFrame {
    bool filled = false;
    std::vector<uint8_t> pixels;
    LumaGrid grid{};
    uint32_t width = 0, height = 0;
    uint32_t origin = 0, status = 0;  // of the latest scan-out when the frame left
    double log_s = 0;
    uint64_t number = 0;
    std::vector<uint32_t> cimgs;  // drawn since the scan-out before
    uint32_t current_cimg = 0;
    uint64_t draw_commands = 0;
};

struct PairFrame {
    bool filled = false;
    LumaGrid grid{};
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
};

struct FlickerState {
    FlickerFrame ant, x, prox;
    PairFrame pair[4];  // A, X, Y, B, oldest first
    bool trace_read = false;
    double trace_t0 = -1, trace_t1 = -1;
    bool jump_log_read = false;
    bool jump_log = false;
    bool have_key = false;
    uint32_t buffer_key = 0;
    uint64_t run_length = 0;
};

FlickerState& flicker_state() {
    static FlickerState& s = *new FlickerState;
    return s;
}

void flicker_append_cimgs(std::string& out, const std::vector<uint32_t>& cimgs) {
    for (uint32_t address : cimgs) append_text(out, " %06X", address & 0xFFFFFF);
}

unsigned long long flicker_llu(uint64_t v) { return static_cast<unsigned long long>(v); }

// The folder is the user's and may be of any length: the path is built whole, never cut.
std::string flicker_dump_path(const char* prefix, uint64_t n, const char* name) {
    char number[24];
    std::snprintf(number, sizeof number, "%04llu", flicker_llu(n));
    return glue_switches().flicker + "/" + prefix + "_" + number + "_" + name + ".png";
}

bool flicker_same_size(const FlickerFrame& f, uint32_t w, uint32_t h) { return f.width == w && f.height == h; }
bool flicker_same_size(const PairFrame& f, uint32_t w, uint32_t h) { return f.width == w && f.height == h; }

void check_pair(FlickerState& s, uint32_t w, uint32_t h, double now_s) {
    const PairFrame& a = s.pair[0];
    const PairFrame& x = s.pair[1];
    const PairFrame& y = s.pair[2];
    const PairFrame& b = s.pair[3];
    if (!a.filled || !flicker_same_size(a, w, h) || !flicker_same_size(x, w, h) || !flicker_same_size(y, w, h)) return;
    const double p = luma_distance(a.grid, x.grid);
    const double q = luma_distance(y.grid, b.grid);
    const double r = luma_distance(a.grid, b.grid);
    const double sxy = luma_distance(x.grid, y.grid);
    const double t = glue_switches().flicker_t;
    const double half = 0.5 * std::min(p, q);
    if (!(p > t && q > t && half > r && half > sxy)) return;
    const uint64_t n = flicker_counters().pairs.fetch_add(1) + 1;
    std::printf("[flicker2 %7.2fs] DOIS quadros intrusos #%llu: d(A,X)=%.1f d(Y,B)=%.1f d(A,B)=%.1f d(X,Y)=%.1f\n",
                now_s, flicker_llu(n), p, q, r, sxy);
    if (n > kMaxPairDumps) return;
    static const char* const kNames[4] = {"a", "x", "y", "b"};
    for (int i = 0; i < 4; ++i) {
        write_capture_png(flicker_dump_path("flicker2", n, kNames[i]), s.pair[i].pixels, w, h);
    }
}

void trace_frame(FlickerState& s, double k) {
    if (!s.trace_read) {
        s.trace_read = true;
        const std::string window = n64os::host::get_env("ZRV_FLICKER_TRACE");
        if (!window.empty()) std::sscanf(window.c_str(), "%lf,%lf", &s.trace_t0, &s.trace_t1);
    }
    const FlickerFrame& f = s.prox;
    if (!(s.trace_t0 >= 0 && s.trace_t0 <= f.log_s && f.log_s <= s.trace_t1)) return;
    std::string line;
    append_text(line, "[tick %7.2fs] #%llu origin=0x%06X luma(grade)=%.1f desenhado:", f.log_s, flicker_llu(f.number),
                   f.origin & 0xFFFFFF, k);
    flicker_append_cimgs(line, f.cimgs);
    append_text(line, " (cimg %06X, %llu cmds)\n", f.current_cimg & 0xFFFFFF, flicker_llu(f.draw_commands));
    std::printf("%s", line.c_str());
}

// A run ends when the buffer changes; the run still going at the end of the run is never counted.
void count_same_buffer(FlickerState& s, uint32_t origin) {
    const uint32_t key = (origin >> 12) & 0xFFF;
    if (s.have_key && key == s.buffer_key) {
        ++s.run_length;
        return;
    }
    if (s.run_length > 0) flicker_counters().same_buffer_runs[std::min<uint64_t>(s.run_length, 6) - 1].fetch_add(1);
    s.have_key = true;
    s.buffer_key = key;
    s.run_length = 1;
}

void log_jump(FlickerState& s, double j) {
    if (!s.jump_log_read) {
        s.jump_log_read = true;
        s.jump_log = n64os::host::has_env("ZRV_FLICKER_LOG");
    }
    const uint64_t jumps = flicker_counters().jumps.fetch_add(1) + 1;
    if (!s.jump_log || jumps > kMaxJumpLines) return;
    const FlickerFrame& x = s.x;
    std::string line;
    append_text(line,
                   "[flick-jump %7.2fs] quadro #%llu: salto %.1f (origin ant=0x%06X atual=0x%06X, STATUS 0x%X); "
                   "desenhado antes deste scanout:",
                   x.log_s, flicker_llu(x.number), j, s.ant.origin & 0xFFFFFF, x.origin & 0xFFFFFF, x.status);
    flicker_append_cimgs(line, x.cimgs);
    append_text(line, " (cimg %06X, %llu cmds de desenho)\n", x.current_cimg & 0xFFFFFF, flicker_llu(x.draw_commands));
    std::printf("%s", line.c_str());
}

void report_intruder(FlickerState& s, double j, double k, double m) {
    const uint64_t n = flicker_counters().intruders.fetch_add(1) + 1;
    const FlickerFrame& x = s.x;
    std::string text;
    append_text(text,
                   "[flicker %7.2fs] quadro #%llu intruso: d(ant,x)=%.1f d(x,prox)=%.1f d(ant,prox)=%.1f; "
                   "VI_ORIGIN ant=0x%06X x=0x%06X prox=0x%06X STATUS x=0x%X\n",
                   x.log_s, flicker_llu(x.number), j, k, m, s.ant.origin & 0xFFFFFF, x.origin & 0xFFFFFF,
                   s.prox.origin & 0xFFFFFF, x.status);
    const std::pair<const char*, const FlickerFrame*> drawn[2] = {{"x", &s.x}, {"prox", &s.prox}};
    for (const auto& [name, f] : drawn) {
        append_text(text, "[flicker]    color images desenhadas ANTES do scanout do quadro %s:", name);
        flicker_append_cimgs(text, f->cimgs);
        append_text(text, "  | color image corrente 0x%06X, %llu comandos de desenho\n", f->current_cimg & 0xFFFFFF,
                       flicker_llu(f->draw_commands));
    }
    std::printf("%s", text.c_str());
    if (n > kMaxIntruderDumps) return;
    const std::pair<const char*, const FlickerFrame*> dumped[3] = {{"ant", &s.ant}, {"x", &s.x}, {"prox", &s.prox}};
    for (const auto& [name, f] : dumped) {
        write_capture_png(flicker_dump_path("flicker", n, name), f->pixels, f->width, f->height);
    }
}

}  // namespace

bool flicker_on() { return !glue_switches().flicker.empty(); }

FlickerInputs& flicker_inputs() {
    static FlickerInputs& inputs = *new FlickerInputs;
    return inputs;
}

void note_flicker_colour_image(uint32_t address) {
    FlickerInputs& in = flicker_inputs();
    if (in.cimgs.empty() || in.cimgs.back() != address) in.cimgs.push_back(address);
    in.current_cimg = address;
}

FlickerCounters& flicker_counters() {
    static FlickerCounters& counters = *new FlickerCounters;
    return counters;
}

void analyse_flicker_frame(const uint8_t* rgba, uint32_t width, uint32_t height) {
    FlickerState& s = flicker_state();
    FlickerInputs& in = flicker_inputs();
    const double now_s = rdp_log_seconds();
    const size_t bytes = size_t(width) * height * 4;

    s.ant = std::move(s.x);
    s.x = std::move(s.prox);
    FlickerFrame& prox = s.prox;
    prox = FlickerFrame{};
    prox.filled = true;
    prox.pixels.assign(rgba, rgba + bytes);
    prox.grid = luma_grid(rgba, width, height);
    prox.width = width;
    prox.height = height;
    prox.origin = current_vi_regs.origin;
    prox.status = current_vi_regs.status;
    prox.log_s = now_s;
    prox.number = flicker_counters().analysed.fetch_add(1) + 1;
    prox.cimgs = std::move(in.cimgs);
    in.cimgs.clear();
    prox.current_cimg = in.current_cimg;
    prox.draw_commands = in.draw_commands;
    in.draw_commands = 0;

    std::rotate(std::begin(s.pair), std::begin(s.pair) + 1, std::end(s.pair));
    PairFrame& b = s.pair[3];
    b.filled = true;
    b.grid = prox.grid;
    b.pixels.assign(rgba, rgba + bytes);
    b.width = width;
    b.height = height;
    check_pair(s, width, height, now_s);

    if (!s.ant.filled || !flicker_same_size(s.ant, width, height) || !flicker_same_size(s.x, width, height)) return;
    const double j = luma_distance(s.ant.grid, s.x.grid);
    const double k = luma_distance(s.x.grid, prox.grid);
    const double m = luma_distance(s.ant.grid, prox.grid);
    trace_frame(s, k);
    count_same_buffer(s, prox.origin);
    const double t = glue_switches().flicker_t;
    if (j > t) log_jump(s, j);
    if (j > t && k > t && 0.5 * std::min(j, k) > m) report_intruder(s, j, k, m);
}

void reset_flicker_analysis() {
    flicker_state() = FlickerState{};
    flicker_inputs() = FlickerInputs{};
    FlickerCounters& c = flicker_counters();
    c.analysed.store(0);
    c.jumps.store(0);
    c.intruders.store(0);
    c.pairs.store(0);
    for (auto& bucket : c.same_buffer_runs) bucket.store(0);
}

}  // namespace zrv::video
