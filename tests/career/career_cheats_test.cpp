// The cheat effects reached through the kernel's handlers: each one's exact change to career_state.
#include <map>
#include <vector>

#include "tests/career/career_fixture.h"

using namespace zrv::game;
using namespace zrv::test;

namespace {

using Changes = std::map<uint32_t, uint8_t>;  // byte offset in the career (game order) -> new byte

struct Cheats : CareerFixture {
    void SetUp() override { start_career(); }

    std::vector<uint8_t> snapshot() {
        std::vector<uint8_t> out(0x1104);
        for (uint32_t i = 0; i < out.size(); i++) out[i] = byte(C + i);
        return out;
    }
    Changes run(uint32_t handler) {
        const auto before = snapshot();
        at(handler, {0x800B7400u});  // the kernel handler's pad record
        const auto after = snapshot();
        Changes changed;
        for (uint32_t i = 0; i < before.size(); i++) {
            if (before[i] != after[i]) changed[i] = after[i];
        }
        return changed;
    }
    static uint32_t off(uint32_t addr) { return addr - C; }
    // Unlocked (and available, where it was not) for cars first..last.
    void cars(Changes& c, int32_t first, int32_t last) {
        for (int32_t i = first; i <= last; i++) {
            c[off(car(i) + career_car::kUnlocked)] = 1;
            if (byte(car(i) + career_car::kAvailable) == 0) c[off(car(i) + career_car::kAvailable)] = 1;
        }
    }
    void teams(Changes& c, int32_t first, int32_t last) {
        for (int32_t t = first; t <= last; t++) {
            if (byte(team(t) + career_team::kUnlocked) == 0) c[off(team(t) + career_team::kUnlocked)] = 1;
        }
    }
};

}  // namespace

TEST_F(Cheats, EachEffectChangesExactlyItsBytes) {
    struct Case {
        const char* name;
        uint32_t handler;
        Changes expected;
    };
    std::vector<Case> cases;
    Changes second_set, first_set, second_series, first_series, courses, car34, car16;
    cars(second_set, 17, 33);
    teams(second_set, 7, 14);
    cars(first_set, 0, 16);
    teams(first_set, 0, 7);
    for (int32_t id = 10; id < 20; id++) second_series[off(series(id) + career_series::kUnlocked)] = 1;
    for (int32_t id = 2; id < 10; id++) first_series[off(series(id) + career_series::kUnlocked)] = 1;
    for (int32_t i = 10; i < 58; i++) courses[off(course(i) + career_course::kUnlocked)] = 1;
    cars(car34, 34, 34);
    car34[off(team(12) + career_team::kCarCount) ^ 3] = 3;  // the count word's low byte
    cars(car16, 16, 16);
    teams(car16, 6, 6);
    cases.push_back({"unlock_second_set", 0x80002950, second_set});
    cases.push_back({"unlock_first_set", 0x80002978, first_set});
    cases.push_back({"unlock_second_series", 0x800029A0, second_series});
    cases.push_back({"unlock_first_series", 0x800029C8, first_series});
    cases.push_back({"unlock_all_courses", 0x800029F0, courses});
    cases.push_back({"enable_option_a", 0x80002A68, {{off(C + career::kOptionA), 1}}});
    cases.push_back({"unlock_car34", 0x80002A90, car34});
    cases.push_back({"unlock_car16", 0x80002AB8, car16});
    cases.push_back({"toggle_track_option", 0x80002AE0, {{off(C + career::kTrackOption), 1}}});
    cases.push_back({"noop", 0x80002B08, {}});
    for (const Case& k : cases) {
        SetUp();
        EXPECT_EQ(run(k.handler), k.expected) << k.name;
    }
}

TEST_F(Cheats, TogglesAndTheirCareerConsequences) {
    // The first set's code opens team 7 of the second set but none of its cars.
    run(0x80002978);
    EXPECT_EQ(byte(team(7) + career_team::kUnlocked), 1);
    for (int32_t i = 17; i <= 19; i++) EXPECT_EQ(byte(car(i) + career_car::kUnlocked), 0);
    EXPECT_EQ(at(0x80066558, {C}), 1u);  // career_any_second_set_team_unlocked

    // The second series' code lets the second set's teams be evaluated by rank.
    EXPECT_EQ(at(0x800664F4, {C}), 0u);
    run(0x800029A0);
    EXPECT_EQ(at(0x800664F4, {C}), 1u);

    // Car 34 at a count of 3 keeps the count.
    set(team(12) + career_team::kCarCount, 3);
    run(0x80002A90);
    EXPECT_EQ(word(team(12) + career_team::kCarCount), 3);

    // Option C on fills the credits; off leaves them.
    set(C + career::kRestartCredits, 2);
    Changes on = run(0x80002A18);
    EXPECT_EQ(byte(C + career::kOptionC), 1);
    EXPECT_EQ(word(C + career::kRestartCredits), 9);
    EXPECT_EQ(on.size(), 2u);
    set(C + career::kRestartCredits, 4);
    Changes off = run(0x80002A18);
    EXPECT_EQ(byte(C + career::kOptionC), 0);
    EXPECT_EQ(word(C + career::kRestartCredits), 4);
    EXPECT_EQ(off.size(), 1u);

    // Option B twice is off again; the track option toggles back as well.
    run(0x80002A40);
    EXPECT_EQ(byte(C + career::kOptionB), 1);
    EXPECT_EQ(run(0x80002A40).size(), 1u);
    EXPECT_EQ(byte(C + career::kOptionB), 0);
    run(0x80002AE0);
    run(0x80002AE0);
    EXPECT_EQ(byte(C + career::kTrackOption), 0);
}
