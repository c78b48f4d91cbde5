/*
 * Turns the command line into settings held in three places: the caller's StartOptions, the
 * process-wide globals and the configuration overrides. A static table pairs each option name with
 * the number of values it takes and a function that stores them. The parser walks the arguments,
 * applies the entry that fits and moves on past its values. The early options are looked up by a
 * separate scan that changes no global. The globals are plain variables without locks, so parsing
 * has to finish before the threads that read them start.
 */
#include "shell/options.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "shell/config_load.h"
#include "shell/timed_input.h"

namespace zrv::shell {

// These definitions must stay above defaults_set: globals of one source file are constructed in
// order of definition, and its initialiser clears the strings and vectors, which have to exist by
// then.
uint8_t play_mode;
uint8_t autopress;
uint8_t vi_clock;
uint8_t task_clock;
int32_t host_player_count;
uint8_t exit_after_script;
uint8_t no_rdp_vk;
uint8_t lle_enabled;
int32_t rdp_gpu_index;
int32_t covsnap_tick;
uint64_t dump_from_task;
std::string dump_ram_every_dir;
double dump_ram_every_next;
double dump_ram_every_interval;
int32_t dump_ram_every_left;
std::string dump_ram_file;
double dump_ram_time;
std::vector<ScriptEntry> script_entries;
double script_end_time;
std::vector<PokeEntry> poke_entries;
std::vector<uint32_t> watch_addresses;

// Each new option global needs a line here as well. Zero is not the default for all of them: the
// microcode flag and the player count start at 1, and -1 stands for automatic or never in the
// indices and times.
void reset_option_globals() {
    play_mode = 0;
    autopress = 0;
    vi_clock = 0;
    task_clock = 0;
    host_player_count = 1;
    exit_after_script = 0;
    no_rdp_vk = 0;
    lle_enabled = 1;
    rdp_gpu_index = -1;
    covsnap_tick = -1;
    dump_from_task = 0;
    dump_ram_every_dir.clear();
    dump_ram_every_next = -1.0;
    dump_ram_every_interval = 0;
    dump_ram_every_left = 0;
    dump_ram_file.clear();
    dump_ram_time = -1.0;
    script_entries.clear();
    script_end_time = 0;
    poke_entries.clear();
    watch_addresses.clear();
}

namespace {

// The defaults are in place before main runs.
[[maybe_unused]] const bool defaults_set = (reset_option_globals(), true);

// Numbers the C library's way: optional blanks and sign, then digits (0 without digits).
int32_t read_int(const std::string& s) {
    // strtol stops at the limits of long, which is wider than 32 bits on some platforms, so the
    // result is clamped before the cast: "3000000000" gives 2147483647, "12abc" gives 12 and "abc"
    // gives 0.
    const long v = std::strtol(s.c_str(), nullptr, 10);
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

bool starts_with_digit(const std::string& s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

// What an option may change besides the globals. Both members are references, so a write goes
// straight to the caller's objects.
struct Target {
    StartOptions& start;
    std::string& data_folder;
};

struct Option {
    const char* name;
    int values;
    // Receives a pointer to the first of its values. An entry with 0 values must not read through
    // it.
    std::function<void(Target&, const std::string* v)> apply;
};

Option config_option(const char* name, const char* key) {
    // The lambda keeps only the pointer to the key, so the key must outlive the table; the string
    // literals passed below do. The value is handed on as text, without a check here.
    return {name, 1, [key](Target&, const std::string* v) { config_set_override(key, v[0]); }};
}

// In the order the loop tests them.
const std::vector<Option>& option_table() {
    // Built on first use and shared by the parser and the name list. Two entries do more than
    // store a value: --vi-clock also sets task_clock, and --shot-count stores its number minus
    // one, first raised to at least INT32_MIN + 1 so that the subtraction cannot overflow.
    static const std::vector<Option> table = {
        {"--version", 0, [](Target&, const std::string*) {}},  // answered before the loop
        {"--joytest", 0, [](Target&, const std::string*) {}},  // likewise
        {"--rom", 1, [](Target& t, const std::string* v) { t.start.rom_path = v[0]; t.start.rom_given = true; }},
        {"--config", 1, [](Target& t, const std::string* v) { t.data_folder = v[0]; t.start.config_given = true; }},
        {"--seconds", 1,
         [](Target& t, const std::string* v) { t.start.seconds = read_int(v[0]); t.start.seconds_given = true; }},
        {"--pak", 1, [](Target& t, const std::string* v) { t.start.pak_path = v[0]; }},
        {"--no-pak", 0, [](Target& t, const std::string*) { t.start.no_pak = true; }},
        {"--play", 0, [](Target&, const std::string*) { play_mode = 1; }},
        {"--autopress", 0, [](Target&, const std::string*) { autopress = 1; }},
        {"--task-clock", 0, [](Target&, const std::string*) { task_clock = 1; }},
        {"--vi-clock", 0, [](Target&, const std::string*) { vi_clock = 1; task_clock = 1; }},
        {"--players", 1,
         [](Target&, const std::string* v) {
             const int32_t n = read_int(v[0]);
             // Brings the number into 1 to 4: "0", "-3" and unreadable text give 1, "3" stays 3
             // and "9" gives 4.
             host_player_count = n < 2 ? 1 : n > 4 ? 4 : n;
         }},
        {"--exit-after-script", 0, [](Target&, const std::string*) { exit_after_script = 1; }},
        {"--no-rdp-vk", 0, [](Target&, const std::string*) { no_rdp_vk = 1; }},
        config_option("--mode", "mode"),
        config_option("--fps60", "enhanced.fps60"),
        config_option("--scale", "enhanced.internal_scale"),
        config_option("--vsync", "display.vsync"),
        config_option("--filter", "display.filter"),
        config_option("--present", "display.backend"),
        config_option("--performance", "display.performance"),
        {"--setup", 0, [](Target& t, const std::string*) { t.start.setup = true; }},
        {"--setup-shot", 1,
         [](Target& t, const std::string* v) { t.start.setup = true; t.start.setup_shot_path = v[0]; }},
        config_option("--controls", "controls.scheme"),
        {"--wav", 1, [](Target& t, const std::string* v) { t.start.wav_path = v[0]; }},
        {"--no-audio-out", 0, [](Target& t, const std::string*) { t.start.audio_out = false; }},
        {"--rdp-gpu", 1, [](Target&, const std::string* v) { rdp_gpu_index = read_int(v[0]); }},
        {"--shot", 1, [](Target& t, const std::string* v) { t.start.shot_path = v[0]; }},
        {"--shot-at", 1, [](Target& t, const std::string* v) { t.start.shot_at = read_real(v[0]); }},
        {"--shot-count", 1, [](Target& t, const std::string* v) { t.start.shot_count = std::max(read_int(v[0]), INT32_MIN + 1) - 1; }},
        {"--shot-interval", 1, [](Target& t, const std::string* v) { t.start.shot_interval = read_real(v[0]); }},
        {"--null-rsp", 0, [](Target&, const std::string*) { lle_enabled = 0; }},
        {"--script", 1, [](Target&, const std::string* v) { parse_script(v[0]); }},
        {"--poke", 1, [](Target&, const std::string* v) { parse_pokes(v[0]); }},
        {"--dump-ram-every", 4,
         [](Target&, const std::string* v) {
             dump_ram_every_dir = v[0];
             dump_ram_every_next = read_real(v[1]);
             dump_ram_every_interval = read_real(v[2]);
             dump_ram_every_left = read_int(v[3]);
         }},
        {"--dump-ram", 2,
         [](Target&, const std::string* v) {
             dump_ram_file = v[0];
             dump_ram_time = read_real(v[1]);
         }},
        {"--covsnap", 1, [](Target&, const std::string* v) { covsnap_tick = read_int(v[0]); }},
        {"--dump-from", 1,
         [](Target&, const std::string* v) { dump_from_task = std::strtoull(v[0].c_str(), nullptr, 10); }},
        {"--watch", 1, [](Target&, const std::string* v) { parse_watch_list(v[0]); }},
    };
    return table;
}

}  // namespace

// Two passes, so --version wins over --joytest wherever the two stand. The scan starts at 1
// because args[0] is the program's name.
EarlyOption find_early_option(const std::vector<std::string>& args) {
    EarlyOption found;
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i] == "--version") return {EarlyOption::Version, 15};
    }
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i] != "--joytest") continue;
        found.kind = EarlyOption::Joytest;
        // The number is optional. Only an argument that begins with a digit is taken, so
        // "--joytest --play" and "--joytest -5" both keep the default of 15 seconds.
        if (i + 1 < args.size() && starts_with_digit(args[i + 1])) found.joytest_seconds = read_int(args[i + 1]);
        return found;
    }
    return found;
}

