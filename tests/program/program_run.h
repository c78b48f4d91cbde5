#pragma once
// The program itself under Wine, run from its own copy in a fresh folder, so that the data folder
// ("zrv_config" beside the copy) and LOCALAPPDATA belong to that run alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "n64os/src/host/paths.h"
#include "tests/kit/child_process.h"
#include "tests/kit/temp_folder.h"

namespace zrv::test {

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(exe_folder);
        fs::create_directories(local_app_data);
        const fs::path built = n64os::host::u8path(self_path()).parent_path().parent_path() / "zarvane_testid.exe";
        fs::copy_file(built, program);
    }
    // The program writes text mode: its line breaks are compared as plain "\n".
    ProcessResult run(const std::vector<std::string>& args, int timeout_s = 60) {
        ProcessResult r = run_process(n64os::host::path_utf8(program), args,
                                      {{"LOCALAPPDATA", n64os::host::path_utf8(local_app_data)}}, timeout_s);
        std::erase(r.output, '\r');
        return r;
    }
    TempFolder tmp;
    const std::filesystem::path exe_folder = tmp.path() / "exe";
    const std::filesystem::path local_app_data = tmp.path() / "local";
    const std::filesystem::path program = exe_folder / "zarvane.exe";
    const std::filesystem::path data_folder = exe_folder / "zrv_config";
};

// The image that the test-identity program accepts, written by the build.
inline std::filesystem::path synthetic_image() { return n64os::host::u8path(ZRV_TEST_DATA_DIR "/synthetic.z64"); }

}  // namespace zrv::test
