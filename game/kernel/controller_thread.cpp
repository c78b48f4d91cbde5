/*
 * Runs controller input as a producer and a consumer around a ring of snapshots in game memory.
 * start_controller_thread builds the locks, the tick queue and the ring before it starts
 * controller_thread, which fills at most one slot per pass; take_input_snapshot hands the oldest
 * slot to apply_input_snapshot. Two one-slot queues act as locks: kInputRingLock covers the ring's
 * index and count, kControllerLock the working part of a pass, so that stop_controller_thread can
 * end the thread between passes. Code that needs both takes kControllerLock first.
 */
#include "game/kernel/controller_thread.h"

#include "game/kernel/fault_report.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/kernel_layout.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/profiler.h"
#include "game/module_lists.h"
#include "game/race/race_services.h"
#include "input/pak/pak_entries.h"
#include "input/pak/pak_image.h"
#include "shell/debug_print.h"
#include "shell/settings.h"

namespace zrv::game {

using namespace controller_words;
using kernel_layout::kControllerStatus;
using kernel_layout::kEventMesgToken;
using kernel_layout::kSiQueue;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr uint32_t kDemoMode = 0x8007DF94;  // u32: 2 while a demo plays back
constexpr uint32_t kDemoPlayback = 2;
// At this count the write slot is the oldest untaken slot again, so nothing more may be published.
constexpr uint32_t kRingFullLimit = kSnapshotSlots;
constexpr uint32_t kPortCount = 4;

// Game texts: the pak-init report, the unknown-kind report and the lock-release failures.
constexpr uint32_t kPakInitText = 0x8009ACDC;
constexpr uint32_t kUnknownKindText = 0x8009AD00;
constexpr uint32_t kRingReleaseInThread = 0x8009ACA0;
constexpr uint32_t kPassReleaseInThread = 0x8009AD34;
constexpr uint32_t kRingReleaseInTake = 0x8009AD58;
constexpr uint32_t kRingReleaseInStop = 0x8009AD7C;
constexpr uint32_t kPassReleaseInStop = 0x8009ADA0;

// The lock is free while its queue holds a message; receiving that message takes it, and the next
// taker blocks on the empty queue until release_lock puts one back. The message's value is not
// used.
void take_lock(uint8_t* rdram, CpuContext* ctx, uint32_t lock) { os_recv(rdram, ctx, lock, kEventMesgToken, kBlock); }

// A lock released twice finds its slot full: the game records the message and goes on.
void release_lock(uint8_t* rdram, CpuContext* ctx, uint32_t lock, uint32_t failure_text) {
    // A blocking send on a full queue would wait here instead of reporting the failure.
    if (os_send(rdram, ctx, lock, 0, kNoBlock) == -1) {
        set_arg(rdram, ctx, 0, failure_text);
        fatal_error(rdram, ctx);
    }
}

// The first send makes the lock free; without it the first take_lock would wait forever.
void create_lock(uint8_t* rdram, CpuContext* ctx, uint32_t lock, uint32_t buffer) {
    os_create_queue(rdram, ctx, lock, buffer, 1);
    os_send(rdram, ctx, lock, 0, kNoBlock);
}

// Only the fourth value changes between phases: 192 for pad reads and the snapshot, 128 for pak
// requests, 96 for status and rumble, 0 outside them.
void mark(uint8_t* rdram, CpuContext* ctx, uint32_t blue) { call_prof_mark(rdram, ctx, 1, 0, 0, blue, 0); }

void call_on(uint8_t* rdram, CpuContext* ctx, void (*f)(uint8_t*, CpuContext*), uint32_t a0) {
    set_arg(rdram, ctx, 0, a0);
    f(rdram, ctx);
}

void print_with(uint8_t* rdram, CpuContext* ctx, uint32_t format, uint32_t value) {
    set_arg(rdram, ctx, 0, format);
    set_arg(rdram, ctx, 1, value);
    shell::debug_print(rdram, ctx);
}

// Waits for 1 + extra retrace ticks; a frame-end tick starts the pad read early and is not counted.
void wait_for_ticks(uint8_t* rdram, CpuContext* ctx, uint32_t message) {
    // Read once per call, so a new value counts from the next pass. With 1 extra tick, the first
    // retrace lowers this to 0 and the second returns.
    uint32_t remaining = load_u32(rdram, kSnapshotExtraTicks);
    for (;;) {
        os_recv(rdram, ctx, kTickQueue, message, kBlock);
        if (load_u32(rdram, message) == kTickFrameEnd) {
            // With all eight slots pending the read is skipped, since publish_snapshot stores
            // nothing while the ring is full.
            if (load_u32(rdram, kSnapshotsPending) < kRingFullLimit) {
                mark(rdram, ctx, 192);
                start_pad_read(rdram, ctx);
                mark(rdram, ctx, 0);
            }
            continue;
        }
        if (remaining == 0) return;
        remaining--;
    }
}

// Returns with kControllerLock still held: controller_thread releases it at the end of the pass,
// after the pak and rumble work. When the ring is full the new snapshot is dropped and the untaken
// ones stay.
void publish_snapshot(uint8_t* rdram, CpuContext* ctx) {
    take_lock(rdram, ctx, kControllerLock);
    take_lock(rdram, ctx, kInputRingLock);
    const uint32_t pending = load_u32(rdram, kSnapshotsPending);
    if (pending < kRingFullLimit) {
        // The first free slot lies pending places after the oldest: read index 6 with 3 pending
        // gives 9 & 7 = slot 1. The mask needs a slot count that is a power of two.
        const uint32_t block = snapshot_slot((pending + load_u32(rdram, kSnapshotReadIndex)) & (kSnapshotSlots - 1));
        call_on(rdram, ctx, update_frame_clock, block);
        call_on(rdram, ctx, read_and_map_pads, block);
        const uint32_t callback = load_u32(rdram, kSnapshotCallback);
        // The callback runs with both locks held, so it must not wait for either of them.
        if (callback != 0) {
            set_arg(rdram, ctx, 0, block);
            call_by_address(rdram, ctx, callback);
        }
        // Counted only after the callback, so a slot becomes visible to take_input_snapshot once
        // it is complete.
        store_u32(rdram, kSnapshotsPending, load_u32(rdram, kSnapshotsPending) + 1);
    }
    release_lock(rdram, ctx, kInputRingLock, kRingReleaseInThread);
}

// One request: the pak-file call of its kind, its result, the answer on the reply queue.
void serve_pak_request(uint8_t* rdram, CpuContext* ctx, uint32_t r) {
    using namespace pak_request;
    // The record belongs to the requester, who may read it as soon as the reply arrives; each path
    // therefore stores its result before it sends.
    const uint32_t kind = load_u32(rdram, r + kKind);
    const uint32_t port = load_u32(rdram, r + kPort);
    // The comparison is unsigned, so a negative port is refused too. Kinds above 9 pass this test
    // but make no pak call.
    if (kind <= 9 && port >= kPortCount) {
        // Only four file-system records exist: another port would have the call work on game memory
        // past them. The request is answered with "no pak" and nothing else changes.
        store_u32(rdram, r + kResult, static_cast<uint32_t>(pak::kPakNoPack));
        os_send(rdram, ctx, load_u32(rdram, r + kReplyQueue), 0, kNoBlock);
        return;
    }
    const uint32_t pfs = kPakFileSystems + kPakFileSystemBytes * port;
    // Seven argument slots cover the longest call, osPfsAllocateFile, whose arguments 4 to 6 go on
    // the stack.
    GameStackFrame frame(ctx, outgoing_area_size(7));
    set_arg(rdram, ctx, 0, pfs);
    switch (kind) {
        case 0:
            // This call takes the SI queue first, so the record set above as argument 0 moves to
            // argument 1.
            set_arg(rdram, ctx, 0, kSiQueue.record);
            set_arg(rdram, ctx, 1, pfs);
            set_arg(rdram, ctx, 2, port);
            pak::osPfsInitPak(rdram, ctx);
            break;
        case 1:
        case 5:
            set_arg(rdram, ctx, 1, recomp::load_u16(rdram, r + kCompanyCode));
            set_arg(rdram, ctx, 2, load_u32(rdram, r + kGameCode));
            set_arg(rdram, ctx, 3, load_u32(rdram, r + kGameName));
            set_arg(rdram, ctx, 4, load_u32(rdram, r + kExtName));
            // Both calls share arguments 0 to 4; allocating adds the size as argument 5, which
            // moves the file number's address to argument 6.
            if (kind == 1) {
                set_arg(rdram, ctx, 5, r + kFileNo);
                pak::osPfsFindFile(rdram, ctx);
            } else {
                set_arg(rdram, ctx, 5, load_u32(rdram, r + kSize));
                set_arg(rdram, ctx, 6, r + kFileNo);
                pak::osPfsAllocateFile(rdram, ctx);
            }
            break;
        case 2:
            // The address of the field is passed, not its value, so the call writes its answer
            // straight into the request.
            set_arg(rdram, ctx, 1, r + kArgA);
            pak::osPfsFreeBlocks(rdram, ctx);
            break;
        case 3:
            set_arg(rdram, ctx, 1, r + kArgA);
            set_arg(rdram, ctx, 2, r + kArgB);
            pak::osPfsNumFiles(rdram, ctx);
            break;
        case 4:
            set_arg(rdram, ctx, 1, load_u32(rdram, r + kFileNo));
            set_arg(rdram, ctx, 2, load_u32(rdram, r + kState));
            pak::osPfsFileState(rdram, ctx);
            break;
        case 6:
        case 7:
            // The kind itself is not passed on: the low byte of kArgA alone selects reading or
            // writing, and kArgB is the offset in the file.
            set_arg(rdram, ctx, 1, load_u32(rdram, r + kFileNo));
            set_arg(rdram, ctx, 2, load_u32(rdram, r + kArgA) & 0xFF);
            set_arg(rdram, ctx, 3, load_u32(rdram, r + kArgB));
            set_arg(rdram, ctx, 4, load_u32(rdram, r + kSize));
            set_arg(rdram, ctx, 5, load_u32(rdram, r + kData));
            pak::osPfsReadWriteFile(rdram, ctx);
            break;
        case 8:
            os_call(rdram, ctx, library::kOsMotorInit, kSiQueue.record, pfs, port);
            break;
        case 9: pak::osPfsRepairId(rdram, ctx); break;
        default: break;
    }
    // An unknown kind leaves kResult as it was but is still answered below, so that the requester
    // does not wait forever.
    if (kind <= 9) {
        store_u32(rdram, r + kResult, result_u32(ctx));
        if (kind == 0) print_with(rdram, ctx, kPakInitText, port + 1);
    } else {
        print_with(rdram, ctx, kUnknownKindText, kind);
    }
    os_send(rdram, ctx, load_u32(rdram, r + kReplyQueue), 0, kNoBlock);
}

void serve_pak_requests(uint8_t* rdram, CpuContext* ctx) {
    // Takes requests until the queue is empty; the non-blocking receive lets a pass without
    // requests go straight on.
    while (os_recv(rdram, ctx, kPakRequestQueue, kPakRequestMsg, kNoBlock) != -1) {
        serve_pak_request(rdram, ctx, load_u32(rdram, kPakRequestMsg));
    }
}

void poll_status_and_rumble(uint8_t* rdram, CpuContext* ctx) {
    // This call gets the status before the query below refills it, and rumble_probe_paks gets it
    // afterwards.
    call_on(rdram, ctx, rumble_update_pak_flags, kControllerStatus);
    os_call(rdram, ctx, library::kOsContStartQuery, kSiQueue.record);
    // The query is finished only when its message arrives. Left in the queue, that message would
    // be taken for the end of a later SI transfer.
    os_recv(rdram, ctx, kSiQueue.record, 0, kBlock);
    os_call(rdram, ctx, library::kOsContGetQuery, kControllerStatus);
    call_on(rdram, ctx, rumble_probe_paks, kControllerStatus);
    rumble_update(rdram, ctx);
}

void set_fixed_step(uint8_t* rdram, uint64_t ticks) { recomp::store_u64(rdram, kClockFixedStep, ticks); }

}  // namespace

