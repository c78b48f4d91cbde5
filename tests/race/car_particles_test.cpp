// The particle set of a player's car on plain game memory: emission, life, movement, the window of
// relative positions, the ring of slots, the colours and the display tables.
#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "game/kernel/math_types.h"
#include "game/race/car_particles.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u32;
using zrv::test::Call;

namespace {

namespace smoke_set = car_particles;
namespace smoke_pool = particle_pool;
namespace smoke_state = particle_state;
constexpr uint32_t kSmokeSet = 0x80300000u, kSmokePool = 0x80300040u;
// The arrays sit 0x1000 bytes apart, which leaves room for 128 slots: positions and velocities
// take 6 bytes a slot (0x300 in all) and states take 8 (0x400).
constexpr uint32_t kSmokePositions = 0x80301000u, kSmokeStates = 0x80302000u, kSmokeVelocities = 0x80303000u;
constexpr uint32_t kSmokePoint = 0x80304000u, kSmokeVelocity = 0x80304010u, kSmokeCarPosition = 0x80304020u;

class CarParticles : public ::testing::Test {
protected:
    CarParticles() : rdram(mem.rdram()) {}
    // Links the set to its pool and arrays. The next slot, the live count and the origin are not
    // written here, so the first emission lands in slot 0 only because fresh memory reads as zero.
    void SetUp() override {
        zrv::test::set_game_float_mode();
        store_u32(rdram, kSmokeSet + smoke_set::kPool, kSmokePool);
        store_u32(rdram, kSmokeSet + smoke_set::kVelocities, kSmokeVelocities);
        store_u32(rdram, kSmokePool + smoke_pool::kPositions, kSmokePositions);
        store_s32(rdram, kSmokePool + smoke_pool::kSlotCount, 128);
        store_u32(rdram, kSmokePool + smoke_pool::kStates, kSmokeStates);
    }
    // The vectors go through game memory because the emitter takes their addresses. The casts keep
    // the bits of a negative strength, so -5 still arrives as a signed -5.
    void emit(Vec3 at, int32_t strength, Vec3 velocity, int32_t kind, uint32_t colour = 0x80808000u) {
        store_vec3(rdram, kSmokePoint, at);
        store_vec3(rdram, kSmokeVelocity, velocity);
        Call(rdram).arg(kSmokeSet).arg(kSmokePoint).arg(static_cast<uint32_t>(strength)).arg(kSmokeVelocity).arg(static_cast<uint32_t>(kind)).arg(colour)
            .run(car_particles_emit);
    }
    void step(Vec3 car = {0.0f, 0.0f, 0.0f}) {
        store_vec3(rdram, kSmokeCarPosition, car);
        Call(rdram).arg(kSmokeSet).arg(kSmokeCarPosition).run(car_particles_step);
    }
    int32_t size(uint32_t slot) const { return load_s16(rdram, kSmokeStates + 8 * slot + smoke_state::kSize); }
    int32_t age(uint32_t slot) const { return load_u8(rdram, kSmokeStates + 8 * slot + smoke_state::kAge); }
    int32_t pos(uint32_t slot, uint32_t axis) const { return load_s16(rdram, kSmokePositions + 6 * slot + 2 * axis); }
    int32_t vel(uint32_t slot, uint32_t axis) const { return load_s16(rdram, kSmokeVelocities + 6 * slot + 2 * axis); }
    int32_t live() const { return load_s32(rdram, kSmokeSet + smoke_set::kLiveCount); }

