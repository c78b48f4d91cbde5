#include "video/glue_switches.h"

#include <cstdlib>

namespace zrv::video {

namespace {
GlueSwitches read_glue_switches() {
    GlueSwitches s;
    s.no_vi_barrier = std::getenv("ZRV_NO_VI_BARRIER") != nullptr;
    return s;
}
}  // namespace

GlueSwitches& glue_switches() {
    static GlueSwitches switches = read_glue_switches();
    return switches;
}

}  // namespace zrv::video
