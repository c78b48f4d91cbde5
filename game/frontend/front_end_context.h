#pragma once
// The menu shell: the front-end context that every screen routine gets in a0, its set-up on each
// front-end entry, the per-tick glue, the screen table with its back history, the transitions that
// animate every screen change, and the screens' constructors.
#include "game/abi.h"

namespace zrv::game {

// FrontEndContext, one instance at front_end_context.
namespace front_end_context {
constexpr uint32_t kAddress = 0x80092EE8;
constexpr uint32_t kSprites = 0x000;        // S0-S8, 32 bytes each
constexpr uint32_t kPaletteS8 = 0x120;      // u32: 512-byte palette buffer
constexpr uint32_t kPaletteS7 = 0x124;      // u32: 512-byte palette buffer
constexpr uint32_t kMenuController = 0x128; // MenuController
constexpr uint32_t kScreen = 0x1928;        // s32: the screen being built or shown
constexpr uint32_t kSongPlaying = 0x192C;   // s32, -1 = none yet
constexpr uint32_t kSongWanted = 0x1930;    // s32
constexpr uint32_t kTicker1 = 0x1934;       // upper line
constexpr uint32_t kTicker2 = 0x1A84;       // lower line
constexpr uint32_t kClip1 = 0x1BD4;         // s32: T1 is visible from this column to 312
constexpr uint32_t kClip2 = 0x1BD8;
constexpr uint32_t kStrip1 = 0x1BDC;
constexpr uint32_t kStrip2 = 0x1C0C;
constexpr uint32_t kBox1 = 0x1C3C;
constexpr uint32_t kBox2 = 0x1CB8;
constexpr uint32_t kPanels = 0x1D34;        // K0-K8, 56 bytes each
constexpr uint32_t kKeyRow = 0x1F64;        // s32 0-6: name keyboard cursor
constexpr uint32_t kKeyColumn = 0x1F68;
constexpr uint32_t kKeyTargetRow = 0x1F6C;  // s32: where a running cursor move ends
constexpr uint32_t kKeyTargetColumn = 0x1F70;
constexpr uint32_t kKeyX = 0x1F74;          // s32 pixels
constexpr uint32_t kKeyY = 0x1F78;
constexpr uint32_t kKeyToggle = 0x1F7C;     // u8: the cursor animation advances every second call
constexpr uint32_t kSongTimer = 0x1F80;     // s32: slow ticks of song 15 on screen 24
constexpr uint32_t kKeyImage = 0x1F84;      // s32 0-5
constexpr uint32_t kName = 0x1F88;          // 12 characters and a zero
constexpr uint32_t kNameChars = 12;
constexpr uint32_t kHistory = 0x1F98;       // 45 x s32 screen ids, entry 0 at the bottom
constexpr uint32_t kHistoryTop = 0x204C;    // s32: index of the entry of the current screen
constexpr uint32_t kStep = 0x2050;          // u8: transition step
constexpr uint32_t kKind = 0x2054;          // s32: transition kind, 0 = none
constexpr uint32_t kMusicPending = 0x2058;  // u8: a requested song has not started yet

constexpr uint32_t sprite_at(uint32_t n) { return kSprites + 32 * n; }
constexpr uint32_t panel_at(uint32_t n) { return kPanels + 56 * n; }
constexpr uint32_t history_at(int32_t i) { return kHistory + 4 * static_cast<uint32_t>(i); }
}  // namespace front_end_context

// Globals of the shell.
namespace front_end_words {
constexpr uint32_t kFrontEndActive = 0x80092EBC;   // u8: the front end stays while non-zero
constexpr uint32_t kRaceSongList = 0x80092ED0;     // 5 x s32 song numbers
constexpr uint32_t kTickToggle = 0x80095688;       // s32 0/1: the slow half of the tick runs on 0
constexpr uint32_t kMenuScreenTable = 0x80098E40;  // per screen {s32 first entry, s32 count}
constexpr uint32_t kCarDrawModeWord = 0x8007F748;  // s32, cleared on each entry
constexpr int32_t kTitleScreen = 44;
constexpr int32_t kRaceScreen = 45;
constexpr int32_t kLastScreen = 45;
constexpr int32_t kTeamsPerFirstSet = 7;
constexpr int32_t kVolumePerSetting = 7;  // volume units per step of the player's setting 0-9
}  // namespace front_end_words

// Game addresses of the menu's button handlers (a0 the context).
namespace menu_handler {
constexpr uint32_t kConfirm = 0x800526F4;
constexpr uint32_t kBack = 0x80052914;
constexpr uint32_t kCUp = 0x80052B24;
constexpr uint32_t kCDown = 0x80052B54;
constexpr uint32_t kCLeft = 0x80052B84;
constexpr uint32_t kCRight = 0x80052BB4;
constexpr uint32_t kStart = 0x80052BE4;
constexpr uint32_t kZ = 0x80052CA0;
constexpr uint32_t kR = 0x80052CC4;
constexpr uint32_t kDown = 0x80052D84;
constexpr uint32_t kUp = 0x80052E3C;
constexpr uint32_t kLeft = 0x80052EF8;
constexpr uint32_t kRight = 0x80052F7C;
}  // namespace menu_handler

// Transition kinds.
enum TransitionKind : int32_t {
    kTransitionNone = 0,
    kTransitionChange = 1,
    kTransitionCursor = 2,
    kTransitionQuick = 3,
    kTransitionKeyCursor = 4,
    kTransitionToRace = 5,
    kTransitionEnter = 6,
    kTransitionMessage = 7,
    kTransitionTitle = 8,
};

// The game state (front_end_state.cpp, front_end_scene.cpp, front_end_fades.cpp, front_end_input.cpp).
void front_end_enter(uint8_t* rdram, CpuContext* ctx);
void front_end_loop(uint8_t* rdram, CpuContext* ctx);
void front_end_init(uint8_t* rdram, CpuContext* ctx);
void front_end_load_scene(uint8_t* rdram, CpuContext* ctx);
void front_end_update_scene(uint8_t* rdram, CpuContext* ctx);
void front_end_post_frame(uint8_t* rdram, CpuContext* ctx);
void front_end_leave(uint8_t* rdram, CpuContext* ctx);
void front_end_get_camera(uint8_t* rdram, CpuContext* ctx);  // a0 word that receives view 0's camera
void front_end_draw_fade(uint8_t* rdram, CpuContext* ctx);   // a0 step 0-10
void front_end_draw_white_band(uint8_t* rdram, CpuContext* ctx);
void front_end_draw_black_band(uint8_t* rdram, CpuContext* ctx);
void front_end_draw_leave_fade(uint8_t* rdram, CpuContext* ctx);
void front_end_dispatch_input(uint8_t* rdram, CpuContext* ctx);

// Set-up and tick (front_end_setup.cpp, front_end_tick.cpp).
void front_end_load_assets(uint8_t* rdram, CpuContext* ctx);     // a0 context
void front_end_setup(uint8_t* rdram, CpuContext* ctx);           // a0 context
void front_end_reset_to_title(uint8_t* rdram, CpuContext* ctx);  // a0 context
void front_end_tick(uint8_t* rdram, CpuContext* ctx);            // a0 context
void front_end_get_screen(uint8_t* rdram, CpuContext* ctx);      // a0 context; v0 the screen word
void front_end_get_step(uint8_t* rdram, CpuContext* ctx);        // a0 context; v0 the transition step
void front_end_request_leave(uint8_t* rdram, CpuContext* ctx);

// Screens (screen_construct.cpp, screen_*_constructors.cpp).
void screen_construct(uint8_t* rdram, CpuContext* ctx);  // a0 context: builds the screen word's screen
void screen_build_0(uint8_t* rdram, CpuContext* ctx);
void screen_build_1(uint8_t* rdram, CpuContext* ctx);
void screen_build_2(uint8_t* rdram, CpuContext* ctx);
void screen_build_3(uint8_t* rdram, CpuContext* ctx);
void screen_build_menu(uint8_t* rdram, CpuContext* ctx);  // 4, 29, 38, 42
void screen_build_7(uint8_t* rdram, CpuContext* ctx);
void screen_build_8(uint8_t* rdram, CpuContext* ctx);
void screen_build_9(uint8_t* rdram, CpuContext* ctx);
void screen_build_11(uint8_t* rdram, CpuContext* ctx);
void screen_build_12(uint8_t* rdram, CpuContext* ctx);
void screen_build_13(uint8_t* rdram, CpuContext* ctx);
void screen_build_16(uint8_t* rdram, CpuContext* ctx);
void screen_build_17(uint8_t* rdram, CpuContext* ctx);
void screen_build_18_20(uint8_t* rdram, CpuContext* ctx);
void screen_build_19(uint8_t* rdram, CpuContext* ctx);
void screen_build_21(uint8_t* rdram, CpuContext* ctx);
void screen_build_22(uint8_t* rdram, CpuContext* ctx);
void screen_build_23_25(uint8_t* rdram, CpuContext* ctx);
void screen_build_24(uint8_t* rdram, CpuContext* ctx);
void screen_build_26_27(uint8_t* rdram, CpuContext* ctx);
void screen_build_28_31_37(uint8_t* rdram, CpuContext* ctx);
void screen_build_30(uint8_t* rdram, CpuContext* ctx);
void screen_build_32(uint8_t* rdram, CpuContext* ctx);
void screen_build_33(uint8_t* rdram, CpuContext* ctx);
void screen_build_34(uint8_t* rdram, CpuContext* ctx);
void screen_build_35(uint8_t* rdram, CpuContext* ctx);
void screen_build_36(uint8_t* rdram, CpuContext* ctx);
void screen_build_39(uint8_t* rdram, CpuContext* ctx);
void screen_build_40(uint8_t* rdram, CpuContext* ctx);
void screen_build_41(uint8_t* rdram, CpuContext* ctx);
void screen_build_title(uint8_t* rdram, CpuContext* ctx);
void screen_build_orphan(uint8_t* rdram, CpuContext* ctx);
void screen_build_name_entry(uint8_t* rdram, CpuContext* ctx);      // 5, 6, 14, 15
void screen_build_career_message(uint8_t* rdram, CpuContext* ctx);  // 43

// Transitions (screen_transitions.cpp, name_entry_cursor.cpp): one step per call.
void transition_step(uint8_t* rdram, CpuContext* ctx);  // a0 context: the step of the running kind
void transition_change(uint8_t* rdram, CpuContext* ctx);
void transition_cursor(uint8_t* rdram, CpuContext* ctx);
void transition_quick(uint8_t* rdram, CpuContext* ctx);
void transition_key_cursor(uint8_t* rdram, CpuContext* ctx);
void transition_to_race(uint8_t* rdram, CpuContext* ctx);
void transition_enter(uint8_t* rdram, CpuContext* ctx);
void transition_message(uint8_t* rdram, CpuContext* ctx);
void transition_title(uint8_t* rdram, CpuContext* ctx);
void name_entry_animate_cursor(uint8_t* rdram, CpuContext* ctx);  // a0 context
void name_entry_type_key(uint8_t* rdram, CpuContext* ctx);        // a0 context; v0 1 on the end key

// Drawing (screen_draw.cpp, name_entry_screen.cpp, career_message_screen.cpp): a0 context.
void screen_draw(uint8_t* rdram, CpuContext* ctx);
void screen_draw_two_tickers(uint8_t* rdram, CpuContext* ctx);
void screen_draw_one_ticker(uint8_t* rdram, CpuContext* ctx);
void screen_draw_plain(uint8_t* rdram, CpuContext* ctx);
void screen_draw_title(uint8_t* rdram, CpuContext* ctx);
void screen_draw_name_entry(uint8_t* rdram, CpuContext* ctx);
void screen_draw_message(uint8_t* rdram, CpuContext* ctx);

// The menu controller inside the context, as the shell calls it.
void menu_ctl_load_assets(uint8_t* rdram, CpuContext* ctx);   // a0 controller
void menu_ctl_init(uint8_t* rdram, CpuContext* ctx);          // a0 controller
void menu_ctl_enter_screen(uint8_t* rdram, CpuContext* ctx);  // a0 controller, a1 screen
void menu_ctl_update(uint8_t* rdram, CpuContext* ctx);        // a0 controller
void menu_ctl_set_items(uint8_t* rdram, CpuContext* ctx);     // a0 controller, a1 byte: rows one after another
void menu_entry_text(uint8_t* rdram, CpuContext* ctx);        // a1 entry; v0 its text
void menu_ctl_get_cursor(uint8_t* rdram, CpuContext* ctx);    // a0 controller
void menu_ctl_get_team_set(uint8_t* rdram, CpuContext* ctx);  // a0 controller
void menu_get_player_name(uint8_t* rdram, CpuContext* ctx);   // v0 the player's name
void menu_ctl_draw(uint8_t* rdram, CpuContext* ctx);          // a0 controller
void menu_get_controller(uint8_t* rdram, CpuContext* ctx);    // a0 context; v0 its controller
void menu_ctl_get_preview(uint8_t* rdram, CpuContext* ctx);   // a0 controller; v0 its car preview
void car_preview_place_cars(uint8_t* rdram, CpuContext* ctx); // a0 car preview

}  // namespace zrv::game
