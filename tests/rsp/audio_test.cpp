// The audio commands of the main list, against references written from the decoding and mixing
// formulas, and one voice through the whole interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/game_memory.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_state.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/rsp/ucode_fixture.h"

using namespace zrv::rsp;
using namespace zrv::test;

namespace {

constexpr uint32_t kCodebookAddr = 0x80160000u;
constexpr uint32_t kStateAddr = 0x80160100u;
constexpr uint32_t kInputAddr = 0x80160200u;
constexpr uint32_t kMixOutAddr = 0x80161000u;
// Offsets into data memory, not game memory: decoded samples start at 0x030, and the mix buffer at
// 0xC20 holds left and right samples in turn.
constexpr uint32_t kDecoded = 0x030;
constexpr uint32_t kMix = 0xC20;

using Predictor = std::array<int16_t, 16>;  // a[0..7], then b[0..7]
using Frame = std::array<uint8_t, 9>;

int16_t sat16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The decoding formula, in plain integers.
std::vector<int16_t> reference_decode(const std::vector<Frame>& frames, const std::vector<Predictor>& book,
                                      int16_t& p2, int16_t& p1) {
    // p2 and p1 are both input and output: on return they hold the last two samples, which the
    // tests compare with the history left in data memory.
    std::vector<int16_t> out;
    for (const Frame& f : frames) {
        const int64_t scale = int64_t{1} << (f[0] >> 4);
        const Predictor& c = book[f[0] & 0xF];
        for (int half = 0; half < 2; half++) {
            int64_t e[8];
            for (int j = 0; j < 8; j++) {
                const int byte = f[1 + 4 * half + j / 2];
                int n = j % 2 == 0 ? byte >> 4 : byte & 0xF;
                // The four bits are signed: 7 stays 7, 8 becomes -8 and 15 becomes -1.
                if (n >= 8) n -= 16;
                e[j] = n * scale;
            }
            int16_t samples[8];
            for (int i = 0; i < 8; i++) {
                // Predictor values count in units of 1/2048, so the factor 2048 cancels the shift
                // by 11 and an all-zero predictor returns the residuals unchanged.
                int64_t sum = int64_t{c[i]} * p2 + int64_t{c[8 + i]} * p1 + 2048 * e[i];
                // The nearest residual takes the first weight: for i = 2, e[1] is multiplied by
                // b[0] and e[0] by b[1].
                for (int j = 0; j < i; j++) sum += int64_t{c[8 + i - 1 - j]} * e[j];
                samples[i] = sat16(sum >> 11);
            }
            out.insert(out.end(), samples, samples + 8);
            // The history moves on after each half of 8 samples and takes the clipped values, so
            // saturation in one half carries into the next.
            p2 = samples[6];
            p1 = samples[7];
        }
    }
    return out;
}

class Audio : public testing::Test {
protected:
    void SetUp() override {
        // Data memory and the register state are global, so what an earlier test left there has to
        // be cleared.
        for (uint32_t a = 0; a < 0xF10; a++) dmem_set_u8(a, 0);
        rsp_state = RspState{};
        rsp_state.r[26] = kFetchA;
    }
    // Runs one command through its routine and the steps it chains to, until the next fetch.
    void run(uint32_t (*routine)(uint8_t*, uint32_t), uint32_t entry, uint32_t w0, uint32_t w1) {
        // Routines read the command's first word from r28 and its second from r27.
        rsp_state.r[28] = w0;
        rsp_state.r[27] = w1;
        uint32_t pc = entry;
        // The limit of 8 steps turns a chain that never gets back to a fetch into a failed check
        // instead of an endless loop.
        for (int guard = 0; guard < 8 && pc != kFetchA && pc != kWaitDmaNext2; guard++) pc = routine(rdram, pc);
        EXPECT_TRUE(pc == kFetchA || pc == kWaitDmaNext2) << std::hex << pc;
    }
    void load_codebook(const std::vector<Predictor>& book, std::array<int16_t, 4> state) {
        // A predictor takes 32 bytes in game memory. The 8-byte state behind it starts with the
        // history, older sample first.
        for (size_t p = 0; p < book.size(); p++) {
            for (uint32_t i = 0; i < 16; i++) recomp::store_u16(rdram, kCodebookAddr + 32 * uint32_t(p) + 2 * i, uint16_t(book[p][i]));
        }
        for (uint32_t i = 0; i < 4; i++) recomp::store_u16(rdram, kStateAddr + 2 * i, uint16_t(state[i]));
        run(ucode_audio_load_codebook, kLoadCodebook, kCodebookAddr & 0xFFFFFF, kStateAddr & 0xFFFFFF);
    }
    // The frames from `offset` bytes into an 8-byte-aligned block; the count is the frames' bytes.
    void decode(const std::vector<Frame>& frames, uint32_t offset = 0, int32_t extra_count = 0) {
        uint32_t at = kInputAddr + offset;
        for (const Frame& f : frames) {
            for (uint8_t b : f) recomp::store_u8(rdram, at++, b);
        }
        // The low 12 bits of the command carry the byte count and the bits above them the offset:
        // one frame at offset 3 gives 0x24003009. A nonzero extra_count makes the count disagree
        // with the frames written.
        const uint32_t count = uint32_t(int32_t(9 * frames.size()) + extra_count);
        run(ucode_audio_decode, kAudioDecode, 0x24000000u | (offset << 12) | count, kInputAddr & 0xFFFFFF);
    }
    std::vector<int16_t> decoded(size_t n) {
        std::vector<int16_t> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(int16_t(dmem_u16(kDecoded + 2 * i)));
        return out;
    }
    void set_samples(const std::vector<int16_t>& samples) {
        for (uint32_t i = 0; i < samples.size(); i++) dmem_set_u16(kDecoded + 2 * i, uint16_t(samples[i]));
    }
    void set_mix_voice(uint16_t left, uint16_t right) {
        // What a voice needs before mixing: the mix address at 0x010, the gains at 0x904 with left
        // in the upper half, and the values 1 to 4 from 0x920 on. SetUp has zeroed them, so they
        // must be written again for each test.
        dmem_set_u32(0x010, kMix);
        dmem_set_u32(0x904, (uint32_t{left} << 16) | right);
        for (uint32_t k = 0; k < 4; k++) dmem_set_u16(0x920 + 2 * k, uint16_t(k + 1));
    }
    void resample(uint32_t pitch, uint32_t start, uint32_t count) {
        // Pitch and start are fixed-point with 16 fraction bits, so 0x010000 is one sample per
        // frame. The count occupies the top byte of the second word.
        run(ucode_audio_resample_mix, kResampleMix, 0x1C000000u | pitch, (count << 24) | start);
    }
    int16_t mix_at(uint32_t frame, uint32_t side) { return int16_t(dmem_u16(kMix + 4 * frame + 2 * side)); }

