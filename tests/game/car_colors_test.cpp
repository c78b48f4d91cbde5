// Car palettes: the RGBA5551 tint and interpolation, when the end-of-frame rebuild runs, and which
// palette entries it takes from which model palette, tinted or not.
#include <vector>

#include "game/kernel/frame_clock.h"
#include "game/race/car_loader.h"
#include "game/race/car_record.h"
#include "game/render/car_colors.h"
#include "game/render/renderer_services.h"
#include "tests/game/kernel_memory.h"

using namespace zrv::game;
using namespace zrv::test;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_u16;
using recomp::store_u32;

namespace {

constexpr uint32_t kPaletteCar = kCarRecords;
constexpr uint32_t kPaletteModel = 0x80500000u, kModelPalettes = 0x80510000u, kPalettePreset = 0x80520000u;
constexpr uint32_t kColourIn = 0x80530000u, kColourOut = 0x80531000u;
// No colour that a rebuild writes here can equal this marker: its blue is 21, while the model
// colours have blue 20 and a black tint leaves 0 or 1.
constexpr uint16_t kUntouched = 0xAAAA;

// Five bits each for red, green and blue from bits 11, 6 and 1, with alpha in bit 0. rgba(8, 6,
// 20, 0) is 0x41A8. Channels are not masked, so they must stay within 0 to 31.
constexpr uint16_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return static_cast<uint16_t>(r << 11 | g << 6 | b << 1 | a);
}
// Model palette k, entry e: every channel 4 or more, so that a full tint keeps it.
constexpr uint16_t model_colour(uint32_t k, uint32_t e) { return rgba(8 + k, 4 + e, 20, e & 1); }

// A car whose model has recognisable palettes and whose own palettes hold the marker. Both tints
// are equal and both counters are 5, so update_car_colors has no reason to rebuild until a test
// changes something.
struct CarColours : KernelMemory {
    CarColours() {
        store_u32(rdram(), kPaletteCar + car_record::kModel, kPaletteModel);
        for (uint32_t k = 0; k < car_model::kPaletteCount; k++) {
            const uint32_t p = kModelPalettes + 0x20 * k;
            store_u32(rdram(), kPaletteModel + car_model::kPalettes + 4 * k, p);
            for (uint32_t e = 0; e < 16; e++) store_u16(rdram(), p + 2 * e, model_colour(k, e));
        }
        for (uint32_t k = 0; k < 7; k++) {
            for (uint32_t e = 0; e < 16; e++) store_u16(rdram(), palette(k) + 2 * e, kUntouched);
        }
        store_u32(rdram(), render_preset::kSelected + 4, kPalettePreset);
        set_tints(0x808080FFu, 0x808080FFu);
        set(car_record::kAppearanceCounter, 5);
        set(car_record::kAppearanceSeen, 5);
    }
    static uint32_t palette(uint32_t k) { return kPaletteCar + car_record::kPalettes + 0x20 * k; }
    uint16_t entry(uint32_t k, uint32_t e) { return load_u16(rdram(), palette(k) + 2 * e); }
    void set(uint32_t field, uint32_t v) { store_u32(rdram(), kPaletteCar + field, v); }
    uint32_t get(uint32_t field) { return load_u32(rdram(), kPaletteCar + field); }
    void set_tints(uint32_t tint, uint32_t applied) {
        set(car_record::kColours, tint);
        set(car_record::kColours + 4, applied);
    }
    // Rebuilds with a tint that moved far from the last one; returns whether it did.
    bool rebuild(uint32_t tint) {
        // The applied tint differs from the new one by 255 in red alone. Its square, 65025, is far
        // beyond the distance that starts a rebuild.
        set_tints(tint, tint ^ 0xFF000000u);
        const uint32_t seen = get(car_record::kAppearanceSeen);
        call(update_car_colors, {kPaletteCar});
        // A rebuild for a moved tint raises the counter and copies it to the seen value, so a
        // changed seen value shows that one took place.
        return get(car_record::kAppearanceSeen) != seen;
    }
    // Entries first..first+n-1 of car palette k against model palette m, tinted by black or copied.
    void expect_entries(uint32_t k, uint32_t first, uint32_t m, uint32_t from, uint32_t n, bool tinted_black) {
        for (uint32_t i = 0; i < n; i++) {
            const uint16_t source = model_colour(m, from + i);
            // A black tint clears the colour channels but leaves alpha, the lowest bit.
            EXPECT_EQ(entry(k, first + i), tinted_black ? (source & 1) : source) << "palette " << k << " entry " << first + i;
        }
    }
};

}  // namespace

