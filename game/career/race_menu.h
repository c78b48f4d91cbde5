#pragma once
// The in-race pause menu and the race results sequence: their words in game memory, the pad bits and
// colours of the race menus, and the functions of both (the rest of the race's menu calls:
// game/career/race_menu_services.h).
#include <span>

#include "game/abi.h"
#include "game/game_states.h"
#include "game/race/race_globals.h"

namespace zrv::game {

// The pause menu's words.
namespace pause_menu {
constexpr uint32_t kPauseRequest = race_globals::kMenuPauseRequest;  // s32, becomes race_paused a frame later
constexpr uint32_t kBlinkCounter = 0x80092C54;  // s32 0-3: the confirmation's blinking choice
constexpr uint32_t kOwner = 0x80092C58;         // s32 player who paused, -1 closed
constexpr uint32_t kPanels = 0x800DE630;        // 14 panels of 56 bytes
constexpr uint32_t kCursor = 0x800DE940;        // s32 row 0-5, or choice 0-1 of the confirmation
constexpr uint32_t kLineSprite = 0x800DE948;    // 304 x 1 line image
constexpr uint32_t kFrameSprite = 0x800DE968;   // 192 x 22 box image
constexpr uint32_t kOriginY = 0x800DE988;       // s32 top-left corner of the box
constexpr uint32_t kOriginX = 0x800DE98C;
constexpr uint32_t kOpenWord = 0x800DE990;      // s32 cleared when the menu opens
constexpr uint32_t kConfirmOpen = 0x800DE994;   // u8 1 while the quit confirmation shows
constexpr uint32_t kPendingIncrease = 0x800DE995;  // u8 C-right's increase, applied after the frame
constexpr uint32_t kRowCount = 0x800DE998;      // s32 6, or 5 in a replay
constexpr uint32_t kPanelCount = 14;
constexpr int32_t kClosed = -1;
constexpr uint32_t panel(uint32_t k) { return kPanels + 56 * k; }
}  // namespace pause_menu

// The results sequence's words.
namespace results {
constexpr uint32_t kInfoVisible = 0x80092C78;   // u8: 0 for the frame after a page change
constexpr uint32_t kPageChanged = 0x80092C7C;   // u8: the next music update builds the new page
constexpr uint32_t kBlinkCounter = 0x80092C80;  // s32 0-3: page 8's blinking choice
constexpr uint32_t kIdleTimer = 0x80092C88;     // s32 frames on page 8
constexpr uint32_t kPositionTexts = 0x80092C90;  // 8 text addresses, 1st to 8th (game data)
constexpr uint32_t kPanelsB = 0x800DEB88;       // 8 panels
constexpr uint32_t kPanelsA = 0x800DED48;       // 27 panels
constexpr uint32_t kPanelCountA = 0x800DF3D8;   // s32
constexpr uint32_t kPanelCountB = 0x800DF3DC;   // s32
constexpr uint32_t kSlideCurrent = 0x800DF3E0;  // s32 row offset of pages 3-5
constexpr uint32_t kSlideTarget = 0x800DF3E4;   // s32
constexpr uint32_t kChoice = 0x800DF3E8;        // s32 0 replay, 1 carry on
constexpr uint32_t kBestLap = 0x800DF3EC;       // s32 page 2's lap row equal to the best lap, -1 none
constexpr uint32_t kPageTimer = 0x800DF3F0;     // s32 input steps on the page
constexpr uint32_t kAwardsPending = 0x800DF3F4;  // u8
constexpr uint32_t kAwards = 0x800DF3F8;        // 3 x s32 still to count: race prize, final award, series award
constexpr uint32_t kAwardIndex = 0x800DF404;    // s32
constexpr uint32_t kRankBefore = 0x800DF408;    // s32 rank before the awards
constexpr uint32_t kRecordFlags = 0x800DF40C;   // 4 x u8: race time, lap, top speed, any
constexpr uint32_t kAnyRecord = kRecordFlags + 3;
constexpr uint32_t kAwardCount = 3;
constexpr int32_t kChoicePage = 8;
constexpr int32_t kSlideStart = -90;
constexpr int32_t kSlideEnd = 10;
constexpr uint32_t panel_a(uint32_t n) { return kPanelsA + 56 * n; }
constexpr uint32_t panel_b(uint32_t n) { return kPanelsB + 56 * n; }
}  // namespace results

// The information pages: ten-line texts of the cartridge's text table shown over special runs, and
// the course preview's three blocks.
namespace info_pages {
constexpr uint32_t kTextKind = 0x80092C60;      // s32 sequence: 0, 1, 8 or 9
constexpr uint32_t kTextPage = 0x80092C84;      // s32 next page to show
constexpr uint32_t kPreset = 0x80092C8C;        // u8: the after-race state loaded the run's page
constexpr uint32_t kLineStyles = 0x800DE9A0;    // 10 x u8: 0 plain, 1 heading, 2 and 3 centred
constexpr uint32_t kLines = 0x800DE9C0;         // 10 x 40 bytes
constexpr uint32_t kPageRecord = 0x800DEB50;    // 10 x u32 line offsets in the text table
constexpr uint32_t kPreviewStep = 0x800DF410;   // s32 info block shown, -1 before the first shot
constexpr uint32_t kPreviewCamera = 0x800DF414;  // s32 camera value seen last
constexpr uint32_t kTextTable = 0xA37E0;        // cartridge: lines at +offset, page records at +3,300
constexpr uint32_t kTextTableEnd = 0xAA2B0;
constexpr uint32_t kPageRecords = kTextTable + 3300;
constexpr uint32_t kLineCount = 10;
constexpr uint32_t kLineBytes = 40;
constexpr uint32_t line(uint32_t u) { return kLines + kLineBytes * u; }
}  // namespace info_pages

// The race music's song control (race_song).
namespace race_song {
constexpr uint32_t kState = 0x80092C64;
constexpr uint32_t kSongTimer = kState + 0x00;    // s32 calls since the results song started
constexpr uint32_t kFadeCounter = kState + 0x04;  // s32 calls since the last request
constexpr uint32_t kLoading = kState + 0x08;      // u8 1 while the requested song loads
constexpr uint32_t kWaiting = kState + 0x0C;      // u8 1 while a request waits for its fade
constexpr uint32_t kSong = kState + 0x10;         // s32 requested song
}  // namespace race_song

// The race menus' pad bits, colours and sounds.
namespace race_menu {
constexpr uint32_t kA = 0x10, kB = 0x20, kStart = 0x4000, kCLeft = 0x800, kCRight = 0x200;
constexpr uint32_t kUp = 8, kDown = 2, kLeft = 4, kRight = 1;
constexpr uint32_t kNormal[3] = {200, 200, 200};
constexpr uint32_t kHighlight[3] = {255, 156, 25};
constexpr uint32_t kSoundVoice = 6;
constexpr uint32_t kSoundVolume = 0x4000;
constexpr uint32_t kSoundPitch = 0x20000;
constexpr uint32_t kSoundMove = 62;
constexpr uint32_t kSoundQuit = 61;
constexpr uint32_t kSoundRefused = 63;
using zrv::game::kCareerRaceDoneState;
using zrv::game::kFrontEndEntry;
using zrv::game::kRaceSetupState;
using zrv::game::kReplayState;
}  // namespace race_menu

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)

