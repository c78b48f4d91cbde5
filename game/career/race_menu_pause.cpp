// The in-race pause menu: Start pauses the race (one frame later, when the race loop latches the
// request), and a small box offers resume, restart, the two volumes, the display layout and quit with
// a yes/no question. The owner of the pause alone steers it; outside the two-player mode only player
// 1 may pause at all.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_progress.h"
#include "game/career/career_state_accessors.h"
#include "game/career/race_end_bookkeeping.h"
#include "game/career/race_menu.h"
#include "game/career/race_menu_services.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/input_records.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/rom_dma.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/race/race_loop.h"
#include "game/render/frame_lists.h"
#include "game/render/renderer_services.h"
#include "game/render/view_layout.h"
#include "game/render/view_records.h"
#include "game/sdk/format_engine.h"
#include "game/sound/race_sound_slots.h"
#include "game/sound/sound_api.h"
#include "game/sound/sound_services.h"

namespace zrv::game {

namespace {

namespace pmenu = pause_menu;
namespace rmenu = race_menu;
namespace rg = race_globals;
namespace rs = race_setup;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

// Texts and pictures of the menu (game data).
constexpr uint32_t kRowTexts[5] = {0x8009D650, 0x8009D658, 0x8009D668, 0x8009D678, 0x8009D684};
// Indexed by game mode, so the order of the entries matters. Two modes may share a text, as
// entries 0 and 8 do.
constexpr uint32_t kQuitTexts[10] = {0x8009D690, 0x8009D6D0, 0x8009D6C8, 0x8009D6B4, 0x8009D6E0,
                                     0x8009D6A0, 0x8009D6EC, 0x8009D6F8, 0x8009D690, 0x8009D708};
constexpr uint32_t kRestartsFormat = 0x8009D718;
constexpr uint32_t kRestartText = 0x8009D71C;
constexpr uint32_t kMusicFormat = 0x8009D720;
constexpr uint32_t kEffectsFormat = 0x8009D724;
// These two are used after a setting was changed in the menu; the formats above are used when the
// whole page is built.
constexpr uint32_t kMusicAdjustFormat = 0x8009D760;
constexpr uint32_t kEffectsAdjustFormat = 0x8009D764;
constexpr uint32_t kLayoutTexts[2] = {0x8009D730, 0x8009D728};        // flag clear, set
constexpr uint32_t kLayoutDrawerTexts[2] = {0x8009D648, 0x8009D640};  // as rebuilt by the drawer
constexpr uint32_t kKeepRacingText = 0x8009D738;
constexpr uint32_t kQuitChoiceText = 0x8009D73C;
constexpr uint32_t kQuestionText = 0x8009D740;
constexpr uint32_t kCareerQuestionText = 0x8009D750;
constexpr uint32_t kBoxImageRom = 0xA0E240;
constexpr uint32_t kLineImageRom = 0x9B2870;
constexpr uint32_t kPauseLineImageBytes = 160;
// Must equal the length of kQuitTexts, as it is the bound checked before that table is indexed by
// mode.
constexpr int32_t kModesWithQuitText = 10;

// A row's number is also the number of its name panel. Rows 1 to 4 have a value panel as well,
// five further on: 6 restarts, 7 music, 8 effects, 9 layout. Row 0 resumes the race.
constexpr int32_t kRowRestart = 1, kRowMusic = 2, kRowEffects = 3, kRowLayout = 4, kRowQuit = 5;
constexpr int32_t kFullRows = 6;
constexpr int32_t kMaxSetting = game_options::kLastVolumeSetting;
constexpr uint8_t kLayoutLetterL = game_options::kSecondLayout;  // 76
constexpr uint8_t kLayoutLetterN = 78;

int32_t racemenu_mode(const uint8_t* rdram) { return current_game_mode(rdram); }
bool racemenu_replay(const uint8_t* rdram) { return load_s32(rdram, rs::kCurrent + rs::kReplay) != 0; }
bool racemenu_confirm_open(const uint8_t* rdram) { return load_u8(rdram, pmenu::kConfirmOpen) != 0; }
uint32_t racemenu_pad(uint32_t player) { return input_block::pad(input_block::kLive, player); }
// Tells whether a button was pressed and uses the press up at the same time, so a second check for
// the same button in this step finds nothing.
bool racemenu_take(uint8_t* rdram, CpuContext* ctx, uint32_t pad, uint32_t mask) {
    call_game(rdram, ctx, take_pressed, pad, mask);
    return result_u32(ctx) != 0;
}

// Panel k is built into image slot k, which keeps the menu's panels from overwriting one another's
// images.
void racemenu_build_text(uint8_t* rdram, CpuContext* ctx, uint32_t k, uint32_t text) {
    call_game(rdram, ctx, panel_create_kind4, pmenu::panel(k), k, text);
}

// Run before a new choice is coloured, so that the old one does not stay highlighted beside it.
void racemenu_all_normal(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t k = 0; k < pmenu::kPanelCount; k++) racemenu_colour_panel(rdram, ctx, pmenu::panel(k), false);
}

// The restart row is left out in the modes that never restart, and in a replay.
bool racemenu_skips_restart(const uint8_t* rdram) {
    // A replay is recognised by its row count of 5. The four modes here must match those in
    // racemenu_draw_rows, or the cursor could stop on a row that is not drawn.
    const int32_t mode = racemenu_mode(rdram);
    return load_s32(rdram, pmenu::kRowCount) < kFullRows || mode == game_mode::kCareerSolo || mode == game_mode::kCareerRun ||
           mode == game_mode::kFreeRun || mode == game_mode::kQuickRun;
}

void racemenu_highlight_row(uint8_t* rdram, CpuContext* ctx, int32_t cursor) {
    racemenu_colour_panel(rdram, ctx, pmenu::panel(static_cast<uint32_t>(cursor)), true);
    // Rows 0 and 5 have no value panel. Adding 5 there would colour panel 5, the quit row, or
    // panel 10, a choice of the confirmation.
    if (cursor != 0 && cursor != kRowQuit) racemenu_colour_panel(rdram, ctx, pmenu::panel(static_cast<uint32_t>(cursor) + 5), true);
}

void racemenu_move_cursor(uint8_t* rdram, CpuContext* ctx, bool down) {
    racemenu_play_sound(rdram, ctx, rmenu::kSoundMove);
    // Up and down do nothing but sound while the question is open; its two choices are switched
    // with left and right.
    if (racemenu_confirm_open(rdram)) return;
    racemenu_all_normal(rdram, ctx);
    const int32_t rows = load_s32(rdram, pmenu::kRowCount);
    int32_t cursor = load_s32(rdram, pmenu::kCursor);
    if (down) {
        cursor++;
        // The skip comes before the wrap. In a replay with 5 rows, down from 0 goes to 1 and on to
        // 2, and down from 4 gives 5, which wraps to 0.
        if (racemenu_skips_restart(rdram) && cursor == kRowRestart) cursor = kRowMusic;
        cursor %= rows;
    } else {
        // The row count is added first because the remainder of a negative number is negative in
        // C++: with 6 rows, up from 0 gives 11 - 6 = 5 instead of -1.
        cursor = (cursor + rows - 1) % rows;
        if (racemenu_skips_restart(rdram) && cursor == kRowRestart) cursor = 0;
    }
    store_s32(rdram, pmenu::kCursor, cursor);
    racemenu_highlight_row(rdram, ctx, cursor);
}

// The confirmation uses the same cursor word as the rows, here with 0 for panel 10 (keep racing)
// and 1 for panel 11 (quit). With two choices, left and right can both use this one step.
void racemenu_toggle_choice(uint8_t* rdram, CpuContext* ctx) {
    racemenu_all_normal(rdram, ctx);
    const int32_t cursor = (load_s32(rdram, pmenu::kCursor) + 1) % 2;
    store_s32(rdram, pmenu::kCursor, cursor);
    racemenu_colour_panel(rdram, ctx, pmenu::panel(10 + static_cast<uint32_t>(cursor)), true);
}

// Quitting runs the mode's career hook and leaves as a race not won.
uint32_t racemenu_quit(uint8_t* rdram, CpuContext* ctx, uint32_t player) {
    // Modes without a case have nothing to book and go straight on to the common part.
    switch (racemenu_mode(rdram)) {
    case game_mode::kCareerRace:
        call_game(rdram, ctx, career_forfeit_race, kCareerState);
        break;
    case game_mode::kSingleRace:
    case game_mode::kVersus:
        call_game(rdram, ctx, career_clear_race_end_code, kCareerState);
        break;
    case game_mode::kTimeRun:
        call_game(rdram, ctx, career_abandon_ghost_race, kCareerState);
        break;
    default:
        break;
    }
    // The menu is open at this point, so the toggle takes its closing branch: it withdraws the
    // pause request and frees the ownership.
    call_game(rdram, ctx, racemenu_toggle_pause, player);
    store_s32(rdram, race_results::entry(0) + race_results::kPosition, 1);
    racemenu_play_sound(rdram, ctx, rmenu::kSoundQuit);
    // The state is just returned; racemenu_press_a sets it as the next one and starts the fade.
    return rmenu::kFrontEndEntry;
}

// A career race restarts only on a restart credit.
uint32_t racemenu_restart(uint8_t* rdram, CpuContext* ctx) {
    if (racemenu_mode(rdram) == game_mode::kCareerRace) {
        call_game(rdram, ctx, career_get_restart_credits, kCareerState);
        const int32_t credits = result_s32(ctx);
        // Without a credit the answer is 0, which racemenu_press_a reads as no change of state, so
        // the menu stays open after the refusal sound.
        if (credits < 1) {
            racemenu_play_sound(rdram, ctx, rmenu::kSoundRefused);
            return 0;
        }
        // The credit is paid before the restart: 3 credits become 2. Other modes skip this block
        // and restart without paying.
        call_game(rdram, ctx, career_set_restart_credits, kCareerState, credits - 1);
    }
    return rmenu::kRaceSetupState;
}

// A: returns true when it resumed the race, which ends the step's input.
bool racemenu_press_a(uint8_t* rdram, CpuContext* ctx, uint32_t player, uint32_t pad) {
    // The cursor's meaning depends on the confirmation flag: 1 is restart on the main page but
    // quit in the question. Both are read before any action, because the functions called below
    // change them.
    const int32_t cursor = load_s32(rdram, pmenu::kCursor);
    const bool confirm = racemenu_confirm_open(rdram);
    if (cursor == 0 && !confirm) {
        call_game(rdram, ctx, racemenu_toggle_pause, player);
        // In a replay the A press is used up here. Outside one it is left in the pad record when
        // the race resumes.
        if (racemenu_replay(rdram)) call_game(rdram, ctx, consume_pressed, pad, rmenu::kA);
        return true;
    }
    // Stays 0 unless quitting or an accepted restart names a state to go to.
    uint32_t next = 0;
    if (cursor == 0) {
        // Cursor 0 gets this far only with the question open, since resuming has returned above.
        // It is the choice to keep racing, and it goes back to the main page, not to the race.
        racemenu_show_main_page(rdram, ctx);
    } else if (cursor == kRowRestart && confirm) {
        next = racemenu_quit(rdram, ctx, player);
    } else if (cursor == kRowRestart) {
        next = racemenu_restart(rdram, ctx);
    }
    if (next != 0) {
        call_game(rdram, ctx, set_race_next_state, next);
        start_race_exit_fade(rdram, ctx);
    } else if (cursor == kRowQuit && !confirm) {
        racemenu_open_quit_confirm(rdram, ctx);
    }
    // Uses the press up after any action that keeps the menu's step going; otherwise the same A
    // could act again on the page just opened.
    call_game(rdram, ctx, consume_pressed, pad, rmenu::kA);
    return false;
}

// Left and right come from the stick's directions too; a diagonal does nothing.
void racemenu_side_key(uint8_t* rdram, CpuContext* ctx, uint32_t pad, uint32_t bit, uint32_t direction) {
    // The bits are looked at first and used up after the checks, so a press ignored as a diagonal
    // stays in the record.
    const uint32_t input = load_u32(rdram, pad + pad_record::kInput);
    if ((input & bit) == 0 || (input & (rmenu::kUp | rmenu::kDown)) != 0) return;
    call_game(rdram, ctx, consume_pressed, pad, bit);
    if (racemenu_confirm_open(rdram)) {
        racemenu_toggle_choice(rdram, ctx);
    } else {
        // The direction goes on as the argument of racemenu_adjust_option: 1 for left lowers, 0
        // for right raises.
        call_game(rdram, ctx, racemenu_adjust_option, direction);
    }
}

bool racemenu_layout_in_use(const uint8_t* rdram) { return load_u32(rdram, views::kLayoutInUse) == 1; }

// The height for the plain layout is left to the caller: racemenu_load_assets passes 89 and
// racemenu_draw 90, so after switching the layout there and back the box sits one line lower than
// at first.
void racemenu_set_origin(uint8_t* rdram, bool layout, int32_t clear_y) {
    store_s32(rdram, pmenu::kOriginY, layout ? 30 : clear_y);
    store_s32(rdram, pmenu::kOriginX, layout ? 97 : 95);
}

void racemenu_draw_sprite(uint8_t* rdram, CpuContext* ctx, uint32_t sprite, const uint32_t (&colour)[3], int32_t x, int32_t y,
                          bool flipped, int32_t width) {
    call_sprite_set_color(rdram, ctx, sprite, colour[0], colour[1], colour[2]);
    // The draw call takes five arguments, one more than the four argument registers hold, so room
    // for the outgoing ones is made on the game's stack. The colour is set before, outside this
    // frame.
    GameStackFrame frame(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, flipped ? sprite_draw_flipped : sprite_draw_clipped, sprite, x, y, flipped ? 1 : 0, width);
}

void racemenu_draw_box(uint8_t* rdram, CpuContext* ctx, int32_t x, int32_t y) {
    static constexpr uint32_t kBlack[3] = {0, 0, 0}, kTop[3] = {152, 189, 217}, kInner[3] = {3, 22, 46},
                              kEdge[3] = {112, 138, 160};
    // Three strips of the 22-line image at 0, 22 and 44 fill 66 lines, y to y + 65, with the image
    // cut to a width of 130.
    for (int32_t dy : {0, 22, 44}) racemenu_draw_sprite(rdram, ctx, pmenu::kFrameSprite, kBlack, x, y + dy, false, 130);
    racemenu_draw_sprite(rdram, ctx, pmenu::kLineSprite, kTop, x, y - 2, false, 131);
    racemenu_draw_sprite(rdram, ctx, pmenu::kLineSprite, kInner, x, y - 1, false, 130);
    racemenu_draw_sprite(rdram, ctx, pmenu::kLineSprite, kEdge, x, y + 65, false, 131);
    // The flipped line image makes the upright sides. A length of 67 from y - 1 reaches y + 65, so
    // they meet the inner line above and the bottom edge.
    racemenu_draw_sprite(rdram, ctx, pmenu::kLineSprite, kEdge, x, y - 1, true, 67);
    racemenu_draw_sprite(rdram, ctx, pmenu::kLineSprite, kEdge, x + 130, y - 1, true, 67);
}

void racemenu_draw_panel(uint8_t* rdram, CpuContext* ctx, uint32_t k, int32_t x, int32_t y) {
    call_game(rdram, ctx, panel_draw, pmenu::panel(k), x, y);
}

void racemenu_draw_confirmation(uint8_t* rdram, CpuContext* ctx, int32_t y) {
    // The counter runs 0 to 3. The choice turns to highlight at 1, keeps that colour through 2 and
    // 3 and turns normal at 0, so it is bright for three frames out of four.
    int32_t blink = load_s32(rdram, pmenu::kBlinkCounter) + 1;
    if (blink > 3) blink = 0;
    store_s32(rdram, pmenu::kBlinkCounter, blink);
    // Just the chosen panel is recoloured here; racemenu_toggle_choice has put the other one back
    // to normal when the cursor left it.
    const uint32_t choice = pmenu::panel(10 + load_u32(rdram, pmenu::kCursor));
    if (blink == 1) racemenu_colour_panel(rdram, ctx, choice, true);
    if (blink == 0) racemenu_colour_panel(rdram, ctx, choice, false);
    call_game(rdram, ctx, panel_draw_centered, pmenu::panel(12), y + 10, 0);
    // The choices have fixed x positions and follow the box in y alone, unlike the rows of the
    // main page.
    racemenu_draw_panel(rdram, ctx, 10, 125, y + 37);
    racemenu_draw_panel(rdram, ctx, 11, 175, y + 37);
}

// A panel's place in the box, counted from the box's top-left corner.
struct RacemenuPlace {
    uint32_t panel;
    int32_t dx, dy;
};

void racemenu_draw_rows(uint8_t* rdram, CpuContext* ctx, int32_t x, int32_t y) {
    // Row spacing depends on how many rows share the same box: 14 lines for the four of a replay,
    // 10 for the full six and 11 for the five without restart. Value panels repeat the y of their
    // row, for example 2 and 7.
    static constexpr RacemenuPlace kReplayRows[] = {{0, 5, 7}, {2, 5, 21}, {7, 106, 21}, {3, 5, 35},
                                                    {8, 106, 35}, {4, 5, 49}, {9, 91, 49}};
    static constexpr RacemenuPlace kSixRows[] = {{0, 5, 2}, {1, 5, 12}, {6, 106, 12}, {2, 5, 22}, {7, 106, 22}, {3, 5, 32},
                                                 {8, 106, 32}, {4, 5, 42}, {9, 91, 42}, {5, 5, 52}};
    static constexpr RacemenuPlace kNoRestartRows[] = {{0, 5, 5}, {2, 5, 16}, {7, 106, 16}, {3, 5, 27}, {8, 106, 27},
                                                       {4, 5, 38}, {9, 91, 38}, {5, 5, 49}};
    const int32_t mode = racemenu_mode(rdram);
    std::span<const RacemenuPlace> rows = kSixRows;
    // Tested before the modes, so a replay of any mode gets the replay rows, which have no quit
    // row. This fits the row count of 5 that keeps the cursor off row 5.
    if (racemenu_replay(rdram)) {
        rows = kReplayRows;
    } else if (mode == game_mode::kCareerSolo || mode == game_mode::kCareerRun || mode == game_mode::kFreeRun ||
               mode == game_mode::kQuickRun) {
        rows = kNoRestartRows;
    }
    for (const RacemenuPlace& p : rows) racemenu_draw_panel(rdram, ctx, p.panel, x + p.dx, y + p.dy);
}

}  // namespace