    GameMemory mem;
    uint8_t* rdram = mem.rdram();
};

// Row 0 passes the residuals through, row 1 uses mixed weights, row 2 adds p2 and subtracts p1 at
// full weight (2048 is 1.0) in the first sample of a half, and row 3 has the largest weights to
// drive sums into saturation.
const std::vector<Predictor> kBook = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-1024, -1500, -1800, -1900, -1850, -1700, -1500, -1250, 3800, 4200, 4400, 4300, 4000, 3600, 3100, 2600},
    {2048, 0, 0, 0, 0, 0, 0, 0, -2048, 0, 0, 0, 0, 0, 0, 0},
    {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767},
};

}  // namespace

TEST_F(Audio, LoadCodebookPlacesCodebookStateAndItsAddress) {
    std::vector<Predictor> book(4);
    for (uint32_t p = 0; p < 4; p++) {
        // The 64 values differ from one another and some are negative, so a misplaced or wrongly
        // ordered entry shows.
        for (uint32_t i = 0; i < 16; i++) book[p][i] = int16_t(0x100 * p + i - 7);
    }
    load_codebook(book, {0x1234, -2, 0x5566, 0x7788});
    for (uint32_t p = 0; p < 4; p++) {
        for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(int16_t(dmem_u16(0x630 + 32 * p + 2 * i)), book[p][i]);
    }
    // The history pair lands at 0x000, the rest of the state at 0x004 and the state's address, cut
    // to 24 bits, at 0x008.
    EXPECT_EQ(dmem_u32(0x000), 0x1234FFFEu);
    EXPECT_EQ(dmem_u32(0x004), 0x55667788u);
    EXPECT_EQ(dmem_u32(0x008), kStateAddr & 0xFFFFFF);
}

