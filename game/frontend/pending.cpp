// Stand-ins for front-end functions that kernel code and the menu shell already call; each goes when
// its real body is built. The button handlers are entered in the code-section table, because the input
// dispatch reaches them by their game addresses.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_progress.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/record_fields.h"
#include "game/module_lists.h"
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
}  // namespace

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
void menu_get_controller(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_get_controller");
    return_u32_sign_extended(ctx, arg_word(rdram, ctx, 0) + front_end_context::kMenuController);
}
void menu_ctl_get_preview(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] menu_ctl_get_preview");
    return_u32_sign_extended(ctx, arg_word(rdram, ctx, 0) + kPendingPreview);
}
// The showroom's cars stay where the scene put them.
void car_preview_place_cars(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_preview_place_cars"); }

// The menu's button handlers: no button changes anything yet.
void menu_on_confirm(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_confirm"); }
void menu_on_back(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_back"); }
void menu_on_start(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_start"); }
void menu_on_z(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_z"); }
void menu_on_r(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_r"); }
void menu_on_up(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_up"); }
void menu_on_down(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_down"); }
void menu_on_left(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_left"); }
void menu_on_right(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_right"); }
void menu_on_c_left(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_c_left"); }
void menu_on_c_right(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_c_right"); }
void menu_on_c_up(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_c_up"); }
void menu_on_c_down(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] menu_on_c_down"); }

namespace {
namespace mh = menu_handler;
const GameFunction kFrontEndPendingFunctions[] = {
    {mh::kConfirm, menu_on_confirm},
    {mh::kBack, menu_on_back},
    {mh::kCUp, menu_on_c_up},
    {mh::kCDown, menu_on_c_down},
    {mh::kCLeft, menu_on_c_left},
    {mh::kCRight, menu_on_c_right},
    {mh::kStart, menu_on_start},
    {mh::kZ, menu_on_z},
    {mh::kR, menu_on_r},
    {mh::kDown, menu_on_down},
    {mh::kUp, menu_on_up},
    {mh::kLeft, menu_on_left},
    {mh::kRight, menu_on_right},
};
}  // namespace

FunctionList frontend_pending_functions() { return kFrontEndPendingFunctions; }

}  // namespace zrv::game
