// The front end's buttons, screen drawing and name keyboard in plain game memory. The button
// handlers are test functions at their game addresses that write down their calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/career/career_layout.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/menu_views.h"
#include "game/frontend/picture_box.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/render/display_list_words.h"
#include "tests/frontend/shell_fixture.h"
#include "tests/kit/test_code_table.h"

using namespace zrv::game;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;
using zrv::test::ctx_field;
using zrv::test::kShellContext;
using zrv::test::set_ctx_field;

namespace fc = front_end_context;
namespace mh = menu_handler;

namespace {

std::vector<std::string> handled;
uint32_t confirm_consumes = 0;  // bits that the fake confirm consumes on the pad it came from

uint32_t pad_of(int player) { return input_block::pad(input_block::kLive, static_cast<uint32_t>(player)); }

template <const char* Name>
void record_handler(uint8_t*, recomp::CpuContext*) {
    handled.push_back(Name);
}
constexpr char kConfirmName[] = "confirm", kBackName[] = "back", kStartName[] = "start", kZName[] = "z", kRName[] = "r",
               kUpName[] = "up", kDownName[] = "down", kLeftName[] = "left", kRightName[] = "right", kCLeftName[] = "c-left",
               kCRightName[] = "c-right", kCUpName[] = "c-up", kCDownName[] = "c-down";

void fake_confirm(uint8_t* rdram, recomp::CpuContext*) {
    handled.push_back(kConfirmName);
    if (confirm_consumes != 0) Call(rdram, 0x80370000u).arg(pad_of(0)).arg(confirm_consumes).run(consume_pressed);
}

void install_handlers() {
    zrv::test::install_test_functions({
        {mh::kConfirm, fake_confirm},
        {mh::kBack, record_handler<kBackName>},
        {mh::kStart, record_handler<kStartName>},
        {mh::kZ, record_handler<kZName>},
        {mh::kR, record_handler<kRName>},
        {mh::kUp, record_handler<kUpName>},
        {mh::kDown, record_handler<kDownName>},
        {mh::kLeft, record_handler<kLeftName>},
        {mh::kRight, record_handler<kRightName>},
        {mh::kCLeft, record_handler<kCLeftName>},
        {mh::kCRight, record_handler<kCRightName>},
        {mh::kCUp, record_handler<kCUpName>},
        {mh::kCDown, record_handler<kCDownName>},
    });
}

struct Screens : zrv::test::ShellMemory {
    void screen(int32_t id) { store_s32(rdram(), frontend_words::kCurrentScreenId, id); }
    std::vector<std::string> press(int32_t screen_id, uint32_t player1, uint32_t player2 = 0) {
        screen(screen_id);
        handled.clear();
        store_u32(rdram(), pad_of(0), player1);
        store_u32(rdram(), pad_of(1), player2);
        store_u32(rdram(), pad_of(0) + 4, 0);
        store_u32(rdram(), pad_of(1) + 4, 0);
        call(front_end_dispatch_input);
        return handled;
    }
    // The scissors the main list sets, as {x0, y0, x1, y1}.
    std::vector<std::vector<int32_t>> scissors() {
        std::vector<std::vector<int32_t>> out;
        for (uint32_t b : run_blocks()) {
            const uint32_t w0 = load_u32(rdram(), b + 8), w1 = load_u32(rdram(), b + 12);
            if ((w0 >> 24) != 0xED) continue;
            out.push_back({static_cast<int32_t>((w0 >> 12) & 0xFFF) / 4, static_cast<int32_t>(w0 & 0xFFF) / 4,
                           static_cast<int32_t>((w1 >> 12) & 0xFFF) / 4, static_cast<int32_t>(w1 & 0xFFF) / 4});
        }
        return out;
    }
    void reset_list() { store_u32(rdram(), display_list_words::kMainListHead, zrv::test::kMainList); }
    size_t draw(int32_t id) {
        reset_list();
        screen(id);
        call(screen_draw, {kShellContext});
        return run_blocks().size();
    }
};

using Calls = std::vector<std::string>;
namespace f = zrv::game::input_flag;

}  // namespace

