// Stand-ins for front-end functions that kernel code and the menu shell already call; each goes when
// its real body is built.
#include "game/call_args.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/menu_views.h"
#include "game/frontend/record_fields.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// The showroom's cars stay where the scene put them.
void car_preview_place_cars(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_preview_place_cars"); }

// The views beside the menu rows: nothing is shown or moved. The getters read their records' words, so
// a preview that nobody moves reports the state it was left in.
// Without a preview to animate it stands settled, so that the buttons that wait for its motion act.
void car_preview_init(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] car_preview_init");
    field_set(rdram, arg_word(rdram, ctx, 0), car_preview::kState, kPreviewSettled);
}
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

}  // namespace zrv::game
