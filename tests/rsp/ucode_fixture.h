#pragma once
// A synthetic microcode-data image and graphics tasks for tests of the translated microcode: the
// dispatch entries the game's lists rely on, the link mask, the primitive-block type table, the
// vector constants and the other-modes words, placed in game memory with the task that names them.
// Also a recorder of the SP, SP_BREAK and DP messages the host sends to the game.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tests/kit/synthetic_ucode_data.h"
#include "video/rdp_work_queue.h"

namespace zrv::test {

// The commands that end the main list and the transform list.
constexpr uint32_t kEndA = 0x02000000u;
constexpr uint32_t kEndB = 0x1A000000u;

// Game addresses of the fixture.
constexpr uint32_t kUcodeDataAddr = 0x80100000u;
constexpr uint32_t kUcodeDataSize = kSyntheticUcodeDataSize;
constexpr uint32_t kTaskAddr = 0x80101000u;
constexpr uint32_t kMainListAddr = 0x80110000u;
constexpr uint32_t kTransformListAddr = 0x80120000u;
constexpr uint32_t kOutputAddr = 0x80130000u;
constexpr uint32_t kOutputSize = 0x8000;
constexpr uint32_t kBlockAddr = 0x80140000u;
constexpr uint32_t kEventQueueAddr = 0x80150000u;

// The microcode's data as the cartridge would hold it, for a test to change.
class UcodeImage {
public:
    UcodeImage();
    void set_u8(uint32_t a, uint8_t v) { bytes_[a] = v; }
    void set_u16(uint32_t a, uint16_t v);
    void set_u32(uint32_t a, uint32_t v);
    // Dispatch entry of a stream opcode (even) or of a block word's first byte (0xC9 and up).
    void set_stream_handler(uint8_t opcode, uint16_t routine) { set_u16(0xBB0 + opcode, routine); }
    void set_block_handler(uint8_t first_byte, uint16_t routine) { set_u16(0xBB0 + 2 * (first_byte - 0xC9), routine); }
    void write(uint8_t* rdram, uint32_t addr = kUcodeDataAddr) const;

private:
    std::vector<uint8_t> bytes_;
};

struct TaskLayout {
    uint32_t main_list = kMainListAddr;
    uint32_t main_list_size = 0;  // bytes; the microcode does not read it
    uint32_t transform_list = kTransformListAddr;
    uint32_t output = kOutputAddr;
    uint32_t output_size = kOutputSize;
    uint32_t flags = 0;
};

// Writes the task record at kTaskAddr.
void write_task(uint8_t* rdram, const TaskLayout& layout = {});
// Writes 8-byte commands (pairs of words) from a game address on.
void write_commands(uint8_t* rdram, uint32_t addr, std::initializer_list<std::pair<uint32_t, uint32_t>> commands);
// What the runtime does for a graphics task: the record to DMEM, typed 0x1001, then the microcode
// entry. The RSP registers start cleared so register dumps are reproducible. Returns the exit code.
uint32_t run_graphics_task(uint8_t* rdram, uint32_t task_addr = kTaskAddr);

// The RDP back end as the forwarding sees it: ready for the test's lifetime, the queue drained and
// left empty at the end.
class FakeRdpBackEnd {
public:
    FakeRdpBackEnd();
    ~FakeRdpBackEnd();
    // Every queued command list, in queue order.
    std::vector<std::vector<uint32_t>> take_lists();
};

// Splits a command list into its records, each without its word count.
std::vector<std::vector<uint32_t>> split_records(const std::vector<uint32_t>& list);

// Registers one game queue for SP, SP_BREAK and DP with the messages below; unregisters at the end.
class EventRecorder {
public:
    static constexpr uint32_t kSp = 0x5050;
    static constexpr uint32_t kSpBreak = 0xB0B0;
    static constexpr uint32_t kDp = 0xD0D0;
    explicit EventRecorder(uint8_t* rdram);
    ~EventRecorder();
    // Delivers what the host sent since the last call and returns the messages in order.
    std::vector<uint32_t> take();

private:
    uint8_t* rdram_;
};

}  // namespace zrv::test
