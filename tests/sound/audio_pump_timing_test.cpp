// The driver's start and its pump at one run per retrace for three seconds, on the real runtime with
// the wall-clock model playing (no device here, none under Wine without a sound server) and a WAV
// capture named: the AI plays at its rate without a refused buffer, and the capture holds what it
// played. Counts wall-clock rates, so it runs alone.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "audio/ai_state.h"
#include "audio/audio_output.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_services.h"
#include "n64os/src/runtime_callbacks.h"
#include "tests/kit/sound_data_writer.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/kit/temp_folder.h"
#include "tests/sound/sound_game_thread.h"

using namespace zrv::game;
using namespace zrv::game::sound_layout;

TEST(AudioPumpTiming, TheWallClockModelPlays22000FramesASecondAndTheCaptureHoldsThem) {
    zrv::test::SyntheticRom rom(kBaseSampleBank + 0x1000);
    rom.put_bytes(kBaseSampleBank, zrv::test::build_sound_bank({{0xFFFFFFFF, 64}}, false));
    zrv::test::TempFolder folder;
    const std::string wav = (folder.path() / "pump.wav").string();
    constexpr uint32_t kScratchList = 0x80200000;
    const auto body = [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        n64os::AudioCallbacks audio;
        audio.set_frequency = zrv::audio::audio_set_frequency;
        n64os::set_callbacks({}, {}, audio, {}, {}, {}, {}, {});
        zrv::audio::ai_state_reset(false);
        zrv::audio::audio_output_init(wav, true);
        recomp::store_u32(rdram, kVolumeFaderTargets, kMusicVolume);
        recomp::store_u32(rdram, kVolumeFaderTargets + 4, kSfxVolume);
        zrv::test::game_call(rdram, ctx).run(sound_init);

        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        for (int retrace = 1; retrace <= 180; retrace++) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667) * retrace);
            zrv::test::game_call(rdram, ctx).arg(kScratchList).run(audio_cmdlist_build);
            zrv::test::game_call(rdram, ctx).run(audio_frame_update);
        }
        zrv::audio::audio_output_shutdown();

        const auto& ai = zrv::audio::ai_state();
        EXPECT_EQ(ai.counters.refused, 0u);
        EXPECT_EQ(ai.ai_rate.load(), 22000u);
        const double seconds = ai.last_delivery - ai.first_delivery;
        const double rate = static_cast<double>(ai.counters.frames_consumed) / seconds;
        EXPECT_GT(seconds, 2.5);
        EXPECT_NEAR(rate, 22000.0, 22000.0 * 0.2) << ai.counters.frames_consumed << " frames in " << seconds << " s";

        std::ifstream in(wav, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(bytes[24] | (bytes[25] << 8) | (bytes[26] << 16) | (bytes[27] << 24), 22000);
        EXPECT_EQ(bytes.size() - 44, 4 * ai.counters.frames_consumed);
    };
    const auto r = zrv::test::run_sound_child(rom.big_endian(), body, 30.0, false);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("(0 recusadas por AI cheia)"), std::string::npos) << r.output;
}
