#pragma once
// The RDP glue's environment switches, read once on first use.
#include <string>

namespace zrv::video {

struct GlueSwitches {
    bool no_vi_barrier = false;  // ZRV_NO_VI_BARRIER
    double fake_frame_ms = 0;    // ZRV_FAKE_FRAME_MS: a slow GPU simulated at every drawn frame
    double fake_scan_ms = 0;     // ZRV_FAKE_SCAN_MS: a slow scan-out simulated at every real one
    double deglitch_t = 8.0;     // ZRV_DEGLITCH_T: the intruder-frame filter's threshold
    std::string flicker;         // ZRV_FLICKER: folder of the flicker analysis; empty: off
    double flicker_t = 8.0;      // ZRV_FLICKER_T
    bool no_scan_repeat = false;  // ZRV_NO_SCAN_REPEAT
    bool scan_verify = false;     // ZRV_SCAN_VERIFY
    double gov_force = 0;         // ZRV_GOV_FORCE
};

// Tests may change the record; the program only reads it.
GlueSwitches& glue_switches();

}  // namespace zrv::video
