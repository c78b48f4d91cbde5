// The tile pool: helper threads that wait for a job list, take jobs from it until none is left and
// report back. The caller's thread takes jobs too, so a pool of one thread has no helpers at all.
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
    std::atomic<unsigned> next_job{0};
    uint64_t generation = 0;
    unsigned busy_helpers = 0;
    bool stopping = false;
    std::vector<std::thread> helpers;

    void take_jobs(const std::function<void(unsigned)>& fn, unsigned count) {
        for (unsigned i; (i = next_job.fetch_add(1, std::memory_order_relaxed)) < count;) fn(i);
    }
};

TilePool::TilePool(unsigned threads) : count_(threads == 0 ? 1 : threads), shared_(std::make_unique<Shared>()) {
    for (unsigned i = 1; i < count_; ++i) {
        shared_->helpers.emplace_back([s = shared_.get()] {
            uint64_t seen = 0;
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
                s->take_jobs(*job, count);
                std::lock_guard lock(s->mutex);
                if (--s->busy_helpers == 0) s->done_cv.notify_one();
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
    {
        std::lock_guard lock(s.mutex);
        s.job = &job;
        s.job_count = count;
        s.next_job.store(0, std::memory_order_relaxed);
        s.busy_helpers = count_ - 1;
        ++s.generation;
    }
    s.start_cv.notify_all();
    s.take_jobs(job, count);
    // Helpers that woke late still look at this job list, so it must outlive them.
    std::unique_lock lock(s.mutex);
    s.done_cv.wait(lock, [&] { return s.busy_helpers == 0; });
}

}  // namespace rdp
