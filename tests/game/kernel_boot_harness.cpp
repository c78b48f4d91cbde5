/*
 * Starts the game's kernel inside a test process and lets the test steer it through options.
 * boot_kernel keeps the options, installs a table of game functions with some entries swapped,
 * stores and selects a synthetic cartridge image, and then starts the runtime on a detached host
 * thread. It returns once the init callback has handed over game memory. With driven frames, the
 * swapped front-end state ends one frame per call and counts it, while the test's own thread polls
 * the atomic counters. Options and table must be in place before the runtime starts, because the
 * game threads read them.
 */
#include "tests/game/kernel_boot_harness.h"

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "game/frontend/frontend_services.h"
#include "game/kernel/controller_thread.h"
#include "game/call_args.h"
#include "game/kernel/frame_end.h"
#include "game/kernel/game_state.h"
#include "game/kernel/kernel_layout.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/kernel_threads.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "n64os/src/concurrent_queue.h"
#include "runtime/src/recomp.h"
#include "runtime/src/rom.h"
#include "shell/input_callback.h"
#include "shell/settings.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/kit/synthetic_front_end.h"
#include "tests/kit/temp_folder.h"
#include "tests/kit/test_code_table.h"
#include "tests/n64os/fake_renderer.h"

namespace zrv::test {

// Atomic because game threads add to these counters while the test's thread reads them. They keep
// running, so a rate is measured as the difference of two readings.
std::atomic<uint64_t> frames_ended{0};
std::atomic<uint64_t> snapshots_published{0};
std::atomic<uint64_t> counting_function_calls{0};

namespace {

using namespace zrv::game;

constexpr uint32_t kSnapshotCounter = 0x8000C0D0;  // where the race keeps its snapshot callback
// A file-wide copy, since the functions entered in the game's table are plain function pointers
// and cannot carry options with them.
KernelBootOptions boot_options;

void count_snapshot(uint8_t*, recomp::CpuContext*) { snapshots_published++; }
void count_call(uint8_t*, recomp::CpuContext*) { counting_function_calls++; }

// One frame per call, as the renderer's frame code ends it: the task is out, the display processor
// reports done, then the frame end. Every snapshot published meanwhile is taken, as the front end does.
// No task really ran, so none is left for the pending-frame finisher to collect.
void frame_driving_state(uint8_t* rdram, recomp::CpuContext* ctx) {
    // The state is called once per frame but the controller thread must be started once; the first
    // call does it.
    static bool controller_started = false;
    if (!controller_started) {
        controller_started = true;
        set_arg(rdram, ctx, 0, kSnapshotCounter);
        set_arg(rdram, ctx, 1, boot_options.extra_ticks);
        start_controller_thread(rdram, ctx);
    }
    // On the first call the count is still 0, which run_on_first_frame relies on to recognise its
    // frame.
    if (boot_options.on_frame) boot_options.on_frame(rdram, ctx, frames_ended.load());
    if (boot_options.take_snapshots) {
        // Repeats while the result is 1, so several snapshots published since the last frame are
        // all taken in this one.
        do {
            take_input_snapshot(rdram, ctx);
        } while (result_s32(ctx) == 1);
    }
    recomp::store_u32(rdram, video_mode_words::kGfxTaskRunning, 1);
    // The token is sent before the wait below, and without blocking, so a full queue cannot stall
    // the main thread here.
    os_send(rdram, ctx, kernel_layout::kDpDoneQueue.record, kernel_layout::kEventMesgToken, kNoBlock);
    wait_frame_and_swap(rdram, ctx);
    recomp::store_u32(rdram, video_mode_words::kGfxTaskRunning, 0);
    // Counted last, so a reading of 5 means five frames have been completely ended.
    frames_ended++;
}

// The init callback runs on the start thread after the code copy and before the entry function.
uint8_t* game_memory = nullptr;
moodycamel::LightweightSemaphore game_memory_ready;
void capture_game_memory(uint8_t* rdram, recomp::CpuContext*) {
    // Runs before the signal, so the test's changes to memory are finished by the time boot_kernel
    // returns.
    if (boot_options.before_entry) boot_options.before_entry(rdram);
    game_memory = rdram;
    game_memory_ready.signal();
}

bool replaced(uint32_t addr) {
    for (const TestFunction& f : boot_options.replacements) {
        if (f.addr == addr) return true;
    }
    return false;
}

// The kernel's main thread without the start-up screens.
void main_thread_without_startup(uint8_t* rdram, recomp::CpuContext* ctx) {
    start_system_threads(rdram, ctx);
    game_init(rdram, ctx);
    // The first state has to be set before run_game_states, which takes over the thread from here.
    call_game(rdram, ctx, set_game_state, kFrontEndEntry);
    run_game_states(rdram, ctx);
}

n64os::ConnectedDeviceInfo shell_device_info(int port) {
    const uint64_t info = shell::get_device_info(port);
    // The low 32 bits fill the first field and the high 32 bits the second: 0x0000000200000001
    // gives {1, 2}.
    return n64os::ConnectedDeviceInfo{static_cast<uint32_t>(info), static_cast<uint32_t>(info >> 32)};
}
void no_input_poll() {}

// The task is ignored: whatever its type, it gets the one microcode from the options.
recomp::RspUcodeFunc* test_microcode(const recomp::OSTask*) { return boot_options.microcode; }

// Builds the table from the test's replacements, then the program's functions, then the harness's
// own. A program function is left out when its address is taken by one of the others, so it does
// not compete with its substitute.
void install_program_table(bool drive_frames) {
    std::vector<TestFunction> functions(boot_options.replacements.begin(), boot_options.replacements.end());
    for (FunctionList list : all_module_lists()) {
        for (const GameFunction& f : list) {
            if ((drive_frames && (f.addr == kFrontEndEntry || f.addr == kCountingFunction || f.addr == kSnapshotCounter)) ||
                replaced(f.addr)) {
                continue;
            }
            // Skipped here because the shortened main thread is added at the same address after
            // the loop.
            if (!boot_options.run_startup && f.addr == kernel_layout::kMainThread.entry) continue;
            functions.push_back({f.addr, f.func});
        }
    }
    if (!boot_options.run_startup) functions.push_back({kernel_layout::kMainThread.entry, main_thread_without_startup});
    if (drive_frames) {
        functions.push_back({kFrontEndEntry, frame_driving_state});
        functions.push_back({kSnapshotCounter, count_snapshot});
        functions.push_back({kCountingFunction, count_call});
    }
    install_test_functions(functions);
}

}  // namespace

uint8_t* boot_kernel(const KernelBootOptions& options) {
    boot_options = options;
    shell::fps60_active = options.fps60 ? 1 : 0;
    install_program_table(options.drive_frames);

    // A synthetic cartridge image, stored in a data folder of this run, as the program selects one.
    static TempFolder folder;
    // The folder is static because the runtime goes on using its files after this function has
    // returned.
    const std::filesystem::path data = folder.path() / "data";
    std::filesystem::create_directories(data);
    SyntheticRom rom;
    rom.zero_game_data();
    place_synthetic_front_end(rom);
    // The test's additions come last, so they win over the zeroed data and the synthetic front
    // end.
    if (boot_options.build_rom) boot_options.build_rom(rom);
    const std::vector<uint8_t>& image = rom.big_endian();
    const std::filesystem::path file = folder.path() / "synthetic.z64";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before select_rom reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    recomp::set_config_path(data);

    recomp::GameEntry game;
    // The digest is taken from the very bytes written above, so the expected hash follows whatever
    // build_rom changed.
    game.rom_hash = recomp::rom_digest(image);
    game.internal_name = "ZRV SYNTHETIC";
    game.display_name = "Zarvane";
    game.game_id = "zrv";
    game.entrypoint_address = recomp::sign_extend(kGameEntryAddress);
    game.entrypoint = game_entry;
    game.on_init_callback = capture_game_memory;
    recomp::register_game(game);
    // Returns before the runtime thread exists; waiting for game memory after a refusal would
    // never end.
    if (recomp::select_rom(file, game.game_id) != recomp::RomResult::Accepted) return nullptr;
    recomp::set_current_game(game.game_id, "");

    // The runtime's main thread serves the renderer for good, so it gets a host thread of its own.
    fake_renderer = new FakeRenderer(true, 0, 0);
    std::thread([] {
        recomp::RuntimeStartInfo info;
        info.renderer.create_render_context = create_fake_renderer;
        if (boot_options.microcode != nullptr) info.rsp.get_rsp_microcode = test_microcode;
        if (boot_options.shell_input) {
            info.input.poll_input = no_input_poll;
            info.input.get_input = shell::get_input;
            info.input.get_connected_device_info = shell_device_info;
        }
        recomp::start_runtime(info);
    }).detach();
    // The pointer is written before the semaphore is signalled, so it is valid once this wait
    // returns.
    game_memory_ready.wait();
    return game_memory;
}

int run_on_first_frame(KernelBootOptions options, std::function<int(uint8_t*, recomp::CpuContext*)> body, double timeout_s) {
    // Static so that the game threads can still write them after a timeout has ended this call.
    // `finished` is not cleared again, so use this once per process.
    static std::atomic<bool> finished{false};
    static std::atomic<int> result{0};
    // Overrides whatever the caller set for drive_frames and on_frame; the other options pass
    // through.
    options.drive_frames = true;
    options.on_frame = [body = std::move(body)](uint8_t* rdram, recomp::CpuContext* ctx, uint64_t n) {
        if (n != 0) return;
        result = body(rdram, ctx);
        // Set after the result, so a reader that sees `finished` also sees the body's value.
        finished = true;
    };
    boot_kernel(options);
    // A refused image also ends here, after the full timeout, as no frame ever comes. The body
    // should keep 10 out of its own results.
    if (!wait_for([] { return finished.load(); }, timeout_s)) return 10;
    return result.load();
}

}  // namespace zrv::test
