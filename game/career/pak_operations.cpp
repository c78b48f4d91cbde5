// The pak screens' four operations as step machines run once per frame (save and load of the career
// file, save and load of a recorded race), the player's confirmation with its overwrite question, the
// repair of a damaged pak and the moves between save slots and ports.
#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/pak_manager.h"
#include "game/career/race_setup.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/module_lists.h"
#include "game/sound/sound_api.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u8;
using recomp::store_u8;
namespace pm = pak_manager;
namespace pw = pak_words;

namespace {

constexpr int32_t kFileRead = 1;
constexpr int32_t kWholeFile = 1;
constexpr int32_t kRepairRequest = 9;

// The refusal sound of the menus.
constexpr uint32_t kRefusalVoice = 6;
constexpr uint32_t kRefusalSound = 63;
constexpr uint32_t kRefusalVolume = 0x4000;
constexpr uint32_t kRefusalPitch = 0x20000;

// Restarts after a failed head read since the screen's reset, as a failing file-state gets them.
constexpr int32_t kHeadReadRestarts = 2;

recomp::CappedWarning warn_head_read(4);

// The pak manager's state as one view over the record.
struct Pm {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t at;

    int32_t get(uint32_t field) const { return word(rdram, at + field); }
    void set(uint32_t field, int32_t v) const { put_word(rdram, at + field, v); }
    bool flag(uint32_t field) const { return load_u8(rdram, at + field) != 0; }
    void set_flag(uint32_t field, bool v) const { store_u8(rdram, at + field, v ? 1 : 0); }
    int32_t port_get(uint32_t field, int32_t port) const { return word(rdram, pm::port_word(at, field, port)); }
    int32_t step() const { return get(pm::kStep); }
    void go(int32_t step) const { set(pm::kStep, step); }
    int32_t port() const { return get(pm::kSelectedPort); }
    int32_t kind(int32_t port) const { return port_get(pm::kPortKind, port); }
    int32_t file(int32_t port) const { return port_get(pm::kPortFile, port); }
    bool examined_pak(int32_t port) const { return kind(port) == pm::kUsablePak || kind(port) == pm::kDamagedPak; }
    // A request routine's answer: true once it is done.
    bool run(recomp::recomp_func_t* request, uint32_t a1 = 0, uint32_t a2 = 0) const {
        call_game(rdram, ctx, request, at, a1, a2);
        return result_s32(ctx) == 1;
    }
    void message(int32_t n) const { call_game(rdram, ctx, pakmgr_show_message, at, static_cast<uint32_t>(n)); }
    void draw() const { call_game(rdram, ctx, pakmgr_draw, at); }
    void refuse() const { call_game(rdram, ctx, sfx_play, kRefusalVoice, kRefusalSound, kRefusalVolume, kRefusalPitch); }
    int32_t transfer_result() const { return word(rdram, pw::kRequest + pak_request::kResult); }
    // The selected port holds the operation's file, so a read or write there is really sent.
    bool transfer_sent() const {
        const int32_t p = port();
        return p >= 0 && p < pm::kPorts && (file(p) == pm::kCareerFile || file(p) == pm::kReplayFile);
    }
    void watch() const {
        call_game(rdram, ctx, pakmgr_watch_paks, at);
        call_game(rdram, ctx, pakmgr_watch_controllers, at);
    }
};

Pm manager(uint8_t* rdram, CpuContext* ctx) { return Pm{rdram, ctx, record(rdram, ctx)}; }

// Port 0 when it `fits`, else the first of ports 1-3 that does; -1 when none does.
template <class Fits>
int32_t first_port(Fits fits) {
    for (int32_t p = 0; p < pm::kPorts; p++) {
        if (fits(p)) return p;
    }
    return -1;
}

// A write that did not happen (nothing to write to after the allocation, or refused by the pak) is
// not a save: the screen says nothing, the refusal sounds and the paks are examined again.
void fail_transfer(const Pm& m, uint32_t started_flag) {
    m.refuse();
    m.set_flag(started_flag, false);
    m.set_flag(pm::kFinished, false);
    m.go(0);
}

// The head read at step 6 answered 0, and a recorded race's head can start a race: the screen may
// show it.
bool head_readable(const Pm& m, int32_t file_kind) {
    if (m.transfer_result() != 0) return false;
    return file_kind != pm::kReplayFile || replay_setup_accepted(m.rdram);
}

// A head that could not be read, or a recorded race's head that no race could start from, is a
// damaged file: the screen says so, sets nothing up and examines the paks again from the first step,
// twice at most after a reset; then it waits with the message open.
void head_read_failed(const Pm& m) {
    warn_head_read("[carreira] cabecalho ilegivel no Controller Pak da porta %d\n", m.port() + 1);
    m.set_flag(pm::kFinished, false);
    m.set_flag(pm::kScreenReady, false);
    m.message(pak_message::kDamaged);
    const int32_t restarts = m.get(pm::kRetryCount);
    if (restarts < kHeadReadRestarts) {
        m.set(pm::kRetryCount, restarts + 1);
        m.go(0);
    } else {
        m.go(pm::kIdleStep);
    }
}

// Step 6 of every machine but the start-up load: reads the head, then shows it and idles (true), or
// refuses it; false too while the read waits for its answer.
bool head_shown(const Pm& m, int32_t file_kind) {
    const bool sent = m.transfer_sent();
    if (!m.run(pak_request_read_write, kFileRead, 0)) return false;
    if (sent && !head_readable(m, file_kind)) {
        head_read_failed(m);
        return false;
    }
    m.draw();
    m.go(pm::kIdleStep);
    return true;
}

// Steps 0-7 and 11 of both saves; `file_kind` is the port_file value of the operation's file.
void save_step(const Pm& m, int32_t file_kind) {
    switch (m.step()) {
    case 0: {
        if (!m.run(pak_request_init_pak)) return;
        const int32_t p = first_port([&](int32_t port) { return m.examined_pak(port); });
        if (p < 0) {
            m.go(pm::kIdleStep);
            m.set(pm::kSelectedPort, 0);
            m.message(pak_message::kNoPak);
            return;
        }
        m.set(pm::kSelectedPort, p);
        if (m.kind(p) == pm::kDamagedPak) m.message(pak_message::kDamaged);
        m.go(3);
        return;
    }
    case 3:
        if (m.run(pak_request_num_files)) m.go(2);
        return;
    case 2:
        if (m.run(pak_request_free_blocks)) m.go(1);
        return;
    case 1:
        if (!m.run(pak_request_find_file)) return;
        if (m.file(m.port()) != file_kind) m.draw();
        m.go(4);
        return;
    case 4:
        if (m.run(pak_request_file_state)) m.go(6);
        return;
    case 6:
        // Slots that were not read are not shown: a save would write the empty ones over the others.
        head_shown(m, file_kind);
        return;
    case 5:
        if (m.run(pak_request_allocate_file)) m.go(7);
        return;
    case 7: {
        const bool sent = m.transfer_sent();
        if (!m.run(pak_request_read_write, 0, kWholeFile)) return;
        if (!sent || m.transfer_result() != 0) {
            fail_transfer(m, pm::kSaveStarted);
            return;
        }
        m.go(pm::kIdleStep);
        m.set_flag(pm::kSaveStarted, false);
        m.set_flag(pm::kMessageOpen, false);
        m.message(pak_message::kSaved);
        m.set_flag(pm::kSaved, true);
        return;
    }
    case pm::kIdleStep:
        if (!m.flag(pm::kSaved)) m.watch();
        return;
    default:
        return;
    }
}

// Steps 0, 1, 4 and 11 of both loads, and the end of step 10 shared by both.
bool load_common_step(const Pm& m, int32_t file_kind) {
    switch (m.step()) {
    case 0:
        if (m.run(pak_request_init_pak)) m.go(1);
        return true;
    case 1: {
        if (!m.run(pak_request_find_file)) return true;
        int32_t p = first_port([&](int32_t port) { return m.file(port) == file_kind; });
        if (p < 0) {
            p = first_port([&](int32_t port) { return m.examined_pak(port); });
            if (p < 0) p = 0;
            if (m.flag(pm::kBootLoad)) m.set_flag(pm::kFinished, true);
            m.message(pak_message::kNoFile);
        }
        m.set(pm::kSelectedPort, p);
        m.go(4);
        return true;
    }
    case 4:
        if (!m.run(pak_request_file_state)) return true;
        m.set(pm::kSelectedSlot, 0);
        m.go(6);
        return true;
    case pm::kIdleStep:
        if (!m.flag(pm::kFinished)) m.watch();
        return true;
    default:
        return false;
    }
}

// A whole-file read that was answered with 0 (and really sent): only then is the buffer the file.
bool whole_read_done(const Pm& m, bool& good) {
    const bool sent = m.transfer_sent();
    if (!m.run(pak_request_read_write, kFileRead, kWholeFile)) return false;
    good = sent && m.transfer_result() == 0;
    return true;
}

void unpack_career_file(const Pm& m) {
    call_game(m.rdram, m.ctx, pakmgr_unpack_course_records, m.at);
    call_game(m.rdram, m.ctx, pakmgr_unpack_options, m.at);
    call_game(m.rdram, m.ctx, pakmgr_unpack_unlocks, m.at);
}

void load_finished(const Pm& m) {
    m.go(pm::kIdleStep);
    m.message(pak_message::kLoaded);
    m.set_flag(pm::kLoadStarted, false);
    m.set_flag(pm::kFinished, true);
}

}  // namespace

