#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdlib>

#include "kit/threads/per_thread.h"

namespace zrv::thread_slot {

static_assert(offsetof(TEB, TlsSlots) == kBlockSlots && sizeof(TEB::TlsSlots) / sizeof(void*) == kBlockSlotCount,
              "the thread's block keeps its thread-local slots where get() reads them");

Slot allocate(Cleanup cleanup) {
    // On x64 the clean-up's calling convention is the system's own.
    const DWORD fiber = FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(cleanup));
    const DWORD local = TlsAlloc();
    // A process out of slots has far worse trouble than drawing; no caller could go on without one.
    if (fiber == FLS_OUT_OF_INDEXES || local == TLS_OUT_OF_INDEXES) std::abort();
    return Slot{local, fiber};
}

void set(const Slot& slot, void* value) {
    // The fiber-local value first: once the object can be read, its clean-up is due.
    FlsSetValue(slot.fiber, value);
    TlsSetValue(slot.local, value);
}

void forget(const Slot& slot, void* value) {
    if (TlsGetValue(slot.local) == value) TlsSetValue(slot.local, nullptr);
}

void* get_expansion(const Slot& slot) { return TlsGetValue(slot.local); }

}  // namespace zrv::thread_slot
