/*
 * Takes the program from its arguments to the launch of the game, or ends it early with an exit
 * code. run_program fixes the order: crash handler and console, options that answer and quit, data
 * folder, log, configuration, setup screen, controller pak, game registration, cartridge image,
 * launch. Later steps depend on earlier ones through the data folder, the global settings and
 * play_mode, which the setup screen can change. program_main only turns the platform's arguments
 * into strings.
 */
#include "shell/startup.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "input/pads/control_bindings.h"
#include "input/pads/joytest.h"
#include "input/pak_start.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "runtime/src/rom.h"
#include "shell/config_load.h"
#include "shell/console.h"
#include "shell/crash_report.h"
#include "shell/data_folder.h"
#include "shell/launch.h"
#include "shell/log_clocks.h"
#include "shell/log_files.h"
#include "shell/options.h"
#include "shell/rom_search.h"
#include "shell/system_report.h"
#include "video/rdp_vk.h"

#ifdef _WIN32
#include "n64os/src/host/utf8_win32.h"
#include "setup/setup_screen.h"
#endif

namespace zrv::shell {

namespace {

// Differs from 1 (play mode without the Vulkan renderer) and 2 (no accepted image), so that a
// caller can tell the failures apart.
constexpr int kExitDataFolderUnusable = 3;

std::string executable_folder() {
    const std::string exe = n64os::host::executable_path();
    if (!exe.empty()) return n64os::host::path_utf8(n64os::host::u8path(exe).parent_path());
    // When the executable's path is unknown the working folder stands in; if that cannot be read
    // either, the error_code form avoids an exception.
    std::error_code ec;
    return n64os::host::path_utf8(std::filesystem::current_path(ec));
}

void print_arguments(const std::vector<std::string>& args) {
    std::string text;
    for (size_t i = 1; i < args.size(); i++) text += args[i] + " ";
    std::printf("[main] argumentos: %s\n", args.size() > 1 ? text.c_str() : "(nenhum)");
}

// The data folder must exist and take files: the configuration, the stored image, saves and mods all
// live there. Without a console the message would reach nobody, so it is also shown in a message box.
bool prepare_data_folder(const std::string& data_folder, bool has_console) {
    std::error_code ec;
    std::filesystem::create_directories(n64os::host::u8path(data_folder), ec);
    const char* problem = nullptr;
    // The folder itself is tested instead of the return of create_directories, which is false for
    // a folder that already exists.
    if (!std::filesystem::is_directory(n64os::host::u8path(data_folder))) {
        problem = "nao consegui criar a pasta de dados";
    } else if (!folder_is_writable(data_folder)) {
        problem = "a pasta de dados nao aceita arquivos";
    }
    if (problem == nullptr) return true;
    const std::string text = std::string(problem) + ": " + data_folder + (ec ? " (" + ec.message() + ")" : "");
    std::fprintf(stderr, "[main] %s\n", text.c_str());
    if (!has_console) n64os::host::show_message_box("Zarvane", text);
    return false;
}

void load_configuration(const std::string& data_folder) {
    config_load(data_folder);
    // Copied after every load, because the patched game code reads this flag and not the record; a
    // bare config_load would leave the flag and the bindings old.
    fps60_active = global_settings.fps60;
    zrv::input::apply_control_bindings(global_settings);
}

// The setup screen, when wanted. Returns an exit code when start-up ends here.
std::optional<int> run_setup_screen(const StartOptions& start, const std::string& data_folder) {
    if (!start.setup) return std::nullopt;
#ifdef _WIN32
    const bool play = zrv::setup::run_setup(data_folder, start.setup_shot_path);
    if (start.setup_shot_path || !play) return 0;
    load_configuration(data_folder);
    // From here the run counts as play mode, so run_program must test play_mode only after this
    // function.
    play_mode = 1;
    return std::nullopt;
#else
    (void)data_folder;
    std::printf("[main] a tela de configuracao so existe no Windows\n");
    return 0;
#endif
}

// The candidates in their order, then (from the setup screen or in play mode, without --rom) the dialogs.
bool find_cartridge_image(const StartOptions& start, const std::string& data_folder, const std::string& exe_folder) {
    const std::vector<std::string> candidates =
        rom_candidates(data_folder, exe_folder, start.rom_path, start.rom_given);
    if (!find_valid_rom(candidates, kGameId).empty()) return true;
#ifdef _WIN32
    if ((start.setup || play_mode) && !start.rom_given && zrv::setup::ask_for_rom()) {
        for (;;) {
            const std::string chosen = zrv::setup::choose_rom_file();
            // An empty choice gives up and falls through to the error below; any result but
            // Accepted is shown and the dialog opens again.
            if (chosen.empty()) break;
            const recomp::RomResult result = recomp::select_rom(n64os::host::u8path(chosen), kGameId);
            if (result == recomp::RomResult::Accepted) return true;
            zrv::setup::show_rom_error(static_cast<int>(result), chosen);
        }
    }
#endif
    std::fprintf(stderr, "Sem ROM valida do Zarvane (USA): use --rom <arquivo>\n");
    return false;
}

}  // namespace

int run_program(const std::vector<std::string>& args) {
    install_crash_handler();
    const bool has_console = attach_console();

    // Handled before a data folder is chosen, so these options leave without preparing a folder or
    // a log.
    const EarlyOption early = find_early_option(args);
    if (early.kind == EarlyOption::Version) {
        std::printf("%s\n", kBuildLabel);
        return 0;
    }
    if (early.kind == EarlyOption::Joytest) {
        zrv::input::joytest(early.joytest_seconds);
        return 0;
    }

    const std::string exe_folder = executable_folder();
    std::string data_folder = choose_data_folder(exe_folder);
    StartOptions start;
    parse_command_line(args, start, data_folder);
    install_log_clock();
    // Must come before the redirection, which is given this folder for its log.
    if (!prepare_data_folder(data_folder, has_console)) return kExitDataFolderUnusable;

    const std::string log_path = has_console ? std::string() : redirect_output_to_log(data_folder);
    system_report(exe_folder, data_folder);
    if (!log_path.empty()) std::printf("[main] log desta execucao: %s\n", log_path.c_str());
    print_arguments(args);

    load_configuration(data_folder);
    if (const std::optional<int> code = run_setup_screen(start, data_folder)) return *code;

    int32_t seconds = start.seconds;
    if (play_mode) {
        // 0x3FFFFFFF ticks of about a second are some 34 years, in effect no limit, and the
        // monitor's int tick can still pass it without overflow. A limit given on the command line
        // is kept.
        if (!start.seconds_given) seconds = 0x3FFFFFFF;
        if (no_rdp_vk) {
            std::printf("[main] --play precisa do ParaLLEl-RDP (sem --no-rdp-vk)\n");
            return 1;
        }
    }
    if (!start.shot_path.empty()) {
        zrv::video::rdp_vk_set_capture(start.shot_path, start.shot_at);
        zrv::video::rdp_vk_set_capture_series(start.shot_count, start.shot_interval);
    }

    zrv::input::PakStartChoice pak;
    pak.play_mode = play_mode != 0;
    pak.data_folder = data_folder;
    pak.config_given = start.config_given;
    pak.pak_option = start.pak_path;
    pak.no_pak = start.no_pak;
    // Taken from the merged settings, so this must follow the last load_configuration, including
    // the one after the setup screen.
    pak.enhanced = global_settings.mode == kModeEnhanced;
    zrv::input::start_controller_pak(pak);

    // Registered first, because the search validates images under the game's id.
    register_game_with_runtime(data_folder);
    if (!find_cartridge_image(start, data_folder, exe_folder)) return 2;

    LaunchPlan plan;
    plan.data_folder = data_folder;
    plan.seconds = seconds;
    if (!start.wav_path.empty()) plan.wav_path = start.wav_path;
    plan.audio_out = start.audio_out;
    return launch_game(plan);
}

#ifdef _WIN32
int program_main(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    // Converted from wide characters to narrow strings here, so that both platforms share
    // run_program.
    for (int i = 0; i < argc; i++) args.push_back(n64os::host::narrow(argv[i]));
    return run_program(args);
}
#else
int program_main(int argc, char** argv) { return run_program(std::vector<std::string>(argv, argv + argc)); }
#endif

}  // namespace zrv::shell
