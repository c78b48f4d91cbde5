// Stand-ins for the parts of the video output that are not built yet.
#include "n64os/src/pending_report.h"
#include "video/rdp_glue.h"
#include "video/window_keys.h"

namespace zrv::video {

// No game window yet: no key is ever held.
bool key_down(int) {
    ZRV_PENDING("[pendente] key_down");
    return false;
}

// No back end yet: the origin history is not kept.
void rdp_vk_note_origin(uint32_t) { ZRV_PENDING("[pendente] rdp_vk_note_origin"); }

// No back end yet: the game runs without RDP output.
bool rdp_vk_start(uint8_t*, uint64_t, int32_t) {
    ZRV_PENDING("[pendente] rdp_vk_start");
    return false;
}

}  // namespace zrv::video
