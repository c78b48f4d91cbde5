// The producers' side of the RDP back end: every request becomes one work item at the back of the
// queue, in the order the requests were made; only a scan-out still waiting when the next retrace
// comes gives its place up to the newer one.
//
// Wake-ups: the microcode hands over a list at every flush, hundreds in a frame, each a few
// commands. Waking the RDP thread for each would cost more than performing it (under Wine a wake-up
// is a round trip to its server), so a list wakes it only when it ends a frame or when enough words
// wait; and the thread takes the lists that queued up meanwhile as one.
#include "video/rdp_work_queue.h"

#include <algorithm>
#include <utility>

#include "video/buffer_gate.h"
#include "video/clock_us.h"
#include "video/frame_capture.h"
#include "video/rdp_glue.h"
#include "video/vi_barrier.h"

namespace zrv::video {

std::mutex& rdp_mutex = *new std::mutex;
std::condition_variable& rdp_work_cv = *new std::condition_variable;
std::deque<RdpWorkItem>& rdp_work_queue = *new std::deque<RdpWorkItem>;
std::deque<uint32_t>& origin_history = *new std::deque<uint32_t>;
std::atomic<bool> rdp_ready{false};
std::atomic<uint64_t> merged_scanouts{0};
std::atomic<bool> buffer_gate_on{false};
FrameCallback frame_callback = nullptr;
NoFrameCallback no_frame_callback = nullptr;
CaptureSettings capture_settings;
std::atomic<bool> capture_armed{false};

namespace {
// With the gate on, a swapped buffer must be scanned out before it is drawn into again: the
// scan-out that shows it keeps its place.
bool shows_pending_origin(const RdpWorkItem& item) {
    if (!buffer_gate_on.load()) return false;
    return std::any_of(origin_history.begin(), origin_history.end(),
                       [&](uint32_t o) { return origin_shows(item.vi_regs.origin, o); });
}

// `rdp_mutex` held. A scan-out still waiting when the next retrace comes would only show a picture
// that the newer one replaces, and a slow scan-out would pile retraces up in front of the command
// lists (and so of the game's DP messages). The newer retrace takes over: the waiting item leaves
// the queue, and its retrace, with those it already stood for, goes through the no-frame path when
// the newer one is performed. The queue so holds at most one scan-out.
void merge_waiting_scanout(RdpWorkItem& newer) {
    const auto waiting = std::find_if(rdp_work_queue.rbegin(), rdp_work_queue.rend(),
                                      [](const RdpWorkItem& item) { return item.kind == kWorkScanout; });
    if (waiting == rdp_work_queue.rend() || shows_pending_origin(*waiting)) return;
    std::vector<uint64_t>& times = newer.merged_vi_times_us;
    times = std::move(waiting->merged_vi_times_us);
    times.push_back(waiting->vi_time_us);
    if (times.size() > kMaxMergedTimes) times.erase(times.begin(), times.end() - kMaxMergedTimes);
    rdp_work_queue.erase(std::next(waiting).base());
    merged_scanouts.fetch_add(1);
}

bool holds_sync_full(const std::vector<uint32_t>& words) {
    constexpr uint32_t kOpSyncFull = 0x29;  // local: rdp_thread.cpp shares this file's unity unit
    for (size_t i = 0; i < words.size();) {
        const uint32_t n = words[i];
        if (n > words.size() - i - 1) return false;
        if (n > 0 && ((words[i + 1] >> 24) & 0x3F) == kOpSyncFull) return true;
        i += 1 + n;
    }
    return false;
}

// Whether the records fill the list exactly: one whose last record claims more words than it holds
// is cut there, so nothing may be appended to it.
bool ends_on_record(const std::vector<uint32_t>& words) {
    size_t i = 0;
    while (i < words.size()) {
        const uint32_t n = words[i];
        if (n > words.size() - i - 1) return false;
        i += 1 + n;
    }
    return true;
}

size_t quiet_words = 0;  // words of lists queued since the RDP thread was last woken, under rdp_mutex

void push_work(RdpWorkItem&& item) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(rdp_mutex);
        if (item.kind == kWorkScanout) merge_waiting_scanout(item);
        wake = wakes_rdp_thread(item, quiet_words);
        rdp_work_queue.push_back(std::move(item));
    }
    if (wake) rdp_work_cv.notify_one();
}
}  // namespace

bool wakes_rdp_thread(const RdpWorkItem& item, size_t& quiet_words) {
    bool wake = true;
    if (item.kind == kWorkCommandList && !holds_sync_full(item.words)) {
        quiet_words += item.words.size();
        wake = quiet_words >= kQuietListWords;
    }
    if (wake) quiet_words = 0;
    return wake;
}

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
    empty_pictures_while_due = 0;
    capture_armed.store(true);
}

void rdp_vk_set_capture_series(int32_t count, double interval) {
    capture_settings.remaining = count;
    capture_settings.interval = interval;
}

bool rdp_work_take(RdpWorkItem& out) {
    std::lock_guard<std::mutex> lock(rdp_mutex);
    if (rdp_work_queue.empty()) return false;
    out = std::move(rdp_work_queue.front());
    rdp_work_queue.pop_front();
    return true;
}

void rdp_work_wait_take(RdpWorkItem& out) {
    std::unique_lock<std::mutex> lock(rdp_mutex);
    rdp_work_cv.wait(lock, [] { return !rdp_work_queue.empty(); });
    out = std::move(rdp_work_queue.front());
    rdp_work_queue.pop_front();
    if (out.kind != kWorkCommandList || buffer_gate_on.load()) return;
    // A frame's end closes the list: the next frame's clock starts when its own lists are taken.
    bool open = ends_on_record(out.words) && !holds_sync_full(out.words);
    while (open && !rdp_work_queue.empty() && rdp_work_queue.front().kind == kWorkCommandList &&
           out.words.size() + rdp_work_queue.front().words.size() <= kMaxMergedListWords) {
        const std::vector<uint32_t>& next = rdp_work_queue.front().words;
        open = ends_on_record(next) && !holds_sync_full(next);
        out.words.insert(out.words.end(), next.begin(), next.end());
        rdp_work_queue.pop_front();
    }
}

}  // namespace zrv::video
