/*
 * Turns command-line text into timed entries, and answers what is pressed or poked at a given
 * time. The parsers append to the shared lists script_entries and poke_entries. scripted_state
 * only reads its list, while apply_due_pokes marks entries as done, so the order of its calls
 * matters. Malformed entries are dropped without a message.
 */
#include "shell/timed_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/game_memory.h"
#include "shell/config_text.h"
#include "shell/options.h"

namespace zrv::shell {

namespace {

constexpr uint16_t kButtonStart = 0x1000;
constexpr uint16_t kButtonA = 0x8000;
constexpr double kAutopressCycle = 3.0;

// Splits at every separator; empty pieces count, including a last one.
std::vector<std::string> split_all(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}


// A stick value that is not a number counts as a centred stick.
float read_stick(const std::string& text) {
    // The limits keep the value within float range for the conversion; the range -1..1 is applied
    // later, to the sum of all entries.
    const double v = read_real(text);
    return std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, -1e30, 1e30));
}

}  // namespace

uint16_t script_button_bit(char letter) {
    switch (letter) {
        case 'A': return 0x8000;
        case 'B': return 0x4000;
        case 'Z': return 0x2000;
        case 'S': return 0x1000;
        case 'U': return 0x0800;
        case 'D': return 0x0400;
        case 'L': return 0x0200;
        case 'R': return 0x0100;
        case 'l': return 0x0020;
        case 'r': return 0x0010;
        case 'w': return 0x0008;
        case 's': return 0x0004;
        case 'a': return 0x0002;
        case 'd': return 0x0001;
        default: return 0;
    }
}

void parse_script(const std::string& text) {
    for (const std::string& entry : split_all(text, ';')) {
        const std::vector<std::string> f = split_all(entry, ':');
        // Time, buttons and duration are required, so the empty piece after a trailing ';' is
        // dropped here too. Missing optional fields keep the defaults of ScriptEntry.
        if (f.size() < 3) continue;
        ScriptEntry e;
        e.time = read_real(f[0]);
        for (char c : f[1]) e.buttons |= script_button_bit(c);
        e.duration = read_real(f[2]);
        if (f.size() > 3) e.period = read_real(f[3]);
        if (f.size() > 4) e.x = read_stick(f[4]);
        if (f.size() > 5) e.y = read_stick(f[5]);
        if (f.size() > 6) e.port = static_cast<int32_t>(std::strtol(f[6].c_str(), nullptr, 10));
        script_entries.push_back(e);
        // A repeating entry has no end, so it does not move the end time. "2:A:0.5" moves it to at
        // least 2.5.
        if (e.period <= 0) script_end_time = std::max(script_end_time, e.time + e.duration);
    }
}

void parse_pokes(const std::string& text) {
    for (const std::string& piece : split_all(text, ';')) {
        PokeEntry p;
        unsigned address = 0, value = 0;
        if (std::sscanf(piece.c_str(), "%lf:%x:%x", &p.time, &address, &value) != 3) continue;
        p.address = address;
        p.value = value;
        poke_entries.push_back(p);
    }
}

ScriptedPad scripted_state(int port, double t) {
    ScriptedPad pad;
    for (const ScriptEntry& e : script_entries) {
        if (e.port != port || e.time > t) continue;
        // A repeating entry is held for the first part of each period: with time 1, duration 0.2
        // and period 2, t = 5.1 is 0.1 into a period and active, t = 5.5 is not. A single entry
        // runs from its time up to, but not including, its end.
        const bool active = e.period > 0 ? std::fmod(t - e.time, e.period) < e.duration : e.time + e.duration > t;
        if (!active) continue;
        // Overlapping entries combine: buttons are merged and stick values added, so 0.8 and 0.7
        // give 1.5, which is clamped to 1 below.
        pad.buttons |= e.buttons;
        pad.x += e.x;
        pad.y += e.y;
    }
    // Opposite infinities sum to NaN, which clamps to itself.
    pad.x = std::isnan(pad.x) ? 0.0f : std::clamp(pad.x, -1.0f, 1.0f);
    pad.y = std::isnan(pad.y) ? 0.0f : std::clamp(pad.y, -1.0f, 1.0f);
    return pad;
}

uint16_t autopress_buttons(double t) {
    // At t = 6.1 the cycle stands at 0.1 and Start is held; at t = 7.6 it stands at 1.6 and A is
    // held.
    const double e = std::fmod(t, kAutopressCycle);
    if (e < 0.15) return kButtonStart;
    if (e > 1.5 && e < 1.65) return kButtonA;
    return 0;
}

void apply_due_pokes(uint8_t* rdram, double t) {
    for (PokeEntry& p : poke_entries) {
        if (p.done || p.time > t) continue;
        // Marked before the range check, so a refused poke is also reported once and not on every
        // later call.
        p.done = 1;
        // Any segment address reaches the same physical word. A word that would reach past the
        // usable memory (only an unaligned address at its very end) is refused.
        const uint32_t offset = p.address & 0x1FFFFFFFu;
        if (offset > recomp::kGameMemoryCommit - 4) {
            std::printf("[poke %7.2fs] 0x%08X fora da memoria: ignorado\n", t, p.address);
            continue;
        }
        recomp::store_u32(rdram, recomp::kGameMemoryBase + offset, p.value);
        std::printf("[poke %7.2fs] 0x%08X <- 0x%08X\n", t, p.address, p.value);
    }
}

}  // namespace zrv::shell