void racemenu_colour_panel(uint8_t* rdram, CpuContext* ctx, uint32_t panel, bool highlight) {
    const uint32_t(&c)[3] = highlight ? rmenu::kHighlight : rmenu::kNormal;
    call_game(rdram, ctx, panel_set_color, panel, c[0], c[1], c[2]);
}

void racemenu_play_sound(uint8_t* rdram, CpuContext* ctx, uint32_t sound) {
    call_game(rdram, ctx, sfx_play, rmenu::kSoundVoice, sound, rmenu::kSoundVolume, rmenu::kSoundPitch);
}

void racemenu_build_formatted(uint8_t* rdram, CpuContext* ctx, uint32_t panel, uint32_t slot, uint32_t format, int32_t value) {
    // The text is put together on the game's stack. It starts 16 bytes into a 64-byte frame,
    // leaving the argument area below it free, so the filled text and its end byte must fit into
    // 48 bytes.
    GameStackFrame frame(ctx, 64);
    const uint32_t text = frame.at(16);
    call_game(rdram, ctx, format_to_buffer, text, format, value);
    call_game(rdram, ctx, panel_create_kind4, panel, slot, text);
}

// The single step that turns a request into the paused state. Between a toggle and this call the
// two words differ, and code that reads kPaused still sees the state from before.
void race_sync_paused_flag(uint8_t* rdram, CpuContext* ctx) {
    const int32_t request = load_s32(rdram, pmenu::kPauseRequest);
    store_s32(rdram, rg::kPaused, request);
    return_s32(ctx, request);
}

