/*
 * Checks what the game-start and thread-naming callbacks leave behind in emulated memory, in the
 * shell's memory base pointer and in the SSE control register. The start callback runs in a child
 * process for each option set, because it changes process-wide state and its log lines are read
 * from the child's output. The naming callback runs in the test process itself, so that test saves
 * the control register and puts it back.
 */
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <string>

#include "common/game_memory.h"
#include "n64os/src/thread_record.h"
#include "shell/game_init.h"
#include "shell/game_memory_base.h"
#include "shell/options.h"
#include "tests/kit/child_process.h"
#include "tests/shell/shell_test_util.h"
#include "tests/kit/game_memory_fixture.h"

TEST(GameInit, StoresTheMemorySizeKeepsTheBaseAndTriesTheRdpBackEnd) {
    struct Case {
        std::vector<std::string> args;
        bool rdp_line;
    };
    for (const Case& c : {Case{{}, true}, Case{{"--null-rsp"}, false}, Case{{"--no-rdp-vk"}, false}}) {
        auto r = zrv::test::run_in_child([&] {
            zrv::test::parse_options(c.args);
            zrv::test::GameMemory mem;
            if (zrv::shell::rdram_base() != nullptr) return 2;
            zrv::test::Call(mem.rdram()).run(zrv::shell::on_game_init);
            if (zrv::shell::rdram_base() != mem.rdram()) return 3;
            if (recomp::load_u32(mem.rdram(), zrv::shell::kMemSizeWord) != 0x00400000u) return 4;
            // 0x8000 is flush-to-zero and 0x0040 is denormals-are-zero. Comparing with the whole
            // mask fails if just one of them is set.
            if ((_mm_getcsr() & 0x8040) != 0x8040) return 5;
            return 0;
        });
        const std::string out = zrv::test::plain_lines(r.output);
        ASSERT_EQ(r.exit_code, 0) << out;
        EXPECT_NE(out.find("s] osMemSize = 4 MB\n"), std::string::npos) << out;
        // The back end starts where the machine has a Vulkan device; either way the start is reported.
        const bool reported = out.find("s] ParaLLEl-RDP indisponivel: RDP nulo\n") != std::string::npos ||
                              out.find("s] ParaLLEl-RDP (Vulkan) ativo\n") != std::string::npos;
        // With --null-rsp or --no-rdp-vk, neither of the two start lines may appear.
        EXPECT_EQ(reported, c.rdp_line) << out;
    }
}

TEST(GameInit, GameThreadsAreNamedByTheirId) {
    zrv::test::GameMemory mem;
    const uint32_t thread = 0x80200000u;
    n64os::ThreadRecord(mem.rdram(), thread).set_id(6);
    std::string name;
    const unsigned saved = _mm_getcsr();
    zrv::shell::game_thread_name_callback(name, mem.rdram(), thread);
    EXPECT_EQ(name, "zrv thread 6");
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
    _mm_setcsr(saved);
}
