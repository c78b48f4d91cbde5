/*
 * Changes the shared SP status word by atomic read-modify-write, so concurrent updates to other
 * bits survive.
 */
#include "recomp/rsp/rsp_host.h"

namespace zrv::rsp {

std::atomic<uint32_t> sp_status{kSpStatusHalt};

void sp_status_prepare_task() {
    sp_status.fetch_and(~(kSpStatusSig0 | kSpStatusSig1 | kSpStatusSig2));
    sp_status.fetch_or(kSpStatusIntrBreak);
}

void sp_status_set_sig0() { sp_status.fetch_or(kSpStatusSig0); }

bool sp_status_take_sig0() {
    uint32_t seen = sp_status.load();
    // A failed exchange refreshes `seen`; of several takers, one gets each raised signal.
    while (seen & kSpStatusSig0) {
        if (sp_status.compare_exchange_weak(seen, seen & ~kSpStatusSig0)) return true;
    }
    return false;
}

}  // namespace zrv::rsp
