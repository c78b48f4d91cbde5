/*
 * Takes work items off the queue one at a time and carries them out: command lists are fed to the
 * kit, while scan-outs and captures are passed on to their own functions. The walk over a list
 * also feeds the traces and counters and drops the draws of a frame that the governor skips. A
 * SYNC_FULL ends the frame: the thread waits for the kit, books the cost, sends the DP event and
 * lets the governor adjust. Frame state outlives a list, so a frame may span several. A kit must
 * be set before the first list is performed.
 */
#include "video/rdp_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/log_clock.h"
#include "shell/os_overrides.h"
#include "shell/system_report.h"
#include "video/automatic_scale.h"
#include "video/buffer_gate.h"
#include "video/flicker_analysis.h"
#include "video/frame_capture.h"
#include "video/frame_governor.h"
#include "video/glue_switches.h"
#include "video/pipeline_cache_file.h"
#include "video/rdp_kit.h"
#include "video/rdp_start.h"
#include "video/scan_repeat.h"
#include "video/vi_scanout.h"
#include "video/window.h"

namespace zrv::video {

namespace {

constexpr uint32_t kOpSyncFull = 0x29;
constexpr uint32_t kOpFillRect = 0x36;
constexpr uint32_t kOpSetTexImage = 0x3D;
constexpr uint32_t kOpSetColorImage = 0x3F;
// Counted in SYNC_FULLs: at 30 a second this comes after 200 seconds.
constexpr uint64_t kCacheSaveFrame = 6000;
// Keeps the uneven frames of start-up out of the interval histogram and the hitch lines.
constexpr uint64_t kFramesBeforeIntervals = 300;
// Limits the printed lines only; later hitches still count in the histogram.
constexpr int32_t kMaxHitchLines = 120;
// Further distinct colour images are still drawn to, but are not listed for the governor.
constexpr size_t kMaxFrameCimgs = 8;
constexpr uint32_t kDemoModeAddr = 0x8007DF94u;
constexpr uint32_t kRaceGameModeAddr = 0x800923E4u;
// The game's framebuffer: textures read from it are copies of an earlier picture.
constexpr uint32_t kFramebufferTexStart = 0x0E3880;
// With the start address this covers 0x0E3880 up to, but not including, 0x179880.
constexpr uint32_t kFramebufferTexBytes = 614400;

// Within the triangle opcodes bit 2 adds shade, bit 1 texture and bit 0 depth: 0x0E is 8 + 4 + 2,
// shaded and textured without depth. The textured ones are thus those with bit 1 set.
bool is_triangle(uint32_t op) { return op >= 0x08 && op <= 0x0F; }
bool is_textured_triangle(uint32_t op) { return op == 0x0A || op == 0x0B || op == 0x0E || op == 0x0F; }
bool is_texture_rect(uint32_t op) { return op == 0x24 || op == 0x25; }
bool is_draw(uint32_t op) { return is_triangle(op) || is_texture_rect(op) || op == kOpFillRect; }

const char* opcode_name(uint32_t op) {
    switch (op) {
        case 0x08: return "TRI";
        case 0x09: return "TRI_Z";
        case 0x0A: return "TRI_TEX";
        case 0x0B: return "TRI_TEX_Z";
        case 0x0C: return "TRI_SHADE";
        case 0x0D: return "TRI_SHADE_Z";
        case 0x0E: return "TRI_SHADE_TEX";
        case 0x0F: return "TRI_SHADE_TEX_Z";
        case 0x24: return "TEXRECT";
        case 0x25: return "TEXRECT_FLIP";
        case 0x26: return "SYNC_LOAD";
        case 0x27: return "SYNC_PIPE";
        case 0x28: return "SYNC_TILE";
        case 0x29: return "SYNC_FULL";
        case 0x2D: return "SET_SCISSOR";
        case 0x2F: return "SET_OTHER_MODES";
        case 0x30: return "LOAD_TLUT";
        case 0x32: return "SET_TILE_SIZE";
        case 0x33: return "LOAD_BLOCK";
        case 0x34: return "LOAD_TILE";
        case 0x35: return "SET_TILE";
        case 0x36: return "FILL_RECT";
        case 0x37: return "SET_FILL_COLOR";
        case 0x38: return "SET_FOG_COLOR";
        case 0x39: return "SET_BLEND_COLOR";
        case 0x3A: return "SET_PRIM_COLOR";
        case 0x3B: return "SET_ENV_COLOR";
        case 0x3C: return "SET_COMBINE";
        case 0x3D: return "SET_TEX_IMAGE";
        case 0x3E: return "SET_Z_IMAGE";
        case 0x3F: return "SET_COLOR_IMAGE";
        default: return "?";
    }
}

// The steady clock does not jump when the system time is set, so a later reading minus an earlier
// one cannot wrap around as unsigned.
uint64_t real_now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Each hook may be null on its own, and the real clock then answers in its place.
RdpThreadClocks clocks;
uint64_t now_ns() { return clocks.now_ns ? clocks.now_ns() : real_now_ns(); }
double log_seconds() { return clocks.log_seconds ? clocks.log_seconds() : n64os::log_clock_seconds(); }

// The trace of ZRV_RDPDUMP: a number of frames written once per run from a start time on.
struct Trace {
    // The environment is read at the first command list, not at the reset; this flag keeps it to
    // one reading.
    bool switch_read = false;
    bool armed = false;
    std::string folder;
    double start_s = 20;
    int frames_left = 2;
    std::FILE* file = nullptr;
};

// Lives from one command list to the next and has no lock, so it belongs to the thread that
// performs the items.
struct FrameState {
    bool in_frame = false;
    uint64_t frame_start_ns = 0;
    std::vector<uint32_t> frame_cimgs;
    // Kept when a frame ends, because the RDP's colour image stays set until another command
    // replaces it.
    uint32_t current_cimg = 0;
    bool frame_skipped = false;
    // 0 means that no frame has ended yet, so there is no interval to measure.
    double last_sync_full_log_s = 0;
    // ZRV_TRILOG
    bool trilog = false;
    uint32_t triangles = 0, rectangles = 0, textures = 0;
    // ZRV_FBTEX
    bool fbtex = false;
    uint32_t last_timg = 0, last_cimg = 0;
    uint64_t fb_draws = 0, other_draws = 0;
    double fbtex_checked_s = 0;
    bool flicker = false;  // ZRV_FLICKER
    Trace trace;
};

// Allocated and never freed, so it stays valid for the detached thread while static destructors
// run at exit.
FrameState& state() {
    static FrameState& s = *new FrameState;
    return s;
}

void read_switches(FrameState& s) {
    s.trilog = n64os::host::has_env("ZRV_TRILOG");
    s.fbtex = n64os::host::has_env("ZRV_FBTEX");
    s.flicker = flicker_on();
}

void read_trace_switch(Trace& t) {
    t.switch_read = true;
    const std::string value = n64os::host::get_env("ZRV_RDPDUMP");
    if (value.empty()) return;
    t.armed = true;
    t.folder = value;
    const size_t at = value.rfind('@');
    if (at != std::string::npos) {
        t.folder = value.substr(0, at);
        t.start_s = std::atof(value.c_str() + at + 1);
    }
}

// Begins with whichever command comes first after the start time, so the first traced frame may be
// a partial one. Commands are traced before the governor's skip is applied, so dropped draws
// appear in the file too.
void trace_command(Trace& t, uint32_t op, uint32_t n, const uint32_t* words) {
    if (!t.armed) return;
    if (!t.file) {
        if (log_seconds() < t.start_s) return;
        const std::string path = t.folder + "/rdp_dump.txt";
        t.file = n64os::host::open_file(path, "w");
        if (!t.file) {
            // One attempt: a folder that cannot take the file will not take it at the next command.
            std::printf("[rdpdump] falha ao abrir %s\n", path.c_str());
            t.armed = false;
            return;
        }
    }
    std::fprintf(t.file, "%-16s n=%u", opcode_name(op), n);
    // Triangles are written whole, other commands up to four words; n= still gives the full
    // length.
    const uint32_t shown = (is_triangle(op) || n < 4) ? n : 4;
    for (uint32_t i = 0; i < shown; i++) std::fprintf(t.file, " %08X", words[i]);
    std::fputc('\n', t.file);
    // The countdown moves only on a SYNC_FULL, as && stops before it otherwise. From 2, the second
    // SYNC_FULL closes the file.
    if (op == kOpSyncFull && --t.frames_left == 0) {
        std::fclose(t.file);
        t.file = nullptr;
        t.armed = false;
        std::printf("[rdpdump] gravado\n");
    }
}

void count_texture_source(FrameState& s, uint32_t op, uint32_t n, const uint32_t* words) {
    if (op == kOpSetTexImage && n >= 2) s.last_timg = words[1] & 0xFFFFFF;
    if (op == kOpSetColorImage && n >= 2) s.last_cimg = words[1] & 0xFFFFFF;
    if (is_textured_triangle(op) || is_texture_rect(op)) {
        // One unsigned comparison checks both ends: 0x0E3980 gives 0x100 and counts as
        // framebuffer, while 0x0E3000 lies below the start, wraps to 0xFFFFF780 and does not.
        if (s.last_timg - kFramebufferTexStart < kFramebufferTexBytes) {
            s.fb_draws++;
        } else {
            s.other_draws++;
        }
    }
    const double now = log_seconds();
    // Time is checked only when a command arrives, so a window lasts a second or more. The first
    // one ends without a line and just starts the clock.
    if (now - s.fbtex_checked_s < 1.0) return;
    if (s.fbtex_checked_s > 0 && (s.fb_draws || s.other_draws)) {
        std::printf("[fbtex %6.1fs] desenhos texturizados: %llu com FRAMEBUFFER como textura, %llu com outras; "
                    "ultimo cimg=%06X timg=%06X\n",
                    now, static_cast<unsigned long long>(s.fb_draws), static_cast<unsigned long long>(s.other_draws),
                    s.last_cimg, s.last_timg);
    }
    s.fb_draws = s.other_draws = 0;
    s.fbtex_checked_s = now;
}

// Gives 0 to 6, so the histogram needs seven slots. A value equal to a bound goes into the upper
// bucket: with the interval bounds, 20 gives 1 and 250 gives 6.
int bucket(double value, const double (&bounds)[6]) {
    int i = 0;
    while (i < 6 && value >= bounds[i]) i++;
    return i;
}

uint32_t game_word(uint32_t addr) {
    if (!rdp_rdram) return 0;
    return recomp::load_u32(rdp_rdram, addr);
}

// Runs once the SYNC_FULL is enqueued. t_item is when the current list began, so the enqueue time
// includes a hold at the buffer gate and leaves out earlier lists of the same frame.
void frame_end(FrameState& s, RdpKit& kit, uint64_t t_item) {
    RdpThreadCounters& c = rdp_thread_counters();
    const double enqueue_ms = static_cast<double>(now_ns() - t_item) / 1e6;
    c.max_enqueue_ms = std::max(c.max_enqueue_ms, enqueue_ms);
    // Taken before the artificial delay, so that ZRV's fake frame time is booked as waiting, just
    // as a slow kit would be.
    const double t0 = log_seconds();
    const double fake_ms = glue_switches().fake_frame_ms;
    if (fake_ms > 0 && !s.frame_skipped) {
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(fake_ms * 1000)));
    }
    // Blocks until the work queued before the signal is done. It must come before the DP event, or
    // the game could go on while its picture is still being drawn.
    kit.wait_for_timeline(kit.signal_timeline());
    const double wait_s = log_seconds() - t0;
    c.total_gpu_wait_s += wait_s;
    c.total_enqueue_ms += enqueue_ms;
    static constexpr double kCostBounds[6] = {8, 16, 24, 30, 36, 50};
    c.rdp_cost_hist[bucket(wait_s * 1000 + enqueue_ms, kCostBounds)]++;
    c.max_gpu_wait_s = std::max(c.max_gpu_wait_s, wait_s);
    // fetch_add returns the old count, so adding 1 gives this frame's number; the equality test
    // then holds for a single frame.
    const uint64_t syncs = c.sync_full_count.fetch_add(1) + 1;
    if (syncs == kCacheSaveFrame) save_pipeline_cache();
    const double now_s = log_seconds();
    if (s.last_sync_full_log_s > 0 && syncs > kFramesBeforeIntervals) {
        const double interval = (now_s - s.last_sync_full_log_s) * 1000;
        static constexpr double kIntervalBounds[6] = {20, 30, 40, 60, 100, 200};
        c.frame_interval_hist[bucket(interval, kIntervalBounds)]++;
        if (enqueue_ms > 20) c.enqueue_heavy_frames++;
        // Either limit is enough: a 45 ms interval with 35 ms of enqueuing is logged, and so is a
        // 65 ms interval with 5 ms.
        if (c.hitch_logs < kMaxHitchLines && (interval > 60 || enqueue_ms > 30)) {
            c.hitch_logs++;
            size_t queued = 0;
            {
                // Held just for the size, so that threads adding work do not wait for the console.
                std::lock_guard<std::mutex> lock(rdp_mutex);
                queued = rdp_work_queue.size();
            }
            std::printf("[hitch %7.2fs] %.0f ms entre dois quadros (CPU do RDP neste quadro: %.0f ms; espera da GPU: "
                        "%.0f ms; fila do RDP: %zu; estado do jogo: %u; corrida: %u; janela em primeiro plano: %s)\n",
                        now_s, interval, enqueue_ms, wait_s * 1000, queued, game_word(kDemoModeAddr),
                        game_word(kRaceGameModeAddr), window_is_foreground() ? "sim" : "NAO");
        }
    }
    s.last_sync_full_log_s = now_s;
    // Sent for skipped frames as well, since their SYNC_FULL still reaches this point.
    shell::send_dp_event();
    FrameEndFacts facts;
    facts.skipped = s.frame_skipped;
    facts.cimgs = &s.frame_cimgs;
    facts.frame_start_ns = s.frame_start_ns;
    facts.now_ns = now_ns();
    facts.enqueue_ms = enqueue_ms;
    facts.wait_ms = wait_s * 1000;
    // The facts hold a pointer to frame_cimgs, so this call has to come before the list is
    // cleared.
    governor_frame_end(facts);
    s.in_frame = false;
    s.frame_cimgs.clear();
    governor_adjust(log_seconds());
    hold_automatic_scale(log_seconds());
    if (s.trilog) {
        std::printf("[tri %7.3fs] triangulos=%u retangulos=%u texturas=%u\n", log_seconds(), s.triangles, s.rectangles,
                    s.textures);
        s.triangles = s.rectangles = s.textures = 0;
    }
}

