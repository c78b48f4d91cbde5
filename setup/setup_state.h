#pragma once
// Everything the setup screen knows, in one record that lives for the whole screen. The window,
// the commands, the binding editor and the pad-mapping wizard all read and change this one record
// on the thread that runs the screen.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zrv::shell {
struct Settings;
}

namespace zrv::setup {

enum SetupPage : int32_t { kPageMain = 0, kPageControls = 1, kPageImage = 2, kPageWizard = 3 };

constexpr int kImageRowCount = 6;
constexpr int kImageRowResolution = 0;
constexpr int kImageRowTextures = 1;
constexpr int kImageRowScreen = 2;
constexpr int kImageRowSmoothing = 3;
constexpr int kImageRowVsync = 4;
constexpr int kImageRowOpening = 5;
// Choices of the smoothing row.
constexpr int32_t kSmoothingSharp = 0;     // "NÍTIDO"
constexpr int32_t kSmoothingBilinear = 1;  // "SUAVE"
constexpr int32_t kSmoothingNearest = 2;   // "PIXELS"
constexpr int32_t kSmoothingBicubic = 3;   // "BICÚBICO"

constexpr int kSchemeCount = 2;
constexpr int kActionCount = 6;
constexpr int kWizardStepCount = 12;
constexpr int kWizardAxisCount = 8;

// Window timers: one drives the binding capture, the other the wizard; both poll every 30 ms.
constexpr unsigned kCaptureTimer = 1;
constexpr unsigned kWizardTimer = 2;
constexpr unsigned kPollIntervalMs = 30;

// A clickable rectangle in client pixels, registered while its control is drawn.
struct HitRect {
    float x, y, width, height;
    int32_t id;
};

struct SetupState {
    void* window = nullptr;  // the setup window's handle; null before it exists
    float scale = 1.0f;
    int32_t page = kPageMain;
    int32_t mode = 0;    // 0 legacy, 1 enhanced
    int32_t scheme = 0;  // 0 classic, 1 modern
    std::array<int32_t, kImageRowCount> image_choice{};
    uint8_t filter_explicit = 0;  // the smoothing choice was set in the file or clicked here
    int32_t edit_scheme = 0;      // the scheme the controls page shows
    std::array<std::array<uint32_t, kActionCount>, kSchemeCount> bindings{};
    std::array<uint8_t, kSchemeCount> bindings_changed{};
    int32_t capture_action = -1;  // action whose binding is being captured, -1 none
    uint8_t capture_armed = 0;    // every button was seen released since the capture began
    uint8_t capture_pad_present = 0;
    int32_t hover_id = -1;
    int32_t shortcut_state = 0;  // 0 not tried, 1 created, 2 failed
    std::string data_folder;     // UTF-8
    int32_t wizard_step = 0;     // 0..11, 12 finished
    std::array<std::string, kWizardStepCount> learned;  // per step; empty = skipped
    uint8_t wizard_waiting_release = 0;
    uint8_t wizard_device_present = 0;
    std::array<int32_t, kWizardAxisCount> axis_baseline{};
    uint16_t device_vendor_id = 0;
    uint16_t device_product_id = 0;
    char device_name[128] = {};  // UTF-8, NUL-terminated
    int32_t mapping_saved = 0;
    uint8_t play = 0;  // ended with JOGAR
    uintptr_t gdiplus_token = 0;
    void* background = nullptr;  // decoded background picture, may be null
    std::vector<HitRect> hits;   // in drawing order
};

// The one record of the screen.
SetupState& setup_state();
// A fresh record for a new screen: every choice cleared, no capture, nothing hovered.
void reset_setup_state(const std::string& utf8_data_folder);
// The choices shown at first, from the loaded configuration and the binding table in force.
void load_setup_choices(const shell::Settings& settings);
// ZRV_SETUP_PAGE: opens a page (with a sample wizard state) straight away for screenshots. Unknown
// values are ignored.
void open_requested_page(const std::string& value);
// Lets go of the strings and the hit list at program exit.
void destroy_setup_state();

}  // namespace zrv::setup
