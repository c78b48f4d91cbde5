/*
 * Fills the instruments' switch record from the environment during static initialisation, keeping
 * the header's default where a variable is unset; text that is not a number reads as 0, so such a
 * ZRV_TRIDUMP picks frame 0.
 */
#include "recomp/rsp/rsp_switches.h"

#include <cstdlib>

#include "n64os/src/host/host_os.h"

namespace zrv::rsp {

namespace {
RspSwitches read_rsp_switches() {
    RspSwitches s;
    if (const char* v = std::getenv("ZRV_DMALOG")) s.dma_log = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    if (const char* v = std::getenv("ZRV_TRIDUMP")) s.tri_dump = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    if (const char* v = std::getenv("ZRV_RSP_SLOW_NS")) s.slow_ns = std::strtoll(v, nullptr, 10);
    return s;
}
}  // namespace

RspSwitches rsp_switches = read_rsp_switches();

std::string tri_dump_folder() {
    return n64os::host::has_env("ZRV_TRIDUMP_DIR") ? n64os::host::get_env("ZRV_TRIDUMP_DIR") : std::string(".");
}

}  // namespace zrv::rsp
