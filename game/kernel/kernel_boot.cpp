/*
 * Brings the game up in stages: the entry point clears memory and starts the idle thread, which
 * prepares heap and video and starts the main thread, which initialises the game and runs its
 * states. The table at the end ties game addresses to these functions, so that they can be reached
 * by address.
 */
#include "game/frontend/frontend_services.h"
#include "game/kernel/angle_functions.h"
#include "game/kernel/game_state.h"
#include "game/kernel/kernel_layout.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/kernel_threads.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/video_mode_words.h"
#include "game/kernel/video_modes.h"
#include "game/module_lists.h"
#include "game/race/race_services.h"
#include "game/race/track_state.h"
#include "game/render/renderer_services.h"
#include "game/sound/sound_services.h"
#include "n64os/src/threads.h"

namespace zrv::game {

using namespace kernel_layout;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr uint32_t kTrackState = track_state::kAddress;  // handed to an emptied track routine
constexpr uint32_t kClearedWord = 0x8007DF90;  // zeroed by game_init
constexpr uint32_t kClearedWords = 0x800ABCE0;
constexpr uint32_t kClearedWordCount = 41;

void call_with(uint8_t* rdram, CpuContext* ctx, void (*f)(uint8_t*, CpuContext*), uint32_t a0) {
    set_arg(rdram, ctx, 0, a0);
    f(rdram, ctx);
}

}  // namespace

// The clear has to come first: the boot stack below 0x800A33E0 and the records and stacks of the
// kernel threads lie inside the cleared range, so a later clear would wipe them in use.
void game_entry(uint8_t* rdram, CpuContext* ctx) {
    // 8-byte steps while the counter runs down from kBssCounter; the step at 0 is written too.
    for (uint32_t addr = kBssStart; addr < kBssEnd; addr += 8) recomp::store_u64(rdram, addr, 0);
    const recomp::gpr entry_sp = ctx->r29;
    ctx->r29 = recomp::sign_extend(kBootStackTop);
    boot_main(rdram, ctx);
    ctx->r29 = entry_sp;
}

void boot_main(uint8_t* rdram, CpuContext* ctx) { create_and_start(rdram, ctx, kIdleThread); }

void idle_thread_main(uint8_t* rdram, CpuContext* ctx) {
    using namespace video_mode_words;
    heap_init(rdram, ctx);
    init_video_modes(rdram, ctx);
    const uint32_t mode = load_u32(rdram, kVideoModeCurrent);
    set_arg(rdram, ctx, 0, load_u32(rdram, kFramebufferBase));
    set_arg(rdram, ctx, 1, load_u32(rdram, mode + kWidth) * load_u32(rdram, mode + kHeight) * 4);
    mem_zero(rdram, ctx);
    os_call(rdram, ctx, library::kOsViSetMode, mode + kViMode);
    screen_blank_on(rdram, ctx);
    code_patch_renderers(rdram, ctx);
    fault_thread_start(rdram, ctx);
    // The main thread has this thread's own priority, 10, so starting it does not preempt the
    // set-up. It gets its turn when the next call lowers this thread (record 0 means the caller)
    // to 0.
    create_and_start(rdram, ctx, kMainThread);
    os_set_thread_pri(rdram, ctx, 0, kIdlePriorityAfterSetUp);
    n64os::idle_loop(rdram);
}

void main_thread_main(uint8_t* rdram, CpuContext* ctx) {
    start_system_threads(rdram, ctx);
    game_init(rdram, ctx);
    startup_screens(rdram, ctx);
    call_with(rdram, ctx, set_game_state, kFrontEndEntry);
    run_game_states(rdram, ctx);
}

void game_init(uint8_t* rdram, CpuContext* ctx) {
    heap_init(rdram, ctx);
    // This word lies below kBssStart, so the clear in game_entry does not reach it.
    store_u32(rdram, kClearedWord, 0);
    // 41 words are 164 bytes, up to 0x800ABD84 exclusive.
    for (uint32_t i = 0; i < kClearedWordCount; i++) store_u32(rdram, kClearedWords + 4 * i, 0);
    call_with(rdram, ctx, input_block_bind, kInputBlock);
    {
        GameStackFrame home(ctx, outgoing_area_size(1));  // the callee keeps its argument in our home slot
        call_with(rdram, ctx, noop_one_arg, kTrackState);
    }
    for (uint32_t n = 0; n < kCarRecordCount; n++) call_with(rdram, ctx, car_record_init, kCarRecords + n * kCarRecordBytes);
    build_sine_table(rdram, ctx);
    init_spline_basis(rdram, ctx);
    sound_init(rdram, ctx);
}

// Writes its argument to the word at the stack pointer, which belongs to the caller: one that
// reserves no outgoing area loses what it kept there.
void noop_one_arg(uint8_t* rdram, CpuContext* ctx) {
    recomp::store_u32(rdram, static_cast<uint32_t>(ctx->r29), arg_word(rdram, ctx, 0));
}

namespace {
// The addresses of idle_thread_main and main_thread_main must equal the entry fields of
// kIdleThread and kMainThread. Six addresses share noop_one_arg.
const GameFunction kKernelBootFunctions[] = {
    {kGameEntryAddress, game_entry},
    {0x80000450, noop_one_arg},
    {0x8000045C, noop_one_arg},
    {0x8000260C, game_init},
    {0x8000277C, main_thread_main},
    {0x800027CC, idle_thread_main},
    {0x800028E0, boot_main},
    {0x800119E8, noop_one_arg},
    {0x80017710, noop_one_arg},
    {0x80031A00, noop_one_arg},
    {0x800427AC, noop_one_arg},
};
}  // namespace

FunctionList kernel_boot_functions() { return kKernelBootFunctions; }

}  // namespace zrv::game
