// The tile pool: helper threads that wait for a job list and take jobs from it until none is left.
// The caller's thread takes jobs too, so a pool of one thread has no helpers at all. The caller waits
// for the jobs to be done, not for every helper to wake: on a busy machine a helper may wake long
// after the others have drawn everything. A job is claimed with a ticket holding the run's
// generation, so a helper that wakes late can never run a job of a list already finished.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/rdp/pipeline.h"

namespace rdp {

struct TilePool::Shared {
    std::mutex mutex;
    std::condition_variable start_cv, done_cv;
    const std::function<void(unsigned)>* job = nullptr;
    unsigned job_count = 0;
    std::atomic<uint64_t> ticket{0};  // generation << 32 | the next job
    std::atomic<unsigned> jobs_done{0};
    uint32_t generation = 0;
    bool stopping = false;
    std::vector<std::thread> helpers;

    void take_jobs(const std::function<void(unsigned)>* fn, unsigned count, uint32_t gen) {
        uint64_t t = ticket.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<uint32_t>(t >> 32) != gen || static_cast<uint32_t>(t) >= count) return;
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
            (*fn)(static_cast<uint32_t>(t));
            if (jobs_done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                std::lock_guard lock(mutex);
                done_cv.notify_one();
            }
            t = ticket.load(std::memory_order_acquire);
        }
    }
};

TilePool::TilePool(unsigned threads) : count_(threads == 0 ? 1 : threads), shared_(std::make_unique<Shared>()) {
    for (unsigned i = 1; i < count_; ++i) {
        shared_->helpers.emplace_back([s = shared_.get()] {
            uint32_t seen = 0;
            for (;;) {
                const std::function<void(unsigned)>* job;
                unsigned count;
                {
                    std::unique_lock lock(s->mutex);
                    s->start_cv.wait(lock, [&] { return s->stopping || s->generation != seen; });
                    if (s->stopping) return;
                    seen = s->generation;
                    job = s->job;
                    count = s->job_count;
                }
                s->take_jobs(job, count, seen);
            }
        });
    }
}

TilePool::~TilePool() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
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
    uint32_t gen;
    {
        std::lock_guard lock(s.mutex);
        s.job = &job;
        s.job_count = count;
        gen = ++s.generation;
        if (gen == 0) gen = ++s.generation;  // 0 is the helpers' "seen nothing yet"
        s.jobs_done.store(0, std::memory_order_relaxed);
        s.ticket.store(uint64_t{gen} << 32, std::memory_order_release);
    }
    s.start_cv.notify_all();
    s.take_jobs(&job, count, gen);
    std::unique_lock lock(s.mutex);
    s.done_cv.wait(lock, [&] { return s.jobs_done.load(std::memory_order_acquire) == count; });
}

}  // namespace rdp
