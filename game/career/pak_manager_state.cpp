// The pak save manager's own state: set-up at start-up, the reset for each pak screen, and the
// watchers that restart an operation when a controller or a pak comes or goes.
#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/game_tables.h"
#include "game/career/pak_manager.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/input_records.h"
#include "game/kernel/kernel_layout.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"
#include "game/sound/sound_services.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;
namespace pm = pak_manager;
namespace pw = pak_words;

namespace {

constexpr int32_t kPanels = 15;
constexpr uint32_t kPanelText = 0x800A03D0;
// A settings value of 3 becomes a volume word of 21.
constexpr int32_t kVolumeScale = 7;
constexpr int32_t kNoPakMessage = 2;
constexpr uint32_t kPakInserted = 1;  // bit of a controller status record's status byte
// Status records are four bytes apart with the status byte third, so port 2 is read at offset 4 *
// 2 + 2 = 10.
constexpr uint32_t kStatusByte = 2;
constexpr uint32_t kStatusBytes = 4;
constexpr uint8_t kCharCodes = 66;
constexpr uint8_t kUnknownChar = '*';

// With a port at kNotExamined, pakmgr_start_operation refuses the player's confirmation until a
// new examination has filled in its kind.
void forget_ports(uint8_t* rdram, uint32_t pmgr) {
    for (int32_t port = 0; port < pm::kPorts; port++) {
        put_word(rdram, pm::port_word(pmgr, pm::kPortKind, port), pm::kNotExamined);
        put_word(rdram, pm::port_word(pmgr, pm::kPortFile, port), pm::kFileUnknown);
    }
}
// A nonzero word means empty. port_word serves here only as base plus four times the index; the
// bound must stay at three, since a fourth word would land on kSelectedSlot (0x420 + 12 = 0x42C).
void mark_slots_empty(uint8_t* rdram, uint32_t pmgr) {
    for (int32_t s = 0; s < pm::kSaveSlots; s++) put_word(rdram, pm::port_word(pmgr, pm::kSlotEmpty, s), 1);
}
// Clears only the career file's 2,816 bytes at the head of the shared buffer; the rest of its
// 28,672 bytes keeps what it held.
void clear_career_file(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, mem_zero, pak_file_buffer(rdram), career_file::kBytes);
}
// Leaves kOperation alone, so whichever step machine runs next begins its own sequence again at
// step 0.
void restart_operation(uint8_t* rdram, uint32_t pmgr) {
    store_u8(rdram, pmgr + pm::kRequestPending, 0);
    put_word(rdram, pmgr + pm::kSurveyPort, 0);
    put_word(rdram, pmgr + pm::kStep, 0);
}

}  // namespace

void pakmgr_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    forget_ports(rdram, pmgr);
    store_u8(rdram, pmgr + pm::kScreenReady, 0);
    store_u32(rdram, pw::kRequest + pak_request::kReplyQueue, pw::kReplyQueue);
    clear_career_file(rdram, ctx);
    // The watcher sets the step to 0 when a presence flag changes, so the idle step must be
    // written after this call for start-up to end with nothing running.
    call_game(rdram, ctx, pakmgr_watch_controllers, pmgr);
    os_create_queue(rdram, ctx, pw::kRequestQueue, pw::kRequestSlot, 1);
    os_create_queue(rdram, ctx, pw::kReplyQueue, pw::kReplySlot, 1);
    put_word(rdram, pmgr + pm::kSelectedPort, 0);
    put_word(rdram, pmgr + pm::kStep, pm::kIdleStep);
    store_u8(rdram, pmgr + pm::kRequestPending, 0);
    put_word(rdram, pmgr + pm::kSurveyPort, 0);
    store_u8(rdram, pmgr + pm::kBootLoad, 0);
    store_u8(rdram, pmgr + pm::kRecordsOnly, 0);
    // The 15 panels of 56 bytes fill 840 bytes, ending exactly at 0x348 where the sprite records
    // begin; one more would overwrite the first sprite.
    for (int32_t i = 0; i < kPanels; i++) {
        call_game(rdram, ctx, panel_create, pmgr + pm::kPanels + pm::kPanelBytes * static_cast<uint32_t>(i), i, kPanelText, 0u);
    }
    put_word(rdram, kMusicVolume, kVolumeScale * word(rdram, game_options::kAddress + game_options::kMusicSetting));
    put_word(rdram, kSfxVolume, kVolumeScale * word(rdram, game_options::kAddress + game_options::kEffectSetting));
    mark_slots_empty(rdram, pmgr);
}

// Every inserted pak looks new to the next pak watch, which starts the operation over.
void pakmgr_reset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    for (uint32_t f : {pm::kScreenReady, pm::kMessageOpen, pm::kPakMask, pm::kFinished, pm::kSaved, pm::kLoadStarted,
                       pm::kSaveStarted, pm::kConfirmPending, pm::kReplayKind, pm::kRecordsOnly}) {
        store_u8(rdram, pmgr + f, 0);
    }
    // Zeroing kRetryCount gives the new screen its full two restarts after an unreadable file
    // head.
    for (uint32_t f : {pm::kSelectedSlot, pm::kSelectedPort, pm::kRetryCount}) put_word(rdram, pmgr + f, 0);
    put_word(rdram, pmgr + pm::kStep, pm::kIdleStep);
    // Here the idle step is already set, so a controller that came or went since the last check
    // leaves the step at 0 instead of 11.
    call_game(rdram, ctx, pakmgr_watch_controllers, pmgr);
    forget_ports(rdram, pmgr);
    clear_career_file(rdram, ctx);
    mark_slots_empty(rdram, pmgr);
}

