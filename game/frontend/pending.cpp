// Stand-ins for front-end functions that kernel code and the menu shell already call; each goes when
// its real body is built.
#include "game/call_args.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/menu_views.h"
#include "game/frontend/record_fields.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

namespace {
constexpr uint32_t kPendingPageIndex = 0x588;  // the page view's page index
}  // namespace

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

}  // namespace zrv::game
