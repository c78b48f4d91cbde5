#pragma once
// Where the game kernel keeps its threads, queues and words in game memory: the boot's zero-filled
// area, the kernel threads with their records, stacks and priorities, the kernel message queues and
// the console event numbers it registers.
#include <cstdint>

namespace zrv::game::kernel_layout {

// Zero-initialised area, cleared by game_entry in 8-byte steps (the last step included).
constexpr uint32_t kBssStart = 0x800A2BE0;
constexpr uint32_t kBssCounter = 0x40C68;
constexpr uint32_t kBssEnd = kBssStart + kBssCounter + 8;  // 0x800E3850, exclusive
constexpr uint32_t kBootStackTop = 0x800A33E0;

// Kernel words.
constexpr uint32_t kEventMesgToken = 0x800AAAC8;  // its address is the message of every relay send
constexpr uint32_t kViFrameCount = 0x8007D854;    // u32: retraces seen by vi_retrace_thread
constexpr uint32_t kResetPending = 0x8007D76C;    // u32: 1 after a pre-reset event
constexpr uint32_t kControllerStatus = 0x800AAAD0;  // four 4-byte controller status records
constexpr uint32_t kInputBlock = 0x800B7400;        // the live InputBlock that screens and the race read

// One kernel thread: id, entry, record, stack top, priority (all created with argument 0).
struct KernelThread {
    int32_t id;
    uint32_t entry;
    uint32_t record;
    uint32_t stack_top;
    int32_t priority;
};
constexpr KernelThread kIdleThread{1, 0x800027CC, 0x800A33E0, 0x800A3990, 10};
constexpr KernelThread kMainThread{3, 0x8000277C, 0x800A3D90, 0x800A5F40, 10};
constexpr KernelThread kFaultThread{5, 0x8003C7A0, 0x800C7820, 0x800C81D0, 50};
constexpr KernelThread kSpEventThread{10, 0x800017E0, 0x800A5F40, 0x800A68F0, 60};
constexpr KernelThread kDpEventThread{11, 0x80001888, 0x800A68F0, 0x800A72A0, 60};
constexpr KernelThread kDmaDoneThread{12, 0x80001930, 0x800A72A0, 0x800A7C50, 60};
constexpr KernelThread kViRetraceThread{13, 0x800016E8, 0x800A7C50, 0x800A8600, 127};
constexpr KernelThread kPrenmiThread{14, 0x800019EC, 0x800A8600, 0x800A8FB0, 120};
constexpr int32_t kIdlePriorityAfterSetUp = 0;

// One kernel message queue: record, message buffer, slots.
struct KernelQueue {
    uint32_t record;
    uint32_t buffer;
    int32_t slots;
};
constexpr KernelQueue kPiDmaQueue{0x800A90E8, 0x800AA500, 32};
constexpr KernelQueue kSpDoneQueue{0x800AA918, 0x8007D734, 1};
constexpr KernelQueue kDpDoneQueue{0x800AA988, 0x8007D738, 1};
constexpr KernelQueue kRetraceQueue{0x800AAA28, 0x8007D740, 1};
constexpr KernelQueue kSiQueue{0x800AAAB0, 0x8007D744, 1};
constexpr KernelQueue kSpEventQueue{0x800AA930, 0x800AA948, 16};
constexpr KernelQueue kDpEventQueue{0x800AA9B8, 0x800AA9D0, 16};
constexpr KernelQueue kViEventQueue{0x800AAA40, 0x800AAA70, 16};
constexpr KernelQueue kPrenmiQueue{0x800AAA10, 0x8007D73C, 1};
constexpr KernelQueue kDmaReplyQueue{0x800AA580, 0x800AA598, 32};

// DMA requests handed out and completions relayed since boot.
constexpr uint32_t kDmaIssuedCount = 0x8007D72C;
constexpr uint32_t kDmaCompletedCount = 0x8007D730;

// The console's event numbers.
constexpr uint32_t kEventSp = 4;
constexpr uint32_t kEventSi = 5;
constexpr uint32_t kEventDp = 9;
constexpr uint32_t kEventCpuFault = 12;
constexpr uint32_t kEventPreNmi = 14;

// Profiler labels passed with the relays' marks (game texts, not read by the mark).
constexpr uint32_t kRetraceMarkLabel = 0x8009A038;
constexpr uint32_t kSpMarkLabel = 0x8009A040;
constexpr uint32_t kDpMarkLabel = 0x8009A048;

// The sound driver's words that the reset paths silence.
constexpr uint32_t kAudioWorkArea = 0x803F0400;
constexpr uint32_t kAudioWorkAreaBytes = 16384;

}  // namespace zrv::game::kernel_layout