    // Must stay declared before rdram: members are initialised in declaration order and the
    // constructor takes rdram from mem.
    zrv::test::GameMemory mem;
    uint8_t* rdram;
};

TEST_F(CarParticles, StrengthSetsTheLifeAndKindOneLivesInTheSecondHalfOfTheAgeRange) {
    // The starting age is 31 less an eighth of the strength: 31 - 48 / 8 = 25. Kind 1 adds 32, so
    // strength 0 gives 63. The particle is retired by the step that would take its age to 32 or
    // 64, the end of its half.
    emit({1.0f, 0.0f, 0.0f}, 48, {1.0f, 0.0f, 0.0f}, 0);
    EXPECT_EQ(age(0), 25);
    EXPECT_EQ(size(0), 20);
    EXPECT_EQ(pos(0, 0), 128);
    EXPECT_EQ(vel(0, 0), 16);
    for (int k = 1; k <= 6; k++) {
        step();
        ASSERT_EQ(size(0), 20 + 4 * k) << "step " << k;
    }
    // Each step moves the particle by a quarter of its velocity, truncated, and then takes 1 off
    // the velocity: 16, 15, 14, 13, 12 and 11 give 4, 3, 3, 3, 3 and 2.
    EXPECT_EQ(pos(0, 0), 128 + 4 + 3 + 3 + 3 + 3 + 2);
    EXPECT_EQ(live(), 1);
    step();
    EXPECT_EQ(size(0), 0) << "the seventh step wraps the life counter";
    EXPECT_EQ(live(), 0);

    emit({0.0f, 0.0f, 0.0f}, 0, {1.0f, 1.0f, 1.0f}, 1);
    EXPECT_EQ(age(1), 63);
    step();
    EXPECT_EQ(size(1), 0);
    EXPECT_EQ(pos(1, 0), 0) << "retired unmoved";
    EXPECT_EQ(live(), 0);
}

TEST_F(CarParticles, AParticleLeavingTheRelativeWindowInXIsRetiredWithYAndZUnchanged) {
    // At 16 a unit, velocity 2.5 is stored as 40 and adds 10, so 16380 becomes 16390 and crosses
    // the edge. Y and z would each have moved by 4 if the step had not stopped at x.
    emit({16380.0f / 128.0f, 0.0f, 0.0f}, 200, {2.5f, 1.0f, 1.0f}, 0);
    ASSERT_EQ(pos(0, 0), 16380);
    step();
    EXPECT_EQ(size(0), 0);
    EXPECT_EQ(pos(0, 1), 0);
    EXPECT_EQ(pos(0, 2), 0);
    EXPECT_EQ(live(), 0);
}

TEST_F(CarParticles, TheRingHoldsAtMost128LiveParticles) {
    // The last two emissions overwrite slots 0 and 1 while these are still live, so they must not
    // raise the live count; the next slot is then 130 - 128 = 2.
    for (int k = 0; k < 130; k++) emit({0.0f, 0.0f, 0.0f}, 100, {0.0f, 0.0f, 0.0f}, 0);
    EXPECT_EQ(live(), 128);
    EXPECT_EQ(load_s32(rdram, kSmokeSet + smoke_set::kNextSlot), 2);
}

TEST_F(CarParticles, VelocitiesSettleAcrossToZeroAndUpToNine) {
    emit({0.0f, 0.0f, 0.0f}, 200, {0.0f, 0.0f, 0.0f}, 0);
    emit({0.0f, 0.0f, 0.0f}, 200, {0.0f, 0.0f, 0.0f}, 0);
    // Written straight into the velocity array, past the emitter's scaling. Offset 4 is z and
    // offset 6 starts slot 1; z needs one start above 9 and one below it to show both directions.
    store_s16(rdram, kSmokeVelocities + 0, -3);
    store_s16(rdram, kSmokeVelocities + 4, 12);
    store_s16(rdram, kSmokeVelocities + 6 + 4, 5);
    const int expected[4][3] = {{-2, 11, 6}, {-1, 10, 7}, {0, 9, 8}, {0, 9, 9}};
    for (const auto& e : expected) {
        step();
        EXPECT_EQ(vel(0, 0), e[0]);
        EXPECT_EQ(vel(0, 2), e[1]);
        EXPECT_EQ(vel(1, 2), e[2]);
    }
}

TEST_F(CarParticles, ColoursAreLightenedAndTheRedSmokeSwitchDropsGreenAndBlue) {
    emit({0.0f, 0.0f, 0.0f}, 100, {0.0f, 0.0f, 0.0f}, 0, 0xFF008000u);
    // A channel c becomes c / 4 + c / 2 + 64 with each quotient truncated on its own, so 255 gives
    // 63 + 127 + 64 = 254 and still fits a byte.
    EXPECT_EQ(load_u8(rdram, kSmokeStates + smoke_state::kRed), 254);
    EXPECT_EQ(load_u8(rdram, kSmokeStates + smoke_state::kGreen), 64);
    EXPECT_EQ(load_u8(rdram, kSmokeStates + smoke_state::kBlue), 32 + 64 + 64);
    store_s32(rdram, kCheatToggleRedSmoke, 1);
    emit({0.0f, 0.0f, 0.0f}, 100, {0.0f, 0.0f, 0.0f}, 0, 0x40FFFF00u);
    EXPECT_EQ(load_u8(rdram, kSmokeStates + 8 + smoke_state::kRed), 16 + 32 + 64);
    EXPECT_EQ(load_u8(rdram, kSmokeStates + 8 + smoke_state::kGreen), 0);
    EXPECT_EQ(load_u8(rdram, kSmokeStates + 8 + smoke_state::kBlue), 0);
}

TEST_F(CarParticles, AParticleKeepsItsWorldPlaceWhileTheCarMovesAndStrengthIsClamped) {
    emit({0.0f, 0.0f, 0.0f}, 300, {0.0f, 0.0f, 0.0f}, 0);
    EXPECT_EQ(age(0), 31 - 31) << "strength above 255 counts as 255";
    // Positions are kept relative to the car, so a car that moves by +1.0 in x shifts the particle
    // by -128. The origin holds the car's x in steps of 1/65536.
    step({1.0f, -0.5f, 0.0f});
    EXPECT_EQ(pos(0, 0), -128);
    EXPECT_EQ(pos(0, 1), 64);
    EXPECT_EQ(load_s32(rdram, kSmokeSet + smoke_set::kOrigin), 65536);
    emit({0.0f, 0.0f, 0.0f}, -5, {0.0f, 0.0f, 0.0f}, 0);
    EXPECT_EQ(age(1), 31) << "a negative strength counts as 0";
}

TEST(ParticleTables, FadeAlphasRiseOverTheFirstFourListsThenFall) {
    EXPECT_EQ(particle_fade_alpha(0), 0);
    EXPECT_EQ(particle_fade_alpha(3), 192);
    EXPECT_EQ(particle_fade_alpha(4), 133);
    EXPECT_EQ(particle_fade_alpha(5), 99);
    EXPECT_EQ(particle_fade_alpha(30), 19);
    EXPECT_EQ(particle_fade_alpha(31), 8);
}

}  // namespace
