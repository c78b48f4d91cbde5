// The tile pool: helper threads that wait for a job, run their band of it and report back. The
// caller's thread runs band 0, so a pool of one thread has no helpers at all.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/rdp/pipeline.h"

namespace rdp {

struct TilePool::Shared {
    std::mutex mutex;
    std::condition_variable start_cv, done_cv;
    const std::function<void(unsigned)>* job = nullptr;
    uint64_t generation = 0;
    unsigned pending = 0;
    bool stopping = false;
    std::vector<std::thread> helpers;
};

TilePool::TilePool(unsigned threads) : count_(threads == 0 ? 1 : threads), shared_(std::make_unique<Shared>()) {
    for (unsigned i = 1; i < count_; ++i) {
        shared_->helpers.emplace_back([s = shared_.get(), i] {
            uint64_t seen = 0;
            for (;;) {
                const std::function<void(unsigned)>* job;
                {
                    std::unique_lock lock(s->mutex);
                    s->start_cv.wait(lock, [&] { return s->stopping || s->generation != seen; });
                    if (s->stopping) return;
                    seen = s->generation;
                    job = s->job;
                }
                (*job)(i);
                std::lock_guard lock(s->mutex);
                if (--s->pending == 0) s->done_cv.notify_one();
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

void TilePool::run(const std::function<void(unsigned)>& job) {
    if (count_ > 1) {
        std::lock_guard lock(shared_->mutex);
        shared_->job = &job;
        shared_->pending = count_ - 1;
        ++shared_->generation;
    }
    shared_->start_cv.notify_all();
    job(0);
    if (count_ > 1) {
        std::unique_lock lock(shared_->mutex);
        shared_->done_cv.wait(lock, [&] { return shared_->pending == 0; });
    }
}

}  // namespace rdp
