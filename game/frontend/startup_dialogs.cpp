// The start-up's messages and Controller Pak dialogs: one look (background, a box of one-pixel lines,
// centred orange lines) and, for the dialogs, a blinking grey highlight whose choice is remembered
// from one showing to the next. Each frame step reads the input first and returns a confirmed
// choice without drawing.
#include "game/call_args.h"
#include "game/frontend/startup_screens.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/module_lists.h"
#include "input/pak/pak_entries.h"

namespace zrv::game {

using namespace startup;
namespace sf = startup_frame;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// text is normally the game address of a string. kDamagedRows reuses the pair and puts the screen
// row there instead.
struct PanelText {
    int32_t panel;
    uint32_t text;
};

void make_panels(uint8_t* rdram, CpuContext* ctx, std::initializer_list<PanelText> texts) {
    for (const PanelText& t : texts) sf::make_panel(rdram, ctx, t.panel, t.text);
}

// Opens a frame and leaves it open, so the caller can add rows of its own and must then call
// sf::end. The blink colour is set before the box is drawn because the highlighted panel may be
// one of the box's lines, as in boot_dlg_no_room_frame. A negative highlight skips the blink and
// ignores blink_byte.
void dialog_frame(uint8_t* rdram, CpuContext* ctx, int32_t highlight, uint32_t blink_byte, int32_t box_h, int32_t lines) {
    sf::begin(rdram, ctx);
    sf::background(rdram, ctx);
    if (highlight >= 0) sf::blink(rdram, ctx, highlight, blink_byte);
    call_game(rdram, ctx, boot_message_box, box_h, lines);
}

// The old choice goes back to plain grey first, since its last blink may have left it in the
// darker shade. That has to happen before the store, while the word still names the old panel:
// with first_panel 34 and a change from 0 to 1, panel 34 is greyed.
void set_choice(uint8_t* rdram, CpuContext* ctx, uint32_t word, int32_t first_panel, int32_t choice) {
    sf::grey(rdram, ctx, first_panel + load_s32(rdram, word), first_panel + load_s32(rdram, word));
    store_u32(rdram, word, static_cast<uint32_t>(choice));
}

}  // namespace

// Draws a box h lines high, centred in 240 lines, and n text lines from panel 30 on, ten lines
// apart. For h = 75 the top is 82 and the text rows are 85, 95, 105 and so on. With n = 0 only the
// outline appears. The panels must already have been made.
void boot_message_box(uint8_t* rdram, CpuContext* ctx) {
    const int32_t h = arg_s32(rdram, ctx, 0);
    const int32_t n = arg_s32(rdram, ctx, 1);
    const int32_t top = (240 - h) >> 1;
    call_sprite_draw(rdram, ctx, kSpriteLine, 50, top, 0, 0);
    call_sprite_draw(rdram, ctx, kSpriteLine, 50, top + h, 0, 0);
    sf::draw_flipped(rdram, ctx, kSpriteLine, 50, top, 1, h);
    sf::draw_flipped(rdram, ctx, kSpriteLine, 269, top, 1, h);
    for (int32_t i = 0; i < n; i++) sf::centred(rdram, ctx, 30 + i, top + 10 * i + 3);
}

// Draws one frame of a message whose panels were built beforehand. Mode 0 shows four lines and
// mode 3 shows two; any other mode leaves just the background. No button is tested, and the result
// is always 1.
void boot_fatal_message_frame(uint8_t* rdram, CpuContext* ctx) {
    const int32_t mode = arg_s32(rdram, ctx, 0);
    call_game(rdram, ctx, update_clock_and_input, input_block::kLive);
    sf::begin(rdram, ctx);
    sf::background(rdram, ctx);
    if (mode == 0) {
        call_game(rdram, ctx, boot_message_box, 45, 4);
    } else if (mode == 3) {
        call_game(rdram, ctx, boot_message_box, 25, 2);
    }
    sf::end(rdram, ctx);
    return_s32(ctx, 1);
}

// Fills panels 30 to 33, the ones a four-line box draws.
void boot_msg_no_controller(uint8_t* rdram, CpuContext* ctx) {
    make_panels(rdram, ctx, {{30, 0x8009C8C0}, {31, 0x8009C8CC}, {32, 0x8009C8E8}, {33, 0x8009C908}});
    sf::orange(rdram, ctx, 30, 33);
}

// Fills panels 30 and 31, enough for a two-line box.
void boot_msg_tv_standard(uint8_t* rdram, CpuContext* ctx) {
    make_panels(rdram, ctx, {{30, 0x8009C920}, {31, 0x8009C93C}});
    sf::orange(rdram, ctx, 30, 31);
}

// Panels 30 to 33 are the message and 34 and 35 the two choices. The frame function relies on this
// split: its box draws the first four, and it places the choices itself.
void boot_dlg_no_pak_build(uint8_t* rdram, CpuContext* ctx) {
    make_panels(rdram, ctx, {{30, 0x8009C954}, {31, 0x8009C960}, {32, 0x8009C97C}, {33, 0x8009C994}, {34, 0x8009C9A8}, {35, 0x8009C9B4}});
    sf::orange(rdram, ctx, 30, 33);
    sf::grey(rdram, ctx, 34, 35);
}

