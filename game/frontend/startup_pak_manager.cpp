// The start-up's Controller Pak manager: the four ports with their icons, the 16 notes of the selected
// pak in a nine-row window, deleting a note with a Z confirmation and repairing a damaged ID. Every
// change of port, pak or window rebuilds the whole page from the pak.
#include "game/call_args.h"
#include "game/frontend/startup_screens.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/module_lists.h"
#include "input/pak/pak_entries.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace startup;
namespace sf = startup_frame;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// The window shows notes first to first + 8, so with 16 notes and nine rows its last start is 16 -
// 9 = 7, which shows indexes 7 to 15. A larger start would ask the pak for notes past the last
// one.
constexpr int32_t kLastFirst = kNotes - kVisibleRows;  // the window's last start
constexpr uint32_t kNoNoteText = 0x8009CD74;
constexpr uint32_t kNoPagesText = 0x8009CD7C;
constexpr uint32_t kNoNumberFormat = 0x8009CD80;
constexpr uint32_t kPagesFormat = 0x8009CD6C;
constexpr uint32_t kNumberFormat = 0x8009CD70;
constexpr uint32_t kNoPakText = 0x8009CD84;
constexpr int32_t kPakNoFile = 5;

int32_t selected(const uint8_t* rdram) { return load_s32(rdram, kNoteSelected); }
int32_t first(const uint8_t* rdram) { return load_s32(rdram, kNoteFirst); }
void set_word(uint8_t* rdram, uint32_t addr, int32_t v) { store_u32(rdram, addr, static_cast<uint32_t>(v)); }
// Reads both words anew on each call, because a port step or a probe can change them in the middle
// of a frame.
int32_t selected_status(const uint8_t* rdram) { return sf::status(rdram, load_s32(rdram, kSelectedPort)); }

// The note's name in text characters: name codes up to the first 0, then '.' and the extension's
// first character when there is one; zeros fill the rest of the buffer.
void name_from_state(uint8_t* rdram, CpuContext* ctx, uint32_t state, uint32_t buffer) {
    // Counts the bytes written. At most 16 name characters, the dot and one extension character go
    // in, 18 of the 20 bytes, so the zero fill adds at least two and the text is terminated.
    int32_t n = 0;
    auto put = [&](uint8_t c) { store_u8(rdram, buffer + static_cast<uint32_t>(n++), c); };
    for (uint32_t i = 0; i < 16; i++) {
        const uint8_t code = load_u8(rdram, state + file_state::kName + i);
        if (code == 0) break;
        call_game(rdram, ctx, pak_char_to_text, static_cast<uint32_t>(code));
        put(static_cast<uint8_t>(result_u32(ctx)));
    }
    const uint8_t ext = load_u8(rdram, state + file_state::kExtension);
    if (ext != 0) {
        put('.');
        call_game(rdram, ctx, pak_char_to_text, static_cast<uint32_t>(ext));
        put(static_cast<uint8_t>(result_u32(ctx)));
    }
    while (n < kNameBytes) put(0);
}

bool file_state_of(uint8_t* rdram, CpuContext* ctx, int32_t note, uint32_t state) {
    call_game(rdram, ctx, pak::osPfsFileState, sf::file_system(rdram), note, state);
    return result_s32(ctx) == 0;
}

// Draws double lines around one port's icons, 32 pixels wide from x0. The length has to be bottom
// - 17 for the sides to end on the lower line: for bottom 69 it is 52, which covers rows 19 to 70.
void draw_line_frame(uint8_t* rdram, CpuContext* ctx, int32_t x0, int32_t bottom, int32_t length) {
    for (int32_t y : {19, 20, bottom, bottom + 1}) call_sprite_draw_clipped(rdram, ctx, kSpriteLine, x0, y, 0, 32);
    for (int32_t x : {x0 - 1, x0, x0 + 31, x0 + 32}) sf::draw_flipped(rdram, ctx, kSpriteLine, x, 19, 1, length);
}

