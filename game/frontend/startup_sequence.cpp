// The start-up sequence: its graphics, the controller and television checks, the Controller Pak probe
// and the pak loop with its dialogs and the manager, the room check for the game's two notes, and the
// high-resolution picture that ends it.
#include "game/call_args.h"
#include "game/career/pak_manager.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/startup_screens.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/input_records.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/rom_dma.h"
#include "game/kernel/video_mode_words.h"
#include "game/kernel/video_modes.h"
#include "game/module_lists.h"
#include "game/render/display_list_words.h"
#include "game/render/frame_lists.h"
#include "game/render/renderer_services.h"
#include "input/pak/pak_entries.h"
#include "n64os/src/replacements/peripheral_replacements.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace startup;
namespace sf = startup_frame;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// A CI8 image indexes 256 colours of 16 bits, which makes 512 bytes.
constexpr uint32_t kBootPaletteBytes = 512;
constexpr uint32_t kLineBytes = 304;
constexpr uint32_t kLineRom = 0x9B27F0;
// The line is 220 texels of four bits, 110 bytes, so the 160 bytes read cover it and fit the
// 304-byte buffer.
constexpr uint32_t kLineRomBytes = 160;

// Debug-print formats of the game image.
constexpr uint32_t kPakOpenedText = 0x8009CEC0;
constexpr uint32_t kRumbleText = 0x8009CEE0;
constexpr uint32_t kDamagedText = 0x8009CEFC;
constexpr uint32_t kRoomPortText = 0x8009CDA8;
constexpr uint32_t kRoomFreeText = 0x8009CDB8;
constexpr uint32_t kRoomNotesText = 0x8009CDD8;

constexpr int32_t kPakOk = 0;
// osPfsInitPak gives this both for a pak whose ID can't be used and for a Rumble Pak, so pak_probe
// tells the two apart with osMotorInit.
constexpr int32_t kPakIdUnusable = 10;
constexpr int32_t kRoomEntries = 2;
// 11 + 112 = 123 pages, the whole capacity of an empty Controller Pak.
constexpr int32_t kRoomPages = kNoteAPages + kNoteBPages;
constexpr int32_t kHiresFrames = 60;
constexpr int32_t kHiresVideoMode = 5;
constexpr int32_t kBootVideoMode = 3;

// One row drives allocation, loading and set-up of a sprite. The palette word is the address of a
// global that receives the palette buffer's address, so several rows can name the same word and
// share one palette.
struct BootSprite {
    uint32_t sprite;
    uint32_t resource;  // 0: the line, raw from the cartridge
    int32_t width, height, format;
    uint32_t palette_word;   // 0: none
    uint32_t palette_rom;
};
// In the order the buffers are taken from the heap; the icon palette follows the Rumble Pak icon.
constexpr BootSprite kBootSprites[] = {
    {kSpriteLine, 0, 220, 1, sprite::kI4, 0, 0},
    {kSpriteBackground, 0x99A770, 320, 240, sprite::kCi8, kPaletteBackground, 0x9A1ED0},
    {kPictureHires, 0xA1E8C0, 640, 480, sprite::kCi8, kPaletteHires, 0xA23B40},
    {kSpriteController, 0xA0E340, 32, 30, sprite::kCi8, kPaletteIcons, 0xA0E4C0},
    {kSpritePak, 0xA0E6C0, 32, 18, sprite::kCi8, kPaletteIcons, 0xA0E4C0},
    {kSpriteRumble, 0xA0E730, 32, 21, sprite::kCi8, kPaletteIcons, 0xA0E4C0},
    {kSpriteShade, 0xA0E240, 192, 15, sprite::kI4, 0, 0},
    {kSpriteArrow, 0x9B4E30, 16, 13, sprite::kIa4, 0, 0},
};

uint32_t boot_alloc(uint8_t* rdram, CpuContext* ctx, uint32_t bytes) {
    call_game(rdram, ctx, heap_alloc, bytes);
    return result_u32(ctx);
}

