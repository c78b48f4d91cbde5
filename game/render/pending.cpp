// Stand-ins for renderer functions that kernel code already calls; each goes when its real body is built.
#include "n64os/src/pending_report.h"

namespace zrv::game {

}  // namespace zrv::game