// The caller checks that the step stays within notes 0 to 15. The window scrolls by one row, and
// the page is rebuilt, when the selection leaves it; otherwise only the selection and a colour
// change, without reading the pak.
void move_highlight(uint8_t* rdram, CpuContext* ctx, int32_t step) {
    // This has to come before the selection changes, since the panel index is the old row inside
    // the window. Afterwards it would grey the new row and leave the old one as blink last set it.
    sf::grey(rdram, ctx, selected(rdram) - first(rdram), selected(rdram) - first(rdram));
    set_word(rdram, kNoteSelected, selected(rdram) + step);
    // With first 0 and the selection going from 8 to 9, 0 + 8 < 9 holds and the window moves to 1.
    // The selection then sits on the bottom row again.
    const bool below = step > 0 && first(rdram) + 8 < selected(rdram);
    const bool above = step < 0 && selected(rdram) < first(rdram);
    if (below || above) {
        set_word(rdram, kNoteFirst, first(rdram) + step);
        pak_manager_build(rdram, ctx);
    }
}

// A pak put in or taken out since the last frame: probe again and show the new one when it opened.
void follow_pak_changes(uint8_t* rdram, CpuContext* ctx) {
    // Compares the live plug pattern with the statuses of the last probe, where kNothing stands
    // for an empty port. A Rumble Pak or a damaged pak counts as plugged in. If several arrive at
    // once, the highest port ends up in inserted.
    const uint8_t plugged = sf::plug_pattern(rdram, ctx);
    bool changed = false;
    int32_t inserted = -1;
    for (int32_t port = 0; port < 4; port++) {
        const bool in = (plugged & (1u << port)) != 0;
        const int32_t st = sf::status(rdram, port);
        if (in && st == kNothing) {
            changed = true;
            inserted = port;
        } else if (!in && st != kNothing) {
            changed = true;
        }
    }
    if (!changed) return;
    pak_probe(rdram, ctx);
    // This test needs the statuses of the new probe. After a mere removal, or when the newcomer is
    // a Rumble Pak, pak_pick_port decides, and it keeps the current port if that is still usable.
    if (inserted < 0 || sf::status(rdram, inserted) == kRumble) {
        pak_pick_port(rdram, ctx);
    } else {
        set_word(rdram, kSelectedPort, inserted);
    }
    pak_manager_build(rdram, ctx);
}

}  // namespace

// Codes 0 to 65 are looked up in the 66-byte table; 66 and above become '*', so the lookup stays
// inside it. Only the low byte of the argument counts.
void pak_char_to_text(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t code = arg_word(rdram, ctx, 0) & 0xFF;
    return_s32(ctx, code >= static_cast<uint32_t>(kCharCodes) ? '*' : load_u8(rdram, kCharTable + code));
}

// Reads the selected note into a record of its own, leaving the one pak_manager_build uses alone.
// On a failed read the whole buffer is zeroed, so the caller formats an empty text and not old
// stack contents.
void pak_note_name(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t buffer = arg_word(rdram, ctx, 0);
    if (file_state_of(rdram, ctx, selected(rdram), kNoteStateName)) {
        name_from_state(rdram, ctx, kNoteStateName, buffer);
    } else {
        for (uint32_t i = 0; i < kNameBytes; i++) store_u8(rdram, buffer + i, 0);
    }
}

