#pragma once
// The menu controller: the rows of the current screen's menu with their bars, the cursor, the slide
// that swaps one screen's rows for the next, and the four views that sit beside the list (car
// preview, save manager, info panel, page view). One record, inside the front-end context; every
// operation gets its address in a0.
#include "game/abi.h"
#include "game/frontend/front_end_context.h"

namespace zrv::game {

// MenuController, 6,144 bytes at menu_controller (front-end context + 0x128).
namespace menu_controller {
constexpr uint32_t kAddress = front_end_context::kAddress + front_end_context::kMenuController;  // 0x80093010
constexpr uint32_t kBytes = 0x1800;
constexpr uint32_t kBar = 0x000;            // Sprite: bar of an enabled row
constexpr uint32_t kBarCap = 0x020;         // Sprite: its end cap
constexpr uint32_t kCursorBar = 0x040;      // Sprite: bar of the cursor row
constexpr uint32_t kCursorCap = 0x060;
constexpr uint32_t kDisabledBar = 0x080;    // Sprite: bar of a disabled row
constexpr uint32_t kDisabledCap = 0x0A0;
constexpr uint32_t kFlash = 0x0C0;          // Sprite: confirm flash over the cursor row
constexpr uint32_t kLockedBadge = 0x0E0;    // Sprite: shown over a car that cannot be chosen
constexpr uint32_t kPreview = 0x100;        // CarPreview, 484 bytes
constexpr uint32_t kPakManager = 0x2E4;     // PakManager, 1,244 bytes
constexpr uint32_t kInfoPanel = 0x7C0;      // InfoPanel, 2,016 bytes
constexpr uint32_t kPageView = 0xFA0;       // page view, 1,472 bytes
constexpr uint32_t kRowPanels = 0x1560;     // 10 kind-1 Panels
constexpr uint32_t kRowEnabled = 0x1790;    // 10 x u8: 0 = skipped by the cursor
constexpr uint32_t kFlashCounter = 0x179C;  // s32: drawn frames of the flash
constexpr uint32_t kCursor = 0x17A0;        // s32
constexpr uint32_t kSavedCursor = 0x17A4;   // s32: cursor of the next screen while kRestore is set
constexpr uint32_t kRowCount = 0x17A8;      // s32, 0-10
constexpr uint32_t kChangeStyle = 0x17AC;   // u8: flag byte of the entry just chosen
constexpr uint32_t kRestore = 0x17AD;       // u8
constexpr uint32_t kFlashOn = 0x17AE;       // u8
constexpr uint32_t kBarWidth = 0x17B0;      // s32: widest row text + 15
constexpr uint32_t kRowX = 0x17B4;          // 10 x s32 horizontal offsets of the rows
constexpr uint32_t kSlideFirst = 0x17DC;    // s32: first row still moving
constexpr uint32_t kSlideEnd = 0x17E0;      // s32: one past the last row that has started
constexpr uint32_t kSlideState = 0x17E4;    // s32, a MenuSlideState
constexpr uint32_t kSlideStep = 0x17E8;     // s32
constexpr uint32_t kPakLoading = 0x17EC;    // u8
constexpr uint32_t kTeamSet = 0x17ED;       // u8: 1 = teams 0-6, 0 = teams 7-14
constexpr uint32_t kCourseCopy = 0x17F0;    // s32: selected course kept for the course screens
constexpr uint32_t kTarget = 0x17F4;        // s32: screen the running change leads to
constexpr uint32_t kPakReturn = 0x17F8;     // s32: screen the Controller Pak screens return to
constexpr uint32_t kCarQuestion = 0x17FC;   // u8: a career car question is pending

constexpr int32_t kMaxRows = 10;
constexpr int32_t kParkedX = -199;  // rows beyond the count wait here while the others slide

constexpr uint32_t row_panel(int32_t r) { return kRowPanels + 56 * static_cast<uint32_t>(r); }
constexpr uint32_t row_enabled(int32_t r) { return kRowEnabled + static_cast<uint32_t>(r); }
constexpr uint32_t row_x(int32_t r) { return kRowX + 4 * static_cast<uint32_t>(r); }
}  // namespace menu_controller

enum MenuSlideState : int32_t {
    kSlideBlockOut = 0,
    kSlideRowsOut = 1,
    kSlideBlockIn = 2,
    kSlideRowsIn = 3,
    kSlideStill = 4,
};

// Globals and cartridge data of the menus.
namespace menu_words {
constexpr uint32_t kPaletteBuffers = 0x800DF920;  // 3 x u32: 32-byte palettes of the three bars
constexpr uint32_t kCurrentTeam = 0x800DF92C;     // u32 CareerTeam shown by team and car screens, 0 = none
constexpr uint32_t kCurrentCar = 0x800DF930;      // u32 CareerCar shown by the car screens, 0 = none
constexpr uint32_t kEntryTable = 0x80098FB8;      // per entry {s32 target, u8 style, u32 text}
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kEntryTarget = 0;
constexpr uint32_t kEntryStyle = 4;
constexpr uint32_t kEntryText = 8;
constexpr int32_t kEntryCount = 180;
constexpr uint32_t kFallbackText = 0x8009F03C;
constexpr uint32_t kSlideSteps = 0x8009982C;      // 24 x s32: row-by-row slide distances
constexpr uint32_t kBlockSlideSteps = 0x8009988C; // 24 x s32: block slide distances
constexpr int32_t kSlideSpan = 24;
constexpr uint32_t kTeamNames = 0x80098E04;       // 15 x u32 texts of the team-set rows

constexpr uint32_t entry_at(int32_t e) { return kEntryTable + kEntryBytes * static_cast<uint32_t>(e); }
}  // namespace menu_words

// Text colours of the rows.
struct RowColor {
    uint32_t r, g, b;
};
constexpr RowColor kRowEnabledColor{143, 178, 204};
constexpr RowColor kRowDisabledColor{36, 68, 98};
constexpr RowColor kRowCursorColor{3, 22, 46};

// Menu sounds: voice 6 at a fixed volume and pitch.
namespace menu_sound {
constexpr uint32_t kVoice = 6;
constexpr uint32_t kVolume = 0x4000;
constexpr uint32_t kPitch = 0x20000;
constexpr uint32_t kBack = 60;
constexpr uint32_t kConfirm = 61;
constexpr uint32_t kMove = 62;
constexpr uint32_t kRefused = 63;
}  // namespace menu_sound

// The controller (menu_controller.cpp); menu_ctl_load_assets, _init, _enter_screen, _update,
// _set_items, _draw, _get_cursor, _get_team_set, _get_preview, menu_entry_text and
// menu_get_player_name are declared with the shell's calls in front_end_context.h.
void menu_ctl_make_format_panel(uint8_t* rdram, CpuContext* ctx);  // a0 controller
void menu_ctl_get_target(uint8_t* rdram, CpuContext* ctx);         // a0 controller
void menu_set_player_name(uint8_t* rdram, CpuContext* ctx);        // a1 text

// Rows (menu_rows.cpp, menu_slide.cpp): a0 controller.
void menu_ctl_build_screen(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_build_entry_rows(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_build_course_rows(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_build_team_rows(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_build_car_rows(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_build_series_rows(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_build_team_set_rows(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_slide_step(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_follow_first(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_draw_rows(uint8_t* rdram, CpuContext* ctx);

// Navigation (menu_navigation.cpp): a0 controller.
void menu_ctl_move_cursor(uint8_t* rdram, CpuContext* ctx);  // a1 1 down, 0 up
void menu_ctl_toggle_set(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_step_left(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_step_right(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_alternate(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_info_scroll_up(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_info_scroll_down(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_pak_dismiss(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_pak_is_done(uint8_t* rdram, CpuContext* ctx);
void menu_ctl_pak_has_saved(uint8_t* rdram, CpuContext* ctx);

// Host-side helpers shared by the controller's files.
void menu_play_sound(uint8_t* rdram, CpuContext* ctx, uint32_t sound);
void menu_row_set_color(uint8_t* rdram, CpuContext* ctx, uint32_t m, int32_t row, RowColor c);
// A row's plain colour by its enabled byte.
void menu_row_restore_color(uint8_t* rdram, CpuContext* ctx, uint32_t m, int32_t row);
void menu_row_disable(uint8_t* rdram, CpuContext* ctx, uint32_t m, int32_t row);

}  // namespace zrv::game
