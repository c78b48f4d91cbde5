#include "video/rdp_start.h"

#include <cstdio>
#include <thread>

#include "n64os/src/host/host_os.h"
#include "shell/settings.h"
#include "shell/system_report.h"
#include "video/automatic_scale.h"
#include "video/deglitch.h"
#include "video/pipeline_cache_file.h"
#include "video/rdp_glue.h"
#include "video/rdp_thread.h"
#include "video/rdp_work_queue.h"

namespace zrv::video {

namespace {
constexpr int32_t kDiscreteGpu = 2;
}  // namespace

BackEndSwitches run_switches;
uint8_t* rdp_rdram = nullptr;
uint64_t rdp_rdram_size = 0;

uint32_t choose_gpu(const std::vector<int32_t>& types, int32_t gpu_index) {
    if (gpu_index >= 0 && static_cast<size_t>(gpu_index) < types.size()) return static_cast<uint32_t>(gpu_index);
    for (size_t i = 0; i < types.size(); i++) {
        if (types[i] == kDiscreteGpu) return static_cast<uint32_t>(i);
    }
    return 0;
}

uint32_t processor_flags(int32_t internal_scale, bool ss_readback) {
    uint32_t flags = 0;
    if (internal_scale >= 8) {
        flags = rdp::kUpscaling8x;
    } else if (internal_scale >= 4) {
        flags = rdp::kUpscaling4x;
    } else if (internal_scale >= 2) {
        flags = rdp::kUpscaling2x;
    } else {
        return 0;
    }
    if (ss_readback) flags |= rdp::kSuperSampledReadBack;
    return flags;
}

BackEndSwitches back_end_switches(const SwitchInputs& in) {
    BackEndSwitches s;
    s.buffer_gate = in.fps60 && in.env_gate;
    s.point_textures = in.sharp_textures || in.env_point_tex;
    s.deglitch = in.fps60 && !in.env_no_deglitch;
    s.display_order = in.fps60 && !in.env_no_order;
    s.governor = in.performance && !in.fps60 && !in.env_no_gov;
    s.frame_period_ms = in.fps60 ? 50.0 / 3.0 : 100.0 / 3.0;
    return s;
}

SwitchInputs current_switch_inputs() {
    const shell::Settings& settings = shell::global_settings;
    SwitchInputs in;
    in.fps60 = settings.fps60 != 0;
    in.performance = settings.performance != 0;
    in.sharp_textures = settings.sharp_textures != 0;
    in.env_gate = n64os::host::has_env("ZRV_GATE");
    in.env_point_tex = n64os::host::has_env("ZRV_POINT_TEX");
    in.env_no_deglitch = n64os::host::has_env("ZRV_NO_DEGLITCH");
    in.env_no_order = n64os::host::has_env("ZRV_NO_ORDER");
    in.env_no_gov = n64os::host::has_env("ZRV_NO_GOV");
    return in;
}

namespace {

// The Vulkan half of the start: loader, instance, the GPU list and choice, the device and its
// pipeline cache. Each failure prints its line; false when no device came of it.
bool open_vulkan_device(RdpKit& kit, int32_t gpu_index) {
    if (!kit.load_loader()) {
        std::printf("[rdp-vk] sem loader Vulkan (vulkan-1.dll)\n");
        return false;
    }
    if (!kit.create_instance()) {
        std::printf("[rdp-vk] falha ao criar instancia Vulkan\n");
        return false;
    }
    const std::vector<GpuDescription> gpus = kit.gpus();
    std::vector<int32_t> types;
    for (size_t i = 0; i < gpus.size(); i++) {
        std::printf("[rdp-vk] GPU %zu: %s (tipo %d)\n", i, gpus[i].name.c_str(), gpus[i].type);
        types.push_back(gpus[i].type);
    }
    if (gpus.empty()) {
        std::printf("[rdp-vk] nenhuma GPU Vulkan\n");
        return false;
    }
    const uint32_t chosen = choose_gpu(types, gpu_index);
    std::printf("[rdp-vk] usando GPU %u\n", chosen);
    if (!kit.create_device(chosen)) {
        std::printf("[rdp-vk] falha ao criar dispositivo Vulkan\n");
        return false;
    }
    set_pipeline_cache_gpu(gpus[chosen].vendor_id, gpus[chosen].device_id);
    load_pipeline_cache(kit);
    return true;
}

}  // namespace

bool start_back_end(RdpKit& kit, uint8_t* rdram, uint64_t rdram_size, int32_t gpu_index) {
    // The processor draws on the CPU: without a Vulkan device only the pipeline cache is missing (an
    // automatic internal scale keeps its start value).
    if (!open_vulkan_device(kit, gpu_index)) {
        std::printf("[rdp-vk] sem dispositivo Vulkan: o RDP desenha na CPU, sem cache de pipelines\n");
    }
    // The kit draws on the CPU: an automatic internal scale is the largest whose frame the CPU draws and
    // scans out within the kit's share of a frame's time; it steps down in play when that was too much.
    const bool automatic = shell::set_auto_internal_scale(
        [&kit](int scale) { return kit.frame_cost_ms(static_cast<unsigned>(scale)); },
        automatic_scale_budget_ms(back_end_switches(current_switch_inputs()).frame_period_ms));
    reset_automatic_scale(automatic, shell::global_settings.internal_scale);
    const uint32_t flags =
        processor_flags(shell::global_settings.internal_scale, n64os::host::has_env("ZRV_RDP_SSREADBACK"));
    // The kit's ring worker draws every frame: it runs above normal priority like the RDP thread,
    // unless ZRV_NO_PRIO is set.
    rdp::set_worker_start_hook(shell::raise_thread_priority);
    kit.create_processor(rdram, rdram_size, rdram_size / 8, flags);
    // The automatic scale was measured on a race's frame: a wider image (the 640-pixel start-up
    // screens) comes at the scale that gives it the race's upscaled line length, so that its frames
    // cost what was measured rather than four times as much. A scale the player set holds everywhere.
    if (automatic) kit.set_full_scale_width(kMeasuredPictureWidth);
    if (!kit.device_supported()) {
        std::printf("[rdp-vk] dispositivo nao suporta o ParaLLEl-RDP\n");
        kit.destroy_processor();
        return false;
    }
    rdp_rdram = rdram;
    rdp_rdram_size = rdram_size;
    run_switches = back_end_switches(current_switch_inputs());
    kit.set_point_textures(run_switches.point_textures);
    buffer_gate_on.store(run_switches.buffer_gate);
    deglitch_settings().on = run_switches.deglitch;
    set_rdp_kit(&kit);
    rdp_ready.store(true);
    return true;
}

bool rdp_vk_start(uint8_t* rdram, uint64_t view_bytes, int32_t gpu_index) {
    // Never destroyed: the detached RDP thread may still draw while static destructors run at exit.
    RdpKit* kit = make_vulkan_kit();
    if (!start_back_end(*kit, rdram, view_bytes, gpu_index)) {
        delete kit;
        return false;
    }
    std::thread(rdp_thread_func).detach();
    return true;
}

}  // namespace zrv::video