void start_controller_thread(uint8_t* rdram, CpuContext* ctx) {
    // Both arguments are read first, because the calls below reuse the argument registers.
    const uint32_t callback = arg_word(rdram, ctx, 0);
    const uint32_t extra = arg_word(rdram, ctx, 1);
    create_lock(rdram, ctx, kInputRingLock, kInputRingLockBuffer);
    create_lock(rdram, ctx, kControllerLock, kControllerLockBuffer);
    store_u32(rdram, kSnapshotCallback, callback);
    store_u32(rdram, kSnapshotsPending, 0);
    store_u32(rdram, kSnapshotReadIndex, 0);
    // The clock step matches the ticks that wait_for_ticks waits for: 1 extra tick gives 2 *
    // 781250 = 1562500.
    uint64_t step = kTicksPerFrame;
    for (uint32_t i = 0; i < extra; i++) step += kTicksPerFrame;
    set_fixed_step(rdram, step);
    store_u32(rdram, kSnapshotExtraTicks, extra);
    os_create_queue(rdram, ctx, kTickQueue, kTickQueueBuffer, 1);
    store_u32(rdram, kRetraceForwarding, 1);
    rumble_init(rdram, ctx);
    os_create_thread(rdram, ctx, kThreadRecord, kThreadId, kThreadEntry, 0, kThreadStackTop, kThreadPriority);
    // Every slot must be bound before the thread starts, since its first pass may already fill
    // one.
    for (uint32_t s = 0; s < kSnapshotSlots; s++) call_on(rdram, ctx, input_block_bind, snapshot_slot(s));
    os_start_thread(rdram, ctx, kThreadRecord);
}