// The buffer size comes from the resource's ROM table entry, except for the line, which has no
// resource. The image address is kept in the sprite record, where load_sprite picks it up.
void alloc_sprite(uint8_t* rdram, CpuContext* ctx, const BootSprite& s) {
    uint32_t bytes = kLineBytes;
    if (s.resource != 0) {
        call_game(rdram, ctx, read_rom_table_entry, s.resource);
        bytes = result_u32(ctx);
    }
    call_game(rdram, ctx, sprite_set_image, s.sprite, boot_alloc(rdram, ctx, bytes));
    // Three icons share one palette word, and only the Rumble Pak row allocates for it. Without
    // this test each icon would take a new buffer and overwrite the address of the one before.
    // load_sprite has to apply the same condition.
    const bool own_palette = s.palette_word != 0 && s.sprite != kSpriteController && s.sprite != kSpritePak;
    if (own_palette) store_u32(rdram, s.palette_word, boot_alloc(rdram, ctx, kBootPaletteBytes));
}

void load_sprite(uint8_t* rdram, CpuContext* ctx, const BootSprite& s) {
    const uint32_t image = load_u32(rdram, s.sprite + sprite::kImage);
    if (s.resource == 0) {
        call_game(rdram, ctx, dma_read, image, kLineRom, kLineRom + kLineRomBytes, kLineRomBytes);
    } else {
        call_game(rdram, ctx, load_compressed, image, s.resource, 0u);
    }
    if (s.palette_word != 0 && s.sprite != kSpriteController && s.sprite != kSpritePak) {
        const uint32_t palette = load_u32(rdram, s.palette_word);
        call_game(rdram, ctx, dma_read, palette, s.palette_rom, s.palette_rom + kBootPaletteBytes, kBootPaletteBytes);
    }
}

void load_boot_graphics(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, heap_reset);
    call_game(rdram, ctx, alloc_display_lists, 0x38000u, 0x38000u, 0x8000u);
    // Decompression borrows the transform list's buffer as its work area, so the display lists
    // have to be allocated before this call and before any sprite is loaded.
    call_game(rdram, ctx, set_inflate_arena, load_u32(rdram, display_list_words::kTransformListBuffer), 0x20000u);
    {
        // The fifth argument travels on the stack, so the call needs an outgoing area for five
        // words. The braces give it back as soon as the call is over.
        GameStackFrame frame(ctx, outgoing_area_size(5));
        call_game(rdram, ctx, ui_textures_load, 0u, 0u, 0u, 40u, 0u);
    }
    for (const BootSprite& s : kBootSprites) alloc_sprite(rdram, ctx, s);
    for (const BootSprite& s : kBootSprites) load_sprite(rdram, ctx, s);
    // A separate pass, because the controller and pak rows come before the Rumble Pak row that
    // allocates their shared palette. In a single pass they would be given the word's old
    // contents.
    for (const BootSprite& s : kBootSprites) {
        call_sprite_init(rdram, ctx, s.sprite, s.width, s.height, s.format);
        if (s.palette_word != 0) call_game(rdram, ctx, sprite_set_palette, s.sprite, load_u32(rdram, s.palette_word));
    }
    call_sprite_set_color(rdram, ctx, kSpriteLine, 152, 189, 217);
    call_sprite_set_color(rdram, ctx, kSpriteArrow, 175, 10, 10);
    call_game(rdram, ctx, sprite_set_full_res, kPictureHires, 1u);
}

void debug_line(uint8_t* rdram, CpuContext* ctx, uint32_t format, uint32_t a = 0, uint32_t b = 0) {
    call_game(rdram, ctx, shell::debug_print, format, a, b);
}

void set_status(uint8_t* rdram, int32_t port, int32_t status) {
    store_u32(rdram, kPortStatus + 4u * static_cast<uint32_t>(port), static_cast<uint32_t>(status));
}

bool pad_absent(const uint8_t* rdram, uint32_t port) {
    return load_u32(rdram, sf::pad(port) + pad_record::kAbsent) != 0;
}

