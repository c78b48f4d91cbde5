/*
 * Checks the audio diagnostics through their log text, counters and files: the detector of ring
 * frames repeated from an earlier lap, the summary printed at shutdown, and the WAV capture. The
 * detector and the WAV writer are called directly. The fullest report tests run a whole session
 * instead: init, set the frequency, queue a buffer, move the fake clock, make an AI call so the
 * clock model consumes frames, then shut down to get the output. Stdout is captured around each
 * session because the messages are part of what is tested.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/audio_output.h"
#include "audio/stale_ring_check.h"
#include "audio/wav_file.h"
#include "n64os/src/host/host_os.h"
#include "tests/audio/audio_fixture.h"
#include "tests/kit/temp_folder.h"

namespace zrv::test {
namespace {

using namespace zrv::audio;

constexpr uint32_t kDiagnosticsRing = 0x803F0400u;

// A lap of `frames` frames at `base`, then a second lap repeating the first `repeats` frames and
// differing after them.
StaleRingCheck two_laps(const uint8_t* base, uint32_t frames, uint32_t repeats, int16_t level) {
    // The first lap gives the check something to compare with; the second matches it for `repeats`
    // frames, then raises the left sample by one. With 128 frames and 64 repeats, positions 0 to
    // 63 match and position 64 ends the run.
    StaleRingCheck check;
    for (uint32_t i = 0; i < frames; ++i) check_stale_frame(check, base, frames, i, frame_word(level, 1), level, 1, 22000);
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t l = i < repeats ? level : static_cast<int16_t>(level + 1);
        check_stale_frame(check, base, frames, i, frame_word(l, 1), l, 1, 22000);
    }
    return check;
}

TEST(StaleRing, OnlyLongLoudRunsOfTheEarlierLapCount) {
    // Only the address matters: one byte stands for a ring of 128 frames, as the samples are
    // passed as arguments.
    static const uint8_t ring[1] = {};
    // The right sample is 1, so levels 63 and 64 give |l| + |r| of 64 and 65, either side of the
    // loudness limit; 63 and 64 repeats straddle the shortest run that counts.
    const struct {
        const char* name;
        uint32_t repeats;
        int16_t level;
        uint64_t occurrences;
        uint64_t frames;
    } cases[] = {
        {"63 loud frames", 63, 5000, 0, 0},
        {"64 loud frames", 64, 5000, 1, 64},
        {"near silence, |l| + |r| = 64", 100, 63, 0, 0},
        {"just above near silence", 100, 64, 1, 100},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const StaleRingCheck check = two_laps(ring, 128, c.repeats, c.level);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(check.occurrences, c.occurrences) << c.name;
        EXPECT_EQ(check.frames, c.frames) << c.name;
        EXPECT_EQ(log.find("ANEL VELHO") != std::string::npos, c.occurrences > 0) << c.name << log;
    }
    testing::internal::CaptureStdout();
    two_laps(ring, 128, 64, 5000);
    // 64 frames at 22000 Hz last 2.9 ms, printed as 3.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ANEL VELHO: 64 quadros (3 ms) repetidos da volta anterior "
                                                          "(posicao 0)"),
              std::string::npos);
}

TEST(StaleRing, AnOpenRunIsDroppedWhenTheBufferChanges) {
    static const uint8_t ring_a[1] = {}, ring_b[1] = {};
    StaleRingCheck check;
    const uint32_t w = frame_word(5000, 5000);
    for (uint32_t i = 0; i < 100; ++i) check_stale_frame(check, ring_a, 100, i, w, 5000, 5000, 22000);
    // 80 repeats are past the 64 that count, so only the buffer change can explain the zero below.
    for (uint32_t i = 0; i < 80; ++i) check_stale_frame(check, ring_a, 100, i, w, 5000, 5000, 22000);
    EXPECT_EQ(check.run, 80u);
    // The sample differs as well, yet the open run must be discarded rather than closed and
    // counted.
    check_stale_frame(check, ring_b, 100, 80, frame_word(1, 1), 1, 1, 22000);
    EXPECT_EQ(check.occurrences, 0u);
    // A length change of the same buffer drops it too.
    for (uint32_t i = 0; i < 100; ++i) check_stale_frame(check, ring_b, 100, i, w, 5000, 5000, 22000);
    for (uint32_t i = 0; i < 70; ++i) check_stale_frame(check, ring_b, 100, i, w, 5000, 5000, 22000);
    // Same base, but 90 frames instead of 100, with a run of 70 open.
    check_stale_frame(check, ring_b, 90, 70, frame_word(1, 1), 1, 1, 22000);
    EXPECT_EQ(check.occurrences, 0u);
}

using Report = AudioTest;

TEST_F(Report, SecondsAndRmsOfWhatWasConsumed) {
    testing::internal::CaptureStdout();
    audio_output_init(std::nullopt, false);
    audio_output_shutdown();
    std::string log = testing::internal::GetCapturedStdout();
    // No frequency was set, so the rate shown is the 32000 Hz default; RMS over zero frames prints
    // as 0.0.
    EXPECT_NE(log.find("tocados 0 quadros (0.00 s a 32000 Hz); pico 0; RMS 0.0;"), std::string::npos) << log;
    EXPECT_EQ(log.find("primeira entrega"), std::string::npos);
    EXPECT_NE(log.find("[audio] audio a 30 Hz no Enhanced: bomba 0 de 0 chamadas puladas, musica 0 de 0\n"),
              std::string::npos);
    EXPECT_NE(log.find("reamostragem: sinc 32 pontos\n"), std::string::npos);

    // Set for the whole init and shutdown pair, then removed so that later sessions in this
    // process get the sinc filter again.
    n64os::host::set_env("ZRV_AUDIO_LINEAR", "1");
    testing::internal::CaptureStdout();
    audio_output_init(std::nullopt, false);
    audio_output_shutdown();
    n64os::host::unset_env("ZRV_AUDIO_LINEAR");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("reamostragem: linear\n"), std::string::npos);

    ai_state_reset(false);
    // The peak is the larger magnitude, 400, and RMS runs over both channels: sqrt((300^2 + 400^2)
    // / 2) = 353.6.
    for (uint32_t i = 0; i < 4096; ++i) poke_frame(kDiagnosticsRing, i, 300, -400);
    testing::internal::CaptureStdout();
    audio_output_init(std::nullopt, false);
    audio_set_frequency(22000);
    set_next_buffer(kDiagnosticsRing, 4096 * 4);
    // 100 ms at 22000 Hz is 2200 frames, fewer than the 4096 queued, so the clock sets the count.
    FakeAudioClock::advance_ms(100);
    status();  // the wall-clock model moves only when the game calls
    audio_output_shutdown();
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[audio] osAiSetNextBuffer: 1 chamadas (0 recusadas por AI cheia), 4096 quadros enfileirados; "
                       "osAiGetStatus: 1; tocados 2200 quadros (0.10 s a 22000 Hz); pico 400; RMS 353.6; quadros nao "
                       "nulos 2200; saida real: nao; faltas no dispositivo: 0; vezes sem quadros no dispositivo: 0\n"),
              std::string::npos)
        << log;
    // The single delivery came before the clock moved from its starting second, so first and last
    // are equal.
    EXPECT_NE(log.find("[audio] primeira entrega em 1.00s, ultima em 1.00s\n"), std::string::npos) << log;
}

std::vector<uint8_t> read_file(const std::filesystem::path& p) {
    // Binary mode keeps the bytes unchanged on Windows; a file that can't be opened reads as
    // empty, so the comparison fails instead of throwing.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(Report, TenCapturedFramesMakeTheExact84ByteFile) {
    TempFolder folder;
    const std::filesystem::path wav = folder.path() / "captura.wav";
    // The driver writes the left sample at the lower halfword address.
    for (uint32_t i = 0; i < 10; ++i) {
        // The bytes of the two samples differ, so swapped channels or byte order would show.
        recomp::store_s16(rdram, kDiagnosticsRing + 4 * i, static_cast<int16_t>(-1000 - static_cast<int>(i)));
        recomp::store_s16(rdram, kDiagnosticsRing + 4 * i + 2, static_cast<int16_t>(0x1234 + i));
    }
    testing::internal::CaptureStdout();
    audio_output_init(wav.string(), false);
    audio_set_frequency(22000);
    set_next_buffer(kDiagnosticsRing, 40);
    // 50 ms covers 1100 frames, so all ten are consumed and captured.
    FakeAudioClock::advance_ms(50);
    status();
    audio_output_shutdown();
    const std::string log = testing::internal::GetCapturedStdout();

    // RIFF size 76 is 36 + 40 data bytes; 0x55F0 is 22000 Hz and 0x157C0 is 88000 bytes a second,
    // at 4 bytes a frame.
    std::vector<uint8_t> expected = {'R', 'I', 'F', 'F', 76, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                     16, 0, 0, 0, 1, 0, 2, 0, 0xF0, 0x55, 0, 0, 0xC0, 0x57, 0x01, 0,
                                     4, 0, 16, 0, 'd', 'a', 't', 'a', 40, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        const auto left = static_cast<uint16_t>(-1000 - i);
        const auto right = static_cast<uint16_t>(0x1234 + i);
        expected.insert(expected.end(), {static_cast<uint8_t>(left), static_cast<uint8_t>(left >> 8),
                                         static_cast<uint8_t>(right), static_cast<uint8_t>(right >> 8)});
    }
    EXPECT_EQ(read_file(wav), expected);
    EXPECT_NE(log.find("[audio] WAV gravado em " + wav.string() + " (10 quadros, 22000 Hz)\n"), std::string::npos) << log;
}

TEST_F(Report, AFolderInTheCapturesPlaceIsReportedAndNothingClaimsSuccess) {
    TempFolder folder;
    testing::internal::CaptureStdout();
    // A directory can't be opened as a file for writing, which forces the failure without
    // depending on permissions.
    audio_output_init(folder.path().string(), false);
    set_next_buffer(kDiagnosticsRing, 40);
    FakeAudioClock::advance_ms(50);
    audio_output_shutdown();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[audio] nao consegui abrir " + folder.path().string() + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("WAV gravado"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_directory(folder.path()));
}

TEST(WavCapture, StopsBeforeTheRiffSizeWouldPass32Bits) {
    // data_bytes + 36 must fit: the last frame that fits leaves exactly 0xFFFFFFFF or less.
    const size_t last_fitting = (0xFFFFFFFFull - 36) / 2 - 2;
    EXPECT_TRUE(capture_has_room(0));
    // Counts are in samples, two a frame. The largest even count with room is 2147483626: one more
    // frame makes 4294967256 data bytes, and adding 36 gives 4294967292, which still fits.
    // Starting two samples later reaches exactly 2^32.
    EXPECT_TRUE(capture_has_room(last_fitting & ~size_t{1}));
    EXPECT_FALSE(capture_has_room((last_fitting & ~size_t{1}) + 2));
    const std::array<uint8_t, kWavHeaderBytes> empty = wav_header(0, 22000);
    EXPECT_EQ(empty[4], 36);
    EXPECT_EQ(empty[40], 0);
}

TEST(WavCapture, ALongCaptureGoesStraightToTheFileWithItsSizes) {
    TempFolder folder;
    const std::filesystem::path wav = folder.path() / "longa.wav";
    // More samples than one chunk of the writer, and not a multiple of it.
    std::vector<int16_t> samples(2 * 50001);
    // The cast wraps, so the samples cover both signs: i = 5 gives 39595, stored as -25941.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7919);
    testing::internal::CaptureStdout();
    write_wav_capture(wav.string(), samples, 32000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[audio] WAV gravado em " + wav.string() + " (50001 quadros, 32000 Hz)\n");
    const std::vector<uint8_t> file = read_file(wav);
    // Fatal on a mismatch, because the reads below index into the file by this size.
    ASSERT_EQ(file.size(), 44u + 4 * 50001);
    const auto u32 = [&](size_t at) {
        return uint32_t{file[at]} | uint32_t{file[at + 1]} << 8 | uint32_t{file[at + 2]} << 16 | uint32_t{file[at + 3]} << 24;
    };
    EXPECT_EQ(u32(4), 4 * 50001 + 36u);
    EXPECT_EQ(u32(40), 4 * 50001u);
    EXPECT_EQ(u32(24), 32000u);
    // The ends of the data and the pair either side of sample 16384, where a lost or doubled piece
    // would shift the values.
    for (size_t i : {size_t{0}, size_t{16383}, size_t{16384}, samples.size() - 1}) {
        const auto v = static_cast<uint16_t>(file[44 + 2 * i] | file[45 + 2 * i] << 8);
        EXPECT_EQ(static_cast<int16_t>(v), samples[i]) << i;
    }
#ifndef _WIN32
    // A full disk: the open succeeds, the samples never land.
    testing::internal::CaptureStdout();
    // On Linux, writes to /dev/full fail with no space left, so success has to be judged after the
    // data is flushed, not from the open.
    write_wav_capture("/dev/full", samples, 32000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[audio] nao consegui gravar /dev/full\n");
#endif
}

}  // namespace
}  // namespace zrv::test
