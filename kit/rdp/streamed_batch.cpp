// A batch drawn by the pool while it is still being decoded. Decoding a long batch (the race-like
// frame's 1,500 triangles and their loads are one) took a fifth of the frame on one thread, and the
// pool waited for all of it before drawing anything; now the helpers start on the first primitives
// while the rest are decoded, and wake while there is still decoding to hide their waking behind.
//
// Each band of rows has a cursor, the next primitive it has not yet looked at, and a claim: a thread
// claims a band, draws its published primitives from the cursor on, moves the cursor and lets the
// band go, so that one thread at a time draws a band and always its next primitives. A thread that
// finds no band with work watches for the next primitive a while, then sleeps until one comes (the
// decoder may wait a long time for the game's next commands).
#include <emmintrin.h>

#include <chrono>

#include "kit/rdp/pipeline.h"
#include "kit/rdp/thread_sync.h"

namespace rdp {
namespace {

// How long a thread with nothing to draw watches for the next primitive before it sleeps: far longer
// than the decoder takes for any one command, far shorter than the game takes between its lists.
constexpr auto kStreamSpin = std::chrono::microseconds(100);

}  // namespace

struct BatchStream::Shared {
    // Each band's cursor and claim, on a cache line of its own.
    struct alignas(64) BandCursor {
        std::atomic<uint32_t> next{0};
        std::atomic<bool> claimed{false};
    };
    std::vector<BandCursor> cursors;
    // Every thread watches the count while the decoder writes it: alone on its line, so that
    // nothing else the decoder or the threads write takes the line from them.
    alignas(64) std::atomic<uint32_t> published{0};
    alignas(64) std::atomic<bool> closed{false};
    // Threads asleep waiting for a primitive, and what they sleep on.
    std::atomic<unsigned> sleepers{0};
    Mutex mutex;
    CondVar more;
};

BatchStream::BatchStream() : shared_(std::make_unique<Shared>()) {
    job_ = [this](unsigned job) { work((job + 1) * bands_ / pool_->size()); };
}

BatchStream::~BatchStream() = default;

void BatchStream::start(TilePool& pool, const RdramView& mem, const Primitive* primitives, const RenderState* states) {
    pool_ = &pool;
    mem_ = mem;
    primitives_ = primitives;
    states_ = states;
    // As the batch drawn whole deals its bands: more bands than threads, so that a thread the system
    // holds up leaves its share to the others.
    bands_ = pool.size() * 4;
    if (shared_->cursors.size() != bands_) shared_->cursors = std::vector<Shared::BandCursor>(bands_);
    for (Shared::BandCursor& c : shared_->cursors) c.next.store(0, std::memory_order_relaxed);
    shared_->published.store(0, std::memory_order_relaxed);
    shared_->closed.store(false, std::memory_order_relaxed);
    lines_.clear();
    lines_.first_line.reserve(kMaxBatchPrimitives);
    lines_.last_line.reserve(kMaxBatchPrimitives);
    // The caller decodes: the helpers draw.
    pool.start(job_, pool.size() - 1);
}

void BatchStream::publish(uint32_t count) {
    if (count <= published()) return;
    for (uint32_t i = published(); i < count; ++i) lines_.add_lines(primitives_[i], states_[primitives_[i].state], 1);
    // Sequentially consistent with the sleepers' count, so that either a sleeper sees the primitive
    // or this sees the sleeper.
    shared_->published.store(count);
    if (shared_->sleepers.load() != 0) {
        std::lock_guard lock(shared_->mutex);
        shared_->more.notify_all();
    }
}

void BatchStream::finish(uint32_t count) {
    publish(count);
    shared_->closed.store(true);
    if (shared_->sleepers.load() != 0) {
        std::lock_guard lock(shared_->mutex);
        shared_->more.notify_all();
    }
    work(0);
    pool_->finish();
    pool_ = nullptr;
}

void BatchStream::wait_for_more(uint32_t seen) {
    Shared& s = *shared_;
    auto more = [&] { return s.published.load() != seen || s.closed.load(); };
    // Closed, only bands other threads still draw are left: they end soon.
    if (s.closed.load(std::memory_order_acquire)) {
        _mm_pause();
        return;
    }
    const auto end = std::chrono::steady_clock::now() + kStreamSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (more()) return;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() >= end) break;
    }
    std::unique_lock lock(s.mutex);
    s.sleepers.fetch_add(1);
    s.more.wait(lock, more);
    s.sleepers.fetch_sub(1);
}

void BatchStream::work(unsigned first_band) {
    Shared& s = *shared_;
    for (;;) {
        // Closed first: once it is, the count read after it is the last.
        const bool closed = s.closed.load(std::memory_order_acquire);
        const uint32_t published = s.published.load(std::memory_order_acquire);
        bool left = false, drew = false;
        for (unsigned k = 0; k < bands_; ++k) {
            const unsigned b = (first_band + k) % bands_;
            Shared::BandCursor& c = s.cursors[b];
            if (c.next.load(std::memory_order_acquire) >= published) continue;
            left = true;
            if (c.claimed.load(std::memory_order_relaxed) || c.claimed.exchange(true, std::memory_order_acquire)) continue;
            uint32_t next = c.next.load(std::memory_order_relaxed);
            const Band band{b, bands_};
            for (; next < published; ++next)
                if (lines_.reaches(next, b, bands_)) {
                    const Primitive& p = primitives_[next];
                    draw_primitive(mem_, states_[p.state], p, band);
                }
            c.next.store(next, std::memory_order_release);
            c.claimed.store(false, std::memory_order_release);
            drew = true;
        }
        if (closed && !left) return;
        if (!drew) wait_for_more(published);
    }
}

}  // namespace rdp
