#pragma once
// The screens that run once at power-on, before the first game state: the start-up sequence with its
// Controller Pak probe and room check, its messages and pak dialogs, and the Controller Pak manager.
// They draw their own frames (there is no game state yet) and keep what they found in the globals
// below for the front end.
#include "game/abi.h"
#include "game/career/pak_manager.h"

namespace zrv::game {

namespace startup {
// Graphics: 38 text panels and the sprites of every start-up screen.
constexpr uint32_t kPanels = 0x800C6D40;  // boot_panels, panel k at + 56k
constexpr uint32_t kSpriteShade = 0x800C7600;
constexpr uint32_t kSpriteLine = 0x800C7620;
constexpr uint32_t kSpriteBackground = 0x800C7640;
constexpr uint32_t kPictureHires = 0x800C7660;
constexpr uint32_t kSpritePak = 0x800C7680;
constexpr uint32_t kSpriteController = 0x800C76A0;
constexpr uint32_t kSpriteRumble = 0x800C76C0;
constexpr uint32_t kSpriteArrow = 0x800C76E0;
constexpr uint32_t kPaletteIcons = 0x800C7700;       // u32 buffer address
constexpr uint32_t kPaletteBackground = 0x800C7704;  // u32
constexpr uint32_t kPaletteHires = 0x800C7708;       // u32

// What the pak probe found.
constexpr uint32_t kPortIds = 0x800C7720;      // 4 x 32-byte pak ID
constexpr uint32_t kPortUsable = 0x800C77A0;   // 4 x u8
constexpr uint32_t kPortStatus = 0x800C77A8;   // 4 x s32, a PortStatus
constexpr uint32_t kPadConnected = 0x80092410; // 4 x u8
constexpr uint32_t kSelectedPort = 0x80092414; // s32
constexpr uint32_t kRumbleFileSystems = 0x800AAAF8;  // 4 x 104 bytes
constexpr uint32_t kFileSystemBytes = 104;
constexpr uint32_t kFileSystemId = 12;  // the 32-byte ID inside a file-system record
constexpr uint32_t kIdBytes = 32;
enum PortStatus : int32_t { kUsable = 0, kRumble = 1, kDamaged = 2, kNothing = 3 };

// Dialog choices and blink phases, kept from one showing to the next.
constexpr uint32_t kBlinkNoPak = 0x80092464;     // u8
constexpr uint32_t kChoiceNoPak = 0x80092468;    // s32
constexpr uint32_t kBlinkPakFound = 0x8009246C;  // u8
constexpr uint32_t kBlinkNoRoom = 0x80092474;    // u8
constexpr uint32_t kChoiceNoRoom = 0x80092478;   // s32

// The Controller Pak manager.
constexpr uint32_t kNoteSelected = 0x80092418;  // s32, 0..15
constexpr uint32_t kNoteFirst = 0x8009241C;     // s32, 0..7
constexpr uint32_t kListBlink = 0x80092470;     // u8
constexpr uint32_t kCharTable = 0x80092420;     // 66 bytes of game data
constexpr int32_t kCharCodes = 66;
constexpr uint32_t kNoteEmpty = 0x800C7710;     // 16 x u8
constexpr uint32_t kNoteState = 0x800C6D20;     // file-state records
constexpr uint32_t kNoteStateName = 0x800C77D8;
constexpr uint32_t kNoteStateDelete = 0x800C77F8;
constexpr int32_t kNotes = 16;
constexpr int32_t kVisibleRows = 9;
constexpr int32_t kNameBytes = 20;

// The console's pak file state, 32 bytes.
namespace file_state {
constexpr uint32_t kSize = 0;      // u32 bytes
constexpr uint32_t kGame = 4;      // u32
constexpr uint32_t kCompany = 8;   // u16
constexpr uint32_t kExtension = 10; // 4 character codes
constexpr uint32_t kName = 14;     // 16 character codes
}  // namespace file_state

// The identity the room check looks for, and the pages of the game's two notes (the career file,
// note A, and the recorded-race file, note B). Identity and names are the save manager's: the check
// must find the notes the save manager writes.
constexpr uint32_t kCompanyCode = pak_words::kCompanyCode;
constexpr uint32_t kGameCode = pak_words::kGameCode;
constexpr int32_t kNoteAPages = 11;
constexpr int32_t kNoteBPages = 112;

constexpr uint32_t kScreenClearFlag = 0x8007ED78;  // u32: this frame clears the whole framebuffer
constexpr uint32_t panel_at(int32_t k) { return kPanels + 56u * static_cast<uint32_t>(k); }
}  // namespace startup

// Start-up sequence (startup_sequence.cpp).
void pak_probe(uint8_t* rdram, CpuContext* ctx);       // v0 1 when a pak opened or has a damaged ID
void pak_pick_port(uint8_t* rdram, CpuContext* ctx);
void pak_check_room(uint8_t* rdram, CpuContext* ctx);  // v0 1 when a usable pak takes the game's notes

// Messages and dialogs (startup_dialogs.cpp).
void boot_message_box(uint8_t* rdram, CpuContext* ctx);          // a0 height, a1 lines
void boot_fatal_message_frame(uint8_t* rdram, CpuContext* ctx);  // a0 mode; v0 1
void boot_msg_no_controller(uint8_t* rdram, CpuContext* ctx);
void boot_msg_tv_standard(uint8_t* rdram, CpuContext* ctx);
void boot_dlg_no_pak_build(uint8_t* rdram, CpuContext* ctx);
void boot_dlg_no_pak_frame(uint8_t* rdram, CpuContext* ctx);      // v0 0, 1 probe again, 2 go on
void boot_msg_pak_found_build(uint8_t* rdram, CpuContext* ctx);
void boot_msg_pak_found_frame(uint8_t* rdram, CpuContext* ctx);   // v0 1 when confirmed
void boot_dlg_damaged_pak(uint8_t* rdram, CpuContext* ctx);       // v0 0 repair, 1 probe again, 2 go on
void boot_pak_repair(uint8_t* rdram, CpuContext* ctx);
void boot_dlg_no_room_build(uint8_t* rdram, CpuContext* ctx);     // the no-room panels (pak_check_room)
void boot_dlg_no_room_frame(uint8_t* rdram, CpuContext* ctx);     // v0 0, 1 go on, 2 manager

// Controller Pak manager (startup_pak_manager.cpp).
void pak_manager_build(uint8_t* rdram, CpuContext* ctx);
void pak_manager_frame(uint8_t* rdram, CpuContext* ctx);  // v0 1 when left with Start
void pak_port_step(uint8_t* rdram, CpuContext* ctx);      // a0 1 lower, 0 higher; v0 1 when moved
void pak_manager_draw_ports(uint8_t* rdram, CpuContext* ctx);
void pak_manager_draw_list(uint8_t* rdram, CpuContext* ctx);
void pak_manager_damaged_panels(uint8_t* rdram, CpuContext* ctx);
void pak_note_name(uint8_t* rdram, CpuContext* ctx);      // a0 20-byte buffer
void pak_char_to_text(uint8_t* rdram, CpuContext* ctx);   // a0 code; v0 character
void pak_delete_confirm_build(uint8_t* rdram, CpuContext* ctx);
void pak_delete_confirm_frame(uint8_t* rdram, CpuContext* ctx);  // v0 1 when over

// Shared by the three (startup_frames.cpp): frames of the start-up's own loop.
namespace startup_frame {
void begin(uint8_t* rdram, CpuContext* ctx);   // transform list, main list
void end(uint8_t* rdram, CpuContext* ctx);     // submit
void clear(uint8_t* rdram, CpuContext* ctx);   // full-screen scissor, black
void background(uint8_t* rdram, CpuContext* ctx);  // clear, then the background picture
void blank_frames(uint8_t* rdram, CpuContext* ctx);
// Input of pad 0 and the other pads.
uint32_t pad(uint32_t port);
bool take(uint8_t* rdram, CpuContext* ctx, uint32_t mask, uint32_t port = 0);
void read_input(uint8_t* rdram, CpuContext* ctx);
void directions(uint8_t* rdram, CpuContext* ctx);
uint8_t plug_pattern(uint8_t* rdram, CpuContext* ctx);
uint32_t file_system(uint8_t* rdram);  // the selected port's record
int32_t status(const uint8_t* rdram, int32_t port);
// Panels of boot_panels.
void make_panel(uint8_t* rdram, CpuContext* ctx, int32_t k, uint32_t text, int32_t slot = -1);
void make_panel_formatted(uint8_t* rdram, CpuContext* ctx, int32_t k, uint32_t format, uint32_t value, int32_t slot = -1);
void color_panels(uint8_t* rdram, CpuContext* ctx, int32_t first, int32_t last, uint32_t r, uint32_t g, uint32_t b);
void orange(uint8_t* rdram, CpuContext* ctx, int32_t first, int32_t last);
void grey(uint8_t* rdram, CpuContext* ctx, int32_t first, int32_t last);
void blink(uint8_t* rdram, CpuContext* ctx, int32_t k, uint32_t blink_byte);
void centred(uint8_t* rdram, CpuContext* ctx, int32_t k, int32_t row);
void draw_flipped(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t x, int32_t y, int32_t w, int32_t h);
}  // namespace startup_frame

}  // namespace zrv::game
