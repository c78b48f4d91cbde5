/*
 * Runs the pad and cheat routines on emulated memory and compares the words they leave there with
 * worked-out values. A case pokes a raw controller record or a pad record, calls a routine with
 * register arguments through the Input fixture, and reads the result back. Data goes from the raw
 * record through map_pad_buttons to the input word, and from there to the press and cheat checks;
 * some cases skip the mapping and write the input word or the stick floats directly. Binding has
 * to come first, because it gives each pad record the address of its raw record.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/game_memory.h"
#include "game/kernel/cheat_codes.h"
#include "game/race/skid_marks.h"
#include "game/kernel/input_records.h"
#include "game/kernel/game_state.h"
#include "game/kernel/pad_input.h"
#include "game/render/view_records.h"
#include "tests/game/kernel_memory.h"
#include "tests/kit/test_code_table.h"

using namespace zrv::game;
namespace pr = zrv::game::pad_record;
using recomp::load_f32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;
using zrv::test::Call;

namespace {

constexpr uint32_t kBlock = input_block::kLive;
constexpr uint32_t kRec = kBlock;  // port 0's record
constexpr uint32_t kRaw = raw_pad::kControllerRaw;

// Binding in the constructor means a case can call map_pad_buttons with nothing but a record
// address.
struct Input : zrv::test::KernelMemory {
    Input() { call(input_block_bind, {kBlock}); }
    void raw(uint16_t button, int8_t x, int8_t y, uint8_t error = 0, uint32_t port = 0) {
        // Raw records sit side by side, so port 2's starts 12 bytes after port 0's.
        const uint32_t r = kRaw + raw_pad::kBytes * port;
        recomp::store_u16(rdram(), r + raw_pad::kButton, button);
        recomp::store_s8(rdram(), r + raw_pad::kStickX, x);
        recomp::store_s8(rdram(), r + raw_pad::kStickY, y);
        recomp::store_u8(rdram(), r + raw_pad::kErrno, error);
    }
    // One frame's fresh mapping of port 0 followed by the consumed-flag refresh, as the input update runs them.
    void frame(uint16_t button) {
        // A centred stick keeps the 0x20000 flag, which a strong negative y sets, out of the
        // button cases.
        raw(button, 0, 0);
        call(map_pad_buttons, {kRec});
        call(refresh_consumed, {kRec});
    }
    uint32_t input(uint32_t rec = kRec) { return load_u32(rdram(), rec + pr::kInput); }
    // Passes both arguments as integer register words and reads the result from f0, so a float
    // argument has to be handed in as its bit pattern.
    float call_f(recomp::recomp_func_t* fn, uint32_t a0, uint32_t a1) {
        Call c(rdram());
        c.arg(a0).arg(a1);
        return c.run(fn).f0();
    }
};

constexpr uint16_t kA = 0x8000, kB = 0x4000, kDpad = 0x0F00, kR = 0x0010, kZ = 0x2000, kCAll = 0x000F;

}  // namespace

TEST(PadInput, BindingPointsEachRecordAtItsPortAndBlock) {
    Input in;
    for (uint32_t port = 0; port < 4; port++) {
        const uint32_t rec = input_block::pad(kBlock, port);
        // The raw address steps by 6 per port, which gives kRaw + 18 for port 3, while all four
        // records carry the same block address.
        EXPECT_EQ(load_u32(in.rdram(), rec + pr::kRawPad), kRaw + 6 * port);
        EXPECT_EQ(load_u32(in.rdram(), rec + pr::kBlock), kBlock);
    }
}

TEST(PadInput, RawButtonsMapToMenuAndRaceFlags) {
    struct Case {
        uint16_t button;
        int8_t stick_y;
        uint8_t race_flags_off;
        uint32_t input;
    };
    // A is 0x10, B is 0x20 and the D-pad fills the low four bits, which makes 0x3F. The first
    // three rows fix the stick edge: y = -41 still adds 0x20000, y = -40 does not. Row four turns
    // the race flags off and loses everything from 0x10000 up while the menu bits stay. The last
    // row takes the directions one at a time because their order changes: 0x0400 becomes 2 and
    // 0x0200 becomes 4, where a plain shift by eight would give 4 and 2.
    const Case cases[] = {
        {kA | kB | kDpad, -50, 0, 0x3F | 0x10000 | 0x20000 | 0x40000},
        {kA | kB | kDpad, -41, 0, 0x3F | 0x10000 | 0x20000 | 0x40000},
        {kA | kB | kDpad, -40, 0, 0x3F | 0x10000 | 0x40000},
        {kA | kB | kDpad, -50, 1, 0x3F},
        {kR | kZ | kCAll, 0, 0, 0x2000 | 0x8000 | 0xF00 | 0x100000 | 0x200000 | 0xF000000},
        {0x1000 | 0x0020, 0, 0, 0x4000 | 0x1000},  // Start and L have no race flag
        {0x0800, 0, 0, 0x8}, {0x0400, 0, 0, 0x2}, {0x0200, 0, 0, 0x4}, {0x0100, 0, 0, 0x1},
    };
    for (const Case& c : cases) {
        Input in;
        // 99 is a marker that differs from the stick x of -7, so the last check can tell a byte
        // left alone from one that was written.
        recomp::store_s8(in.rdram(), kRec + pr::kReplayStickByte, 99);
        recomp::store_u8(in.rdram(), kRec + pr::kRaceFlagsOff, c.race_flags_off);
        in.raw(c.button, -7, c.stick_y);
        in.call(map_pad_buttons, {kRec});
        EXPECT_EQ(in.input(), c.input) << std::hex << c.button << " " << int(c.stick_y);
        EXPECT_EQ(recomp::load_s8(in.rdram(), kRec + pr::kRawStickX), -7);
        EXPECT_EQ(recomp::load_s8(in.rdram(), kRec + pr::kRawStickY), c.stick_y);
        // The replay byte takes the raw stick x only while the race flags are on; the two raw
        // stick bytes are stored either way.
        EXPECT_EQ(recomp::load_s8(in.rdram(), kRec + pr::kReplayStickByte), c.race_flags_off ? 99 : -7);
    }
}

TEST(PadInput, AMissingControllerClearsItsRawRecord) {
    Input in;
    const uint32_t rec2 = input_block::pad(kBlock, 2);
    // The error byte outranks the rest of the record: A, B and a deflected stick are present, yet
    // no button may reach the input word.
    in.raw(kA | kB, 50, 50, raw_pad::kNoController, 2);
    in.call(map_pad_buttons, {rec2});
    EXPECT_EQ(load_u32(in.rdram(), rec2 + pr::kAbsent), 1u);
    EXPECT_EQ(in.input(rec2), 0u);
    // The clearing goes back into the raw record itself, at 2 x 6 = 12 bytes, and not just into
    // the mapped input.
    EXPECT_EQ(recomp::load_u16(in.rdram(), kRaw + 12 + raw_pad::kButton), 0u);
    in.raw(kA, 50, 50, 4, 2);  // another error: cleared too, but not absent
    in.call(map_pad_buttons, {rec2});
    // This mapping rewrites the absent word, so the 1 from the call before does not stick.
    EXPECT_EQ(load_u32(in.rdram(), rec2 + pr::kAbsent), 0u);
    EXPECT_EQ(in.input(rec2), 0u);
}

TEST(PadInput, APressIsTakenOncePerPress) {
    Input in;
    std::vector<uint32_t> taken;
    // Ten held frames yield 0x10 once: the taken bit stays marked as consumed while the button is
    // down, although each frame maps it afresh.
    for (int f = 0; f < 10; f++) {
        in.frame(kA);
        taken.push_back(in.call(take_pressed, {kRec, 0x10}));
    }
    // The released frame lets refresh_consumed drop the mark. Without it the three frames that
    // follow would count as the same hold, and the later 0x10 in the list would be 0.
    in.frame(0);
    taken.push_back(in.call(take_pressed, {kRec, 0x10}));
    for (int f = 0; f < 3; f++) {
        in.frame(kA);
        taken.push_back(in.call(take_pressed, {kRec, 0x10}));
    }
    const std::vector<uint32_t> want = {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0};
    EXPECT_EQ(taken, want);
}

TEST(PadInput, TakeAllPressedNeedsEveryBit) {
    Input in;
    in.frame(kA);
    // With only A down the mask 0x30 is half met. The call returns 0 and marks nothing, so the
    // press of A is not used up by the failed attempt.
    EXPECT_EQ(in.call(take_all_pressed, {kRec, 0x30}), 0u);
    EXPECT_EQ(load_u32(in.rdram(), kRec + pr::kConsumed), 0u);
    in.frame(kA | kB);
    EXPECT_EQ(in.call(take_all_pressed, {kRec, 0x30}), 0x30u);
    // Success takes both bits out of the input word and sets them in the consumed word, so the
    // same press cannot be read twice.
    EXPECT_EQ(in.input() & 0x30, 0u);
    EXPECT_EQ(load_u32(in.rdram(), kRec + pr::kConsumed) & 0x30, 0x30u);
}

TEST(PadInput, StickBytesBecomeClampedFloats) {
    Input in;
    // This scale makes full deflection overshoot: 127 gives 1.3 and -128 about -1.31, and both are
    // clamped to the unit range. 10 gives about 0.102 and passes unclamped.
    store_f32(in.rdram(), input_constants::kStickScale, 1.3f / 127.0f);
    EXPECT_EQ(in.call_f(stick_byte_to_float, 0, 127), 1.0f);
    // The conversion gives 0xFFFFFF80, the sign-extended register form of -128.
    EXPECT_EQ(in.call_f(stick_byte_to_float, 0, static_cast<uint32_t>(-128)), -1.0f);
    EXPECT_EQ(in.call_f(stick_byte_to_float, 0, 10), 10.0f * (1.3f / 127.0f));
    EXPECT_EQ(in.call_f(stick_byte_to_float, 0, 0), 0.0f);
}

TEST(PadInput, TheResponseCurveIsAsymmetricAroundItsDeadZone) {
    Input in;
    // Above the high edge the curve is ((x - 0.25) x 2)^2, so 0.75 gives 1 and 1.0 gives 2.25.
    // Below the low edge the square gets its sign back: -0.625 gives (-0.375 x 4)^2 = 2.25,
    // returned as -2.25. As the distance is not measured from -0.5, the output jumps to about -1
    // just past that edge instead of starting at 0. The values are exact in binary, which lets the
    // cases compare with plain equality.
    store_f32(in.rdram(), input_constants::kCurveDeadHigh, 0.25f);
    store_f32(in.rdram(), input_constants::kCurveScaleHigh, 2.0f);
    store_f32(in.rdram(), input_constants::kCurveDeadLow, -0.5f);
    store_f32(in.rdram(), input_constants::kCurveScaleLow, 4.0f);
    const std::pair<float, float> cases[] = {
        {0.25f, 0.0f}, {0.75f, 1.0f}, {1.0f, 2.25f}, {-0.4f, 0.0f}, {-0.5f, 0.0f},
        {-0.75f, -4.0f},    // below the low edge, measured from the high edge: ((-0.75 + 0.25) x 4)^2
        {-0.625f, -2.25f},
    };
    for (const auto& [x, y] : cases) {
        uint32_t bits;
        // memcpy keeps the bit pattern; a cast to uint32_t would turn 0.75 into 0.
        std::memcpy(&bits, &x, 4);
        EXPECT_EQ(in.call_f(deadzone_square_curve, 0, bits), y) << x;
    }
    store_f32(in.rdram(), kRec + pr::kStickX, 0.75f);
    store_f32(in.rdram(), kRec + pr::kStickY, -0.75f);
    // The record version works in place on both axes and does not clamp, so a y of -0.75 comes out
    // as -4.
    in.call(shape_stick_axes, {kRec});
    EXPECT_EQ(load_f32(in.rdram(), kRec + pr::kStickX), 1.0f);
    EXPECT_EQ(load_f32(in.rdram(), kRec + pr::kStickY), -4.0f);
}

TEST(PadInput, TheStickRepeatsAsADirection) {
    Input in;
    namespace k = input_constants;
    store_f32(in.rdram(), k::kRepeatPressPos, 0.5f);
    store_f32(in.rdram(), k::kRepeatReleasePos, 0.25f);
    store_f32(in.rdram(), k::kRepeatDelayPosA, 0.25f);
    store_f32(in.rdram(), k::kRepeatDelayPosB, 0.25f);
    store_f32(in.rdram(), k::kRepeatPressNeg, -0.5f);
    store_f32(in.rdram(), k::kRepeatReleaseNeg, -0.25f);
    // The frame time and the delays are exact in binary, so the timer sums carry no rounding error
    // that could shift a repeat by a frame.
    store_f32(in.rdram(), kBlock + input_block::kFrameSeconds, 0.125f);
    auto step = [&](float x, float y) {
        // Clearing the input word first leaves just this step's direction bits in the result,
        // while the repeat timers in the record carry over from step to step.
        store_u32(in.rdram(), kRec + pr::kInput, 0);
        store_f32(in.rdram(), kRec + pr::kStickX, x);
        store_f32(in.rdram(), kRec + pr::kStickY, y);
        in.call(stick_to_directions, {kRec});
        return in.input();
    };
    std::vector<uint32_t> up;
    for (int f = 0; f < 9; f++) up.push_back(step(0, 1.0f));
    // At once, 0.5 s later (four frames of 0.125 s), then every 0.25 s.
    EXPECT_EQ(up, (std::vector<uint32_t>{8, 0, 0, 0, 8, 0, 8, 0, 8}));
    EXPECT_EQ(step(0, 0.2f), 0u);  // released: the timer goes idle
    EXPECT_EQ(load_f32(in.rdram(), kRec + pr::kRepeatUp), 0.0f);
    EXPECT_EQ(step(0, 1.0f), 8u);  // and the next push fires at once
    EXPECT_EQ(step(-1.0f, 0), 4u);
    // The swing from left to right fires at once, and both axes can report in the same step. The
    // bits are those of the D-pad: 1 for right, 2 for down.
    EXPECT_EQ(step(1.0f, -1.0f), 1u | 2u);
}

namespace {

constexpr uint32_t kSequence = 0x80110000u;
// Emulated addresses that install_test_functions ties to the host functions below, since the
// 32-bit words of the cheat table cannot hold host pointers.
constexpr uint32_t kHandlerA = 0x80001000u, kHandlerB = 0x80001010u;
// The fixed handler signature has no way to return anything to the test, so both handlers log
// here, and the case that uses the log clears it first.
std::vector<char> handler_calls;
void handler_a(uint8_t*, recomp::CpuContext*) { handler_calls.push_back('a'); }
void handler_b(uint8_t*, recomp::CpuContext*) { handler_calls.push_back('b'); }

void poke_u16s(uint8_t* rdram, uint32_t addr, std::initializer_list<uint16_t> values) {
    for (uint16_t v : values) {
        recomp::store_u16(rdram, addr, v);
        addr += 2;
    }
}

}  // namespace

TEST(CheatCodes, ASequenceRunsEveryMatchingHandlerOnTheSecondPress) {
    Input in;
    zrv::test::install_test_functions({{kHandlerA, handler_a}, {kHandlerB, handler_b}});
    handler_calls.clear();
    // Press, release and press of 0x10, then 0xFFFF as the end mark. Both table entries point at
    // this one sequence, and the pair of zeros ends the table.
    poke_u16s(in.rdram(), kSequence, {0x0010, 0x0000, 0x0010, 0xFFFF});
    zrv::test::poke_words(in.rdram(), cheat::kTable, {kHandlerA, kSequence, kHandlerB, kSequence, 0, 0});
    std::vector<std::string> after;
    // The sixth input is the second press and completes the sequence. Holding it for a seventh
    // adds no history entry and so runs no handler again. Each string is the log so far, not the
    // calls of that step.
    for (uint32_t input : {0x0u, 0x10u, 0x10u, 0x10u, 0x0u, 0x10u, 0x10u}) {
        store_u32(in.rdram(), kRec + pr::kInput, input);
        in.call(detect_cheat_codes, {kRec});
        after.emplace_back(handler_calls.begin(), handler_calls.end());
    }
    EXPECT_EQ(after, (std::vector<std::string>{"", "", "", "", "", "ab", "ab"}));
    // Holding recorded one entry per change: press, release, press.
    EXPECT_EQ(load_u32(in.rdram(), kRec + pr::kCheatHistoryIndex), 29u);
}

TEST(CheatCodes, SwitchEffects) {
    Input in;
    struct Case {
        recomp::recomp_func_t* fn;
        uint32_t word, before, after;
    };
    // The switches test their word against zero, not against the on value: 5 and 7 both go to 0.
    // Switching on writes 8 for the track limit and 1 for the other words shown going on. The
    // flash level is different and goes from 0x1F0 to 0x150, not to zero.
    const Case cases[] = {
        {cheat_code_track_lod, cheat::kTrackLodLimit, 8, 0}, {cheat_code_track_lod, cheat::kTrackLodLimit, 0, 8},
        {cheat_code_track_lod, cheat::kTrackLodLimit, 5, 0}, {cheat_code_render_bit, cheat::kRenderBit, 0, 1},
        {cheat_code_full_clear, cheat::kFullClear, 1, 0},    {cheat_code_car_draw_b, cheat::kCarDrawB, 7, 0},
        {cheat_code_car_draw_c, cheat::kCarDrawC, 0, 1},     {cheat_code_flash_level, cheat::kScreenFlashLevel, 0x1F0, 0x150},
        {cheat_code_grey_cars, cheat::kGreyCars, 0, 1},
    };
    for (const Case& c : cases) {
        store_u32(in.rdram(), c.word, c.before);
        in.call(c.fn, {kRec});
        EXPECT_EQ(load_u32(in.rdram(), c.word), c.after) << std::hex << c.word;
    }
    // Switching on also fills the skid-mark pool. The second probe is word 15 of the eighth
    // 64-byte row, so the fill has to reach at least byte offset 508.
    in.call(cheat_code_ai, {kRec});
    EXPECT_EQ(load_u32(in.rdram(), kCheatToggleRedSmoke), 1u);
    EXPECT_EQ(load_u32(in.rdram(), kSkidMarkPool), 0x8000001Fu);
    EXPECT_EQ(load_u32(in.rdram(), kSkidMarkPool + 64 * 7 + 4 * 15), 0x800000FFu);
    // Overwrites the first pool word so that a second fill would show, by putting 0x8000001F back.
    store_u32(in.rdram(), kSkidMarkPool, 5);
    in.call(cheat_code_ai, {kRec});  // off: the words stay
    EXPECT_EQ(load_u32(in.rdram(), kCheatToggleRedSmoke), 0u);
    EXPECT_EQ(load_u32(in.rdram(), kSkidMarkPool), 5u);
}

TEST(CheatCodes, TheViewWordIsSetOnlyDuringARaceOnEverySecondView) {
    Input in;
    store_u32(in.rdram(), views::kViewCount, 4);
    // The view count is already 4 but the game state is not the race loop, so this call must leave
    // every view at 0.
    in.call(cheat_code_view_word, {kRec});
    for (uint32_t v = 0; v < 4; v++) EXPECT_EQ(load_u32(in.rdram(), views::record(v) + view::kCameraProgram), 0u);
    store_u32(in.rdram(), kGameStateFn, cheat::kRaceLoopState);
    in.call(cheat_code_view_word, {kRec});
    const uint32_t want[4] = {2, 0, 2, 0};
    for (uint32_t v = 0; v < 4; v++) EXPECT_EQ(load_u32(in.rdram(), views::record(v) + view::kCameraProgram), want[v]) << v;
}

// The preset reaches the chase camera of views 0 and 2 only, through the camera setters, so the zoom
// scales the stored distance and height.
TEST(CheatCodes, TheCameraPresetSetsEverySecondViewsChaseCamera) {
    const float offset[3] = {1.5f, -2.0f, 4.25f};
    // The counts test both conditions: with 2 only view 0 is set, with 3 view 2 joins it, and with
    // 4 view 3 is still passed over.
    for (uint32_t count : {1u, 2u, 3u, 4u}) {
        Input in;
        store_u32(in.rdram(), views::kViewCount, count);
        for (uint32_t c = 0; c < 3; c++) store_f32(in.rdram(), cheat::kCameraOffset + 4 * c, offset[c]);
        // The zoom must be in place before the call, because the setters store the products: 13 x
        // 2 = 26 and 11 x 2 = 22. Views that are passed over have the zoom too, yet keep their
        // zeros.
        for (uint32_t v = 0; v < 4; v++) store_f32(in.rdram(), views::record(v) + view::kChaseCamera + camera::kZoom, 2.0f);
        in.call(cheat_code_camera_preset, {kRec});
        for (uint32_t v = 0; v < 4; v++) {
            const uint32_t cam = views::record(v) + view::kChaseCamera;
            const bool set = v % 2 == 0 && v < count;
            SCOPED_TRACE(testing::Message() << count << " views, view " << v);
            EXPECT_EQ(load_f32(in.rdram(), cam + camera::kDistance), set ? 13.0f : 0.0f);
            EXPECT_EQ(load_f32(in.rdram(), cam + camera::kScaledDistance), set ? 26.0f : 0.0f);
            EXPECT_EQ(load_f32(in.rdram(), cam + camera::kHeight), set ? 11.0f : 0.0f);
            EXPECT_EQ(load_f32(in.rdram(), cam + camera::kScaledHeight), set ? 22.0f : 0.0f);
            for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(load_f32(in.rdram(), cam + camera::kOffset + 4 * c), set ? offset[c] : 0.0f);
        }
    }
}
