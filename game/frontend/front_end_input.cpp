// The menus' buttons: each pressed button of the tick reaches its handler once, in a fixed order,
// player 1 on every screen but 8 and player 2 on the screens where two players choose.
#include <iterator>

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace fc = front_end_context;
namespace flag = input_flag;

namespace {

constexpr uint32_t kScreenClearFlag = 0x8007ED78;  // u32: 1 clears the whole framebuffer this frame

namespace mh = menu_handler;

enum class InputTest { kAny, kSideways };

// A flag test, the bits consumed when it holds, and the handlers (game addresses) then called in order.
struct ButtonRule {
    uint32_t bits;
    InputTest test;
    uint32_t first;
    uint32_t second;
};

// Left or right count only while neither up nor down is held.
constexpr uint32_t kUpDown = flag::kUp | flag::kDown;

// Player 1's Z on screens 4, 29, 38 and 42 is handled apart (below). The handlers are called through
// the function lookup by their game addresses.
const ButtonRule kPlayer1Rules[] = {
    {flag::kR, InputTest::kAny, mh::kR, 0},
    {flag::kCDown, InputTest::kAny, mh::kCDown, 0},
    {flag::kCUp, InputTest::kAny, mh::kCUp, 0},
    {flag::kCLeft, InputTest::kAny, mh::kCLeft, 0},
    {flag::kCRight, InputTest::kAny, mh::kCRight, 0},
    {flag::kLeft, InputTest::kSideways, mh::kLeft, mh::kCLeft},
    {flag::kRight, InputTest::kSideways, mh::kRight, mh::kCRight},
    {flag::kDown, InputTest::kAny, mh::kDown, 0},
    {flag::kUp, InputTest::kAny, mh::kUp, 0},
    {flag::kStart, InputTest::kAny, mh::kStart, 0},
    {flag::kZ, InputTest::kAny, mh::kZ, 0},
    {flag::kA, InputTest::kAny, mh::kConfirm, 0},
    {flag::kB, InputTest::kAny, mh::kBack, 0},
};
const ButtonRule kPlayer2Rules[] = {
    {flag::kCLeft, InputTest::kAny, mh::kCLeft, 0},
    {flag::kR, InputTest::kAny, mh::kR, 0},
    {flag::kCRight, InputTest::kAny, mh::kCRight, 0},
    {flag::kCDown, InputTest::kAny, mh::kCDown, 0},
    {flag::kCUp, InputTest::kAny, mh::kCUp, 0},
    {flag::kLeft, InputTest::kSideways, mh::kCLeft, 0},
    {flag::kRight, InputTest::kSideways, mh::kCRight, 0},
    {flag::kDown, InputTest::kAny, mh::kDown, 0},
    {flag::kUp, InputTest::kAny, mh::kUp, 0},
    {flag::kZ, InputTest::kAny, mh::kZ, 0},
    {flag::kA, InputTest::kAny, mh::kConfirm, 0},
    {flag::kB, InputTest::kAny, mh::kBack, 0},
};

void input_handle(uint8_t* rdram, CpuContext* ctx, uint32_t handler) {
    set_arg(rdram, ctx, 0, fc::kAddress);
    call_by_address(rdram, ctx, handler);
}

bool input_z_confirms(int32_t screen) { return screen == 4 || screen == 29 || screen == 38 || screen == 42; }
bool input_two_players(int32_t screen) { return screen == 2 || screen == 3 || screen == 4 || screen == 8; }

// Every test reads the flags again: a handler may consume or add bits for the later tests.
bool input_holds(const uint8_t* rdram, uint32_t pad, const ButtonRule& rule) {
    const uint32_t flags = recomp::load_u32(rdram, pad + pad_record::kInput);
    if (rule.test == InputTest::kSideways) return (flags & (rule.bits | kUpDown)) == rule.bits;
    return (flags & rule.bits) != 0;
}

void input_run_rules(uint8_t* rdram, CpuContext* ctx, uint32_t pad, const ButtonRule* rules, size_t n, bool z_confirms) {
    for (size_t i = 0; i < n; i++) {
        const ButtonRule& rule = rules[i];
        if (!input_holds(rdram, pad, rule)) continue;
        call_game(rdram, ctx, consume_pressed, pad, rule.bits);
        if (rule.bits == flag::kZ && z_confirms) {
            call_game(rdram, ctx, career_arm_next_race_option, kCareerState);
            input_handle(rdram, ctx, mh::kConfirm);
            continue;
        }
        input_handle(rdram, ctx, rule.first);
        if (rule.second != 0) input_handle(rdram, ctx, rule.second);
    }
}

}  // namespace

void front_end_dispatch_input(uint8_t* rdram, CpuContext* ctx) {
    recomp::store_u32(rdram, kScreenClearFlag, 0);
    const uint32_t player1 = input_block::pad(input_block::kLive, 0);
    const uint32_t player2 = input_block::pad(input_block::kLive, 1);
    call_game(rdram, ctx, stick_to_directions, player1);
    const int32_t screen = recomp::load_s32(rdram, frontend_words::kCurrentScreenId);
    if (screen != 8) input_run_rules(rdram, ctx, player1, kPlayer1Rules, std::size(kPlayer1Rules), input_z_confirms(screen));
    if (input_two_players(recomp::load_s32(rdram, frontend_words::kCurrentScreenId))) {
        call_game(rdram, ctx, stick_to_directions, player2);
        input_run_rules(rdram, ctx, player2, kPlayer2Rules, std::size(kPlayer2Rules), false);
    }
}

namespace {
const GameFunction kFrontEndInputFunctions[] = {
    {0x8004E19C, front_end_dispatch_input},
};
}  // namespace

FunctionList front_end_input_functions() { return kFrontEndInputFunctions; }

}  // namespace zrv::game