// The confirmation is read before the move, so a move in the same frame does not count.
void boot_dlg_no_pak_frame(uint8_t* rdram, CpuContext* ctx) {
    sf::read_input(rdram, ctx);
    // Has to come after the input is read and before up and down are taken, so that the stick can
    // count as a direction.
    sf::directions(rdram, ctx);
    // All four buttons are taken before any is tested, so a short-circuited test cannot skip one.
    const bool start = sf::take(rdram, ctx, input_flag::kStart);
    const bool a = sf::take(rdram, ctx, input_flag::kA);
    const bool up = sf::take(rdram, ctx, input_flag::kUp);
    const bool down = sf::take(rdram, ctx, input_flag::kDown);
    const int32_t choice = load_s32(rdram, kChoiceNoPak);
    if (start || a) {
        // Returns 1 or 2 for the two choices, because 0 means the dialog is still open.
        return_s32(ctx, choice + 1);
        return;
    }
    // With two choices, up and down both just switch to the other one. Pressing both in one frame
    // switches once.
    if (up || down) set_choice(rdram, ctx, kChoiceNoPak, 34, choice ^ 1);
    dialog_frame(rdram, ctx, 34 + load_s32(rdram, kChoiceNoPak), kBlinkNoPak, 75, 4);
    sf::centred(rdram, ctx, 34, 135);
    sf::centred(rdram, ctx, 35, 145);
    sf::end(rdram, ctx);
    return_s32(ctx, 0);
}

void boot_msg_pak_found_build(uint8_t* rdram, CpuContext* ctx) {
    make_panels(rdram, ctx, {{30, 0x8009C9C0}});
    // Ports count from 0 in memory and from 1 on the screen.
    sf::make_panel_formatted(rdram, ctx, 31, 0x8009C9DC, load_u32(rdram, kSelectedPort) + 1);
    make_panels(rdram, ctx, {{32, 0x8009C9FC}, {33, 0x8009CA18}, {34, 0x8009CA28}});
    sf::orange(rdram, ctx, 30, 33);
    sf::grey(rdram, ctx, 34, 34);
}

// There is a single option, so panel 34 is always the highlight and no direction is read. Returns
// 1 once Start or A is pressed, 0 until then.
void boot_msg_pak_found_frame(uint8_t* rdram, CpuContext* ctx) {
    sf::read_input(rdram, ctx);
    const bool start = sf::take(rdram, ctx, input_flag::kStart);
    const bool a = sf::take(rdram, ctx, input_flag::kA);
    if (start || a) {
        return_s32(ctx, 1);
        return;
    }
    dialog_frame(rdram, ctx, 34, kBlinkPakFound, 55, 4);
    sf::centred(rdram, ctx, 34, 135);
    sf::end(rdram, ctx);
    return_s32(ctx, 0);
}

namespace {
void build_damaged_pak(uint8_t* rdram, CpuContext* ctx) {
    make_panels(rdram, ctx, {{25, 0x8009CBAC}, {26, 0x8009CBC4}});
    sf::make_panel_formatted(rdram, ctx, 27, 0x8009CBE4, load_u32(rdram, kSelectedPort) + 1);
    make_panels(rdram, ctx, {{28, 0x8009CC08}, {30, 0x8009CC0C}, {35, 0x8009CC24}, {31, 0x8009CC34}, {32, 0x8009CC48},
                             {33, 0x8009CC60}, {34, 0x8009CC68}, {36, 0x8009CC84}});
    // The whole range turns orange first, then the three choices 31 to 33 are set back to grey.
    // The other order would lose the grey.
    sf::orange(rdram, ctx, 25, 36);
    sf::grey(rdram, ctx, 31, 33);
}
// Panel 28 is a blank line, drawn three times as a spacer.
constexpr PanelText kDamagedRows[] = {{25, 57}, {26, 67}, {27, 77}, {28, 87}, {31, 97}, {30, 107}, {35, 117},
                                      {28, 127}, {32, 137}, {28, 147}, {33, 157}, {34, 167}, {36, 177}};
}  // namespace

