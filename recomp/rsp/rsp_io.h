#pragma once
// The microcode's reach into the console hardware: SP DMA between game memory and DMEM, and the SP
// and DP registers of coprocessor 0. A DPC_END write forwards the newly published RDP commands to the
// RDP back end; SP_STATUS writes raise the game's SP and SP_BREAK messages. All of it runs on the
// SP Task Thread inside a microcode call; a DMA is complete when it returns.
#include <atomic>
#include <cstdint>

namespace zrv::rsp {

// Coprocessor 0 register numbers.
enum Cop0 : uint32_t {
    kCop0SpStatus = 4,
    kCop0DpcStart = 8,
    kCop0DpcEnd = 9,
    kCop0DpcCurrent = 10,
    kCop0DpcStatus = 11,
    kCop0DpcClock = 12,
};

// DPC_STATUS read bits.
constexpr uint32_t kDpcStatusXbus = 0x001;
constexpr uint32_t kDpcStatusCbufReady = 0x080;
constexpr uint32_t kDpcStatusStartValid = 0x400;

// The DP command interface (24-bit, 8-byte aligned game addresses).
struct DpcRegisters {
    std::atomic<uint32_t> start{0};
    std::atomic<uint32_t> end{0};
    std::atomic<uint32_t> current{0};
    std::atomic<uint32_t> start_pending{0};
    std::atomic<uint32_t> xbus{0};
    std::atomic<uint32_t> clock{0};
};
extern DpcRegisters dpc;

// direction 0: game memory to DMEM; otherwise DMEM to game memory. `length_reg` in the console's
// layout: row length - 1 in bits 0..11 (multiple of 8), row count - 1 in bits 12..19, skip in 20..31.
void rsp_dma(uint8_t* rdram, uint32_t direction, uint32_t dmem_addr, uint32_t dram_addr, uint32_t length_reg);
uint32_t rsp_read_cop0(uint8_t* rdram, uint32_t reg);
void rsp_write_cop0(uint8_t* rdram, uint32_t reg, uint32_t value);
// SP_STATUS as the microcode checks it between commands and primitives for a yield request: a plain
// read that never gives the time slice away. A frame reads the same value there hundreds of times in
// a row without waiting for anything; under rsp_read_cop0's polling rule each of those reads would
// yield, which costs nothing on an idle machine and a time slice each on a busy one.
uint32_t rsp_check_sp_status();

// The walk behind a DPC_END write: counts the commands from `dpc.current` up to `dpc.end` and hands
// the whole ones to the RDP back end as one list of records (word count, then the words).
void forward_rdp_commands(uint8_t* rdram);

// How the polling loops give way: a yield of the time slice, and a sleep. Tests replace both.
struct RspWaits {
    void (*yield)() = nullptr;
    void (*sleep_us)(uint32_t us) = nullptr;
};
void set_rsp_waits(const RspWaits& waits);  // null members restore the real ones
// Forgets this thread's last polled value (as an SP_STATUS write does).
void reset_spin_detector();

// Bytes of an RDP command by its 6-bit opcode; 0 where the length is unknown.
uint32_t rdp_command_length(uint32_t opcode);

// The colour image of the last Set Color Image forwarded.
struct ColorImage {
    uint32_t address;  // 24 bits
    uint32_t width;
    uint32_t bits;
};
ColorImage last_color_image();

}  // namespace zrv::rsp
