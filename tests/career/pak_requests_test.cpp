// The pak save manager's requests answered by a scripted pump: a game thread above the main one that
// takes each request from pak_request_queue, writes the result and outputs the script gives and posts
// the reply, as the controller thread does (each case in a child process: the scheduler lives as long
// as the process).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/career/career_layout.h"
#include "game/career/career_progress.h"
#include "game/career/game_tables.h"
#include "game/career/pak_manager.h"
#include "game/career/race_setup.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/input_records.h"
#include "game/kernel/kernel_layout.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/module_lists.h"
#include "game/render/display_list_words.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/sprite.h"
#include "game/kernel/frame_allocators.h"
#include "game/sound/sound_layout.h"
#include "tests/frontend/toolkit_fixture.h"
#include "tests/game/game_data_seeds.h"
#include "tests/game/kernel_game_thread.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;
namespace pm = zrv::game::pak_manager;
namespace pw = zrv::game::pak_words;
namespace rq = zrv::game::pak_request;

namespace {

constexpr uint32_t kManager = pm::kAddress;
constexpr uint32_t Q = pw::kRequest;
constexpr uint32_t kPumpFile = 0x80610000u;
constexpr uint32_t kPumpEntry = 0x80001100u;
constexpr uint32_t kPumpThread = 0x80600000u;
constexpr uint32_t kPumpStackTop = 0x80608000u;
constexpr uint32_t kCareerBytes = 4356;
constexpr uint32_t kMessageLines = 0x80620000u;  // line n of the message table: n letters

// The answer to one request: its result, then the outputs it writes into the record.
using Script = std::function<void(uint8_t* rdram, int32_t kind, int32_t port)>;
Script script;
int requests_served = 0;

void pump_entry(uint8_t* rdram, recomp::CpuContext* ctx) {
    for (;;) {
        os_recv(rdram, ctx, pw::kRequestQueue, 0x80607000u, kBlock);
        const uint32_t request = load_u32(rdram, 0x80607000u);
        script(rdram, static_cast<int32_t>(load_u32(rdram, request + rq::kKind)), static_cast<int32_t>(load_u32(rdram, request + rq::kPort)));
        requests_served++;
        os_send(rdram, ctx, load_u32(rdram, request + rq::kReplyQueue), 0, kNoBlock);
    }
}

void set_result(uint8_t* rdram, int32_t r) { store_u32(rdram, Q + rq::kResult, static_cast<uint32_t>(r)); }
int32_t word(const uint8_t* rdram, uint32_t addr) { return static_cast<int32_t>(load_u32(rdram, addr)); }
int32_t port_kind(const uint8_t* rdram, int32_t port) { return word(rdram, pm::port_word(kManager, pm::kPortKind, port)); }
int32_t port_file(const uint8_t* rdram, int32_t port) { return word(rdram, pm::port_word(kManager, pm::kPortFile, port)); }
void set_port(uint8_t* rdram, uint32_t field, int32_t port, int32_t v) { store_u32(rdram, pm::port_word(kManager, field, port), static_cast<uint32_t>(v)); }

using Body = std::function<void(uint8_t*, recomp::CpuContext*, const std::function<uint32_t(recomp::recomp_func_t*, std::initializer_list<uint32_t>)>&)>;

// pakmgr_init on a fresh manager, the pump started, then `body`.
void run_with_pump(const Body& body) {
    auto r = zrv::test::run_in_child([&] {
        // The pump, and the printf engine's output routine that the screen's formatted lines reach by address.
        std::vector<zrv::test::TestFunction> extra = {{kPumpEntry, pump_entry}};
        for (const GameFunction& f : format_engine_functions()) extra.push_back({f.addr, f.func});
        uint8_t* done = zrv::test::run_game_body(
            [&](uint8_t* rdram, recomp::CpuContext* ctx) {
                const auto call = [&](recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args) {
                    Call c(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u);
                    for (uint32_t a : args) c.arg(a);
                    return c.run(fn).v0();
                };
                store_u32(rdram, Q + rq::kData, kPumpFile);
                // Fonts for the pak screen's fifteen panels, all in one pool buffer.
                zrv::test::install_test_fonts(rdram);
                for (uint32_t i = 0; i < 19; i++) store_u32(rdram, fonts::kKind[1].pool_table + 4 * i, zrv::test::test_pool_buffer(1));
                store_u32(rdram, fonts::kKind[1].pool_size_word, 20);
                // Message n's first line has n letters, so panel 10 tells which message is open.
                for (uint32_t n = 0; n < 32; n++) {
                    zrv::test::poke_string(rdram, kMessageLines + 0x40 * n, std::string(n, 'a').c_str());
                    store_u32(rdram, pak_screen::kMessageTexts + 4 * n, kMessageLines + 0x40 * n);
                }
                // A career over the seeded tables, for the cases that unpack into it.
                zrv::test::seed_career_tables(rdram);
                store_u32(rdram, frontend_words::kSeriesSetSelector, 1);
                call(career_init, {kCareerState});
                call(pakmgr_init, {kManager});
                os_create_thread(rdram, ctx, kPumpThread, 20, kPumpEntry, 0, kPumpStackTop, 20);
                os_start_thread(rdram, ctx, kPumpThread);
                body(rdram, ctx, call);
            },
            30.0, extra);
        if (done == nullptr) {
            ADD_FAILURE() << "the game thread did not finish";
            return 2;
        }
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(r.timed_out);
}

// Calls a request routine until it reports done; the number of calls.
int until_done(const std::function<uint32_t(recomp::recomp_func_t*, std::initializer_list<uint32_t>)>& call, recomp::recomp_func_t* fn,
               std::initializer_list<uint32_t> args = {kManager}) {
    for (int n = 1; n <= 20; n++) {
        if (call(fn, args) == 1) return n;
    }
    ADD_FAILURE() << "the request routine never finished";
    return 0;
}

}  // namespace

TEST(PakRequests, PassesRecordEachPortsAnswer) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext*, const auto& call) {
        EXPECT_EQ(port_kind(rdram, 0), pm::kNotExamined);
        EXPECT_EQ(port_file(rdram, 3), pm::kFileUnknown);
        EXPECT_EQ(word(rdram, kManager + pm::kStep), pm::kIdleStep);

        // Init-pak: ID_FATAL with a quiet motor is a Rumble Pak, with an answering one a damaged pak;
        // success copies the pak's ID; any other error leaves the port unusable.
        const uint32_t pfs2 = controller_words::kPakFileSystems + controller_words::kPakFileSystemBytes * 2;
        for (uint32_t i = 0; i < 32; i++) store_u8(rdram, pfs2 + 12 + i, static_cast<uint8_t>(0x40 + i));
        script = [](uint8_t* m, int32_t kind, int32_t port) {
            if (kind == 8) return set_result(m, port == 0 ? 0 : 4);
            const int32_t results[4] = {10, 10, 0, 4};
            set_result(m, results[port]);
        };
        store_u8(rdram, kManager + pm::kPakMask, 0x0F);
        store_u8(rdram, kManager + pm::kMessageOpen, 1);
        until_done(call, pak_request_init_pak);
        EXPECT_EQ(port_kind(rdram, 0), pm::kRumblePak);
        EXPECT_EQ(port_kind(rdram, 1), pm::kDamagedPak);
        EXPECT_EQ(port_kind(rdram, 2), pm::kUsablePak);
        EXPECT_EQ(port_kind(rdram, 3), pm::kNotExamined);
        EXPECT_EQ(load_u8(rdram, kManager + pm::kPakReady + 2), 1);
        EXPECT_EQ(load_u8(rdram, kManager + pm::kPakId + 32 * 2 + 31), 0x40 + 31);
        EXPECT_EQ(load_u8(rdram, kManager + pm::kMessageOpen), 0);
        EXPECT_EQ(word(rdram, kManager + pm::kSurveyPort), 0);
        EXPECT_EQ(word(rdram, pw::kBusy), 0);

        // Num-files: an error leaves no room; a directory with free entries keeps the port as it was.
        for (int32_t p = 0; p < 4; p++) set_port(rdram, pm::kPortKind, p, pm::kUsablePak), set_port(rdram, pm::kPortFile, p, pm::kFileUnknown);
        set_port(rdram, pm::kPortKind, 3, pm::kRumblePak);
        script = [](uint8_t* m, int32_t, int32_t port) {
            set_result(m, port == 0 ? 3 : 0);
            store_u32(m, Q + rq::kArgA, port == 0 ? 0 : 16);
            store_u32(m, Q + rq::kArgB, port == 2 ? 16 : 3);
        };
        requests_served = 0;
        until_done(call, pak_request_num_files);
        EXPECT_EQ(requests_served, 3);  // the Rumble Pak's port is not asked
        EXPECT_EQ(port_file(rdram, 0), pm::kNoRoom);
        EXPECT_EQ(port_file(rdram, 1), pm::kFileUnknown);
        EXPECT_EQ(port_file(rdram, 2), pm::kNoRoom);

        // Find-file: INVALID marks the file absent unless the port has no room; found gives its number.
        set_port(rdram, pm::kPortFile, 2, pm::kFileUnknown);
        store_u32(rdram, kManager + pm::kOperation, pm::kLoadCareer);
        script = [](uint8_t* m, int32_t, int32_t port) {
            set_result(m, port == 2 ? 0 : 5);
            store_u32(m, Q + rq::kFileNo, 7);
            EXPECT_EQ(load_u32(m, Q + rq::kGameName), pw::kCareerFileName);
        };
        until_done(call, pak_request_find_file);
        EXPECT_EQ(port_file(rdram, 0), pm::kNoRoom);
        EXPECT_EQ(port_file(rdram, 1), pm::kFileAbsent);
        EXPECT_EQ(port_file(rdram, 2), pm::kCareerFile);
        EXPECT_EQ(word(rdram, pm::port_word(kManager, pm::kFileNumber, 2)), 7);

        // Free blocks: a recorded race needs its 112 pages, a career 11.
        struct Case {
            int32_t op, pages, file;
        };
        for (const Case& k : {Case{pm::kSaveReplay, 111, pm::kNoRoom}, Case{pm::kSaveReplay, 112, pm::kFileAbsent},
                              Case{pm::kSaveCareer, 10, pm::kNoRoom}, Case{pm::kSaveCareer, 11, pm::kFileAbsent},
                              Case{pm::kLoadReplay, 0, pm::kFileAbsent}}) {
            set_port(rdram, pm::kPortFile, 1, pm::kFileAbsent);
            store_u32(rdram, kManager + pm::kOperation, static_cast<uint32_t>(k.op));
            script = [&](uint8_t* m, int32_t, int32_t) {
                set_result(m, 0);
                store_u32(m, Q + rq::kArgA, static_cast<uint32_t>(k.pages * 256 + 255));
            };
            until_done(call, pak_request_free_blocks);
            EXPECT_EQ(port_file(rdram, 1), k.file) << k.op << " " << k.pages;
        }
    });
}