void controller_thread(uint8_t* rdram, CpuContext* ctx) {
    GameStackFrame frame(ctx, 24);
    const uint32_t message = frame.at(16);  // above the home slots of the calls below
    for (;;) {
        mark(rdram, ctx, 0);
        // Rewritten on each pass, so a demo that starts or ends changes the pace at the next wait.
        // Tick count and step must change together; only the step's low word is stored.
        if (shell::fps60_active != 0) {
            const bool playback = load_u32(rdram, kDemoMode) == kDemoPlayback;
            store_u32(rdram, kSnapshotExtraTicks, playback ? 1 : 0);
            store_u32(rdram, kClockFixedStep + 4, playback ? 2 * kTicksPerFrame : kTicksPerFrame);
        }
        wait_for_ticks(rdram, ctx, message);
        mark(rdram, ctx, 192);
        publish_snapshot(rdram, ctx);
        mark(rdram, ctx, 128);
        serve_pak_requests(rdram, ctx);
        mark(rdram, ctx, 96);
        poll_status_and_rumble(rdram, ctx);
        // Frees the lock taken in publish_snapshot. From here to the next snapshot
        // stop_controller_thread can get in.
        release_lock(rdram, ctx, kControllerLock, kPassReleaseInThread);
    }
}

void take_input_snapshot(uint8_t* rdram, CpuContext* ctx) {
    // Tested without the lock, so an empty ring costs no wait. The count is not tested again under
    // the lock, which relies on a single taker: the thread itself only raises it.
    if (load_u32(rdram, kSnapshotsPending) == 0) {
        return_s32(ctx, 0);
        return;
    }
    take_lock(rdram, ctx, kInputRingLock);
    const uint32_t index = load_u32(rdram, kSnapshotReadIndex);
    set_arg(rdram, ctx, 0, kernel_layout::kInputBlock);
    set_arg(rdram, ctx, 1, snapshot_slot(index));
    apply_input_snapshot(rdram, ctx);
    // Index plus count stays the same modulo 8, so the slot to be written next does not move;
    // index 7 wraps to 0.
    store_u32(rdram, kSnapshotReadIndex, (index + 1) & (kSnapshotSlots - 1));
    store_u32(rdram, kSnapshotsPending, load_u32(rdram, kSnapshotsPending) - 1);
    release_lock(rdram, ctx, kInputRingLock, kRingReleaseInTake);
    return_s32(ctx, 1);
}

