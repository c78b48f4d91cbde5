// Stand-ins for the parts of the video output that are not built yet.
#include "n64os/src/pending_report.h"
#include "video/window_keys.h"

namespace zrv::video {

// No game window yet: no key is ever held.
bool key_down(int) {
    ZRV_PENDING("[pendente] key_down");
    return false;
}

}  // namespace zrv::video
