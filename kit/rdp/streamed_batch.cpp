// A batch drawn by the pool while it is still being decoded. Decoding a long batch (the race-like
// frame's 1,500 triangles and their loads are one) took a fifth of the frame on one thread, and the
// pool waited for all of it before drawing anything; now the helpers start on the first primitives
// while the rest are decoded, and wake while there is still decoding to hide their waking behind.
//
// Each band of rows has a cursor, the next primitive it has not yet looked at, and a claim: a thread
// claims a band, draws its published primitives from the cursor on, moves the cursor and lets the
// band go, so that one thread at a time draws a band and always its next primitives.
//
// Threads that find no band with work must not all watch for the next primitive: when decoding is
// the slower side (a long run of small rectangles, each with a load of its own, as a game's logo
// or menu is drawn) they would spend whole cores watching, cores the game's own threads need. So
// one of them at a time watches, a while, and then sleeps; the others sleep at once. The decoder
// wakes a sleeper when it publishes with nobody watching, and a thread that drew while more piled
// up behind it wakes more, the more the further behind: as many threads end up awake as the
// published work keeps busy. (The decoder may wait a long time for the game's next commands: the
// watcher too sleeps after its while.) Once the batch is closed, a thread that finds every band
// left claimed leaves: watching the claimants draw the last of it took most of the cores' time
// the watching cost, since the batch's end is where the bands' loads differ most.
#include <emmintrin.h>

#include <chrono>

#include "kit/rdp/pipeline.h"
#include "kit/rdp/thread_sync.h"

namespace rdp {
namespace {

// How long the watching thread watches for the next primitive before it sleeps: far longer than the
// decoder takes for any one command, far shorter than the game takes between its lists.
constexpr auto kStreamSpin = std::chrono::microseconds(100);

// A thread that finds, after drawing what was published, more primitives published meanwhile wakes
// another sleeper for every this many of them: the decoder is outrunning the threads awake, by as
// much as it handed over (it hands primitives over 8 at a time). Waking in proportion brings a batch
// that keeps every thread busy (the race-like frame's triangles) to them all within a few passes.
constexpr uint32_t kWakeBacklog = 8;

}  // namespace

struct BatchStream::Shared {
    // Each band's cursor and claim, on a cache line of its own.
    struct alignas(64) BandCursor {
        std::atomic<uint32_t> next{0};
        std::atomic<bool> claimed{false};
    };
    std::vector<BandCursor> cursors;
    // The watcher and every drawing thread read the count while the decoder writes it: alone on its
    // line, so that nothing else the decoder or the threads write takes the line from them.
    alignas(64) std::atomic<uint32_t> published{0};
    alignas(64) std::atomic<bool> closed{false};
    // Whether a thread watches for the next primitive; threads asleep waiting for one, and what
    // they sleep on.
    alignas(64) std::atomic<bool> watching{false};
    std::atomic<unsigned> sleepers{0};
    Mutex mutex;
    CondVar more;
};

BatchStream::BatchStream() : shared_(std::make_unique<Shared>()) {
    job_ = [this](unsigned job) { work((job + 1) * bands_ / pool_->size()); };
}

BatchStream::~BatchStream() = default;

void BatchStream::start(TilePool& pool, const RdramView& mem, const Primitive* primitives, const RenderState* states,
                        bool all_watch) {
    pool_ = &pool;
    all_watch_ = all_watch;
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
    wake_one_unless_watched();
}

// Sequentially consistent after the count's store: a watcher seen here sees the count before it
// gives up watching (it reads the count after letting go), and a sleeper not yet counted here
// reads the count after counting itself.
void BatchStream::wake_one_unless_watched() {
    Shared& s = *shared_;
    if (s.watching.load() || s.sleepers.load() == 0) return;
    std::lock_guard lock(s.mutex);
    s.more.notify_one();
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
    bool idle = false;
    if (all_watch_ || (!s.watching.load(std::memory_order_relaxed) && s.watching.compare_exchange_strong(idle, true))) {
        const auto end = std::chrono::steady_clock::now() + kStreamSpin;
        bool seen_more = false;
        while (!seen_more) {
            for (int i = 0; i < 64 && !(seen_more = more()); ++i) _mm_pause();
            if (!seen_more && std::chrono::steady_clock::now() >= end) break;
        }
        // Let go before the last look: a publisher that still saw this watching published before it.
        if (!all_watch_) s.watching.store(false);
        if (seen_more || more()) return;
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
        // Closed, and every band left is claimed: the threads drawing them go on to their ends (a
        // claimant always looks at its band again before it leaves), and watching them would only
        // take the cores from other work.
        if (closed && (!left || !drew)) return;
        if (!drew) {
            wait_for_more(published);
        } else if (!closed) {
            const uint32_t behind = s.published.load(std::memory_order_relaxed) - published;
            if (behind >= kWakeBacklog && s.sleepers.load(std::memory_order_relaxed) != 0) {
                std::lock_guard lock(s.mutex);
                for (uint32_t k = 0; k < behind / kWakeBacklog; ++k) s.more.notify_one();
            }
        }
    }
}

}  // namespace rdp