TEST(PakRequests, SinglePortRequestsRestartFinishAndAllocate) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext*, const auto& call) {
        // File-state failing with 3: two restarts of the operation, then finished.
        store_u32(rdram, kManager + pm::kSelectedPort, 1);
        set_port(rdram, pm::kPortFile, 1, pm::kCareerFile);
        script = [](uint8_t* m, int32_t, int32_t) { set_result(m, 3); };
        for (int attempt = 1; attempt <= 3; attempt++) {
            store_u32(rdram, kManager + pm::kStep, 4);
            uint32_t v = 0;
            do {
                v = call(pak_request_file_state, {kManager});
            } while (load_u8(rdram, kManager + pm::kRequestPending) != 0);
            if (attempt < 3) {
                EXPECT_EQ(v, 0u) << attempt;
                EXPECT_EQ(word(rdram, kManager + pm::kStep), 0) << attempt;
                EXPECT_EQ(load_u8(rdram, kManager + pm::kFinished), 0) << attempt;
            } else {
                EXPECT_EQ(v, 1u);
                EXPECT_EQ(load_u8(rdram, kManager + pm::kFinished), 1);
            }
        }
        EXPECT_EQ(word(rdram, kManager + pm::kRetryCount), 2);

        // Read-write: every error ends the operation, EXIST included; the size follows the operation.
        store_u8(rdram, kManager + pm::kFinished, 0);
        store_u32(rdram, kManager + pm::kOperation, pm::kSaveCareer);
        int32_t seen_size = 0, seen_direction = -1;
        script = [&](uint8_t* m, int32_t, int32_t) {
            seen_size = static_cast<int32_t>(load_u32(m, Q + rq::kSize));
            seen_direction = static_cast<int32_t>(load_u32(m, Q + rq::kArgA));
            set_result(m, 0);
        };
        until_done(call, pak_request_read_write, {kManager, 0, 1});
        EXPECT_EQ(seen_size, 2816);
        EXPECT_EQ(seen_direction, 1);
        until_done(call, pak_request_read_write, {kManager, 1, 0});
        EXPECT_EQ(seen_size, 192);
        EXPECT_EQ(seen_direction, 0);
        EXPECT_EQ(load_u8(rdram, kManager + pm::kFinished), 0);
        script = [](uint8_t* m, int32_t, int32_t) { set_result(m, 9); };
        until_done(call, pak_request_read_write, {kManager, 0, 1});
        EXPECT_EQ(load_u8(rdram, kManager + pm::kFinished), 1);

        // Allocate: a port that holds the file is left alone; an absent file is created.
        requests_served = 0;
        until_done(call, pak_request_allocate_file);
        EXPECT_EQ(requests_served, 0);
        set_port(rdram, pm::kPortFile, 1, pm::kFileAbsent);
        store_u32(rdram, kManager + pm::kOperation, pm::kSaveReplay);
        script = [](uint8_t* m, int32_t kind, int32_t) {
            EXPECT_EQ(kind, 5);
            EXPECT_EQ(load_u32(m, Q + rq::kSize), pw::kFileBufferBytes);
            set_result(m, 0);
            store_u32(m, Q + rq::kFileNo, 3);
        };
        until_done(call, pak_request_allocate_file);
        EXPECT_EQ(port_file(rdram, 1), pm::kReplayFile);
        EXPECT_EQ(word(rdram, pm::port_word(kManager, pm::kFileNumber, 1)), 3);
        EXPECT_EQ(word(rdram, pw::kBusy), 0);
    });
}

