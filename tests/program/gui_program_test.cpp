// The program is a GUI program: its PE header says so, started from the desktop (no console at all)
// its start-up lines go to a dated log file, and started with pipes its output still reaches them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "n64os/src/host/paths.h"
#include "n64os/src/host/utf8_win32.h"
#include "tests/kit/child_process.h"
#include "tests/kit/temp_folder.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

namespace fs = std::filesystem;
using n64os::host::path_utf8;
using n64os::host::u8path;

fs::path built_program() { return u8path(test::self_path()).parent_path().parent_path() / "zarvane_testid.exe"; }

uint16_t pe_subsystem(const fs::path& exe) {
    std::ifstream f(exe, std::ios::binary);
    uint32_t pe_offset = 0;
    f.seekg(0x3C);
    f.read(reinterpret_cast<char*>(&pe_offset), 4);
    char signature[4] = {};
    f.seekg(pe_offset);
    f.read(signature, 4);
    if (std::string(signature, 4) != std::string("PE\0\0", 4)) return 0;
    // The optional header follows the 20-byte file header; its subsystem field sits at offset 68.
    uint16_t subsystem = 0;
    f.seekg(pe_offset + 4 + 20 + 68);
    f.read(reinterpret_cast<char*>(&subsystem), 2);
    return f ? subsystem : 0;
}

TEST(GuiProgram, PeHeaderNamesTheGuiSubsystem) { EXPECT_EQ(pe_subsystem(built_program()), IMAGE_SUBSYSTEM_WINDOWS_GUI); }

TEST(GuiProgram, StartedWithoutAConsoleItWritesItsLog) {
    test::TempFolder tmp;
    const fs::path exe_folder = tmp.path() / "exe";
    const fs::path local = tmp.path() / "local";
    fs::create_directories(exe_folder);
    fs::create_directories(local);
    const fs::path program = exe_folder / "zarvane.exe";
    fs::copy_file(built_program(), program);

    // As from the desktop: no console to attach to (this process gives its own up, so the program finds
    // no parent console either) and no standard handles.
    std::wstring command = L"\"" + program.wstring() + L"\" --seconds 0 --rom \"" +
                           u8path(ZRV_TEST_DATA_DIR "/synthetic.z64").wstring() + L"\"";
    std::wstring env_before(32768, L'\0');
    const DWORD had = GetEnvironmentVariableW(L"LOCALAPPDATA", env_before.data(), static_cast<DWORD>(env_before.size()));
    SetEnvironmentVariableW(L"LOCALAPPDATA", local.wstring().c_str());
    FreeConsole();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nullptr;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                                        exe_folder.wstring().c_str(), &si, &pi);
    SetEnvironmentVariableW(L"LOCALAPPDATA", had ? env_before.c_str() : nullptr);
    ASSERT_TRUE(started) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);

    std::string log;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path())) {
        const std::string name = path_utf8(e.path().filename());
        if (name.rfind("zrv_log_", 0) == 0 && e.path().extension() == ".txt" &&
            path_utf8(e.path().parent_path().filename()) == "logs") {
            log = test::read_bytes(path_utf8(e.path()));
        }
    }
    ASSERT_FALSE(log.empty()) << "no logs/zrv_log_*.txt with text below " << path_utf8(tmp.path());
    EXPECT_NE(log.find("[main] log desta execucao: "), std::string::npos) << log;
    EXPECT_NE(log.find("[main] argumentos: --seconds 0 --rom "), std::string::npos) << log;
    EXPECT_NE(log.find("[main] ROM: "), std::string::npos) << log;
}

TEST(GuiProgram, StartedWithPipesItsOutputReachesThem) {
    test::TempFolder tmp;
    const test::ProcessResult r = test::run_process(path_utf8(built_program()),
                                                    {"--config", path_utf8(tmp.path() / "data"), "--seconds", "0"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("[main] argumentos: --config "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Sem ROM valida do Zarvane (USA)"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(tmp.path() / "data" / "logs")) << r.output;
}

}  // namespace
}  // namespace zrv::shell
