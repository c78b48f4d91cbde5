#include "shell/startup.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "input/pads/joytest.h"
#include "input/pak/pak_image.h"
#include "input/pak_start.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "shell/config_load.h"
#include "shell/data_folder.h"
#include "shell/log_clocks.h"
#include "shell/options.h"

#ifdef _WIN32
#include "n64os/src/host/utf8_win32.h"
#endif

namespace zrv::shell {

namespace {

constexpr const char* kVersionText = "Ryn Build 0.1.6 (canary)";

std::string executable_folder() {
    const std::string exe = n64os::host::executable_path();
    if (!exe.empty()) return n64os::host::path_utf8(n64os::host::u8path(exe).parent_path());
    std::error_code ec;
    return n64os::host::path_utf8(std::filesystem::current_path(ec));
}

void print_arguments(const std::vector<std::string>& args) {
    std::string text;
    for (size_t i = 1; i < args.size(); i++) text += args[i] + " ";
    std::printf("[main] argumentos: %s\n", args.size() > 1 ? text.c_str() : "(nenhum)");
}

}  // namespace

int run_program(const std::vector<std::string>& args) {
    const EarlyOption early = find_early_option(args);
    if (early.kind == EarlyOption::Version) {
        std::printf("%s\n", kVersionText);
        return 0;
    }
    if (early.kind == EarlyOption::Joytest) {
        zrv::input::joytest(early.joytest_seconds);
        return 0;
    }

    std::string data_folder = choose_data_folder(executable_folder());
    StartOptions start;
    parse_command_line(args, start, data_folder);
    install_log_clock();

    std::error_code ec;
    std::filesystem::create_directories(n64os::host::u8path(data_folder), ec);
    if (!std::filesystem::is_directory(n64os::host::u8path(data_folder), ec)) {
        std::fprintf(stderr, "[main] nao consegui criar a pasta de dados %s\n", data_folder.c_str());
        return 1;
    }
    print_arguments(args);

    config_load(data_folder);
    fps60_active = global_settings.fps60;

    zrv::input::PakStartChoice pak;
    pak.play_mode = play_mode != 0;
    pak.data_folder = data_folder;
    pak.config_given = start.config_given;
    pak.pak_option = start.pak_path;
    pak.no_pak = start.no_pak;
    pak.enhanced = global_settings.mode == kModeEnhanced;
    zrv::input::start_controller_pak(pak);

    zrv::pak::pak_shutdown_report();
    std::fflush(stdout);
    std::fflush(stderr);
    return 0;
}

#ifdef _WIN32
int program_main(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; i++) args.push_back(n64os::host::narrow(argv[i]));
    return run_program(args);
}
#else
int program_main(int argc, char** argv) { return run_program(std::vector<std::string>(argv, argv + argc)); }
#endif

}  // namespace zrv::shell