TEST(PakRequests, WatchersRestartTheOperationWhenAControllerOrAPakGoes) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext*, const auto& call) {
        const uint32_t status0 = kernel_layout::kControllerStatus + 2;
        store_u8(rdram, status0, 1);
        call(pakmgr_watch_paks, {kManager});
        EXPECT_EQ(load_u8(rdram, kManager + pm::kPakMask), 1);
        EXPECT_EQ(word(rdram, kManager + pm::kStep), 0);
        set_port(rdram, pm::kPortKind, 0, pm::kUsablePak);

        // A controller unplugged mid-operation.
        store_u32(rdram, kManager + pm::kStep, 6);
        store_u8(rdram, kManager + pm::kRequestPending, 1);
        store_u32(rdram, kernel_layout::kInputBlock + pad_record::kBytes * 1 + pad_record::kAbsent, 1);
        call(pakmgr_watch_controllers, {kManager});
        EXPECT_EQ(load_u8(rdram, kManager + pm::kControllerPresent + 1), 0);
        EXPECT_EQ(load_u8(rdram, kManager + pm::kControllerPresent + 0), 1);
        EXPECT_EQ(word(rdram, kManager + pm::kStep), 0);
        EXPECT_EQ(load_u8(rdram, kManager + pm::kRequestPending), 0);

        // The pak removed mid-operation: the port is forgotten; no pak at all opens message 2.
        store_u32(rdram, kManager + pm::kStep, 6);
        store_u8(rdram, kManager + pm::kRequestPending, 1);
        store_u8(rdram, status0, 0);
        call(pakmgr_watch_paks, {kManager});
        EXPECT_EQ(word(rdram, kManager + pm::kStep), 0);
        EXPECT_EQ(load_u8(rdram, kManager + pm::kRequestPending), 0);
        EXPECT_EQ(port_kind(rdram, 0), pm::kNotExamined);
        EXPECT_EQ(load_u8(rdram, kManager + pm::kMessageOpen), 0);
        call(pakmgr_watch_paks, {kManager});
        EXPECT_EQ(load_u8(rdram, kManager + pm::kMessageOpen), 1);

        // Reset: the next watch sees the pak as new again.
        store_u8(rdram, status0, 1);
        call(pakmgr_watch_paks, {kManager});
        store_u8(rdram, kManager + pm::kFinished, 1);
        call(pakmgr_reset, {kManager});
        EXPECT_EQ(load_u8(rdram, kManager + pm::kFinished), 0);
        EXPECT_EQ(load_u8(rdram, kManager + pm::kPakMask), 0);
        EXPECT_EQ(word(rdram, kManager + pm::kStep), pm::kIdleStep);
        EXPECT_EQ(call(pakmgr_probe_paks, {kManager}), 1u);
        EXPECT_EQ(word(rdram, kManager + pm::kStep), 0);

        for (uint32_t i = 0; i < 66; i++) store_u8(rdram, pw::kCharTable + i, static_cast<uint8_t>('A' + i % 26));
        EXPECT_EQ(call(pak_char_to_ascii, {kManager, 65}), static_cast<uint32_t>('A' + 65 % 26));
        EXPECT_EQ(call(pak_char_to_ascii, {kManager, 66}), static_cast<uint32_t>('*'));
        EXPECT_EQ(call(pak_char_to_ascii, {kManager, 255}), static_cast<uint32_t>('*'));
    });
}