void note_connected_pads(uint8_t* rdram) {
    for (uint32_t port = 0; port < 4; port++) store_u8(rdram, kPadConnected + port, pad_absent(rdram, port) ? 0 : 1);
}

// One frame of the picture, whose 640 x 480 texels go out as 480 tiles.
void hires_frame(uint8_t* rdram, CpuContext* ctx) {
    sf::begin(rdram, ctx);
    sf::clear(rdram, ctx);
    // Tiles of 32 x 20 give 20 columns and 24 rows, 480 in all. Each is 640 bytes of CI8, within
    // the 2 KB of texture memory that a colour-indexed image can use.
    call_sprite_draw_tiled(rdram, ctx, kPictureHires, 0, 0, 480, 32, 20);
    sf::end(rdram, ctx);
}

// Never returns, and ignores the frame's result. The caller has to build the message panels first.
[[noreturn]] void halt_on_message(uint8_t* rdram, CpuContext* ctx, int32_t mode) {
    for (;;) call_game(rdram, ctx, boot_fatal_message_frame, mode);
}

// Decides whether both game notes fit on this pak, counting those already there as needing no new
// space. A failed query counts as no pages or no entries, so it can't make room appear.
bool room_on(uint8_t* rdram, CpuContext* ctx, uint32_t record) {
    GameStackFrame frame(ctx, 0x30);
    const uint32_t out = frame.at(0x20), out2 = frame.at(0x24);
    call_game(rdram, ctx, pak::osPfsFreeBlocks, record, out);
    const int32_t pages = result_s32(ctx) == kPakOk ? load_s32(rdram, out) >> 8 : 0;
    call_game(rdram, ctx, pak::osPfsNumFiles, record, out, out2);
    // osPfsNumFiles gives the maximum and the used number of notes: 16 and 14 leave 2 entries. The
    // page count was taken out of the same word before this call reuses it.
    const int32_t entries = result_s32(ctx) == kPakOk ? load_s32(rdram, out) - load_s32(rdram, out2) : 0;
    debug_line(rdram, ctx, kRoomFreeText, static_cast<uint32_t>(entries), static_cast<uint32_t>(pages));
    if (entries >= kRoomEntries && pages >= kRoomPages) return true;
    bool found[2];
    const uint32_t names[2] = {pak_words::kCareerFileName, pak_words::kReplayFileName};
    for (int i = 0; i < 2; i++) {
        call_game(rdram, ctx, pak::osPfsFindFile, record, kCompanyCode, kGameCode, names[i], pak_words::kFileExtension, out);
        found[i] = result_s32(ctx) == kPakOk;
    }
    debug_line(rdram, ctx, kRoomNotesText, found[0] ? 1u : 0u, found[1] ? 1u : 0u);
    if (found[0] && found[1]) return true;
    // With the career note present, only the replay note's 112 pages and one entry are needed: 112
    // free pages pass, 111 do not. The last line is the reverse case with 11 pages, and it is also
    // false when neither note was found.
    if (found[0] && entries >= 1 && pages >= kNoteBPages) return true;
    return found[1] && entries >= 1 && pages >= kNoteAPages;
}

// A result of 0 means another frame; any other value ends the loop and is returned. The frame
// function must therefore set its result on each call, and its panels must have been built
// beforehand.
int32_t run_until_choice(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* frame) {
    for (;;) {
        frame(rdram, ctx);
        if (result_s32(ctx) != 0) return result_s32(ctx);
    }
}

void run_manager(uint8_t* rdram, CpuContext* ctx) {
    pak_manager_build(rdram, ctx);
    run_until_choice(rdram, ctx, pak_manager_frame);
}

