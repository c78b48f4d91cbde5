// What each menu button means: the handlers forward to the menu controller inside the front-end
// context and tell the shell through the transition kind which reaction is due. While a reaction is
// pending (kind not 0) every button but Start and Z waits for it.
#include <cstdio>

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_progress.h"
#include "game/career/career_state_accessors.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/menu_choices.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/menu_views.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/text_panel.h"
#include "game/frontend/ticker_line.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace fc = front_end_context;

namespace {

// Stands in for the typed name when the player name screen is confirmed with an empty buffer.
constexpr uint32_t kDefaultPlayerName = 0x8009E0F8;
constexpr uint32_t kDefaultRecordName = 0x8009E100;
constexpr uint32_t kHistoryEntryText = 0x8009E108;  // debug format of one history entry
// Bounds both the push and the dump that Start prints. It has to match the room the context
// reserves for the history, since the top index lies directly behind the last entry.
constexpr int32_t kHistoryEntries = 45;
// Rows and columns share this size, so key positions run from 0 to 6 on either axis.
constexpr int32_t kKeyCells = 7;
constexpr int32_t kLastKey = 6;
constexpr int32_t kPlayerNameScreen = 14;
constexpr int32_t kRecordNameScreen = 15;
constexpr int32_t kMessageScreen = 43;
// The panel that shows the typed name; it is created again from the name buffer after a character
// is deleted.
constexpr uint32_t kNamePanel = fc::panel_at(1);

// The context a0 of every handler, and what they share.
struct Press {
    uint8_t* rdram;
    CpuContext* ctx;
    // Guest address of the front-end context, not a host pointer; fields are reached by adding
    // fc:: offsets and going through rdram.
    uint32_t c;