namespace {

uint8_t flag(const uint8_t* rdram, uint32_t field) { return load_u8(rdram, kManager + field); }
void set_flag(uint8_t* rdram, uint32_t field, uint8_t v) { store_u8(rdram, kManager + field, v); }
void go_to(uint8_t* rdram, int32_t step) { store_u32(rdram, kManager + pm::kStep, static_cast<uint32_t>(step)); }
int32_t step_now(const uint8_t* rdram) { return word(rdram, kManager + pm::kStep); }

// The message open (message n shows n letters on its first line), 0 when the box is closed.
uint32_t message(const uint8_t* rdram) {
    return flag(rdram, pm::kMessageOpen) != 0 ? load_u32(rdram, pak_screen::panel(kManager, pak_screen::kMessageFirstPanel) + panel::kCount) : 0;
}

// Whether the menus' refusal sound (63 on voice 6 at the menus' pitch) was started since the last look.
bool refusal_played(uint8_t* rdram) {
    const uint32_t pending = sound_layout::voice_pending(6);
    const bool played = load_u32(rdram, pending + sound_layout::voice::kSample) == sound_layout::sample_record(63) &&
                        load_u32(rdram, pending + sound_layout::voice::kRate) == 0x20000u >> 1;
    store_u32(rdram, pending + sound_layout::voice::kSample, 0);
    return played;
}

std::vector<uint8_t> bytes_at(const uint8_t* rdram, uint32_t at, uint32_t n) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < n; i++) out.push_back(load_u8(rdram, at + i));
    return out;
}

// Port 0 a usable pak with the operation's file (or `file`), the machine at `step`.
void stage(uint8_t* rdram, int32_t op, int32_t step, int32_t file) {
    set_port(rdram, pm::kPortKind, 0, pm::kUsablePak);
    set_port(rdram, pm::kPortFile, 0, file);
    store_u32(rdram, kManager + pm::kSelectedPort, 0);
    store_u32(rdram, kManager + pm::kOperation, static_cast<uint32_t>(op));
    for (uint32_t f : {pm::kMessageOpen, pm::kFinished, pm::kSaved, pm::kScreenReady, pm::kLoadStarted, pm::kSaveStarted}) set_flag(rdram, f, 0);
    go_to(rdram, step);
}

// Calls a step machine until it leaves `from`.
template <class Call>
void run_step(const Call& call, recomp::recomp_func_t* machine, uint32_t flag_arg, const uint8_t* rdram, int32_t from) {
    for (int n = 0; n < 20 && step_now(rdram) == from; n++) call(machine, {kManager, flag_arg});
    EXPECT_NE(step_now(rdram), from) << "the machine stayed on step " << from;
}

}  // namespace

TEST(PakOperations, AWriteThatDidNotHappenIsNoSave) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext*, const auto& call) {
        struct Case {
            const char* name;
            int32_t file, result;
            bool saved;
        };
        const Case cases[] = {
            {"written", pm::kCareerFile, 0, true},
            {"DEVICE", pm::kCareerFile, 11, false},
            {"EXIST", pm::kCareerFile, 9, false},
            {"no file after the allocation", pm::kFileAbsent, 0, false},
        };
        for (const Case& c : cases) {
            stage(rdram, pm::kSaveCareer, 7, c.file);
            set_flag(rdram, pm::kSaveStarted, 1);
            refusal_played(rdram);
            const int32_t result = c.result;
            script = [result](uint8_t* m, int32_t, int32_t) { set_result(m, result); };
            run_step(call, pakmgr_save_career_step, 0, rdram, 7);
            EXPECT_EQ(flag(rdram, pm::kSaved), c.saved ? 1 : 0) << c.name;
            EXPECT_EQ(message(rdram), c.saved ? 18u : 0u) << c.name << ": message 18 only after a write";
            EXPECT_EQ(refusal_played(rdram), !c.saved) << c.name;
            EXPECT_EQ(step_now(rdram), c.saved ? pm::kIdleStep : 0) << c.name;
            EXPECT_EQ(flag(rdram, pm::kSaveStarted), 0) << c.name;
            EXPECT_EQ(flag(rdram, pm::kFinished), 0) << c.name;
        }
    });
}

