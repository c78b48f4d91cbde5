/*
 * Exercises the recording and playback of controller input as run-length coded streams in game
 * memory. Each pad contributes a race byte and a stick byte per frame; coders turn these into runs
 * that share one buffer behind a 4-byte length word. A recording is started, fed frame by frame
 * and stopped, which writes the length, and only then can playback read it back. Some tests drive
 * a single coder directly, others go through a whole slot, and several place a damaged or cut-off
 * stream in the buffer by hand.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/game_memory.h"
#include "game/kernel/demo_record.h"
#include "game/kernel/input_records.h"
#include "tests/game/kernel_memory.h"
#include "tests/kit/synthetic_attract.h"

using namespace zrv::game;
using namespace zrv::game::demo;
namespace pr = zrv::game::pad_record;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr uint32_t kBuf = 0x80200000u;
constexpr uint32_t kCoder = 0x80100000u;
constexpr uint32_t kDemoBuf = 0x80100040u;  // a DemoBuffer of its own for one coder
constexpr uint32_t kPads = input_block::kLive;

struct Demo : zrv::test::KernelMemory {
    // One coder writing from kBuf + 4 with `room` bytes of capacity after that.
    void single_coder(uint32_t room) {
        store_u32(rdram(), kDemoBuf + kBufBase, kBuf);
        // The first 4 bytes stay free for the length word, which a stopped recording holds at the
        // buffer's start.
        store_u32(rdram(), kDemoBuf + kBufPos, kBuf + 4);
        store_u32(rdram(), kDemoBuf + kBufLimit, kBuf + 4 + room);
        call(demo_coder_attach, {kCoder, kDemoBuf});
        call(demo_coder_reset, {kCoder});
    }
    // Puts the bytes, then flushes as a stop does: two zeros and the run closed.
    std::vector<int8_t> encode(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) EXPECT_EQ(call(demo_rle_put, {kCoder, b}), 1u);
        call(demo_rle_put, {kCoder, 0});
        call(demo_rle_put, {kCoder, 0});
        call(demo_close_run, {kCoder});
        std::vector<int8_t> out;
        for (uint32_t a = kBuf + 4; a < load_u32(rdram(), kDemoBuf + kBufPos); a++) out.push_back(recomp::load_s8(rdram(), a));
        return out;
    }
    void set_pad(uint32_t pad, uint8_t race, int8_t stick) {
        const uint32_t rec = kPads + pr::kBytes * pad;
        // The race byte sits in bits 16 to 23. The fixed 0xF00F around it lets the playback test
        // see whether the other buttons were touched.
        store_u32(rdram(), rec + pr::kInput, 0x0000F00Fu | static_cast<uint32_t>(race) << 16);
        recomp::store_s8(rdram(), rec + pr::kReplayStickByte, stick);
    }
    uint8_t race_byte(uint32_t pad) { return static_cast<uint8_t>(load_u32(rdram(), kPads + pr::kBytes * pad + pr::kInput) >> 16); }
    int8_t stick_byte(uint32_t pad) { return recomp::load_s8(rdram(), kPads + pr::kBytes * pad + pr::kReplayStickByte); }
    // Slot A over the whole double buffer, both pads recorded.
    void init_slot(uint32_t pad_mask = 3, uint32_t present = 3, uint32_t size = 28512) {
        store_u32(rdram(), kSlotA + kPadMask, pad_mask);
        store_u32(rdram(), kSlotA + kPresentMask, present);
        call(demo_init, {kSlotA, kBuf, size, 7});
    }
};

}  // namespace

TEST(DemoCoder, RunExamples) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<int8_t> stream;
    };
    // A header n of 0 or more repeats the next byte n + 1 times, and -n announces n literal bytes.
    // Both kinds stop at 128, so 200 zeros become 127 and 71, and 130 distinct bytes become -128
    // and -2.
    std::vector<uint8_t> zeros(200, 0), distinct;
    for (int i = 0; i < 130; i++) distinct.push_back(static_cast<uint8_t>(i + 1));
    std::vector<int8_t> distinct_stream = {-128};
    for (int i = 0; i < 128; i++) distinct_stream.push_back(static_cast<int8_t>(i + 1));
    distinct_stream.insert(distinct_stream.end(), {-2, static_cast<int8_t>(129), static_cast<int8_t>(130)});
    const Case cases[] = {
        {zeros, {127, 0, 71, 0}},
        {{1, 2, 3, 4, 4, 4, 4}, {-3, 1, 2, 3, 3, 4}},
        {distinct, distinct_stream},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Demo d;
        d.single_coder(1000);
        EXPECT_EQ(d.encode(c.bytes), c.stream) << c.bytes.size();
    }
}

TEST(DemoCoder, AFullBufferRefusesWithoutReservingAHeader) {
    Demo d;
    // Room for the length word and three stream bytes.
    d.init_slot(1, 1, 4 + 3);
    d.call(demo_start_recording, {kSlotA});
    // Race stream: header and data byte of its first run; the stick stream's run then finds one byte.
    d.set_pad(0, 0x11, 0x22);
    for (int f = 0; f < 2; f++) EXPECT_EQ(d.call(demo_record_frame, {kSlotA, kPads}), 1u);
    EXPECT_EQ(d.call(demo_record_frame, {kSlotA, kPads}), 0u);
    // The race run took two of the three bytes. The stick run needs two as well, so it is refused
    // whole and the position stays at 6, with no lone header written.
    EXPECT_EQ(load_u32(d.rdram(), kSlotA + kBuffer + kBufPos), kBuf + 6);
    // The refused frame is counted too.
    EXPECT_EQ(load_u32(d.rdram(), kSlotA + kFrames), 3u);
}

TEST(DemoRecord, TwoPadsOf500RandomFramesPlayBackIdenticallyThenEnd) {
    Demo d;
    // A fixed seed gives the same frames on every run.
    std::mt19937 rng(12345);
    std::vector<std::array<uint8_t, 4>> frames(500);
    std::array<uint8_t, 4> cur{};
    for (auto& f : frames) {
        for (auto& v : cur) {
            // A byte changes in about one frame out of four and mostly to 0, 1 or 2, which gives
            // long runs as well as literal stretches.
            if (rng() % 4 == 0) v = static_cast<uint8_t>(rng() % 6 == 0 ? rng() : rng() % 3);
        }
        f = cur;
    }
    d.init_slot();
    d.call(demo_start_recording, {kSlotA});
    EXPECT_EQ(load_u32(d.rdram(), kDemoMode), 1u);
    for (const auto& f : frames) {
        d.set_pad(0, f[0], static_cast<int8_t>(f[1]));
        d.set_pad(1, f[2], static_cast<int8_t>(f[3]));
        ASSERT_EQ(d.call(demo_record_frame, {kSlotA, kPads}), 1u);
    }
    EXPECT_EQ(load_u32(d.rdram(), kSlotA + kFrames), 500u);
    d.call(demo_stop_recording, {kSlotA});
    EXPECT_EQ(load_u32(d.rdram(), kDemoMode), 0u);
    const uint32_t length = load_u32(d.rdram(), kBuf);
    // The length counts its own 4 bytes.
    EXPECT_EQ(length, load_u32(d.rdram(), kSlotA + kBuffer + kBufPos) - kBuf);
    EXPECT_LT(length, 4u * 500u);  // runs of equal bytes pay off

    // Clears the live pads, so that the values read below can only come from the recording.
    d.set_pad(0, 0, 0);
    d.set_pad(1, 0, 0);
    d.call(demo_start_playback, {kSlotA});
    EXPECT_EQ(load_u32(d.rdram(), kDemoMode), 2u);
    for (size_t i = 0; i < frames.size(); i++) {
        ASSERT_EQ(d.call(demo_play_frame, {kSlotA, kPads}), 1u) << i;
        ASSERT_EQ(d.race_byte(0), frames[i][0]) << i;
        ASSERT_EQ(static_cast<uint8_t>(d.stick_byte(0)), frames[i][1]) << i;
        ASSERT_EQ(d.race_byte(1), frames[i][2]) << i;
        ASSERT_EQ(static_cast<uint8_t>(d.stick_byte(1)), frames[i][3]) << i;
        // Menu and C-button bits keep their live values.
        ASSERT_EQ(load_u32(d.rdram(), kPads + pr::kInput) & 0xFF00FFFFu, 0x0000F00Fu) << i;
    }
    // One frame past the last reports the end and clears the pads instead of leaving the final
    // input held.
    EXPECT_EQ(d.call(demo_play_frame, {kSlotA, kPads}), 0u);
    EXPECT_EQ(d.race_byte(0), 0u);
    EXPECT_EQ(d.stick_byte(1), 0);
}

TEST(DemoRecord, AnAbsentPadRecordsZerosAndPlaysBackCleared) {
    Demo d;
    d.init_slot(3, 1);
    d.call(demo_start_recording, {kSlotA});
    for (int f = 0; f < 10; f++) {
        d.set_pad(0, 5, 6);
        d.set_pad(1, 7, 8);
        d.call(demo_record_frame, {kSlotA, kPads});
    }
    d.call(demo_stop_recording, {kSlotA});
    d.call(demo_start_playback, {kSlotA});
    // Live input is put back on pad 1, so the zeros below show that playback overwrites it.
    d.set_pad(1, 7, 8);
    EXPECT_EQ(d.call(demo_play_frame, {kSlotA, kPads}), 1u);
    EXPECT_EQ(d.race_byte(0), 5u);
    EXPECT_EQ(d.race_byte(1), 0u);
    EXPECT_EQ(d.stick_byte(1), 0);
}

TEST(DemoRecord, AZeroFrameRecordingHasLength4AndEndsAtOnce) {
    Demo d;
    d.init_slot();
    d.call(demo_start_recording, {kSlotA});
    d.call(demo_stop_recording, {kSlotA});
    EXPECT_EQ(load_u32(d.rdram(), kBuf), 4u);
    d.call(demo_start_playback, {kSlotA});
    EXPECT_EQ(d.call(demo_play_frame, {kSlotA, kPads}), 0u);
}

TEST(DemoRecord, ACraftedLengthGivesAnEmptyRecording) {
    // 0 and 3 are shorter than the length word itself, 28513 is one byte more than the buffer, and
    // 0xFFFFFFF0 added to the buffer address would wrap to below its start.
    for (uint32_t length : {0u, 3u, 28513u, 0xFFFFFFF0u}) {
        Demo d;
        d.init_slot();
        store_u32(d.rdram(), kBuf, length);
        for (uint32_t i = 4; i < 64; i++) recomp::store_u8(d.rdram(), kBuf + i, 0x05);  // runs that would decode
        d.set_pad(0, 9, 9);
        d.call(demo_start_playback, {kSlotA});
        EXPECT_EQ(load_u32(d.rdram(), kSlotA + kBuffer + kBufEnd), kBuf + 4) << length;
        EXPECT_EQ(d.call(demo_play_frame, {kSlotA, kPads}), 0u) << length;
        EXPECT_EQ(d.race_byte(0), 0u) << length;
        EXPECT_EQ(load_u32(d.rdram(), kSlotA + kBuffer + kBufPos), kBuf + 4) << length;
    }
    Demo d;  // the whole double buffer is a valid length
    d.init_slot();
    store_u32(d.rdram(), kBuf, 28512);
    d.call(demo_start_playback, {kSlotA});
    EXPECT_EQ(load_u32(d.rdram(), kSlotA + kBuffer + kBufEnd), kBuf + 28512);
}

TEST(DemoRecord, ALiteralRunPastTheEndStopsAtTheEnd) {
    Demo d;
    d.init_slot(1, 1);
    store_u32(d.rdram(), kBuf, 7);  // length word and three stream bytes
    // The header promises five literals, but length 7 leaves room for the header and two of them.
    // The bytes 12 to 14 lie past the end and would show up if the reader went on.
    const int8_t stream[] = {-5, 10, 11, 12, 13, 14};
    for (uint32_t i = 0; i < sizeof stream; i++) recomp::store_s8(d.rdram(), kBuf + 4 + i, stream[i]);
    d.call(demo_start_playback, {kSlotA});
    const uint32_t coder = kSlotA + kRaceCoder, out = 0x80100100u;
    std::vector<uint32_t> got;
    for (int i = 0; i < 4; i++) {
        got.push_back(d.call(demo_rle_get, {coder, out}));
        // A byte is noted only after a successful read, so the two refusals appear as bare zeros.
        if (got.back()) got.push_back(recomp::load_u8(d.rdram(), out));
    }
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 10, 1, 11, 0, 0}));
    EXPECT_EQ(load_u32(d.rdram(), kSlotA + kBuffer + kBufPos), kBuf + 7);
}

// The test kit writes the synthetic image's demo recordings itself: what the game's own coders record
// for the same held inputs, byte for byte.
TEST(DemoRecord, TheKitsHeldInputRecordingIsWhatTheGameRecords) {
    // The stick changes while the race byte holds, so the two streams break their runs at
    // different frames; the repeated last block makes a run longer than 128, which has to be
    // split.
    const std::vector<zrv::test::HeldInput> blocks = {{0x01, 0}, {0x01, 24}, {0x04, -3}, {0x04, -3}};
    Demo d;
    d.init_slot(1, 1);
    d.call(demo_start_recording, {kSlotA});
    for (const zrv::test::HeldInput& b : blocks) {
        for (int f = 0; f < 128; f++) {
            d.set_pad(0, b.race, b.stick);
            ASSERT_EQ(d.call(demo_record_frame, {kSlotA, kPads}), 1u);
        }
    }
    d.call(demo_stop_recording, {kSlotA});
    const std::vector<uint8_t> want = zrv::test::held_input_recording(blocks);
    ASSERT_EQ(load_u32(d.rdram(), kBuf), want.size());
    std::vector<uint8_t> got;
    // Starts at the length word, so that is compared as well.
    for (uint32_t a = kBuf; a < kBuf + want.size(); a++) got.push_back(recomp::load_u8(d.rdram(), a));
    EXPECT_EQ(got, want);
}
