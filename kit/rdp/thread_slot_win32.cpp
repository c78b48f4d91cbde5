#include <windows.h>

#include <cstdlib>

#include "kit/rdp/per_thread.h"

namespace rdp::thread_slot {

unsigned long allocate() {
    const DWORD slot = TlsAlloc();
    // A process out of slots has far worse trouble than drawing; no caller could go on without one.
    if (slot == TLS_OUT_OF_INDEXES) std::abort();
    return slot;
}
void* get(unsigned long slot) { return TlsGetValue(slot); }
void set(unsigned long slot, void* value) { TlsSetValue(slot, value); }

}  // namespace rdp::thread_slot