    // The controller is embedded in the context, so its address is a plain sum and no pointer is
    // loaded.
    uint32_t controller() const { return c + fc::kMenuController; }
    // Reads the global screen id, while fc::kScreen holds the last chosen screen. The two are
    // separate words, and menu_on_confirm relies on both: this one picks the case, the other tells
    // whether the choice changed anything.
    int32_t screen() const { return recomp::load_s32(rdram, frontend_words::kCurrentScreenId); }
    bool name_screen() const { return screen() == kPlayerNameScreen || screen() == kRecordNameScreen; }
    // The gate for most handlers. A press that arrives while the kind is set is dropped, not
    // queued.
    bool reaction_pending() const { return field_get(rdram, c, fc::kKind) != kTransitionNone; }
    bool preview_moving() const {
        call_game(rdram, ctx, car_preview_is_moving, controller() + menu_controller::kPreview);
        return result_s32(ctx) != 0;
    }
    // Fetches the answer right after the call because the result lives in ctx, where the next
    // call_game can replace it.
    int32_t ask_controller(recomp::recomp_func_t* fn) const {
        call_game(rdram, ctx, fn, controller());
        return result_s32(ctx);
    }
    // Kind and step go together: a new reaction has to begin with step 0, not with the step the
    // previous one ended on.
    void request(int32_t kind) const {
        field_set(rdram, c, fc::kKind, kind);
        recomp::store_u8(rdram, c + fc::kStep, 0);
    }
    bool name_empty() const { return recomp::load_u8(rdram, c + fc::kName) == 0; }
};

// Call this first in a handler. The context address comes from argument 0 in ctx, and every later
// call_game places its own arguments there.
Press press_of(uint8_t* rdram, CpuContext* ctx) { return Press{rdram, ctx, arg_word(rdram, ctx, 0)}; }

// The name keyboard's cursor moves by one cell, wrapping at the edges; the shell animates the move.
void press_move_key(const Press& p, uint32_t target_field, uint32_t cell_field, int32_t step) {
    const int32_t cell = field_get(p.rdram, p.c, cell_field);
    // Only the target field is written; the cell keeps its old value here. Moving back is done by
    // adding 6, because -1 % 7 would give -1 in C++: from cell 0, (0 + 6) % 7 is 6, and from cell
    // 3 it is 2. Moving forward from cell 6 gives 7 % 7, so 0.
    field_set(p.rdram, p.c, target_field, (cell + step) % kKeyCells);
    menu_play_sound(p.rdram, p.ctx, menu_sound::kMove);
    p.request(kTransitionKeyCursor);
}

// Unlike a key move, this raises a reaction only if one of the two tickers reports its flag. With
// neither set the kind stays 0, so the next press is accepted at once. The step is cleared in both
// cases, which is why request() is not used.
void press_move_cursor(const Press& p, int32_t direction) {
    call_game(p.rdram, p.ctx, menu_ctl_move_cursor, p.controller(), direction);
    call_game(p.rdram, p.ctx, ticker_get_flag, p.c + fc::kTicker2);
    bool ticker = result_s32(p.ctx) != 0;
    if (!ticker) {
        call_game(p.rdram, p.ctx, ticker_get_flag, p.c + fc::kTicker1);
        ticker = result_s32(p.ctx) != 0;
    }
    if (ticker) field_set(p.rdram, p.c, fc::kKind, kTransitionCursor);
    recomp::store_u8(p.rdram, p.c + fc::kStep, 0);
}

// A on a name screen types the key under the cursor; false until the end key was typed.
bool press_type_key(const Press& p) {
    // Sounds before the key is handled, so each accepted A on a name screen is heard, whatever key
    // lies under the cursor.
    menu_play_sound(p.rdram, p.ctx, menu_sound::kConfirm);
    call_game(p.rdram, p.ctx, name_entry_type_key, p.c);
    return result_s32(p.ctx) != 0;
}

// The chosen screen goes on top of the history. The history has room for 45 entries and its top
// index is the word right after them: at the last entry the new screen takes that entry's place, so
// the index is never overwritten.
void press_push_history(const Press& p, int32_t screen) {
    // With the top at 43 the screen lands in entry 44. With the top at 44 the sum is 45, which is
    // clamped back to 44, so the previous screen there is lost and B can no longer return to it.
    int32_t top = field_get(p.rdram, p.c, fc::kHistoryTop) + 1;
    if (top >= kHistoryEntries) {
        top = kHistoryEntries - 1;
        char line[80];
        std::snprintf(line, sizeof line, "histórico de telas cheio: a tela %d ocupa a última entrada", screen);
        shell::debug_print_line(shell::debug_clock_seconds(), line);
    }
    field_set(p.rdram, p.c, fc::kHistoryTop, top);
    field_set(p.rdram, p.c, fc::history_at(top), screen);
}

// B leaves for the screen below in the history, passing over screens 1 and 14.
void press_go_back(const Press& p) {
    // With screens 5, 1, 14, 20 and the top at 3, the search starts at entry 2, skips 14 and 1,
    // and stops at entry 0, screen 5. The top > 0 test ends the skipping there, so entry 0 is
    // taken even if it holds 1 or 14. Entries above the new top are not erased; later pushes
    // overwrite them.
    int32_t top = field_get(p.rdram, p.c, fc::kHistoryTop) - 1;
    while (top > 0 && (field_get(p.rdram, p.c, fc::history_at(top)) == 1 || field_get(p.rdram, p.c, fc::history_at(top)) == kPlayerNameScreen)) top--;
    field_set(p.rdram, p.c, fc::kHistoryTop, top);
    const int32_t screen = field_get(p.rdram, p.c, fc::history_at(top));
    field_set(p.rdram, p.c, fc::kScreen, screen);
    recomp::store_u8(p.rdram, p.c + fc::kStep, 0);
    call_game(p.rdram, p.ctx, menu_ctl_prepare_back, p.controller(), screen);
    // The flag is read only after menu_ctl_prepare_back has been given the destination. Nonzero
    // selects the quick transition. The step was already cleared above, so setting the kind
    // completes the request.
    field_set(p.rdram, p.c, fc::kKind, p.ask_controller(menu_ctl_get_entry_flag) != 0 ? kTransitionQuick : kTransitionChange);
}

// Backspace on a name screen.
void press_delete_char(const Press& p) {
    // Besides keeping the key silent on an empty name, this guarantees n is at least 1 below, so n
    // - 1 cannot fall in front of the buffer.
    if (p.name_empty()) return;
    menu_play_sound(p.rdram, p.ctx, menu_sound::kBack);
    // Finds the length, limited to kNameChars so a full buffer ends the scan too. For a
    // three-letter name n stops at 3 and the zero goes to index 2, leaving two letters.
    uint32_t n = 0;
    while (n < fc::kNameChars && recomp::load_u8(p.rdram, p.c + fc::kName + n) != 0) n++;
    recomp::store_u8(p.rdram, p.c + fc::kName + n - 1, 0);
    call_game(p.rdram, p.ctx, panel_create, p.c + kNamePanel, 1u, p.c + fc::kName, 0u);
    call_game(p.rdram, p.ctx, panel_set_shadow, p.c + kNamePanel, 1u);
}

}  // namespace

