/*
 * Holds the process-wide settings record and settles its automatic resolution scale. Configuration
 * loading fills the record; the RDP start then calls set_auto_internal_scale, which measures
 * scales through a callback and writes the choice back. Access to the record takes no lock.
 */
#include "shell/settings.h"

#include <cstdio>
#include <string>

namespace zrv::shell {

const std::array<const char*, kBindingActionCount> kBindingActions = {
    "accelerate", "brake", "soft_brake", "shift_up", "shift_down", "camera"};

Settings global_settings;
int32_t fps60_active = 0;

void config_init(Settings& s) { s = Settings{}; }

void config_destroy(Settings& s) {
    // Swapping with an empty string releases the buffer, which clear() may keep.
    for (std::string& b : s.classic_bindings) std::string().swap(b);
    for (std::string& b : s.modern_bindings) std::string().swap(b);
    s.gamepad_mappings.clear();
}

Settings& config_copy(Settings& destination, const Settings& source) {
    destination = source;
    return destination;
}

Settings* get_config() { return &global_settings; }

const char* config_mode_name() { return global_settings.mode == kModeEnhanced ? "Enhanced" : "Legacy"; }

bool set_auto_internal_scale(const std::function<double(int scale)>& frame_cost_ms, double budget_ms) {
    Settings& s = global_settings;
    if (s.mode != kModeEnhanced || !s.internal_scale_auto) return false;
    // The RDP kit draws on the CPU: the largest scale whose frame and scan-out the CPU finishes within the
    // budget (the kit's share of a frame), measured from the largest down.
    std::string measured;
    int chosen = 1;
    // With a budget of 10 ms, 14.0 ms at 4x and 6.0 ms at 2x choose 2x. If 4x fits, 2x is not
    // measured; 1x is the unmeasured fallback.
    for (int scale : {4, 2}) {
        const double ms = frame_cost_ms(scale);
        char part[48];
        std::snprintf(part, sizeof part, "%s%dx %.1f ms", measured.empty() ? "" : ", ", scale, ms);
        measured += part;
        if (ms <= budget_ms) {
            chosen = scale;
            break;
        }
    }
    s.internal_scale = chosen;
    // With the flag cleared, a second call returns false without measuring until the flag is set
    // again.
    s.internal_scale_auto = 0;
    std::printf("[cfg] escala interna automatica: %dx (quadro e varredura medidos na CPU: %s; orcamento %.1f ms por "
                "quadro)\n",
                chosen, measured.c_str(), budget_ms);
    return true;
}

}  // namespace zrv::shell
