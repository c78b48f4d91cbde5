/*
 * Decides whether a retrace can be answered without reading a picture back, by comparing it with a
 * memo of the last one read. remember_scanout writes the memo and clears the list of images drawn
 * into, note_draw_target fills that list in between, and repeat_retrace tests a new retrace
 * against both. With scan_verify on, a match takes the slow path anyway and remember_scanout
 * compares the two pictures. The one ScanRepeat object has no lock, so these calls must come from
 * one thread.
 */
#include "video/scan_repeat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "n64os/src/host/host_os.h"
#include "video/frame_capture.h"
#include "video/glue_switches.h"
#include "video/rdp_start.h"
#include "video/rdp_thread.h"
#include "video/vi_scanout.h"

namespace zrv::video {

namespace {

// Both steps are reversible, so two different inputs never give the same result. The
// multiplication carries a change only upwards; the shift brings it back into the low bits.
uint64_t mix(uint64_t x) {
    const uint64_t y = x * 0x9E3779B97F4A7C15ull;
    return y ^ (y >> 32);
}

uint64_t word_at(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Registers alike for a repeat: the current line counts only by its field bit.
bool same_registers(const n64os::ViRegisterSnapshot& a, const n64os::ViRegisterSnapshot& b) {
    n64os::ViRegisterSnapshot x = a, y = b;
    x.v_current &= 1;
    y.v_current &= 1;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

bool scan_repeat_on() { return !glue_switches().no_scan_repeat; }

void print_registers(const n64os::ViRegisterSnapshot& r) {
    uint32_t words[14];
    std::memcpy(words, &r, sizeof words);
    for (uint32_t w : words) std::printf("%08X ", w);
}

void verify_against_memo(ScanRepeat& m, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h, uint32_t span) {
    size_t ndiff = 0;
    uint32_t maxd = 0;
    int dims = 0;
    bool bad = false;
    if (w == m.memo_width && h == m.memo_height && rgba.size() == m.memo_pixels.size()) {
        dims = 1;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
            uint32_t d = 0;
            for (size_t k = 0; k < 3; ++k) {
                d = std::max<uint32_t>(d, static_cast<uint32_t>(std::abs(int(rgba[i + k]) - int(m.memo_pixels[i + k]))));
            }
            if (d != 0) ++ndiff;
            maxd = std::max(maxd, d);
        }
        if (ndiff == 0) {
            ++m.verify_equal;
            return;
        }
        ++m.verify_different;
        m.verify_diff_pixels += ndiff;
        m.verify_max_diff = std::max(m.verify_max_diff, maxd);
        // A channel difference of 1 or 2 counts as different but not as bad: 100 against 102
        // passes, 100 against 103 is logged.
        bad = maxd > 2;
    } else {
        ++m.verify_different;
        // Channels differ by 255 at most, so 999 marks a mismatch in size.
        m.verify_max_diff = std::max<uint32_t>(m.verify_max_diff, 999);
        bad = true;
    }
    if (!bad) return;
    ++m.verify_bad;
    // At most six mismatches are printed, numbered 0 to 5; the numbers also name the PNG pairs.
    if (m.verify_logs > 5) return;
    const RdpFrameView frame = rdp_frame_view();
    std::printf("[verify] ndiff=%zu maxd=%u dims=%d span=%u cmds=%llu (memo em %llu; memo no meio de um quadro: %d; "
                "agora no meio de um quadro: %d; sujos: %d%s; cimg atual %06X)\n  regs novo: ",
                ndiff, maxd, dims, span, static_cast<unsigned long long>(rdp_thread_counters().gpu_commands.load()),
                static_cast<unsigned long long>(m.memo_gpu_commands), m.memo_in_frame ? 1 : 0, frame.in_frame ? 1 : 0,
                static_cast<int>(m.dirty_cimgs.size()), m.all_dirty ? "+tudo" : "", frame.current_cimg);
    print_registers(current_vi_regs);
    std::printf("\n  regs memo: ");
    print_registers(m.memo_regs);
    std::printf("\n");
    const std::string dir = n64os::host::get_env("ZRV_VERIFY_DIR");
    if (!dir.empty()) {
        const std::string n = std::to_string(m.verify_logs);
        write_capture_png(dir + "/bad" + n + "_memo.png", m.memo_pixels, m.memo_width, m.memo_height);
        write_capture_png(dir + "/bad" + n + "_new.png", rgba, w, h);
    }
    ++m.verify_logs;
}

}  // namespace

ScanRepeat& scan_repeat() {
    static ScanRepeat& m = *new ScanRepeat;
    return m;
}

void reset_scan_repeat() { scan_repeat() = ScanRepeat{}; }

uint32_t scanout_span(const n64os::ViRegisterSnapshot& r, uint64_t rdram_size) {
    const uint32_t o = r.origin & 0xFFFFFF;
    const uint32_t w = r.width & 0xFFF;
    if (w == 0 || (r.status & 2) == 0 || o >= rdram_size) return 0;
    // The low field is the end and the high field the start, in half-lines. 0x002501FF gives 511 -
    // 37 = 474, so 237 lines; with a y_scale of 0x400 that is 237 + 8 = 245 rows, and at width 320
    // and 2 bytes a pixel the span is 156800 bytes. An end before the start counts as no lines.
    const int32_t half_lines = int32_t(r.v_start & 0x3FF) - int32_t((r.v_start >> 16) & 0x3FF);
    const uint64_t rows = uint64_t(r.y_scale & 0xFFF) * (uint32_t(std::max(half_lines, 0)) >> 1) / 1024 + 8;
    const uint64_t bytes_per_pixel = (r.status & 3) == 3 ? 4 : 2;
    return static_cast<uint32_t>(std::min<uint64_t>(rows * bytes_per_pixel * w, rdram_size - o));
}

uint64_t buffer_hash(const uint8_t* rdram, uint64_t rdram_size, uint32_t origin, uint32_t span) {
    const uint64_t start = origin & 0xFFFFF8;
    if (rdram == nullptr || start >= rdram_size) return 0;
    const uint64_t length = std::min<uint64_t>(span, rdram_size - start);
    const uint8_t* p = rdram + start;
    uint64_t a = 0x243F6A8885A308D3ull, b = 0x13198A2E03707344ull, c = 0xA4093822299F31D0ull,
             d = 0x082EFA98EC4E6C89ull;
    for (uint64_t block = 0; block < (length >> 5); ++block, p += 32) {
        a = mix(a ^ word_at(p));
        b = mix(b ^ word_at(p + 8));
        c = mix(c ^ word_at(p + 16));
        d = mix(d ^ word_at(p + 24));
    }
    // Lane a is left out here because it still takes the whole words that fill no block: 56 bytes
    // make one block of 32 and three words of 8.
    const uint64_t h = 3 * b ^ 5 * c ^ 7 * d;
    for (uint64_t i = 0; i < ((length >> 3) & 3); ++i, p += 8) a = mix(a ^ word_at(p));
    return h ^ a ^ length;
}

void note_draw_target(uint32_t cimg) {
    ScanRepeat& m = scan_repeat();
    if (m.all_dirty || std::find(m.dirty_cimgs.begin(), m.dirty_cimgs.end(), cimg) != m.dirty_cimgs.end()) return;
    if (m.dirty_cimgs.size() < ScanRepeat::kMaxDirty) {
        m.dirty_cimgs.push_back(cimg);
    } else {
        // Once set, nothing more is recorded until remember_scanout clears it. An image that is
        // not in the list might overlap the shown buffer, so repeats must stop.
        m.all_dirty = true;
    }
}

bool repeat_retrace(const RdpWorkItem& item) {
    ScanRepeat& m = scan_repeat();
    const n64os::ViRegisterSnapshot& r = item.vi_regs;
    const uint32_t span = scanout_span(r, rdp_rdram_size);
    // After one repeat this test fails until real_scanout resets repeats_in_row, so two repeats
    // never follow each other directly.
    if (span == 0 || !scan_repeat_on() || run_switches.deglitch || !m.memo_valid || m.repeats_in_row >= 1 ||
        !same_registers(r, m.memo_regs) || m.all_dirty) {
        return false;
    }
    const uint32_t origin = r.origin & 0xFFFFFF;
    for (uint32_t d : m.dirty_cimgs) {
        // The gap is signed because an image that starts below the origin can reach into the shown
        // buffer too. With a span of 156800, an image 640 bytes below the origin forces a real
        // scan-out; one 1048576 bytes above it does not.
        const int64_t gap = int64_t(int32_t(d - origin));
        if (std::abs(gap) < int64_t(span)) return false;
    }
    ++m.repeat_candidates;
    // The digest comes last because it reads the whole span. It catches changed bytes that no
    // noted draw accounts for.
    if (buffer_hash(rdp_rdram, rdp_rdram_size, r.origin, span) != m.memo_hash) return false;
    if (glue_switches().scan_verify) {
        m.verify_pending = true;
        return false;
    }
    if (no_frame_callback) no_frame_callback(item.vi_time_us);
    ++m.repeats;
    ++m.repeats_in_row;
    return true;
}

void remember_scanout(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
    ScanRepeat& m = scan_repeat();
    const uint32_t span = scanout_span(current_vi_regs, rdp_rdram_size);
    if (w == 0 || h == 0 || !scan_repeat_on() || span == 0) {
        m.memo_valid = false;
        return;
    }
    const bool verify = glue_switches().scan_verify;
    // This must run before the memo is overwritten with the new picture below.
    if (verify && m.memo_valid && m.verify_pending) verify_against_memo(m, rgba, w, h, span);
    const RdpFrameView frame = rdp_frame_view();
    m.memo_regs = current_vi_regs;
    m.memo_hash = buffer_hash(rdp_rdram, rdp_rdram_size, current_vi_regs.origin, span);
    m.memo_width = w;
    m.memo_height = h;
    m.memo_valid = true;
    m.memo_gpu_commands = rdp_thread_counters().gpu_commands.load();
    m.memo_in_frame = frame.in_frame;
    if (verify) m.memo_pixels = rgba;
    m.dirty_cimgs.clear();
    m.all_dirty = false;
}

}  // namespace zrv::video
