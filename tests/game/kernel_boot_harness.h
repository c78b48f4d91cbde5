#pragma once
// Booting the game kernel in a test process the way the program boots it: the program's code table,
// a synthetic cartridge image selected and stored, and the runtime started over a fake renderer, whose
// start thread runs the entry function. For use inside a child process (zrv::test::run_in_child): the game threads
// live until the process ends.
#include <atomic>
#include <cstdint>
#include <functional>

#include <vector>

#include "common/cpu_context.h"
#include "runtime/src/rsp.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/kit/test_code_table.h"

namespace zrv::test {

struct KernelBootOptions {
    bool fps60 = false;
    // With `drive_frames`, the front end's first state is replaced by one that starts the controller
    // thread with this many extra ticks (counting snapshots through its callback) and ends a frame on
    // each call, as the renderer does once its task is done; without it, the program's own state runs.
    bool drive_frames = false;
    uint32_t extra_ticks = 0;
    // With `drive_frames`: whether the state takes every published snapshot, as the front end does.
    bool take_snapshots = true;
    // With `drive_frames`: runs on the main thread at the start of each call of the state, with the
    // number of frames ended before it.
    std::function<void(uint8_t* rdram, recomp::CpuContext* ctx, uint64_t frames)> on_frame;
    // Adds to the synthetic cartridge image (its game data already zeroed) before it is stored.
    std::function<void(SyntheticRom& rom)> build_rom;
    // Runs on game memory after the cartridge's code was copied in, before the entry function.
    std::function<void(uint8_t* rdram)> before_entry;
    // The microcode that runs every graphics task (none: a task fails and ends the process).
    recomp::RspUcodeFunc* microcode = nullptr;
    // Test functions entered in place of the program's at their addresses.
    std::vector<TestFunction> replacements;
    // Whether the main thread runs the start-up screens before the first state; without them it goes
    // straight to the front end's state, as the cases that only look at the kernel want.
    bool run_startup = false;
    // Whether the controllers are the shell's (scripted pads, play-mode devices, host_player_count)
    // rather than the runtime's defaults.
    bool shell_input = false;
};

// Counted by the replacement state.
extern std::atomic<uint64_t> frames_ended;
extern std::atomic<uint64_t> snapshots_published;
// A game function that only counts its calls, at this game address (in place of the program's race
// loop while the harness drives the frames).
constexpr uint32_t kCountingFunction = 0x8000C560;
extern std::atomic<uint64_t> counting_function_calls;

// Returns game memory once the entry function is about to run (nullptr when the image is refused);
// the boot goes on in the game threads.
uint8_t* boot_kernel(const KernelBootOptions& options);

// Boots the kernel with `options`, frames driven, and runs `body` on the main thread at the first
// frame of the harness's state. Returns what the body returned, or 10 when it did not finish within
// `timeout_s`.
int run_on_first_frame(KernelBootOptions options, std::function<int(uint8_t* rdram, recomp::CpuContext* ctx)> body,
                       double timeout_s = 30.0);

// Waits until `pred` holds or `timeout_s` passes; returns whether it held.
template <typename Pred>
bool wait_for(Pred pred, double timeout_s);

}  // namespace zrv::test

#include <chrono>
#include <thread>

template <typename Pred>
bool zrv::test::wait_for(Pred pred, double timeout_s) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
