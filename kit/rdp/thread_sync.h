#pragma once
// The lock and the condition variable of the tile pool and the command ring. Natively they are the
// standard ones. The Windows build's standard ones come from its threads library, which sleeps and
// wakes on kernel events: under Wine each such wait or wake is a round trip to the Wine server, and
// a wake-up and back took 300-660 us on a busy machine. The system's own slim lock and condition
// variable sleep on the lock's address instead (a futex under Wine: 15-85 us, as natively), so the
// Windows build uses those.
#include <condition_variable>
#include <mutex>

namespace rdp {

#ifdef _WIN32
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    friend class CondVar;
    void* lock_ = nullptr;  // the system's lock: one pointer, null when free
};

class CondVar {
public:
    CondVar() = default;
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;
    void notify_one();
    void notify_all();
    void wait(std::unique_lock<Mutex>& lock);
    template <class Ready>
    void wait(std::unique_lock<Mutex>& lock, Ready ready) {
        while (!ready()) wait(lock);
    }

private:
    void* cv_ = nullptr;  // the system's condition variable: one pointer, null when none waits
};
#else
using Mutex = std::mutex;
using CondVar = std::condition_variable;
#endif

}  // namespace rdp