void race_is_paused(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, load_s32(rdram, rg::kPaused)); }
void racemenu_get_page(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, load_s32(rdram, rg::kMenuState)); }

void racemenu_load_assets(uint8_t* rdram, CpuContext* ctx) {
    store_s32(rdram, rg::kPaused, 0);
    store_s32(rdram, pmenu::kPauseRequest, 0);
    // With no owner, racemenu_main listens to all players again; an owner left from an earlier
    // race would lock the others out.
    store_s32(rdram, pmenu::kOwner, pmenu::kClosed);
    const bool layout = racemenu_layout_in_use(rdram);
    // Must come before racemenu_show_main_page at the end, which picks the layout row's text by
    // this flag.
    store_u32(rdram, sprite::kLayoutFlag, layout ? 1 : 0);
    racemenu_set_origin(rdram, layout, 89);
    call_game(rdram, ctx, panel_textures_load_kind3, 8, 8);
    {
        GameStackFrame frame(ctx, outgoing_area_size(5));
        call_game(rdram, ctx, ui_textures_load, 0, 0, 0, 14, 8);
    }
    call_game(rdram, ctx, read_rom_table_entry, kBoxImageRom);
    // The result of the table read is the size for the allocation, so it has to be passed on
    // before another call replaces it.
    call_game(rdram, ctx, heap_alloc, result_u32(ctx));
    const uint32_t box = result_u32(ctx);
    call_game(rdram, ctx, load_compressed, box, kBoxImageRom, 0u);
    call_sprite_init(rdram, ctx, pmenu::kFrameSprite, 192, 22, 1);
    call_game(rdram, ctx, sprite_set_image, pmenu::kFrameSprite, box);
    call_sprite_set_color(rdram, ctx, pmenu::kFrameSprite, 0, 0, 0);
    call_game(rdram, ctx, heap_alloc, kPauseLineImageBytes);
    const uint32_t line = result_u32(ctx);
    // The line image is copied as it is, unlike the box image, which is unpacked by
    // load_compressed. Source end and allocation use the same byte count and must change together.
    call_game(rdram, ctx, dma_read, line, kLineImageRom, kLineImageRom + kPauseLineImageBytes, 0u);
    call_sprite_init(rdram, ctx, pmenu::kLineSprite, 304, 1, 1);
    call_game(rdram, ctx, sprite_set_image, pmenu::kLineSprite, line);
    racemenu_show_main_page(rdram, ctx);
}