// A head that could not be read, or a recorded race's head that names no car or track a race has,
// shows the damaged-pak message and sends the screen back to its first step, twice; the third time the
// screen waits with the message open, and a confirm starts nothing.
TEST(PakOperations, AHeadThatCannotBeReadSaysSoAndTheScreenStartsAgain) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext*, const auto& call) {
        zrv::test::seed_format_data(rdram);
        struct Case {
            const char* name;
            recomp::recomp_func_t* machine;
            int32_t op, file, result;
            uint32_t field;  // of the race head, damaged with `value`; 0 leaves it playable
            int32_t value;
        };
        const Case cases[] = {
            {"career save, DEVICE", pakmgr_save_career_step, pm::kSaveCareer, pm::kCareerFile, 11, 0, 0},
            {"career load, BAD_DATA", pakmgr_load_career_step, pm::kLoadCareer, pm::kCareerFile, 6, 0, 0},
            {"race load, INCONSISTENT", func_8006135C, pm::kLoadReplay, pm::kReplayFile, 3, 0, 0},
            {"race load, car word 0x90000000", func_8006135C, pm::kLoadReplay, pm::kReplayFile, 0, race_setup::kSlotCar,
             static_cast<int32_t>(0x90000000u)},
            {"race load, track 13", func_8006135C, pm::kLoadReplay, pm::kReplayFile, 0, race_setup::kTrack, 13},
            {"race save, layout 9", func_800610CC, pm::kSaveReplay, pm::kReplayFile, 0, race_setup::kLayout, 9},
            {"race save, car 35 in slot 1", func_800610CC, pm::kSaveReplay, pm::kReplayFile, 0, race_setup::kSlotCar + 4, 35},
        };
        const uint32_t header_panel = pak_screen::panel(kManager, 1) + panel::kCount;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            zrv::test::seed_playable_race_setup(rdram, kPumpFile);
            if (c.field != 0) store_u32(rdram, kPumpFile + c.field, static_cast<uint32_t>(c.value));
            const std::vector<uint8_t> header = bytes_at(rdram, pw::kRecordedRaceHeader, race_setup::kBytes);
            store_u32(rdram, kManager + pm::kRetryCount, 0);
            store_u32(rdram, header_panel, 77);
            const int32_t result = c.result;
            script = [result](uint8_t* m, int32_t, int32_t) { set_result(m, result); };
            for (int32_t attempt = 1; attempt <= 3; attempt++) {
                stage(rdram, c.op, 6, c.file);
                run_step(call, c.machine, 0, rdram, 6);
                EXPECT_EQ(message(rdram), static_cast<uint32_t>(pak_message::kDamaged)) << attempt;
                EXPECT_EQ(step_now(rdram), attempt < 3 ? 0 : pm::kIdleStep) << attempt;
                EXPECT_EQ(flag(rdram, pm::kScreenReady), 0) << attempt;
                EXPECT_EQ(flag(rdram, pm::kFinished), 0) << attempt;
            }
            EXPECT_EQ(word(rdram, kManager + pm::kRetryCount), 2);
            EXPECT_EQ(load_u32(rdram, header_panel), 77u) << "no panel made from the head";
            EXPECT_EQ(bytes_at(rdram, pw::kRecordedRaceHeader, race_setup::kBytes), header) << "the head is not taken";
            // Confirmed: nothing is packed, written or read.
            call(pakmgr_start_operation, {kManager});
            EXPECT_EQ(step_now(rdram), pm::kIdleStep);
            EXPECT_EQ(flag(rdram, pm::kSaveStarted), 0);
            EXPECT_EQ(flag(rdram, pm::kLoadStarted), 0);
        }

        // A playable race head is shown; the same head moved to by a port change, once damaged, is not.
        script = [](uint8_t* m, int32_t, int32_t) { set_result(m, 0); };
        zrv::test::seed_playable_race_setup(rdram, kPumpFile);
        stage(rdram, pm::kLoadReplay, 6, pm::kReplayFile);
        run_step(call, func_8006135C, 0, rdram, 6);
        EXPECT_EQ(step_now(rdram), pm::kIdleStep);
        EXPECT_EQ(flag(rdram, pm::kScreenReady), 1);
        EXPECT_EQ(message(rdram), 0u);
        EXPECT_EQ(word(rdram, pw::kRecordedRaceHeader + race_setup::kTrack), 5);
        store_u32(rdram, race_setup::slot_car(kPumpFile, 0), 0x90000000u);
        set_flag(rdram, pm::kScreenReady, 0);
        call(pakmgr_draw, {kManager});
        EXPECT_EQ(message(rdram), static_cast<uint32_t>(pak_message::kDamaged));
        EXPECT_EQ(flag(rdram, pm::kScreenReady), 0);
        EXPECT_EQ(word(rdram, pw::kRecordedRaceHeader + race_setup::kSlotCar), 3) << "the playable head stays";
    });
}

TEST(PakOperations, WholeReadsUnpackOnlyWhatWasRead) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext*, const auto& call) {
        const uint32_t music = game_options::kAddress + game_options::kMusicSetting;
        constexpr uint32_t kCourses = 58;
        const uint32_t defs = game_tables::kCourseDefs;
        struct Case {
            const char* name;
            int32_t step, result;
            uint32_t boot;
            bool unpacked;
        };
        const Case cases[] = {
            {"start-up read", 6, 0, 1, true},
            {"failed start-up read", 6, 11, 1, false},
            {"step-10 read", 10, 0, 0, true},
            {"failed step-10 read", 10, 6, 0, false},
        };
        for (const Case& c : cases) {
            stage(rdram, pm::kLoadCareer, c.step, pm::kCareerFile);
            set_flag(rdram, pm::kLoadStarted, c.step == 10 ? 1 : 0);
            // Memory: every best lap 1.0 and music 7; the file: every best lap 77 and music 3.
            for (uint32_t k = 0; k < kCourses; k++) {
                recomp::store_f32(rdram, defs + course_def::kBytes * k + course_def::kBestLap, 1.0f);
                store_u8(rdram, kPumpFile + career_file::kCourseRecords + career_file::kCourseRecordBytes * k + career_file::kBestLapWhole + 1, 77);
            }
            store_u32(rdram, music, 7);
            store_u32(rdram, kPumpFile + career_file::kOptions + game_options::kMusicSetting, 3);
            const std::vector<uint8_t> records = bytes_at(rdram, defs, course_def::kBytes * kCourses);
            const std::vector<uint8_t> career = bytes_at(rdram, kCareerState, kCareerBytes);
            refusal_played(rdram);
            const int32_t result = c.result;
            script = [result](uint8_t* m, int32_t, int32_t) { set_result(m, result); };
            run_step(call, pakmgr_load_career_step, c.boot, rdram, c.step);
            EXPECT_EQ(load_u32(rdram, music), c.unpacked ? 3u : 7u) << c.name;
            if (c.unpacked) {
                for (uint32_t k = 0; k < kCourses; k++) {
                    EXPECT_EQ(recomp::load_f32(rdram, defs + course_def::kBytes * k + course_def::kBestLap), 77.0f) << c.name << " " << k;
                }
            } else {
                EXPECT_EQ(bytes_at(rdram, defs, course_def::kBytes * kCourses), records) << c.name << ": every course record as seeded";
                EXPECT_EQ(bytes_at(rdram, kCareerState, kCareerBytes), career) << c.name << ": the career unchanged";
            }
            EXPECT_EQ(refusal_played(rdram), !c.unpacked && !c.boot) << c.name;
            if (c.boot) {
                EXPECT_EQ(flag(rdram, pm::kFinished), 1) << c.name << ": the start-up loop ends";
                EXPECT_EQ(flag(rdram, pm::kScreenReady), c.unpacked ? 1 : 0) << c.name;
                EXPECT_EQ(message(rdram), 0u) << c.name;
            } else {
                EXPECT_EQ(message(rdram), c.unpacked ? 15u : 0u) << c.name << ": message 15 only after a read";
                EXPECT_EQ(flag(rdram, pm::kFinished), c.unpacked ? 1 : 0) << c.name;
                EXPECT_EQ(step_now(rdram), c.unpacked ? pm::kIdleStep : 0) << c.name;
                EXPECT_EQ(flag(rdram, pm::kLoadStarted), 0) << c.name;
            }
        }
        // A recorded race read whole but with a length word that cannot be a recording, or with a set-up
        // no race starts from, loads nothing.
        for (bool bad_length : {true, false}) {
            SCOPED_TRACE(bad_length);
            stage(rdram, pm::kLoadReplay, 10, pm::kReplayFile);
            set_flag(rdram, pm::kLoadStarted, 1);
            zrv::test::seed_playable_race_setup(rdram, kPumpFile);
            store_u32(rdram, kPumpFile + race_setup::kCarsInRace, bad_length ? 2 : 9);
            store_u32(rdram, kPumpFile + replay_file::kRecording, bad_length ? 0 : 64);
            store_u32(rdram, race_setup::kNext + race_setup::kCarsInRace, 1);
            script = [](uint8_t* m, int32_t, int32_t) { set_result(m, 0); };
            run_step(call, func_8006135C, 0, rdram, 10);
            EXPECT_EQ(step_now(rdram), 0);
            EXPECT_EQ(flag(rdram, pm::kMessageOpen), 0);
            EXPECT_EQ(flag(rdram, pm::kFinished), 0);
            EXPECT_EQ(flag(rdram, pm::kLoadStarted), 0);
            EXPECT_EQ(word(rdram, race_setup::kNext + race_setup::kCarsInRace), 1) << "the stored set-up stays";
            EXPECT_TRUE(refusal_played(rdram));
        }
    });
}

