#include "video/glue_switches.h"

#include <cstdlib>

namespace zrv::video {

namespace {
GlueSwitches read_glue_switches() {
    GlueSwitches s;
    s.no_vi_barrier = std::getenv("ZRV_NO_VI_BARRIER") != nullptr;
    if (const char* v = std::getenv("ZRV_FAKE_FRAME_MS")) s.fake_frame_ms = std::atof(v);
    return s;
}
}  // namespace

GlueSwitches& glue_switches() {
    static GlueSwitches switches = read_glue_switches();
    return switches;
}

}  // namespace zrv::video
