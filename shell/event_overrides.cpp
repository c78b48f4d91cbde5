// The event and VI calls of the game, seen by the host before the runtime handles them: the events
// that host threads raise are remembered, a forced retrace interval can be applied, and the RDP glue
// learns each new framebuffer origin.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "n64os/src/host/host_os.h"
#include "n64os/src/replacements/event_replacements.h"
#include "shell/os_overrides.h"
#include "video/rdp_glue.h"

namespace zrv::shell {

namespace {

// ZRV_VI_RETRACE, read once: its leading decimal digits, 0 when unset.
int32_t vi_retrace_override() {
    static const int32_t value = [] {
        const std::string text = n64os::host::get_env("ZRV_VI_RETRACE");
        return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    }();
    return value;
}

}  // namespace

void osViSetEvent(uint8_t* rdram, recomp::CpuContext* ctx) {
    const int32_t forced = vi_retrace_override();
    std::printf("[evt] osViSetEvent(fila=0x%08X, msg=0x%08X, retracos=%u)%s\n", static_cast<uint32_t>(ctx->r4),
                static_cast<uint32_t>(ctx->r5), static_cast<uint32_t>(ctx->r6),
                forced > 0 ? " [SOBRESCRITO por ZRV_VI_RETRACE]" : "");
    if (forced > 0) ctx->r6 = recomp::sign_extend(static_cast<uint32_t>(forced));
    n64os::osViSetEvent_recomp(rdram, ctx);
}

void osSetEventMesg(uint8_t* rdram, recomp::CpuContext* ctx) {
    remember_event_message(static_cast<uint32_t>(ctx->r4), static_cast<uint32_t>(ctx->r5), static_cast<uint32_t>(ctx->r6));
    n64os::osSetEventMesg_recomp(rdram, ctx);
}

void osSpTaskStartGo(uint8_t* rdram, recomp::CpuContext* ctx) {
    route_graphics_task(rdram, static_cast<uint32_t>(ctx->r4));
    n64os::osSpTaskStartGo_recomp(rdram, ctx);
}

void osViSwapBuffer(uint8_t* rdram, recomp::CpuContext* ctx) {
    zrv::video::rdp_vk_note_origin(static_cast<uint32_t>(ctx->r4));
    n64os::osViSwapBuffer_recomp(rdram, ctx);
}

}  // namespace zrv::shell