// A list is a row of records, each a word count followed by that many command words: {2, a, b, 1,
// c} holds two commands, and the index goes from 0 to 3 to 5.
void perform_command_list(const std::vector<uint32_t>& words) {
    FrameState& s = state();
    RdpKit& kit = *rdp_kit();
    RdpThreadCounters& c = rdp_thread_counters();
    const uint64_t t_item = now_ns();
    if (buffer_gate_on.load()) hold_at_buffer_gate(words);
    if (!s.trace.switch_read) read_trace_switch(s.trace);
    for (size_t i = 0; i < words.size();) {
        const uint32_t n = words[i];
        // A record that claims more words than the list holds is cut off, not read past the end.
        if (n > words.size() - i - 1) break;
        // An empty record has no opcode word to read, so the walk steps over its count alone.
        if (n == 0) {
            i++;
            continue;
        }
        const uint32_t* cmd = &words[i + 1];
        // Moved on before the command is handled, so that the continue for a dropped draw lands on
        // the next record.
        i += 1 + n;
        // The opcode is bits 24 to 29; the top two bits are ignored, so 0xE9000000 and 0x29000000
        // both give 0x29.
        const uint32_t op = (cmd[0] >> 24) & 0x3F;
        trace_command(s.trace, op, n, cmd);
        if (s.fbtex) count_texture_source(s, op, n, cmd);
        if (s.flicker) {
            if (op == kOpSetColorImage && n >= 2) {
                note_flicker_colour_image(cmd[1] & 0xFFFFFF);
            } else if (is_draw(op)) {
                ++flicker_inputs().draw_commands;
            }
        }
        if (s.trilog) {
            if (is_triangle(op)) {
                s.triangles++;
            } else if (is_texture_rect(op)) {
                s.rectangles++;
            } else if (op == kOpSetTexImage) {
                s.textures++;
            }
        }
        // The first command after a SYNC_FULL opens a frame. The governor is asked once here and
        // its answer holds to the frame's end, so no frame is dropped halfway.
        if (!s.in_frame) {
            s.in_frame = true;
            s.frame_start_ns = t_item;
            s.frame_cimgs.clear();
            s.frame_skipped = governor_skips_frame();
        }
        if (op == kOpSetColorImage && n >= 2) {
            s.current_cimg = cmd[1] & 0xFFFFFF;
            if (s.frame_cimgs.size() < kMaxFrameCimgs &&
                std::find(s.frame_cimgs.begin(), s.frame_cimgs.end(), s.current_cimg) == s.frame_cimgs.end()) {
                s.frame_cimgs.push_back(s.current_cimg);
            }
        }
        if (is_draw(op)) {
            // Only draws are dropped. State changes, texture loads and syncs still go to the kit,
            // so the next drawn frame finds the state it relies on.
            if (s.frame_skipped) {
                frame_governor().skipped_draw_commands++;
                continue;
            }
            note_draw_target(s.current_cimg);
        }
        kit.enqueue_command(n, cmd);
        c.gpu_commands.fetch_add(1);
        // Comes after the enqueue, so that the timeline signal in frame_end lies behind the
        // SYNC_FULL itself.
        if (op == kOpSyncFull) frame_end(s, kit, t_item);
    }
}

}  // namespace

