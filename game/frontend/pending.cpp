// Stand-ins for front-end functions that kernel code already calls; each goes when its real body is
// built. The game state is entered in the code-section table, because the state loop reaches it by
// its game address.
#include "game/career/career_access.h"
#include "game/frontend/frontend_services.h"
#include "game/kernel/frame_end.h"
#include "game/module_lists.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// A state of one retrace that names no successor, so the loop runs it again and the threads below
// the main thread still run.
void front_end_entry(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] front_end_entry");
    wait_vi_retrace(rdram, ctx);
}
// The copy itself: course records and names depend on it.
void str_copy_max12(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] str_copy_max12");
    career_access::copy_name12(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1));
}

namespace {
const GameFunction kFrontEndPendingFunctions[] = {
    {kFrontEndEntry, front_end_entry},
};
}  // namespace

FunctionList frontend_pending_functions() { return kFrontEndPendingFunctions; }

}  // namespace zrv::game
