/*
 * Checks keyframe tracks, rotating tables, the frame clock and the render preset choice by writing
 * their records into game memory, calling the game function and reading the fields back. Tracks
 * lays out one track record with its key times, and its advance passes the time step as a raw
 * word. Each test or case builds its own memory, so nothing carries over between them except the
 * steps a test takes on purpose. Most expected values are exact floats, so the numbers are chosen
 * or computed to round as the game code does.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "common/game_memory.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/input_records.h"
#include "game/kernel/keyframe_tracks.h"
#include "game/kernel/rom_dma.h"
#include "tests/game/kernel_memory.h"

using namespace zrv::game;
namespace kt = zrv::game::key_track;
namespace cr = zrv::game::cycle_record;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;

namespace {

constexpr uint32_t kTrack = 0x80100000u;
constexpr uint32_t kTimes = 0x80100100u;

// Call arguments are words, so a float step travels as its bit pattern; a numeric conversion would
// turn 0.25 into 0.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

struct Tracks : zrv::test::KernelMemory {
    // Writes the key times as consecutive floats and points the track at them. The clear comes
    // before the time is stored, so the given start time is the one the next advance works from.
    void track(std::initializer_list<float> times, uint32_t flags, float time) {
        uint32_t a = kTimes;
        for (float t : times) store_f32(rdram(), (a += 4) - 4, t);
        store_u32(rdram(), kTrack + kt::kKeyCount, static_cast<uint32_t>(times.size()));
        store_u32(rdram(), kTrack + kt::kKeyTimes, kTimes);
        store_u32(rdram(), kTrack + kt::kFlags, flags);
        call(anim_track_clear, {kTrack});
        store_f32(rdram(), kTrack + kt::kTrackTime, time);
    }
    void advance(float dt) { call(anim_track_advance, {kTrack, bits(dt)}); }
    int32_t index() { return load_s32(rdram(), kTrack + kt::kKeyIndex); }
    float fraction() { return load_f32(rdram(), kTrack + kt::kKeyFraction); }
    float time() { return load_f32(rdram(), kTrack + kt::kTrackTime); }
};

}  // namespace

// With keys at 0 and 1 the cycle is 1 long and n is the number of whole cycles passed. 1.2 + 0.2 =
// 1.4 gives n = 1 and 1.9 + 0.5 = 2.4 gives n = 2; both are sampled at 0.4, but just the second
// has its stored time reduced.
TEST(KeyframeTracks, LoopingAfterTheLastKeyWrapsTheSampleAndEverySecondCycleTheTime) {
    Tracks t;
    t.track({0.0f, 1.0f}, kt::kLoopAfter, 1.2f);
    t.advance(0.2f);
    // Computed in the same float steps as the track time, because 1.4f need not have the same
    // bits.
    const float stored = 1.2f + 0.2f;
    EXPECT_EQ(t.time(), stored);  // n = 1: the stored time is not wrapped
    EXPECT_EQ(t.index(), 0);
    EXPECT_EQ(t.fraction(), stored - 1.0f);  // sampled at 0.4

    t.track({0.0f, 1.0f}, kt::kLoopAfter, 1.9f);
    t.advance(0.5f);
    const float w = (1.9f + 0.5f) - 2.0f;
    EXPECT_EQ(t.time(), w);  // n = 2: wrapped to 0.4
    EXPECT_EQ(t.fraction(), w);
}

TEST(KeyframeTracks, EdgesWithoutLoopsAndSingleKeys) {
    Tracks t;
    t.track({0.5f}, 0, 3.0f);
    t.advance(1.0f);
    EXPECT_EQ(t.index(), 0);
    EXPECT_EQ(t.fraction(), 0.0f);
    EXPECT_EQ(t.time(), 3.0f);  // not advanced

    // 1.5 + 1.0 = 2.5 lies past the last key at 2.0, so the sample holds on key 2 with no
    // fraction.
    t.track({0.0f, 1.0f, 2.0f}, 0, 1.5f);
    t.advance(1.0f);
    EXPECT_EQ(t.index(), 2);
    EXPECT_EQ(t.fraction(), 0.0f);
    t.advance(1.0f);
    EXPECT_EQ(t.time(), 3.5f);  // keeps growing

    // Landing on a key selects that key with fraction 0, not the interval before it with fraction
    // 1. From 1.0 the step of -0.75 leads to 0.25, back in the interval of key 0.
    t.track({0.0f, 1.0f, 2.0f}, 0, 0.5f);
    t.advance(0.5f);  // exactly on a key
    EXPECT_EQ(t.index(), 1);
    EXPECT_EQ(t.fraction(), 0.0f);
    t.advance(-0.75f);  // the search steps back
    EXPECT_EQ(t.index(), 0);
    EXPECT_EQ(t.fraction(), 0.25f);

    t.track({1.0f, 2.0f}, 0, 1.0f);
    t.advance(-0.5f);  // before the first key without loop
    EXPECT_EQ(t.index(), 0);
    EXPECT_EQ(t.fraction(), 0.0f);

    // The frozen flag wins over the loop flag: the time does not move and the index reads -1,
    // meaning no key was chosen.
    t.track({0.0f, 1.0f}, kt::kFrozen | kt::kLoopAfter, 0.25f);
    t.advance(0.5f);
    EXPECT_EQ(t.index(), -1);
    EXPECT_EQ(t.time(), 0.25f);
}

// An odd cycle plays backwards, so the sample is 1 minus the wrapped time: 1.25 wraps to 0.25 and
// samples at 0.75. Without the mirror flag, -0.25 samples at its wrapped 0.75 while the stored
// time stays negative.
TEST(KeyframeTracks, MirroredCycles) {
    Tracks t;
    t.track({0.0f, 1.0f}, kt::kLoopAfter | kt::kMirrorAfter, 1.0f);
    t.advance(0.25f);  // n = 1, odd: mirrored
    EXPECT_EQ(t.fraction(), 0.75f);
    t.track({0.0f, 1.0f}, kt::kLoopBefore | kt::kMirrorBefore, 0.0f);
    t.advance(-0.25f);  // n = 0, c = -1, w = 0.75; c odd: mirrored to 0.25
    EXPECT_EQ(t.fraction(), 0.25f);
    t.track({0.0f, 1.0f}, kt::kLoopBefore, 0.0f);
    t.advance(-0.25f);
    EXPECT_EQ(t.fraction(), 0.75f);
    EXPECT_EQ(t.time(), -0.25f);
}

TEST(KeyframeTracks, StreamsQueueTheNewKeysDataThroughTheDeferredList) {
    Tracks t;
    t.track({0.0f, 1.0f, 2.0f}, 0, 0.0f);
    const uint32_t roms = 0x80100200u;
    // One ROM offset per key. Keys 1 and 2 share 0x2000, which lets the last step show that a key
    // change alone queues nothing. The end of a transfer is offset plus length: 0x1000 + 0x40 =
    // 0x1040.
    zrv::test::poke_words(t.rdram(), roms, {0x1000, 0x2000, 0x2000});
    store_u32(t.rdram(), kTrack + kt::kStreamRom1, roms);
    recomp::store_u16(t.rdram(), kTrack + kt::kStreamLen1, 0x40);
    store_u32(t.rdram(), kTrack + kt::kStreamDst1, 0x80300000u);
    auto update = [&](float dt) { t.call(anim_stream_update, {kTrack, bits(dt)}); };
    update(0.5f);  // -1 to 0: always queued
    ASSERT_EQ(load_u32(t.rdram(), rom_dma::kDeferredCount), 1u);
    const uint32_t rec = rom_dma::kDeferredList;
    EXPECT_EQ(load_u32(t.rdram(), rec + rom_dma::kDeferredDst), 0x80300000u);
    EXPECT_EQ(load_u32(t.rdram(), rec + rom_dma::kDeferredRomStart), 0x1000u);
    EXPECT_EQ(load_u32(t.rdram(), rec + rom_dma::kDeferredRomEnd), 0x1040u);
    EXPECT_EQ(load_u32(t.rdram(), rec + rom_dma::kDeferredSize), 0u);
    EXPECT_EQ(load_u32(t.rdram(), rec + rom_dma::kDeferredNoCacheOp), 1u);
    // The time goes 0.5, 0.75, 1.25, 2.25, which visits keys 0, 0, 1 and 2.
    update(0.25f);  // same key: nothing
    update(0.5f);   // key 1: new offset
    EXPECT_EQ(load_u32(t.rdram(), rom_dma::kDeferredCount), 2u);
    update(1.0f);  // key 2 at the same offset as key 1: nothing
    EXPECT_EQ(load_u32(t.rdram(), rom_dma::kDeferredCount), 2u);
}

// The four entries 1 to 4 rotate in place; the 9 on either side lies outside the range and must
// survive. Direction 0 moves entries towards the front (1 2 3 4 becomes 2 3 4 1), direction 1
// towards the back. A turn is taken while the time is above the period, so a step of 2.5 makes two
// turns and leaves 0.5.
TEST(CycleTables, RotateOnceForEveryFullPeriod) {
    struct Case {
        uint8_t direction;
        float dt;
        std::vector<uint16_t> table;
        float time;
        float period = 1.0f;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0, 1.5f, {9, 2, 3, 4, 1, 9}, 0.5f},
        {1, 1.5f, {9, 4, 1, 2, 3, 9}, 0.5f},
        {0, 2.5f, {9, 3, 4, 1, 2, 9}, 0.5f},
        {0, 1.0f, {9, 1, 2, 3, 4, 9}, 1.0f},  // equal to the period: no rotation
        {0, 5.5f, {9, 2, 3, 4, 1, 9}, 0.5f},  // five turns, one of them left over
        {1, 6.5f, {9, 3, 4, 1, 2, 9}, 0.5f},
        {0, 8.5f, {9, 1, 2, 3, 4, 9}, 0.5f},  // whole turns of the table
        // A period too small to change the time, or an infinite time: the run stops, nothing rotates.
        {0, 1.0f, {9, 1, 2, 3, 4, 9}, 1.0f, 1e-10f},
        {1, inf, {9, 1, 2, 3, 4, 9}, inf},
        // Small but still taking the time down: 1023 turns, three left over.
        {0, 1.0f, {9, 4, 1, 2, 3, 9}, 0x1p-10f, 0x1p-10f},
    };
    for (const Case& c : cases) {
        zrv::test::KernelMemory m;
        const uint32_t rec = 0x80100000u, table = 0x80100100u;
        const uint16_t start[] = {9, 1, 2, 3, 4, 9};
        for (uint32_t i = 0; i < 6; i++) recomp::store_u16(m.rdram(), table + 2 * i, start[i]);
        recomp::store_u8(m.rdram(), rec + cr::kDirection, c.direction);
        recomp::store_u8(m.rdram(), rec + cr::kFirst, 1);
        recomp::store_u16(m.rdram(), rec + cr::kCount, 4);
        store_f32(m.rdram(), rec + cr::kPeriod, c.period);
        store_u32(m.rdram(), rec + cr::kTable, table);
        // The reset starts the record's time at zero, so the expected time is the step less the
        // whole periods taken.
        m.call(anim_clock_reset, {rec});
        m.call(cycle_table_update, {rec, bits(c.dt)});
        std::vector<uint16_t> got;
        for (uint32_t i = 0; i < 6; i++) got.push_back(recomp::load_u16(m.rdram(), table + 2 * i));
        EXPECT_EQ(got, c.table) << c.dt;
        EXPECT_EQ(load_f32(m.rdram(), rec + cr::kTime), c.time);
    }
}

// The start value makes the addition carry into the upper word: 0xFFFFFFFF + 781250 gives high
// word 1 and low word 781249. In nanoseconds the step is 781250 x 64 / 3, cut to 16666666, and the
// divisor of 1e9 turns that into seconds.
TEST(FrameClock, AFixedStepAdvancesTheClockAndTheFrameTime) {
    zrv::test::KernelMemory m;
    const uint32_t block = input_block::kLive;
    store_f32(m.rdram(), frame_clock::kDivisor, 1e9f);
    recomp::store_u64(m.rdram(), frame_clock::kFixedStep, 781250);
    recomp::store_u64(m.rdram(), frame_clock::kClock, 0xFFFFFFFFull);
    recomp::store_u64(m.rdram(), frame_clock::kClockPrev, 0xFFFFFFFFull);
    m.call(update_frame_clock, {block});
    const uint64_t clock = 0xFFFFFFFFull + 781250;
    EXPECT_EQ(recomp::load_u64(m.rdram(), frame_clock::kClock), clock);
    EXPECT_EQ(recomp::load_u64(m.rdram(), frame_clock::kClockPrev), clock);
    EXPECT_EQ(load_u32(m.rdram(), block + input_block::kClockHi), 1u);
    EXPECT_EQ(load_u32(m.rdram(), block + input_block::kClockLo), static_cast<uint32_t>(clock));
    EXPECT_EQ(load_f32(m.rdram(), block + input_block::kFrameSeconds), 16666666.0f / 1e9f);

    // Measured: the first update on a block without clock words starts at the count register.
    recomp::store_u64(m.rdram(), frame_clock::kFixedStep, 0);
    m.call(reset_frame_clock);
    store_u32(m.rdram(), block + input_block::kClockHi, 0);
    store_u32(m.rdram(), block + input_block::kClockLo, 0);
    m.call(update_frame_clock, {block});
    // The clock is 64 bits with its high word first, so the count lands in the word at +4.
    EXPECT_EQ(load_u32(m.rdram(), frame_clock::kLastCount), load_u32(m.rdram(), frame_clock::kClock + 4));
    EXPECT_EQ(load_u32(m.rdram(), frame_clock::kClock), 0u);
}

TEST(RenderPresets, SelectingRecordsIndexAndAddress) {
    zrv::test::KernelMemory m;
    m.call(select_render_preset, {3});
    EXPECT_EQ(load_u32(m.rdram(), render_preset::kSelected), 3u);
    // Index 3 lies 72 bytes into the table, which makes 24 bytes for each preset.
    EXPECT_EQ(load_u32(m.rdram(), render_preset::kSelected + 4), 0x8007FD5Cu + 72);
}