TEST(PakOperations, TheLoadScreenSelectsTheFirstSlotHoldingACareer) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext*, const auto& call) {
        struct Case {
            const char* names[3];
            int32_t slot;
            uint32_t message;
            int32_t file;
        };
        const Case cases[] = {
            {{"", "", ""}, 0, 1, pm::kFileAbsent},
            {{"", "BIA", ""}, 1, 0, pm::kCareerFile},
            {{"", "", "CAIO"}, 2, 0, pm::kCareerFile},
            {{"ANA", "", "CAIO"}, 0, 0, pm::kCareerFile},
        };
        script = [](uint8_t* m, int32_t, int32_t) { set_result(m, 0); };
        for (const Case& c : cases) {
            for (uint32_t i = 0; i < career_file::kSlotsBytes; i++) store_u8(rdram, kPumpFile + i, 0);
            for (uint32_t r = 0; r < 3; r++) zrv::test::poke_string(rdram, kPumpFile + career_file::kSlotStride * r, c.names[r]);
            stage(rdram, pm::kLoadCareer, 6, pm::kCareerFile);
            store_u32(rdram, kManager + pm::kSelectedSlot, 1);
            run_step(call, pakmgr_load_career_step, 0, rdram, 6);
            EXPECT_EQ(step_now(rdram), pm::kIdleStep);
            EXPECT_EQ(word(rdram, kManager + pm::kSelectedSlot), c.slot) << c.slot;
            EXPECT_EQ(message(rdram), c.message) << c.slot;
            EXPECT_EQ(port_file(rdram, 0), c.file) << c.slot;
            // A file that counts as absent cannot be loaded.
            EXPECT_EQ(call(pakmgr_start_operation, {kManager}), c.file == pm::kCareerFile ? 1u : 0u) << c.slot;
        }
    });
}

