// Stand-ins for front-end functions that kernel code and the menu shell already call; each goes when
// its real body is built. The game state is entered in the code-section table, because the state loop
// reaches it by its game address.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/pak_manager.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/menu_views.h"
#include "game/frontend/record_fields.h"
#include "game/kernel/frame_end.h"
#include "game/module_lists.h"
#include "game/sound/sound_api.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

namespace {
// The menu controller's words that the shell's getters read, and its entry table.
constexpr uint32_t kPendingCursor = 0x17A0;
constexpr uint32_t kPendingSavedCursor = 0x17A4;
constexpr uint32_t kPendingRestoreFlag = 0x17AD;
constexpr uint32_t kPendingTeamSet = 0x17ED;
constexpr uint32_t kPendingEntryTable = 0x80098FB8;  // 180 entries of 12 bytes, the text at +8
constexpr uint32_t kPendingEntryBytes = 12;
constexpr uint32_t kPendingEntryText = 8;
constexpr int32_t kPendingEntryCount = 180;
constexpr uint32_t kPendingFallbackText = 0x8009F03C;
constexpr uint32_t kPendingPreview = 0x100;  // the CarPreview inside the controller
constexpr uint32_t kPendingPageIndex = 0x588;  // the page view's page index
}  // namespace

// A state of one retrace that names no successor, so the loop runs it again and the threads below
// the main thread still run.
void front_end_entry(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] front_end_entry");
    wait_vi_retrace(rdram, ctx);
}
// The menu controller: no rows, no graphics; the getters read its words and the game's entry table.
void menu_ctl_load_assets(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_load_assets"); }
// The career needs its start before any screen reads it.
void menu_ctl_init(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_ctl_init");
    recomp::store_u8(rdram, arg_word(rdram, ctx, 0) + kPendingTeamSet, 1);
    call_game(rdram, ctx, career_init, kCareerState);
}
void menu_ctl_enter_screen(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_enter_screen"); }
void menu_ctl_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_update"); }
void menu_ctl_set_items(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_set_items"); }
void menu_entry_text(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_entry_text");
    const int32_t e = arg_s32(rdram, ctx, 1);
    const uint32_t entry = kPendingEntryTable + kPendingEntryBytes * static_cast<uint32_t>(e);
    return_u32_sign_extended(ctx, static_cast<uint32_t>(e) < static_cast<uint32_t>(kPendingEntryCount)
                                      ? recomp::load_u32(rdram, entry + kPendingEntryText)
                                      : kPendingFallbackText);
}
void menu_ctl_get_cursor(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_ctl_get_cursor");
    const uint32_t m = arg_word(rdram, ctx, 0);
    return_s32(ctx, field_get(rdram, m, recomp::load_u8(rdram, m + kPendingRestoreFlag) != 0 ? kPendingSavedCursor : kPendingCursor));
}
void menu_ctl_get_team_set(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_ctl_get_team_set");
    return_s32(ctx, recomp::load_u8(rdram, arg_word(rdram, ctx, 0) + kPendingTeamSet));
}
// The name is the career's first field.
void menu_get_player_name(uint8_t*, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_get_player_name");
    return_u32_sign_extended(ctx, kCareerState);
}

void menu_ctl_draw(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_draw"); }
void menu_ctl_get_preview(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_ctl_get_preview");
    return_u32_sign_extended(ctx, arg_word(rdram, ctx, 0) + kPendingPreview);
}
// The showroom's cars stay where the scene put them.
void car_preview_place_cars(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_preview_place_cars"); }

// The views beside the menu rows: nothing is shown or moved. The getters read their records' words, so
// a preview that nobody moves reports the state it was left in.
void car_preview_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_preview_init"); }
void car_preview_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_preview_update"); }
void car_preview_request_car(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_preview_request_car"); }
void car_preview_show_car(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_preview_show_car"); }
void car_preview_set_car(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_preview_set_car"); }
void car_preview_on_choice(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_preview_on_choice"); }
void car_preview_set_variant(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_preview_set_variant"); }
void car_preview_get_state(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] car_preview_get_state");
    return_s32(ctx, field_get(rdram, arg_word(rdram, ctx, 0), car_preview::kState));
}
void car_preview_is_moving(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] car_preview_is_moving");
    const int32_t state = field_get(rdram, arg_word(rdram, ctx, 0), car_preview::kState);
    return_s32(ctx, state != kPreviewSettled && state != kPreviewParked ? 1 : 0);
}
void info_panel_alloc(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] info_panel_alloc"); }
void info_panel_load(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] info_panel_load"); }
void info_panel_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] info_panel_init"); }
void info_panel_build(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] info_panel_build"); }
void info_panel_draw(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] info_panel_draw"); }
void info_panel_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] info_panel_update"); }
void info_panel_set_state(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] info_panel_set_state"); }
void info_panel_scroll_down(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] info_panel_scroll_down"); }
void info_panel_scroll_up(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] info_panel_scroll_up"); }
void page_view_load_assets(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] page_view_load_assets"); }
void page_view_enter(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] page_view_enter"); }
void page_view_build(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] page_view_build"); }
void page_view_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] page_view_update"); }
void page_view_draw(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] page_view_draw"); }
void page_view_next(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] page_view_next"); }
void page_view_prev(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] page_view_prev"); }
void page_view_set_state(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] page_view_set_state"); }
void page_view_get_index(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] page_view_get_index");
    return_s32(ctx, field_get(rdram, arg_word(rdram, ctx, 0), kPendingPageIndex));
}

// The controller's answers to the buttons: no cursor moves, no set or page changes. The pak queries
// and the player's name go straight to the save manager and the career.
void menu_ctl_move_cursor(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_move_cursor"); }
void menu_ctl_toggle_set(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_toggle_set"); }
void menu_ctl_step_left(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_step_left"); }
void menu_ctl_step_right(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_step_right"); }
void menu_ctl_alternate(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_alternate"); }
void menu_ctl_info_scroll_up(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_info_scroll_up"); }
void menu_ctl_info_scroll_down(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_ctl_info_scroll_down"); }
void menu_ctl_pak_dismiss(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_ctl_pak_dismiss");
    call_game(rdram, ctx, pakmgr_dismiss_message, arg_word(rdram, ctx, 0) + menu_controller::kPakManager);
}
void menu_ctl_pak_is_done(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_ctl_pak_is_done");
    call_game(rdram, ctx, pakmgr_is_done, arg_word(rdram, ctx, 0) + menu_controller::kPakManager);
}
void menu_ctl_pak_has_saved(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_ctl_pak_has_saved");
    call_game(rdram, ctx, pakmgr_has_saved, arg_word(rdram, ctx, 0) + menu_controller::kPakManager);
}
void menu_set_player_name(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_set_player_name");
    call_game(rdram, ctx, career_set_name, kCareerState, arg_word(rdram, ctx, 1));
}
void menu_play_sound(uint8_t* rdram, CpuContext* ctx, uint32_t sound) {
    call_game(rdram, ctx, sfx_play, menu_sound::kVoice, sound, menu_sound::kVolume, menu_sound::kPitch);
}

namespace {
const GameFunction kFrontEndPendingFunctions[] = {
    {kFrontEndEntry, front_end_entry},
};
}  // namespace

FunctionList frontend_pending_functions() { return kFrontEndPendingFunctions; }

}  // namespace zrv::game
