/*
 * Tests the replacements for the console's task and event calls by calling them as the game would,
 * with arguments in emulated registers. What they do shows in three places: words in game memory,
 * the call's registers with event_queue_table, and the [evt] lines they print. Runs go in child
 * processes because options, environment variables and the queue table are shared by a whole
 * process.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"
#include "shell/options.h"
#include "shell/os_overrides.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/shell/shell_test_util.h"

using zrv::test::Call;

TEST(EventOverrides, TaskStartLeavesTheRoutedTypeInTheTaskRecord) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        zrv::test::parse_options({});
        const uint32_t task = 0x80200000u;
        // Type 1 becomes 0x1001 in the record on the default path, so later readers of the record
        // see the routed type; with --null-rsp the type stays 1.
        recomp::store_u32(mem.rdram(), task, 1);
        Call(mem.rdram()).arg(task).run(zrv::shell::osSpTaskStartGo);
        EXPECT_EQ(recomp::load_u32(mem.rdram(), task), 0x1001u);

        zrv::test::parse_options({"--null-rsp"});
        // Uses a second record, so the 0x1001 left in the first cannot affect this check.
        recomp::store_u32(mem.rdram(), task + 0x40, 1);
        Call(mem.rdram()).arg(task + 0x40).run(zrv::shell::osSpTaskStartGo);
        EXPECT_EQ(recomp::load_u32(mem.rdram(), task + 0x40), 1u);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(EventOverrides, RetraceCountAndEventRegistrationsAreReportedAndPassedOn) {
    struct Case {
        const char* override_text;  // null: unset
        // Expected value of r6, the third argument register, after the call: the override rewrites
        // the retrace count there. Only "1" changes the 2 asked for; "0" acts like an unset
        // variable.
        uint32_t count_after;
        const char* suffix;
    };
    for (const Case c : {Case{nullptr, 2, ""}, Case{"0", 2, ""}, Case{"1", 1, " [SOBRESCRITO por ZRV_VI_RETRACE]"}}) {
        auto r = zrv::test::run_in_child([&] {
            if (c.override_text) n64os::host::set_env("ZRV_VI_RETRACE", c.override_text);
            else n64os::host::unset_env("ZRV_VI_RETRACE");
            zrv::test::GameMemory mem;
            Call call(mem.rdram());
            call.arg(0x800AAA28u).arg(0x10).arg(2).run(zrv::shell::osViSetEvent);
            // Each early return has its own exit code, so a failure in the parent tells which
            // check stopped the child.
            if (static_cast<uint32_t>(call.ctx.r6) != c.count_after) return 2;
            Call(mem.rdram()).arg(12).arg(0x80300000u).arg(7).run(zrv::shell::osSetEventMesg);
            Call(mem.rdram()).arg(11).arg(0x80300040u).arg(8).run(zrv::shell::osSetEventMesg);
            // Event 12 leaves its table entry at 0 and prints nothing, while event 11 stores its
            // queue address and is reported as SP_BREAK.
            if (zrv::shell::event_queue_table[12].load() != 0) return 3;
            if (zrv::shell::event_queue_table[11].load() != 0x80300040u) return 4;
            Call(mem.rdram()).arg(0x80100000u).run(zrv::shell::osViSwapBuffer);
            return 0;
        });
        const std::string out = zrv::test::plain_lines(r.output);
        EXPECT_EQ(r.exit_code, 0) << out;
        // The line shows the count the game asked for, 2, even when the override applies; only the
        // suffix tells that another value was used.
        EXPECT_NE(out.find(std::string("[evt] osViSetEvent(fila=0x800AAA28, msg=0x00000010, retracos=2)") + c.suffix + "\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("[evt] osSetEventMesg(SP_BREAK, fila=0x80300040, msg=0x00000008)\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("osSetEventMesg(CPU"), std::string::npos);
        EXPECT_EQ(out.find("fila=0x80300000"), std::string::npos) << "event 12 is only passed on";
    }
}
