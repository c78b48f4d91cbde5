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
// their destructors run, so a destructor works on freed memory. There the object is deleted by the
// clean-up of a slot of the system's fiber-local storage when the thread ends, and read from a slot
// of its thread-local storage: the first 64 of those are an array in the thread's own block, one
// load away, where reading a fiber-local slot is two calls into the system's libraries (under Wine
// 6-10 ns a read, 4 % of the menu frame on one thread, which reads one a texture rectangle's line).
namespace zrv {

#ifdef _WIN32
namespace thread_slot {
using Cleanup = void (*)(void* value);
struct Slot {
    unsigned long local;  // thread-local slot: read
    unsigned long fiber;  // fiber-local slot: its clean-up deletes the object
};
// A slot, null on every thread until set, whose non-null value is passed to `cleanup` when its
// thread ends; never freed.
Slot allocate(Cleanup cleanup);
void set(const Slot& slot, void* value);
// Called by the clean-up of `value` on its ending thread: the thread-local slot holding it is
// cleared, so that a later use there makes a new object rather than reaching the deleted one (the
// fiber-local slot is already being cleaned up).
void forget(const Slot& slot, void* value);
// The thread-local slots past the block's array are read through the system.
void* get_expansion(const Slot& slot);

// Where the thread's block (reached through gs) keeps its 64 first thread-local slots; checked
// against the system's declaration of the block in thread_slot_win32.cpp.
constexpr unsigned long kBlockSlots = 0x1480, kBlockSlotCount = 64;
inline void* get(const Slot& slot) {
    if (slot.local >= kBlockSlotCount) return get_expansion(slot);
    void* value;
    // Volatile: a set() between two reads on the thread changes what the second reads.
    asm volatile("movq %%gs:(%1), %0" : "=r"(value) : "r"(kBlockSlots + 8 * slot.local));
    return value;
}
}  // namespace thread_slot

template <class T>
T& per_thread() {
    static const thread_slot::Slot slot = thread_slot::allocate([](void* value) {
        thread_slot::forget(slot, value);
        delete static_cast<T*>(value);
    });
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