// Until the player has a pak with room, or goes on without one.
void pak_loop(uint8_t* rdram, CpuContext* ctx, bool open_manager_first) {
    if (open_manager_first) run_manager(rdram, ctx);
    for (;;) {
        // Each round starts with a probe and repeats it until no dialog asks for another. Only
        // then does it go on to the room check. A visit to the manager ends the round, and these
        // flags start anew.
        bool reprobe = true, first_pass = true, found = false, restart = false;
        while (!restart) {
            if (reprobe) {
                reprobe = false;
                pak_probe(rdram, ctx);
                found = result_s32(ctx) != 0;
                pak_pick_port(rdram, ctx);
                if (found) {
                    const int32_t st = sf::status(rdram, load_s32(rdram, kSelectedPort));
                    if (st == kDamaged) {
                        boot_dlg_damaged_pak(rdram, ctx);
                        const int32_t choice = result_s32(ctx);
                        if (choice == 2) return;
                        // Choice 0 repairs and 1 does not, but both lead to a new probe, so a
                        // repaired pak is judged by its new status.
                        if (choice == 0) boot_pak_repair(rdram, ctx);
                        reprobe = true;
                    } else if (st == kUsable && !first_pass) {
                        // Reached when a pak turns up after the no-pak dialog in this round. A pak
                        // present at the round's first probe gets no message and goes on to the
                        // room check.
                        boot_msg_pak_found_build(rdram, ctx);
                        run_until_choice(rdram, ctx, boot_msg_pak_found_frame);
                        return;
                    }
                } else {
                    first_pass = false;
                    boot_dlg_no_pak_build(rdram, ctx);
                    if (run_until_choice(rdram, ctx, boot_dlg_no_pak_frame) == 2) return;
                    reprobe = true;
                }
                continue;
            }
            if (found) pak_pick_port(rdram, ctx);
            // Probes again by itself and, when no pak has room, also builds the panels that the
            // dialog frame below draws.
            pak_check_room(rdram, ctx);
            if (result_s32(ctx) != 0) return;
            if (run_until_choice(rdram, ctx, boot_dlg_no_room_frame) == 1) return;
            // Paks may have been changed while the dialog was up, so the statuses are renewed
            // before the manager builds its page from them.
            pak_probe(rdram, ctx);
            run_manager(rdram, ctx);
            restart = true;
        }
    }
}

}  // namespace

// Graphics come first, since the messages need them. A missing first controller or a television
// type other than 1 or 2 ends in a message that is never left. Pak access lies between
// serial_use_begin and serial_use_end, and the closing picture follows after it.
void startup_screens(uint8_t* rdram, CpuContext* ctx) {
    load_boot_graphics(rdram, ctx);
    call_game(rdram, ctx, select_video_mode, kBootVideoMode);
    sf::blank_frames(rdram, ctx);

    sf::read_input(rdram, ctx);
    call_game(rdram, ctx, serial_use_begin);
    if (pad_absent(rdram, 0)) {
        boot_msg_no_controller(rdram, ctx);
        halt_on_message(rdram, ctx, 0);
    }
    const uint32_t tv = load_u32(rdram, video_mode_words::kTvType);
    if (tv != 1 && tv != 2) {
        boot_msg_tv_standard(rdram, ctx);
        halt_on_message(rdram, ctx, 3);
    }

    sf::read_input(rdram, ctx);
    pak_probe(rdram, ctx);
    pak_pick_port(rdram, ctx);
    for (uint32_t port = 1; port < 4; port++) {
        if (pad_absent(rdram, port)) store_u8(rdram, kPadConnected + port, 0);
    }
    // Start is looked up after the probe, which reads the input once more at its end. If it is
    // pressed, the manager opens before the first round, with the port already picked.
    pak_loop(rdram, ctx, sf::take(rdram, ctx, input_flag::kStart));

    call_game(rdram, ctx, serial_use_end);
    sf::blank_frames(rdram, ctx);
    call_game(rdram, ctx, select_video_mode, kHiresVideoMode);
    sf::blank_frames(rdram, ctx);
    // The picture needs the other video mode for its 60 frames. Blank frames are drawn before and
    // after both switches, and the start-up mode is set again at the end.
    for (int32_t i = 0; i < kHiresFrames; i++) hires_frame(rdram, ctx);
    sf::blank_frames(rdram, ctx);
    call_game(rdram, ctx, select_video_mode, kBootVideoMode);
    sf::blank_frames(rdram, ctx);
}

