/*
 * Holds the pointer to the host in use and supplies the default services, which forward to the
 * shell.
 */
#include "setup/setup_host.h"

#include "shell/config_update.h"
#include "shell/log_files.h"

namespace zrv::setup {

bool SetupHost::open_logs_folder() { return shell::open_logs_folder(); }

bool SetupHost::update_config(const std::string& utf8_data_folder, const std::string& section, const std::string& key,
                              const std::string& value) {
    return shell::config_update_value(utf8_data_folder, section, key, value);
}

namespace {

// Before a window exists there is nothing to repaint, time or close.
class WindowlessHost final : public SetupHost {
public:
    void repaint() override {}
    void start_timer(unsigned, unsigned) override {}
    void stop_timer(unsigned) override {}
    void close_window() override {}
    // False reports that no shortcut was made.
    bool create_desktop_shortcut() override { return false; }
};

WindowlessHost windowless;
// Never null: set_setup_host swaps null for the windowless host, so setup_host can dereference it
// unchecked. Replace an installed host here before destroying it.
SetupHost* installed = &windowless;

}  // namespace

SetupHost& setup_host() { return *installed; }

void set_setup_host(SetupHost* host) { installed = host != nullptr ? host : &windowless; }

}  // namespace zrv::setup
