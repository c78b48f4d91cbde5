/*
 * Fills one process-wide record from the environment on the first call of glue_switches() and
 * returns that same record afterwards, so a variable changed later goes unnoticed.
 */
#include "video/glue_switches.h"

#include <cstdlib>

namespace zrv::video {

namespace {
GlueSwitches read_glue_switches() {
    GlueSwitches s;
    // Presence alone counts for the three flags: ZRV_NO_VI_BARRIER=0 also turns its switch on. An
    // unset variable leaves the member's default.
    s.no_vi_barrier = std::getenv("ZRV_NO_VI_BARRIER") != nullptr;
    if (const char* v = std::getenv("ZRV_FAKE_FRAME_MS")) s.fake_frame_ms = std::atof(v);
    if (const char* v = std::getenv("ZRV_FAKE_SCAN_MS")) s.fake_scan_ms = std::atof(v);
    if (const char* v = std::getenv("ZRV_DEGLITCH_T")) s.deglitch_t = std::atof(v);
    if (const char* v = std::getenv("ZRV_FLICKER")) s.flicker = v;
    if (const char* v = std::getenv("ZRV_FLICKER_T")) s.flicker_t = std::atof(v);
    s.no_scan_repeat = std::getenv("ZRV_NO_SCAN_REPEAT") != nullptr;
    s.scan_verify = std::getenv("ZRV_SCAN_VERIFY") != nullptr;
    if (const char* v = std::getenv("ZRV_GOV_FORCE")) s.gov_force = std::atof(v);
    return s;
}
}  // namespace

GlueSwitches& glue_switches() {
    static GlueSwitches switches = read_glue_switches();
    return switches;
}

}  // namespace zrv::video