// Must be called from another thread that holds neither lock, since it waits for both.
void stop_controller_thread(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, kRetraceForwarding, 0);
    take_lock(rdram, ctx, kControllerLock);
    // Wakes a thread that waits for a tick; if it gets as far as publish_snapshot, it blocks on
    // kControllerLock, held here.
    os_send(rdram, ctx, kTickQueue, kTickRetrace, kNoBlock);
    take_lock(rdram, ctx, kInputRingLock);
    os_stop_thread(rdram, ctx, kThreadRecord);
    os_destroy_thread(rdram, ctx, kThreadRecord);
    // Released only once the thread is gone, so it cannot begin another pass.
    release_lock(rdram, ctx, kInputRingLock, kRingReleaseInStop);
    release_lock(rdram, ctx, kControllerLock, kPassReleaseInStop);
}

namespace {
// The address of controller_thread must equal kThreadEntry, where the created thread begins.
const GameFunction kControllerThreadFunctions[] = {
    {0x8002C500, controller_thread},
    {0x8002CA3C, take_input_snapshot},
    {0x8002CB0C, start_controller_thread},
    {0x8002CD34, stop_controller_thread},
};
}  // namespace

FunctionList controller_thread_functions() { return kControllerThreadFunctions; }

}  // namespace zrv::game
