/*
 * Carries start-up from a registered game to a running one. The registration record and the later
 * selection share one game id, which is how the runtime finds the record. In play mode the window
 * comes first, because without it the run ends with code 1 before the monitors or the audio output
 * start. The hand-over comes last, since control comes back from it only on failure, and that path
 * ends the process.
 */
#include "shell/launch.h"

#include <cstdio>
#include <thread>

#include "game/code_table.h"
#include "game/game_entry.h"
#include "input/pads/xinput_loader.h"
#include "input/pak/pak_image.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "runtime/src/recomp.h"
#include "shell/coverage.h"
#include "shell/game_init.h"
#include "shell/options.h"
#include "shell/program_identity.h"
#include "shell/run_monitor.h"
#include "shell/runtime_handoff.h"
#include "shell/settings.h"
#include "shell/system_report.h"
#include "audio/audio_output.h"
#include "video/rdp_vk.h"
#include "video/window.h"

namespace zrv::shell {

namespace {

// The header title as the registration record holds it: its first 18 characters, no trailing blanks.
std::string registered_title(const std::string& title) {
    // The cut comes before the trim, so a blank that the cut leaves at the end goes too: 17
    // letters, a blank and more text give the 17 letters. A title of blanks alone gives an empty
    // string.
    std::string t = title.substr(0, 18);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// When the window cannot be made, neither the input nor the two frame callbacks have been set up
// yet.
bool open_game_window() {
    prepare_play_platform();
    raise_process_priority();
    const std::string title = std::string("Zarvane - Ryn Build - ") + config_mode_name();
    if (!zrv::video::window_start(title, 960, 720)) {
        std::printf("[main] nao consegui criar a janela\n");
        return false;
    }
    zrv::input::input_init();
    zrv::video::rdp_vk_set_frame_callback(&zrv::video::on_frame_ready);
    zrv::video::rdp_vk_set_no_frame_callback(&zrv::video::on_vi_without_frame);
    std::printf("[input] teclado: setas=analogico WASD=direcional X=A C=B Z=Z Enter=Start Q=L E=R IJKL=C Esc=sair "
                "F11=tela cheia\n");
    return true;
}

// The threads are detached, so nothing joins them and they can outlive this call. std::thread
// takes its own copy of args, so the run monitor does not depend on this stack frame.
void start_monitors(const LaunchPlan& plan) {
    std::thread(coverage_reporter_thread).detach();
    if (!watch_addresses.empty()) std::thread(memory_watch_thread).detach();
    RunMonitorArgs args;
    args.seconds = plan.seconds;
    args.data_folder = plan.data_folder;
    std::thread(run_monitor_thread, args).detach();
}

}  // namespace

void register_game_with_runtime(const std::string& data_folder) {
    recomp::set_config_path(n64os::host::u8path(data_folder));
    zrv::game::register_code_table();
    recomp::GameEntry entry;
    entry.rom_hash = program_rom_hash;
    entry.internal_name = registered_title(program_rom_title);
    entry.display_name = "Zarvane";
    entry.game_id = kGameId;
    entry.save_type = 0;
    entry.is_enabled = 1;
    // The address is widened the way a 64-bit MIPS register holds a 32-bit one, with bit 31 copied
    // into the upper half.
    entry.entrypoint_address = recomp::sign_extend(zrv::game::kGameEntryAddress);
    entry.entrypoint = &zrv::game::game_entry;
    entry.on_init_callback = &on_game_init;
    recomp::register_game(entry);
}

int launch_game(const LaunchPlan& plan) {
    if (play_mode && !open_game_window()) return 1;
    std::printf("[main] ROM validada e copiada para %s\n",
                n64os::host::path_utf8(n64os::host::u8path(plan.data_folder) / "zrv.z64").c_str());
    recomp::set_current_game(kGameId, "");
    // Must come before the hand-over, which does not come back while the game runs.
    start_monitors(plan);
    zrv::audio::audio_output_init(plan.wav_path, plan.audio_out);

    hand_over_to_runtime();
    // The runtime returns only when it could not start the game (it has said why): the run failed.
    end_after_failed_runtime_start();
}

void end_after_failed_runtime_start() {
    std::fprintf(stderr, "[main] o runtime nao conseguiu iniciar o jogo: encerrando com erro\n");
    // Must come before exit_now, as no destructor runs after it to write the pak.
    zrv::pak::pak_shutdown_report();
    // Without static destructors: the monitoring threads still run and read the shell's tables.
    n64os::host::exit_now(kExitRuntimeDidNotStart);
}

}  // namespace zrv::shell