// Panels 0 to 8 hold the names of the visible rows, 9 to 17 their page counts, 18 to 26 their
// numbers, and 27 to 35 the texts around the list. pak_manager_draw_list relies on this numbering.
void pak_manager_build(uint8_t* rdram, CpuContext* ctx) {
    GameStackFrame frame(ctx, 0x40);
    // This scratch space serves twice: first as the output word of osPfsFreeBlocks, then as the
    // 20-byte name buffer of the rows. The free count must therefore be formatted before the loop
    // starts.
    const uint32_t name = frame.at(0x20);
    sf::make_panel(rdram, ctx, 27, 0x8009CC90);
    sf::make_panel_formatted(rdram, ctx, 28, 0x8009CCB0, load_u32(rdram, kSelectedPort) + 1);
    sf::make_panel(rdram, ctx, 29, 0x8009CCCC);
    sf::make_panel(rdram, ctx, 30, 0x8009CCD4);
    sf::make_panel(rdram, ctx, 31, 0x8009CCE0);
    sf::make_panel(rdram, ctx, 32, 0x8009CCE8);
    sf::make_panel(rdram, ctx, 33, 0x8009CD08);
    call_game(rdram, ctx, pak::osPfsFreeBlocks, sf::file_system(rdram), name);
    if (result_s32(ctx) == 0) {
        // The pak library counts in bytes and a pak page has 256 of them, so the shift gives
        // pages: 31488 >> 8 = 123.
        sf::make_panel_formatted(rdram, ctx, 34, 0x8009CD20, load_u32(rdram, name) >> 8);
    } else {
        sf::make_panel(rdram, ctx, 34, 0x8009CD30);
    }
    sf::make_panel(rdram, ctx, 35, 0x8009CD50);
    for (int32_t i = 0; i < kVisibleRows; i++) {
        const int32_t n = first(rdram) + i;
        // The note counts as empty until its state has been read. A read that fails for whatever
        // reason leaves the flag at 1, and pak_manager_frame then does not offer the note for
        // deletion.
        store_u8(rdram, kNoteEmpty + static_cast<uint32_t>(n), 1);
        call_game(rdram, ctx, pak::osPfsFileState, sf::file_system(rdram), n, kNoteState);
        const int32_t r = result_s32(ctx);
        if (r == 0) {
            sf::make_panel_formatted(rdram, ctx, 9 + i, kPagesFormat, load_u32(rdram, kNoteState + file_state::kSize) >> 8);
            sf::make_panel_formatted(rdram, ctx, 18 + i, kNumberFormat, static_cast<uint32_t>(n + 1));
            name_from_state(rdram, ctx, kNoteState, name);
            sf::make_panel(rdram, ctx, i, name);
            store_u8(rdram, kNoteEmpty + static_cast<uint32_t>(n), 0);
        } else if (r == kPakNoFile) {
            sf::make_panel(rdram, ctx, i, kNoNoteText);
            sf::make_panel(rdram, ctx, 9 + i, kNoPagesText);
            sf::make_panel_formatted(rdram, ctx, 18 + i, kNoNumberFormat, static_cast<uint32_t>(n + 1));
        }
    }
    sf::grey(rdram, ctx, 0, 26);
    sf::orange(rdram, ctx, 27, 35);
}

