// The name keyboard's cursor: its move (transition kind 4), three steps of 4 pixels down or up, 5
// across, where a move that wraps from one edge of the keyboard to the other jumps there at once; and
// its animation through six images.
#include "game/call_args.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace fc = front_end_context;

namespace {

constexpr int32_t kKeyLastCell = 6;
constexpr int32_t kKeyMoveSteps = 3;

struct KeyAxis {
    uint32_t cell, target, pixel;
    int32_t step, first_pixel, last_pixel;
};
constexpr KeyAxis kKeyRows = {fc::kKeyRow, fc::kKeyTargetRow, fc::kKeyY, 4, 79, 151};
constexpr KeyAxis kKeyColumns = {fc::kKeyColumn, fc::kKeyTargetColumn, fc::kKeyX, 5, 25, 115};

constexpr uint32_t kKeyCursorImages[] = {0xA51630, 0xA51750, 0xA51880, 0xA519C0, 0xA51AF0, 0xA51C10};
constexpr int32_t kKeyLastImage = 5;

// Returns true when the move jumped (it then ends with this step).
bool key_cursor_axis_step(uint8_t* rdram, uint32_t c, const KeyAxis& a) {
    const int32_t from = field_get(rdram, c, a.cell);
    const int32_t to = field_get(rdram, c, a.target);
    const int32_t pixel = field_get(rdram, c, a.pixel);
    if (to < from) {
        if (to == 0 && from == kKeyLastCell) {
            field_set(rdram, c, a.pixel, a.first_pixel);
            return true;
        }
        field_set(rdram, c, a.pixel, pixel - a.step);
    } else if (from < to) {
        if (to == kKeyLastCell && from == 0) {
            field_set(rdram, c, a.pixel, a.last_pixel);
            return true;
        }
        field_set(rdram, c, a.pixel, pixel + a.step);
    }
    return false;
}

}  // namespace

void transition_key_cursor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    if (key_cursor_axis_step(rdram, c, kKeyRows)) recomp::store_u8(rdram, c + fc::kStep, kKeyMoveSteps);
    if (key_cursor_axis_step(rdram, c, kKeyColumns)) recomp::store_u8(rdram, c + fc::kStep, kKeyMoveSteps);
    const int32_t step = recomp::load_u8(rdram, c + fc::kStep) + 1;
    recomp::store_u8(rdram, c + fc::kStep, static_cast<uint8_t>(step));
    if (step >= kKeyMoveSteps) {
        field_set(rdram, c, fc::kKind, kTransitionNone);
        recomp::store_u8(rdram, c + fc::kStep, 0);
        field_set(rdram, c, fc::kKeyRow, field_get(rdram, c, fc::kKeyTargetRow));
        field_set(rdram, c, fc::kKeyColumn, field_get(rdram, c, fc::kKeyTargetColumn));
    }
}

// The image advances on every second call.
void name_entry_animate_cursor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    int32_t image = field_get(rdram, c, fc::kKeyImage);
    if (image > kKeyLastImage) {
        image = 0;
        field_set(rdram, c, fc::kKeyImage, 0);
    }
    // A negative image would index before the table: the game never stores one.
    call_game(rdram, ctx, sprite_load_image, c + fc::sprite_at(1), kKeyCursorImages[image < 0 ? 0 : image]);
    if (recomp::load_u8(rdram, c + fc::kKeyToggle) != 0) {
        field_set(rdram, c, fc::kKeyImage, field_get(rdram, c, fc::kKeyImage) + 1);
        recomp::store_u8(rdram, c + fc::kKeyToggle, 0);
    } else {
        recomp::store_u8(rdram, c + fc::kKeyToggle, 1);
    }
}

namespace {
const GameFunction kNameEntryCursorFunctions[] = {
    {0x80053494, name_entry_animate_cursor},
    {0x80056118, transition_key_cursor},
};
}  // namespace

FunctionList name_entry_cursor_functions() { return kNameEntryCursorFunctions; }

}  // namespace zrv::game