// Rebuilds the rows and puts the cursor on resume. Asset loading, opening the menu and answering
// the question with keep racing all come here, so values changed in the meantime, such as the
// restart credits, show up again.
void racemenu_show_main_page(uint8_t* rdram, CpuContext* ctx) {
    store_u8(rdram, pmenu::kConfirmOpen, 0);
    store_s32(rdram, pmenu::kCursor, 0);
    for (uint32_t k = 0; k < 5; k++) racemenu_build_text(rdram, ctx, k, kRowTexts[k]);
    const int32_t mode = racemenu_mode(rdram);
    // A mode outside the table builds nothing, and panel 5 then keeps what it held.
    if (mode >= 0 && mode < kModesWithQuitText) racemenu_build_text(rdram, ctx, kRowQuit, kQuitTexts[mode]);
    if (mode == game_mode::kCareerRace) {
        call_game(rdram, ctx, career_get_restart_credits, kCareerState);
        // A career race shows the number of restarts left beside the restart row; other modes get
        // a fixed text in the same panel.
        racemenu_build_formatted(rdram, ctx, pmenu::panel(6), 6, kRestartsFormat, result_s32(ctx));
    } else {
        racemenu_build_text(rdram, ctx, 6, kRestartText);
    }
    const uint32_t options = game_options::kAddress;
    racemenu_build_formatted(rdram, ctx, pmenu::panel(7), 7, kMusicFormat, load_s32(rdram, options + game_options::kMusicSetting));
    racemenu_build_formatted(rdram, ctx, pmenu::panel(8), 8, kEffectsFormat, load_s32(rdram, options + game_options::kEffectSetting));
    // The text follows the layout flag, not the stored option. The flag changes once the new
    // layout is in use, see racemenu_draw.
    racemenu_build_text(rdram, ctx, 9, kLayoutTexts[load_u32(rdram, sprite::kLayoutFlag) != 0 ? 1 : 0]);
    racemenu_all_normal(rdram, ctx);
    racemenu_colour_panel(rdram, ctx, pmenu::panel(0), true);
}

