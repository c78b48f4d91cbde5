// Counts every stream command the microcode runs, by stream and opcode byte.
#include "recomp/rsp/rsp_stats.h"

namespace zrv::rsp {

RspStats rsp_stats;
uint64_t ucode_commands_a[256];
uint64_t ucode_commands_b[256];

void ucode_command_hook(uint32_t fetch_site, uint32_t first_word) {
    if (fetch_site == kFetchSiteA) ucode_commands_a[first_word >> 24]++;
    else if (fetch_site == kFetchSiteB) ucode_commands_b[first_word >> 24]++;
}

}  // namespace zrv::rsp