// Loads raise this flag, including a start-up load that found no file or failed to read it, so it
// means the attempt is over, not that data was loaded. Saves report through kSaved.
void pakmgr_is_done(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, pm::kFinished); }
void pakmgr_has_saved(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, pm::kSaved); }

// This is more than a query: the watch it runs can open the no-pak message or restart the
// operation. The result has one bit per port, so paks in ports 0 and 2 give 5.
void pakmgr_probe_paks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    call_game(rdram, ctx, pakmgr_watch_paks, pmgr);
    const uint8_t mask = load_u8(rdram, pmgr + pm::kPakMask);
    shell::debug_print_line(shell::debug_clock_seconds(), "paks: " + std::to_string(mask));
    return_s32(ctx, mask);
}

void pakmgr_watch_controllers(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    for (int32_t port = 0; port < pm::kPorts; port++) {
        const uint32_t pad = kernel_layout::kInputBlock + pad_record::kBytes * static_cast<uint32_t>(port);
        const uint8_t present = load_u32(rdram, pad + pad_record::kAbsent) == 0 ? 1 : 0;
        const uint32_t flag = pmgr + pm::kControllerPresent + static_cast<uint32_t>(port);
        // The idle steps call this watcher repeatedly, so only a change may restart; otherwise the
        // step would return to 0 on each call.
        if (load_u8(rdram, flag) == present) continue;
        store_u8(rdram, flag, present);
        restart_operation(rdram, pmgr);
    }
}

void pakmgr_watch_paks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    uint8_t mask = 0;
    for (uint32_t port = 0; port < static_cast<uint32_t>(pm::kPorts); port++) {
        // Bit n stands for port n: paks in ports 0 and 3 give 1 | 8 = 9.
        if (load_u8(rdram, kernel_layout::kControllerStatus + kStatusBytes * port + kStatusByte) & kPakInserted) mask |= static_cast<uint8_t>(1u << port);
    }
    const uint8_t stored = load_u8(rdram, pmgr + pm::kPakMask);
    // Needs no pak both now and at the last watch. Pulling the last pak therefore takes the change
    // branch first, and the message comes from a later watch that still finds none.
    if (mask == 0 && stored == 0) call_game(rdram, ctx, pakmgr_show_message, pmgr, kNoPakMessage);
    if (mask == stored) {
        store_u8(rdram, pmgr + pm::kRequestPending, 0);
    } else {
        for (int32_t port = 0; port < pm::kPorts; port++) {
            // Only ports whose bit differs are forgotten. Going from 4 to 5 gives 4 ^ 5 = 1, so
            // port 0 is examined anew while port 2 keeps its kind and file state.
            if (((mask ^ stored) >> port & 1) == 0) continue;
            store_u8(rdram, pmgr + pm::kPakReady + static_cast<uint32_t>(port), 0);
            put_word(rdram, pm::port_word(pmgr, pm::kPortKind, port), pm::kNotExamined);
            put_word(rdram, pm::port_word(pmgr, pm::kPortFile, port), pm::kFileUnknown);
            // While this is 0, a confirmation starts no transfer, which keeps the player from
            // acting on slots read from the previous pak.
            store_u8(rdram, pmgr + pm::kScreenReady, 0);
        }
        store_u8(rdram, pmgr + pm::kPakMask, mask);
        store_u8(rdram, pmgr + pm::kRequestPending, 0);
        put_word(rdram, pmgr + pm::kStep, 0);
    }
    return_s32(ctx, 1);
}

void pak_char_to_ascii(uint8_t* rdram, CpuContext* ctx) {
    // Only the low byte counts, so 0x141 is taken as 65, the last code in the table; 66 and above
    // give an asterisk instead of reading past it.
    const uint8_t code = static_cast<uint8_t>(arg_word(rdram, ctx, 1));
    return_s32(ctx, code < kCharCodes ? load_u8(rdram, pw::kCharTable + code) : kUnknownChar);
}

namespace {
// Pairs each routine with its game address; pak_manager_functions hands out this table.
const GameFunction kPakManagerFunctions[] = {
    {0x800608EC, pakmgr_init},
    {0x80060A60, pakmgr_is_done},
    {0x80060A6C, pakmgr_has_saved},
    {0x80060A78, pakmgr_probe_paks},
    {0x80060AB4, pakmgr_reset},
    {0x80061E90, pakmgr_watch_controllers},
    {0x80061F5C, pakmgr_watch_paks},
    {0x80064FBC, pak_char_to_ascii},
};
}  // namespace

FunctionList pak_manager_functions() { return kPakManagerFunctions; }

}  // namespace zrv::game
