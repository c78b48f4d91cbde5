// Stand-ins for the parts of the video output that are not built yet.
#include "n64os/src/pending_report.h"
#include "video/rdp_glue.h"
#include "video/rdp_vk.h"

namespace zrv::video {

// No back end yet: the game runs without RDP output.
bool rdp_vk_start(uint8_t*, uint64_t, int32_t) {
    ZRV_PENDING("[pendente] rdp_vk_start");
    return false;
}

void rdp_vk_print_stats() { ZRV_PENDING("[pendente] rdp_vk_print_stats"); }

}  // namespace zrv::video
