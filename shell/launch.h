#pragma once
// The last steps of start-up: the game's registration with the runtime, and the hand-over to it once the
// cartridge image has been validated (play-mode window, monitors, audio, runtime start).
#include <cstdint>
#include <optional>
#include <string>

namespace zrv::shell {

constexpr const char* kGameId = "zrv";
constexpr int kExitRuntimeDidNotStart = 4;

// set_config_path, the code-section table, and the game's registration record.
void register_game_with_runtime(const std::string& data_folder);

struct LaunchPlan {
    std::string data_folder;  // UTF-8
    int32_t seconds = 30;     // the run monitor's time limit
    std::optional<std::string> wav_path;
    bool audio_out = true;
};

// Play-mode preparations, the game selection, the monitoring threads, the audio output and the runtime
// start. Returns only with an exit code: 1 when the game window could not be made, non-zero when the
// runtime could not start. A run that starts is ended by the run monitor.
int launch_game(const LaunchPlan& plan);

// After a return from the runtime start: says so, saves a changed pak and ends the process with
// kExitRuntimeDidNotStart.
[[noreturn]] void end_after_failed_runtime_start();

// Timer resolution and power throttling of play mode (Windows; nothing elsewhere).
void prepare_play_platform();

}  // namespace zrv::shell
