// The producers' side of the RDP back end: every request becomes one work item at the back of the
// queue, in the order the requests were made.
#include "video/rdp_work_queue.h"

#include <algorithm>
#include <utility>

#include "video/clock_us.h"
#include "video/rdp_glue.h"
#include "video/vi_barrier.h"

namespace zrv::video {

std::mutex& rdp_mutex = *new std::mutex;
std::condition_variable& rdp_work_cv = *new std::condition_variable;
std::deque<RdpWorkItem>& rdp_work_queue = *new std::deque<RdpWorkItem>;
std::deque<uint32_t>& origin_history = *new std::deque<uint32_t>;
std::atomic<bool> rdp_ready{false};
std::atomic<bool> buffer_gate_on{false};
FrameCallback frame_callback = nullptr;
NoFrameCallback no_frame_callback = nullptr;
CaptureSettings capture_settings;
std::atomic<bool> capture_armed{false};

namespace {
void push_work(RdpWorkItem&& item) {
    {
        std::lock_guard<std::mutex> lock(rdp_mutex);
        rdp_work_queue.push_back(std::move(item));
    }
    rdp_work_cv.notify_one();
}
}  // namespace

bool rdp_vk_ready() { return rdp_ready.load(); }

void rdp_vk_submit_commands(const uint32_t* words, size_t count) {
    if (count == 0 || !rdp_vk_ready()) return;
    vi_barrier_wait();
    RdpWorkItem item;
    item.kind = kWorkCommandList;
    item.words.assign(words, words + count);
    push_work(std::move(item));
}

void rdp_vk_queue_scanout(const n64os::ViRegisterSnapshot& snapshot) {
    if (!rdp_vk_ready()) return;
    RdpWorkItem item;
    item.kind = kWorkScanout;
    item.vi_regs = snapshot;
    item.vi_time_us = static_cast<uint64_t>(clock_us());
    push_work(std::move(item));
}

void rdp_vk_queue_capture(const std::string& utf8_file, int32_t address, int32_t width, int32_t height, int32_t bits) {
    if (!rdp_vk_ready()) return;
    RdpWorkItem item;
    item.kind = kWorkCapture;
    item.file_name = utf8_file;
    item.capture_address = address;
    item.capture_width = width;
    item.capture_height = height;
    item.capture_bits = bits;
    push_work(std::move(item));
}

void rdp_vk_note_origin(uint32_t origin) {
    if (!buffer_gate_on.load() || !rdp_vk_ready()) return;
    const uint32_t o = origin & 0xFFFFFF;
    std::lock_guard<std::mutex> lock(rdp_mutex);
    if (std::find(origin_history.begin(), origin_history.end(), o) == origin_history.end()) origin_history.push_back(o);
    while (origin_history.size() > kOriginHistorySize) origin_history.pop_front();
}

void rdp_vk_set_frame_callback(FrameCallback callback) { frame_callback = callback; }
void rdp_vk_set_no_frame_callback(NoFrameCallback callback) { no_frame_callback = callback; }

void rdp_vk_set_capture(const std::string& utf8_file, double at) {
    capture_settings.name = utf8_file;
    capture_settings.time = at;
    capture_armed.store(true);
}

void rdp_vk_set_capture_series(int32_t count, double interval) {
    capture_settings.remaining = count;
    capture_settings.interval = interval;
}

// A retrace's scan-out taken while a newer retrace's waits in the queue would show a picture that
// the newer one replaces at once. When the RDP thread falls behind the retraces (a slow scan-out on a
// busy machine) such retraces are passed over, so that the command lists between them do not wait
// behind an ever longer row of scan-outs, and with them the game for its frames' ends.
void rdp_work_take_locked(RdpWorkItem& out) {
    out = std::move(rdp_work_queue.front());
    rdp_work_queue.pop_front();
    out.superseded = out.kind == kWorkScanout &&
                     std::any_of(rdp_work_queue.begin(), rdp_work_queue.end(),
                                 [](const RdpWorkItem& later) { return later.kind == kWorkScanout; });
}

bool rdp_work_take(RdpWorkItem& out) {
    std::lock_guard<std::mutex> lock(rdp_mutex);
    if (rdp_work_queue.empty()) return false;
    rdp_work_take_locked(out);
    return true;
}

}  // namespace zrv::video
