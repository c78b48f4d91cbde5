/*
 * Checks the RSP lookup tables and the running of one RSP task. run_rsp_task asks the registered
 * callback for a microcode function, copies the task record and its data into the global data
 * memory, calls the function and judges its exit reason. A fake microcode notes what it was given,
 * so the tests can see the state at the moment of the call.
 */
#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "runtime/src/rsp.h"
#include "tests/kit/game_memory_fixture.h"

using namespace recomp;

TEST(RspTables, ExampleEntries) {
    // The tables are filled here, so this must come before any entry is read.
    rsp_constants_init();
    EXPECT_EQ(rsp_reciprocal_table[0], 0xFFFF);
    EXPECT_EQ(rsp_reciprocal_table[1], 0xFF00);
    EXPECT_EQ(rsp_reciprocal_table[2], 0xFE01);
    EXPECT_EQ(rsp_reciprocal_table[511], 0x0040);
    EXPECT_EQ(rsp_inverse_sqrt_table[0], 0x6A09);
    EXPECT_EQ(rsp_inverse_sqrt_table[1], 0xFFFF);
    EXPECT_EQ(rsp_inverse_sqrt_table[511], 0x6A64);
}

namespace {
uint32_t seen_ucode = 0;
uint32_t seen_slot_type = 0;
uint8_t seen_dmem0 = 0;
// What fake_ucode returns. It keeps its value between runs, so it is set again before each one.
uint32_t exit_reason = 1;

uint32_t fake_ucode(uint8_t*, uint32_t ucode_addr) {
    seen_ucode = ucode_addr;
    uint32_t type;
    std::memcpy(&type, dmem + kDmemTaskSlot, 4);
    seen_slot_type = type;
    seen_dmem0 = dmem_load_u8(0);
    return exit_reason;
}

// Type 1 finds a microcode and any other type finds none, so a test picks its case by the type
// alone.
RspUcodeFunc* lookup(const OSTask* task) { return task->type == 1 ? fake_ucode : nullptr; }
}  // namespace

TEST(RspTask, RunsTheMicrocodeWithTheTaskInDataMemory) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    set_rsp_callbacks({lookup});
    // Task record at 0x80200000; its data at 0x80300005, read from the multiple of 8 below.
    const uint32_t task_addr = 0x80200000u;
    store_u32(rdram, task_addr + 0, 1);
    store_u32(rdram, task_addr + 16, 0x80250000u);
    store_u32(rdram, task_addr + 24, 0x80300005u);
    for (uint32_t i = 0; i < 16; i++) store_u8(rdram, 0x80300000u + i, static_cast<uint8_t>(0x40 + i));
    // The record is viewed in place in game memory. This works because store_u32 leaves whole
    // words in host order.
    auto* task = reinterpret_cast<const OSTask*>(rdram + mem_offset(task_addr));

    exit_reason = 1;
    EXPECT_TRUE(run_rsp_task(rdram, task));
    EXPECT_EQ(seen_ucode, 0x80250000u);  // the text address, not the data
    EXPECT_EQ(seen_slot_type, 1u);
    // 0x80300005 is rounded down to 0x80300000, so data memory starts with 0x40, and the byte the
    // task pointed at, 0x45, lies at offset 5.
    EXPECT_EQ(seen_dmem0, 0x40);
    EXPECT_EQ(dmem_load_u8(5), 0x45);

    // Only the exit reason changes: 1 counts as success, while 0 makes the same task fail with a
    // message.
    exit_reason = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run_rsp_task(rdram, task));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("RSP ucode 1 exited unexpectedly. exit_reason: 0"),
              std::string::npos);
}

TEST(RspTask, NoMicrocodeLeavesDataMemoryAlone) {
    zrv::test::GameMemory mem;
    set_rsp_callbacks({lookup});
    // Data memory is shared by the tests, so it is filled with a known value first. If that value
    // survives at the start and in the task slot, the lookup failed before anything was copied.
    std::memset(dmem, 0xAB, kDmemSize);
    store_u32(mem.rdram(), 0x80200000u, 2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run_rsp_task(mem.rdram(), reinterpret_cast<const OSTask*>(mem.rdram() + 0x200000)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No registered RSP ucode for 2 (returned `nullptr`)"),
              std::string::npos);
    EXPECT_EQ(dmem[0], 0xAB);
    EXPECT_EQ(dmem[kDmemTaskSlot], 0xAB);
}
