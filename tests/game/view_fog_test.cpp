// The view fog table over a synthetic density grid: cleared outside the mapped region or with a
// switch off, the accumulation along a line over zeros, walks that leave the grid early, and what the
// table build leaves behind whatever the grid holds.
#include <array>

#include "tests/game/view_pass_fixture.h"

using namespace zrv::game;
using namespace zrv::test;
namespace dlw = zrv::game::display_list_words;
namespace vp = zrv::game::view_pass;

namespace {

constexpr uint32_t kViewport = 0x80720000u;
using Table = std::array<uint8_t, 256>;

// Holds view 0 ready for a table build with the fog preset on. The table and density start as 0xAB
// and 0x77, values the tests never expect, so an entry the build fails to write shows up.
struct Fog : PassMemory {
    uint32_t v = view_at(0);
    Fog() {
        set_preset_flags(vp::kPresetFog);
        set_word(views::kCurrentView, v);
        set_word(vp::kDrawViewport, kViewport);
        for (uint32_t i = 0; i < 256; i++) recomp::store_u8(rdram(), v + view_fog::kTable + i, 0xAB);
        recomp::store_u8(rdram(), v + view_fog::kDensity, 0x77);
    }
    // Grid byte at (column, row) of a grid of `columns`.
    void set_grid(int32_t columns, int32_t rows, uint8_t (*g)(int32_t, int32_t)) {
        set_grid_size(columns, rows);
        for (int32_t r = 0; r < rows; r++) {
            for (int32_t c = 0; c < columns; c++) recomp::store_u8(rdram(), kGrid + static_cast<uint32_t>(r * columns + c), g(c, r));
        }
    }
    // The camera must be placed before the call, since the build receives the address of its
    // position as well as the camera itself.
    void build(Vec3 eye, Vec3 forward) {
        const uint32_t cam = camera_of(v);
        place_camera(cam, eye, forward);
        call(build_view_fog_table, {v, cam + camera::kPosition, cam});
    }
    Table table() {
        Table t{};
        for (uint32_t i = 0; i < 256; i++) t[i] = recomp::load_u8(rdram(), v + view_fog::kTable + i);
        return t;
    }
    int32_t count() { return s32(v + view_fog::kCount); }
    uint8_t density() { return recomp::load_u8(rdram(), v + view_fog::kDensity); }
};

uint8_t zeros(int32_t, int32_t) { return 0; }
// Neighbouring cells differ, and the cast wraps the value: column 7 of row 0 is 280 - 256 = 24.
uint8_t ramp(int32_t c, int32_t r) { return static_cast<uint8_t>(40 * c + r); }

// The table over grid bytes of 0: every step keeps 3,841 / 4,096 of the transparency left.
Table zero_grid_table() {
    Table out{};
    // The transparency left, in 16 bits. The product with 3841 stays below 2^32, so nothing
    // overflows.
    uint32_t acc = 0xFFFF;
    for (uint32_t i = 0; i < 256; i++) {
        // The entry is the inverted high byte of the transparency after this step. For i = 0,
        // 65535 * 3841 >> 20 is 240, which gives 15; the next line then leaves 61455, and entry 1
        // is 30.
        out[i] = static_cast<uint8_t>(((acc * 3841) >> 20) ^ 0xFF);
        acc = (acc * 3841) >> 12;
    }
    return out;
}

}  // namespace

