/*
 * These tests cover input driven by time: scripted pads, the autopress cycle and pokes into game
 * memory. Text is parsed into global entry lists, which are then queried with a time in seconds.
 * Pad state is worked out from the time alone, so any moment can be asked for directly, while
 * pokes are used up as they are applied and must be stepped through in rising time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/game_memory.h"
#include "shell/options.h"
#include "shell/timed_input.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

// Each parse call adds to the global lists, so entries left by one test would mix into the next
// without these resets.
class TimedInput : public ::testing::Test {
protected:
    void SetUp() override { reset_option_globals(); }
    void TearDown() override { reset_option_globals(); }
};

struct At {
    int port;
    double t;
    uint16_t buttons;
    float x;
    float y;
};

void expect_states(const std::vector<At>& states) {
    for (const At& a : states) {
        SCOPED_TRACE("port " + std::to_string(a.port) + " t " + std::to_string(a.t));
        const ScriptedPad p = scripted_state(a.port, a.t);
        EXPECT_EQ(p.buttons, a.buttons);
        EXPECT_FLOAT_EQ(p.x, a.x);
        EXPECT_FLOAT_EQ(p.y, a.y);
    }
}

// The fields are start, buttons and hold time, and the port defaults to 0. The hold covers 1.0 up
// to but not including 1.5, which is also the script's end.
TEST_F(TimedInput, OneShotEntryHoldsItsButtonsAndEndsTheScript) {
    parse_script("1:A:0.5");
    EXPECT_DOUBLE_EQ(script_end_time, 1.5);
    expect_states({{0, 0.99, 0, 0, 0}, {0, 1.0, 0x8000, 0, 0}, {0, 1.49, 0x8000, 0, 0}, {0, 1.5, 0, 0, 0},
                   {1, 1.2, 0, 0, 0}});
}

// The fourth field is the period: a press of 0.1 s at 2.0, 3.0, 4.0 and so on. Such an entry
// leaves script_end_time at 0.
TEST_F(TimedInput, PeriodicEntryRepeatsForEverWithoutEndingTheScript) {
    parse_script("2:S:0.1:1");
    EXPECT_DOUBLE_EQ(script_end_time, 0);
    expect_states({{0, 1.99, 0, 0, 0}, {0, 2.05, 0x1000, 0, 0}, {0, 2.2, 0, 0, 0}, {0, 3.05, 0x1000, 0, 0},
                   {0, 1000.05, 0x1000, 0, 0}, {0, 1000.5, 0, 0, 0}});
}

TEST_F(TimedInput, SticksAddUpAndAreClamped) {
    parse_script("0:-:5:0:1:0");
    parse_script("0:-:5:0:1:0;1:d:1:0:0:-0.25");
    // The second parse adds to the first, so two entries push x to 1 + 1 = 2, which is clamped to
    // 1.0.
    expect_states({{0, 0.5, 0, 1.0f, 0}, {0, 1.5, 0x0001, 1.0f, -0.25f}, {0, 5.0, 0, 0, 0}});
}

TEST_F(TimedInput, StickValuesThatAreNoNumberCountAsCentred) {
    parse_script("0:-:5:0:nan:0.5;0:-:5:0:inf:-inf;0:-:5:0:-inf:0");
    // The clamp acts on the sum. Clamping each entry first would give y = 0.5 - 1 = -0.5 instead
    // of -1.0.
    expect_states({{0, 1.0, 0, 0, -1.0f}});  // x: NaN, then +inf and -inf; y: 0.5 - inf
}

TEST_F(TimedInput, PortsCombinedButtonsAndShortEntries) {
    parse_script("3:AB:1:0:0:0:1;;3:A;4:ABZSUDLRlrwsad:1;5:x9- e:1");
    ASSERT_EQ(script_entries.size(), 3u);  // the empty entry and the two-field one are dropped
    // The seventh field picks the port, so AB shows on port 1 only. The fourteen letters together
    // give 0xFF3F, and characters that name no button add nothing.
    expect_states({{1, 3.5, 0xC000, 0, 0}, {0, 3.5, 0, 0, 0}, {0, 4.5, 0xFF3F, 0, 0}, {0, 5.5, 0, 0, 0}});
    // The entry without any known button still counts towards the end: 5 + 1 = 6.
    EXPECT_DOUBLE_EQ(script_end_time, 6.0);
}

TEST_F(TimedInput, AutopressCycle) {
    // The cycle lasts 3 s: 3.05 answers like 0.05, and 4.55 like 1.55, inside the second press.
    const std::vector<std::pair<double, uint16_t>> cases = {
        {0.0, 0x1000}, {0.14, 0x1000}, {0.2, 0}, {1.5, 0}, {1.6, 0x8000}, {1.7, 0}, {3.05, 0x1000}, {4.55, 0x8000}};
    for (const auto& [t, buttons] : cases) EXPECT_EQ(autopress_buttons(t), buttons) << t;
}

TEST_F(TimedInput, PokesAreWrittenOnceWhenDue) {
    test::GameMemory mem;
    // Each piece is time, address and value, the last two in hexadecimal with or without 0x.
    parse_pokes("5:80000318:00800000;6:0xA0000400:0x1;7:80000500");
    parse_pokes("8:9FFFFFFF:1");
    ASSERT_EQ(poke_entries.size(), 3u);  // the piece without a value is ignored

    EXPECT_EQ(test::capture_stdout([&] { apply_due_pokes(mem.rdram(), 4.9); }), "");
    EXPECT_EQ(test::capture_stdout([&] { apply_due_pokes(mem.rdram(), 5.0); }),
              "[poke    5.00s] 0x80000318 <- 0x00800000\n");
    EXPECT_EQ(recomp::load_u32(mem.rdram(), 0x80000318), 0x00800000u);
    // The word is cleared so that a second write of the same poke would be seen.
    recomp::store_u32(mem.rdram(), 0x80000318, 0);
    EXPECT_EQ(test::capture_stdout([&] { apply_due_pokes(mem.rdram(), 5.5); }), "");
    EXPECT_EQ(recomp::load_u32(mem.rdram(), 0x80000318), 0u);  // never repeated

    // An uncached-segment address reaches the same word.
    EXPECT_EQ(test::capture_stdout([&] { apply_due_pokes(mem.rdram(), 7.0); }),
              "[poke    7.00s] 0xA0000400 <- 0x00000001\n");
    // This poke was due at 6 but is applied by the first call after that, and the printed time is
    // the call's.
    EXPECT_EQ(recomp::load_u32(mem.rdram(), 0x80000400), 1u);

    // A word that would reach past game memory is refused, once.
    EXPECT_EQ(test::capture_stdout([&] { apply_due_pokes(mem.rdram(), 8.0); }),
              "[poke    8.00s] 0x9FFFFFFF fora da memoria: ignorado\n");
    EXPECT_EQ(test::capture_stdout([&] { apply_due_pokes(mem.rdram(), 9.0); }), "");
}

}  // namespace
}  // namespace zrv::shell
