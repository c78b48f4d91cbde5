// The menu controller's life: its graphics, its one-time start with the career load from a Controller
// Pak, its set-up on each front-end entry, the start of a screen change, the per-tick step with the
// pak screens' operations, the draw dispatch and the small readers of its words and the menu tables.
#include "game/frontend/menu_controller.h"

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/career_unlocks.h"
#include "game/career/game_tables.h"
#include "game/career/pak_manager.h"
#include "game/career/race_setup.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/menu_views.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/input_records.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/sdk/format_engine.h"
#include "game/sound/race_sound_slots.h"
#include "game/sound/sound_api.h"
#include "game/sound/sound_layout.h"

namespace zrv::game {

namespace mc = menu_controller;
namespace mw = menu_words;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// One 16-colour palette at 2 bytes a colour, the size of each range in kMenuPalettes (0xA0EA00 -
// 0xA0E9E0 = 32).
constexpr uint32_t kMenuPaletteBytes = 32;
constexpr uint32_t kFormatPanelText = 0x8009F038;  // format of the one-row panel
constexpr uint32_t kFormatPanelArg = 0x800A1CB0;
// The format call is given no size, so the finished text and its terminator must fit in these 64
// bytes.
constexpr uint32_t kFormatPanelBuffer = 64;
constexpr int32_t kGameModeMenuRace = 10;  // a race set-up left by the menus, not yet run
constexpr int32_t kBadgeX = 180, kBadgeY = 130;
constexpr int32_t kSetLabelY = 17;
// The set label is drawn from the text panel of row 9, so the team screens cannot use that row for
// anything else while it shows.
constexpr int32_t kSetLabelRow = 9;

// Image buffers, in the order the game allocates them; a palette buffer follows three of them.
struct MenuAssetBuffer {
    // Offset of the sprite inside the controller, not an address; the controller's address is
    // added on use.
    uint32_t sprite;
    uint32_t resource;  // sizes the buffer
    int32_t palette;    // palette buffer allocated after it, -1 none
};
constexpr MenuAssetBuffer kMenuAssetBuffers[] = {
    {mc::kBar, 0xA0E9B0, 0},          {mc::kDisabledBar, 0xA0EB70, 2}, {mc::kCursorBar, 0xA0EA90, 1},
    {mc::kBarCap, 0xA0EA00, -1},      {mc::kCursorCap, 0xA0EAE0, -1},  {mc::kDisabledCap, 0xA0EB70, -1},
    {mc::kFlash, 0xA0EC50, -1},       {mc::kLockedBadge, 0xA7C440, -1},
};

// How one sprite is set up on each front-end entry. The sprite field is again an offset inside the
// controller.
struct MenuSpriteSetup {
    uint32_t sprite;
    uint32_t image;  // cartridge offset
    int32_t width, height, format;
    int32_t palette;  // palette buffer word, -1 none
    bool full_res;
    // The three colour bytes count only when this is set; otherwise the sprite keeps the colour
    // its set-up gives it.
    bool colored;
    uint8_t r, g, b;
};
constexpr MenuSpriteSetup kMenuSprites[] = {
    {mc::kBar, 0xA0E9B0, 176, 10, sprite::kCi4, 0, false, false, 0, 0, 0},
    {mc::kBarCap, 0xA0EA00, 8, 20, sprite::kRgba16, -1, true, false, 0, 0, 0},
    {mc::kCursorBar, 0xA0EA90, 176, 10, sprite::kCi4, 1, false, false, 0, 0, 0},
    {mc::kCursorCap, 0xA0EAE0, 8, 20, sprite::kRgba16, -1, true, false, 0, 0, 0},
    {mc::kDisabledBar, 0xA0EB70, 176, 10, sprite::kCi4, 2, false, false, 0, 0, 0},
    {mc::kDisabledCap, 0xA0EBC0, 8, 20, sprite::kRgba16, -1, true, false, 0, 0, 0},
    {mc::kFlash, 0xA0EC50, 176, 24, sprite::kI4, -1, true, true, 255, 223, 127},
    {mc::kLockedBadge, 0xA7C440, 112, 39, sprite::kIa4, -1, false, true, 255, 156, 25},
};
struct MenuPaletteRange {
    // Cartridge offsets, with the end exclusive: palette 0 ends at 0xA0EA00, where the image of
    // the bar cap starts.
    uint32_t start, end;
};
// Indexed by the palette number used in both tables above: 0 for the bar, 1 for the cursor bar, 2
// for the disabled bar. The three lists must agree.
constexpr MenuPaletteRange kMenuPalettes[3] = {{0xA0E9E0, 0xA0EA00}, {0xA0EAC0, 0xA0EAE0}, {0xA0EBA0, 0xA0EBC0}};

// Gives the buffer's address held in the n-th word, not the address of the word.
uint32_t menu_palette_buffer(const uint8_t* rdram, int32_t n) { return load_u32(rdram, mw::kPaletteBuffers + 4 * static_cast<uint32_t>(n)); }

int32_t menu_screen(const uint8_t* rdram) { return load_s32(rdram, frontend_words::kCurrentScreenId); }

bool menu_pad2_missing(const uint8_t* rdram) {
    // Pad index 1 is the second controller. The live record is read on each call, so plugging or
    // unplugging shows on the next tick.
    return load_u32(rdram, input_block::pad(input_block::kLive, 1) + pad_record::kAbsent) != 0;
}

void menu_set_screen_entries(uint8_t* rdram, int32_t screen, int32_t first, int32_t count) {
    // The same 8-byte records that the confirm code rewrites: first entry, then count.
    const uint32_t e = front_end_words::kMenuScreenTable + 8 * static_cast<uint32_t>(screen);
    store_s32(rdram, e, first);
    store_s32(rdram, e + 4, count);
}

void menu_set_car(uint8_t* rdram, CpuContext* ctx, uint32_t m, uint32_t car) {
    call_game(rdram, ctx, car_preview_set_car, m + mc::kPreview, car, 1u);
}

// The pad-2 rule of the main screen: its third row needs a second controller.
void menu_watch_pad2(uint8_t* rdram, CpuContext* ctx, uint32_t m) {
    constexpr int32_t kPad2Row = 2;
    // While the pad is missing this repeats each tick. A cursor standing on the disabled row is
    // sent to row 0, so it cannot be left on a choice that is off.
    if (menu_pad2_missing(rdram)) {
        menu_row_disable(rdram, ctx, m, kPad2Row);
        if (field_get(rdram, m, mc::kCursor) == kPad2Row) field_set(rdram, m, mc::kCursor, 0);
    } else if (load_u8(rdram, m + mc::row_enabled(kPad2Row)) == 0) {
        store_u8(rdram, m + mc::row_enabled(kPad2Row), 1);
        menu_row_set_color(rdram, ctx, m, kPad2Row, kRowEnabledColor);
    }
}

// A pak screen's load runs until the manager reports it finished.
void menu_pak_load_tick(uint8_t* rdram, CpuContext* ctx, uint32_t m, recomp::recomp_func_t* step, uint32_t kind) {
    const uint32_t pm = m + mc::kPakManager;
    // One step a tick, so the menu keeps moving during the load. Once the manager is done, no
    // further step is made and the loading flag is cleared.
    if (call_game_u32(rdram, ctx, pakmgr_is_done, pm) != 0) {
        store_u8(rdram, m + mc::kPakLoading, 0);
    } else {
        call_game(rdram, ctx, step, pm, kind);
    }
}

void menu_draw_badge(uint8_t* rdram, CpuContext* ctx, uint32_t m) {
    call_sprite_draw(rdram, ctx, m + mc::kLockedBadge, kBadgeX, kBadgeY, 0, 0);
}

bool menu_preview_settled(uint8_t* rdram, CpuContext* ctx, uint32_t m) {
    return call_game_u32(rdram, ctx, car_preview_get_state, m + mc::kPreview) == static_cast<uint32_t>(kPreviewSettled);
}

bool menu_still(const uint8_t* rdram, uint32_t m) { return field_get(rdram, m, mc::kSlideState) == kSlideStill; }

// Team screens: the locked badge over a car that cannot be chosen, the set label when the second
// set is open, then the rows and both views.
void menu_draw_team_screen(uint8_t* rdram, CpuContext* ctx, uint32_t m, int32_t label_x) {
    // The badge waits until the preview has settled, so it is not drawn over a car still changing.
    // The preview is asked only when the car is unavailable.
    if (call_game_u32(rdram, ctx, career_car_is_available, load_u32(rdram, mw::kCurrentCar)) == 0 && menu_preview_settled(rdram, ctx, m)) {
        menu_draw_badge(rdram, ctx, m);
    }
    // The label also waits until the rows stand still.
    if (call_game_u32(rdram, ctx, career_any_second_set_series_unlocked, kCareerState) != 0 && menu_still(rdram, m)) {
        call_panel_draw(rdram, ctx, m + mc::row_panel(kSetLabelRow), label_x, kSetLabelY);
    }
    call_game(rdram, ctx, menu_ctl_draw_rows, m);
    call_game(rdram, ctx, info_panel_draw, m + mc::kInfoPanel);
    call_game(rdram, ctx, page_view_draw, m + mc::kPageView);
}

}  // namespace