TEST(PakOperations, RepairSlotAndPortMoves) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext*, const auto& call) {
        // Repair: 0 re-examines the paks, anything else keeps the error.
        for (int32_t r : {0, 4}) {
            stage(rdram, pm::kSaveCareer, pm::kIdleStep, pm::kFileUnknown);
            set_port(rdram, pm::kPortKind, 0, pm::kDamagedPak);
            set_flag(rdram, pm::kScreenReady, 1);
            int32_t kind_seen = -1;
            script = [r, &kind_seen](uint8_t* m, int32_t kind, int32_t) {
                kind_seen = kind;
                set_result(m, r);
            };
            call(pakmgr_repair_pak, {kManager});
            EXPECT_EQ(kind_seen, 9);
            EXPECT_EQ(message(rdram), r == 0 ? 27u : 8u);
            EXPECT_EQ(word(rdram, kManager + pm::kLastError), r);
            EXPECT_EQ(step_now(rdram), r == 0 ? 0 : pm::kIdleStep);
            EXPECT_EQ(flag(rdram, pm::kScreenReady), r == 0 ? 0 : 1);
        }

        // Loading skips empty slots and stays when all others are empty.
        stage(rdram, pm::kLoadCareer, pm::kIdleStep, pm::kCareerFile);
        const int32_t empty[3] = {0, 1, 0};
        for (int32_t sl = 0; sl < 3; sl++) set_port(rdram, pm::kSlotEmpty, sl, empty[sl]);
        store_u32(rdram, kManager + pm::kSelectedSlot, 0);
        call(pakmgr_select_prev_slot, {kManager});
        EXPECT_EQ(word(rdram, kManager + pm::kSelectedSlot), 2);
        call(pakmgr_select_prev_slot, {kManager});
        EXPECT_EQ(word(rdram, kManager + pm::kSelectedSlot), 0);
        set_port(rdram, pm::kSlotEmpty, 2, 1);
        call(pakmgr_select_prev_slot, {kManager});
        EXPECT_EQ(word(rdram, kManager + pm::kSelectedSlot), 0);

        // Ports: 0 usable, 1 Rumble Pak, 2 not examined, 3 damaged.
        const int32_t kinds[4] = {pm::kUsablePak, pm::kRumblePak, pm::kNotExamined, pm::kDamagedPak};
        for (int32_t p = 0; p < 4; p++) {
            set_port(rdram, pm::kPortKind, p, kinds[p]);
            set_port(rdram, pm::kPortFile, p, pm::kFileUnknown);
        }
        call(pakmgr_select_next_port, {kManager});
        EXPECT_EQ(word(rdram, kManager + pm::kSelectedPort), 3);
        call(pakmgr_select_next_port, {kManager});
        EXPECT_EQ(word(rdram, kManager + pm::kSelectedPort), 0);
        call(pakmgr_select_prev_port, {kManager});
        EXPECT_EQ(word(rdram, kManager + pm::kSelectedPort), 3);
        store_u32(rdram, kManager + pm::kSelectedPort, 1);
        call(pakmgr_select_next_port, {kManager});
        EXPECT_EQ(word(rdram, kManager + pm::kSelectedPort), 1) << "a Rumble Pak holds the selection";
        store_u32(rdram, kManager + pm::kSelectedPort, 2);
        call(pakmgr_select_prev_port, {kManager});
        EXPECT_EQ(word(rdram, kManager + pm::kSelectedPort), 2) << "and so does a pak that was not examined";

        // A move to a port holding the file closes the message and reads that file's head.
        store_u32(rdram, kManager + pm::kSelectedPort, 0);
        set_port(rdram, pm::kPortFile, 3, pm::kCareerFile);
        set_flag(rdram, pm::kMessageOpen, 1);
        set_flag(rdram, pm::kScreenReady, 1);
        go_to(rdram, pm::kIdleStep);
        call(pakmgr_select_prev_port, {kManager});
        EXPECT_EQ(word(rdram, kManager + pm::kSelectedPort), 3);
        EXPECT_EQ(step_now(rdram), 4);
        EXPECT_EQ(flag(rdram, pm::kMessageOpen), 0);
        EXPECT_EQ(flag(rdram, pm::kScreenReady), 0);
    });
}

TEST(PakOperations, RecordedRaceKindsAndTheOverwriteQuestion) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext*, const auto& call) {
        // A race of game mode 5 loads only on the kind-1 screen, the others only on the kind-0 one.
        struct Case {
            int32_t mode;
            uint8_t kind;
            uint32_t taken;
        };
        for (const Case& c : {Case{5, 0, 0}, Case{5, 1, 1}, Case{3, 0, 1}, Case{3, 1, 0}}) {
            stage(rdram, pm::kLoadReplay, pm::kIdleStep, pm::kReplayFile);
            set_flag(rdram, pm::kReplayKind, c.kind);
            set_flag(rdram, pm::kScreenReady, 1);
            store_u32(rdram, pw::kRecordedRaceHeader + 0x84, static_cast<uint32_t>(c.mode));
            refusal_played(rdram);
            EXPECT_EQ(call(pakmgr_start_operation, {kManager}), c.taken) << c.mode << " on kind " << int(c.kind);
            EXPECT_EQ(step_now(rdram), c.taken ? 10 : pm::kIdleStep);
            EXPECT_EQ(message(rdram), c.taken ? 24u : 0u) << "message 24, or no message for a refusal";
            EXPECT_EQ(refusal_played(rdram), c.taken == 0) << c.mode << " on kind " << int(c.kind);
        }

        // A career save over a used slot asks first; the question can be withdrawn.
        stage(rdram, pm::kSaveCareer, pm::kIdleStep, pm::kCareerFile);
        set_flag(rdram, pm::kScreenReady, 1);
        set_flag(rdram, pm::kConfirmPending, 0);
        set_port(rdram, pm::kSlotEmpty, 0, 0);
        zrv::test::poke_string(rdram, kPumpFile + career_file::kName, "ANA");  // the slot as the head read left it
        store_u32(rdram, kManager + pm::kSelectedSlot, 0);
        EXPECT_EQ(call(pakmgr_start_operation, {kManager}), 0u);
        EXPECT_EQ(flag(rdram, pm::kConfirmPending), 1);
        EXPECT_EQ(call(pakmgr_dismiss_message, {kManager}), 1u);
        EXPECT_EQ(flag(rdram, pm::kConfirmPending), 0);
        EXPECT_EQ(call(pakmgr_start_operation, {kManager}), 0u);
        EXPECT_EQ(flag(rdram, pm::kConfirmPending), 1) << "asked again";
        EXPECT_EQ(step_now(rdram), pm::kIdleStep);
    });
}