void racemenu_open_quit_confirm(uint8_t* rdram, CpuContext* ctx) {
    // The question opens on keep racing, so pressing A twice on the quit row does not leave the
    // race.
    store_s32(rdram, pmenu::kCursor, 0);
    store_u8(rdram, pmenu::kConfirmOpen, 1);
    racemenu_build_text(rdram, ctx, 10, kKeepRacingText);
    racemenu_build_text(rdram, ctx, 11, kQuitChoiceText);
    const int32_t mode = racemenu_mode(rdram);
    if (mode >= 0 && mode < kModesWithQuitText) {
        // The question differs for a career race, where quitting goes through career_forfeit_race.
        // The bound is the same as for the quit row's text.
        racemenu_build_text(rdram, ctx, 12, mode == game_mode::kCareerRace ? kCareerQuestionText : kQuestionText);
    }
    racemenu_colour_panel(rdram, ctx, pmenu::panel(10), true);
}

void racemenu_toggle_pause(uint8_t* rdram, CpuContext* ctx) {
    const int32_t player = arg_s32(rdram, ctx, 0);
    // Decided by the latched state, not by the request, so two calls before the next latch both do
    // the same thing instead of cancelling each other.
    const bool opening = load_s32(rdram, rg::kPaused) == 0;
    store_s32(rdram, pmenu::kPauseRequest, opening ? 1 : 0);
    if (!opening) {
        // Closing needs no more than this: the panels stay built and are no longer drawn once
        // kPaused has gone to 0.
        store_s32(rdram, pmenu::kOwner, pmenu::kClosed);
        return;
    }
    store_s32(rdram, pmenu::kOwner, player);
    store_s32(rdram, pmenu::kCursor, 0);
    store_s32(rdram, pmenu::kOpenWord, 0);
    // A replay gets 5 rows, which removes the quit row and also makes racemenu_skips_restart leave
    // out row 1. Its cursor therefore moves over 0, 2, 3 and 4.
    store_s32(rdram, pmenu::kRowCount, racemenu_replay(rdram) ? kFullRows - 1 : kFullRows);
    racemenu_show_main_page(rdram, ctx);
    racemenu_all_normal(rdram, ctx);
    racemenu_colour_panel(rdram, ctx, pmenu::panel(0), true);
    // An A held while the menu opens must not act in it.
    for (int32_t p = 0; p < load_s32(rdram, rg::kPlayerCount); p++) {
        call_game(rdram, ctx, take_pressed, racemenu_pad(static_cast<uint32_t>(p)), rmenu::kA);
    }
}