TEST(FrontEndInput, ButtonsReachTheirHandlersInTheGamesOrder) {
    install_handlers();
    Screens s;
    store_u8(s.rdram(), kCareerState + career::kArmedTrackOption, 0);
    // Screen 8 listens to player 2 only; 2, 3 and 4 to both, player 1 first.
    EXPECT_EQ(s.press(8, f::kA, f::kB), (Calls{"back"}));
    EXPECT_EQ(s.press(3, f::kA, f::kB), (Calls{"confirm", "back"}));
    EXPECT_EQ(s.press(0, f::kA, f::kB), (Calls{"confirm"}));
    // A and B together: confirm, then back unless confirm took B.
    EXPECT_EQ(s.press(0, f::kA | f::kB), (Calls{"confirm", "back"}));
    confirm_consumes = f::kB;
    EXPECT_EQ(s.press(0, f::kA | f::kB), (Calls{"confirm"}));
    confirm_consumes = 0;
    // Sideways counts only alone; alone it also steps the controller.
    EXPECT_EQ(s.press(0, f::kLeft | f::kUp), (Calls{"up"}));
    EXPECT_EQ(s.press(0, f::kLeft), (Calls{"left", "c-left"}));
    EXPECT_EQ(s.press(0, f::kRight | f::kDown), (Calls{"down"}));
    EXPECT_EQ(s.press(3, 0, f::kLeft), (Calls{"c-left"}));
    // Every test reads the flags again: one press, one call, in the table's order.
    EXPECT_EQ(s.press(0, f::kR | f::kCDown | f::kCUp | f::kStart | f::kZ), (Calls{"r", "c-down", "c-up", "start", "z"}));
    EXPECT_EQ(load_u32(s.rdram(), pad_of(0) + 4), f::kR | f::kCDown | f::kCUp | f::kStart | f::kZ);
    EXPECT_EQ(s.press(2, 0, f::kStart | f::kZ | f::kCLeft | f::kR), (Calls{"c-left", "r", "z"}));
    // Z arms the next race's option and confirms on 4, 29, 38 and 42.
    for (int32_t screen : {4, 29, 38, 42}) {
        store_u8(s.rdram(), kCareerState + career::kArmedTrackOption, 0);
        EXPECT_EQ(s.press(screen, f::kZ), (Calls{"confirm"})) << screen;
        EXPECT_NE(load_u8(s.rdram(), kCareerState + career::kArmedTrackOption), 0) << screen;
    }
    store_u8(s.rdram(), kCareerState + career::kArmedTrackOption, 0);
    EXPECT_EQ(s.press(9, f::kZ), (Calls{"z"}));
    EXPECT_EQ(load_u8(s.rdram(), kCareerState + career::kArmedTrackOption), 0);
    EXPECT_EQ(s.press(4, 0, f::kZ), (Calls{"z"}));  // player 2's Z never confirms
}

TEST(ScreenDraw, LayoutsAndTheTickersVisibleSpans) {
    Screens s;
    set_ctx_field(s.rdram(), fc::kClip1, 124);
    set_ctx_field(s.rdram(), fc::kClip2, 130);
    using Rects = std::vector<std::vector<int32_t>>;
    const Rects two = {{124, 50, 312, 120}, {130, 0, 312, 480}, {0, 0, 320, 480}};
    for (int32_t id : {0, 1, 10}) {
        s.draw(id);
        EXPECT_EQ(s.scissors(), two) << id;
    }
    s.draw(12);  // a one-ticker screen with neither an info panel page nor a page view
    EXPECT_EQ(s.scissors(), (Rects{{124, 50, 312, 120}, {0, 0, 320, 480}}));
    s.draw(3);
    EXPECT_EQ(s.scissors(), Rects{});

    // A clip column at or past 312 leaves the ticker nothing.
    set_ctx_field(s.rdram(), fc::kClip1, 312);
    set_ctx_field(s.rdram(), fc::kClip2, 320);
    s.draw(10);
    EXPECT_EQ(s.scissors(), (Rects{{312, 50, 312, 120}, {320, 0, 320, 480}, {0, 0, 320, 480}}));

    // Screen 45: the pictures and strips alone, as the plain layout draws them without the menu, whose
    // page view draws on screen 3.
    const size_t race = s.draw(45);
    s.reset_list();
    s.screen(3);
    s.call(page_view_draw, {menu_controller::kAddress + menu_controller::kPageView});
    const size_t page = s.run_blocks().size();
    const size_t plain = s.draw(3);
    EXPECT_EQ(race, plain - page);
    EXPECT_GT(race, 0u);
    EXPECT_EQ(s.draw(46), 0u);
    zrv::test::poke_string(s.rdram(), 0x8009E0E8u, "tela %d sem desenho");
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.draw(47), 0u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("tela 47 sem desenho"), std::string::npos);
}

