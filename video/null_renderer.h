#pragma once
// The renderer context the runtime's Gfx Thread drives: it draws nothing itself (the RDP back end
// draws from game memory); it hands each screen update to the RDP glue and, when graphics tasks reach
// it (the microcode path off), counts them and walks their two command streams in the microcode's
// place, so the game's SIG0 and SP_BREAK handshake still completes.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "n64os/src/renderer/renderer_context.h"

namespace zrv::video {

using OpcodeCounts = std::map<uint8_t, uint64_t>;

class NullRenderer final : public n64os::renderer::RendererContext {
public:
    explicit NullRenderer(uint8_t* rdram);
    ~NullRenderer() override;
    bool valid() override;
    bool update_config(const n64os::renderer::GraphicsConfig& applied, const n64os::renderer::GraphicsConfig& next) override;
    void send_dl(const recomp::OSTask& task) override;
    void send_dummy_workload(uint32_t framebuffer) override;
    void update_screen() override;
    void shutdown() override;
    uint32_t get_display_framerate() const override;
    float get_resolution_scale() const override;

    // Walks both streams of one task; counts into the task's own map and the renderer's maps.
    void walk_task_streams(const recomp::OSTask& task, uint64_t task_number, uint32_t expected, OpcodeCounts& task_map);
    // The end-of-run "[gfx] resumo" report. Safe while the Gfx Thread is still in a task.
    void print_summary();

    // The wait for SIG0 (polls, 1 ms apart); tests replace it.
    using Sig0Wait = bool (*)(int polls);
    static void set_sig0_wait(Sig0Wait wait);

private:
    uint8_t* rdram;
    // Guards the three maps: a timed end prints the summary while the Gfx Thread may be in a task.
    std::mutex maps_mutex;
    OpcodeCounts opcodes_a;
    OpcodeCounts opcodes_b;
    OpcodeCounts opcodes_0e;
    std::atomic<uint64_t> anomalies_main{0};
    std::atomic<uint64_t> anomalies_nested{0};
    std::atomic<uint64_t> sp_breaks_delivered{0};
    std::atomic<uint64_t> sp_breaks_lost{0};
    std::atomic<uint64_t> stream_a_size_mismatches{0};
    std::atomic<uint64_t> streams_without_end{0};
    std::atomic<uint64_t> sig0_timeouts{0};
    bool last_scene_3d = false;
    int32_t scene_dumps = 0;
    std::atomic<uint64_t> commands_3d_total{0};
    std::atomic<uint64_t> tasks_3d{0};
};

// Screen updates already handed to the RDP back end as scan-outs; the VI barrier compares it with
// the VI count.
extern std::atomic<uint64_t> screens_queued_count;
uint64_t screens_queued();

}  // namespace zrv::video