void racemenu_main(uint8_t* rdram, CpuContext* ctx) {
    const int32_t mode = racemenu_mode(rdram);
    if (mode == game_mode::kRecordedDemo || mode == game_mode::kTimedShowA || mode == game_mode::kTimedShowB) return;
    for (int32_t i = 0; i < load_s32(rdram, rg::kPlayerCount); i++) {
        // Read again for each player, because the one before may have just opened the menu. If
        // player 1 does so in this step, player 2 is passed over at once.
        const int32_t owner = load_s32(rdram, pmenu::kOwner);
        if (owner != pmenu::kClosed && owner != i) continue;
        const uint32_t player = static_cast<uint32_t>(i);
        const uint32_t pad = racemenu_pad(player);
        // The press is taken before the menu state is looked at, so a Start pressed while the
        // results sequence runs is used up without effect.
        if (racemenu_take(rdram, ctx, pad, rmenu::kStart) && load_s32(rdram, rg::kMenuState) == 0) {
            // Outside the two-player mode only player 1 pauses; another's Start ends this step.
            if (mode != game_mode::kVersus && i != 0) return;
            call_game(rdram, ctx, racemenu_toggle_pause, player);
        }
        // A menu opened just above is not steered yet: kPaused is still 0 until
        // race_sync_paused_flag has run.
        if (load_s32(rdram, rg::kPaused) == 0) continue;
        // Must come before the input word is read below, as it adds the stick's directions to the
        // pad's.
        call_game(rdram, ctx, stick_to_directions, pad);
        if ((load_u32(rdram, pad + pad_record::kInput) & rmenu::kA) != 0 && racemenu_press_a(rdram, ctx, player, pad)) return;
        racemenu_side_key(rdram, ctx, pad, rmenu::kLeft, 1);
        racemenu_side_key(rdram, ctx, pad, rmenu::kRight, 0);
        if (racemenu_take(rdram, ctx, pad, rmenu::kCLeft)) call_game(rdram, ctx, racemenu_adjust_option, 1);
        // The increase is just noted here and carried out by racemenu_apply_pending_adjust, while
        // C-left above acts at once.
        if (racemenu_take(rdram, ctx, pad, rmenu::kCRight)) store_u8(rdram, pmenu::kPendingIncrease, 1);
        if (racemenu_take(rdram, ctx, pad, rmenu::kDown)) racemenu_move_cursor(rdram, ctx, true);
        if (racemenu_take(rdram, ctx, pad, rmenu::kUp)) racemenu_move_cursor(rdram, ctx, false);
    }
}