// Its own loop, which also watches for the pak being pulled out.
void boot_dlg_damaged_pak(uint8_t* rdram, CpuContext* ctx) {
    uint8_t blink_phase = 1;
    build_damaged_pak(rdram, ctx);
    sf::read_input(rdram, ctx);
    // A press of A already found here confirms choice 0 before anything is drawn.
    bool confirmed = sf::take(rdram, ctx, input_flag::kA);
    int32_t choice = 0;
    for (;;) {
        // A press is acted on one pass later, so a move made in the same frame counts. A pak
        // missing in that frame wins over the press, since its test comes first.
        if (confirmed) {
            return_s32(ctx, choice);
            return;
        }
        sf::read_input(rdram, ctx);
        sf::directions(rdram, ctx);
        confirmed = sf::take(rdram, ctx, input_flag::kA);
        const bool up = sf::take(rdram, ctx, input_flag::kUp);
        const bool down = sf::take(rdram, ctx, input_flag::kDown);
        int32_t moved = choice;
        // Up adds 2 instead of subtracting 1, which keeps the remainder from going negative:
        // choice 0 becomes 2. Down and up together add 3 and change nothing.
        if (down) moved = (moved + 1) % 3;
        if (up) moved = (moved + 2) % 3;
        if (moved != choice) {
            sf::grey(rdram, ctx, 31 + choice, 31 + choice);
            choice = moved;
        }
        // The plug pattern has one bit per port: port 2 is tested with 4.
        const uint32_t port_bit = 1u << load_u32(rdram, kSelectedPort);
        if ((sf::plug_pattern(rdram, ctx) & port_bit) == 0) {
            // A missing pak gives the same result as the third choice, so the caller cannot tell
            // the two apart.
            return_s32(ctx, 2);
            return;
        }
        sf::begin(rdram, ctx);
        sf::background(rdram, ctx);
        // The same two greys as sf::blink, which cannot be used here because it keeps its phase in
        // a byte of game memory.
        const uint32_t g = blink_phase != 0 ? 100u : 175u;
        call_game(rdram, ctx, panel_set_color, panel_at(31 + choice), g, g, g);
        blink_phase = blink_phase != 0 ? 0 : 1;
        call_game(rdram, ctx, boot_message_box, 135, 0);
        for (const PanelText& row : kDamagedRows) sf::centred(rdram, ctx, row.panel, static_cast<int32_t>(row.text));
        sf::end(rdram, ctx);
    }
}

// Runs the repair first, then shows its outcome until A is pressed.
void boot_pak_repair(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, pak::osPfsRepairId, sf::file_system(rdram));
    // The repair's result picks the text and has to be read before make_panels makes further
    // calls, which can replace it.
    make_panels(rdram, ctx, {{30, result_s32(ctx) == 0 ? 0x8009CADCu : 0x8009CAF0u}, {31, 0x8009CB00}});
    sf::orange(rdram, ctx, 30, 31);
    for (;;) {
        sf::read_input(rdram, ctx);
        if (sf::take(rdram, ctx, input_flag::kA)) return;
        // No highlight, so the blink byte of 0 is never used.
        dialog_frame(rdram, ctx, -1, 0, 25, 2);
        sf::end(rdram, ctx);
    }
}

// All eight panels, choices included, are drawn by the box itself as consecutive lines, so 30 to
// 37 must stay without a gap.
void boot_dlg_no_room_build(uint8_t* rdram, CpuContext* ctx) {
    make_panels(rdram, ctx, {{30, 0x8009CDEC}, {31, 0x8009CE0C}, {32, 0x8009CE2C}, {33, 0x8009CE48}, {34, 0x8009CE6C},
                             {35, 0x8009CE90}, {36, 0x8009CE94}, {37, 0x8009CEAC}});
    sf::orange(rdram, ctx, 30, 34);
    sf::grey(rdram, ctx, 36, 37);
}

// The move is read before the confirmation, so a move in the same frame is what gets confirmed.
void boot_dlg_no_room_frame(uint8_t* rdram, CpuContext* ctx) {
    sf::read_input(rdram, ctx);
    sf::directions(rdram, ctx);
    const bool up = sf::take(rdram, ctx, input_flag::kUp);
    const bool down = sf::take(rdram, ctx, input_flag::kDown);
    const bool a = sf::take(rdram, ctx, input_flag::kA);
    const bool start = sf::take(rdram, ctx, input_flag::kStart);
    // With choice 0, down and A in one frame store 1 here, and the return below gives 2.
    if (up || down) set_choice(rdram, ctx, kChoiceNoRoom, 36, load_s32(rdram, kChoiceNoRoom) ^ 1);
    if (a || start) {
        return_s32(ctx, load_s32(rdram, kChoiceNoRoom) + 1);
        return;
    }
    dialog_frame(rdram, ctx, 36 + load_s32(rdram, kChoiceNoRoom), kBlinkNoRoom, 85, 8);
    sf::end(rdram, ctx);
    return_s32(ctx, 0);
}

namespace {
// Each entry pairs a game address with the host function for it.
const GameFunction kStartupDialogFunctions[] = {
    {0x80038164, boot_msg_no_controller},
    {0x8003824C, boot_msg_tv_standard},
    {0x800382FC, boot_dlg_no_pak_build},
    {0x80038454, boot_dlg_no_pak_frame},
    {0x800386C0, boot_msg_pak_found_build},
    {0x800387F8, boot_msg_pak_found_frame},
    {0x8003897C, boot_fatal_message_frame},
    {0x80038B3C, boot_message_box},
    {0x80039318, boot_pak_repair},
    {0x80039608, boot_dlg_damaged_pak},
    {0x8003B6A0, boot_dlg_no_room_frame},
};
}  // namespace

FunctionList startup_dialog_functions() { return kStartupDialogFunctions; }

}  // namespace zrv::game