// Pak changes are handled first, so that the buttons act on current statuses. Input is then
// applied, and one frame is drawn from the status as it stands after all of that.
void pak_manager_frame(uint8_t* rdram, CpuContext* ctx) {
    follow_pak_changes(rdram, ctx);

    sf::read_input(rdram, ctx);
    sf::directions(rdram, ctx);
    const bool up = sf::take(rdram, ctx, input_flag::kUp);
    const bool down = sf::take(rdram, ctx, input_flag::kDown);
    const bool a = sf::take(rdram, ctx, input_flag::kA);
    const bool z = sf::take(rdram, ctx, input_flag::kZ);
    // Left passes 1, which pak_port_step takes as a step to a lower port, and right passes 0. The
    // page is rebuilt only when the port really moved, because a rebuild reads the pak.
    for (uint32_t towards_lower : {1u, 0u}) {
        if (!sf::take(rdram, ctx, towards_lower ? input_flag::kLeft : input_flag::kRight)) continue;
        call_game(rdram, ctx, pak_port_step, towards_lower);
        if (result_s32(ctx) != 0) pak_manager_build(rdram, ctx);
    }
    for (uint32_t port = 0; port < 4; port++) {
        store_u8(rdram, kPadConnected + port, load_u32(rdram, sf::pad(port) + pad_record::kAbsent) == 0 ? 1 : 0);
    }
    // The flag is set afresh for each frame, before drawing starts: it is 1 only while C-down is
    // found in the input of the pad with index 2.
    store_u32(rdram, kScreenClearFlag, 0);
    if ((load_u32(rdram, sf::pad(2) + pad_record::kInput) & input_flag::kCDown) != 0) {
        call_game(rdram, ctx, consume_pressed, sf::pad(2), input_flag::kCDown);
        store_u32(rdram, kScreenClearFlag, 1);
    }
    if (selected_status(rdram) == kUsable) {
        if (down && selected(rdram) < kNotes - 1) move_highlight(rdram, ctx, 1);
        if (up && selected(rdram) > 0) move_highlight(rdram, ctx, -1);
    }
    // Leaves before sf::begin, so no frame is left half built. Changes made earlier in this pass,
    // such as a moved selection, remain in the globals.
    if (sf::take(rdram, ctx, input_flag::kStart)) {
        return_s32(ctx, 1);
        return;
    }
    if (selected_status(rdram) == kDamaged) {
        // Done on every frame with a damaged pak, because pak_manager_build fills panels 30 to 32
        // with the list's own texts. After a repair the probe has to run before the rebuild, so
        // that the page is made from the new status.
        pak_manager_damaged_panels(rdram, ctx);
        if (z) {
            boot_pak_repair(rdram, ctx);
            pak_probe(rdram, ctx);
            pak_manager_build(rdram, ctx);
        }
    }
    // The mask keeps the index within the 16 flags. The confirmation runs its own frames inside
    // this loop until it reports 1, and the rebuild afterwards restores panels 30 to 32, which it
    // overwrote, and shows the list as it now is.
    if (a && load_u8(rdram, kNoteEmpty + static_cast<uint32_t>(selected(rdram) & 15)) == 0) {
        pak_delete_confirm_build(rdram, ctx);
        do {
            pak_delete_confirm_frame(rdram, ctx);
        } while (result_s32(ctx) == 0);
        pak_manager_build(rdram, ctx);
    }
    const int32_t st = selected_status(rdram);
    if (st == kNothing || st == kRumble) {
        sf::make_panel(rdram, ctx, 30, kNoPakText, 0);
        sf::orange(rdram, ctx, 30, 30);
    }

    sf::begin(rdram, ctx);
    sf::background(rdram, ctx);
    pak_manager_draw_ports(rdram, ctx);
    if (st == kUsable) {
        if (first(rdram) > 0) call_sprite_draw(rdram, ctx, kSpriteArrow, 35, 115, 0, 1);
        if (first(rdram) < kLastFirst) call_sprite_draw(rdram, ctx, kSpriteArrow, 35, 187, 0, 0);
        pak_manager_draw_list(rdram, ctx);
    } else if (st == kRumble || st == kNothing) {
        call_game(rdram, ctx, boot_message_box, 15, 1);
    } else if (st == kDamaged) {
        call_game(rdram, ctx, boot_message_box, 36, 3);
    }
    sf::end(rdram, ctx);
    return_s32(ctx, 0);
}

// No wrap-around: past port 0 or 3 nothing changes.
void pak_port_step(uint8_t* rdram, CpuContext* ctx) {
    const int32_t step = (arg_word(rdram, ctx, 0) & 0xFF) != 0 ? -1 : 1;
    for (int32_t port = load_s32(rdram, kSelectedPort) + step; port >= 0 && port < 4; port += step) {
        const int32_t st = sf::status(rdram, port);
        // Ports without a pak that can be shown are skipped: from port 0, with a Rumble Pak in
        // port 1 and a usable pak in port 2, a step up lands on 2.
        if (st == kUsable || st == kDamaged) {
            set_word(rdram, kSelectedPort, port);
            return_s32(ctx, 1);
            return;
        }
    }
    return_s32(ctx, 0);
}

