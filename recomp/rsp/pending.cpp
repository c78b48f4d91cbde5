// Stand-ins for the parts of the translated microcode's host side that are not built yet.
#include "n64os/src/pending_report.h"
#include "recomp/rsp/rsp_host.h"

namespace zrv::rsp {

void print_rsp_stats() { ZRV_PENDING("[pendente] print_rsp_stats"); }

}  // namespace zrv::rsp
