#pragma once
// The host side of the translated microcode as the rest of the system reaches it: the SP status word
// that the running task and the host share, the microcode's entry for one graphics task, and its
// counters and end-of-run statistics.
#include <atomic>
#include <cstdint>

namespace zrv::rsp {

// SP status bits in the console's read layout.
constexpr uint32_t kSpStatusHalt = 1u << 0;
constexpr uint32_t kSpStatusBroke = 1u << 1;
constexpr uint32_t kSpStatusIntrBreak = 1u << 6;
constexpr uint32_t kSpStatusSig0 = 1u << 7;  // the yield request of the running task
constexpr uint32_t kSpStatusSig1 = 1u << 8;
constexpr uint32_t kSpStatusSig2 = 1u << 9;
constexpr uint32_t kSpStatusSig3 = 1u << 10;

// Starts halted; every change is one atomic read-modify-write, as game threads, the SP Task Thread
// and the null renderer's walker all touch it.
extern std::atomic<uint32_t> sp_status;

// Before a task starts: SIG0..SIG2 cleared, then interrupt-on-break set.
void sp_status_prepare_task();
void sp_status_set_sig0();
// Clears SIG0 when it is set and says whether this call was the one that cleared it.
bool sp_status_take_sig0();

// Graphics tasks run so far through the translated microcode; never decreases.
uint64_t lle_task_count();
// Runs the translated microcode for the graphics task copied to DMEM; 1 is a normal break.
uint32_t zrv_ucode_entry(uint8_t* rdram, uint32_t ucode_addr);
// The end-of-run "[rsp]" and "[rdp]" statistics.
void print_rsp_stats();

}  // namespace zrv::rsp