RdpThreadCounters& rdp_thread_counters() {
    static RdpThreadCounters& c = *new RdpThreadCounters;
    return c;
}

// The hooks are read without a lock, so set them while no RDP thread is running. A default-made
// value brings the real clocks back.
void set_rdp_thread_clocks(const RdpThreadClocks& c) { clocks = c; }

double rdp_log_seconds() { return log_seconds(); }
uint64_t rdp_now_ns() { return now_ns(); }

RdpFrameView rdp_frame_view() { return {state().in_frame, state().current_cimg}; }

// Closes an open trace before the state is overwritten, as its handle would otherwise be lost. The
// fresh state also makes the next list read ZRV_RDPDUMP again.
void reset_rdp_thread_state() {
    FrameState& s = state();
    if (s.trace.file) std::fclose(s.trace.file);
    s = FrameState{};
    read_switches(s);
    RdpThreadCounters& c = rdp_thread_counters();
    c.gpu_commands.store(0);
    c.sync_full_count.store(0);
    c.total_gpu_wait_s = c.max_gpu_wait_s = c.total_enqueue_ms = c.max_enqueue_ms = 0;
    c.enqueue_heavy_frames = 0;
    std::fill(std::begin(c.rdp_cost_hist), std::end(c.rdp_cost_hist), 0);
    std::fill(std::begin(c.frame_interval_hist), std::end(c.frame_interval_hist), 0);
    c.hitch_logs = 0;
    merged_scanouts.store(0);
    reset_display_order();
    reset_scan_repeat();
    reset_frame_governor();
    reset_gate_counters();
    reset_flicker_analysis();
}

void perform_work_item(RdpWorkItem& item) {
    switch (item.kind) {
        case kWorkCommandList:
            perform_command_list(item.words);
            break;
        case kWorkScanout:
            vi_scanout(item);
            break;
        case kWorkCapture:
            perform_capture_item(rdp_rdram, item.file_name, item.capture_address, item.capture_width,
                                 item.capture_height, item.capture_bits);
            break;
        default:
            break;
    }
}

// Does not return, which is why the start detaches it. The reset comes before the first item, and
// a fresh item on each pass keeps one item's words from reaching the next.
void rdp_thread_func() {
    shell::set_thread_name("zrv-rdp");
    shell::raise_thread_priority();
    reset_rdp_thread_state();
    for (;;) {
        RdpWorkItem item;
        rdp_work_wait_take(item);
        perform_work_item(item);
    }
}

}  // namespace zrv::video
