// The start-up screens on the booted kernel, over pak images of the real pak layer and scripted pads:
// each case boots in a process of its own, with a test microcode that finishes every frame's task and
// counts them. The pads' buttons follow a script keyed by the game's reads of controller 1, or are set
// directly by checks that run on the main thread in place of the front end's first state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/call_args.h"
#include "game/career/pak_manager.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/startup_screens.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/video_mode_words.h"
#include "input/pak/pak_entries.h"
#include "input/pak/pak_image.h"
#include "n64os/src/host/paths.h"
#include "runtime/src/rsp.h"
#include "shell/input_callback.h"
#include "shell/options.h"
#include "shell/os_overrides.h"
#include "tests/game/kernel_boot_harness.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"

using namespace zrv::game;
using namespace zrv::game::startup;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

namespace btn {
constexpr uint16_t A = 0x8000, B = 0x4000, Z = 0x2000, Start = 0x1000, Up = 0x0800, Down = 0x0400, Left = 0x0200,
                   Right = 0x0100, CDown = 0x0004;
}

std::atomic<int> failures{0};
std::atomic<bool> finished{false};
void check(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("falhou: %s\n", what.c_str());
        std::fflush(stdout);
        failures++;
    }
}

// Frames submitted, and those of the 640 x 480 picture (in video mode 5, with far more than a blank
// frame's few commands).
std::atomic<uint32_t> tasks{0};
std::atomic<uint32_t> hires_frames{0};
std::atomic<int64_t> first_hires_task{-1};

// The game reads the pads on its own thread once a frame, while the tasks are counted on the graphics
// thread, which can fall frames behind on a loaded machine: a script keyed by the task count could
// then skip a short press. Keyed by the reads of controller 1, every press lasts the frames it says.
std::atomic<uint32_t> pad_reads{0};

// Presses by pad read: [from, to) holds `buttons` on `port`.
struct Press {
    uint32_t from, to;
    uint16_t buttons;
    int port = 0;
};
std::mutex script_mutex;
std::vector<Press> script;
std::atomic<uint16_t> held[4];

uint16_t buttons_now(int port) {
    uint16_t b = held[port].load();
    std::lock_guard lock(script_mutex);
    for (const Press& p : script) {
        if (p.port == port && pad_reads >= p.from && pad_reads < p.to) b |= p.buttons;
    }
    return b;
}
zrv::input::PadState fake_player1() {
    const zrv::input::PadState state{buttons_now(0), 0, 0, 1};
    pad_reads++;
    return state;
}
zrv::input::PadState fake_player(int port) { return {buttons_now(port), 0, 0, 1}; }

// Presses relative to the pad reads so far.
void script_from_now(std::initializer_list<Press> presses) {
    const uint32_t base = pad_reads;
    std::lock_guard lock(script_mutex);
    script.clear();
    for (Press p : presses) script.push_back({base + p.from, base + p.to, p.buttons, p.port});
}

uint32_t record_task(uint8_t* rdram, uint32_t) {
    const uint32_t* words = reinterpret_cast<const uint32_t*>(recomp::dmem + recomp::kDmemTaskSlot);
    const uint32_t list_bytes = words[13];
    const uint32_t mode = load_u32(rdram, video_mode_words::kVideoModeCurrent);
    if (mode == video_mode_words::record_address(5) && list_bytes > 1024) {
        if (hires_frames++ == 0) first_hires_task = tasks.load();
    }
    tasks++;
    if (list_bytes > 8) zrv::shell::send_dp_event();
    return 1;
}

struct StartupCase {
    explicit StartupCase(const char* n) : name(n) {}
    const char* name;
    int players = 1;
    bool pak = true;
    uint32_t halt_after = 0;  // > 0: the start-up must still be on its screen after this many frames
    std::vector<Press> presses;
    // Runs on the main thread once the start-up has handed over to the first state.
    std::function<void(uint8_t*, recomp::CpuContext*)> after;
};

const StartupCase* current = nullptr;
zrv::test::TempFolder* pak_folder = nullptr;
int pak_files = 0;

