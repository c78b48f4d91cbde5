#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "shell/demo_record_hooks.h"
#include "shell/settings.h"
#include "tests/kit/game_memory_fixture.h"

using zrv::test::Call;

namespace {

constexpr uint32_t kFramesOffset = 0x70;  // the demo record's frame counter
constexpr uint32_t kRecordA = 0x8007DFA8u;
constexpr uint32_t kRecordB = 0x8007E028u;

int body_runs = 0;

// The shape of the game's demo recorder with the hooks at its head and tail; the body counts a frame
// and returns the record's new frame count.
void demo_record_frame_stand_in(uint8_t* rdram, recomp::CpuContext* ctx) {
    if (zrv::shell::fps60_active && zrv::shell::demo_record_memo_enter(rdram, ctx)) return;
    body_runs++;
    const uint32_t record = static_cast<uint32_t>(ctx->r4);
    const uint32_t frames = recomp::load_u32(rdram, record + kFramesOffset) + 1;
    recomp::store_u32(rdram, record + kFramesOffset, frames);
    ctx->r2 = recomp::sign_extend(frames | 0x1000u);
    if (zrv::shell::fps60_active) zrv::shell::demo_record_memo_leave(rdram, ctx);
}

uint32_t record_frame(uint8_t* rdram, uint32_t record) {
    return Call(rdram).arg(record).run(demo_record_frame_stand_in).v0();
}

}  // namespace

// The hooks keep their memo for the whole process; each case uses records of its own.
TEST(DemoRecordHooks, At60HzEverySecondCallRecordsAndTheSkippedOneRepeatsTheResult) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    zrv::shell::fps60_active = 1;
    body_runs = 0;
    uint32_t last_result = 0;
    for (int i = 0; i < 600; i++) {
        const uint32_t v0 = record_frame(rdram, kRecordA);
        if (i % 2 == 0) {
            EXPECT_EQ(v0, static_cast<uint32_t>(i / 2 + 1) | 0x1000u) << "call " << i;
            last_result = v0;
        } else {
            EXPECT_EQ(v0, last_result) << "call " << i;
        }
    }
    EXPECT_EQ(body_runs, 300);
    EXPECT_EQ(recomp::load_u32(rdram, kRecordA + kFramesOffset), 300u);
    zrv::shell::fps60_active = 0;
}

TEST(DemoRecordHooks, TwoRecordsAlternateSeparately) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    zrv::shell::fps60_active = 1;
    // B's first call comes while A is in the middle of a pair: it runs all the same.
    record_frame(rdram, kRecordB - 0x400);  // A' runs
    EXPECT_EQ(record_frame(rdram, kRecordB), 0x1001u);  // B runs
    EXPECT_EQ(record_frame(rdram, kRecordB - 0x400), 0x1001u);  // A' skipped: its own result
    EXPECT_EQ(record_frame(rdram, kRecordB), 0x1001u);  // B skipped
    EXPECT_EQ(record_frame(rdram, kRecordB), 0x1002u);  // B runs
    EXPECT_EQ(record_frame(rdram, kRecordB - 0x400), 0x1002u);  // A' runs
    EXPECT_EQ(recomp::load_u32(rdram, kRecordB + kFramesOffset), 2u);
    EXPECT_EQ(recomp::load_u32(rdram, kRecordB - 0x400 + kFramesOffset), 2u);
    zrv::shell::fps60_active = 0;
}

TEST(DemoRecordHooks, WithoutThe60HzFlagEveryCallRecords) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    zrv::shell::fps60_active = 0;
    for (int i = 0; i < 10; i++) record_frame(rdram, kRecordA + 0x1000);
    EXPECT_EQ(recomp::load_u32(rdram, kRecordA + 0x1000 + kFramesOffset), 10u);
    // The hooks themselves do nothing while the flag is clear.
    Call call(rdram);
    call.arg(kRecordA + 0x1000);
    EXPECT_FALSE(zrv::shell::demo_record_memo_enter(rdram, &call.ctx));
}
