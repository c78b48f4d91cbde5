#include <windows.h>

#include <cstdlib>

#include "kit/threads/per_thread.h"

namespace zrv::thread_slot {

unsigned long allocate(Cleanup cleanup) {
    // On x64 the clean-up's calling convention is the system's own.
    const DWORD slot = FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(cleanup));
    // A process out of slots has far worse trouble than drawing; no caller could go on without one.
    if (slot == FLS_OUT_OF_INDEXES) std::abort();
    return slot;
}
void* get(unsigned long slot) { return FlsGetValue(slot); }
void set(unsigned long slot, void* value) { FlsSetValue(slot, value); }

}  // namespace zrv::thread_slot
