#pragma once
// The player's settings after the command line, zrv_config.toml and the mode's defaults are merged.
// One process-wide record, `global_settings`, replaced as a whole by every configuration load
// (config_load.h). The video side, the pads, the pak file choice and the setup screen read it.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zrv::shell {

constexpr uint8_t kModeLegacy = 0;
constexpr uint8_t kModeEnhanced = 1;

constexpr int kFilterNearest = 0;
constexpr int kFilterBilinear = 1;
constexpr int kFilterSharp = 2;
constexpr int kFilterBicubic = 3;

// The actions a custom binding can name, in the order of both binding arrays.
constexpr int kBindingActionCount = 6;
extern const std::array<const char*, kBindingActionCount> kBindingActions;  // "accelerate", ...
using BindingTexts = std::array<std::string, kBindingActionCount>;

struct Settings {
    uint8_t mode = kModeLegacy;
    uint8_t fps60 = 0;                // 60 Hz racing in effect
    uint8_t sharp_textures_file = 1;  // enhanced.sharp_textures as the file says, whatever the mode
    uint8_t sharp_textures = 0;       // point-sampled textures in effect
    int32_t internal_scale = 1;       // RDP resolution factor in effect: 1, 2, 4 (8 only by ZRV_RDP_SCALE)
    int32_t vsync_off = 0;
    int32_t filter = kFilterBilinear;  // presenter's scaling filter
    int32_t backend_gdi = 0;           // 1 = GDI, 0 = Direct3D 11
    int32_t control_scheme = 0;        // 0 classic, 1 modern
    int32_t internal_scale_file = 0;   // enhanced.internal_scale as the file says: 0 auto, else 1, 2, 4
    uint8_t filter_set = 0;            // display.filter was given at all
    uint8_t internal_scale_auto = 0;   // the scale still waits for the CPU's measured cost
    int32_t aspect_stretch = 0;        // 1 stretch to the window, 0 keep 4:3 with bars
    uint8_t fullscreen = 0;
    uint8_t performance = 1;  // 1 = the video side may draw fewer frames when the PC falls behind
    BindingTexts classic_bindings;  // empty text: the action keeps its built-in binding
    BindingTexts modern_bindings;
    // Learned DirectInput mappings: "dev_" + vendor + "_" + product (4 lower-case hex digits each).
    std::map<std::string, std::string> gamepad_mappings;
};

extern Settings global_settings;
// The 60 Hz flag that patched game code and the queue hooks read; main copies `fps60` of
// `global_settings` into it after each configuration load.
extern int32_t fps60_active;

void config_init(Settings& s);
void config_destroy(Settings& s);
Settings& config_copy(Settings& destination, const Settings& source);
Settings* get_config();
// "Enhanced" or "Legacy", from global_settings.
const char* config_mode_name();
// Called once by the RDP back end's start: settles an automatic internal scale (enhanced mode only)
// at the largest of 4 and 2 whose frame plus scan-out, as `frame_cost_ms` measures it on the CPU,
// fits `budget_ms`, else at 1, with one line naming the choice. True when it chose the scale.
bool set_auto_internal_scale(const std::function<double(int scale)>& frame_cost_ms, double budget_ms);

}  // namespace zrv::shell