std::vector<std::string> command_line_option_names() {
    std::vector<std::string> names;
    for (const Option& o : option_table()) names.emplace_back(o.name);
    return names;
}

// Each item is read as hexadecimal, with or without "0x", and cut to its low 32 bits.
// "80001000,,zz" adds 0x80001000, 0 and 0; an empty text adds nothing, and neither does a comma at
// the very end.
void parse_watch_list(const std::string& text) {
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ','))
        watch_addresses.push_back(static_cast<uint32_t>(std::strtoull(item.c_str(), nullptr, 16)));
}

void parse_command_line(const std::vector<std::string>& args, StartOptions& start, std::string& data_folder) {
    // A size of 1 means that only the program's name is there. A later --setup or --setup-shot can
    // still turn this on.
    start.setup = args.size() <= 1;
    Target target{start, data_folder};
    size_t i = 1;
    while (i < args.size()) {
        const Option* match = nullptr;
        for (const Option& o : option_table()) {
            // The last value must lie inside args. With "--dump-ram a.bin" the option is at 1,
            // needs 2 values and the size is 3, so 1 + 2 < 3 fails and there is no match. Values
            // are not inspected: in "--rom --play" the second word becomes the path.
            if (args[i] == o.name && i + static_cast<size_t>(o.values) < args.size()) {
                match = &o;
                break;
            }
        }
        if (!match) {
            i++;  // unknown, or its values are missing: skipped alone
            continue;
        }
        // Pointer arithmetic rather than args[i + 1]: for an option without values at the end of
        // the line this is one past the last element, which may be formed but not read.
        match->apply(target, &args[i] + 1);
        // Steps over the values too, so they are not tested as options themselves.
        i += 1 + static_cast<size_t>(match->values);
    }
}

}  // namespace zrv::shell