void pakmgr_save_career_step(uint8_t* rdram, CpuContext* ctx) {
    const Pm m = manager(rdram, ctx);
    m.set_flag(pm::kRecordsOnly, (arg_word(rdram, ctx, 1) & 0xFF) != 0);
    m.set(pm::kOperation, pm::kSaveCareer);
    save_step(m, pm::kCareerFile);
}

void func_800610CC(uint8_t* rdram, CpuContext* ctx) {
    const Pm m = manager(rdram, ctx);
    m.set_flag(pm::kReplayKind, (arg_word(rdram, ctx, 1) & 0xFF) != 0);
    m.set(pm::kOperation, pm::kSaveReplay);
    save_step(m, pm::kReplayFile);
}

// At start-up (a1 set) the whole file is read at step 6 and only the records, options and unlocks
// are taken; a failed read leaves them as start-up made them.
void pakmgr_load_career_step(uint8_t* rdram, CpuContext* ctx) {
    const Pm m = manager(rdram, ctx);
    m.set(pm::kOperation, pm::kLoadCareer);
    m.set_flag(pm::kBootLoad, (arg_word(rdram, ctx, 1) & 0xFF) != 0);
    if (load_common_step(m, pm::kCareerFile)) return;
    bool good = false;
    if (m.step() == 6 && m.flag(pm::kBootLoad)) {
        if (!whole_read_done(m, good)) return;
        if (good) {
            unpack_career_file(m);
            m.set_flag(pm::kScreenReady, true);
        }
        m.set_flag(pm::kFinished, true);
        m.go(pm::kIdleStep);
        m.set_flag(pm::kBootLoad, false);
    } else if (m.step() == 6) {
        if (!head_shown(m, pm::kCareerFile)) return;
        int32_t slot = 0;
        for (int32_t s = pm::kSaveSlots - 1; s >= 0; s--) {
            if (m.port_get(pm::kSlotEmpty, s) == 0) slot = s;
        }
        m.set(pm::kSelectedSlot, slot);
    } else if (m.step() == 10) {
        if (!whole_read_done(m, good)) return;
        if (!good) {
            fail_transfer(m, pm::kLoadStarted);
            return;
        }
        unpack_career_file(m);
        call_game(rdram, ctx, pakmgr_unpack_career, m.at);
        load_finished(m);
    }
}

