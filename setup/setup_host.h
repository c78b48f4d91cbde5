#pragma once
// What the screen's logic asks of the world around it: the window (repaint, timers, closing), the
// shell (logs folder, desktop shortcut) and the configuration file. The Windows window supplies the
// real one; tests put a recording one in.
#include <string>

namespace zrv::setup {

class SetupHost {
public:
    virtual ~SetupHost() = default;
    virtual void repaint() = 0;
    virtual void start_timer(unsigned timer, unsigned interval_ms) = 0;
    virtual void stop_timer(unsigned timer) = 0;
    // Destroys the window, which ends the screen's message loop.
    virtual void close_window() = 0;
    virtual bool create_desktop_shortcut() = 0;
    // The shell's own services unless a host replaces them.
    virtual bool open_logs_folder();
    virtual bool update_config(const std::string& utf8_data_folder, const std::string& section, const std::string& key,
                               const std::string& value);
};

// The host in use; a host that does nothing with windows until one is installed.
SetupHost& setup_host();
// Installs a host (null: back to the one that does nothing). The caller keeps it alive.
void set_setup_host(SetupHost* host);

}  // namespace zrv::setup
