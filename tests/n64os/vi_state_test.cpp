/*
 * Checks how the display state turns into register values. A snapshot combines the mode record
 * with the control word, framebuffer address and flags kept in the state, while special features
 * edit the control word alone, taking some bits back from the mode.
 */
#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "n64os/src/vi_state.h"
#include "tests/kit/game_memory_fixture.h"

using namespace n64os;

TEST(ViState, StartupModeSnapshot) {
    ViState s;
    s.mode = startup_vi_mode();
    s.control = 0x311E;
    s.framebuffer = 0x80725800u;
    const ViRegisterSnapshot r = vi_snapshot(s);
    EXPECT_EQ(r.status, 0x311Eu);
    // The origin is the framebuffer's physical address plus the offset from the mode: 0x80725800
    // becomes 0x00725800, and adding 0x280 gives 0x00725A80.
    EXPECT_EQ(r.origin, 0x00725800u + 0x280u);
    EXPECT_EQ(r.width, 320u);
    EXPECT_EQ(r.v_intr, 2u);
    EXPECT_EQ(r.v_current, 0u);
    EXPECT_EQ(r.burst, 0x03E52239u);
    EXPECT_EQ(r.v_sync, 0x20Du);
    EXPECT_EQ(r.h_sync, 0xC15u);
    EXPECT_EQ(r.leap, 0x0C150C15u);
    EXPECT_EQ(r.h_start, 0x006C02ECu);
    EXPECT_EQ(r.v_start, 0x002501FFu);
    EXPECT_EQ(r.v_burst, 0x000E0204u);
    EXPECT_EQ(r.x_scale, 0x200u);
    EXPECT_EQ(r.y_scale, 0x400u);
}

TEST(ViState, ModeRecordInGameMemoryAndBlackout) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    const uint32_t mode = 0x80200000u;
    recomp::store_u8(rdram, mode + ViModeLayout::type, 7);
    recomp::store_u32(rdram, mode + ViModeLayout::width, 640);
    recomp::store_u32(rdram, mode + ViModeLayout::hStart, 0x1234);
    recomp::store_u32(rdram, mode + ViModeLayout::field0 + ViModeLayout::origin, 0x500);
    // A different offset here exposes a mix-up of the fields: using this one would give an origin
    // of 0x00100A00 instead of 0x00100500.
    recomp::store_u32(rdram, mode + ViModeLayout::field1 + ViModeLayout::origin, 0xA00);  // second field: unused
    recomp::store_u32(rdram, mode + ViModeLayout::field0 + ViModeLayout::yScale, 0x800);
    ViState s;
    // The state holds a host pointer to the record, not a game address, so the address is first
    // turned into an offset into game memory.
    s.mode = rdram + recomp::mem_offset(mode);
    s.framebuffer = 0xA0100000u;
    EXPECT_EQ(vi_mode_word(s.mode, ViModeLayout::width), 640u);
    ViRegisterSnapshot r = vi_snapshot(s);
    EXPECT_EQ(r.origin, 0x00100500u);
    EXPECT_EQ(r.width, 640u);
    EXPECT_EQ(r.y_scale, 0x800u);
    EXPECT_EQ(r.h_start, 0x1234u);
    // Blackout shows in the snapshot as a zero h_start, although the mode record still holds
    // 0x1234.
    s.flags = kViFlagBlack;
    r = vi_snapshot(s);
    EXPECT_EQ(r.h_start, 0u);
}

// Feature bits work in pairs, one setting and the next clearing, and are applied from the lowest
// up. For control 0x0300 with features 0xC0, 0x40 first replaces 0x0300 with 0x10000; then 0x80
// clears that and brings back 0x311E & 0x0300, which is 0x0100.
TEST(ViState, SpecialFeatures) {
    struct Case {
        uint32_t control, features, expected;
    };
    // The start-up mode's ctrl is 0x311E: anti-alias bits 0x100 of it come back with 0x80.
    const Case cases[] = {
        {0x0000, 0x01, 0x0008},   {0x000C, 0x02, 0x0004},  {0x0000, 0x04, 0x0004},  {0x000C, 0x08, 0x0008},
        {0x0000, 0x10, 0x0010},   {0x0010, 0x20, 0x0000},  {0x0300, 0x40, 0x10000}, {0x10000, 0x80, 0x0100},
        {0x0000, 0x11, 0x0018},   {0x0000, 0x03, 0x0000},  // set, then cleared: table order
        {0x0300, 0xC0, 0x0100},  // dither filter on, then off again with the mode's anti-alias bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply_special_features(c.control, c.features, startup_vi_mode()), c.expected)
            << std::hex << c.control << " " << c.features;
    }
    // No mode set yet: nothing to restore the anti-alias bits from.
    EXPECT_EQ(apply_special_features(0x10000, 0x80, nullptr), 0u);
}
