// The front end's Controller Pak screen: its sprites, the panels set up from the manager's state and
// the file head just read (save slots or a recorded race's header), the per-frame drawing of the
// ports, the frame around the selected one, the slot table and the message box.
#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/pak_manager.h"
#include "game/career/race_setup.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/sdk/format_engine.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;
namespace pm = pak_manager;
namespace ps = pak_screen;

namespace {

// Builds and draws the Controller Pak screen from state kept in the manager's record in game
// memory. Memory comes first: pakmgr_load_assets allocates the images and pakmgr_create_sprites
// then fills them. pakmgr_draw turns the selected port's pak kind and file state into text panels
// or a message and raises the ready byte. pakmgr_draw_frame reads that state on each call, and an
// open message takes precedence over the panels. The slot table is stored by column, so row r uses
// panels r, r + 3, r + 6 and r + 9, with the headings in 12 and 13.
constexpr int32_t kScreenPanels = 15;
// A CI8 texel is an index into 256 colours of 16 bits each, hence 256 * 2 = 512 bytes.
constexpr uint32_t kPaletteBytes = 512;
// One row of 304 I4 texels takes 152 bytes, so 160 bytes hold the whole line image.
constexpr uint32_t kPakLineImageBytes = 160;
constexpr uint32_t kPakLineRom = 0x9B27F0;
constexpr uint32_t kPaletteRom = 0xA0E4C0;
constexpr uint32_t kTextBytes = 0x60;  // a formatted line on the stack

// Allocation, loading and initialisation all walk the same table of these, so a new sprite needs
// just one entry as long as its image is a compressed resource. Resource 0 takes the fixed line
// size and the separate raw copy instead.
struct ScreenSprite {
    int32_t index;
    uint32_t resource;  // 0: the line, copied raw
    int32_t width, height, format;
};
constexpr ScreenSprite kScreenSprites[] = {
    {ps::kLine, 0, 304, 1, sprite::kI4},
    {ps::kController, 0xA0E340, 32, 30, sprite::kCi8},
    {ps::kPak, 0xA0E6C0, 32, 18, sprite::kCi8},
    {ps::kRumble, 0xA0E730, 32, 21, sprite::kCi8},
    {ps::kBar, 0xA0E290, 128, 10, sprite::kI4},
};

// Texts of the game image.
constexpr uint32_t kRecordsOnlyFill = 0x800A08C8, kRecordsOnlyLine = 0x800A08CC;
constexpr uint32_t kHeadingLeft = 0x800A0864, kHeadingRight = 0x800A087C;
constexpr uint32_t kSlotUsed = 0x800A0908, kRaceTime = 0x800A0910, kRank = 0x800A0920, kSeries = 0x800A0924;
constexpr uint32_t kSlotEmptyFormat = 0x800A094C, kSlotEmptyName = 0x800A093C;
// Entry c is the text for table column c + 1; column 0 is formatted with the slot number.
constexpr uint32_t kSlotEmptyColumns[3] = {0x800A0954, 0x800A0960, 0x800A0964};
constexpr uint32_t kNoFileRecordsFill = 0x800A0A30, kNoFileRecordsLine = 0x800A0A34;
constexpr uint32_t kNoFileSlot = 0x800A0A54;
constexpr uint32_t kNoFileColumns[3] = {0x800A0A60, 0x800A0A6C, 0x800A0A70};
constexpr uint32_t kNoRaceKind1 = 0x800A0A74, kNoRaceKind0 = 0x800A0A90, kNoRaceLine1 = 0x800A0AB0, kNoRaceLine2 = 0x800A0AB4;
constexpr uint32_t kRaceKind1Mode5 = 0x800A0968, kRaceKind1Other = 0x800A0984;
constexpr uint32_t kRaceKind0Mode5 = 0x800A09C4, kRaceKind0Mode4 = 0x800A09E0, kRaceKind0Other = 0x800A0A04;
constexpr uint32_t kRaceTrackFlagged = 0x800A0A20, kRaceTrack = 0x800A0A28;
constexpr uint32_t kMessageBlanks[3] = {0x800A0D08, 0x800A0D0C, 0x800A0D10};

// A stored rank of 0 is shown as 30; other ranks are shown as stored.
constexpr int32_t kRankShownForZero = 30;
constexpr int32_t kSecondsPerHour = 3600;

// A view of the manager's record, not a copy of it. The getters read game memory at every call, so
// they see what a game function or an earlier step has just written, and a const Screen can still
// change the record.
struct Screen {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t at;

