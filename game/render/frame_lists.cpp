// One graphics task per frame carries the frame's main list as its data and the next frame's
// transform list as its yield data. The task of frame N keeps running until frame N + 1 has written
// its transform list and raised SIG0; frame N + 1 then waits for that task's end before submitting
// its own. Main-list buffers alternate so the game writes one while the task reads the other.
#include "game/render/frame_lists.h"

#include "game/call_args.h"
#include "game/kernel/cheat_codes.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/frame_end.h"
#include "game/kernel/game_state.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/kernel_threads.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/profiler.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"
#include "game/render/rsp_signals.h"
#include "game/render/screen_fills.h"
#include "game/render/state_block_writer.h"
#include "game/sound/sound_services.h"
#include "shell/os_overrides.h"

namespace zrv::game {

namespace dlw = display_list_words;
namespace vmw = video_mode_words;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;

namespace {

// Where the game image keeps the microcode's boot, text and data.
constexpr uint32_t kUcodeBootAddr = 0x8007C6B0;
// The boot size is taken as kUcodeTextAddr - kUcodeBootAddr (0xD0 bytes), so this address also
// marks the end of the boot code.
constexpr uint32_t kUcodeTextAddr = 0x8007C780;
constexpr uint32_t kUcodeTextEnd = 0x8007D6E0;
constexpr uint32_t kUcodeDataAddr = 0x800A1CD0;
constexpr uint32_t kUcodeDataEnd = 0x800A2BE0;
constexpr uint32_t kTaskTypeGraphics = 1;

constexpr uint32_t kGammaOption = 0x80099970 + 0x12;  // u8 of the player options: non-zero turns gamma on
// Goes into the first kMainListBaseState word while the render cheat is on; otherwise that word is
// 0.
constexpr uint32_t kCheatRenderModeBit = 0x2000;
constexpr uint32_t kDitherDefault = 0x40;
constexpr uint32_t kColorImageRgba16 = dl::kColorImage | 0x00100000;
// Counted down by update_screen_clear, one step per call.
constexpr uint32_t kScreenClearFramesAfterRequest = 3;

// osViSetSpecialFeatures bits.
constexpr uint32_t kDitherFilterOn = 0x40;
constexpr uint32_t kDivotOff = 0x20;
// On and off are separate bits, and a clear bit leaves the feature as it was, so turning gamma off
// needs its own request.
constexpr uint32_t kGammaOn = 0x01;
constexpr uint32_t kGammaOff = 0x02;

constexpr uint32_t kFrameTrack = 2;

// Passes label 0; finish_pending_frame calls call_prof_mark directly because its mark carries a
// label.
void mark(uint8_t* rdram, CpuContext* ctx, uint32_t track, uint32_t r, uint32_t g, uint32_t b) {
    call_prof_mark(rdram, ctx, track, r, g, b, 0);
}

uint32_t main_list_base(const uint8_t* rdram, uint32_t index) { return load_u32(rdram, dlw::kMainListStarts + 4 * index); }
// 0 or 1: the buffer the game writes now or will write next. The other one holds the list last
// submitted.
uint32_t main_list_index(const uint8_t* rdram) { return load_u32(rdram, dlw::kMainListIndex); }

// The statistics are written into the profiler page not being recorded.
uint32_t usage_word(const uint8_t* rdram, uint32_t array) { return array + 4 * (load_u32(rdram, profiler::kPage) ^ 1u); }

// 8-byte units between the buffer start and an area's top.
uint32_t units_in_use(uint32_t size, uint32_t top, uint32_t start) { return size - ((top & ~7u) - start) / 8; }

// Goes through build_gfx_task's game calling convention, so the record's address comes back as the
// call's result.
uint32_t new_task(uint8_t* rdram, CpuContext* ctx, uint32_t start, uint32_t end) {
    call_game(rdram, ctx, build_gfx_task, start, end);
    return result_u32(ctx);
}

// The load must come first: it prepares the signal processor for the record that the start then
// sets going.
void start_task(uint8_t* rdram, CpuContext* ctx, uint32_t task) {
    call_game(rdram, ctx, shell::osSpTaskLoad, task);
    call_game(rdram, ctx, shell::osSpTaskStartGo, task);
}

// The yield call is used only because it sets signal 0; the microcode here takes that as leave to
// read the transform list, not as an order to stop.
void raise_sig0(uint8_t* rdram, CpuContext* ctx) { shell::osSpTaskYield(rdram, ctx); }

}  // namespace

// The sizes are read before the first allocation, because each heap_alloc call passes its own
// argument in the same place. Both main-list buffers get the full main_bytes, so the heap must
// hold that amount twice.
void alloc_display_lists(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t transform_bytes = arg_word(rdram, ctx, 0);
    const uint32_t main_bytes = arg_word(rdram, ctx, 1);
    const uint32_t output_bytes = arg_word(rdram, ctx, 2);
    auto take = [&](uint32_t size) {
        call_game(rdram, ctx, heap_alloc, size);
        return result_u32(ctx);
    };
    const uint32_t output = take(output_bytes);
    store_u32(rdram, dlw::kRdpOutputStart, output);
    // The end is kept as an address, the form in which build_gfx_task hands it to the task.
    store_u32(rdram, dlw::kRdpOutputEnd, output + output_bytes);
    store_u32(rdram, dlw::kMainListStarts + 4, take(main_bytes));
    store_u32(rdram, dlw::kMainListStarts, take(main_bytes));
    store_u32(rdram, dlw::kTransformListBuffer, take(transform_bytes));
    // Capacities count 8-byte commands: 0x8000 bytes give 4096. kMainListSize is the size of one
    // main buffer, not of the pair.
    store_u32(rdram, dlw::kTransformListCapacity, transform_bytes / 8);
    store_u32(rdram, dlw::kMainListSize, main_bytes / 8);
}

// One transform buffer is enough because end_frame_and_submit waits for the task that reads it.
// Rewinding the head before that wait would overwrite commands still being read.
void begin_transform_list(uint8_t* rdram, CpuContext* ctx) {
    mark(rdram, ctx, kFrameTrack, 0, 130, 0);
    store_u32(rdram, dlw::kTransformListHead, load_u32(rdram, dlw::kTransformListBuffer));
    reset_rsp_signal_count(rdram, ctx);
    frame_pool_reset(rdram, ctx);
    store_u32(rdram, dlw::kCurrentViewport, 0);
}

// Raising SIG0 releases the previous frame's task into this list; with no task running, a flush task
// of an empty main list takes its place.
void end_transform_list(uint8_t* rdram, CpuContext* ctx) {
    // The end command has to be in memory before SIG0 is raised, as the task may start reading at
    // once.
    dl::append_transform(rdram, dl::kTransformListEnd, 0);
    // Needed for the first frame and after finish_pending_frame. The flag stays 0 here;
    // end_frame_and_submit sets it once a real frame's task runs.
    if (load_u32(rdram, vmw::kGfxTaskRunning) == 0) flush_display_list(rdram, ctx);
    const uint32_t start = load_u32(rdram, dlw::kTransformListBuffer);
    // The end command is included, so a list with nothing else in it counts as 1.
    const uint32_t commands = (load_u32(rdram, dlw::kTransformListHead) - start) / 8;
    if (commands > load_u32(rdram, dlw::kTransformListPeak)) store_u32(rdram, dlw::kTransformListPeak, commands);
    store_u32(rdram, usage_word(rdram, profiler::kTransformListUsed), commands);
    // The frame pool is measured downwards from the end of the transform buffer while commands
    // grow up from its start. With a capacity of 4096 and the pool top 0x7000 bytes above the
    // start, 4096 - 3584 = 512 units are in use.
    store_u32(rdram, usage_word(rdram, profiler::kFramePoolUsed),
              units_in_use(load_u32(rdram, dlw::kTransformListCapacity), load_u32(rdram, frame_pool::kFramePoolTop), start));
    // Stays last: from here on the list belongs to the task, and nothing more may be appended to
    // it.
    raise_sig0(rdram, ctx);
}

// Takes the buffer that begin_main_list will not fill next and writes a lone end command, 8 bytes
// of task data. It moves kMainListHead, so it must not run between begin_main_list and the submit,
// and it needs the previous task to have ended.
void flush_display_list(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t start = main_list_base(rdram, main_list_index(rdram) ^ 1u);
    store_u32(rdram, dlw::kMainListHead, start);
    dl::append_main(rdram, dl::kMainListEnd, 0);
    start_task(rdram, ctx, new_task(rdram, ctx, start, load_u32(rdram, dlw::kMainListHead)));
}

// Fills one of two task records in turn and returns its address. end_frame_and_submit builds its
// task before waiting for the previous one, so a single record would be overwritten while still in
// use.
void build_gfx_task(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t start = arg_word(rdram, ctx, 0);
    const uint32_t end = arg_word(rdram, ctx, 1);
    const uint32_t index = load_u32(rdram, dlw::kGfxTaskIndex);
    const uint32_t task = dlw::kGfxTasks + index * dlw::kGfxTaskBytes;
    store_u32(rdram, dlw::kGfxTaskIndex, index ^ 1u);
    using namespace gfx_task;
    // The transform buffer is passed by address only, so the record can be built before the next
    // frame has written a command there.
    const struct {
        uint32_t offset, value;
    } words[] = {
        {kType, kTaskTypeGraphics},
        {kFlags, 0},
        {kUcodeBoot, kUcodeBootAddr},
        {kUcodeBootSize, kUcodeTextAddr - kUcodeBootAddr},
        {kUcode, kUcodeTextAddr},
        {kUcodeSize, kUcodeTextEnd - kUcodeTextAddr},
        {kUcodeData, kUcodeDataAddr},
        {kUcodeDataSize, kUcodeDataEnd - kUcodeDataAddr},
        {kDramStack, 0},
        {kDramStackSize, 0},
        {kOutputBuff, load_u32(rdram, dlw::kRdpOutputStart)},
        {kOutputBuffSize, load_u32(rdram, dlw::kRdpOutputEnd)},
        {kDataPtr, start},
        {kDataSize, end - start},
        {kYieldDataPtr, load_u32(rdram, dlw::kTransformListBuffer)},
    };
    for (const auto& w : words) store_u32(rdram, task + w.offset, w.value);
    // The calling convention keeps 32-bit results sign-extended in 64-bit registers, so a
    // 0x80000000 address must be extended too.
    return_u32_sign_extended(ctx, task);
}

// Picks the framebuffer to draw into, rewinds the main list and opens it with the common drawing
// state. It must run before anything is appended to this frame's main list.
void begin_main_list(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t mode = load_u32(rdram, vmw::kVideoModeCurrent);
    const uint32_t row_width = load_u32(rdram, mode + vmw::kLineWidth);
    const uint32_t parity = load_u32(rdram, dlw::kFrameParity);
    // The two framebuffers lie back to back at 2 bytes per pixel: at 320 x 240, parity 1 selects
    // the one 153600 bytes above the base.
    const uint32_t drawing =
        load_u32(rdram, vmw::kFramebufferBase) + parity * (row_width * load_u32(rdram, mode + vmw::kHeight) * 2);
    store_u32(rdram, vmw::kFramebufferDrawing, drawing);
    store_u32(rdram, dlw::kFrameParity, (parity + 1) & 1u);
    mark(rdram, ctx, kFrameTrack, 0, 130, 0);

    const uint32_t start = main_list_base(rdram, main_list_index(rdram));
    store_u32(rdram, dlw::kMainListHead, start);
    // The head moves with every append; this copy stays put so the submit can find the list's
    // start and length.
    store_u32(rdram, dlw::kMainListStart, start);
    dl_top_reset(rdram, ctx);

    // The cheat word is read again for each main list, so a change takes effect at the next one.
    store_u32(rdram, dlw::kMainListBaseState, load_u32(rdram, cheat::kRenderBit) != 0 ? kCheatRenderModeBit : 0);
    store_u32(rdram, dlw::kMainListBaseState + 4, 0);
    store_u32(rdram, dlw::kDitherWord, kDitherDefault);
    dl::append_run_block(rdram, dlw::kBaseStateBlock);

    StateBlockWriter color_image(rdram, ctx, 2);
    // The command holds the width minus one, so 320 pixels give 0x13F. The address alternates
    // between frames, which is why this block is written afresh each time.
    color_image.word(kColorImageRgba16 | ((row_width - 1) & 0xFFFu), dl::addr24(drawing));
    color_image.end_and_run();

    os_call(rdram, ctx, library::kOsViSetSpecialFeatures, kDitherFilterOn);
    os_call(rdram, ctx, library::kOsViSetSpecialFeatures, kDivotOff);
    os_call(rdram, ctx, library::kOsViSetSpecialFeatures, load_u8(rdram, kGammaOption) != 0 ? kGammaOn : kGammaOff);
    // Taken last, so the saved position lies past every command appended here.
    store_u32(rdram, dlw::kMainListAfterSetUp, load_u32(rdram, dlw::kMainListHead));
}

void end_frame_and_submit(uint8_t* rdram, CpuContext* ctx) {
    if (load_u32(rdram, cheat::kFullClear) != 0) {
        const uint32_t mode = load_u32(rdram, vmw::kVideoModeCurrent);
        // The scissor is opened to the whole screen first, since it would otherwise clip the fill
        // to the last view drawn.
        call_game(rdram, ctx, set_scissor, 0u, 0u, load_u32(rdram, mode + vmw::kWidth), load_u32(rdram, mode + vmw::kHeight));
        fill_screen_white(rdram, ctx);
        store_u32(rdram, vmw::kScreenClearFrames, kScreenClearFramesAfterRequest);
    }
    draw_frame_echo(rdram, ctx);
    mark(rdram, ctx, kFrameTrack, 255, 0, 0);
    // The builder gets the current head and returns the new one, which must be stored before
    // anything else is appended or the audio commands would be overwritten.
    call_game(rdram, ctx, audio_cmdlist_build, load_u32(rdram, dlw::kMainListHead));
    store_u32(rdram, dlw::kMainListHead, result_u32(ctx));
    audio_frame_update(rdram, ctx);
    mark(rdram, ctx, kFrameTrack, 255, 255, 255);
    dl::append_run_block(rdram, dlw::kFinalStateBlock);
    dl::append_main(rdram, dl::kMainListEnd, 0);

    const uint32_t start = load_u32(rdram, dlw::kMainListStart);
    const uint32_t head = load_u32(rdram, dlw::kMainListHead);
    // Built before the wait below, while the previous task may still be running, to keep the gap
    // between the two tasks short.
    const uint32_t task = new_task(rdram, ctx, start, head);
    store_u32(rdram, usage_word(rdram, profiler::kMainListUsed), (head - start) / 8);
    store_u32(rdram, usage_word(rdram, profiler::kBlockAreaUsed),
              units_in_use(load_u32(rdram, dlw::kMainListSize), load_u32(rdram, frame_pool::kDlBlockTop),
                           main_list_base(rdram, main_list_index(rdram))));
    mark(rdram, ctx, kFrameTrack, 0, 0, 0);

    // This ends only if end_transform_list has raised SIG0 for this frame; without it the previous
    // task never finishes.
    wait_sp_done(rdram, ctx);
    // Runs while the signal processor is idle. The word is cleared after the call, so a callback
    // runs once and cannot queue a successor from inside itself.
    const uint32_t callback = load_u32(rdram, kPreSubmitCallback);
    if (callback != 0) {
        call_by_address(rdram, ctx, callback);
        store_u32(rdram, kPreSubmitCallback, 0);
    }
    // The swap precedes the start because the new task draws into the framebuffer that was on
    // screen until now.
    wait_frame_and_swap(rdram, ctx);
    mark(rdram, ctx, kFrameTrack, 200, 0, 200);
    mark(rdram, ctx, 3, 200, 100, 0);
    mark(rdram, ctx, 4, 200, 0, 0);
    start_task(rdram, ctx, task);
    store_u32(rdram, vmw::kGfxTaskRunning, 1);
    // Switched only now, because the block-area figure above needs the index of the buffer just
    // filled.
    store_u32(rdram, dlw::kMainListIndex, main_list_index(rdram) ^ 1u);
}

// The waiting task gets an empty transform list to run, so no later game state inherits it.
void finish_pending_frame(uint8_t* rdram, CpuContext* ctx) {
    if (load_u32(rdram, vmw::kGfxTaskRunning) == 0) return;
    call_prof_mark(rdram, ctx, kFrameTrack, 0, 0, 0, profiler::kSwapMarkLabel);
    const uint32_t start = load_u32(rdram, dlw::kTransformListBuffer);
    // Written straight to the buffer's start without moving the head, replacing whatever was
    // there; begin_transform_list rewinds the head before the next list.
    store_u32(rdram, start, dl::kTransformListEnd);
    store_u32(rdram, start + 4, 0);
    // SIG0 must come before the wait, or the task would go on waiting for its list and the wait
    // would not end.
    raise_sig0(rdram, ctx);
    wait_sp_done(rdram, ctx);
    wait_frame_and_swap(rdram, ctx);
    // With the flag clear, the next end_transform_list starts a flush task to run its list.
    store_u32(rdram, vmw::kGfxTaskRunning, 0);
}

// Sets the count back to 3 instead of adding to it, so repeated requests do not pile up.
void request_screen_clear(uint8_t* rdram, CpuContext*) {
    store_u32(rdram, vmw::kScreenClearFrames, kScreenClearFramesAfterRequest);
}

void update_screen_clear(uint8_t* rdram, CpuContext*) {
    const uint32_t frames = load_u32(rdram, vmw::kScreenClearFrames);
    // Runs 3, 2, 1, 0 and stays there; without the test the unsigned count would wrap to
    // 0xFFFFFFFF.
    if (frames != 0) store_u32(rdram, vmw::kScreenClearFrames, frames - 1);
}

void call_empty_function(uint8_t* rdram, CpuContext* ctx) {
    GameStackFrame home(ctx, outgoing_area_size(1));  // the callee keeps its argument in our home slot
    noop_one_arg(rdram, ctx);
}

namespace {
// Pairs each function's address in the game with its C++ counterpart. The local helpers have no
// entry, as they are called only from C++.
const GameFunction kFrameListFunctions[] = {
    {0x80024018, call_empty_function},
    {0x80024038, begin_transform_list},
    {0x80024094, end_transform_list},
    {0x800241C0, request_screen_clear},
    {0x80024D38, begin_main_list},
    {0x80024F08, build_gfx_task},
    {0x80024FCC, end_frame_and_submit},
    {0x8002523C, flush_display_list},
    {0x800252D0, finish_pending_frame},
    {0x80025350, update_screen_clear},
    {0x80025378, alloc_display_lists},
};
}  // namespace

FunctionList frame_list_functions() { return kFrameListFunctions; }

}  // namespace zrv::game