void pak_manager_draw_ports(uint8_t* rdram, CpuContext* ctx) {
    // The line sprite is shared by the start-up screens, so its colour is changed just for the
    // frame around the port and set back at the end to the one load_boot_graphics gave it.
    call_sprite_set_color(rdram, ctx, kSpriteLine, 255, 156, 25);
    for (int32_t p = 0; p < 4; p++) {
        const int32_t x = 50 + 60 * p;
        call_sprite_draw(rdram, ctx, kSpriteController, x, 20, 0, 0);
        if (load_u8(rdram, kPadConnected + static_cast<uint32_t>(p)) == 0) {
            // The controller icon is 30 rows high and the shade 15, so two shades at 20 and 35
            // cover rows 20 to 49.
            call_sprite_draw_clipped(rdram, ctx, kSpriteShade, x, 20, 0, 32);
            call_sprite_draw_clipped(rdram, ctx, kSpriteShade, x, 35, 0, 32);
        }
        const int32_t st = sf::status(rdram, p);
        if (st == kUsable || st == kDamaged) call_sprite_draw(rdram, ctx, kSpritePak, x, 49, 0, 0);
        if (st == kRumble) call_sprite_draw(rdram, ctx, kSpriteRumble, x, 49, 0, 0);
    }
    const int32_t st = selected_status(rdram);
    const int32_t x0 = 50 + 60 * load_s32(rdram, kSelectedPort);
    // The frame's lower line follows the lowest icon. The controller ends at row 49; a pak icon
    // drawn from 49 ends at 49 + 18 - 1 = 66, and a Rumble Pak icon at 49 + 21 - 1 = 69.
    if (st == kRumble) {
        draw_line_frame(rdram, ctx, x0, 69, 52);
    } else if (st == kNothing) {
        draw_line_frame(rdram, ctx, x0, 49, 32);
    } else {
        draw_line_frame(rdram, ctx, x0, 66, 49);
    }
    call_sprite_set_color(rdram, ctx, kSpriteLine, 152, 189, 217);
}

void pak_manager_draw_list(uint8_t* rdram, CpuContext* ctx) {
    sf::centred(rdram, ctx, 27, 72);
    call_panel_draw(rdram, ctx, panel_at(28), 35, 82);
    call_panel_draw(rdram, ctx, panel_at(34), 187, 82);
    sf::centred(rdram, ctx, 35, 92);
    call_panel_draw(rdram, ctx, panel_at(29), 43, 102);
    sf::centred(rdram, ctx, 30, 102);
    call_game(rdram, ctx, panel_draw_right, panel_at(31), 277, 102);
    sf::centred(rdram, ctx, 32, 205);
    sf::centred(rdram, ctx, 33, 215);
    // The panel to blink is the selection's row in the window, not the note's index: note 9 with
    // first 3 is panel 6. It is handled before the rows are drawn, so the change shows in this
    // frame.
    sf::blink(rdram, ctx, selected(rdram) - first(rdram), kListBlink);
    for (int32_t i = 0; i < kVisibleRows; i++) {
        const int32_t y = 112 + 10 * i;
        call_panel_draw(rdram, ctx, panel_at(i), 75, y);
        call_game(rdram, ctx, panel_draw_right, panel_at(9 + i), 272, y);
        call_game(rdram, ctx, panel_draw_right, panel_at(18 + i), 66, y);
    }
}

// Overwrites headings 30 to 32 and panels 10 to 12, which are page counts in the list's numbering.
// pak_manager_build must run before the list is drawn again, as it does after a repair, a port
// step or a pak change.
void pak_manager_damaged_panels(uint8_t* rdram, CpuContext* ctx) {
    sf::make_panel(rdram, ctx, 30, 0x8009CB14);
    sf::make_panel(rdram, ctx, 31, 0x8009CB34);
    sf::make_panel(rdram, ctx, 32, 0x8009CB50);
    sf::make_panel(rdram, ctx, 10, 0x8009CB74, 10);
    sf::make_panel(rdram, ctx, 11, 0x8009CB88, 20);
    sf::make_panel(rdram, ctx, 12, 0x8009CB98, 11);
    sf::orange(rdram, ctx, 0, 2);
}