    int32_t get(uint32_t field) const { return word(rdram, at + field); }
    bool flag(uint32_t field) const { return load_u8(rdram, at + field) != 0; }
    int32_t port() const { return get(pm::kSelectedPort); }
    int32_t kind(int32_t p) const { return word(rdram, pm::port_word(at, pm::kPortKind, p)); }
    int32_t file(int32_t p) const { return word(rdram, pm::port_word(at, pm::kPortFile, p)); }
    uint32_t panel(int32_t k) const { return ps::panel(at, k); }
    uint32_t sprite_at(int32_t i) const { return ps::sprite(at, i); }

    // A negative image means that panel k takes image number k. Messages pass their own numbers
    // instead.
    void text(int32_t k, uint32_t text, int32_t image = -1) const {
        call_game(rdram, ctx, panel_create, panel(k), static_cast<uint32_t>(image < 0 ? k : image), text, 0u);
    }
    // A line formatted on the game stack and made into panel k at once.
    template <class... Args>
    void formatted(int32_t k, uint32_t format, Args... args) const {
        // The frame holds the outgoing arguments first and the text buffer behind them, so
        // format_to_buffer cannot have its arguments overlap its output. No size is passed to it:
        // the finished line with its terminator has to fit in kTextBytes. The panel is made while
        // the frame is still open because the text lies inside it.
        GameStackFrame frame(ctx, outgoing_area_size(2 + sizeof...(Args)) + kTextBytes);
        const uint32_t buffer = frame.at(outgoing_area_size(2 + sizeof...(Args)));
        call_game(rdram, ctx, format_to_buffer, buffer, format, static_cast<uint32_t>(args)...);
        text(k, buffer);
    }
    void colour(int32_t k, const uint32_t (&c)[3]) const { call_game(rdram, ctx, panel_set_color, panel(k), c[0], c[1], c[2]); }
    void shadow(int32_t k) const { call_game(rdram, ctx, panel_set_shadow, panel(k), 1u); }
    void message(int32_t n) const { call_game(rdram, ctx, pakmgr_show_message, at, static_cast<uint32_t>(n)); }
};

Screen screen(uint8_t* rdram, CpuContext* ctx) { return Screen{rdram, ctx, record(rdram, ctx)}; }

// Fills one table row from save slot r. The slot is copied to the staging area and read from
// there, so after the last row the staging area holds that last slot. Row 1 writes panels 1, 4, 7
// and 10; the stride of 3 requires r to stay below 3.
void slot_row(const Screen& s, int32_t r) {
    const uint32_t file = pak_file_buffer(s.rdram);
    const uint32_t slot = career_file::kSlotStaging;
    call_game(s.rdram, s.ctx, mem_copy, slot, file + career_file::kSlotStride * static_cast<uint32_t>(r), career_file::kSlotBytes);
    // The first 16 bytes stay free as the area where a MIPS callee may store its register
    // arguments. The name takes the 16 bytes above them and must outlive the call that formats it.
    GameStackFrame frame(s.ctx, 0x20);
    const uint32_t name = frame.at(0x10);
    copy_name12(s.rdram, name, slot + career_file::kName);
    const uint32_t empty_word = pm::port_word(s.at, pm::kSlotEmpty, r);
    const uint32_t number = static_cast<uint32_t>(r + 1);
    // A name that starts with a zero byte marks the slot as empty. The word written here is what
    // career_file_panels tests once the rows are done.
    if (load_u8(s.rdram, name) == 0) {
        put_word(s.rdram, empty_word, 1);
        s.formatted(r, kSlotEmptyFormat, number, kSlotEmptyName);
        for (int32_t c = 0; c < 3; c++) s.text(r + 3 * (c + 1), kSlotEmptyColumns[c]);
        return;
    }
    put_word(s.rdram, empty_word, 0);
    s.formatted(r, kSlotUsed, number, name);
    const int32_t time = word(s.rdram, slot + career_file::kRaceTime);
    // For 3725 seconds: hours = 1, minutes = 62 - 60 = 2, seconds = 5. The minutes are what
    // remains after the whole hours are taken off.
    const int32_t hours = time / kSecondsPerHour;
    s.formatted(r + 3, kRaceTime, hours, time / 60 - 60 * hours, time % 60);
    const int32_t rank = load_u8(s.rdram, slot + career_file::kRank);
    s.formatted(r + 6, kRank, rank == 0 ? kRankShownForZero : rank);
    // The count is read as signed 16 bits, so 0xFFFF would be shown as -1.
    s.formatted(r + 9, kSeries, static_cast<int32_t>(recomp::load_s16(s.rdram, slot + career_file::kSeriesCount)));
}

void career_file_panels(const Screen& s) {
    if (s.flag(pm::kRecordsOnly)) {
        // The fill text goes into all 15 panels first and panel 1 is then made again with the real
        // line; the other order would wipe that line.
        for (int32_t k = 0; k < kScreenPanels; k++) s.text(k, kRecordsOnlyFill);
        s.text(1, kRecordsOnlyLine);
        return;
    }
    call_game(s.rdram, s.ctx, pakmgr_create_headings, s.at);
    for (int32_t r = 0; r < pm::kSaveSlots; r++) slot_row(s, r);
    // A save may go into an empty slot, so the all-empty test below concerns loading alone.
    if (s.get(pm::kOperation) != pm::kLoadCareer) return;
    for (int32_t r = 0; r < pm::kSaveSlots; r++) {
        if (word(s.rdram, pm::port_word(s.at, pm::kSlotEmpty, r)) == 0) return;
    }
    // Reached when no slot holds a career. The port's file state becomes absent, so a later
    // pakmgr_draw goes straight to absent_file_panels, which shows this same message for a load.
    put_word(s.rdram, pm::port_word(s.at, pm::kPortFile, s.port()), pm::kFileAbsent);
    s.message(pak_message::kNoFile);
}

// Copies the race header out of the file buffer and reads all its values from that copy. The car
// and track numbers are used here without a check, so the caller must have passed
// replay_setup_accepted first, as pakmgr_draw does.
void race_file_panels(const Screen& s) {
    const uint32_t header = pak_words::kRecordedRaceHeader;
    call_game(s.rdram, s.ctx, mem_copy, header, pak_file_buffer(s.rdram), race_setup::kBytes);
    const int32_t mode = word(s.rdram, header + race_setup::kGameMode);
    uint32_t first;
    if (s.flag(pm::kReplayKind)) {
        // With this flag set a versus race has no text of its own and takes the general one;
        // without it, time run, versus and the rest differ.
        first = mode == game_mode::kTimeRun ? kRaceKind1Mode5 : kRaceKind1Other;
    } else {
        first = mode == game_mode::kTimeRun ? kRaceKind0Mode5 : mode == game_mode::kVersus ? kRaceKind0Mode4 : kRaceKind0Other;
    }
    s.text(0, first);
    call_game(s.rdram, s.ctx, career_get_car, kCareerState, load_u32(s.rdram, header + race_setup::kSlotCar));
    // The result of one call is the argument of the next. Results are read back from ctx, so each
    // must be taken before another game call replaces it, which is why the track text is put in a
    // local below.
    call_game(s.rdram, s.ctx, car_spec_get_name, result_u32(s.ctx));
    s.text(1, result_u32(s.ctx));
    call_game(s.rdram, s.ctx, career_get_track_text, kCareerState, load_u32(s.rdram, header + race_setup::kTrack));
    const uint32_t track = result_u32(s.ctx);
    // The layout number becomes a letter: 0 gives 'A', 2 gives 'C'.
    const uint32_t layout = 'A' + load_u32(s.rdram, header + race_setup::kLayout);
    s.formatted(2, word(s.rdram, header + race_setup::kTrackFlag) != 0 ? kRaceTrackFlagged : kRaceTrack, track, layout);
}

// Without a file, a load has nothing to offer and ends in a message, while a save shows
// placeholder panels for the file to be made.
void absent_file_panels(const Screen& s) {
    const bool kind1 = s.flag(pm::kReplayKind);
    switch (s.get(pm::kOperation)) {
    case pm::kLoadCareer:
        s.message(pak_message::kNoFile);
        return;
    case pm::kSaveCareer:
        if (s.flag(pm::kRecordsOnly)) {
            for (int32_t k = 0; k < kScreenPanels; k++) s.text(k, kNoFileRecordsFill);
            s.text(1, kNoFileRecordsLine);
            return;
        }
        call_game(s.rdram, s.ctx, pakmgr_create_headings, s.at);
        // Same panel layout as slot_row, but with fixed column texts since there is no slot data
        // to read.
        for (int32_t r = 0; r < pm::kSaveSlots; r++) {
            s.formatted(r, kNoFileSlot, static_cast<uint32_t>(r + 1));
            for (int32_t c = 0; c < 3; c++) s.text(r + 3 * (c + 1), kNoFileColumns[c]);
        }
        return;
    case pm::kLoadReplay:
        s.message(kind1 ? pak_message::kNoRaceKind1 : pak_message::kNoRaceKind0);
        return;
    case pm::kSaveReplay:
        s.text(0, kind1 ? kNoRaceKind1 : kNoRaceKind0);
        s.text(1, kNoRaceLine1);
        s.text(2, kNoRaceLine2);
        return;
    default:
        return;
    }
}

}  // namespace

