#pragma once
// A setup host that records what the screen asked of its window, the shell and the configuration,
// and a fixture that starts every test on a fresh screen over fake pads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "setup/setup_host.h"
#include "setup/setup_state.h"
#include "shell/settings.h"
#include "tests/pads/fake_pads.h"

namespace zrv::setup {

struct RecordingHost final : SetupHost {
    std::vector<std::string> writes;  // "section key = value"
    std::set<unsigned> running_timers;
    int repaints = 0;
    int closes = 0;
    int logs_opened = 0;
    int shortcuts = 0;
    bool shortcut_works = true;

    void repaint() override { repaints++; }
    void start_timer(unsigned timer, unsigned) override { running_timers.insert(timer); }
    void stop_timer(unsigned timer) override { running_timers.erase(timer); }
    void close_window() override { closes++; }
    bool create_desktop_shortcut() override {
        shortcuts++;
        return shortcut_works;
    }
    bool open_logs_folder() override {
        logs_opened++;
        return true;
    }
    bool update_config(const std::string& folder, const std::string& section, const std::string& key,
                       const std::string& value) override {
        EXPECT_EQ(folder, "dados");
        writes.push_back(section + " " + key + " = " + value);
        return true;
    }
};

class SetupScreen : public ::testing::Test {
protected:
    void SetUp() override {
        backend = test::use_fake_devices(input::kSchemeClassic);
        set_setup_host(&host);
    }
    void TearDown() override {
        set_setup_host(nullptr);
        test::stop_fake_devices();
    }
    // A new screen over a configuration, as run_setup opens it.
    void open(const shell::Settings& settings = shell::Settings{}) {
        reset_setup_state("dados");
        load_setup_choices(settings);
    }
    SetupState& st() { return setup_state(); }

    test::FakeDInputBackend* backend = nullptr;
    RecordingHost host;
};

}  // namespace zrv::setup
