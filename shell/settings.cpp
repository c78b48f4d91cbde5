#include "shell/settings.h"

#include <cstdio>

namespace zrv::shell {

const std::array<const char*, kBindingActionCount> kBindingActions = {
    "accelerate", "brake", "soft_brake", "shift_up", "shift_down", "camera"};

Settings global_settings;
int32_t fps60_active = 0;

void config_init(Settings& s) { s = Settings{}; }

void config_destroy(Settings& s) {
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

void set_auto_internal_scale(bool dedicated_gpu) {
    Settings& s = global_settings;
    if (s.mode != kModeEnhanced || !s.internal_scale_auto) return;
    s.internal_scale = dedicated_gpu ? 4 : 2;
    s.internal_scale_auto = 0;
    std::printf("[cfg] escala interna automatica: %dx (GPU %s)\n", s.internal_scale,
                dedicated_gpu ? "dedicada" : "integrada");
}

}  // namespace zrv::shell