// Reserves memory without reading any image data. The addresses are left in the sprites, the
// palette word and the pak request, where pakmgr_create_sprites and the file code pick them up, so
// this must run before either.
void pakmgr_load_assets(uint8_t* rdram, CpuContext* ctx) {
    const Screen s = screen(rdram, ctx);
    for (const ScreenSprite& sp : kScreenSprites) {
        uint32_t bytes = kPakLineImageBytes;
        if (sp.resource != 0) {
            // For a compressed resource the table entry gives the number of bytes to reserve for
            // the image.
            call_game(rdram, ctx, read_rom_table_entry, sp.resource);
            bytes = result_u32(ctx);
        }
        call_game(rdram, ctx, sprite_set_image, s.sprite_at(sp.index), call_heap_alloc(rdram, ctx, bytes));
    }
    store_u32(rdram, s.at + ps::kPalette, call_heap_alloc(rdram, ctx, kPaletteBytes));
    store_u32(rdram, pak_words::kRequest + pak_request::kData, call_heap_alloc(rdram, ctx, pak_words::kFileBufferBytes));
}

// Needs the buffers from pakmgr_load_assets: image and palette addresses are read back from the
// record and written through at once.
void pakmgr_create_sprites(uint8_t* rdram, CpuContext* ctx) {
    const Screen s = screen(rdram, ctx);
    const uint32_t palette = load_u32(rdram, s.at + ps::kPalette);
    for (const ScreenSprite& sp : kScreenSprites) {
        const uint32_t image = load_u32(rdram, s.sprite_at(sp.index) + sprite::kImage);
        if (sp.resource != 0) call_game(rdram, ctx, load_compressed, image, sp.resource, 0u);
    }
    const uint32_t line = load_u32(rdram, s.sprite_at(ps::kLine) + sprite::kImage);
    // dma_read takes the destination, the cartridge start, the end and the size, so end minus
    // start must equal the size.
    call_game(rdram, ctx, dma_read, line, kPakLineRom, kPakLineRom + kPakLineImageBytes, kPakLineImageBytes);
    call_game(rdram, ctx, dma_read, palette, kPaletteRom, kPaletteRom + kPaletteBytes, kPaletteBytes);
    for (const ScreenSprite& sp : kScreenSprites) {
        call_sprite_init(rdram, ctx, s.sprite_at(sp.index), sp.width, sp.height, sp.format);
        // The three CI8 sprites share one palette. The line and the bar are I4 and hold intensity
        // alone, so their colour is set separately below.
        if (sp.format == sprite::kCi8) call_game(rdram, ctx, sprite_set_palette, s.sprite_at(sp.index), palette);
    }
    call_sprite_set_color(rdram, ctx, s.sprite_at(ps::kBar), 0, 0, 0);
    call_sprite_set_color(rdram, ctx, s.sprite_at(ps::kLine), ps::kHighlight[0], ps::kHighlight[1], ps::kHighlight[2]);
}