namespace {

constexpr uint32_t kKeyboard = 0x80095650u;

struct NameScreen : Screens {
    NameScreen() {
        // Row 0: A B C < ~ D E; the rest spaces.
        const char keys[] = "ABC<~DE";
        for (uint32_t i = 0; i < 49; i++) store_u8(rdram(), kKeyboard + i, i < 7 ? static_cast<uint8_t>(keys[i]) : ' ');
        // The preview character is drawn straight from the kind-1 sheet.
        call(sprite_init, {fonts::kFontSheetSprite, static_cast<uint32_t>(fonts::kFontSheetWidth), 16, sprite::kI4});
        screen(14);
        set_ctx_field(rdram(), fc::kScreen, 14);
        call(screen_build_name_entry, {kShellContext});
    }
    uint32_t type(int32_t column) {
        set_ctx_field(rdram(), fc::kKeyRow, 0);
        set_ctx_field(rdram(), fc::kKeyColumn, column);
        return call(name_entry_type_key, {kShellContext});
    }
    std::string name() { return zrv::test::peek_string(rdram(), kShellContext + fc::kName); }
    int32_t name_panel_count() { return ctx_field(rdram(), fc::panel_at(1) + panel::kCount); }
};

}  // namespace

TEST(NameEntry, TypingDeletingAndTheEndKey) {
    NameScreen s;
    EXPECT_EQ(s.name(), "");
    EXPECT_EQ(ctx_field(s.rdram(), fc::kKeyX), 115);
    EXPECT_EQ(ctx_field(s.rdram(), fc::kKeyY), 151);
    std::vector<uint32_t> ends;
    for (int32_t column : {0, 1, 2, 3, 4}) ends.push_back(s.type(column));
    EXPECT_EQ(ends, (std::vector<uint32_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(s.name(), "AB");
    EXPECT_EQ(s.name_panel_count(), 2);

    // '<' on an empty name: still empty, the panel made again.
    s.type(3);
    s.type(3);
    set_ctx_field(s.rdram(), fc::panel_at(1) + panel::kCount, 99);
    EXPECT_EQ(s.type(3), 0u);
    EXPECT_EQ(s.name(), "");
    EXPECT_EQ(s.name_panel_count(), 0);

    // Twelve characters take only '<' and '~'.
    for (int i = 0; i < 12; i++) s.type(i % 2 == 0 ? 5 : 6);
    EXPECT_EQ(s.name(), "DEDEDEDEDEDE");
    EXPECT_EQ(s.type(0), 0u);
    EXPECT_EQ(s.name(), "DEDEDEDEDEDE");
    EXPECT_EQ(s.type(4), 1u);
    EXPECT_EQ(s.type(3), 0u);
    EXPECT_EQ(s.name(), "DEDEDEDEDED");
}

TEST(NameEntry, ThePreviewBlinksAndAFullNameHidesIt) {
    NameScreen s;
    for (int i = 0; i < 11; i++) s.type(0);
    set_ctx_field(s.rdram(), fc::kKeyImage, 0);
    const size_t with_preview = s.draw(14);
    set_ctx_field(s.rdram(), fc::kKeyImage, 5);
    const size_t blinked = s.draw(14);
    EXPECT_GT(with_preview, blinked);
    set_ctx_field(s.rdram(), fc::kKeyImage, 0);
    s.type(0);
    EXPECT_EQ(s.draw(14), blinked);
    // During a screen change only the frame, pictures, strips and ticker are drawn.
    set_ctx_field(s.rdram(), fc::kKind, kTransitionChange);
    EXPECT_LT(s.draw(14), blinked);
}

TEST(NameEntry, ATwelveCharacterNameSitsThreePixelsRightOfItsCentre) {
    // The top-left corners of the texture rectangles that the main list's blocks draw.
    const auto corners = [](NameScreen& s) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const zrv::test::DrawnRect& r : zrv::test::drawn_rects(s.rdram())) out.emplace_back(r.x0, r.y0);
        return out;
    };
    for (int32_t n : {11, 12}) {
        NameScreen s;
        for (int32_t i = 0; i < n; i++) s.type(0);
        const int32_t w = static_cast<int32_t>(s.call(panel_get_width, {kShellContext + fc::panel_at(1)}));
        s.draw(14);
        const auto drawn = corners(s);
        const int32_t centred = 234 - (w >> 1);
        const bool at_centre = std::find(drawn.begin(), drawn.end(), std::make_pair(centred, 110)) != drawn.end();
        const bool moved = std::find(drawn.begin(), drawn.end(), std::make_pair(centred + 3, 110)) != drawn.end();
        EXPECT_EQ(at_centre, n == 11) << n;
        EXPECT_EQ(moved, n == 12) << n;
    }
}
