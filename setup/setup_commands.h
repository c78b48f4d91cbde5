#pragma once
// The screen's controls by id: a click and a keyboard shortcut both end in setup_command.
#include <cstdint>

namespace zrv::setup {

// Control ids.
constexpr uint32_t kIdLegacy = 0;
constexpr uint32_t kIdEnhanced = 1;
constexpr uint32_t kIdClassic = 2;
constexpr uint32_t kIdModern = 3;
constexpr uint32_t kIdPlay = 4;
constexpr uint32_t kIdQuit = 5;
constexpr uint32_t kIdImagePage = 6;
constexpr uint32_t kIdControlsPage = 7;
constexpr uint32_t kIdShortcut = 8;
constexpr uint32_t kIdLogsFolder = 9;
constexpr uint32_t kIdMapPad = 10;
constexpr uint32_t kIdWizardSkip = 11;
constexpr uint32_t kIdOkOrCancel = 12;
constexpr uint32_t kIdPageDefaults = 13;
constexpr uint32_t kIdEditClassic = 14;
constexpr uint32_t kIdEditModern = 15;
constexpr uint32_t kIdImageRowFirst = 100;  // 100 + 10 x row + choice
constexpr uint32_t kIdImageRowLast = 159;
constexpr uint32_t kIdCaptureFirst = 200;   // + action
constexpr uint32_t kIdCycleBackFirst = 210;  // "‹" + action
constexpr uint32_t kIdCycleNextFirst = 220;  // "›" + action

void setup_command(uint32_t id);
// Ends any capture, switches page (the controls page opens on the active scheme) and repaints.
void show_page(int32_t page);
// "Padrão": the image choices, or the edited scheme's bindings, back to their defaults.
void restore_page_defaults();
// Quit without playing (Sair, Escape on the main page, the close box).
void quit_setup();

}  // namespace zrv::setup
