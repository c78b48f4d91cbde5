#pragma once
// Start-up of the RDP back end: the GPU choice, the processor's flags, the run's switches, and the
// steps that bring the kit up before the RDP thread starts.
#include <cstdint>
#include <vector>

#include "video/rdp_kit.h"

namespace zrv::video {

// gpu_index when it names a device; else the first discrete GPU (type 2); else GPU 0.
uint32_t choose_gpu(const std::vector<int32_t>& types, int32_t gpu_index);
// The processor's upscaling flag for an internal scale, plus super-sampled read-back when asked.
uint32_t processor_flags(int32_t internal_scale, bool ss_readback);

struct SwitchInputs {
    bool fps60 = false;
    bool performance = false;
    bool sharp_textures = false;
    bool env_gate = false;        // ZRV_GATE
    bool env_point_tex = false;   // ZRV_POINT_TEX
    bool env_no_deglitch = false;  // ZRV_NO_DEGLITCH
    bool env_no_order = false;    // ZRV_NO_ORDER
    bool env_no_gov = false;      // ZRV_NO_GOV
};

struct BackEndSwitches {
    bool buffer_gate = false;
    bool point_textures = false;
    bool deglitch = false;
    bool display_order = false;
    bool governor = false;
    double frame_period_ms = 100.0 / 3.0;
};

BackEndSwitches back_end_switches(const SwitchInputs& in);
// The inputs from the settings and the environment as they stand now.
SwitchInputs current_switch_inputs();

// Fixed by the start for the whole run.
extern BackEndSwitches run_switches;
extern uint8_t* rdp_rdram;
extern uint64_t rdp_rdram_size;

// Every step up to marking the back end ready, on the given kit, which becomes the back end's kit.
// Prints the line of the step that fails and returns false; the RDP thread is not started here.
bool start_back_end(RdpKit& kit, uint8_t* rdram, uint64_t rdram_size, int32_t gpu_index);

}  // namespace zrv::video
