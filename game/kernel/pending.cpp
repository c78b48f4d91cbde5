// Stand-ins for kernel functions that the boot and the controller thread already call; each goes when
// its real body is built.
#include "game/kernel/frame_clock.h"
#include "game/kernel/pad_input.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// Pads stay as the zeroed memory left them: no player input.
void input_block_bind(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] input_block_bind"); }
void start_pad_read(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] start_pad_read"); }
void read_and_map_pads(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] read_and_map_pads"); }
void apply_input_snapshot(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] apply_input_snapshot"); }
// The clock stays where it is.
void update_frame_clock(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] update_frame_clock"); }

}  // namespace zrv::game
