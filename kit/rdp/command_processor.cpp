// The command processor: the caller queues commands on a ring; one worker thread decodes them and
// draws through the tile pool; timeline points mark how far the worker has come.
#include <algorithm>

#include "kit/rdp/pipeline.h"
#include "kit/rdp/spin_wait.h"

namespace rdp {
namespace {

// A ring record is a header word (the command's word count) and the words; a timeline point is
// this header and the point's value in two words.
constexpr uint32_t kTimelineMarker = 0xFFFFFFFFu;

std::atomic<void (*)()> worker_start_hook{nullptr};

// (Asked once: every wait for a timeline point asks it too, see pool_leaves_core_free.)
unsigned default_thread_count() {
    static const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    return n;
}
// Whether a pool of this size leaves one of the machine's cores free.
bool pool_leaves_core_free(const TilePool& pool) { return pool.size() < default_thread_count(); }

// The worker is woken for queued commands once they fill this many words (or at a timeline point or a
// frame's start, which want everything drawn): woken for each command as it came, it took the ring's
// lock and slept again once a command, and the caller's lock waited on it. Nothing waits for
// commands that no timeline point follows, so holding them back changes nothing but when they are
// decoded. Measured (bench_rdp_kit, best of 20, three runs each way, load about 5): the menu frame
// on the pool of 8 took 1.35-1.37 ms against 1.50-1.60 woken per command, the race-like frame
// 1.49-1.51 against 1.51-1.72; 1,024 words are a few dozen commands.
constexpr size_t kWorkerWakeWords = 1024;

constexpr uint32_t kUpscalingFlags = kUpscaling2x | kUpscaling4x | kUpscaling8x;

unsigned scale_of(uint32_t flags) {
    if (flags & kUpscaling8x) return 8;
    if (flags & kUpscaling4x) return 4;
    if (flags & kUpscaling2x) return 2;
    return 1;
}

uint32_t upscaling_flag(unsigned scale) {
    if (scale >= 8) return kUpscaling8x;
    if (scale >= 4) return kUpscaling4x;
    if (scale >= 2) return kUpscaling2x;
    return 0;
}

// Whether this thread's last wait for the worker that had to sleep ended within a watch. A thread
// waiting for small drawings one after another watches for the next; one waiting for whole frames
// sleeps at once, rather than take a watch's time from the threads drawing its frame.
thread_local bool waits_short = true;

// Waits until `done`, which its writer raises under `mutex` and then notifies `cv`, reaches `value`.
// A drawing watched for is seen as soon as it is done, and the worker finds nobody asleep to wake;
// only while the drawing leaves a core free (`core_free`): else the watch takes the core of a
// thread drawing what it waits for.
void wait_until_done(Mutex& mutex, CondVar& cv, const std::atomic<uint64_t>& done, uint64_t value, bool core_free) {
    auto reached = [&] { return done.load(std::memory_order_acquire) >= value; };
    if (reached() || (core_free && waits_short && spin_until(reached))) return;
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, reached);
    }
    waits_short = std::chrono::steady_clock::now() - start < kSpinWatch;
}

}  // namespace

CommandProcessor::CommandProcessor(void* rdram, size_t rdram_offset, size_t rdram_size, size_t hidden_rdram_size,
                                   uint32_t flags, unsigned tile_threads)
    : rdram_(static_cast<uint8_t*>(rdram) + rdram_offset),
      rdram_size_(std::min<size_t>(rdram_size, 0xFFFFFFFFu)),
      hidden_(hidden_rdram_size, 0),
      flags_(flags) {
    pool_ = std::make_unique<TilePool>(tile_threads == 0 ? default_thread_count() : tile_threads);
    if (scale_of(flags) > 1)
        upscaler_ = std::make_unique<Upscaler>(view(), pool_.get(), scale_of(flags), flags & kSuperSampledReadBack);
    renderer_ = std::make_unique<Renderer>(view(), pool_.get(), upscaler_.get());
    worker_ = std::thread([this] { worker_loop(); });
}

CommandProcessor::~CommandProcessor() {
    {
        std::lock_guard lock(ring_mutex_);
        stopping_ = true;
    }
    ring_cv_.notify_one();
    worker_.join();
}