void racemenu_adjust_option(uint8_t* rdram, CpuContext* ctx) {
    const bool decrease = arg_word(rdram, ctx, 0) != 0;
    // Cleared on every call, also for a row without an option, so that one C-right press is
    // applied once and not again on the next frame.
    store_u8(rdram, pmenu::kPendingIncrease, 0);
    const uint32_t options = game_options::kAddress;
    // Rows without an option fall to the default. So does the open question, whose cursor is 0 or
    // 1, which is why the C buttons change nothing behind it.
    switch (load_s32(rdram, pmenu::kCursor)) {
    case kRowMusic: {
        const uint32_t word = options + game_options::kMusicSetting;
        int32_t setting = load_s32(rdram, word);
        if (decrease && setting > 0) {
            racemenu_play_sound(rdram, ctx, rmenu::kSoundMove);
            store_s32(rdram, word, --setting);
            // Reaching 0 mutes the sound as well, and the step from 0 back to 1 undoes it. The
            // steps in between change the volume alone.
            if (setting == 0) sound_mute(rdram, ctx);
        } else if (!decrease && setting < kMaxSetting) {
            racemenu_play_sound(rdram, ctx, rmenu::kSoundMove);
            store_s32(rdram, word, ++setting);
            if (setting == 1) sound_unmute(rdram, ctx);
        }
        // Volume is seven times the setting, so 5 gives 35. It is written again even at an end of
        // the range, where the setting and the sound stay as they are.
        store_s32(rdram, kMusicVolume, setting * 7);
        racemenu_build_formatted(rdram, ctx, pmenu::panel(7), 7, kMusicAdjustFormat, setting);
        break;
    }
    case kRowEffects: {
        const uint32_t word = options + game_options::kEffectSetting;
        int32_t setting = load_s32(rdram, word);
        // The same range as for the music, 0 to kMaxSetting. No mute goes with this setting: 0
        // simply gives volume 0.
        const bool change = decrease ? setting > 0 : setting <= kMaxSetting - 1;
        if (change) {
            store_s32(rdram, word, decrease ? --setting : ++setting);
            racemenu_play_sound(rdram, ctx, rmenu::kSoundMove);
        }
        store_s32(rdram, kSfxVolume, setting * 7);
        racemenu_build_formatted(rdram, ctx, pmenu::panel(8), 8, kEffectsAdjustFormat, setting);
        break;
    }
    case kRowLayout: {
        racemenu_play_sound(rdram, ctx, rmenu::kSoundMove);
        // The letter is the opposite of the layout now shown, so left and right both switch it.
        // The direction argument plays no part in this row.
        const uint8_t letter = load_u32(rdram, sprite::kLayoutFlag) != 0 ? kLayoutLetterN : kLayoutLetterL;
        store_u8(rdram, game_options::kAddress + game_options::kLayoutOption, letter);
        // This is a request. The flag, the box position and the row's text are left alone until
        // racemenu_draw sees the new layout in use. Half the view count goes along, rounded down:
        // 1 view gives 0, 2 give 1 and 4 give 2.
        call_game(rdram, ctx, set_view_layout_request, letter == kLayoutLetterL ? 1 : 0, load_s32(rdram, views::kViewCount) / 2);
        break;
    }
    default:
        break;
    }
}