void menu_play_sound(uint8_t* rdram, CpuContext* ctx, uint32_t sound) {
    // Menu sounds share one voice, volume and pitch; only the sound number varies.
    call_game(rdram, ctx, sfx_play, menu_sound::kVoice, sound, menu_sound::kVolume, menu_sound::kPitch);
}

// Allocates the buffers and fills none of the sprite images or palettes itself. It must run before
// menu_ctl_enter_screen, which loads into these buffers.
void menu_ctl_load_assets(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    for (const MenuAssetBuffer& b : kMenuAssetBuffers) {
        call_game(rdram, ctx, read_rom_table_entry, b.resource);
        // The result of the table read is the buffer size. It is taken from the context as an
        // argument, before the allocation call can replace it.
        call_game(rdram, ctx, sprite_alloc_image, m + b.sprite, result_u32(ctx));
        if (b.palette >= 0) {
            // The buffer's address is kept in the word for its palette number, so the allocation
            // order (0, 2, 1) does not matter to later lookups.
            store_u32(rdram, mw::kPaletteBuffers + 4 * static_cast<uint32_t>(b.palette), call_heap_alloc(rdram, ctx, kMenuPaletteBytes));
        }
    }
    call_game(rdram, ctx, info_panel_alloc, m + mc::kInfoPanel);
    call_game(rdram, ctx, page_view_load_assets, m + mc::kPageView);
    call_game(rdram, ctx, pakmgr_load_assets, m + mc::kPakManager);
}

