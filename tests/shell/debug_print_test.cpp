/*
 * Tests the game's debug printing in two layers: format_debug_message, which expands a
 * printf-style format from emulated registers and stack, and the printing calls, which tag lines
 * with the time and limit them to 150 a second. Formatting is checked directly on game memory. The
 * printing tests run in a child process and examine its captured output, which also keeps their
 * line counts apart from each other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/debug_print.h"
#include "tests/kit/child_process.h"
#include "tests/shell/shell_test_util.h"
#include "tests/kit/game_memory_fixture.h"

using zrv::test::Call;

namespace {

// Both are addresses in game memory, 0x1000 bytes apart, so the longest format used here cannot
// run into the text.
constexpr uint32_t kFormat = 0x80200000u;
constexpr uint32_t kText = 0x80201000u;

// A double argument takes two 32-bit slots, high word first. For example 1.5 has the bits
// 0x3FF8000000000000, giving 0x3FF80000 here and 0 from low_word. memcpy reads the bits without
// breaking the aliasing rules.
uint32_t high_word(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return static_cast<uint32_t>(u >> 32);
}
uint32_t low_word(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return static_cast<uint32_t>(u);
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Steps one character past each match, so overlapping matches count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

struct FormatCase {
    const char* format;
    // The format itself is slot 0, and a 64-bit value must start at an even slot. In "%.2f" the
    // double therefore sits in slots 2 and 3, with 0xDEAD filling the skipped slot 1; in "%d %f"
    // the 7 fills slot 1 and no filler is needed.
    std::vector<uint32_t> slots;  // argument slots 1, 2, ... (a1..a3, then sp + 16, ...)
    const char* expected;
};

}  // namespace

TEST(DebugPrint, FormatsFromRegistersAndStackAsTheConsoleConventionPlacesThem) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    zrv::test::poke_string(rdram, kText, "pista");
    // Several rows fix special results. A negative width from * aligns left, so -3 with 5 gives "5
    // ". %n is printed as it stands and takes no slot, so the following %d still reads the 3. %p
    // ignores its width, and one trailing line break is dropped. %hd keeps the low 16 bits:
    // 0x0001FFFE becomes 0xFFFE, which is -2.
    const FormatCase cases[] = {
        {"%d %s", {0xFFFFFFFBu, 0}, "-5 (null)"},
        {"%s!", {kText}, "pista!"},
        {"%.2f", {0xDEAD, high_word(3.14159), low_word(3.14159)}, "3.14"},
        {"%d %f", {7, high_word(1.5), low_word(1.5)}, "7 1.500000"},
        {"%d %d %f", {1, 2, 0xDEAD, high_word(-2.25), low_word(-2.25)}, "1 2 -2.250000"},
        {"%lld", {0xDEAD, 0x00000001u, 0x00000002u}, "4294967298"},
        {"%llx|%d", {0xDEAD, 0xAABBCCDDu, 0x11223344u, 9}, "aabbccdd11223344|9"},
        {"%hx", {0x12345678u}, "5678"},
        {"%hd", {0x0001FFFEu}, "-2"},
        {"%x %X %o %u", {255, 255, 8, 0xFFFFFFFFu}, "ff FF 10 4294967295"},
        {"[%5d|%-4d|%05d]", {42, 7, 0xFFFFFFFDu}, "[   42|7   |-0003]"},
        {"[%*d|%.*f]", {6, 13, 1, high_word(2.5), low_word(2.5)}, "[    13|2.5]"},
        {"[%*d]", {0xFFFFFFFDu, 5}, "[5  ]"},
        {"%c%c", {'o', 'k'}, "ok"},
        {"%p", {0x80001234u}, "0x80001234"},
        {"%-12p", {0x1u}, "0x00000001"},
        {"%5%", {}, "%"},
        {"100%%", {}, "100%"},
        {"fim %5", {}, "fim %5"},
        {"fim %l", {}, "fim %"},
        {"%n e %d", {3}, "%n e 3"},
        {"%zd %ld %Lq", {4, 5}, "4 5 %"},
        {"linha\n", {}, "linha"},
        {"linha\r\n", {}, "linha"},
        {"", {}, ""},
    };
    for (const FormatCase& c : cases) {
        zrv::test::poke_string(rdram, kFormat, c.format);
        // A new Call per case starts the argument slots over, with the format first.
        Call call(rdram);
        call.arg(kFormat);
        for (uint32_t w : c.slots) call.arg(w);
        EXPECT_EQ(zrv::shell::format_debug_message(rdram, &call.ctx), c.expected) << "format " << c.format;
    }
}

TEST(DebugPrint, NullFormatAndLongStrings) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    Call null_format(rdram);
    null_format.arg(0);
    EXPECT_EQ(zrv::shell::format_debug_message(rdram, &null_format.ctx), "(null)");

    // A string argument is cut at 1024 characters. The closing ">" in the expected text shows that
    // the limit applies to the argument and not to the whole message.
    const std::string long_text(1500, 'x');
    zrv::test::poke_string(rdram, kText, long_text.c_str());
    zrv::test::poke_string(rdram, kFormat, "<%s>");
    Call call(rdram);
    call.arg(kFormat).arg(kText);
    EXPECT_EQ(zrv::shell::format_debug_message(rdram, &call.ctx), "<" + std::string(1024, 'x') + ">");

    // A pointer that does not lead into game memory gives an empty text, not a crash.
    Call wild(rdram);
    wild.arg(kFormat).arg(0x00001000u);
    EXPECT_EQ(zrv::shell::format_debug_message(rdram, &wild.ctx), "<>");
}

TEST(DebugPrint, PrintsOneTaggedLinePerCall) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        zrv::test::poke_string(rdram, kFormat, "volta %d de %d\n");
        Call(rdram).arg(kFormat).arg(2).arg(3).run(zrv::shell::debug_print);
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    ASSERT_EQ(r.exit_code, 0) << out;
    // The format ends in a line break of its own, yet only one may follow the text; the formatter
    // drops it and the printer ends the line.
    EXPECT_EQ(count_of(out, "] volta 2 de 3\n"), 1u) << out;
    EXPECT_NE(out.find("[dbg "), std::string::npos) << out;
}

TEST(DebugPrint, AtMostOneHundredFiftyLinesInOneSecondThenTheDroppedCount) {
    auto r = zrv::test::run_in_child([] {
        // The times run from 12.000 to 12.796, so all 200 lines fall in the same whole second: m0
        // to m149 are printed and 50 are dropped.
        for (int i = 0; i < 200; i++) zrv::shell::debug_print_line(12.0 + i * 0.004, "m" + std::to_string(i));
        // The dropped count appears only when a line arrives in a later second, just before that
        // line and with its time. Second 13 has no lines, so the count waits until 14.5.
        zrv::shell::debug_print_line(14.5, "depois");
        zrv::shell::debug_print_line(14.6, "ultima");
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    ASSERT_EQ(r.exit_code, 0) << out;
    EXPECT_EQ(count_of(out, "] m"), 150u);
    EXPECT_NE(out.find("] m149\n"), std::string::npos);
    EXPECT_EQ(out.find("] m150\n"), std::string::npos);
    EXPECT_NE(out.find("[dbg   14.50s] ... 50 mensagens descartadas no segundo anterior\n[dbg   14.50s] depois\n"
                            "[dbg   14.60s] ultima\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(count_of(out, "descartadas"), 1u);
}

// The same through the game-facing call on the real debug clock: 200 calls inside one whole second
// of it (the test waits for the start of a new second first).
TEST(DebugPrint, GameCallsInOneSecondOfTheDebugClock) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        zrv::test::poke_string(rdram, kFormat, "quadro %d");
        const double start = zrv::shell::debug_clock_seconds();
        // Waiting for the second to change gives the 200 calls almost a full second; starting at a
        // random point could split them over two limits.
        while (static_cast<long long>(zrv::shell::debug_clock_seconds()) == static_cast<long long>(start)) {
        }
        const long long second = static_cast<long long>(zrv::shell::debug_clock_seconds());
        for (int i = 0; i < 200; i++) Call(rdram).arg(kFormat).arg(static_cast<uint32_t>(i)).run(zrv::shell::debug_print);
        // If the calls crossed into another second, the limit began again and the expected counts
        // no longer hold, so exit code 2 makes the parent skip the test.
        if (static_cast<long long>(zrv::shell::debug_clock_seconds()) != second) return 2;  // too slow to judge
        while (static_cast<long long>(zrv::shell::debug_clock_seconds()) == second) {
        }
        Call(rdram).arg(kFormat).arg(999).run(zrv::shell::debug_print);
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    if (r.exit_code == 2) GTEST_SKIP() << "200 calls took longer than the rest of a second";
    ASSERT_EQ(r.exit_code, 0) << out;
    // 150 lines from the full second plus "quadro 999" from the next one.
    EXPECT_EQ(count_of(out, "] quadro "), 151u) << out;
    EXPECT_EQ(count_of(out, "] ... 50 mensagens descartadas no segundo anterior\n"), 1u) << out;
    EXPECT_LT(out.find("descartadas"), out.find("quadro 999"));
}