TEST_F(Audio, SilentFrameWithSilentHistoryDecodesToZeros) {
    load_codebook(kBook, {0, 0, 0, 0});
    // SetUp left zeros here, so without this pattern a decoder that wrote nothing would pass.
    set_samples(std::vector<int16_t>(16, 0x5A5A));
    decode({Frame{0x31, 0, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(decoded(16), std::vector<int16_t>(16, 0));
    EXPECT_EQ(dmem_u32(0x000), 0u);
}

TEST_F(Audio, DecodeEqualsTheFormula) {
    struct Case {
        const char* name;
        std::array<int16_t, 2> history;
        std::vector<Frame> frames;
        uint32_t offset;
    };
    // The odd offsets start the 9-byte frames off the 8-byte boundary, so their bytes have to be
    // gathered across it.
    const Case cases[] = {
        {"no prediction, scale 0", {0, 0}, {Frame{0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}}, 0},
        {"order-two predictor, scale 9", {1200, -3400}, {Frame{0x91, 0x7F, 0x80, 0x19, 0xE2, 0x3C, 0xD4, 0x05, 0xBA}}, 3},
        {"sign flip predictor, scale 12", {-32768, 32767}, {Frame{0xC2, 0x70, 0x81, 0xF7, 0x08, 0x6A, 0x95, 0x4C, 0xB3}}, 5},
        // Sums far past 16 bits, still inside the accumulator's 48 bits as sum << 16.
        {"saturating sums", {10000, 12000}, {Frame{0x63, 0x77, 0x77, 0x77, 0x77, 0x88, 0x88, 0x88, 0x88}}, 0},
        {"two frames carry the history",
         {-500, 700},
         {Frame{0x81, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, Frame{0x51, 0xF1, 0xE2, 0xD3, 0xC4, 0xB5, 0xA6, 0x97, 0x88}},
         7},
        {"three frames, two predictors",
         {3, -3},
         {Frame{0x41, 0x33, 0x33, 0x33, 0x33, 0xCC, 0xCC, 0xCC, 0xCC}, Frame{0x62, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
          Frame{0xB1, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Data memory keeps its contents between the cases, so the history has to be loaded anew
        // for each.
        load_codebook(kBook, {c.history[0], c.history[1], 0, 0});
        int16_t p2 = c.history[0], p1 = c.history[1];
        const std::vector<int16_t> want = reference_decode(c.frames, kBook, p2, p1);
        decode(c.frames, c.offset);
        EXPECT_EQ(decoded(want.size()), want);
        EXPECT_EQ(int16_t(dmem_u16(0x000)), p2);
        EXPECT_EQ(int16_t(dmem_u16(0x002)), p1);
    }
}

TEST_F(Audio, CountOfPartialFrameDecodesWholeFramesAndWarnsOnce) {
    load_codebook(kBook, {100, 200, 0, 0});
    int16_t p2 = 100, p1 = 200;
    const std::vector<Frame> frame = {Frame{0x61, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
    const std::vector<int16_t> want = reference_decode(frame, kBook, p2, p1);
    // Covers two frames, so a second frame decoded from the leftover byte would overwrite the
    // pattern.
    set_samples(std::vector<int16_t>(32, 0x5A5A));
    testing::internal::CaptureStdout();
    decode(frame, 0, 1);  // a count of 10
    EXPECT_EQ(decoded(16), want);
    EXPECT_EQ(int16_t(dmem_u16(kDecoded + 32)), 0x5A5A) << "one frame only";
    EXPECT_EQ(int16_t(dmem_u16(0x002)), want[15]);
    // A count of 13 is uneven too, but the expected output holds just the line for the first call,
    // 10 = 9 + 1.
    decode(frame, 0, 4);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[rsp] decodificacao de audio: 10 bytes nao formam quadros inteiros de 9; 1 ignorados\n");
}

TEST_F(Audio, SaveKeepsThePairAtTheGivenAddress) {
    load_codebook(kBook, {0, 0, 0x1111, 0x2222});
    dmem_set_u32(0x000, 0xAAAABBBBu);  // as the last decode left it
    dmem_set_u32(0x048, 0x0102FFFEu);
    // The history is taken from 0x048, as the command says, and not from 0x000, which holds
    // another value here. The second word comes from 0x004, where load_codebook placed it.
    run(ucode_audio_save_state, kSaveAudioState, 0x26000000u | 0x048, kStateAddr & 0xFFFFFF);
    EXPECT_EQ(recomp::load_u32(rdram, kStateAddr), 0x0102FFFEu);
    EXPECT_EQ(recomp::load_u32(rdram, kStateAddr + 4), 0x11112222u);
}

TEST_F(Audio, ClearMixZeroesExactlyTheMixBuffer) {
    // The pattern reaches 16 bytes beyond the buffer on both sides, so clearing too much shows as
    // well as clearing too little.
    for (uint32_t a = 0xC10; a < 0xE30; a++) dmem_set_u8(a, 0x77);
    run(ucode_audio_clear_mix, kClearMixBuffer, 0x1E000000u, 0);
    for (uint32_t a = 0xC20; a < 0xE20; a++) ASSERT_EQ(dmem_u8(a), 0) << std::hex << a;
    EXPECT_EQ(dmem_u8(0xC1F), 0x77);
    EXPECT_EQ(dmem_u8(0xE20), 0x77);
}

TEST_F(Audio, PitchOneCopiesSamplesScaledByTheGains) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 40; i++) samples.push_back(int16_t(1000 * i - 15000));
    set_samples(samples);
    set_mix_voice(0x8000, 0x4000);
    resample(0x010000, 0, 32);
    for (uint32_t k = 0; k < 32; k++) {
        // Gains are unsigned fractions of 0x10000: 0x8000 halves the first sample, -15000, to
        // -7500, and 0x4000 makes it -3750.
        EXPECT_EQ(mix_at(k, 0), sat16((int64_t{samples[k]} * 0x8000) >> 16)) << k;
        EXPECT_EQ(mix_at(k, 1), sat16((int64_t{samples[k]} * 0x4000) >> 16)) << k;
    }
    EXPECT_EQ(mix_at(32, 0), 0);
    EXPECT_EQ(dmem_u32(0x010), kMix) << "the mix address stays";
}

TEST_F(Audio, PitchOneAndAHalfInterpolatesLinearly) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 64; i++) samples.push_back(int16_t((i * 7919) % 60000 - 30000));
    samples[10] = 32767;
    samples[11] = -32768;  // a full-range step
    set_samples(samples);
    set_mix_voice(0xFFFF, 0x1234);
    const uint32_t start = 0x00C000, pitch = 0x018000;
    // Frames are written four at a time, so a count of 30 is rounded up to 32. The last position
    // is 0.75 + 31 * 1.5 = 47.25, which reads samples 47 and 48.
    resample(pitch, start, 30);  // eight steps
    for (uint32_t k = 0; k < 32; k++) {
        // For k = 1 the position is 0x00C000 + 0x018000 = 0x024000: sample 2 plus a quarter of the
        // way to sample 3.
        const uint32_t p = start + k * pitch;
        const int64_t s0 = samples[p >> 16], s1 = samples[(p >> 16) + 1];
        const int64_t value = sat16(s0 + (((s1 - s0) * int64_t(p & 0xFFFF)) >> 16));
        EXPECT_EQ(mix_at(k, 0), sat16((value * 0xFFFF) >> 16)) << k;
        EXPECT_EQ(mix_at(k, 1), sat16((value * 0x1234) >> 16)) << k;
    }
    EXPECT_EQ(mix_at(32, 0), 0);
}

TEST_F(Audio, CountZeroWritesOneStepAndVoicesAddWithSaturation) {
    set_samples({30000, 20000, -30000, 100, 5, 6, 7, 8, 9});
    set_mix_voice(0xFFFF, 0xFFFF);
    resample(0x010000, 0, 0);
    // The largest gain is just below one: 100 * 0xFFFF >> 16 is 99.
    EXPECT_EQ(mix_at(3, 0), 99);
    EXPECT_EQ(mix_at(4, 0), 0) << "one step of four frames";
    resample(0x010000, 0, 0);  // a second voice into the same region
    // Two voices of 29999 add up to 59998 and are clipped. The fourth sample stays in range, 99 +
    // 99 = 198.
    EXPECT_EQ(mix_at(0, 0), 32767);
    EXPECT_EQ(mix_at(1, 1), 32767);
    EXPECT_EQ(mix_at(2, 0), -32768);
    EXPECT_EQ(mix_at(3, 1), 198);
}

// One voice as the game's sound driver lists it, through the interpreter, out to game memory.
TEST(AudioList, OneVoiceMixedAndCopiedOut) {
    GameMemory mem;
    uint8_t* rdram = mem.rdram();
    UcodeImage image;
    for (uint32_t k = 0; k < 4; k++) image.set_u16(0x920 + 2 * k, uint16_t(k + 1));
    image.write(rdram);
    // Both frame headers are 0x71, so predictor 1 is the one that has to be present, 32 bytes into
    // the codebook.
    for (uint32_t i = 0; i < 16; i++) recomp::store_u16(rdram, kCodebookAddr + 32 + 2 * i, uint16_t(kBook[1][i]));
    recomp::store_u32(rdram, kStateAddr, 0x00640032u);  // history 100, 50
    const Frame frames[2] = {{0x71, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
                             {0x71, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78}};
    uint32_t at = kInputAddr;
    for (const Frame& f : frames) {
        for (uint8_t b : f) recomp::store_u8(rdram, at++, b);
    }
    write_task(rdram);
    // The clear has to precede the mix, which adds to the buffer, and the gains have to be set
    // before it too. The save follows the decode and points at 0x030 + 60, samples 30 and 31, the
    // last of the two frames in 18 bytes. Then 32 frames are mixed at pitch one and copied out to
    // kMixOutAddr.
    write_commands(rdram, kMainListAddr,
                   {{0x06000010u, 0xC20},
                    {0x1E000000u, 0},
                    {0x22000000u | (kCodebookAddr & 0xFFFFFF), kStateAddr & 0xFFFFFF},
                    {0x06000904u, 0x80008000u},
                    {0x24000000u | 18, kInputAddr & 0xFFFFFF},
                    {0x26000000u | (0x030 + 60), kStateAddr & 0xFFFFFF},
                    {0x1C010000u, 32u << 24},
                    {0x04000000u | (1u << 23) | (0x7Fu << 12) | 0xC20, kMixOutAddr & 0xFFFFFF},
                    {0x02000000u, 0}});
    write_commands(rdram, kTransformListAddr, {{0x1A000000u, 0}});
    sp_status = kSpStatusHalt;
    sp_status_set_sig0();
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_graphics_task(rdram), kUcodeFinished);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("[pendente]"), std::string::npos);
    // The status is global, so it is put back for the tests that follow.
    sp_status = kSpStatusHalt;

    int16_t p2 = 100, p1 = 50;
    const std::vector<int16_t> want = reference_decode({frames[0], frames[1]}, {kBook[0], kBook[1]}, p2, p1);
    for (uint32_t k = 0; k < 32; k++) {
        // At pitch one from position 0, output frame k is sample k unblended, and the gain 0x8000
        // on both sides halves it.
        const int16_t half = sat16((int64_t{want[k]} * 0x8000) >> 16);
        EXPECT_EQ(int16_t(recomp::load_u16(rdram, kMixOutAddr + 4 * k)), half) << k;
        EXPECT_EQ(int16_t(recomp::load_u16(rdram, kMixOutAddr + 4 * k + 2)), half) << k;
    }
    // The stored pair has the older sample in the upper half, the order in which the history was
    // read at the start, so a later list can continue the voice.
    EXPECT_EQ(recomp::load_u32(rdram, kStateAddr), (uint32_t(uint16_t(want[30])) << 16) | uint16_t(want[31]));
}