// Sets the starting state and does not return until the career load from the pak has finished or
// been ruled out.
void menu_ctl_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    // Nonzero selects the first set of teams.
    store_u8(rdram, m + mc::kTeamSet, 1);
    store_u32(rdram, mw::kCurrentTeam, 0);
    // Zero means no car yet; menu_ctl_enter_screen tests for it before showing a car on screen 18.
    store_u32(rdram, mw::kCurrentCar, 0);
    for (uint32_t f : {mc::kRowCount, mc::kCursor, mc::kSavedCursor, mc::kTarget}) field_set(rdram, m, f, 0);
    for (int32_t r = 0; r < mc::kMaxRows; r++) field_set(rdram, m, mc::row_x(r), 0);
    store_s32(rdram, frontend_words::kCurrentScreenId, 0);

    const uint32_t pm = m + mc::kPakManager;
    // The career is initialised before the load below, so that the initialisation cannot wipe what
    // was loaded.
    call_game(rdram, ctx, career_init, kCareerState);
    call_game(rdram, ctx, pakmgr_init, pm);
    call_game(rdram, ctx, info_panel_init, m + mc::kInfoPanel);

    // The saved career is in place before the first screen; the manager reports a failed load as
    // finished too.
    store_u8(rdram, m + mc::kPakLoading, 1);
    // Loading is tried only when the probe gives a nonzero result; otherwise the flag is simply
    // cleared and the new career stands.
    if (call_game_u32(rdram, ctx, pakmgr_probe_paks, pm) != 0) {
        call_game(rdram, ctx, pakmgr_reset, pm);
        // Steps the load in a closed loop, unlike screen 16, which makes one step a tick. The loop
        // ends only through the manager's done report, so each step has to bring it nearer to
        // that.
        while (load_u8(rdram, m + mc::kPakLoading) != 0) {
            if (call_game_u32(rdram, ctx, pakmgr_is_done, pm) != 0) {
                store_u8(rdram, m + mc::kPakLoading, 0);
            } else {
                call_game(rdram, ctx, pakmgr_load_career_step, pm, 1u);
            }
        }
    } else {
        store_u8(rdram, m + mc::kPakLoading, 0);
    }
}

