#pragma once
// The in-race pause menu and the race results sequence: their words in game memory, the pad bits and
// colours of the race menus, and the functions of both (the rest of the race's menu calls:
// game/career/race_menu_services.h).
#include "game/abi.h"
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
constexpr uint32_t kIdleTimer = 0x80092C88;     // s32 frames on page 8
constexpr uint32_t kPositionTexts = 0x80092C90;  // 8 text addresses, 1st to 8th (game data)
constexpr uint32_t kPanelsB = 0x800DEB88;       // 8 panels
constexpr uint32_t kPanelsA = 0x800DED48;       // 27 panels
constexpr uint32_t kPanelCountA = 0x800DF3D8;   // s32
constexpr uint32_t kPanelCountB = 0x800DF3DC;   // s32
constexpr uint32_t kSlideCurrent = 0x800DF3E0;  // s32 row offset of pages 3-5
constexpr uint32_t kSlideTarget = 0x800DF3E4;   // s32
constexpr uint32_t kChoice = 0x800DF3E8;        // s32 0 replay, 1 carry on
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
constexpr uint32_t kFrontEndEntry = 0x8004E8BC;
constexpr uint32_t kRaceSetupState = 0x800369E0;
constexpr uint32_t kReplayState = 0x8004C264;        // race_replay_state
constexpr uint32_t kCareerRaceDoneState = 0x8004C2E0;  // career_race_done_state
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

// The result pages' builders and the race music's song request (game/career/pending.cpp).
ZRV_GAME_FN(racemenu_page_versus);
ZRV_GAME_FN(racemenu_page_summary);
ZRV_GAME_FN(racemenu_page_standings);
ZRV_GAME_FN(racemenu_page_points);
ZRV_GAME_FN(racemenu_page_series_standings);
ZRV_GAME_FN(racemenu_page_awards);
ZRV_GAME_FN(racemenu_page_rank_up);
ZRV_GAME_FN(race_music_request_song);    // a0 song

#undef ZRV_GAME_FN

// A panel in the menu's normal or highlight colour.
void racemenu_colour_panel(uint8_t* rdram, CpuContext* ctx, uint32_t panel, bool highlight);
// Menu sound n on the menu's voice.
void racemenu_play_sound(uint8_t* rdram, CpuContext* ctx, uint32_t sound);
// A kind-4 panel built into image slot `slot` from a format text and one value.
void racemenu_build_formatted(uint8_t* rdram, CpuContext* ctx, uint32_t panel, uint32_t slot, uint32_t format, int32_t value);

}  // namespace zrv::game