// A freshly formatted pak image, as --pak makes one.
void fresh_pak() {
    zrv::pak::pak_reset_state();
    const std::string path = n64os::host::path_utf8(pak_folder->path() / ("pak" + std::to_string(pak_files++) + ".mpk"));
    zrv::pak::pak_load(path);
}

void first_state(uint8_t* rdram, recomp::CpuContext* ctx) {
    static bool ran = false;
    if (!ran) {
        ran = true;
        if (current->after) current->after(rdram, ctx);
        finished = true;
    }
    wait_vi_retrace(rdram, ctx);
}

// The first line of the no-controller message (12 characters here).
constexpr uint32_t kNoControllerText = 0x8009C8C0;
uint32_t panel_characters(const uint8_t* rdram, int32_t k) { return load_u32(rdram, panel_at(k) + panel::kCount); }

// Input constants of the game image, so that a centred stick gives no direction.
void seed_game_data(uint8_t* rdram) {
    namespace k = input_constants;
    const std::pair<uint32_t, float> values[] = {{k::kStickScale, 1.0f / 80.0f}, {k::kRepeatPressPos, 0.5f},
                                                 {k::kRepeatReleasePos, 0.25f}, {k::kRepeatDelayPosA, 0.25f},
                                                 {k::kRepeatDelayPosB, 0.25f}, {k::kRepeatPressNeg, -0.5f},
                                                 {k::kRepeatReleaseNeg, -0.25f}, {k::kRepeatDelayNegA, 0.25f},
                                                 {k::kRepeatDelayNegB, 0.25f}};
    for (auto [addr, v] : values) recomp::store_f32(rdram, addr, v);
    // The game's two note names and their extension, and a character table of letters.
    zrv::test::poke_string(rdram, pak_words::kCareerFileName, "NOTEA");
    zrv::test::poke_string(rdram, pak_words::kReplayFileName, "NOTEB");
    zrv::test::poke_string(rdram, pak_words::kFileExtension, "E");
    for (uint32_t c = 0; c < kCharCodes; c++) store_u8(rdram, kCharTable + c, static_cast<uint8_t>('A' + c % 26));
    zrv::test::poke_string(rdram, kNoControllerText, "SEM CONTROLE");
}