TEST(PakScreen, TheSlotTableFromTheFileHead) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext*, const auto& call) {
        zrv::test::seed_format_data(rdram);
        // Formats that print bare numbers, so a panel's character count shows the values.
        zrv::test::poke_string(rdram, 0x800A0908, "%d%s");
        zrv::test::poke_string(rdram, 0x800A0910, "%d%d%d");
        zrv::test::poke_string(rdram, 0x800A0920, "%d");
        zrv::test::poke_string(rdram, 0x800A0924, "%d");
        zrv::test::poke_string(rdram, 0x800A094C, "%d");
        const auto characters = [&](int32_t k) { return load_u32(rdram, pak_screen::panel(kManager, k) + panel::kCount); };
        for (uint32_t i = 0; i < career_file::kSlotsBytes; i++) store_u8(rdram, kPumpFile + i, 0);
        zrv::test::poke_string(rdram, kPumpFile + career_file::kName, "ANA");
        store_u32(rdram, kPumpFile + career_file::kRaceTime, 3725);  // 1 hour, 2 minutes, 5 seconds
        zrv::test::poke_string(rdram, kPumpFile + career_file::kSlotStride + career_file::kName, "BIA");
        store_u32(rdram, kPumpFile + career_file::kSlotStride + career_file::kRaceTime, 59);
        store_u8(rdram, kPumpFile + career_file::kSlotStride + career_file::kRank, 7);
        stage(rdram, pm::kLoadCareer, pm::kIdleStep, pm::kCareerFile);
        call(pakmgr_draw, {kManager});
        EXPECT_EQ(characters(0), 4u) << "1ANA";
        EXPECT_EQ(characters(3), 3u) << "125";
        EXPECT_EQ(characters(6), 2u) << "a rank of 0 shows as 30";
        EXPECT_EQ(characters(4), 4u) << "0, 0 and 59";
        EXPECT_EQ(characters(7), 1u) << "7";
        EXPECT_EQ(word(rdram, pm::port_word(kManager, pm::kSlotEmpty, 2)), 1);
        EXPECT_EQ(word(rdram, pm::port_word(kManager, pm::kSlotEmpty, 0)), 0);
        EXPECT_EQ(flag(rdram, pm::kScreenReady), 1);
        EXPECT_EQ(flag(rdram, pm::kMessageOpen), 0);

        // Three empty slots on a load: message 1 and the file counts as absent.
        for (uint32_t i = 0; i < career_file::kSlotsBytes; i++) store_u8(rdram, kPumpFile + i, 0);
        call(pakmgr_draw, {kManager});
        EXPECT_EQ(flag(rdram, pm::kMessageOpen), 1);
        EXPECT_EQ(port_file(rdram, 0), pm::kFileAbsent);
    });
}

namespace {

// The upper-left corners of the rectangles the main list draws, as (x, y).
std::set<std::pair<int32_t, int32_t>> drawn_corners(const uint8_t* rdram) {
    std::set<std::pair<int32_t, int32_t>> out;
    const uint32_t head = load_u32(rdram, display_list_words::kMainListHead);
    for (uint32_t at = zrv::test::kMainList; at < head; at += 8) {
        const uint32_t block = 0x80000000u | load_u32(rdram, at + 4);
        for (uint32_t w = block; load_u32(rdram, w) != 0xDF000000u; w += 8) {
            if (load_u32(rdram, w) >> 24 == 0xE4) {
                const uint32_t corner = load_u32(rdram, w + 4);
                out.insert({static_cast<int32_t>((corner >> 12) & 0xFFF) / 4, static_cast<int32_t>(corner & 0xFFF) / 4});
            }
        }
    }
    return out;
}

}  // namespace

TEST(PakScreen, AnEndedOperationHidesTheIconsAndRaisesTheMessageBox) {
    run_with_pump([](uint8_t* rdram, recomp::CpuContext* ctx, const auto& call) {
        constexpr uint32_t kImages = 0x80630000u;
        const int32_t sizes[5][3] = {{304, 1, sprite::kI4}, {32, 30, sprite::kCi8}, {32, 18, sprite::kCi8}, {32, 21, sprite::kCi8}, {128, 10, sprite::kI4}};
        for (int32_t i = 0; i < 5; i++) {
            call_sprite_init(rdram, ctx, pak_screen::sprite(kManager, i), sizes[i][0], sizes[i][1], sizes[i][2]);
            call(sprite_set_image, {pak_screen::sprite(kManager, i), kImages});
        }
        // Port 0 a pak, port 1 a Rumble Pak, ports 2 and 3 without a controller.
        for (int32_t p = 0; p < 4; p++) store_u8(rdram, kManager + pm::kControllerPresent + static_cast<uint32_t>(p), p < 2 ? 1 : 0);
        stage(rdram, pm::kSaveCareer, pm::kIdleStep, pm::kCareerFile);
        set_port(rdram, pm::kPortKind, 1, pm::kRumblePak);
        call(pakmgr_show_message, {kManager, 18});
        struct Case {
            const char* name;
            uint32_t saved, finished;
            bool icons;
            int32_t top;
        };
        for (const Case& c : {Case{"running", 0, 0, true, 135}, Case{"saved", 1, 0, false, 105}, Case{"finished", 0, 1, false, 105}}) {
            set_flag(rdram, pm::kSaved, static_cast<uint8_t>(c.saved));
            set_flag(rdram, pm::kFinished, static_cast<uint8_t>(c.finished));
            store_u32(rdram, display_list_words::kMainListHead, zrv::test::kMainList);
            store_u32(rdram, frame_pool::kDlBlockTop, zrv::test::kBlockTop);
            call(pakmgr_draw_screen, {kManager});
            const auto corners = drawn_corners(rdram);
            for (int32_t p = 0; p < 4; p++) {
                EXPECT_EQ(corners.count({50 + 60 * p, 70}), c.icons ? 1u : 0u) << c.name << ": controller icon " << p;
            }
            EXPECT_EQ(corners.count({50, 99}), c.icons ? 1u : 0u) << c.name << ": the pak";
            EXPECT_EQ(corners.count({110, 99}), c.icons ? 1u : 0u) << c.name << ": the Rumble Pak";
            EXPECT_EQ(corners.count({170, 80}), c.icons ? 1u : 0u) << c.name << ": the bar over a missing controller";
            EXPECT_EQ(corners.count({49, 116}), c.icons ? 1u : 0u) << c.name << ": the frame around port 0";
            // Message 18: three lines of 18, 19 and 20 letters centred from row `top`, each over its shadow.
            std::set<int32_t> rows;
            for (const auto& [x, y] : corners) {
                if (y >= 105 && x != 49) rows.insert(y);  // not the frame's lower lines
            }
            EXPECT_EQ(rows, (std::set<int32_t>{c.top, c.top + 1, c.top + 10, c.top + 11, c.top + 20, c.top + 21})) << c.name;
        }
    });
}