void pak_probe(uint8_t* rdram, CpuContext* ctx) {
    const uint8_t plugged = sf::plug_pattern(rdram, ctx);
    int32_t result = 0;
    for (int32_t port = 0; port < 4; port++) {
        const uint32_t p = static_cast<uint32_t>(port);
        // Each port is reset before it is tested, so an empty port, or one whose pak fails with a
        // code not handled below, ends up as kNothing and not with its previous status.
        store_u8(rdram, kPortUsable + p, 0);
        set_status(rdram, port, kNothing);
        if ((plugged & (1u << port)) == 0) continue;
        const uint32_t record = controller_words::kPakFileSystems + kFileSystemBytes * p;
        call_game(rdram, ctx, pak::osPfsInitPak, input_words::kSiQueue, record, p);
        const int32_t r = result_s32(ctx);
        if (r == kPakOk) {
            debug_line(rdram, ctx, kPakOpenedText, p);
            // Copies the 32-byte ID as eight words out of the file-system record, from offset 12
            // on, for the usable paks only. The other ports keep whatever ID was stored before.
            for (uint32_t i = 0; i < kIdBytes; i += 4) {
                store_u32(rdram, kPortIds + kIdBytes * p + i, load_u32(rdram, record + kFileSystemId + i));
            }
            store_u8(rdram, kPortUsable + p, 1);
            set_status(rdram, port, kUsable);
            result = 1;
        } else if (r == kPakIdUnusable) {
            // A result of 0 means that a motor answered, so it is a Rumble Pak; otherwise the
            // pak's ID is damaged. The motor gets a record of its own, separate from the pak's. A
            // Rumble Pak alone leaves the probe's result at 0.
            call_game(rdram, ctx, n64os::osMotorInit_recomp, input_words::kSiQueue, kRumbleFileSystems + kFileSystemBytes * p, p);
            if (result_s32(ctx) != 0) {
                debug_line(rdram, ctx, kDamagedText, p);
                set_status(rdram, port, kDamaged);
                result = 1;
            } else {
                set_status(rdram, port, kRumble);
                debug_line(rdram, ctx, kRumbleText, p);
            }
        }
    }
    // The connected flags are derived from the pad records, so these are refreshed first.
    sf::read_input(rdram, ctx);
    note_connected_pads(rdram);
    return_s32(ctx, result);
}

// A usable selected port is kept. Otherwise the lowest port with a usable or damaged pak wins:
// with a damaged pak in port 1 and a usable one in port 2, it is 1. With neither kind anywhere,
// port 0 is selected.
void pak_pick_port(uint8_t* rdram, CpuContext*) {
    if (sf::status(rdram, load_s32(rdram, kSelectedPort)) == kUsable) return;
    int32_t pick = 0;
    for (int32_t port = 0; port < 4; port++) {
        const int32_t st = sf::status(rdram, port);
        if (st == kUsable || st == kDamaged) {
            pick = port;
            break;
        }
    }
    store_u32(rdram, kSelectedPort, static_cast<uint32_t>(pick));
}

// Stops at the first usable pak with room and leaves the selected port as it is. The printed port
// number counts from 1.
void pak_check_room(uint8_t* rdram, CpuContext* ctx) {
    pak_probe(rdram, ctx);
    for (uint32_t port = 0; port < 4; port++) {
        if (sf::status(rdram, static_cast<int32_t>(port)) != kUsable) continue;
        debug_line(rdram, ctx, kRoomPortText, port + 1);
        if (room_on(rdram, ctx, controller_words::kPakFileSystems + kFileSystemBytes * port)) {
            return_s32(ctx, 1);
            return;
        }
    }
    boot_dlg_no_room_build(rdram, ctx);
    return_s32(ctx, 0);
}

namespace {
const GameFunction kStartupSequenceFunctions[] = {
    {0x8003B264, pak_check_room},
    {0x8003B8DC, pak_pick_port},
    {0x8003B984, pak_probe},
    {0x8003BC50, startup_screens},
};
}  // namespace

FunctionList startup_sequence_functions() { return kStartupSequenceFunctions; }

}  // namespace zrv::game
