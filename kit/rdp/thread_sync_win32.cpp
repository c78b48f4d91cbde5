#include <windows.h>

#include "kit/rdp/thread_sync.h"

namespace rdp {
namespace {

// The system's lock and condition variable are each one pointer, null when initialised.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));
PSRWLOCK srw(void*& p) { return reinterpret_cast<PSRWLOCK>(&p); }
PCONDITION_VARIABLE cv(void*& p) { return reinterpret_cast<PCONDITION_VARIABLE>(&p); }

}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(srw(lock_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(srw(lock_)); }

void CondVar::notify_one() { WakeConditionVariable(cv(cv_)); }
void CondVar::notify_all() { WakeAllConditionVariable(cv(cv_)); }
void CondVar::wait(std::unique_lock<Mutex>& lock) {
    SleepConditionVariableSRW(cv(cv_), srw(lock.mutex()->lock_), INFINITE, 0);
}

}  // namespace rdp