// Carries out the increase noted by racemenu_main. The flag is cleared inside
// racemenu_adjust_option, so a second call without a new press does nothing.
void racemenu_apply_pending_adjust(uint8_t* rdram, CpuContext* ctx) {
    if (load_s32(rdram, rg::kPaused) != 0 && load_u8(rdram, pmenu::kPendingIncrease) != 0) {
        call_game(rdram, ctx, racemenu_adjust_option, 0);
    }
}

void racemenu_draw(uint8_t* rdram, CpuContext* ctx) {
    if (load_s32(rdram, rg::kPaused) == 0) return;
    request_screen_clear(rdram, ctx);
    const bool layout = racemenu_layout_in_use(rdram);
    // The flag differs from the layout in use on the first drawn frame after a switch. Position
    // and text are then renewed together, and the flag is set to match so that this happens once
    // per switch.
    if (layout != (load_u32(rdram, sprite::kLayoutFlag) != 0)) {
        store_u32(rdram, sprite::kLayoutFlag, layout ? 1 : 0);
        racemenu_set_origin(rdram, layout, 90);
        racemenu_build_text(rdram, ctx, 9, kLayoutDrawerTexts[layout ? 1 : 0]);
    }
    const uint32_t mode = load_u32(rdram, video_mode_words::kVideoModeCurrent);
    // The scissor is opened to the full size of the current video mode before anything of the menu
    // is drawn, so the box is not cut off at the edge of a player's view.
    call_game(rdram, ctx, set_scissor, 0, 0, load_s32(rdram, mode + video_mode_words::kWidth),
              load_s32(rdram, mode + video_mode_words::kHeight));
    const int32_t x = load_s32(rdram, pmenu::kOriginX), y = load_s32(rdram, pmenu::kOriginY);
    racemenu_draw_box(rdram, ctx, x, y);
    if (racemenu_confirm_open(rdram)) {
        racemenu_draw_confirmation(rdram, ctx, y);
    } else {
        racemenu_draw_rows(rdram, ctx, x, y);
    }
}

namespace {
// Ties game addresses to the menu's functions; an address that is not in the list does not lead
// here, so a new entry point needs its own line.
const GameFunction kRaceMenuPauseFunctions[] = {
    {0x80044F60u, racemenu_apply_pending_adjust},
    {0x80044FA8u, race_is_paused},
    {0x80044FC8u, racemenu_draw},
    {0x8004580Cu, racemenu_main},
    {0x800461C8u, race_sync_paused_flag},
    {0x800461F8u, racemenu_toggle_pause},
    {0x80046374u, racemenu_load_assets},
    {0x8004654Cu, racemenu_show_main_page},
    {0x80046900u, racemenu_open_quit_confirm},
    {0x80046A04u, racemenu_adjust_option},
    // One body entered at two addresses.
    {0x80046D00u, racemenu_get_page},
    {0x80046D20u, racemenu_get_page},
};
}  // namespace

FunctionList race_menu_pause_functions() { return kRaceMenuPauseFunctions; }

}  // namespace zrv::game
