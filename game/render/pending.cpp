// Stand-ins for renderer functions that kernel code already calls; each goes when its real body is built.
#include "game/render/lamp_markers.h"
#include "game/render/renderer_services.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// The far scenery's view glow is left out.
void draw_lamp_marker(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_lamp_marker"); }
void camera_set_distance(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] camera_set_distance"); }
void camera_set_height(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] camera_set_height"); }
void camera_set_offset_from_vec(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] camera_set_offset_from_vec"); }

}  // namespace zrv::game
