// Stand-ins for renderer functions that kernel code already calls; each goes when its real body is built.
#include "game/render/renderer_services.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

void code_patch_renderers(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] code_patch_renderers"); }
void camera_set_distance(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] camera_set_distance"); }
void camera_set_height(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] camera_set_height"); }
void camera_set_offset_from_vec(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] camera_set_offset_from_vec"); }

}  // namespace zrv::game
