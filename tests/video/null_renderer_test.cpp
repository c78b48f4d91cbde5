/*
 * Feeds hand-written command lists to NullRenderer and checks the text it prints, its opcode and
 * anomaly counts, and the SP events it sends. A task carries two streams, the main list (printed
 * as A) and the transform list (B), and command 0x0E in the main list leads to a block that is
 * counted separately. send_dl() waits for SIG0 through a hook, which the tests replace to answer
 * at once or on demand. That hook, the recorder pointer and the shell's counters are globals, so
 * the fixture resets the hook and counters around the tests, and lists must be in memory before a
 * task is sent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "common/game_memory.h"
#include "shell/host_counters.h"
#include "shell/options.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/rsp/ucode_fixture.h"
#include "video/null_renderer.h"
#include "video/rdp_work_queue.h"

using namespace zrv::video;
using zrv::test::EventRecorder;
using zrv::test::write_commands;

namespace {

constexpr uint32_t kMainList = 0x80110000u;
constexpr uint32_t kTransformList = 0x80120000u;
// Command 0x0E refers to this block by its low 24 bits, 0x140000.
constexpr uint32_t kBlock = 0x80140000u;

// The game's SIG0 arrives at once; the recorder sees what was sent before it.
EventRecorder* recorder = nullptr;
std::vector<uint32_t> messages_before_sig0;
bool sig0_now(int) {
    // Tests that record nothing leave the pointer null, so the hook then just answers. Taking the
    // events here also empties the recorder, which separates what came before SIG0 from what
    // follows.
    if (recorder) messages_before_sig0 = recorder->take();
    return true;
}

class NullRendererTest : public testing::Test {
protected:
    void SetUp() override {
        NullRenderer::set_sig0_wait(sig0_now);
        // Task numbers in the output are counted from this global, so it must be 0 for the first
        // task to print as #1.
        zrv::shell::gfx_task_count.store(0);
        zrv::shell::screen_update_count.store(0);
        zrv::shell::dump_from_task = 0;
        // A lone 0x1A ends the transform list at once, so tests that care about the main list
        // alone still have a terminated stream B.
        write_commands(rdram, kTransformList, {{0x1A000000u, 0}});
    }
    void TearDown() override {
        NullRenderer::set_sig0_wait(nullptr);
        zrv::shell::dump_from_task = 0;
    }

    recomp::OSTask task(uint32_t data_size, uint32_t type = 1) const {
        // Zeroed first, so the fields not set here print as 0x0 in the expected task line.
        recomp::OSTask t{};
        t.type = type;
        t.data_ptr = kMainList;
        t.data_size = data_size;
        t.yield_data_ptr = kTransformList;
        return t;
    }

    // Runs send_dl and returns what it printed, time stamps as "T".
    std::string send(NullRenderer& r, const recomp::OSTask& t) {
        testing::internal::CaptureStdout();
        r.send_dl(t);
        return without_times(testing::internal::GetCapturedStdout());
    }
    static std::string summary(NullRenderer& r) {
        testing::internal::CaptureStdout();
        r.print_summary();
        return testing::internal::GetCapturedStdout();
    }
    static std::string without_times(const std::string& text) {
        // Replaces the spaces and the number together, so "[gfx   12.34s]" becomes "[gfx T]"
        // whatever the padding.
        return std::regex_replace(text, std::regex(" +[0-9]+\\.[0-9]+s"), " T");
    }

    // Must stay declared before rdram, whose initializer calls into it.
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
};

}  // namespace

TEST_F(NullRendererTest, TaskLinesForTheFirstThreeAndEvery300th) {
    NullRenderer r(rdram);
    std::string out;
    for (int i = 0; i < 4; i++) out += send(r, task(8, 2));
    // The count goes up before the line is printed, so the next two tasks are #299 and #300.
    zrv::shell::gfx_task_count.store(298);
    out += send(r, task(8, 2));
    out += send(r, task(8, 2));
    // The trailing space makes "#3 " fail to match "#300 ".
    for (const char* n : {"#1 ", "#2 ", "#3 ", "#300 "}) EXPECT_NE(out.find(std::string("tarefa ") + n), std::string::npos) << n;
    for (const char* n : {"#4 ", "#299 "}) EXPECT_EQ(out.find(std::string("tarefa ") + n), std::string::npos) << n;
    EXPECT_NE(out.find("[gfx T] tarefa #1 tipo=2 flags=0x0 boot=0x00000000/0x0 ucode=0x00000000/0x0 "
                       "data=0x00000000/0x0 out=0x00000000/0x0 dl=0x80110000/0x8 yield=0x80120000\n"),
              std::string::npos)
        << out;
}

TEST_F(NullRendererTest, DumpWindowIsEightTasksFromTheOption) {
    write_commands(rdram, kMainList, {{0x04000000u, 0x1234}, {0x02000000u, 0}});
    NullRenderer r(rdram);
    zrv::shell::dump_from_task = 5;
    std::string out;
    for (int i = 0; i < 13; i++) out += send(r, task(16));
    for (int n = 1; n <= 13; n++) {
        // The space after the number keeps "#1 " from matching tasks 10 to 13.
        const bool dumped = out.find("[dump] tarefa #" + std::to_string(n) + " ") != std::string::npos;
        EXPECT_EQ(dumped, n >= 5 && n <= 12) << n;
    }
    EXPECT_NE(out.find("[dump]   A @0x80110000:\n[dump]       0: 04000000 00001234\n[dump]       1: 02000000 00000000\n"
                       "[dump]   B @0x80120000:\n[dump]       0: 1A000000 00000000\n[dump]   B @kick 0x80120000:\n"),
              std::string::npos)
        << out;
    zrv::shell::dump_from_task = 0;
    EXPECT_EQ(send(r, task(16)).find("[dump]"), std::string::npos);
}

TEST_F(NullRendererTest, SizeMismatchesAndAnomaliesAreCounted) {
    NullRenderer r(rdram);
    // Three commands take 24 bytes. The first task states that size and prints no mismatch; the
    // second states 32, or four commands, and must be reported.
    write_commands(rdram, kMainList, {{0x04000000u, 0}, {0x0A000000u, 0}, {0x02000000u, 0}});
    EXPECT_EQ(send(r, task(24)).find("fluxo A terminou"), std::string::npos);
    EXPECT_NE(send(r, task(32)).find("[gfx] tarefa #2: fluxo A terminou em 02 apos 3 comandos, data_size/8 = 4\n"),
              std::string::npos);
    // 0x20 lies outside the main set, 0x22 and 0x00 do not; 0x02 inside the transform list and an
    // early 0x1A are misplaced ends.
    write_commands(rdram, kMainList, {{0x20000000u, 0}, {0x22000000u, 0}, {0x00000000u, 0}, {0x02000000u, 0}});
    write_commands(rdram, kTransformList, {{0x02000000u, 0}, {0x1A000000u, 0}});
    send(r, task(32));
    write_commands(rdram, kMainList, {{0x1A000000u, 0}});
    send(r, task(8));
    const std::string s = summary(r);
    EXPECT_NE(s.find("principal fora de {00,02,04,...,26} = 3;"), std::string::npos) << s;
    // One mismatch in four tasks: just the second counts. The last, whose main list begins with a
    // misplaced 0x1A, adds an anomaly but no mismatch.
    EXPECT_NE(s.find("[gfx] fluxo A com data_size != comandos ate o 02: 1;"), std::string::npos) << s;
}

TEST_F(NullRendererTest, BlockWalkStopsAt16384EntriesWithoutEnd) {
    // More entries than the limit and no 0xDF among them, so the limit is what stops the walk.
    for (uint32_t i = 0; i < 20000; i++) write_commands(rdram, kBlock + 8 * i, {{0xE7000000u, 0}});
    recomp::store_u32(rdram, kBlock + 8 * 5, 0x10000000u);  // below 0xC9: nested anomaly
    write_commands(rdram, kMainList, {{0x0E000000u, kBlock & 0xFFFFFF}, {0x02000000u, 0}});
    NullRenderer r(rdram);
    send(r, task(16));
    const std::string s = summary(r);
    // 1 + 16,383 = 16,384 entries. The odd command at entry 5 is counted as an anomaly but does
    // not end the walk, or there would be just five E7.
    EXPECT_NE(s.find("[gfx] opcodes listas 0E   : 10 x1 E7 x16383\n"), std::string::npos) << s;
    EXPECT_NE(s.find("aninhada fora de [C9..FF] = 1\n"), std::string::npos) << s;
}

TEST_F(NullRendererTest, SpBreaksOnlyAfterSig0) {
    EventRecorder events(rdram);
    recorder = &events;
    write_commands(rdram, kMainList, {{0x0E000000u, kBlock & 0xFFFFFF}, {0x02000000u, 0}});
    write_commands(rdram, kBlock, {{0xDF000000u, 0}});
    write_commands(rdram, kTransformList, {{0x12000000u, 0}, {0x0C000000u, 0}, {0x12000000u, 0}, {0x1A000000u, 0}});
    NullRenderer r(rdram);
    // Filled with a marker, so that finding it empty afterwards proves both that the hook ran and
    // that no event had been sent by then.
    messages_before_sig0 = {0xFFFF};
    send(r, task(16));
    // The pointer refers to a local object and has to be cleared before that goes out of scope.
    recorder = nullptr;
    EXPECT_TRUE(messages_before_sig0.empty());
    EXPECT_EQ(events.take(), (std::vector<uint32_t>{EventRecorder::kSpBreak, EventRecorder::kSpBreak}));
    // Both breaks are delivered because a recorder is registered. Without one they count as lost,
    // as in the golden summary below.
    EXPECT_NE(summary(r).find("(comando 0x12): 2 entregues, 0 perdidos"), std::string::npos);
}

std::atomic<bool> sig0_released{false};
// Holds the walk inside its SIG0 wait until the test lets go, which stands for a game that has not
// answered yet.
bool sig0_when_released(int) {
    while (!sig0_released.load()) std::this_thread::yield();
    return true;
}

TEST_F(NullRendererTest, SummaryDoesNotWaitForAWalkWaitingForSig0) {
    // A timed end prints the summary while the Gfx Thread may sit in a task waiting for SIG0.
    NullRenderer r(rdram);
    write_commands(rdram, kMainList, {{0x04000000u, 0}, {0x02000000u, 0}});
    // This task completes with the immediate hook and gives the summary finished figures to print.
    send(r, task(16));
    NullRenderer::set_sig0_wait(sig0_when_released);
    sig0_released.store(false);
    std::thread gfx([&] { r.send_dl(task(16)); });
    std::atomic<bool> printed{false};
    std::string text;
    // The summary runs on its own thread, so if it did block, the test could still time out after
    // about five seconds, release the walk and fail normally.
    std::thread monitor([&] {
        text = summary(r);
        printed.store(true);
    });
    for (int i = 0; i < 5000 && !printed.load(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read before SIG0 is released: afterwards even a summary that had been waiting would finish.
    // The release must also come before the joins, or gfx would never end.
    const bool printed_during_walk = printed.load();
    sig0_released.store(true);
    gfx.join();
    monitor.join();
    EXPECT_TRUE(printed_during_walk);
    // The figures are those of the first task alone; the one still waiting has added nothing. A
    // search is used because the other thread's output can land in the same capture.
    EXPECT_NE(text.find("[gfx] opcodes fluxo A     : 02 x1 04 x1\n"), std::string::npos) << text;
}

TEST_F(NullRendererTest, StreamsOutsideGameMemoryEndTheWalk) {
    NullRenderer r(rdram);
    recomp::OSTask t = task(16);
    t.data_ptr = 0x00001000u;
    t.yield_data_ptr = 0x7FFFFFF8u;
    const std::string out = send(r, t);
    // The 2 comes from data_size, 16 / 8. Nothing was read from the bad address, as the empty
    // opcode line of the summary shows.
    EXPECT_NE(out.find("fluxo A: 2 comandos; primeiros:\n"), std::string::npos) << out;
    EXPECT_NE(summary(r).find("[gfx] opcodes fluxo A     :\n"), std::string::npos);
}

TEST_F(NullRendererTest, SceneSwitchesAndGoldenSummary) {
    NullRenderer r(rdram);
    write_commands(rdram, kMainList, {{0x0E000000u, kBlock & 0xFFFFFF}, {0x10000000u, 0x10000000u}, {0x02000000u, 0}});
    write_commands(rdram, kBlock, {{0xE7000000u, 0}, {0xDF000000u, 0}});
    write_commands(rdram, kTransformList, {{0x0C0008B0u, 0x05440030u}, {0x12000000u, 0}, {0x1A000000u, 0}});
    const std::string first = send(r, task(24));
    // This opcode line merges both streams: 0C, 12 and 1A come from the transform list. The final
    // summary lists A and B separately.
    EXPECT_NE(first.find("[cena T] tarefa #1: 3D (2 comandos 3D nesta tarefa)\n"
                         "    fluxo A (3 comandos) opcodes: 02 x1 0C x1 0E x1 10 x1 12 x1 1A x1\n"
                         "    primeiros 16 comandos: [0E000000 00140000] [10000000 10000000] [02000000 00000000]\n"),
              std::string::npos)
        << first;
    // Both lists now hold just their end commands, so the task has no 3D commands and the scene
    // changes to 2D.
    write_commands(rdram, kMainList, {{0x02000000u, 0}});
    write_commands(rdram, kTransformList, {{0x1A000000u, 0}});
    const std::string second = send(r, task(8));
    EXPECT_NE(second.find("[cena T] tarefa #2: 2D (0 comandos 3D nesta tarefa)\n"), std::string::npos) << second;
    r.update_screen();
    // Compared whole, so any change of wording, order or spacing fails. The totals cover both
    // tasks: 02 and 1A appear twice because each task ended both of its streams.
    EXPECT_EQ(summary(r),
              "[gfx] resumo: 2 tarefas, 1 atualizacoes de tela\n"
              "[gfx] opcodes fluxo A     : 02 x2 0E x1 10 x1\n"
              "[gfx] opcodes fluxo B     : 0C x1 12 x1 1A x2\n"
              "[gfx] opcodes listas 0E   : DF x1 E7 x1\n"
              "[gfx] anomalias: principal fora de {00,02,04,...,26} = 0; aninhada fora de [C9..FF] = 0\n"
              "[gfx] tarefas com comandos 3D: 1 (2 comandos 3D no total)\n"
              "[gfx] eventos SP_BREAK (comando 0x12): 0 entregues, 1 perdidos (jogo sem registro)\n"
              "[gfx] fluxo A com data_size != comandos ate o 02: 0; fluxos sem terminador: 0; esperas de SIG0 > 1 s: 0\n");
}