// Set up when a step has read what the screen needs, after a port change and when an overwrite
// question is withdrawn. A Rumble Pak, an unexamined pak or a damaged race head leaves the screen not
// ready.
void pakmgr_draw(uint8_t* rdram, CpuContext* ctx) {
    const Screen s = screen(rdram, ctx);
    const int32_t p = s.port();
    // These two kinds are settled before the file word is looked at, and nothing is built for
    // them.
    if (s.kind(p) == pm::kRumblePak || s.kind(p) == pm::kNotExamined) {
        s.message(pak_message::kNoPak);
        return;
    }
    const int32_t op = s.get(pm::kOperation);
    switch (s.file(p)) {
    case pm::kCareerFile: career_file_panels(s); break;
    case pm::kReplayFile:
        // A head no race could start from names no car or track: the pak is shown as damaged.
        if (!replay_setup_accepted(rdram)) {
            s.message(pak_message::kDamaged);
            return;
        }
        race_file_panels(s);
        break;
    case pm::kFileAbsent: absent_file_panels(s); break;
    case pm::kNoRoom:
        // A pak without room matters just to the two saves; for a load no message is opened here.
        if (op == pm::kSaveReplay) s.message(pak_message::kNoRoomRace);
        if (op == pm::kSaveCareer) s.message(pak_message::kNoRoomCareer);
        break;
    case pm::kFileUnknown:
        if (s.kind(p) == pm::kDamagedPak) s.message(pak_message::kDamaged);
        break;
    default:
        break;
    }
    // Runs for message cases that broke out of the switch too. It puts the whole table back to the
    // normal colour, which also removes an earlier row highlight.
    for (int32_t k = 0; k < ps::kSlotTablePanels; k++) {
        s.colour(k, ps::kNormal);
        s.shadow(k);
    }
    // May be set while a message is open; pakmgr_draw_frame tests the message first, so the panels
    // wait until it is closed.
    store_u8(rdram, s.at + pm::kScreenReady, 1);
}