// Runs on each entry to the front end. Images and palettes come from the cartridge first, then the
// sprites are set up, the controller and its views are reset, and last the entry screen gets its
// rows, car and volumes.
void menu_ctl_enter_screen(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const int32_t screen = arg_s32(rdram, ctx, 1);
    for (const MenuSpriteSetup& s : kMenuSprites) call_game(rdram, ctx, sprite_load_image, m + s.sprite, s.image);
    for (int32_t p = 0; p < 3; p++) {
        // The buffers were allocated by menu_ctl_load_assets, and each range fills its 32 bytes
        // exactly.
        call_game(rdram, ctx, dma_read, menu_palette_buffer(rdram, p), kMenuPalettes[p].start, kMenuPalettes[p].end, kMenuPaletteBytes);
    }
    for (const MenuSpriteSetup& s : kMenuSprites) {
        // The basic set-up comes first and the colour, palette and resolution are applied on top,
        // so that it cannot undo them.
        call_sprite_init(rdram, ctx, m + s.sprite, s.width, s.height, s.format);
        if (s.colored) call_sprite_set_color(rdram, ctx, m + s.sprite, s.r, s.g, s.b);
        if (s.palette >= 0) call_game(rdram, ctx, sprite_set_palette, m + s.sprite, menu_palette_buffer(rdram, s.palette));
        if (s.full_res) call_game(rdram, ctx, sprite_set_full_res, m + s.sprite, 1u);
    }

    for (uint32_t f : {mc::kSlideStep, mc::kCursor, mc::kSavedCursor}) field_set(rdram, m, f, 0);
    // Clearing the question flag drops a car question left open by an earlier visit, so screen 43
    // does not act on it.
    for (uint32_t f : {mc::kChangeStyle, mc::kRestore, mc::kCarQuestion}) store_u8(rdram, m + f, 0);
    field_set(rdram, m, mc::kSlideState, kSlideStill);
    // The target starts equal to the entry screen, so no change is pending.
    field_set(rdram, m, mc::kTarget, screen);

    call_game(rdram, ctx, pakmgr_create_sprites, m + mc::kPakManager);
    // The panel and the preview are told the entry screen directly, since no confirm led to it.
    call_game(rdram, ctx, info_panel_load, m + mc::kInfoPanel, screen);
    call_game(rdram, ctx, page_view_enter, m + mc::kPageView);
    call_game(rdram, ctx, car_preview_init, m + mc::kPreview);
    call_game(rdram, ctx, car_preview_on_choice, m + mc::kPreview, screen);

    const uint32_t mode = race_setup::kCurrent + race_setup::kGameMode;
    // Only this mode is turned back to 0; a set-up with another mode keeps it.
    if (load_s32(rdram, mode) == kGameModeMenuRace) store_s32(rdram, mode, 0);

    switch (screen) {
    case 2:
        // Brings back all five rows (141 to 145), which a visit from the main screen may have cut
        // to three.
        menu_set_screen_entries(rdram, 2, 141, 5);
        break;
    case 30:
        // Brings back rows 96 to 100 in case the time run had left only 99 and 100, then goes on
        // to show the selected car like 9 and 36.
        menu_set_screen_entries(rdram, 30, 96, 5);
        [[fallthrough]];
    case 9:
    case 36:
        menu_set_car(rdram, ctx, m, call_game_u32(rdram, ctx, career_get_selected_car, kCareerState));
        break;
    case 18:
        // The car word is still zero if none has been picked since menu_ctl_init; the preview is
        // then left alone.
        if (load_u32(rdram, mw::kCurrentCar) != 0) menu_set_car(rdram, ctx, m, load_u32(rdram, mw::kCurrentCar));
        break;
    case 24:
        // Without a loaded career there is no chosen car to show.
        if (call_game_u32(rdram, ctx, career_is_loaded, kCareerState) != 0) {
            menu_set_car(rdram, ctx, m, call_game_u32(rdram, ctx, career_get_chosen_car, kCareerState));
        }
        break;
    case 43:
        call_game(rdram, ctx, career_queue_race_messages, kCareerState);
        break;
    default:
        break;
    }

    const uint32_t options = game_options::kAddress;
    // Each option setting is scaled to a volume, and both words are written before the call that
    // applies them.
    store_s32(rdram, sound_layout::kMusicVolume, load_s32(rdram, options + game_options::kMusicSetting) * front_end_words::kVolumePerSetting);
    store_s32(rdram, sound_layout::kSfxVolume, load_s32(rdram, options + game_options::kEffectSetting) * front_end_words::kVolumePerSetting);
    call_game(rdram, ctx, sound_apply_setting);
}

