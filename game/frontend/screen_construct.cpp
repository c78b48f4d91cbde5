// Building a screen: its constructor by id, then it becomes the current screen and the back history
// loses everything above the screen's first occurrence in it.
#include "game/call_args.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/record_fields.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace fc = front_end_context;
namespace fw = front_end_words;

namespace {

constexpr uint32_t kNoConstructorText = 0x8009E10C;

using ScreenConstructor = recomp::recomp_func_t*;

// Id 10 has no constructor; id 45 is handled where the race starts.
constexpr ScreenConstructor kScreenConstructors[fw::kLastScreen] = {
    screen_build_0,        screen_build_1,           screen_build_2,          screen_build_3,
    screen_build_menu,     screen_build_name_entry,  screen_build_name_entry, screen_build_7,
    screen_build_8,        screen_build_9,           nullptr,                 screen_build_11,
    screen_build_12,       screen_build_13,          screen_build_name_entry, screen_build_name_entry,
    screen_build_16,       screen_build_17,          screen_build_18_20,      screen_build_19,
    screen_build_18_20,    screen_build_21,          screen_build_22,         screen_build_23_25,
    screen_build_24,       screen_build_23_25,       screen_build_26_27,      screen_build_26_27,
    screen_build_28_31_37, screen_build_menu,        screen_build_30,         screen_build_28_31_37,
    screen_build_32,       screen_build_33,          screen_build_34,         screen_build_35,
    screen_build_36,       screen_build_28_31_37,    screen_build_menu,       screen_build_39,
    screen_build_40,       screen_build_41,          screen_build_menu,       screen_build_career_message,
    screen_build_title,
};

}  // namespace

void screen_construct(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const int32_t id = field_get(rdram, c, fc::kScreen);
    // Unsigned, as the table lookup is: a negative id has no constructor either.
    const uint32_t index = static_cast<uint32_t>(id);
    if (index == static_cast<uint32_t>(fw::kRaceScreen)) {
        front_end_request_leave(rdram, ctx);
        // Drops the entry that the confirm pushed for the race screen.
        field_set(rdram, c, fc::kHistoryTop, field_get(rdram, c, fc::kHistoryTop) - 1);
    } else if (index < static_cast<uint32_t>(fw::kLastScreen) && kScreenConstructors[index] != nullptr) {
        call_game(rdram, ctx, kScreenConstructors[index], c);
    } else {
        call_game(rdram, ctx, shell::debug_print, kNoConstructorText, id);
    }

    const int32_t current = field_get(rdram, c, fc::kScreen);
    recomp::store_s32(rdram, frontend_words::kCurrentScreenId, current);
    const int32_t top = field_get(rdram, c, fc::kHistoryTop);
    for (int32_t i = 0; i < top; i++) {
        if (field_get(rdram, c, fc::history_at(i)) == current) {
            field_set(rdram, c, fc::kHistoryTop, i);
            break;
        }
    }
}

namespace {
const GameFunction kScreenConstructFunctions[] = {
    {0x80053008, screen_construct},
};
}  // namespace

FunctionList screen_construct_functions() { return kScreenConstructFunctions; }

}  // namespace zrv::game
