#pragma once
// The RDP glue's environment switches, read once on first use.
namespace zrv::video {

struct GlueSwitches {
    bool no_vi_barrier = false;  // ZRV_NO_VI_BARRIER
    double fake_frame_ms = 0;    // ZRV_FAKE_FRAME_MS: a slow GPU simulated at every drawn frame
};

// Tests may change the record; the program only reads it.
GlueSwitches& glue_switches();

}  // namespace zrv::video