// race_menu_pause.cpp
ZRV_GAME_FN(race_is_paused);             // v0 race_paused
ZRV_GAME_FN(racemenu_get_page);          // v0 race_menu_state
ZRV_GAME_FN(racemenu_toggle_pause);      // a0 player
ZRV_GAME_FN(racemenu_show_main_page);
ZRV_GAME_FN(racemenu_open_quit_confirm);
ZRV_GAME_FN(racemenu_adjust_option);     // a0 0 increase, else decrease

// race_menu_results.cpp
ZRV_GAME_FN(racemenu_pages);
ZRV_GAME_FN(racemenu_update_page_timer);
ZRV_GAME_FN(racemenu_count_award);
ZRV_GAME_FN(racemenu_page_confirm);

// race_result_pages.cpp
ZRV_GAME_FN(racemenu_page_versus);
ZRV_GAME_FN(racemenu_page_summary);
ZRV_GAME_FN(racemenu_page_standings);
ZRV_GAME_FN(racemenu_page_points);
ZRV_GAME_FN(racemenu_page_series_standings);
ZRV_GAME_FN(racemenu_page_awards);
ZRV_GAME_FN(racemenu_page_rank_up);

// race_music.cpp
ZRV_GAME_FN(race_music_request_song);    // a0 song
ZRV_GAME_FN(race_replay_state);          // game state: the same race again from its recording
ZRV_GAME_FN(career_race_done_state);     // game state: books a career race and picks the next step

// race_info_pages.cpp
ZRV_GAME_FN(race_info_show_text_page);

#undef ZRV_GAME_FN

// A panel in the menu's normal or highlight colour.
void racemenu_colour_panel(uint8_t* rdram, CpuContext* ctx, uint32_t panel, bool highlight);
// Menu sound n on the menu's voice.
void racemenu_play_sound(uint8_t* rdram, CpuContext* ctx, uint32_t sound);
// A kind-4 panel built into image slot `slot` from a format text and one value.
void racemenu_build_formatted(uint8_t* rdram, CpuContext* ctx, uint32_t panel, uint32_t slot, uint32_t format, int32_t value);

// race_menu_text.cpp: a panel (made by `create`, one of the panel_create_kind* functions) whose
// text is a format text of the game filled with argument words from a2 on.
struct PanelFormat {
    recomp::recomp_func_t* create;
    uint32_t panel, slot, format;
};
void racemenu_format_panel(uint8_t* rdram, CpuContext* ctx, const PanelFormat& p, std::span<const uint32_t> words);
// A shown time: minutes truncated toward zero and the seconds left over.
struct RacemenuTime {
    int32_t minutes;
    double seconds;
};
RacemenuTime racemenu_split_time(uint8_t* rdram, CpuContext* ctx, float t);
// The words `before`, then the minutes and the seconds (a double) of t.
void racemenu_format_time(uint8_t* rdram, CpuContext* ctx, const PanelFormat& p, float t, std::span<const uint32_t> before = {});
// One float shown as a double.
void racemenu_format_real(uint8_t* rdram, CpuContext* ctx, const PanelFormat& p, float v);

// The information pages' share of the race music update and of the race overlay (race_info_pages.cpp).
void race_info_step_timer(uint8_t* rdram, CpuContext* ctx);
void race_info_draw_text_page(uint8_t* rdram, CpuContext* ctx);
void race_info_draw_preview(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