// Rows beyond the count wait out of view so that only the screen's own rows slide.
void menu_ctl_set_items(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    // Only the low byte counts as the flag: 0x100 reads as false.
    const bool one_by_one = (arg_word(rdram, ctx, 1) & 0xFF) != 0;
    field_set(rdram, m, mc::kSlideFirst, 0);
    field_set(rdram, m, mc::kSlideEnd, 1);
    const int32_t count = field_get(rdram, m, mc::kRowCount);
    // With 3 rows, rows 0 to 2 start at x 0 and the rest are parked at kParkedX.
    for (int32_t r = 0; r < mc::kMaxRows; r++) field_set(rdram, m, mc::row_x(r), r < count ? 0 : mc::kParkedX);
    // Matters only for an empty screen: with a count of 0 the loop has parked row 0 too, and this
    // brings it back.
    field_set(rdram, m, mc::row_x(0), 0);
    // Row by row, the info panel and the page view keep their state. When the rows leave as a
    // block, both are also put in state 0.
    if (one_by_one) {
        field_set(rdram, m, mc::kSlideState, kSlideRowsOut);
    } else {
        field_set(rdram, m, mc::kSlideState, kSlideBlockOut);
        call_game(rdram, ctx, info_panel_set_state, m + mc::kInfoPanel, 0u);
        call_game(rdram, ctx, page_view_set_state, m + mc::kPageView, 0u);
    }
    field_set(rdram, m, mc::kSlideStep, 0);
}

// One tick: the three views advance first, then the work of the current screen, then the slide.
// The screen is read after the view updates.
void menu_ctl_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const uint32_t pm = m + mc::kPakManager;
    call_game(rdram, ctx, info_panel_update, m + mc::kInfoPanel);
    call_game(rdram, ctx, page_view_update, m + mc::kPageView);
    call_game(rdram, ctx, car_preview_update, m + mc::kPreview);
    switch (menu_screen(rdram)) {
    case 0: menu_watch_pad2(rdram, ctx, m); break;
    // The same load step as at start-up, but with 0 as the last argument instead of 1.
    case 16: menu_pak_load_tick(rdram, ctx, m, pakmgr_load_career_step, 0); break;
    // The save steps are called each tick with no done test here, and no loading flag is cleared.
    // The confirm code asks the manager itself whether the save is complete.
    case 26: call_game(rdram, ctx, pakmgr_save_career_step, pm, 0u); break;
    case 27: call_game(rdram, ctx, pakmgr_save_career_step, pm, 1u); break;
    // Screens 33 and 40 share one step function and differ in the last argument, 1 or 0; 34 and 41
    // are paired in the same way.
    case 33: menu_pak_load_tick(rdram, ctx, m, func_8006135C, 1); break;
    case 40: menu_pak_load_tick(rdram, ctx, m, func_8006135C, 0); break;
    case 34: call_game(rdram, ctx, func_800610CC, pm, 1u); break;
    case 41: call_game(rdram, ctx, func_800610CC, pm, 0u); break;
    default: break;
    }
    // The slide step runs only during a slide, while the call after it runs on each tick.
    if (!menu_still(rdram, m)) call_game(rdram, ctx, menu_ctl_slide_step, m);
    call_game(rdram, ctx, menu_ctl_follow_first, m);
}

void menu_ctl_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const int32_t screen = menu_screen(rdram);
    switch (screen) {
    case 7:
    case 8:
        // The label sits 10 further right on player 2's screen: 179 against 169.
        menu_draw_team_screen(rdram, ctx, m, screen == 7 ? 169 : 179);
        return;
    case 28:
    case 31:
    case 37:
        menu_draw_team_screen(rdram, ctx, m, 120);
        return;
    case 16:
    case 26:
    case 27:
    case 33:
    case 34:
    case 40:
    case 41:
        // The pak manager's own drawing waits for the rows to stop; the rows and the info panel
        // are drawn during the slide too.
        if (menu_still(rdram, m)) call_game(rdram, ctx, pakmgr_draw_screen, m + mc::kPakManager);
        call_game(rdram, ctx, menu_ctl_draw_rows, m);
        call_game(rdram, ctx, info_panel_draw, m + mc::kInfoPanel);
        return;
    case 20:
        // This screen asks whether the car is unlocked, not whether it is available as the team
        // screens do. The badge again waits for the preview to settle.
        if (call_game_u32(rdram, ctx, career_car_is_unlocked, load_u32(rdram, mw::kCurrentCar)) == 0 && menu_preview_settled(rdram, ctx, m)) {
            menu_draw_badge(rdram, ctx, m);
        }
        call_game(rdram, ctx, menu_ctl_draw_rows, m);
        call_game(rdram, ctx, info_panel_draw, m + mc::kInfoPanel);
        return;
    case 22:
        // The page view appears only at rest here, while the default case draws it during slides
        // as well.
        if (menu_still(rdram, m)) call_game(rdram, ctx, page_view_draw, m + mc::kPageView);
        call_game(rdram, ctx, menu_ctl_draw_rows, m);
        call_game(rdram, ctx, info_panel_draw, m + mc::kInfoPanel);
        return;
    default:
        call_game(rdram, ctx, menu_ctl_draw_rows, m);
        // The page view is drawn before the info panel, the reverse of the order on the team
        // screens.
        call_game(rdram, ctx, page_view_draw, m + mc::kPageView);
        call_game(rdram, ctx, info_panel_draw, m + mc::kInfoPanel);
        return;
    }
}