TEST(ViewFog, ClearedWhenALineEndLeavesTheRegionOrASwitchIsOff) {
    struct Case {
        const char* what;
        Vec3 eye;
        uint32_t preset, fog_switch;
    };
    // The line of sight is 384 units long and a grid cell is 64 units wide, so the second case
    // ends at x = 2384.
    const Case cases[] = {
        {"eye outside the region", {-10.0f, 512.0f, 5.0f}, vp::kPresetFog, 1},
        {"far point outside the region", {2000.0f, 512.0f, 5.0f}, vp::kPresetFog, 1},
        {"preset without fog", {64.0f, 512.0f, 5.0f}, vp::kPresetLamps | vp::kPresetViewGlow, 1},
        {"fog switch off", {64.0f, 512.0f, 5.0f}, vp::kPresetFog, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fog t;
        t.set_grid(16, 16, ramp);
        t.set_preset_flags(c.preset);
        t.set_word(vp::kFogSwitch, c.fog_switch);
        t.build(c.eye, {1.0f, 0.0f, 0.0f});
        // A cleared table has a count of 1, unlike a walk that leaves the grid, which still
        // reports 256.
        EXPECT_EQ(t.table(), Table{});
        EXPECT_EQ(t.count(), 1);
        EXPECT_EQ(t.density(), 0);
    }
}

TEST(ViewFog, ZerosStillFogTheLineOfSightUpTo255NearStep86) {
    Fog t;
    t.set_grid(16, 16, zeros);
    t.build({64.0f, 512.0f, 5.0f}, {1.0f, 0.0f, 0.0f});  // grid (1, 8) to (7, 8): 256 samples inside
    EXPECT_EQ(t.table(), zero_grid_table());
    EXPECT_EQ(t.table()[0], 15);
    EXPECT_EQ(t.count(), 256);
    EXPECT_EQ(t.density(), 255);
    // Transparency drops below 256 / 65536 after about ln(256) / 0.0643 = 86 steps, and from there
    // the entry is 255. The bounds allow two steps either way.
    size_t first_full = 0;
    while (first_full < 256 && t.table()[first_full] != 255) first_full++;
    EXPECT_GE(first_full, 84u);
    EXPECT_LE(first_full, 88u);
}

TEST(ViewFog, AWalkThatLeavesTheGridRepeatsItsLastValue) {
    struct Case {
        const char* what;
        int32_t columns, rows;
        Vec3 eye, forward;
        uint32_t samples;
    };
    // In the first case step 21 is at 1,536 + 21 * 24 = 2,040, still inside, and step 22 at 2,064
    // is out. In the second, step 16 lands exactly on 16,384, which already counts as outside, so
    // 15 samples remain.
    const Case cases[] = {
        // x from 1,536 in steps of 24 (fixed point, 10 fraction bits) until it reaches 2 << 10.
        {"through the last column", 2, 16, {96.0f, 512.0f, 5.0f}, {1.0f, 0.0f, 0.0f}, 21},
        // y from 16,000 in steps of 24 until it reaches 16 << 10.
        {"through the last row", 16, 16, {512.0f, 1000.0f, 5.0f}, {0.0f, 1.0f, 0.0f}, 15},
        {"at the first step", 16, 16, {1030.0f, 512.0f, 5.0f}, {1.0f, 0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fog t;
        t.set_grid(c.columns, c.rows, zeros);
        t.build(c.eye, c.forward);
        const Table table = t.table();
        EXPECT_EQ(t.count(), 256);
        // With no sample there is no last value to repeat, and samples - 1 below would wrap
        // around.
        if (c.samples == 0) {
            EXPECT_EQ(table, Table{});
            EXPECT_EQ(t.density(), 0);
            continue;
        }
        const Table full = zero_grid_table();
        for (uint32_t i = 0; i < c.samples; i++) ASSERT_EQ(table[i], full[i]) << i;
        const uint8_t last = table[c.samples - 1];
        // Makes sure the fog would have kept rising here; otherwise the repeated values below
        // would prove nothing.
        ASSERT_NE(full[c.samples], last);
        for (uint32_t i = c.samples; i < 256; i++) ASSERT_EQ(table[i], last) << i;
        // The final density is the last value sampled.
        EXPECT_EQ(t.density(), last);
    }
}

TEST(ViewFog, HandsTheTableOverAndSetsColourViewportAndProfilerBack) {
    // The table is handed over and the state set back whether the fog is built or cleared.
    for (uint32_t preset : {vp::kPresetFog, 0u}) {
        Fog t;
        t.set_preset_flags(preset);
        t.set_grid(16, 16, ramp);
        Call c(t.rdram());
        // Gives the profiler a colour of its own first, so that the build has something to put
        // back. The mark position is read afterwards to keep this call out of the comparison.
        call_prof_mark(t.rdram(), &c.ctx, 2, 0x11, 0x22, 0x33, 0);
        const uint32_t marks = t.marks();
        t.build({64.0f, 512.0f, 5.0f}, {1.0f, 0.0f, 0.0f});
        EXPECT_EQ(t.words(PassMemory::kTransformList, 2), (std::vector<uint32_t>{0x040FF730u, (t.v + 0x12F8) & 0xFFFFFFu}));
        EXPECT_EQ(t.word(dlw::kTransformListHead), PassMemory::kTransformList + 8);
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(recomp::load_u8(t.rdram(), t.v + view_fog::kColour + k), 0xA0 + k);
        EXPECT_EQ(recomp::load_u16(t.rdram(), kViewport + 6), 0x555);
        EXPECT_EQ(recomp::load_u16(t.rdram(), kViewport + 0xE), 0xFF80);
        // Two marks are expected: grey for the build, then the caller's colour again.
        EXPECT_EQ(t.marks_since(marks), (std::vector<uint32_t>{PassMemory::colour(0x80, 0x80, 0x80), PassMemory::colour(0x11, 0x22, 0x33)}));
    }
}
