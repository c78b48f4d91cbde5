#pragma once
// The command line: the options that only start-up reads (StartOptions) and the process-wide
// option globals that the input callback, the run monitor and the diagnostics read. All of them
// are written on the first thread before any other thread exists and only read afterwards (except
// `done` of a poke and the RAM-dump globals, each written by one thread). Paths are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zrv::shell {

struct StartOptions {
    std::string rom_path;  // --rom: the only cartridge-image candidate
    bool rom_given = false;
    bool config_given = false;  // --config, which also replaces the data folder
    int32_t seconds = 30;       // time limit in ticks of about one second
    bool seconds_given = false;
    std::string pak_path;
    bool no_pak = false;
    bool setup = false;  // true exactly when there are no arguments, or by --setup / --setup-shot
    std::optional<std::string> setup_shot_path;
    std::string wav_path;
    bool audio_out = true;
    std::string shot_path;
    double shot_at = 20.0;
    int32_t shot_count = 0;  // further captures after the first: the --shot-count value minus 1
    double shot_interval = 1.0;
};

// One timed input of a --script.
struct ScriptEntry {
    double time = 0;      // log-clock second at which the entry starts
    double duration = 0;  // seconds held (per period when periodic)
    double period = 0;    // repeat period; 0 or less: the entry runs once
    uint16_t buttons = 0;
    float x = 0;  // stick added while active
    float y = 0;
    int32_t port = 0;
};

// One timed write of a --poke into game memory.
struct PokeEntry {
    double time = 0;
    uint32_t address = 0;  // as written on the command line
    uint32_t value = 0;
    uint8_t done = 0;
};

extern uint8_t play_mode;
extern uint8_t autopress;
extern uint8_t vi_clock;
extern uint8_t task_clock;
extern int32_t host_player_count;  // ports that report a controller, 1 to 4
extern uint8_t exit_after_script;
extern uint8_t no_rdp_vk;
extern uint8_t lle_enabled;  // graphics tasks run the translated microcode; cleared by --null-rsp
extern int32_t rdp_gpu_index;  // -1: automatic choice
extern int32_t covsnap_tick;   // -1: never
extern uint64_t dump_from_task;  // 0: off
extern std::string dump_ram_every_dir;
extern double dump_ram_every_next;
extern double dump_ram_every_interval;
extern int32_t dump_ram_every_left;
extern std::string dump_ram_file;
extern double dump_ram_time;  // -1: none
extern std::vector<ScriptEntry> script_entries;
extern double script_end_time;  // end of the last non-periodic script entry
extern std::vector<PokeEntry> poke_entries;
extern std::vector<uint32_t> watch_addresses;

// Puts every option global back to its default (a fresh process's state).
void reset_option_globals();

// --version and --joytest are answered before anything else is prepared.
struct EarlyOption {
    enum Kind { None, Version, Joytest } kind = None;
    int joytest_seconds = 15;
};
EarlyOption find_early_option(const std::vector<std::string>& args);

// The option loop over args[1..]: fills `start` and the option globals, hands the configuration
// options to config_set_override, and replaces `data_folder` for --config. Options match
// case-sensitively and in full; one whose values are missing, and any unknown argument, is
// skipped alone.
void parse_command_line(const std::vector<std::string>& args, StartOptions& start, std::string& data_folder);

// The option names in the order the loop tests them (the README documents each of them).
std::vector<std::string> command_line_option_names();

// --watch: hexadecimal game addresses separated by ',' (an empty or unreadable item reads 0);
// adds to watch_addresses. The --script and --poke grammars are in timed_input.h.
void parse_watch_list(const std::string& text);

}  // namespace zrv::shell