void func_8006135C(uint8_t* rdram, CpuContext* ctx) {
    const Pm m = manager(rdram, ctx);
    m.set_flag(pm::kReplayKind, (arg_word(rdram, ctx, 1) & 0xFF) != 0);
    m.set(pm::kOperation, pm::kLoadReplay);
    m.set_flag(pm::kBootLoad, false);
    if (load_common_step(m, pm::kReplayFile)) return;
    bool good = false;
    if (m.step() == 6) {
        if (head_shown(m, pm::kReplayFile)) m.set(pm::kSelectedSlot, 0);
    } else if (m.step() == 10) {
        if (!whole_read_done(m, good)) return;
        // A length that cannot be a recording, or a set-up no race starts from, loads nothing either.
        if (!good || !replay_length_accepted(rdram) || !replay_setup_accepted(rdram)) {
            fail_transfer(m, pm::kLoadStarted);
            return;
        }
        call_game(rdram, ctx, pakmgr_unpack_replay, m.at);
        load_finished(m);
    }
}

// v0 1 when the confirmation was taken (the front end refreshes its panels), 0 when refused.
void pakmgr_start_operation(uint8_t* rdram, CpuContext* ctx) {
    const Pm m = manager(rdram, ctx);
    const int32_t p = m.port();
    const int32_t kind = m.kind(p);
    const int32_t file = m.file(p);
    const auto answer = [&](int32_t v) { return_s32(ctx, v); };
    if (kind == pm::kRumblePak || kind == pm::kNotExamined) return answer(0);
    const bool ready = m.flag(pm::kScreenReady);
    switch (m.get(pm::kOperation)) {
    case pm::kLoadCareer:
        if (m.flag(pm::kLoadStarted) || m.flag(pm::kFinished) || file != pm::kCareerFile) return answer(0);
        if (ready) {
            m.go(10);
            m.set_flag(pm::kLoadStarted, true);
        }
        return answer(1);
    case pm::kSaveCareer: {
        if (m.flag(pm::kSaveStarted) || m.flag(pm::kSaved)) return answer(0);
        const bool slot_used = m.port_get(pm::kSlotEmpty, m.get(pm::kSelectedSlot)) == 0;
        if (!m.flag(pm::kConfirmPending) && file == pm::kCareerFile && (slot_used || m.flag(pm::kRecordsOnly))) {
            m.message(pak_message::kOverwrite);
            m.set_flag(pm::kConfirmPending, true);
            return answer(0);
        }
        if (kind == pm::kDamagedPak) return answer(0);
        if (!ready) return answer(1);
        if (file == pm::kNoRoom) return answer(0);
        if (m.flag(pm::kRecordsOnly)) {
            call_game(rdram, ctx, pakmgr_pack_course_records, m.at);
            call_game(rdram, ctx, pakmgr_pack_options, m.at);
            call_game(rdram, ctx, pakmgr_pack_unlocks, m.at);
        } else {
            call_game(rdram, ctx, career_pack_save, m.at);
        }
        m.go(5);
        m.set_flag(pm::kConfirmPending, false);
        m.set_flag(pm::kSaveStarted, true);
        return answer(1);
    }
    case pm::kLoadReplay: {
        const bool mode5 = word(rdram, pw::kRecordedRaceHeader + race_setup::kGameMode) == game_mode::kTimeRun;
        if (mode5 != m.flag(pm::kReplayKind)) {  // a ghost run on the other screen, or the reverse
            m.refuse();
            return answer(0);
        }
        if (m.flag(pm::kLoadStarted) || m.flag(pm::kFinished) || file != pm::kReplayFile) return answer(0);
        if (ready) {
            m.message(pak_message::kRaceLoading);
            m.go(10);
            m.set_flag(pm::kLoadStarted, true);
        }
        return answer(1);
    }
    case pm::kSaveReplay:
        if (m.flag(pm::kSaveStarted) || m.flag(pm::kSaved)) return answer(0);
        if (!m.flag(pm::kConfirmPending) && file == pm::kReplayFile) {
            m.message(pak_message::kOverwrite);
            m.set_flag(pm::kConfirmPending, true);
            return answer(0);
        }
        if (kind == pm::kDamagedPak) return answer(0);
        if (!ready) return answer(1);
        if (file == pm::kNoRoom) return answer(0);
        m.message(pak_message::kRaceSaving);
        call_game(rdram, ctx, pakmgr_pack_replay, m.at);
        m.go(5);
        m.set_flag(pm::kConfirmPending, false);
        m.set_flag(pm::kSaveStarted, true);
        return answer(1);
    default:
        return answer(1);
    }
}

