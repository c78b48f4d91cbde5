// Stand-ins for the setup screen's drawing until it is built.
#include "n64os/src/pending_report.h"
#include "setup/setup_shot.h"

namespace zrv::setup {

// No drawing yet: nothing to capture.
bool save_setup_shot(void*, const std::string&) {
    ZRV_PENDING("[pendente] save_setup_shot");
    return false;
}

}  // namespace zrv::setup
