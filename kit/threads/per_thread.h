#pragma once
// A thread's own object of a type: made on the thread's first use and gone with the thread. Paths
// reached per call or per run keep their per-thread state this way (the RDP kit's span set-ups and
// scan-out buffers, the game's hook and inflate buffers, the forwarding of RDP commands). Each use
// names a type of its own: a type has one object per thread.
//
// The Windows build does not use thread_local for them. Its compiler reaches a thread_local through
// emulated TLS, where every access calls into the threads library, which takes a spin lock and saves
// and restores the last error: reached once a span, that was a tenth of the race-like frame's time
// on one thread. And at a thread's end that library frees a thread's thread_local objects before
// their destructors run, so a destructor works on freed memory. There the object is kept in a slot
// of the system's fiber-local storage, read by one call that takes no lock, and deleted by the
// slot's own clean-up when the thread ends.
namespace zrv {

#ifdef _WIN32
namespace thread_slot {
using Cleanup = void (*)(void* value);
// A slot, null on every thread until set, whose non-null value is passed to `cleanup` when its
// thread ends; never freed.
unsigned long allocate(Cleanup cleanup);
void* get(unsigned long slot);
void set(unsigned long slot, void* value);
}  // namespace thread_slot

template <class T>
T& per_thread() {
    static const unsigned long slot = thread_slot::allocate([](void* value) { delete static_cast<T*>(value); });
    if (void* p = thread_slot::get(slot)) return *static_cast<T*>(p);
    T* const object = new T();
    thread_slot::set(slot, object);
    return *object;
}
#else
template <class T>
T& per_thread() {
    thread_local T object;
    return object;
}
#endif

}  // namespace zrv
