// The tile pool: helper threads that wait for a job list and take jobs from it until none is left.
// The caller's thread takes jobs too, so a pool of one thread has no helpers at all. The caller waits
// for the jobs to be done, not for every helper to wake: on a busy machine a helper may wake long
// after the others have drawn everything. A job is claimed with a ticket holding the run's
// generation, so a helper that wakes late can never run a job of a list already finished.
//
// Waking a sleeping thread costs more than a small batch takes to draw (a system call; the lock and
// condition variable are thread_sync.h's, since the Windows build's standard ones cost a round trip
// to the Wine server each), and batches often follow one another closely: so while runs come close
// together a helper watches for the next list for a short while before it sleeps, the caller wakes
// only helpers that sleep, and it watches for the last job's end for a while before it sleeps
// itself. A helper that watched the list come takes its jobs without the lock. When the runs come
// further apart than the watch, helpers sleep at once: watching would only take the time from other
// work on the machine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "kit/rdp/pipeline.h"
#include "kit/rdp/spin_wait.h"
#include "kit/rdp/thread_sync.h"

namespace rdp {
namespace {

// A ticket: the run's generation, its job count and the next job to claim, in one word, so that a
// helper reads the three as one (a run holds at most kMaxRunJobs jobs; run() splits longer lists).
constexpr unsigned kMaxRunJobs = 0xFFFF;
constexpr uint64_t ticket_of(uint32_t generation, unsigned count) { return uint64_t{generation} << 32 | uint64_t{count} << 16; }
constexpr uint32_t generation_of(uint64_t ticket) { return static_cast<uint32_t>(ticket >> 32); }
constexpr unsigned count_of(uint64_t ticket) { return static_cast<unsigned>(ticket >> 16) & kMaxRunJobs; }
constexpr unsigned next_of(uint64_t ticket) { return static_cast<unsigned>(ticket) & kMaxRunJobs; }

}  // namespace

struct TilePool::Shared {
    Mutex run_mutex;  // one run at a time: the worker's batches and a scan-out may both ask
    // Guards sleeping, caller_sleeping and the posting of a run, so that no wake-up is missed. A
    // helper that watched the run come takes its jobs without it.
    Mutex mutex;
    CondVar start_cv, done_cv;
    std::atomic<const std::function<void(unsigned)>*> job{nullptr};
    std::atomic<uint64_t> ticket{0};
    std::atomic<unsigned> jobs_done{0};
    std::atomic<uint32_t> generation{0};  // written under the mutex
    unsigned sleeping = 0;                // helpers waiting on start_cv, under the mutex
    bool caller_sleeping = false;         // under the mutex
    std::atomic<bool> stopping{false};    // written under the mutex
    // Whether the last run began within a watch of the one before it ended.
    std::atomic<bool> runs_close{false};
    std::atomic<bool> follow_up{false};  // asked for the next run by expect_follow_up()
    std::chrono::steady_clock::time_point last_end{};  // of the last run, the callers' (under run_mutex)
    std::vector<std::thread> helpers;

    void take_jobs(uint32_t gen) {
        uint64_t t = ticket.load(std::memory_order_acquire);
        // Read after a ticket of this run, the job is this run's: the next run is posted only once
        // every job of this one is claimed, and then no claim below succeeds.
        const std::function<void(unsigned)>* const fn = job.load(std::memory_order_acquire);
        for (;;) {
            if (generation_of(t) != gen || next_of(t) >= count_of(t)) return;
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
            (*fn)(next_of(t));
            if (jobs_done.fetch_add(1, std::memory_order_acq_rel) + 1 == count_of(t)) {
                std::lock_guard lock(mutex);
                if (caller_sleeping) done_cv.notify_one();
            }
            t = ticket.load(std::memory_order_acquire);
        }
    }

    void helper_loop() {
        uint32_t seen = 0;
        auto posted = [&] {
            return generation.load(std::memory_order_acquire) != seen || stopping.load(std::memory_order_acquire);
        };
        for (;;) {
            if (runs_close.load(std::memory_order_relaxed)) spin_until(posted);
            if (!posted()) {
                std::unique_lock lock(mutex);
                ++sleeping;
                start_cv.wait(lock, posted);
                --sleeping;
            }
            if (stopping.load(std::memory_order_acquire)) return;
            seen = generation.load(std::memory_order_acquire);
            take_jobs(seen);
        }
    }