// Screen-specific work comes first, then the common path asks the controller for the chosen
// screen. A name screen leaves early on every key until press_type_key reports the end; only then
// is the name stored and the screen left.
void menu_on_confirm(uint8_t* rdram, CpuContext* ctx) {
    const Press p = press_of(rdram, ctx);
    if (p.reaction_pending() || p.preview_moving()) return;
    const uint32_t name = p.c + fc::kName;
    switch (p.screen()) {
    case kPlayerNameScreen:
        if (!press_type_key(p)) return;
        call_game(rdram, ctx, menu_set_player_name, p.controller(), p.name_empty() ? kDefaultPlayerName : name);
        break;
    case kRecordNameScreen:
        if (!press_type_key(p)) return;
        // The name has to be stored before the course records are updated, because that call
        // receives only the career state and no name.
        call_game(rdram, ctx, career_set_record_name, kCareerState, p.name_empty() ? kDefaultRecordName : name);
        call_game(rdram, ctx, career_update_course_records, kCareerState);
        break;
    case kMessageScreen: {
        // Rows of this table are two s32 words, so row 43 starts 344 bytes in. Both words are
        // replaced only when the first is nonzero; a zero row stays as it is. This happens before
        // the cursor is looked at, so it also applies when the press just brings up another
        // message.
        const uint32_t entry = front_end_words::kMenuScreenTable + 8 * static_cast<uint32_t>(kMessageScreen);
        if (recomp::load_s32(rdram, entry) != 0) {
            recomp::store_s32(rdram, entry, 138);
            recomp::store_s32(rdram, entry + 4, 1);
        }
        // On row 0 with messages still pending the screen stays: the message reaction is requested
        // and neither fc::kScreen nor the history changes. Any other row, or an empty queue, goes
        // on to the normal confirm.
        if (p.ask_controller(menu_ctl_get_cursor) == 0) {
            call_game(rdram, ctx, career_pending_message_count, kCareerState);
            if (result_s32(ctx) > 0) {
                menu_play_sound(rdram, ctx, menu_sound::kConfirm);
                p.request(kTransitionMessage);
                return;
            }
        }
        break;
    }
    default:
        break;
    }
    const int32_t screen = p.ask_controller(menu_ctl_confirm);
    // The same screen as before means there is nothing to change, so no history entry is added and
    // no reaction is requested.
    if (screen == field_get(rdram, p.c, fc::kScreen)) return;
    field_set(rdram, p.c, fc::kScreen, screen);
    press_push_history(p, screen);
    // Later tests override earlier ones: the entry flag picks quick or normal, a race destination
    // replaces that, and leaving the title screen replaces both.
    int32_t kind = p.ask_controller(menu_ctl_get_entry_flag) != 0 ? kTransitionQuick : kTransitionChange;
    if (screen == front_end_words::kRaceScreen) kind = kTransitionToRace;
    if (p.screen() == front_end_words::kTitleScreen) kind = kTransitionEnter;
    p.request(kind);
}

void menu_on_back(uint8_t* rdram, CpuContext* ctx) {
    const Press p = press_of(rdram, ctx);
    if (p.reaction_pending() || p.preview_moving()) return;
    switch (p.screen()) {
    // B has no effect on these screens.
    case 0:
    case 2:
    case 17:
    case 23:
    case 24:
    case kMessageScreen:
        return;
    case 26:
    case 27:
    case 34:
    case 41:
        // B first closes a pak message; after a save there is no way back.
        if (p.ask_controller(menu_ctl_pak_dismiss) != 0 || p.ask_controller(menu_ctl_pak_has_saved) != 0) return;
        break;
    case 16:
    case 33:
    case 40:
        if (p.ask_controller(menu_ctl_pak_is_done) != 0) return;
        break;
    // B is backspace here, so it never leaves a name screen, even when the name is already empty.
    case kPlayerNameScreen:
    case kRecordNameScreen:
        press_delete_char(p);
        return;
    default:
        break;
    }
    press_go_back(p);
}

void menu_on_start(uint8_t* rdram, CpuContext* ctx) {
    const Press p = press_of(rdram, ctx);
    // The history is printed on each Start press, before any screen test and even during a
    // reaction.
    const int32_t top = field_get(rdram, p.c, fc::kHistoryTop);
    for (int32_t i = 0; i <= top && i < kHistoryEntries; i++) {
        call_game(rdram, ctx, shell::debug_print, kHistoryEntryText, field_get(rdram, p.c, fc::history_at(i)));
    }
    if (p.screen() == front_end_words::kTitleScreen) {
        // The context is passed on as argument 0, where the handler looks for it. No pending test
        // is needed here, since menu_on_confirm makes its own.
        call_game(rdram, ctx, menu_on_confirm, p.c);
    } else if (p.name_screen() && !p.reaction_pending()) {
        // While the key cursor slides the key position stays: a jump to the last key mid-move would
        // leave the cursor drawn over another key than A types, and the confirm would wait anyway.
        field_set(rdram, p.c, fc::kKeyRow, kLastKey);
        // The position itself is set, not the slide target, because the confirm below types the
        // key at once. Going through menu_on_confirm keeps the storing of the name and the default
        // for an empty one in a single place.
        field_set(rdram, p.c, fc::kKeyColumn, kLastKey);
        call_game(rdram, ctx, menu_on_confirm, p.c);
    }
}

