#include "tests/kit/synthetic_attract.h"

#include "game/career/game_tables.h"
#include "game/career/race_setup.h"
#include "game/frontend/front_end_state_words.h"
#include "game/kernel/input_records.h"
#include "tests/kit/compressed_resource.h"
#include "tests/kit/seeded_game_data.h"
#include "tests/kit/synthetic_race.h"

namespace zrv::test {

namespace {

namespace rs = game::race_setup;

constexpr uint8_t kThrottle = game::input_flag::kRaceA >> game::input_flag::kRaceByteShift;
constexpr uint8_t kBrake = game::input_flag::kRaceB >> game::input_flag::kRaceByteShift;
constexpr uint8_t kLongestRepeatRun = 127;  // header of a run of 128 equal bytes
// 20 blocks of 128 steps at 30 steps a second: longer than the countdown and the show's minute together.
constexpr size_t kRecordingBlocks = 20;

// The countdown holds the car for its first six seconds (about 1.4 blocks): throttle until a few
// seconds after the start, then the brake, so that the car stops on the course.
std::vector<HeldInput> demo_input(size_t throttle_blocks, int8_t stick) {
    std::vector<HeldInput> blocks(kRecordingBlocks, HeldInput{kBrake, 0});
    for (size_t b = 0; b < throttle_blocks; b++) blocks[b] = {kThrottle, stick};
    return blocks;
}

// The showroom's car alone on the synthetic course, in the timed show (the front end sets the demos'
// mode itself); `humans` 1 plays pad 0 from the recording, 0 gives the car to the AI.
void seed_preset(uint8_t* rdram, uint32_t preset, int32_t humans, int32_t mode, int32_t replay) {
    recomp::store_s32(rdram, preset + rs::kHumanCount, humans);
    recomp::store_s32(rdram, preset + rs::kCarsInRace, 1);
    recomp::store_s32(rdram, rs::slot_car(preset, 0), 0);
    recomp::store_s32(rdram, preset + rs::kTrack, static_cast<int32_t>(kSyntheticRaceTrack));
    recomp::store_s32(rdram, preset + rs::kGameMode, mode);
    recomp::store_s32(rdram, preset + rs::kReplay, replay);
}

}  // namespace

std::vector<uint8_t> held_input_recording(const std::vector<HeldInput>& blocks) {
    std::vector<uint8_t> out(4);
    for (const HeldInput& b : blocks) {
        out.insert(out.end(), {kLongestRepeatRun, b.race, kLongestRepeatRun, static_cast<uint8_t>(b.stick)});
    }
    put_be32(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}

void place_synthetic_attract(SyntheticRom& rom) {
    const std::vector<HeldInput> inputs[2] = {demo_input(2, 0), demo_input(3, 24)};
    for (size_t i = 0; i < 2; i++) {
        const uint32_t at = kAttractRecordingRom[i];
        rom.put_bytes(at, make_compressed_resource({held_input_recording(inputs[i])}, at).bytes);
    }
    put_seeded_game_data(rom, [](uint8_t* rdram) {
        seed_preset(rdram, game::game_tables::kDemoPresets, 1, game::game_mode::kTimedShowA, 1);
        seed_preset(rdram, game::game_tables::kDemoPresets + rs::kBytes, 1, game::game_mode::kTimedShowB, 1);
        seed_preset(rdram, game::front_end_state::kAttractRacePreset, 0, game::game_mode::kTimedShowA, 0);
    });
}

}  // namespace zrv::test
