// The RSP task calls: the task's status bits for the translated microcode, and the routing of graphics
// tasks to it.
#include <chrono>
#include <thread>

#include "common/game_memory.h"
#include "recomp/rsp/rsp_host.h"
#include "shell/options.h"
#include "shell/os_overrides.h"

namespace zrv::shell {

namespace {
constexpr uint32_t kTaskTypeGraphics = 1;
// Any type other than 1 goes to the SP Task Thread, whose microcode lookup still recognises a
// graphics task by its low 12 bits.
constexpr uint32_t kTaskTypeGraphicsViaMicrocode = 0x1001;
}  // namespace

void route_graphics_task(uint8_t* rdram, uint32_t task) {
    if (lle_enabled && recomp::load_u32(rdram, task) == kTaskTypeGraphics) {
        recomp::store_u32(rdram, task, kTaskTypeGraphicsViaMicrocode);
    }
}

// The library's task load is a no-op here; the microcode's status bits are prepared instead.
void osSpTaskLoad(uint8_t*, recomp::CpuContext*) { zrv::rsp::sp_status_prepare_task(); }

// The yield request is SIG0 of the running task.
void osSpTaskYield(uint8_t*, recomp::CpuContext*) { zrv::rsp::sp_status_set_sig0(); }

bool wait_for_sig0(int count) {
    for (int i = 0; i < count; i++) {
        if (zrv::rsp::sp_status_take_sig0()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return zrv::rsp::sp_status_take_sig0();
}

}  // namespace zrv::shell
