// The runtime's start: start_runtime on the main thread, the Game Start Thread, and start_game.
#include <atomic>
#include <cstdio>
#include <thread>

#include "common/game_memory.h"
#include "n64os/src/console_time.h"
#include "n64os/src/error_report.h"
#include "n64os/src/events.h"
#include "n64os/src/external_messages.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/runtime_callbacks.h"
#include "n64os/src/threads.h"
#include "runtime/src/boot_words.h"
#include "runtime/src/mod_glue.h"
#include "runtime/src/overlays.h"
#include "runtime/src/recomp.h"
#include "runtime/src/rom.h"
#include "runtime/src/rsp.h"
#include "runtime/src/save.h"

namespace recomp {

namespace {

// The game's code and data: 1 MB from cartridge offset 0x1000, loaded at the entry address.
constexpr uint32_t kCodeRomOffset = 0x1000;
constexpr uint32_t kCodeBytes = 0x100000;
constexpr uint32_t kPatchDataAddr = 0x80801000u;

uint8_t* reserve_game_memory() {
    void* base = n64os::host::reserve_address_space(kGameMemoryReserve);
    if (base == nullptr) return nullptr;
    if (!n64os::host::commit_memory(base, kGameMemoryCommit)) {
        n64os::host::release_address_space(base, kGameMemoryReserve);
        return nullptr;
    }
    return static_cast<uint8_t*>(base);
}

void game_start_thread_func(uint8_t* rdram, n64os::renderer::WindowHandle window) {
    n64os::set_native_thread_name("Game Start Thread");
    n64os::preinit(rdram, window);
    CpuContext ctx;
    reset_context(&ctx);
    while (!start_game(rdram, &ctx)) {
    }
}

std::atomic<uint64_t> main_wakeups{0};

}  // namespace

void end_game_run() {
    game_exited.store(true);
    game_exited.notify_all();
    n64os::wake_gfx_thread_for_run_end();
    n64os::wake_thread_cleaner_for_run_end();
    wake_saving_thread_for_run_end();
}

void serve_main_thread(const n64os::GfxCallbacks& gfx, void* gfx_data) {
    if (gfx.update_gfx) {
        while (!game_exited.load()) {
            n64os::sleep_milliseconds(1);
            main_wakeups.fetch_add(1);
            gfx.update_gfx(gfx_data);
        }
        return;
    }
    while (!game_exited.load()) {
        game_exited.wait(false);
        main_wakeups.fetch_add(1);
    }
}

uint64_t main_thread_wakeups() { return main_wakeups.load(); }

bool start_game(uint8_t* rdram, CpuContext* ctx) {
    wait_for_game_selection();
    const std::string game_id = get_current_game_id();
    if (!load_stored_rom(game_id)) {
        // Its stored copy is gone (a failing copy is deleted): there is no code to run.
        n64os::message_box("Error opening stored ROM! Please restart this program.");
        n64os::quick_exit("runtime/src/runtime_start.cpp", __LINE__, "start_game");
    }
    const GameEntry game = *find_game(game_id);  // only registered ids are ever selected
    const uint32_t entry = static_cast<uint32_t>(game.entrypoint_address);

    init_overlays();
    load_overlays(kCodeRomOffset, static_cast<int32_t>(entry), kCodeBytes);
    do_rom_read(rdram, game.entrypoint_address, kCartPhysBase + kCodeRomOffset, kCodeBytes);
    load_patch_data(rdram, static_cast<int32_t>(kPatchDataAddr));

    ctx->f_odd = &ctx->f0.u32h;
    ctx->fr_mode = 0;
    boot_words::write(rdram);
    if (game.on_init_callback) game.on_init_callback(rdram, ctx);

    uint32_t heap_start = kModCodeStart;
    if (!game.mod_game_id.empty() && !load_game_mods(game, get_current_game_mode(), rdram, heap_start)) {
        clear_game_selection();
        return false;
    }
    mods::init_heap(rdram, heap_start);

    set_save_type(game.save_type);
    start_saving(rdram);

    // The boot code creates and starts the first game thread, which runs on its own host thread.
    try {
        game.entrypoint(rdram, ctx);
    } catch (const n64os::thread_terminated&) {
    }
    return true;
}

void start_runtime(const RuntimeStartInfo& info) {
    set_project_version(info.project_version);
    for_each_game([](const GameEntry& game) {
        if (check_stored_rom(game)) mark_valid_rom(game.game_id);
    });

    set_rsp_callbacks(info.rsp);
    n64os::set_callbacks({rsp_constants_init, run_rsp_task}, info.renderer, info.audio, info.input, info.gfx,
                         info.events, info.error, info.threads);
    void* gfx_data = info.gfx.create_gfx ? info.gfx.create_gfx() : nullptr;
    n64os::renderer::WindowHandle window = info.window_handle;
    if (n64os::renderer::is_no_window(window) && info.gfx.create_window) window = info.gfx.create_window(gfx_data);
    n64os::set_message_source_flags(info.requeue_when_full);

    prepare_mod_folders();
    open_mods();

    uint8_t* rdram = reserve_game_memory();
    if (rdram == nullptr) {
        n64os::message_box("Failed to allocate memory!");
        return;
    }

    mods::register_heap_exports();
    mods::register_config_exports();
    mods::register_hook_exports();

    // std::thread raises the system error for an unavailable resource when it cannot start.
    std::thread(game_start_thread_func, rdram, window).detach();

    parse_game_arguments(info.argc, info.argv);

    // The host shell ends the process; end_game_run ends the run without it.
    serve_main_thread(info.gfx, gfx_data);
}

}  // namespace recomp
