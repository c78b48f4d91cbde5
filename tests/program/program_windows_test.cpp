// The program itself under Wine: start-up answers, exit codes, the cartridge-image search and the
// system report. Each run gets its own copy of the program in a fresh folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "n64os/src/host/paths.h"
#include "tests/kit/child_process.h"
#include "tests/kit/setup_window_win32.h"
#include "tests/program/program_run.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

namespace fs = std::filesystem;
using n64os::host::path_utf8;
using n64os::host::u8path;

const fs::path kSyntheticImage = test::synthetic_image();

using Program = test::ProgramRun;

TEST_F(Program, VersionPrintsTheBuildLabelAndPreparesNothing) {
    const test::ProcessResult r = run({"--seconds", "1", "--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "Ryn Build 0.1.6 (canary)\n");
    EXPECT_FALSE(fs::exists(data_folder));
    EXPECT_TRUE(fs::is_empty(local_app_data));
}

TEST_F(Program, NoImageFoundEndsWithTwo) {
    const test::ProcessResult r = run({"--seconds", "1"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("Sem ROM valida do Zarvane (USA): use --rom <arquivo>\n"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_regular_file(data_folder / "zrv_config.toml"));
}

TEST_F(Program, RejectedRomOptionEndsWithTwoWithoutDialog) {
    const std::string bad = path_utf8(exe_folder / "bad.z64");
    test::write_bytes(bad, "not a cartridge image");
    // Play mode would offer the file dialog after a failed search, but never for --rom.
    const test::ProcessResult r = run({"--play", "--no-pak", "--rom", bad});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("ROM invalida: " + bad + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Sem ROM valida"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ask_for_rom"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(data_folder / "zrv.z64"));
}

TEST_F(Program, AcceptedImageIsStoredAnnouncedAndTheRunEndsByItsTimeLimit) {
    const test::ProcessResult r = run({"--rom", path_utf8(kSyntheticImage), "--seconds", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string& out = r.output;
    EXPECT_NE(out.find("[main] ROM: " + path_utf8(kSyntheticImage) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[main] ROM validada e copiada para " + path_utf8(data_folder / "zrv.z64") + "\n"),
              std::string::npos) << out;
    EXPECT_EQ(test::read_bytes(path_utf8(data_folder / "zrv.z64")), test::read_bytes(path_utf8(kSyntheticImage)));

    // The system report comes before the arguments line; under Wine its Windows line says so.
    const size_t windows = out.find("[sys] Windows: ");
    ASSERT_NE(windows, std::string::npos) << out;
    EXPECT_EQ(out.substr(out.find('\n', windows) - 7, 7), " [Wine]") << out;
    EXPECT_LT(out.find("[sys] Ryn Build 0.1.6 (canary)  (gerado em "), windows);
    EXPECT_LT(out.find("[sys] executavel: " + path_utf8(exe_folder) + " | pasta de config: " + path_utf8(data_folder)),
              out.find("[main] argumentos: --rom "));
    EXPECT_NE(out.find("[hb "), std::string::npos) << out;
    EXPECT_NE(out.find("[main] tempo esgotado (2s): encerrando\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[audio] osAiSetNextBuffer: "), std::string::npos) << out;
    EXPECT_NE(out.find("[cpu] processo: "), std::string::npos) << out;
}

// The game's sound start sets the AI to 22000 Hz, and the capture of what the AI played says so. The
// time limit leaves the boot room to reach the sound start on a busy machine.
TEST_F(Program, TheSoundDriverStartsAt22000HzAndTheCaptureSaysSo) {
    const fs::path wav = tmp.path() / "saida.wav";
    const test::ProcessResult r =
        run({"--rom", path_utf8(kSyntheticImage), "--seconds", "10", "--no-rdp-vk", "--wav", path_utf8(wav)}, 180);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("frequencia = 22000 Hz"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[pendente] sound_init"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[audio] osAiSetNextBuffer: 0 chamadas"), std::string::npos) << r.output;
    const std::string bytes = test::read_bytes(path_utf8(wav));
    ASSERT_GE(bytes.size(), 44u) << r.output;
    uint32_t rate = 0;  // little-endian at byte 24 of the header
    for (int i = 3; i >= 0; i--) rate = (rate << 8) | static_cast<uint8_t>(bytes[24 + i]);
    EXPECT_EQ(rate, 22000u);
}

TEST_F(Program, SearchTakesCapitalExtensionAndPassesOverBackupsAndFolders) {
    const std::string image = test::read_bytes(path_utf8(kSyntheticImage));
    test::write_bytes(path_utf8(exe_folder / "a.z64.bak"), image);
    fs::create_directories(exe_folder / "b.z64");
    test::write_bytes(path_utf8(exe_folder / "GAME.Z64"), image);
    const test::ProcessResult r = run({"--seconds", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[main] ROM: " + path_utf8(exe_folder / "GAME.Z64") + "\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ROM invalida"), std::string::npos) << r.output;

    // The next run finds the stored copy in the data folder first and never opens the other.
    fs::remove(exe_folder / "GAME.Z64");
    const test::ProcessResult again = run({"--seconds", "0"});
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_NE(again.output.find("[main] ROM: " + path_utf8(data_folder / "zrv.z64") + "\n"), std::string::npos)
        << again.output;
}

TEST_F(Program, StartsThatStopBeforeTheRuntime) {
    const std::string image = path_utf8(kSyntheticImage);
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* line;  // printed before the stop
        bool image_stored;
    };
    const Case cases[] = {
        // No arguments: the setup screen; closed without choosing to play, nothing more is prepared.
        {{}, 0, "[setup] DPI do monitor ", false},
        // Play mode needs the RDP back end: refused after the configuration, before the pak.
        {{"--play", "--no-rdp-vk", "--rom", image}, 1, "[main] --play precisa do ParaLLEl-RDP (sem --no-rdp-vk)\n", false},
    };
    for (const Case& c : cases) {
        fs::remove_all(data_folder);
        // The setup screen waits for the player: its close box is pressed once it shows.
        std::optional<test::SetupWindowPoster> closer;
        if (c.args.empty())
            closer.emplace([this](HWND w) { return test::window_of_program(w, program); }, WM_CLOSE, 0);
        const test::ProcessResult r = run(c.args);
        if (closer) {
            EXPECT_TRUE(closer->found());
        }
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_TRUE(fs::is_regular_file(data_folder / "zrv_config.toml")) << r.output;
        EXPECT_EQ(fs::exists(data_folder / "zrv.z64"), c.image_stored) << r.output;
        EXPECT_FALSE(fs::exists(data_folder / "zrv_pak0.mpk")) << r.output;
        EXPECT_EQ(r.output.find("[saves] Controller Pak"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("[main] ROM validada"), std::string::npos) << r.output;
    }
}

TEST_F(Program, PlayModeOpensTheWindowAndEndsOnItsTimeLimit) {
    // Windowed, then full screen from the configuration file: under Xvfb there is no window manager, and
    // the full-screen window's teardown once ended the process with an X error and exit code 1.
    for (const bool fullscreen : {false, true}) {
        if (fullscreen) test::write_bytes(path_utf8(data_folder / "zrv_config.toml"), "[display]\nfullscreen = true\n");
        const test::ProcessResult r = run({"--rom", path_utf8(kSyntheticImage), "--play", "--no-pak", "--seconds", "3"}, 120);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const std::string& out = r.output;
        EXPECT_EQ(out.find("[main] nao consegui criar a janela"), std::string::npos) << out;
        EXPECT_EQ(out.find(" (tela cheia) apresentador=") != std::string::npos, fullscreen) << out;
        EXPECT_NE(out.find("[present] D3D11 em \""), std::string::npos) << out;
        EXPECT_NE(out.find("[main] tempo esgotado (3s): encerrando\n"), std::string::npos) << out;
        // The presenter's report comes at the end of the run, after the window was asked to close.
        EXPECT_LT(out.find("[main] tempo esgotado"), out.find("[present] v-sync on: apresentacoes=")) << out;
        EXPECT_NE(out.find("[present] atraso VI->entrega do quadro (ms):"), std::string::npos) << out;
    }
}

TEST_F(Program, DataFolderThatCannotBeMadeIsRefused) {
    const std::string blocker = path_utf8(tmp.path() / "a_file");
    test::write_bytes(blocker, "x");
    const std::string below_file = path_utf8(u8path(blocker) / "data");
    const test::ProcessResult r = run({"--config", below_file, "--seconds", "0"});
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_NE(r.output.find("[main] nao consegui criar a pasta de dados: " + below_file), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[main] argumentos"), std::string::npos) << r.output;
}

TEST_F(Program, BootsTheGameKernelAndRunsTheStateLoopOnRetracesUntilTheTimeLimit) {
    // Without a sound server the audio output would spend two of the seconds waiting for a device. A
    // freshly formatted pak has room for the game's notes, so the start-up goes on without a dialog.
    const std::string pak = path_utf8(tmp.path() / "fresh.mpk");
    const test::ProcessResult r = run(
        {"--rom", path_utf8(kSyntheticImage), "--seconds", "6", "--pak", pak, "--no-rdp-vk", "--no-audio-out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string& out = r.output;
    // The kernel's relays registered their events, and the state loop reached the front end's menus.
    EXPECT_NE(out.find("[evt] osViSetEvent(fila=0x800AAA40, msg=0x800AAAC8, retracos=1)"), std::string::npos) << out;
    EXPECT_EQ(out.find("[pendente] front_end_entry"), std::string::npos) << out;
    EXPECT_EQ(out.find("[pendente] startup_screens"), std::string::npos) << out;
    // The last heartbeat shows the retraces going on while the game runs, and the menus' frames
    // reaching the microcode.
    const size_t hb = out.rfind("[hb ");
    ASSERT_NE(hb, std::string::npos) << out;
    const size_t vi = out.find("vi=", hb);
    ASSERT_NE(vi, std::string::npos) << out;
    EXPECT_GT(std::stoul(out.substr(vi + 3)), 60u) << out;
    const size_t tasks = out.find("tarefas=", hb);
    ASSERT_NE(tasks, std::string::npos) << out;
    EXPECT_GT(std::stoul(out.substr(tasks + 8)), 30u) << out;
    EXPECT_NE(out.find("[main] tempo esgotado (6s): encerrando"), std::string::npos) << out;
}

TEST_F(Program, HeadlessStartOpensTheModsFolderAndSavesTheModState) {
    const fs::path mods = data_folder / "mods";
    for (const char* id : {"alpha", "beta"}) {
        fs::create_directories(mods / id);
        test::write_bytes(path_utf8(mods / id / "mod.json"),
                          std::string(R"({"game_id": "zrv", "id": ")") + id +
                              R"(", "display_name": "M", "version": "1.0.0", "authors": ["a"],
                                 "minimum_recomp_version": "0.1.0"})");
    }
    test::write_bytes(path_utf8(mods / "x.txt"), "not a mod");
    // A damaged state file with a sound backup: the backup's state is read and said so.
    test::write_bytes(path_utf8(data_folder / "mods.json"), "{\"enabled_mods\": [");
    test::write_bytes(path_utf8(data_folder / "mods.json.bak"), R"({"mod_order": [], "latest_game_mode": "old"})");
    const test::ProcessResult r =
        run({"--rom", path_utf8(kSyntheticImage), "--seconds", "3", "--no-rdp-vk", "--no-audio-out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string& out = r.output;
    EXPECT_NE(out.find("Opening mod alpha\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Opening mod beta\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Skipping non-mod x.txt\n"), std::string::npos) << out;
    EXPECT_NE(out.find("mods.json ilegível: estado dos mods lido da cópia"), std::string::npos) << out;
    for (const char* stand_in : {"apply_mods_config", "set_latest_game_mode", "is_dependency_met", "scan_mod_folder"})
        EXPECT_EQ(out.find(std::string("[pendente] ") + stand_in), std::string::npos) << out;
    // The save thread wrote this start's game mode a second after the start; the damaged file is now
    // the backup.
    const std::string written = test::read_bytes(path_utf8(data_folder / "mods.json"));
    EXPECT_NE(written.find(R"("latest_game_mode": "")"), std::string::npos) << written;
    EXPECT_EQ(test::read_bytes(path_utf8(data_folder / "mods.json.bak")), "{\"enabled_mods\": [");
}

}  // namespace
}  // namespace zrv::shell