// Makes panels 12 and 13, just past the twelve table cells. They get colour and shadow here, as
// they do not belong to the table's rows and columns.
void pakmgr_create_headings(uint8_t* rdram, CpuContext* ctx) {
    const Screen s = screen(rdram, ctx);
    const uint32_t texts[2] = {kHeadingLeft, kHeadingRight};
    for (int32_t i = 0; i < 2; i++) {
        const int32_t k = 12 + i;
        call_game(rdram, ctx, panel_create_kind0, s.panel(k), static_cast<uint32_t>(i), texts[i]);
        s.colour(k, ps::kNormal);
        s.shadow(k);
    }
}

void pakmgr_draw_screen(uint8_t* rdram, CpuContext* ctx) { call_game(rdram, ctx, pakmgr_draw_frame, record(rdram, ctx)); }

// Once a load or save has ended the icons go and the message box moves up.
void pakmgr_draw_frame(uint8_t* rdram, CpuContext* ctx) {
    const Screen s = screen(rdram, ctx);
    // Either flag hides the port icons and the frame for good, as long as it stays set.
    const bool ended = s.flag(pm::kSaved) || s.flag(pm::kFinished);
    // Presence is one byte per port, unlike the kind and file states, which are words.
    const auto present = [&](int32_t p) { return load_u8(rdram, s.at + pm::kControllerPresent + static_cast<uint32_t>(p)) != 0; };
    if (!ended) {
        for (int32_t p = 0; p < pm::kPorts; p++) {
            // Ports are 60 apart: x is 50, 110, 170 and so on. A damaged pak still gets the pak
            // icon, since a pak is plugged in.
            const int32_t x = 50 + 60 * p;
            call_sprite_draw(rdram, ctx, s.sprite_at(ps::kController), x, 70, 0, 0);
            if (present(p)) {
                if (s.kind(p) == pm::kUsablePak || s.kind(p) == pm::kDamagedPak) call_sprite_draw(rdram, ctx, s.sprite_at(ps::kPak), x, 99, 0, 0);
                if (s.kind(p) == pm::kRumblePak) call_sprite_draw(rdram, ctx, s.sprite_at(ps::kRumble), x, 99, 0, 0);
            } else {
                // Three bars of height 10 at 70, 80 and 90 cover all 30 rows of the controller
                // icon, clipped to its 32 columns.
                for (int32_t y : {70, 80, 90}) call_sprite_draw_clipped(rdram, ctx, s.sprite_at(ps::kBar), x, y, 0, 32);
            }
        }
        const int32_t sel = s.port();
        if (present(sel) && (s.kind(sel) == pm::kUsablePak || s.kind(sel) == pm::kDamagedPak)) {
            // The frame starts one pixel left of the icon: for port 0 the icon is at 50 and the
            // frame spans x 49 to 82, 34 wide. Its upper edge lies on rows 69 and 70, its lower
            // edge on 116 and 117.
            const int32_t x0 = 60 * sel + 49;
            for (int32_t y : {69, 70, 116, 117}) call_sprite_draw_clipped(rdram, ctx, s.sprite_at(ps::kLine), x0, y, 0, 34);
            // Five arguments are one more than the MIPS registers carry, so the last goes on the
            // game stack and needs room there. The offsets 0, 1, 32 and 33 give two-pixel sides
            // that meet both ends of the 34-pixel edges.
            GameStackFrame frame(ctx, outgoing_area_size(5));
            for (int32_t dx : {0, 1, 32, 33}) call_game(rdram, ctx, sprite_draw_flipped, s.sprite_at(ps::kLine), x0 + dx, 69, 1, 49);
        }
    }
    if (s.flag(pm::kMessageOpen)) {
        const int32_t top = ended ? 105 : 135;
        // All four panels are drawn however many lines the message has, so unused ones must hold
        // blank text. Lines are 10 apart, at 135, 145, 155 and 165 while the icons are shown.
        for (int32_t i = 0; i < 4; i++) {
            const int32_t k = ps::kMessageFirstPanel + i;
            s.colour(k, ps::kHighlight);
            call_game(rdram, ctx, panel_draw_centered, s.panel(k), top + 10 * i, 0u);
        }
        return;
    }
    if (!s.flag(pm::kScreenReady)) return;
    const int32_t op = s.get(pm::kOperation);
    if (op == pm::kLoadCareer || op == pm::kSaveCareer) {
        call_panel_draw(rdram, ctx, s.panel(12), 20, 126);
        call_panel_draw(rdram, ctx, s.panel(13), 173, 126);
        const int32_t slot = s.get(pm::kSelectedSlot);
        // Colours the selected slot's four cells anew on each frame. The normal colour is not
        // restored here, so a change of slot must reset the old row, as pakmgr_draw does for the
        // whole table.
        for (int32_t c = 0; c < 4; c++) s.colour(slot + 3 * c, ps::kHighlight);
        constexpr int32_t kColumns[3] = {193, 243, 284};
        for (int32_t i = 0; i < 3; i++) {
            const int32_t y = 135 + 12 * i;
            call_panel_draw(rdram, ctx, s.panel(i), 25, y);
            // This call takes y before the column position, the reverse of call_panel_draw. Rows
            // are at y 135, 147 and 159.
            for (int32_t c = 0; c < 3; c++) call_game(rdram, ctx, panel_draw_centered, s.panel(i + 3 * (c + 1)), y, kColumns[c]);
        }
    } else if (op == pm::kLoadReplay || op == pm::kSaveReplay) {
        // A race uses panels 0 to 2 alone: its kind, the car and the track.
        call_panel_draw(rdram, ctx, s.panel(0), 25, 140);
        call_panel_draw(rdram, ctx, s.panel(1), 45, 150);
        call_panel_draw(rdram, ctx, s.panel(2), 45, 160);
    }
}