    // Posts a run and wakes the helpers it needs; `caller_takes` whether the caller takes a job
    // itself now (a run of few jobs then wakes fewer helpers). The caller holds run_mutex.
    uint32_t post(const std::function<void(unsigned)>& fn, unsigned count, bool caller_takes) {
        const bool close = std::chrono::steady_clock::now() - last_end < kSpinWatch;
        runs_close.store(close || follow_up.exchange(false, std::memory_order_relaxed), std::memory_order_relaxed);
        uint32_t gen;
        unsigned wake;
        {
            std::lock_guard lock(mutex);
            gen = generation.load(std::memory_order_relaxed) + 1;
            if (gen == 0) gen = 1;  // 0 is the helpers' "seen nothing yet"
            job.store(&fn, std::memory_order_relaxed);
            jobs_done.store(0, std::memory_order_relaxed);
            ticket.store(ticket_of(gen, count), std::memory_order_release);
            generation.store(gen, std::memory_order_release);
            wake = std::min(sleeping, caller_takes ? count - 1 : count);
        }
        for (unsigned k = 0; k < wake; ++k) start_cv.notify_one();
        return gen;
    }

    // Takes the run's jobs left and waits for the others' to end.
    void complete(uint32_t gen, unsigned count) {
        take_jobs(gen);
        auto done = [&] { return jobs_done.load(std::memory_order_acquire) == count; };
        if (!spin_until(done)) {
            std::unique_lock lock(mutex);
            caller_sleeping = true;
            done_cv.wait(lock, done);
            caller_sleeping = false;
        }
        last_end = std::chrono::steady_clock::now();
    }

    void run(const std::function<void(unsigned)>& fn, unsigned count) {
        std::lock_guard run_lock(run_mutex);
        complete(post(fn, count, true), count);
    }

    // A run started and not yet finished: its generation and job count.
    uint32_t started_gen = 0;
    unsigned started_count = 0;
};

TilePool::TilePool(unsigned threads) : count_(threads == 0 ? 1 : threads), shared_(std::make_unique<Shared>()) {
    for (unsigned i = 1; i < count_; ++i) shared_->helpers.emplace_back([s = shared_.get()] { s->helper_loop(); });
}

TilePool::~TilePool() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping.store(true, std::memory_order_release);
    }
    shared_->start_cv.notify_all();
    for (auto& t : shared_->helpers) t.join();
}

void TilePool::run(const std::function<void(unsigned)>& job, unsigned count) {
    if (count_ == 1) {
        for (unsigned i = 0; i < count; ++i) job(i);
        return;
    }
    if (count <= kMaxRunJobs) {
        if (count > 0) shared_->run(job, count);
        return;
    }
    for (unsigned first = 0; first < count; first += kMaxRunJobs) {
        const std::function<void(unsigned)> part = [&](unsigned i) { job(first + i); };
        shared_->run(part, std::min(count - first, kMaxRunJobs));
    }
}

void TilePool::start(const std::function<void(unsigned)>& job, unsigned count) {
    if (count_ == 1 || count == 0) {
        started_ = count_ == 1 ? &job : nullptr;
        started_count_ = count;
        return;
    }
    count = std::min(count, kMaxRunJobs);
    shared_->run_mutex.lock();
    shared_->started_gen = shared_->post(job, count, false);
    shared_->started_count = count;
    started_count_ = count;
    started_ = nullptr;
}

void TilePool::expect_follow_up() { shared_->follow_up.store(true, std::memory_order_relaxed); }

void TilePool::finish() {
    if (started_) {  // one thread: the jobs run now, in order
        for (unsigned i = 0; i < started_count_; ++i) (*started_)(i);
        started_ = nullptr;
        return;
    }
    if (started_count_ == 0) return;
    shared_->complete(shared_->started_gen, shared_->started_count);
    started_count_ = 0;
    shared_->run_mutex.unlock();
}

}  // namespace rdp