void pak_delete_confirm_build(uint8_t* rdram, CpuContext* ctx) {
    GameStackFrame frame(ctx, 0x30);
    const uint32_t name = frame.at(0x18);
    call_game(rdram, ctx, pak_note_name, name);
    sf::make_panel(rdram, ctx, 30, 0x8009CA30);
    sf::make_panel_formatted(rdram, ctx, 31, 0x8009CA44, name);
    sf::make_panel(rdram, ctx, 32, 0x8009CA48);
    sf::orange(rdram, ctx, 30, 32);
}

void pak_delete_confirm_frame(uint8_t* rdram, CpuContext* ctx) {
    sf::read_input(rdram, ctx);
    if (sf::take(rdram, ctx, input_flag::kZ)) {
        GameStackFrame frame(ctx, 0x30);
        const uint32_t name = frame.at(0x18);
        // The name is fetched before the deletion, as the note's state can no longer be read once
        // the note is gone.
        call_game(rdram, ctx, pak_note_name, name);
        sf::make_panel_formatted(rdram, ctx, 30, 0x8009CA6C, name);
        sf::make_panel(rdram, ctx, 31, 0x8009CA70);
        sf::make_panel(rdram, ctx, 32, 0x8009CA84);
        const uint32_t state = kNoteStateDelete;
        if (!file_state_of(rdram, ctx, selected(rdram), state)) call_game(rdram, ctx, shell::debug_print, 0x8009CA9Cu);
        // The pak library finds the note by company, game, name and extension, not by its index.
        // Name and extension are passed as the raw character codes of the state record, not as the
        // converted text.
        call_game(rdram, ctx, pak::osPfsDeleteFile, sf::file_system(rdram), static_cast<uint32_t>(load_u16(rdram, state + file_state::kCompany)),
                  load_u32(rdram, state + file_state::kGame), state + file_state::kName, state + file_state::kExtension);
        if (result_s32(ctx) != 0) {
            sf::make_panel(rdram, ctx, 30, 0x8009CAC0);
            sf::make_panel(rdram, ctx, 31, 0x8009CAD8);
        }
        // The outcome stays up until A is pressed, whether the deletion worked or not. Input is
        // read after drawing, so the message is shown for at least one frame.
        do {
            sf::begin(rdram, ctx);
            sf::background(rdram, ctx);
            call_game(rdram, ctx, boot_message_box, 35, 3);
            sf::end(rdram, ctx);
            sf::read_input(rdram, ctx);
        } while (!sf::take(rdram, ctx, input_flag::kA));
        return_s32(ctx, 1);
        return;
    }
    if (sf::take(rdram, ctx, input_flag::kB)) {
        return_s32(ctx, 1);
        return;
    }
    sf::begin(rdram, ctx);
    sf::background(rdram, ctx);
    sf::centred(rdram, ctx, 27, 50);
    sf::centred(rdram, ctx, 28, 60);
    call_game(rdram, ctx, boot_message_box, 35, 3);
    sf::end(rdram, ctx);
    return_s32(ctx, 0);
}

namespace {
// Ties each function to its address in the game image, in ascending order. The helpers of the
// unnamed namespace have no entry and are called directly.
const GameFunction kStartupPakManagerFunctions[] = {
    {0x800380E0, pak_char_to_text},
    {0x80038C68, pak_port_step},
    {0x80038DA4, pak_note_name},
    {0x80038F0C, pak_delete_confirm_build},
    {0x80038FEC, pak_delete_confirm_frame},
    {0x800394EC, pak_manager_damaged_panels},
    {0x80039C00, pak_manager_draw_ports},
    {0x8003A384, pak_manager_draw_list},
    {0x8003A5F0, pak_manager_build},
    {0x8003AB80, pak_manager_frame},
};
}  // namespace

FunctionList startup_pak_manager_functions() { return kStartupPakManagerFunctions; }

}  // namespace zrv::game
