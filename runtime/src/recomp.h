#pragma once
// Game registration: the runtime's front door.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/cpu_context.h"
#include "common/game_run.h"
#include "n64os/src/external_messages.h"
#include "n64os/src/renderer/window_handle.h"
#include "n64os/src/runtime_callbacks.h"
#include "runtime/src/rsp.h"

namespace recomp {

namespace mods {
struct ModSummary;
}

struct GameEntry {
    uint64_t rom_hash = 0;          // XXH3-64 (seed 0) of the accepted image, big-endian bytes
    std::string internal_name;      // header title at image offset 0x20 (its first 18 characters)
    std::string display_name;       // must not be empty
    std::string game_id;            // names the stored image and the save image
    std::string mod_game_id;        // empty: the game takes part in no mod loading
    uint32_t save_type = 0;
    uint8_t is_enabled = 1;
    // With use_mod_rom_source 1: builds, from the stored image, the bytes that hooked base functions
    // are regenerated from (null: no such bytes, so no hooks).
    std::vector<uint8_t> (*mod_rom_source)(std::span<const uint8_t> stored_image) = nullptr;
    uint8_t use_mod_rom_source = 0;
    uint64_t entrypoint_address = 0;
    recomp_func_t* entrypoint = nullptr;
    recomp_func_t* thread_create_callback = nullptr;
    recomp_func_t* on_init_callback = nullptr;
};

struct Version {
    int32_t major = -1;
    int32_t minor = -1;
    int32_t patch = -1;
    std::string suffix;
};

// The start record that program entry hands to start_runtime.
struct RuntimeStartInfo {
    int32_t argc = 0;  // for parse_game_arguments; this system passes 0 and null
    char** argv = nullptr;
    Version project_version;
    n64os::renderer::WindowHandle window_handle;  // {null, 0xFFFFFFFF}: create_window makes one
    RspCallbacks rsp;
    n64os::RendererCallbacks renderer;
    n64os::AudioCallbacks audio;
    n64os::InputCallbacks input;
    n64os::GfxCallbacks gfx;
    n64os::EventsCallbacks events;
    n64os::ErrorCallbacks error;
    n64os::ThreadsCallbacks threads;
    // Keep-when-full flag per message source (timer, SP, SI, AI, VI, PI, DP).
    std::array<uint8_t, n64os::kMessageSourceCount> requeue_when_full{1, 1, 1, 0, 0, 0, 1};
};

void set_config_path(const std::filesystem::path& path);
std::filesystem::path get_config_path();

bool register_game(const GameEntry& entry);
// The registered entry for a game id, or nothing.
std::optional<GameEntry> find_game(const std::string& game_id);
template <typename Fn>
void for_each_game(Fn&& fn);

void set_current_game(const std::string& game_id, const std::string& game_mode);
std::string get_current_game_id();
std::string get_current_game_mode();
// Blocks while no game has been selected.
void wait_for_game_selection();

// Game ids whose stored image passed its check at start.
void mark_valid_rom(const std::string& game_id);
bool has_valid_rom(const std::string& game_id);

bool version_from_string(const std::string& text, Version& out);
void set_project_version(const Version& v);
Version get_project_version();

// Stores the callbacks, prepares the mod folders, reserves game memory, starts the Game Start Thread and
// then serves the main thread (serve_main_thread). Returns when game memory cannot be had, or once the
// run has ended (end_game_run).
void start_runtime(const RuntimeStartInfo& info);
// The main thread's part while the game runs: for a host that asks for graphics updates one every
// millisecond; for any other it sleeps until the run ends. Returns once game_exited is set.
void serve_main_thread(const n64os::GfxCallbacks& gfx, void* gfx_data);
// How many times serve_main_thread has woken: once per graphics update, or once for the run's end.
uint64_t main_thread_wakeups();
// Ends the run: sets game_exited and wakes the threads that sleep until work comes (the main thread,
// the Gfx Thread, the thread cleaner, the saving thread, which first writes what is pending), so that
// each of them sees it. The VI Thread, which wakes every retrace, sees it at its next one.
void end_game_run();
// The Game Start Thread's step: loads the image and code, writes the boot words, runs the init callback,
// sets up the mod heap and the save image, then runs the game's entry function. False when loading the
// game's mods failed (the selection is then cleared and the thread waits for the next one).
bool start_game(uint8_t* rdram, CpuContext* ctx);
// Sets game_status back to 0: no game selected.
void clear_game_selection();

// "--game <mod game id>" and "--game-mode <mode>"; reports on standard error.
void parse_game_arguments(int argc, char** argv);
void print_games();
void print_game_modes(const std::vector<mods::ModSummary>& modes);

// Visits every registered GameEntry (start_runtime's stored-image checks, print_games).
void visit_games(void (*fn)(const GameEntry&, void*), void* user);
template <typename Fn>
void for_each_game(Fn&& fn) {
    visit_games([](const GameEntry& e, void* u) { (*static_cast<Fn*>(u))(e); }, &fn);
}

}  // namespace recomp