// The repair holds the main thread until the controller thread answers.
void pakmgr_repair_pak(uint8_t* rdram, CpuContext* ctx) {
    const Pm m = manager(rdram, ctx);
    if (m.kind(m.port()) != pm::kDamagedPak) return;
    put_word(rdram, pw::kRequest + pak_request::kKind, kRepairRequest);
    put_word(rdram, pw::kRequest + pak_request::kPort, m.port());
    recomp::store_u32(rdram, pw::kRequest + pak_request::kReplyQueue, pw::kReplyQueue);
    os_send(rdram, ctx, pw::kRequestQueue, pw::kRequest, kBlock);
    os_recv(rdram, ctx, pw::kReplyQueue, pw::kReplyMessage, kBlock);
    const int32_t r = m.transfer_result();
    if (r != 0) {
        m.set(pm::kLastError, r);
        m.message(pak_message::kRepairFailed);
        return;
    }
    m.set(pm::kLastError, 0);
    m.message(pak_message::kRepaired);
    m.set_flag(pm::kScreenReady, false);
    m.go(0);
}

void pakmgr_dismiss_message(uint8_t* rdram, CpuContext* ctx) {
    const Pm m = manager(rdram, ctx);
    if (!m.flag(pm::kConfirmPending)) {
        return_s32(ctx, 0);
        return;
    }
    m.set_flag(pm::kConfirmPending, false);
    m.set_flag(pm::kMessageOpen, false);
    m.draw();
    return_s32(ctx, 1);
}