unsigned CommandProcessor::tile_threads() const { return pool_->size(); }

RdramView CommandProcessor::view() {
    RdramView v;
    v.base = rdram_;
    v.size = static_cast<uint32_t>(rdram_size_);
    v.hidden = hidden_.data();
    v.hidden_size = static_cast<uint32_t>(std::min<size_t>(hidden_.size(), 0xFFFFFFFFu));
    return v;
}

unsigned CommandProcessor::upscale() const { return upscaler_ ? upscaler_->scale() : 1; }

void CommandProcessor::set_upscaled_memory_limit(size_t bytes) {
    upscaled_memory_limit_ = bytes;
    if (upscaler_) upscaler_->set_memory_limit(bytes);
}

void CommandProcessor::set_full_scale_width(uint32_t console_pixels) {
    if (console_pixels == full_scale_width_) return;
    full_scale_width_ = console_pixels;
    // A new upscaler at the same scale takes the bound: the images made under the old one are dropped.
    // One that gave up for want of memory stays given up; the next scale set takes the bound.
    if (upscaler_ && upscaler_->active()) set_upscale(scale_of(flags_));
}

void CommandProcessor::set_upscale(unsigned scale) {
    const uint32_t flag = upscaling_flag(scale);
    // Once everything queued is drawn, upscaled pass included, the worker touches neither the renderer
    // nor the upscaler until this thread queues again: both may change here.
    wait_for_upscaled(signal_timeline());
    renderer_->set_upscaler(nullptr);
    upscaler_.reset();
    if (flag != 0) {
        upscaler_ = std::make_unique<Upscaler>(view(), pool_.get(), scale_of(flag), flags_ & kSuperSampledReadBack,
                                               full_scale_width_);
        if (upscaled_memory_limit_ != 0) upscaler_->set_memory_limit(upscaled_memory_limit_);
    }
    renderer_->set_upscaler(upscaler_.get());
    flags_ = (flags_ & ~kUpscalingFlags) | flag;
}

bool CommandProcessor::upscaled_image(uint32_t address, UpscaledImage& image) {
    wait_for_upscaled(signal_timeline());
    if (!upscaler_ || !upscaler_->active()) return false;
    for (Surface* s : upscaler_->surfaces()) {
        if (s->addr != (address & 0xFFFFFFu)) continue;
        image.width = s->width * s->scale;
        image.height = s->rows * s->scale;
        image.bits = s->size == kSize32 ? 32 : 16;
        image.bytes = s->bytes;
        image.hidden = s->hidden;
        return true;
    }
    return false;
}

void CommandProcessor::wait_for_upscaled(uint64_t value) {
    {
        std::lock_guard lock(ring_mutex_);
        value = std::min(value, timeline_signalled_);
    }
    wait_until_done(timeline_mutex_, timeline_cv_, upscaled_done_, value, pool_leaves_core_free(*pool_));
}

void CommandProcessor::enqueue_command(unsigned num_words, const uint32_t* words) {
    if (num_words == 0 || num_words == kTimelineMarker || !words) return;
    bool wake;
    {
        std::lock_guard lock(ring_mutex_);
        ring_.push_back(num_words);
        ring_.insert(ring_.end(), words, words + num_words);
        wake = worker_sleeping_ && ring_.size() >= kWorkerWakeWords;
        if (wake) worker_sleeping_ = false;
    }
    if (wake) ring_cv_.notify_one();
}

uint64_t CommandProcessor::signal_timeline() {
    uint64_t value;
    bool wake;
    {
        std::lock_guard lock(ring_mutex_);
        value = ++timeline_signalled_;
        ring_.push_back(kTimelineMarker);
        ring_.push_back(static_cast<uint32_t>(value >> 32));
        ring_.push_back(static_cast<uint32_t>(value));
        drain_ = true;
        wake = worker_sleeping_;
        worker_sleeping_ = false;
    }
    if (wake) ring_cv_.notify_one();
    return value;
}

void CommandProcessor::wait_for_timeline(uint64_t value) {
    {
        // A point never signalled would never come: wait for the last one instead.
        std::lock_guard lock(ring_mutex_);
        value = std::min(value, timeline_signalled_);
    }
    wait_until_done(timeline_mutex_, timeline_cv_, timeline_done_, value, pool_leaves_core_free(*pool_));
}