int run_case(const StartupCase& c) {
    current = &c;
    static zrv::test::TempFolder tmp;
    pak_folder = &tmp;
    zrv::shell::play_mode = 1;
    zrv::shell::host_player_count = c.players;
    zrv::shell::set_input_devices({fake_player1, fake_player});
    {
        std::lock_guard lock(script_mutex);
        script = c.presses;
    }
    if (c.pak) fresh_pak();
    zrv::test::KernelBootOptions options;
    options.run_startup = true;
    options.shell_input = true;
    options.microcode = record_task;
    options.before_entry = seed_game_data;
    options.replacements = {{kFrontEndEntry, first_state}};
    uint8_t* rdram = zrv::test::boot_kernel(options);
    if (rdram == nullptr) return 20;
    if (c.halt_after > 0) {
        // The runtime writes nothing into the raw record of a port without a controller, and the
        // boot clears it: the console's answer for controller 1 is kept there for the whole run.
        std::thread([rdram, &c] {
            while (tasks < c.halt_after) {
                store_u8(rdram, raw_pad::kControllerRaw + raw_pad::kErrno, raw_pad::kNoController);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }).detach();
        if (!zrv::test::wait_for([&c] { return tasks >= c.halt_after; }, 60.0)) return 11;
        check(!finished && hires_frames == 0, "the start-up went on");
        check(panel_characters(rdram, 30) == 12, "the no-controller message is shown");
        return failures.load();
    }
    if (!zrv::test::wait_for([] { return finished.load(); }, 60.0)) {
        std::printf("sem fim: %u quadros, %u da imagem\n", tasks.load(), hires_frames.load());
        return 10;
    }
    return failures.load();
}

// Calls a frame step with `buttons` held for that one call, then one call with nothing held (whose
// result is not needed) so that the next press counts again.
void settle(uint8_t* rdram, recomp::CpuContext* ctx) { call_game(rdram, ctx, input_update, input_block::kLive); }

int32_t step(uint8_t* rdram, recomp::CpuContext* ctx, recomp::recomp_func_t* fn, uint16_t buttons, int port = 0) {
    held[port] = buttons;
    fn(rdram, ctx);
    held[port] = 0;
    const int32_t result = result_s32(ctx);
    settle(rdram, ctx);
    return result;
}

int32_t check_room(uint8_t* rdram, recomp::CpuContext* ctx) {
    pak_check_room(rdram, ctx);
    return result_s32(ctx);
}

// A note on the pak of `bytes` bytes; the name is a game text.
int32_t allocate(uint8_t* rdram, recomp::CpuContext* ctx, uint32_t company, uint32_t game, uint32_t name, int32_t bytes) {
    GameStackFrame frame(ctx, 0x30);
    call_game(rdram, ctx, zrv::pak::osPfsInitPak, input_words::kSiQueue, controller_words::kPakFileSystems, 0u);
    call_game(rdram, ctx, zrv::pak::osPfsAllocateFile, controller_words::kPakFileSystems, company, game, name, pak_words::kFileExtension,
              bytes, frame.at(0x20));
    return result_s32(ctx);
}

constexpr uint32_t kOtherName = 0x80210000u;

void room_checks(uint8_t* rdram, recomp::CpuContext* ctx) {
    struct RoomCase {
        const char* name;
        int32_t a_pages, b_pages, other_pages;
        int32_t expected;
    };
    const RoomCase cases[] = {
        {"123 free pages and 16 entries", 0, 0, 0, 1},
        {"122 pages with neither note", 0, 0, 1, 0},
        {"note A and 112 pages", 11, 0, 0, 1},
        {"note A and 111 pages", 11, 0, 1, 0},
        {"note B and 11 pages", 0, 112, 0, 1},
        {"note B and 10 pages", 0, 112, 1, 0},
        {"both notes", 11, 112, 0, 1},
    };
    zrv::test::poke_string(rdram, kOtherName, "OTHER");
    for (const RoomCase& r : cases) {
        fresh_pak();
        if (r.a_pages) check(allocate(rdram, ctx, kCompanyCode, kGameCode, pak_words::kCareerFileName, r.a_pages * 256) == 0, r.name);
        if (r.b_pages) check(allocate(rdram, ctx, kCompanyCode, kGameCode, pak_words::kReplayFileName, r.b_pages * 256) == 0, r.name);
        if (r.other_pages) check(allocate(rdram, ctx, 0x3031, 0x41424344, kOtherName, r.other_pages * 256) == 0, r.name);
        check(check_room(rdram, ctx) == r.expected, std::string("room: ") + r.name);
    }
    fresh_pak();
}

void dialog_checks(uint8_t* rdram, recomp::CpuContext* ctx) {
    settle(rdram, ctx);
    store_u32(rdram, kChoiceNoPak, 0);
    boot_dlg_no_pak_build(rdram, ctx);
    check(step(rdram, ctx, boot_dlg_no_pak_frame, btn::Down) == 0 && load_s32(rdram, kChoiceNoPak) == 1, "down flips no-pak");
    check(step(rdram, ctx, boot_dlg_no_pak_frame, btn::Up) == 0 && load_s32(rdram, kChoiceNoPak) == 0, "up flips it back");
    step(rdram, ctx, boot_dlg_no_pak_frame, btn::Down);
    boot_dlg_no_pak_build(rdram, ctx);
    check(load_s32(rdram, kChoiceNoPak) == 1, "shown again on its last choice");
    // The frames already submitted finish on the graphics thread: their tasks are counted first.
    for (uint32_t seen = tasks + 1, n = 0; seen != tasks && n < 100; n++) {
        seen = tasks;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    uint32_t before = tasks;
    check(step(rdram, ctx, boot_dlg_no_pak_frame, btn::A) == 2, "A confirms choice 2");
    check(tasks == before, "a confirmation draws no frame");
    settle(rdram, ctx);
    check(step(rdram, ctx, boot_dlg_no_pak_frame, btn::Start) == 2, "Start confirms too");
    settle(rdram, ctx);
    check(step(rdram, ctx, boot_dlg_no_pak_frame, btn::Down | btn::A) == 2, "no-pak confirms the old choice");
    check(load_s32(rdram, kChoiceNoPak) == 1, "and does not move");
    settle(rdram, ctx);

    store_u32(rdram, kChoiceNoRoom, 0);
    boot_dlg_no_room_build(rdram, ctx);
    check(step(rdram, ctx, boot_dlg_no_room_frame, btn::Up) == 0 && load_s32(rdram, kChoiceNoRoom) == 1, "up flips no-room");
    settle(rdram, ctx);
    check(step(rdram, ctx, boot_dlg_no_room_frame, btn::Down | btn::A) == 1, "no-room confirms the new choice");
    settle(rdram, ctx);

    // The three-choice dialog runs its own loop: presses come by pad read.
    struct Damaged {
        std::vector<uint16_t> moves;
        int32_t expected;
    };
    const Damaged wraps[] = {{{btn::Up}, 2}, {{btn::Down, btn::Down, btn::Down}, 0}, {{btn::Down, btn::Down}, 2}};
    for (const Damaged& d : wraps) {
        std::vector<Press> presses;
        uint32_t at = 2;
        for (uint16_t m : d.moves) {
            presses.push_back({at, at + 2, m});
            at += 4;
        }
        presses.push_back({at, at + 2, btn::A});
        {
            const uint32_t base = pad_reads;
            std::lock_guard lock(script_mutex);
            script.clear();
            for (Press p : presses) script.push_back({base + p.from, base + p.to, p.buttons, 0});
        }
        boot_dlg_damaged_pak(rdram, ctx);
        check(result_s32(ctx) == d.expected, "the damaged-pak choice wraps");
        settle(rdram, ctx);
    }
    // Pulled out while shown: choice 2.
    script_from_now({});
    zrv::pak::pak_reset_state();
    boot_dlg_damaged_pak(rdram, ctx);
    check(result_s32(ctx) == 2, "a pulled-out pak ends the damaged-pak dialog with choice 2");
    fresh_pak();
}

void manager_checks(uint8_t* rdram, recomp::CpuContext* ctx) {
    // Ports: 0 usable, 1 Rumble Pak, 2 nothing, 3 damaged.
    const int32_t statuses[4] = {kUsable, kRumble, kNothing, kDamaged};
    for (uint32_t p = 0; p < 4; p++) store_u32(rdram, kPortStatus + 4 * p, static_cast<uint32_t>(statuses[p]));
    store_u32(rdram, kSelectedPort, 0);
    call_game(rdram, ctx, pak_port_step, 1u);
    check(result_s32(ctx) == 0 && load_s32(rdram, kSelectedPort) == 0, "left on port 0 changes nothing");
    call_game(rdram, ctx, pak_port_step, 0u);
    check(result_s32(ctx) == 1 && load_s32(rdram, kSelectedPort) == 3, "right skips the Rumble Pak and the empty port");
    call_game(rdram, ctx, pak_port_step, 0u);
    check(result_s32(ctx) == 0 && load_s32(rdram, kSelectedPort) == 3, "right on port 3 changes nothing");
    call_game(rdram, ctx, pak_port_step, 1u);
    check(load_s32(rdram, kSelectedPort) == 0, "left goes back to port 0");

    call_game(rdram, ctx, pak_char_to_text, 65u);
    check(result_s32(ctx) == 'A' + 65 % 26, "code 65 from the table");
    call_game(rdram, ctx, pak_char_to_text, 66u);
    check(result_s32(ctx) == '*', "code 66 is '*'");

    // A 16-code name with an extension: 18 characters.
    fresh_pak();
    constexpr uint32_t kLongName = 0x80210100u;
    for (uint32_t i = 0; i < 16; i++) store_u8(rdram, kLongName + i, static_cast<uint8_t>(10 + i));
    check(allocate(rdram, ctx, 0x3031, 0x41424344, kLongName, 256) == 0, "long note");
    pak_probe(rdram, ctx);
    pak_pick_port(rdram, ctx);
    store_u32(rdram, kNoteSelected, 0);
    store_u32(rdram, kNoteFirst, 0);
    constexpr uint32_t kNameBuffer = 0x80210200u;
    for (uint32_t i = 0; i < 24; i++) store_u8(rdram, kNameBuffer + i, 0xEE);
    call_game(rdram, ctx, pak_note_name, kNameBuffer);
    uint32_t length = 0;
    while (length < 24 && load_u8(rdram, kNameBuffer + length) != 0) length++;
    check(length == 18 && load_u8(rdram, kNameBuffer + 16) == '.', "16 codes and an extension give 18 characters");
    check(load_u8(rdram, kNameBuffer + 19) == 0 && load_u8(rdram, kNameBuffer + 20) == 0xEE, "zeros fill exactly 20 bytes");

    // Scrolling through the 16 notes.
    pak_manager_build(rdram, ctx);
    bool inside = true;
    for (int i = 0; i < 20; i++) {
        step(rdram, ctx, pak_manager_frame, btn::Down);
        const int32_t sel = load_s32(rdram, kNoteSelected), first = load_s32(rdram, kNoteFirst);
        inside = inside && sel >= 0 && sel <= 15 && first >= 0 && first <= 7 && sel >= first && sel <= first + 8;
        if (i == 8) check(sel == 9 && first == 1, "down on window row 9 scrolls by one");
    }
    check(load_s32(rdram, kNoteSelected) == 15 && load_s32(rdram, kNoteFirst) == 7, "the highlight stops at note 15");
    for (int i = 0; i < 20; i++) {
        step(rdram, ctx, pak_manager_frame, btn::Up);
        const int32_t sel = load_s32(rdram, kNoteSelected), first = load_s32(rdram, kNoteFirst);
        inside = inside && sel >= 0 && first >= 0 && sel >= first && sel <= first + 8;
    }
    check(inside, "the window always holds the highlight");
    check(load_s32(rdram, kNoteSelected) == 0 && load_s32(rdram, kNoteFirst) == 0, "and goes back to note 0");

    // The third controller's C-down clears that frame only.
    step(rdram, ctx, pak_manager_frame, btn::CDown, 2);
    check(load_u32(rdram, kScreenClearFlag) == 1, "C-down on the third controller clears the frame");
    step(rdram, ctx, pak_manager_frame, 0);
    check(load_u32(rdram, kScreenClearFlag) == 0, "and only that frame");

    // Deleting note 0 with Z and A.
    check(load_u8(rdram, kNoteEmpty) == 0, "note 0 is listed");
    script_from_now({{0, 1, btn::A}, {2, 4, btn::Z}, {6, 8, btn::A}});
    pak_manager_frame(rdram, ctx);
    check(load_u8(rdram, kNoteEmpty) == 1, "the deleted note leaves the list");
    call_game(rdram, ctx, zrv::pak::osPfsFileState, controller_words::kPakFileSystems, 0u, 0x80210300u);
    check(result_s32(ctx) == 5, "and the pak");
    settle(rdram, ctx);
    check(step(rdram, ctx, pak_manager_frame, btn::Start) == 1, "Start leaves the manager");
}

// What the pak layer refuses: a repair of a pak that is gone, a delete of a note that is not there.
void failure_checks(uint8_t* rdram, recomp::CpuContext* ctx) {
    constexpr uint32_t kDeleteFailed = 0x8009CAC0, kDeleteFailedLine = 0x8009CAD8;
    constexpr uint32_t kRepaired = 0x8009CADC, kRepairFailed = 0x8009CAF0;
    zrv::test::poke_string(rdram, kDeleteFailed, "NAO APAGOU");
    zrv::test::poke_string(rdram, kDeleteFailedLine, "AB");
    zrv::test::poke_string(rdram, kRepaired, "OK");
    zrv::test::poke_string(rdram, kRepairFailed, "FALHOU");

    // The selected slot is empty, so the delete names no note: the failure lines, then A, then over.
    fresh_pak();
    check(allocate(rdram, ctx, 0x3031, 0x41424344, kOtherName, 256) == 0, "a note to keep");
    pak_probe(rdram, ctx);
    store_u32(rdram, kSelectedPort, 0);
    store_u32(rdram, kNoteSelected, 5);
    for (uint32_t i = 0; i < 32; i++) store_u8(rdram, kNoteStateDelete + i, 0);
    settle(rdram, ctx);
    pak_delete_confirm_build(rdram, ctx);
    script_from_now({{0, 2, btn::Z}, {4, 6, btn::A}});
    pak_delete_confirm_frame(rdram, ctx);
    check(result_s32(ctx) == 1, "a failed delete ends after A");
    check(panel_characters(rdram, 30) == 10 && panel_characters(rdram, 31) == 2, "a failed delete shows its lines");
    call_game(rdram, ctx, zrv::pak::osPfsFileState, controller_words::kPakFileSystems, 0u, 0x80210300u);
    check(result_s32(ctx) == 0, "and the pak keeps its note");
    settle(rdram, ctx);

    // A repair shows its result and waits for A.
    struct Repair {
        bool pak;
        uint32_t characters;
    };
    for (const Repair& r : {Repair{true, 2}, Repair{false, 6}}) {
        fresh_pak();
        pak_probe(rdram, ctx);
        if (!r.pak) zrv::pak::pak_reset_state();
        script_from_now({{2, 4, btn::A}});
        boot_pak_repair(rdram, ctx);
        check(panel_characters(rdram, 30) == r.characters, r.pak ? "a repair shows success" : "a failed repair shows the failure");
        settle(rdram, ctx);
    }
    script_from_now({});
    fresh_pak();
}

TEST(StartupScreens, PassesOnAFreshPakAndShowsThePictureFor60Frames) {
    auto r = zrv::test::run_in_child([] {
        StartupCase c("fresh pak");
        c.after = [](uint8_t* rdram, recomp::CpuContext*) {
            check(hires_frames == 60, "60 frames of the picture, not " + std::to_string(hires_frames.load()));
            check(first_hires_task < 20, "no dialog on the way");
            check(load_s32(rdram, kPortStatus) == kUsable && load_u8(rdram, kPortUsable) == 1, "port 0 usable");
            check(load_s32(rdram, kPortStatus + 4) == kNothing, "port 1 holds nothing");
            check(load_u8(rdram, kPadConnected) == 1, "controller 1 answered");
        };
        return run_case(c);
    }, 120);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(StartupScreens, RoomCheckDialogsAndManager) {
    auto r = zrv::test::run_in_child([] {
        StartupCase c("checks");
        c.players = 3;
        c.after = [](uint8_t* rdram, recomp::CpuContext* ctx) {
            room_checks(rdram, ctx);
            dialog_checks(rdram, ctx);
            manager_checks(rdram, ctx);
            failure_checks(rdram, ctx);
        };
        return run_case(c);
    }, 120);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(StartupScreens, StartAtPowerOnOpensTheManagerAndNoPakShowsTheDialog) {
    struct Case {
        const char* name;
        bool pak;
        std::vector<Press> presses;
        int32_t choice_no_pak;
    };
    const Case cases[] = {
        // Start held from power-on; after its release a second Start leaves the manager.
        {"manager", true, {{0, 12, btn::Start}, {40, 44, btn::Start}}, 0},
        // No pak: A probes again (the dialog comes back), then down and A go on without one.
        {"no pak", false, {{20, 22, btn::A}, {30, 32, btn::Down}, {40, 42, btn::A}}, 1},
    };
    for (const Case& k : cases) {
        auto r = zrv::test::run_in_child([&k] {
            StartupCase c(k.name);
            c.pak = k.pak;
            c.presses = k.presses;
            const int32_t choice = k.choice_no_pak;
            c.after = [choice](uint8_t* rdram, recomp::CpuContext*) {
                check(first_hires_task > 40, "the picture comes after the screen was left");
                check(hires_frames == 60, "60 frames of the picture");
                check(load_s32(rdram, kChoiceNoPak) == choice, "the no-pak choice");
            };
            return run_case(c);
        }, 120);
        EXPECT_FALSE(r.timed_out) << k.name;
        EXPECT_EQ(r.exit_code, 0) << k.name << ": " << r.output;
    }
}

}  // namespace

TEST(StartupScreens, WithoutController1TheMessageStaysForEver) {
    auto r = zrv::test::run_in_child([] {
        StartupCase c("no controller");
        c.players = 0;
        c.halt_after = 300;
        return run_case(c);
    }, 120);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
