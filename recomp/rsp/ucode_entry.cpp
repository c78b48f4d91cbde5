// The entry of every graphics task the runtime routes to the translated microcode.
#include <cstring>

#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_state.h"

namespace zrv::rsp {

RspState rsp_state{};

namespace {
std::atomic<uint64_t> lle_tasks{0};

constexpr uint32_t kTaskType = 0xFC0;
constexpr uint32_t kTaskUcodeData = 0xFD8;
constexpr uint32_t kTaskUcodeDataSize = 0xFDC;
constexpr uint32_t kClearedStart = 0xF10;
constexpr uint32_t kClearedEnd = 0xFC0;
}  // namespace

uint64_t lle_task_count() { return lle_tasks.load(std::memory_order_relaxed); }

uint32_t zrv_ucode_entry(uint8_t* rdram, uint32_t ucode_addr) {
    lle_tasks.fetch_add(1, std::memory_order_relaxed);
    // The runtime routed the task as 0x1001; the microcode reads its type as the game wrote it.
    dmem_set_u32(kTaskType, 1);
    for (uint32_t a = kClearedStart; a < kClearedEnd; a++) dmem_set_u8(a, 0);
    rsp_dma(rdram, 0, 0, dmem_u32(kTaskUcodeData), dmem_u32(kTaskUcodeDataSize) - 1);
    sp_status.fetch_and(~kSpStatusHalt);
    sp_status.fetch_and(~kSpStatusBroke);
    sp_status.fetch_or(kSpStatusIntrBreak);
    const uint32_t exit_code = zrv_ucode(rdram, ucode_addr);
    sp_status.fetch_or(kSpStatusHalt | kSpStatusBroke);
    return exit_code;
}

}  // namespace zrv::rsp