namespace {

// Loading skips empty slots, coming back to the start when all others are empty.
void move_slot(const Pm& m, int32_t stride) {
    const int32_t start = m.get(pm::kSelectedSlot);
    int32_t slot = (start + stride) % pm::kSaveSlots;
    if (m.get(pm::kOperation) == pm::kLoadCareer) {
        while (slot != start && m.port_get(pm::kSlotEmpty, slot) != 0) slot = (slot + stride) % pm::kSaveSlots;
    }
    m.set(pm::kSelectedSlot, slot);
    for (int32_t k = 0; k < pak_screen::kSlotTablePanels; k++) {
        call_game(m.rdram, m.ctx, panel_set_color, pak_screen::panel(m.at, k), pak_screen::kNormal[0], pak_screen::kNormal[1], pak_screen::kNormal[2]);
    }
}

void move_port(const Pm& m, int32_t stride) {
    if (m.flag(pm::kFinished) || !m.examined_pak(m.port())) return;
    const int32_t start = m.port();
    int32_t p = start;
    do {
        p = (p + stride) % pm::kPorts;
    } while (!m.examined_pak(p));
    if (p == start) return;
    m.set(pm::kSelectedPort, p);
    m.set_flag(pm::kMessageOpen, false);
    if (m.file(p) == pm::kCareerFile || m.file(p) == pm::kReplayFile) {
        m.go(4);
        m.set_flag(pm::kScreenReady, false);
    } else {
        m.draw();
    }
}

}  // namespace

void pakmgr_select_prev_slot(uint8_t* rdram, CpuContext* ctx) { move_slot(manager(rdram, ctx), pm::kSaveSlots - 1); }
void pakmgr_select_next_slot(uint8_t* rdram, CpuContext* ctx) { move_slot(manager(rdram, ctx), 1); }
void pakmgr_select_prev_port(uint8_t* rdram, CpuContext* ctx) { move_port(manager(rdram, ctx), pm::kPorts - 1); }
void pakmgr_select_next_port(uint8_t* rdram, CpuContext* ctx) { move_port(manager(rdram, ctx), 1); }

namespace {
const GameFunction kPakOperationFunctions[] = {
    {0x80060B84, pakmgr_save_career_step},
    {0x80060E0C, pakmgr_load_career_step},
    {0x800610CC, func_800610CC},
    {0x8006135C, func_8006135C},
    {0x8006157C, pakmgr_repair_pak},
    {0x80061630, pakmgr_dismiss_message},
    {0x8006166C, pakmgr_start_operation},
    {0x80061A0C, pakmgr_select_prev_slot},
    {0x80061B30, pakmgr_select_next_slot},
    {0x80061C64, pakmgr_select_prev_port},
    {0x80061D68, pakmgr_select_next_port},
};
}  // namespace

FunctionList pak_operation_functions() { return kPakOperationFunctions; }

}  // namespace zrv::game
