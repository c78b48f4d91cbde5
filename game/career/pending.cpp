// Stand-ins for career functions that are not built yet; each goes when its real body is built.
#include "game/career/pak_manager.h"
#include "game/module_lists.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// The message box of the pak screens: only marks it open.
void pakmgr_show_message(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] pakmgr_show_message");
    recomp::store_u8(rdram, static_cast<uint32_t>(ctx->r4) + pak_manager::kMessageOpen, 1);
}

namespace {
const GameFunction kCareerPendingFunctions[] = {
    {0x80064DE8, pakmgr_show_message},
};
}  // namespace

FunctionList career_pending_functions() { return kCareerPendingFunctions; }

}  // namespace zrv::game
