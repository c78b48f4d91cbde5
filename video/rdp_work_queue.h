#pragma once
// The RDP back end's work queue and the state its producers share with the RDP thread. Producers
// append at the back under `rdp_mutex` and wake one waiter; the one consumer takes from the front.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "n64os/src/vi_state.h"
#include "video/rdp_vk.h"

namespace zrv::video {

enum RdpWorkKind : uint32_t { kWorkCommandList = 0, kWorkScanout = 1, kWorkCapture = 2 };

struct RdpWorkItem {
    uint32_t kind = kWorkCommandList;
    std::string file_name;  // capture
    int32_t capture_address = 0;
    int32_t capture_width = 0;
    int32_t capture_height = 0;
    int32_t capture_bits = 0;
    std::vector<uint32_t> words;  // command list: records of a word count and its words
    n64os::ViRegisterSnapshot vi_regs{};  // scan-out
    uint64_t vi_time_us = 0;              // scan-out: host time of the retrace on clock_us
    // Scan-out: the earlier retraces whose scan-outs were still waiting when this one came, oldest
    // first (the newest kMaxMergedTimes of them). Each goes through the no-frame path before this one
    // is scanned out.
    std::vector<uint64_t> merged_vi_times_us;
};
constexpr size_t kMaxMergedTimes = 4;

// Never destroyed: the detached RDP thread may still wait on them while static destructors run.
extern std::mutex& rdp_mutex;  // guards rdp_work_queue and origin_history
extern std::condition_variable& rdp_work_cv;
extern std::deque<RdpWorkItem>& rdp_work_queue;
extern std::deque<uint32_t>& origin_history;  // up to 3 swapped origins not yet scanned out
constexpr size_t kOriginHistorySize = 3;
extern std::atomic<bool> rdp_ready;       // set just before the RDP thread starts
// Retraces whose scan-out was still waiting when the next one came and was merged into it.
extern std::atomic<uint64_t> merged_scanouts;
extern std::atomic<bool> buffer_gate_on;  // the gate that pulls a swapped frame's scan-out forward

// Written by the main thread before the RDP thread starts; read without a lock.
extern FrameCallback frame_callback;
extern NoFrameCallback no_frame_callback;

struct CaptureSettings {
    std::string name;
    double time = 0;      // log-clock seconds of the next screenshot
    int32_t remaining = 0;  // screenshots after the next one
    double interval = 1;
};
extern CaptureSettings capture_settings;
extern std::atomic<bool> capture_armed;

// The front item, without waiting; false when the queue is empty.
bool rdp_work_take(RdpWorkItem& out);
// The RDP thread's take: waits for an item; command lists that stand right behind a command list
// come with it, their records appended in queue order, up to and with one that ends a frame (not
// while the buffer gate is on, which holds lists one by one), so that lists queued together cost one wake-up and one pass.
void rdp_work_wait_take(RdpWorkItem& out);
// A list that holds no SYNC_FULL wakes the RDP thread only once this many words wait unannounced:
// the frame's end, a scan-out or a capture wakes it at once.
constexpr size_t kQuietListWords = 8192;
// The producers' decision, under rdp_mutex: whether queuing `item` wakes the RDP thread.
// `quiet_words` counts the words of the lists queued since it was last woken, `item`'s included;
// a wake-up clears it.
bool wakes_rdp_thread(const RdpWorkItem& item, size_t& quiet_words);
// A merged list stops growing past this many words.
constexpr size_t kMaxMergedListWords = 65536;

}  // namespace zrv::video
