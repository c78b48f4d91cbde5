// Stand-ins for the parts of the translated microcode's host side that are not built yet.
#include "n64os/src/pending_report.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_state.h"

namespace zrv::rsp {

void print_rsp_stats() { ZRV_PENDING("[pendente] print_rsp_stats"); }

// The command families not built yet skip their command: back to the active stream's fetch.
uint32_t ucode_audio_save_state(uint8_t*, uint32_t) {
    ZRV_PENDING("[pendente] ucode_audio_save_state");
    return UCODE_JUMP(rsp_state.r[26]);
}

uint32_t ucode_audio_resample_mix(uint8_t*, uint32_t) {
    ZRV_PENDING("[pendente] ucode_audio_resample_mix");
    return UCODE_JUMP(rsp_state.r[26]);
}

uint32_t ucode_audio_clear_mix(uint8_t*, uint32_t) {
    ZRV_PENDING("[pendente] ucode_audio_clear_mix");
    return UCODE_JUMP(rsp_state.r[26]);
}

uint32_t ucode_audio_load_codebook(uint8_t*, uint32_t) {
    ZRV_PENDING("[pendente] ucode_audio_load_codebook");
    return UCODE_JUMP(rsp_state.r[26]);
}

uint32_t ucode_audio_decode(uint8_t*, uint32_t) {
    ZRV_PENDING("[pendente] ucode_audio_decode");
    return UCODE_JUMP(rsp_state.r[26]);
}

}  // namespace zrv::rsp