void menu_on_z(uint8_t* rdram, CpuContext* ctx) {
    // There is no pending test, so menu_ctl_alternate can run in the middle of a reaction.
    call_game(rdram, ctx, menu_ctl_alternate, press_of(rdram, ctx).controller());
}

void menu_on_r(uint8_t* rdram, CpuContext* ctx) {
    const Press p = press_of(rdram, ctx);
    if (p.reaction_pending()) return;
    switch (p.screen()) {
    case 7:
    case 8:
    case 28:
    case 31:
    case 37:
        // Without an unlocked second set R does nothing: no toggle and no reaction.
        call_game(rdram, ctx, career_any_second_set_team_unlocked, kCareerState);
        if (result_s32(ctx) == 0) return;
        call_game(rdram, ctx, menu_ctl_toggle_set, p.controller());
        p.request(kTransitionMessage);
        break;
    case 17:
    case 19:
    case 21: {
        call_game(rdram, ctx, career_any_second_set_series_unlocked, kCareerState);
        if (result_s32(ctx) == 0) return;
        const int32_t selector = recomp::load_s32(rdram, frontend_words::kSeriesSetSelector);
        // Flips the selector between 0 and 1; any nonzero value goes back to 0. These screens keep
        // this global beside the controller's own toggle, so both have to change in the same
        // press.
        recomp::store_s32(rdram, frontend_words::kSeriesSetSelector, selector == 0 ? 1 : 0);
        call_game(rdram, ctx, menu_ctl_toggle_set, p.controller());
        p.request(kTransitionChange);
        break;
    }
    default:
        break;
    }
}

void menu_on_up(uint8_t* rdram, CpuContext* ctx) {
    const Press p = press_of(rdram, ctx);
    if (p.reaction_pending()) return;
    if (p.name_screen()) {
        press_move_key(p, fc::kKeyTargetRow, fc::kKeyRow, kKeyCells - 1);
    } else {
        press_move_cursor(p, 0);
    }
}

void menu_on_down(uint8_t* rdram, CpuContext* ctx) {
    const Press p = press_of(rdram, ctx);
    if (p.reaction_pending()) return;
    if (p.name_screen()) {
        press_move_key(p, fc::kKeyTargetRow, fc::kKeyRow, 1);
    } else {
        press_move_cursor(p, 1);
    }
}

// Off the name screens left and right mean what C-left and C-right mean, which the shell calls next.
void menu_on_left(uint8_t* rdram, CpuContext* ctx) {
    const Press p = press_of(rdram, ctx);
    // A key move leaves the kind set, so when the shell calls the C-left handler next,
    // press_forward finds a reaction pending and the press does not act twice.
    if (!p.reaction_pending() && p.name_screen()) press_move_key(p, fc::kKeyTargetColumn, fc::kKeyColumn, kKeyCells - 1);
}

void menu_on_right(uint8_t* rdram, CpuContext* ctx) {
    const Press p = press_of(rdram, ctx);
    if (!p.reaction_pending() && p.name_screen()) press_move_key(p, fc::kKeyTargetColumn, fc::kKeyColumn, 1);
}

namespace {
// Shared by the four C buttons; the reaction kind is left alone here.
void press_forward(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn) {
    const Press p = press_of(rdram, ctx);
    if (!p.reaction_pending()) call_game(rdram, ctx, fn, p.controller());
}
}  // namespace

void menu_on_c_left(uint8_t* rdram, CpuContext* ctx) { press_forward(rdram, ctx, menu_ctl_step_left); }
void menu_on_c_right(uint8_t* rdram, CpuContext* ctx) { press_forward(rdram, ctx, menu_ctl_step_right); }
void menu_on_c_up(uint8_t* rdram, CpuContext* ctx) { press_forward(rdram, ctx, menu_ctl_info_scroll_up); }
void menu_on_c_down(uint8_t* rdram, CpuContext* ctx) { press_forward(rdram, ctx, menu_ctl_info_scroll_down); }

void menu_get_controller(uint8_t* rdram, CpuContext* ctx) {
    // Returns an address, not a copy. With the controller at 0x80093010 the 64-bit register holds
    // 0xFFFFFFFF80093010, the sign-extended form MIPS uses for 32-bit values.
    return_u32_sign_extended(ctx, arg_word(rdram, ctx, 0) + fc::kMenuController);
}

namespace {
namespace mh = menu_handler;
// Pairs each game address with the host function that serves it. A new handler needs a row here as
// well as its definition.
const GameFunction kMenuInputHandlerFunctions[] = {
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
    {0x80052FFC, menu_get_controller},
};
}  // namespace

FunctionList menu_input_handler_functions() { return kMenuInputHandlerFunctions; }

}  // namespace zrv::game