TEST(CarColours, TintKeepsBrightChannelsAndAlphaAndBlackClearsThem) {
    struct Case {
        uint32_t tint;
        uint16_t in, out;
    };
    // Channels widen from 5 to 8 bits, are multiplied by the tint and shifted right by 11. Under
    // white, 3 widens to 24 and 24 x 255 >> 11 = 2, so it loses one; 4 widens to 33 and 33 x 255
    // >> 11 = 4, so it stays. Alpha comes from the input colour, not from the tint, as the last
    // case shows.
    const Case cases[] = {
        {0xFFFFFFFFu, rgba(1, 2, 3, 1), rgba(0, 1, 2, 1)},
        {0xFFFFFFFFu, rgba(4, 30, 31, 0), rgba(4, 30, 31, 0)},
        {0x000000FFu, rgba(31, 31, 31, 1), rgba(0, 0, 0, 1)},
        {0x000000FFu, rgba(5, 6, 7, 0), 0},
        // 31 widens to 255 and 16 to 132: x 128 >> 11 gives 15 and 8; a zero red tint clears red.
        {0x00808000u, rgba(31, 31, 16, 1), rgba(0, 15, 8, 1)},
    };
    KernelMemory t;
    for (uint32_t i = 0; i < std::size(cases); i++) store_u16(t.rdram(), kColourIn + 2 * i, cases[i].in);
    for (uint32_t i = 0; i < std::size(cases); i++) {
        t.call(palette_tint_rgba5551, {kColourOut + 2 * i, kColourIn + 2 * i, 1, cases[i].tint});
        EXPECT_EQ(load_u16(t.rdram(), kColourOut + 2 * i), cases[i].out) << i;
    }
    // n colours in one call.
    t.call(palette_tint_rgba5551, {kColourOut, kColourIn, 2, 0xFFFFFFFFu});
    EXPECT_EQ(load_u16(t.rdram(), kColourOut + 2), rgba(4, 30, 31, 0));
}

TEST(CarColours, LerpRoundsDownAndSetsAlpha) {
    struct Case {
        uint16_t a, b;
        uint32_t t;
        uint16_t out;
    };
    // t runs from 0, all b, to 256, all a. The result is b + floor((a - b) x t / 256), so halfway
    // between 0 and 31 gives 15 in either direction. Alpha is set even when both inputs have it
    // clear.
    const Case cases[] = {
        {0xF8DF, 0x0000, 0, 0x0001},
        {rgba(20, 10, 5, 0), rgba(2, 3, 4, 0), 256, rgba(20, 10, 5, 1)},
        {rgba(31, 31, 31, 0), 0, 128, rgba(15, 15, 15, 1)},
        {0, rgba(31, 31, 31, 0), 128, rgba(15, 15, 15, 1)},  // 31 + floor(-15.5)
    };
    KernelMemory t;
    for (const Case& c : cases) EXPECT_EQ(t.call(color5551_lerp, {c.a, c.b, c.t}), c.out) << c.a << " " << c.b << " " << c.t;
}