// Message n uses entries n, n + 1, ... of the message table for its lines.
void pakmgr_show_message(uint8_t* rdram, CpuContext* ctx) {
    const Screen s = screen(rdram, ctx);
    const int32_t n = arg_s32(rdram, ctx, 1);
    // Panels 11 to 13 are also the last table cell and the two headings. A message therefore
    // destroys them, and pakmgr_draw has to build the table again after the message is closed.
    for (int32_t i = 0; i < 3; i++) s.text(11 + i, kMessageBlanks[i]);
    // Continuation lines occupy table entries of their own: message 9 uses 9, 10 and 11, and the
    // next one starts at 12. A changed line count would run into the following message or cut this
    // one short.
    int32_t lines = 1;
    if (n == 2 || n == 21) lines = 2;
    if (n == 9 || n == 12 || n == 15 || n == 18) lines = 3;
    if (n == 4) lines = 4;
    for (int32_t i = 0; i < lines; i++) {
        const uint32_t entry = ps::kMessageTexts + 4 * static_cast<uint32_t>(n + i);
        // Image numbers start at 15, past the 0 to 14 that the screen's own panels take by
        // default.
        s.text(ps::kMessageFirstPanel + i, load_u32(rdram, entry), 15 + i);
    }
    for (int32_t k = ps::kMessageFirstPanel; k < ps::kMessageFirstPanel + 4; k++) s.shadow(k);
    store_u8(rdram, s.at + pm::kMessageOpen, 1);
}

namespace {
// Ties each game address to the function that stands behind it; the addresses must stay as they
// are for calls from game code to arrive.
const GameFunction kPakScreenFunctions[] = {
    {0x80060660, pakmgr_load_assets},
    {0x80060754, pakmgr_create_sprites},
    {0x80061E6C, pakmgr_draw_screen},
    {0x8006302C, pakmgr_draw_frame},
    {0x800635C4, pakmgr_create_headings},
    {0x80063654, pakmgr_draw},
    {0x80064DE8, pakmgr_show_message},
};
}  // namespace

FunctionList pak_screen_functions() { return kPakScreenFunctions; }

}  // namespace zrv::game
