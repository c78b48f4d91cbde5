// The tile pool: helper threads that wait for a job list and take jobs from it until none is left.
// The caller's thread takes jobs too, so a pool of one thread has no helpers at all. The caller waits
// for the jobs to be done, not for every helper to wake: on a busy machine a helper may wake long
// after the others have drawn everything. A job is claimed with a ticket holding the run's
// generation, so a helper that wakes late can never run a job of a list already finished.
//
// Waking a sleeping thread costs more than a small batch takes to draw (a system call, and under
// Wine a round trip to its server), and batches often follow one another closely: so while runs
// come close together a helper watches for the next list for a short while before it sleeps, the
// caller wakes only helpers that sleep, and it watches for the last job's end for a while before it
// sleeps itself. When the runs come further apart than the watch, helpers sleep at once: watching
// would only take the time from other work on the machine.
#include <emmintrin.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

// How long a thread watches before it sleeps.
constexpr auto kPoolSpin = std::chrono::microseconds(200);

// Spins until `ready` holds or the watch is over; whether it holds.
template <class Ready>
bool spin_until(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + kPoolSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() >= end) return ready();
    }
}

}  // namespace

struct TilePool::Shared {
    std::mutex run_mutex;  // one run at a time: the worker's batches and a scan-out may both ask
    std::mutex mutex;
    std::condition_variable start_cv, done_cv;
    const std::function<void(unsigned)>* job = nullptr;
    unsigned job_count = 0;
    std::atomic<uint64_t> ticket{0};  // generation << 32 | the next job
    std::atomic<unsigned> jobs_done{0};
    std::atomic<uint32_t> generation{0};  // written under the mutex
    unsigned sleeping = 0;                // helpers waiting on start_cv, under the mutex
    bool caller_sleeping = false;         // under the mutex
    bool stopping = false;
    std::atomic<bool> stopping_flag{false};
    // Whether the last run began within a watch of the one before it ended.
    std::atomic<bool> runs_close{false};
    std::chrono::steady_clock::time_point last_end{};  // of the last run, the callers' (under run_mutex)
    std::vector<std::thread> helpers;

    void take_jobs(const std::function<void(unsigned)>* fn, unsigned count, uint32_t gen) {
        uint64_t t = ticket.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<uint32_t>(t >> 32) != gen || static_cast<uint32_t>(t) >= count) return;
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
            (*fn)(static_cast<uint32_t>(t));
            if (jobs_done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                std::lock_guard lock(mutex);
                if (caller_sleeping) done_cv.notify_one();
            }
            t = ticket.load(std::memory_order_acquire);
        }
    }

    void helper_loop() {
        uint32_t seen = 0;
        for (;;) {
            if (runs_close.load(std::memory_order_relaxed))
                spin_until([&] {
                    return generation.load(std::memory_order_acquire) != seen || stopping_flag.load(std::memory_order_relaxed);
                });
            const std::function<void(unsigned)>* fn;
            unsigned count;
            {
                std::unique_lock lock(mutex);
                if (!stopping && generation.load(std::memory_order_relaxed) == seen) {
                    ++sleeping;
                    start_cv.wait(lock, [&] { return stopping || generation.load(std::memory_order_relaxed) != seen; });
                    --sleeping;
                }
                if (stopping) return;
                seen = generation.load(std::memory_order_relaxed);
                fn = job;
                count = job_count;
            }
            take_jobs(fn, count, seen);
        }
    }
};

TilePool::TilePool(unsigned threads) : count_(threads == 0 ? 1 : threads), shared_(std::make_unique<Shared>()) {
    for (unsigned i = 1; i < count_; ++i) shared_->helpers.emplace_back([s = shared_.get()] { s->helper_loop(); });
}

TilePool::~TilePool() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->stopping_flag.store(true, std::memory_order_relaxed);
    }
    shared_->start_cv.notify_all();
    for (auto& t : shared_->helpers) t.join();
}

void TilePool::run(const std::function<void(unsigned)>& job, unsigned count) {
    Shared& s = *shared_;
    if (count_ == 1) {
        for (unsigned i = 0; i < count; ++i) job(i);
        return;
    }
    if (count == 0) return;
    std::lock_guard run_lock(s.run_mutex);
    s.runs_close.store(std::chrono::steady_clock::now() - s.last_end < kPoolSpin, std::memory_order_relaxed);
    uint32_t gen;
    bool wake;
    {
        std::lock_guard lock(s.mutex);
        s.job = &job;
        s.job_count = count;
        gen = s.generation.load(std::memory_order_relaxed) + 1;
        if (gen == 0) gen = 1;  // 0 is the helpers' "seen nothing yet"
        s.jobs_done.store(0, std::memory_order_relaxed);
        s.ticket.store(uint64_t{gen} << 32, std::memory_order_release);
        s.generation.store(gen, std::memory_order_release);
        wake = s.sleeping > 0;
    }
    if (wake) s.start_cv.notify_all();
    s.take_jobs(&job, count, gen);
    auto done = [&] { return s.jobs_done.load(std::memory_order_acquire) == count; };
    if (!spin_until(done)) {
        std::unique_lock lock(s.mutex);
        s.caller_sleeping = true;
        s.done_cv.wait(lock, done);
        s.caller_sleeping = false;
    }
    s.last_end = std::chrono::steady_clock::now();
}

}  // namespace rdp