TEST(CarColours, RebuildWhenTheTintMovesFarOrTheCounterChanged) {
    struct Case {
        const char* what;
        uint32_t tint;
        bool counter_changed, rebuilt;
        int32_t counter;
    };
    // From 0x808080FF: 3 x 10 x 10 = 300 moves far, 3 x 8 x 8 = 192 does not.
    const Case cases[] = {{"300", 0x8A8A8AFFu, false, true, 6},
                          {"192", 0x888888FFu, false, false, 5},
                          {"192, counter changed", 0x888888FFu, true, true, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarColours t;
        t.set(car_record::kColours, c.tint);
        if (c.counter_changed) t.call(car_mark_appearance_changed, {kPaletteCar});
        t.call(update_car_colors, {kPaletteCar});
        // Entry 2 of palette 3 is written by each rebuild, so it serves as the probe.
        EXPECT_EQ(t.entry(3, 2) != kUntouched, c.rebuilt);
        EXPECT_EQ(static_cast<int32_t>(t.get(car_record::kAppearanceCounter)), c.counter);
        EXPECT_EQ(static_cast<int32_t>(t.get(car_record::kAppearanceSeen)), c.rebuilt ? c.counter : 5);
        // The applied tint moves only with a rebuild. Small changes are therefore measured from
        // the last tint in use and can add up to a far move.
        EXPECT_EQ(t.get(car_record::kColours + 4), c.rebuilt ? c.tint : 0x808080FFu);
    }
}

TEST(CarColours, HiddenCarWaitsAndIsRebuiltWhenItShows) {
    CarColours t;
    t.set(car_record::kLoading, 1);
    t.set(car_record::kColours, 0x8A8A8AFFu);
    t.call(car_mark_appearance_changed, {kPaletteCar});
    t.call(update_car_colors, {kPaletteCar});
    EXPECT_EQ(t.entry(3, 2), kUntouched);
    // The seen value and the applied tint must both stay behind while the car is loading, since
    // they are what makes the later update rebuild.
    EXPECT_EQ(t.get(car_record::kAppearanceSeen), 5u);
    EXPECT_EQ(t.get(car_record::kColours + 4), 0x808080FFu);
    t.set(car_record::kLoading, 0);
    t.call(update_car_colors, {kPaletteCar});
    EXPECT_NE(t.entry(3, 2), kUntouched);
    EXPECT_EQ(t.get(car_record::kAppearanceSeen), t.get(car_record::kAppearanceCounter));
    EXPECT_EQ(t.get(car_record::kColours + 4), 0x8A8A8AFFu);
}

TEST(CarColours, EntriesComeFromTheirModelPalettesByLightsPresetAndDrive) {
    // Model palettes: 2 (E) lamp source, 4 (A) body, 5 (B) plain body, 6 (C) trim, 7 (D) lit colours.
    struct Case {
        const char* what;
        bool lights, plain, second_lamp;
        int32_t drive;
    };
    const Case cases[] = {{"plain", false, false, false, 0},
                          {"lights", true, false, false, 0},
                          {"untinted body", false, true, false, 0},
                          {"lights, untinted body", true, true, false, 0},
                          {"second lamp", false, false, true, 0},
                          {"second lamp while driving", false, false, true, 1}};
    for (const Case& c : cases) {
        // Black shows which entries are tinted, as only their alpha survives. White has to
        // reproduce the model colours, which works because their channels are all 4 or more.
        for (uint32_t tint : {0x000000FFu, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << c.what << " tint " << std::hex << tint);
            // A new car for each run, so entries written by one case cannot hide a missing write
            // in the next.
            CarColours t;
            t.set(car_record::kLights, c.lights ? 1 : 0);
            t.set(car_record::kDisplayFlag, c.second_lamp ? 1 : 0);
            t.set(car_record::kBody + car_body::kGear, static_cast<uint32_t>(c.drive));
            // Bit 0x4 of the preset word at 0x14 selects the untinted body.
            store_u32(t.rdram(), kPalettePreset + 0x14, c.plain ? 0x4 : 0);
            ASSERT_TRUE(t.rebuild(tint));
            const bool black = tint == 0x000000FFu;
            // The model's entry 2 has alpha 0, so the set alpha bit comes from the rebuild. The
            // tint has no effect here.
            EXPECT_EQ(t.entry(5, 2), model_colour(2, 2) | 1);
            if (c.lights) {
                // With lights on, entries 6 to 12 are copied from the same positions of palette 7
                // and are not tinted.
                t.expect_entries(4, 6, 7, 6, 7, false);
            } else {
                t.expect_entries(4, 6, 6, 6, 4, black);
                // Entries 10 to 12 repeat the source entries 13 to 15, so with the lights off they
                // match the three entries that follow them.
                t.expect_entries(4, 10, c.plain ? 7 : 6, 13, 3, black && !c.plain);
            }
            t.expect_entries(3, 2, c.plain ? 5 : 4, 2, 14, black && !c.plain);
            t.expect_entries(4, 13, c.plain ? 7 : 6, 13, 3, black && !c.plain);
            t.expect_entries(4, 2, 6, 2, 2, black);
            // The second lamp needs its flag and a drive value of zero or less; with drive 1 the
            // entries fall back to the tinted trim.
            if (c.second_lamp && c.drive <= 0) {
                t.expect_entries(4, 4, 7, 4, 2, false);
            } else {
                t.expect_entries(4, 4, 6, 4, 2, black);
            }
            // Entries 0 and 1 and palettes 0, 1, 2 and 6 stay; palette 5 changes in entry 2 alone.
            for (uint32_t k = 0; k < 7; k++) {
                for (uint32_t e = 0; e < 16; e++) {
                    // Together with the checks above this accounts for all 7 x 16 entries, so a
                    // write to a wrong place is noticed as well.
                    const bool rebuilt = (k == 3 && e >= 2) || (k == 4 && e >= 2) || (k == 5 && e == 2);
                    if (!rebuilt) {
                        EXPECT_EQ(t.entry(k, e), kUntouched) << k << " " << e;
                    }
                }
            }
        }
    }
}