void CommandProcessor::set_vi_register(unsigned index, uint32_t value) {
    if (index < kViRegisterCount) vi_regs_[index] = value;
}

const std::vector<RGBA>& CommandProcessor::scan_out_picture(unsigned& width, unsigned& height,
                                                           const ScanoutOptions& options) {
    // The upscaled pass of everything queued before is in the picture.
    wait_for_upscaled(signal_timeline());
    Upscaler* upscaler = upscaler_ && upscaler_->active() ? upscaler_.get() : nullptr;
    if (scan_out(view(), vi_regs_, options, last_picture_, width, height, &last_picture_, upscaler, pool_.get())) {
        last_width_ = width;
        last_height_ = height;
    } else if (options.persist_frame_on_invalid_input && last_width_ != 0) {
        width = last_width_;
        height = last_height_;
    }
    return last_picture_;
}

void CommandProcessor::scanout_sync(std::vector<RGBA>& pixels, unsigned& width, unsigned& height,
                                    const ScanoutOptions& options) {
    scan_out_into(
        [&](size_t count) {
            pixels.resize(count);
            return pixels.data();
        },
        width, height, options);
    pixels.resize(size_t{width} * height);
}

void CommandProcessor::scan_out_into(const std::function<RGBA*(size_t)>& room, unsigned& width, unsigned& height,
                                     const ScanoutOptions& options) {
    // The upscaled pass of everything queued before is in the picture.
    wait_for_upscaled(signal_timeline());
    Upscaler* upscaler = upscaler_ && upscaler_->active() ? upscaler_.get() : nullptr;
    if (scan_out(view(), vi_regs_, options, last_picture_, width, height, &last_picture_, upscaler, pool_.get(), &room)) {
        last_width_ = width;
        last_height_ = height;
        return;
    }
    if (!options.persist_frame_on_invalid_input || last_width_ == 0) return;
    width = last_width_;
    height = last_height_;
    const size_t count = size_t{width} * height;
    std::copy_n(last_picture_.data(), count, room(count));
}

void CommandProcessor::begin_frame_context() {
    {
        std::lock_guard lock(ring_mutex_);
        drain_ = true;
    }
    ring_cv_.notify_one();
}

void CommandProcessor::set_point_textures(bool on) { renderer_->set_point_textures(on); }

void set_worker_start_hook(void (*hook)()) { worker_start_hook.store(hook); }

void CommandProcessor::worker_loop() {
    if (void (*hook)() = worker_start_hook.load()) hook();
    std::vector<uint32_t> words;
    // `value` drawn (and upscaled, if `upscaled_too`), and its waiters woken.
    auto publish_done = [this](uint64_t value, bool upscaled_too) {
        {
            std::lock_guard lock(timeline_mutex_);
            timeline_done_.store(value, std::memory_order_release);
            if (upscaled_too) upscaled_done_.store(value, std::memory_order_release);
        }
        timeline_cv_.notify_all();
    };
    for (;;) {
        {
            std::unique_lock lock(ring_mutex_);
            while (!stopping_ && !drain_ && ring_.size() < kWorkerWakeWords) {
                worker_sleeping_ = true;
                ring_cv_.wait(lock);
                worker_sleeping_ = false;
            }
            if (ring_.empty()) {
                if (stopping_) return;  // with nothing left to draw
                drain_ = false;
                continue;
            }
            drain_ = false;
            words.swap(ring_);
        }
        for (size_t i = 0; i < words.size();) {
            uint32_t header = words[i++];
            if (header == kTimelineMarker) {
                uint64_t value = (uint64_t{words[i]} << 32) | words[i + 1];
                i += 2;
                renderer_->flush();
                // Only now the upscaled pass: the game's frame does not wait for it. Without one the
                // point is reached on both timelines at once, and a waiter woken once.
                publish_done(value, !upscaler_);
                if (upscaler_) {
                    upscaler_->run_pending();
                    publish_done(value, true);
                }
            } else {
                renderer_->command(&words[i], header);
                i += header;
            }
        }
        words.clear();
    }
}

}  // namespace rdp
