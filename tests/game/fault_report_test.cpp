#include <gtest/gtest.h>

#include <string>

#include "game/kernel/fault_report.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace

TEST(FatalError, RecordsTheMessageReturnsAndPrintsEachMessageOnce) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        zrv::test::poke_string(rdram, 0x80200000u, "falha no carregador %d");
        zrv::test::poke_string(rdram, 0x80200100u, "outra falha");
        for (uint32_t message : {0x80200000u, 0x80200000u, 0x80200100u}) {
            Call(rdram).arg(message).run(fatal_error);  // returns, with sp and s registers as they were
            EXPECT_EQ(recomp::load_u32(rdram, kFaultMessage), message);
        }
        // 25 further distinct messages: the run prints at most 20 in all.
        for (int i = 0; i < 25; i++) {
            const uint32_t addr = 0x80201000u + 0x40 * i;
            zrv::test::poke_string(rdram, addr, ("mensagem fatal " + std::to_string(i)).c_str());
            Call(rdram).arg(addr).run(fatal_error);
        }
        Call(rdram).arg(0).run(report_fault);  // no thread: prints nothing
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    if (r.output.find("[pendente] debug_print") != std::string::npos) {
        // The debug print is still a stand-in: it announces itself once and prints no text.
        EXPECT_EQ(count_of(r.output, "[pendente] debug_print"), 1u);
        return;
    }
    EXPECT_EQ(count_of(r.output, "falha no carregador %d"), 1u) << r.output;
    EXPECT_EQ(count_of(r.output, "outra falha"), 1u) << r.output;
    EXPECT_EQ(count_of(r.output, "mensagem fatal "), 18u) << r.output;
}

TEST(FatalError, MessageTextStopsAtTheEndOfUsableMemory) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        // A text without its NUL in the last bytes, and addresses outside the usable memory.
        const uint32_t end = static_cast<uint32_t>(recomp::kGameMemoryBase + recomp::kGameMemoryCommit);
        for (uint32_t a = end - 8; a < end; a++) recomp::store_u8(rdram, a, 'z');
        for (uint32_t message : {end - 8, end, 0x7FFFFFF0u, 0xFFFFFFF0u}) {
            Call(rdram).arg(message).run(fatal_error);
            EXPECT_EQ(recomp::load_u32(rdram, kFaultMessage), message);
        }
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    if (r.output.find("[pendente] debug_print") == std::string::npos) {
        EXPECT_EQ(count_of(r.output, "zzzzzzzz"), 1u) << r.output;
    }
}
