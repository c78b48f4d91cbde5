/*
 * Prepares the runtime's threads for game code. on_game_init publishes the memory base, writes the
 * memory size the game reads and may start the RDP back end; game_thread_name_callback sets up and
 * names each game thread. Both set the float mode because it belongs to the calling thread alone.
 */
#include "shell/game_init.h"

#include <xmmintrin.h>

#include <cstdio>

#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/log_clock.h"
#include "n64os/src/thread_record.h"
#include "shell/host_counters.h"
#include "shell/options.h"
#include "video/rdp_glue.h"

namespace zrv::shell {

namespace {
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;
constexpr uint64_t kRdpMemoryView = 0x800000;
}  // namespace

// Both bits are OR-ed into the control register, so its rounding mode and exception masks stay as
// they were.
void set_console_float_mode() { _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero); }

void on_game_init(uint8_t* rdram, recomp::CpuContext*) {
    set_console_float_mode();
    // The release store pairs with the acquire loads of rdram_base and the other readers.
    rdram_base_ptr.store(rdram, std::memory_order_release);
    recomp::store_u32(rdram, kMemSizeWord, recomp::kConsoleMemorySize);
    std::printf("[init %7.2fs] osMemSize = 4 MB\n", n64os::steady_seconds());
    if (lle_enabled && !no_rdp_vk) {
        const bool started = zrv::video::rdp_vk_start(rdram, kRdpMemoryView, rdp_gpu_index);
        if (started) {
            std::printf("[init %7.2fs] ParaLLEl-RDP (Vulkan) ativo\n", n64os::steady_seconds());
        } else {
            // A failed start is only logged, and the game goes on.
            std::printf("[init %7.2fs] ParaLLEl-RDP indisponivel: RDP nulo\n", n64os::steady_seconds());
        }
    }
}

void game_thread_name_callback(std::string& name, uint8_t* rdram, uint32_t thread) {
    set_console_float_mode();
    if (!n64os::host::has_env("ZRV_NO_PRIO")) n64os::host::set_current_thread_priority(n64os::host::ThreadPriority::AboveNormal);
    name = "zrv thread " + std::to_string(n64os::ThreadRecord(rdram, thread).id());
}

}  // namespace zrv::shell
