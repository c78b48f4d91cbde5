#pragma once
// A thread's own object of a type: made on the thread's first use and gone with the thread. The
// spans' set-ups and runs and the scan-out's buffers are kept this way, since a thread draws many
// spans of one state in a row.
//
// The Windows build's compiler reaches a thread_local through emulated TLS: every access calls into
// its threads library, which takes a spin lock and saves and restores the last error (reached once a
// span, that was a tenth of the race-like frame's time on one thread). There the object's address is
// kept in a slot of the system's TLS, read by one call that takes no lock; the thread_local only
// owns the object. Each use names a type of its own: a type has one object per thread.
namespace rdp {

#ifdef _WIN32
namespace thread_slot {
// A slot of the system's TLS, null on every thread until set; never freed.
unsigned long allocate();
void* get(unsigned long slot);
void set(unsigned long slot, void* value);
}  // namespace thread_slot

template <class T>
T& per_thread() {
    static const unsigned long slot = thread_slot::allocate();
    if (void* p = thread_slot::get(slot)) return *static_cast<T*>(p);
    thread_local T object;
    thread_slot::set(slot, &object);
    return object;
}
#else
template <class T>
T& per_thread() {
    thread_local T object;
    return object;
}
#endif

}  // namespace rdp
