// Stand-ins for the parts of the game's code that are not translated yet.
#include "game/game_entry.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// The boot code starts no thread yet: the start thread returns and the run goes on until the run monitor
// ends it.
void game_entry(uint8_t*, recomp::CpuContext*) { ZRV_PENDING("[pendente] game_entry"); }

}  // namespace zrv::game
