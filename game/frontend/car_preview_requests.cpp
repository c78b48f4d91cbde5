// The cars the menus ask the preview to show: the current car that is loaded into the shown slot,
// and the queue of requests that wait while a slide runs. The queue keeps the car sliding in and at
// most two waiting cars, so that quick steps through a list never leave a long train behind.
#include "game/frontend/car_preview.h"

#include "game/call_args.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/geometry/geometry.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace cp = car_preview;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

constexpr int32_t kRequestMaxQueued = 3;
constexpr float kRequestLayoutShift = 60.0f;  // three slots of 20: the placement's whole cycle

// Cars are the same when their ids are, whichever CareerCar record holds them.
uint32_t request_car_id(uint8_t* rdram, CpuContext* ctx, uint32_t career_car) {
    return call_game_u32(rdram, ctx, panel_get_width, career_car);
}

bool request_is_current(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t car, bool force) {
    const uint32_t current = load_u32(rdram, p + cp::kCar);
    return current != 0 && !force && request_car_id(rdram, ctx, current) == request_car_id(rdram, ctx, car);
}

}  // namespace

void car_preview_request_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0), car = arg_word(rdram, ctx, 1);
    const int32_t direction = static_cast<int32_t>(arg_word(rdram, ctx, 2));
    const uint32_t force = arg_word(rdram, ctx, 3) & 0xFF;
    if (request_is_current(rdram, ctx, p, car, force != 0)) return;

    // A car that already waits keeps its place and the requests behind it are dropped.
    int32_t count = field_get(rdram, p, cp::kQueueCount);
    bool found = false;
    if (count >= 2) {
        const uint32_t id = request_car_id(rdram, ctx, car);
        for (int32_t i = 1; i < count; i++) {
            if (request_car_id(rdram, ctx, load_u32(rdram, p + cp::queue_car(i))) == id) {
                count = i + 1;
                found = true;
                break;
            }
        }
    }
    // A new request takes the place of the last waiting one. Only a request that is appended makes
    // room: a car found waiting last stays, as it is the one asked for.
    if (!found) {
        if (count >= kRequestMaxQueued) count = count - 1;
        field_set(rdram, p, cp::queue_direction(count), direction);
        store_u32(rdram, p + cp::queue_car(count), car);
        count = count + 1;
    }
    field_set(rdram, p, cp::kQueueCount, count);
    if (count >= cp::kQueueCapacity) call_game(rdram, ctx, shell::debug_print, car_preview_data::kQueueFullText);

    if (field_get(rdram, p, cp::kState) == kPreviewSlide) return;
    call_game(rdram, ctx, car_preview_set_car, p, car, force);
    field_set(rdram, p, cp::kDirection, direction);
    call_game(rdram, ctx, car_preview_start_slide, p);
}

void car_preview_show_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0), car = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, car_preview_request_car, p, car, static_cast<uint32_t>(cp::kDirectionNext), 0u);
}

// One load at a time: a car set while another still loads is not taken.
void car_preview_set_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0), car = arg_word(rdram, ctx, 1);
    const bool force = (arg_word(rdram, ctx, 2) & 0xFF) != 0;
    if (request_is_current(rdram, ctx, p, car, force)) return;
    if (load_u8(rdram, p + cp::kLoadPending) != 0) return;
    store_u8(rdram, p + cp::kLoadPending, 1);
    store_u32(rdram, p + cp::kCar, car);
}

// Moving from slot 1 to 2 (or back from 2 to 1) would run past the placement's end, so the base
// point moves a whole cycle ahead (or back) first and every car keeps its place on the path.
void car_preview_start_slide(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    field_set(rdram, p, cp::kState, kPreviewSlide);
    const int32_t shown = field_get(rdram, p, cp::kShownSlot);
    if (field_get(rdram, p, cp::kDirection) == cp::kDirectionNext) {
        if (shown == 1) call_game(rdram, ctx, path_chain_advance, p + cp::kBase, kRequestLayoutShift);
        field_set(rdram, p, cp::kShownSlot, (shown + 1) % cp::kSlots);
    } else {
        if (shown == 2) call_game(rdram, ctx, path_chain_advance, p + cp::kBase, -kRequestLayoutShift);
        field_set(rdram, p, cp::kShownSlot, (shown + 2) % cp::kSlots);
    }
    recomp::store_f32(rdram, p + cp::kBlend, 0.0f);
}

namespace {
const GameFunction kCarPreviewRequestFunctions[] = {
    {0x8005BE5C, car_preview_request_car},
    {0x8005C038, car_preview_set_car},
    {0x8005C0BC, car_preview_show_car},
    {0x8005C2B8, car_preview_start_slide},
};
}  // namespace

FunctionList car_preview_request_functions() { return kCarPreviewRequestFunctions; }

}  // namespace zrv::game
