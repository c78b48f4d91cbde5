/*
 * Checks how a write to the COP0 status register switches the layout of the odd float registers,
 * and which CPU events end the process. f_odd is the base through which fpr_single finds odd
 * registers, so it has to move whenever the FR bit, 0x04000000, changes. The fatal paths run in a
 * child process, where the tests can read the exit code and output.
 */
#include <gtest/gtest.h>

#include "runtime/src/cpu_routines.h"
#include "tests/kit/child_process.h"

using namespace recomp;

TEST(Cop0Status, FrBitMovesTheOddRegisterBase) {
    CpuContext ctx;
    reset_context(&ctx);
    uint32_t* high_f0 = &ctx.f0.u32h;
    EXPECT_EQ(ctx.f_odd, high_f0);
    cop0_status_write(&ctx, 0x04000000u);
    EXPECT_EQ(ctx.f_odd, &ctx.f1.u32l);
    EXPECT_EQ(ctx.fr_mode, 1);
    EXPECT_EQ(cop0_status_read(&ctx), 0x04000000u);
    // FR set: f1 has its own slot.
    fpr_single(&ctx, 1) = 2.5f;
    EXPECT_EQ(ctx.f1.fl, 2.5f);
    cop0_status_write(&ctx, 0);
    EXPECT_EQ(ctx.f_odd, high_f0);
    EXPECT_EQ(ctx.fr_mode, 0);
    // FR clear: f1 is the high half of f0's slot.
    fpr_single(&ctx, 1) = 4.0f;
    EXPECT_EQ(ctx.f0.fl_odd, 4.0f);
    cop0_status_write(&ctx, 0);  // no change: silent
}

TEST(Cop0Status, OtherBitsAreFatal) {
    auto r = zrv::test::run_in_child([] {
        CpuContext ctx;
        reset_context(&ctx);
        // Changes FR and bit 0 together. The message names 0x00000001 alone, so the FR bit is left
        // out of the unhandled set.
        cop0_status_write(&ctx, 0x04000001u);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("Unhandled status register bits changed: 0x00000001"), std::string::npos) << r.output;
}

TEST(CpuTraps, BreakAndSwitchErrorReportAndExit) {
    // The explicit int return type is needed because the body has no return statement; do_break
    // must not come back.
    auto r = zrv::test::run_in_child([]() -> int { do_break(0x8006F0A4u); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("Encountered break at original vram 0x8006F0A4"), std::string::npos);
    r = zrv::test::run_in_child([]() -> int { switch_error("menu_update", 0x80012340u, 0x800A0000u); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("Switch-case out of bounds in menu_update at 0x80012340 for jump table at 0x800A0000"),
              std::string::npos);
}