void menu_ctl_make_format_panel(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const uint32_t outgoing = outgoing_area_size(4);
    // The text buffer sits above the area reserved for outgoing arguments, so the calls below do
    // not write over it. It belongs to this frame and its address is good only until the function
    // returns.
    GameStackFrame frame(ctx, outgoing + kFormatPanelBuffer);
    const uint32_t buffer = frame.at(outgoing);
    call_game(rdram, ctx, format_to_buffer, buffer, kFormatPanelText, kFormatPanelArg);
    // The finished text goes into the panel of row 0.
    call_game(rdram, ctx, panel_create, m + mc::row_panel(0), 0u, buffer, 0u);
}

// Indices past the table (negative ones too) give the fallback text.
void menu_entry_text(uint8_t* rdram, CpuContext* ctx) {
    const int32_t e = arg_s32(rdram, ctx, 1);
    // The unsigned comparison covers both ends in one test: -1 becomes 0xFFFFFFFF, which is not
    // below the entry count.
    return_u32_sign_extended(ctx, static_cast<uint32_t>(e) < static_cast<uint32_t>(mw::kEntryCount)
                                      ? load_u32(rdram, mw::entry_at(e) + mw::kEntryText)
                                      : mw::kFallbackText);
}

void menu_ctl_get_cursor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    // The saved cursor is given after a step back, when menu_ctl_prepare_back has set the restore
    // flag; a confirm that changes screen clears the flag again.
    return_s32(ctx, field_get(rdram, m, load_u8(rdram, m + mc::kRestore) != 0 ? mc::kSavedCursor : mc::kCursor));
}
void menu_ctl_get_team_set(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, load_u8(rdram, arg_word(rdram, ctx, 0) + mc::kTeamSet)); }
void menu_ctl_get_target(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, field_get(rdram, arg_word(rdram, ctx, 0), mc::kTarget)); }
// The preview is part of the controller, so this is an address sum with no memory read.
void menu_ctl_get_preview(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, arg_word(rdram, ctx, 0) + mc::kPreview); }

void menu_set_player_name(uint8_t* rdram, CpuContext* ctx) {
    // The controller in a0 is not used: the name in a1 goes straight to the one career state.
    call_game(rdram, ctx, career_set_name, kCareerState, arg_word(rdram, ctx, 1));
}
void menu_get_player_name(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, career_get_name, kCareerState);
    call_game(rdram, ctx, career_get_name, result_u32(ctx));
}

namespace {
// Pairs each address in the game's code with its function here; an entry with the wrong address
// would put a function in another one's place.
const GameFunction kMenuControllerFunctions[] = {
    {0x80057690, menu_ctl_load_assets},
    {0x800577EC, menu_ctl_enter_screen},
    {0x80057BFC, menu_ctl_init},
    {0x80057D04, menu_ctl_make_format_panel},
    {0x80057D50, menu_ctl_set_items},
    {0x80057E18, menu_ctl_update},
    {0x80057FD4, menu_ctl_draw},
    {0x80058AD0, menu_entry_text},
    {0x80058B08, menu_ctl_get_cursor},
    {0x80058B28, menu_ctl_get_team_set},
    {0x80058B34, menu_ctl_get_target},
    {0x80059890, menu_set_player_name},
    {0x800598B8, menu_get_player_name},
    {0x800598E8, menu_ctl_get_preview},
};
}  // namespace

FunctionList menu_controller_functions() { return kMenuControllerFunctions; }

}  // namespace zrv::game
