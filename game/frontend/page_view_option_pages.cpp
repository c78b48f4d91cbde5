// The pages that edit or show settings: the game options (screen 13), the race options with the
// two-player score (screen 3) and the two-player score alone (screen 2). The menu cursor, kept as the
// page's build value, picks the row that left and right change.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/career/game_tables.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/page_view.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/text_panel.h"
#include "game/module_lists.h"
#include "game/sound/sound_layout.h"

namespace zrv::game {

namespace pv = page_view;
namespace go = game_options;
using recomp::load_s32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u8;

namespace {

// Builds, draws and changes three settings pages on top of page_kit. A build function fills the
// panels and the hidden picture slot from the current settings, a draw function places the window,
// arrows and panels, and a change function only writes settings. A changed value therefore reaches
// the panels, and for the volumes the sound words, at the next build. The settings live in the
// shared game options record, except the lap choice and the two scores, which are reached through
// calls on the career state. The function table at the end ties each entry point to its game
// address.
constexpr uint32_t kOpPaletteRom = 0xA4E190;
// The palette ends at 0xA4E190 + 512 = 0xA4E390, which is also where the second entry of kOpImages
// starts, so a larger count would read into that image.
constexpr uint32_t kOpPaletteBytes = 512;
constexpr int32_t kOpMaxVolume = game_options::kLastVolumeSetting;
constexpr int32_t kOpThreeWay = 3;
constexpr uint8_t kOpFirstUnits = 'M';
constexpr uint8_t kOpSecondUnits = 'K';
constexpr uint8_t kOpFirstLayout = 'L';
constexpr uint8_t kOpSecondLayout = 'N';

constexpr uint32_t kOpDefaultTexts[3] = {0x8009FAB0, 0x8009FAB4, 0x8009FAB8};
constexpr uint32_t kOpLabels[7] = {0x8009FABC, 0x8009FAD0, 0x8009FAE0, 0x8009FAF4, 0x8009FB20, 0x8009FB48, 0x8009FB78};
constexpr uint32_t kOpImages[7] = {0xA4C500, 0xA4E390, 0xA4B940, 0xA4D8D0, 0xA4B1C0, 0xA4D330, 0xA4CC30};
constexpr uint32_t kOpMusicWord = 0x8009FAC4;
constexpr uint32_t kOpMusicFormat = 0x8009FACC;
constexpr uint32_t kOpEffectsWord = 0x8009FAD4;
constexpr uint32_t kOpEffectsFormat = 0x8009FADC;
constexpr uint32_t kOpFirstUnitsText = 0x8009FAEC;
constexpr uint32_t kOpSecondUnitsText = 0x8009FAF0;
constexpr uint32_t kOpFirstLayoutText = 0x8009FB0C;
constexpr uint32_t kOpSecondLayoutText = 0x8009FB04;
constexpr uint32_t kOpGearboxTexts[3] = {0x8009FB30, 0x8009FB3C, 0x8009FB44};
constexpr uint32_t kOpCameraTexts[3] = {0x8009FB54, 0x8009FB5C, 0x8009FB70};
constexpr uint32_t kOpSwitchOnText = 0x8009FB88;
constexpr uint32_t kOpSwitchOffText = 0x8009FB8C;
// The values index kOpLabels and kOpImages directly, so the order here and in both tables has to
// change together.
enum OpRow : int32_t { kOpMusic, kOpEffects, kOpUnits, kOpLayout, kOpGearbox, kOpCamera, kOpSwitch };

constexpr uint32_t kRoDefaultTexts[3] = {0x8009FC90, 0x8009FC94, 0x8009FC98};
constexpr uint32_t kRoLabels[3] = {0x8009FC9C, 0x8009FCAC, 0x8009FCC4};
constexpr uint32_t kRoImages[4] = {0xA4FA20, 0xA4EA90, 0xA4F140, 0xA50010};
constexpr uint32_t kRoLapsFormat = 0x8009FCA8;
constexpr uint32_t kRoComputerCarsTexts[2] = {0x8009FCC0, 0x8009FCBC};  // off, on
constexpr uint32_t kRoVersusOptionTexts[2] = {0x8009FCD4, 0x8009FCD0};
constexpr uint32_t kRoScore1Format = 0x8009FCD8;
constexpr uint32_t kRoScore2Format = 0x8009FCE8;
constexpr int32_t kRoFewestLaps = 1;   // the lap choice's smallest and largest values
constexpr int32_t kRoMostLaps = 20;
// The values index kRoImages, which has an entry for kRoScores. kRoLabels stops one row earlier,
// because the scores row fills its panels with formatted scores instead of a label.
enum RoRow : int32_t { kRoLaps, kRoComputerCars, kRoVersusOption, kRoScores };

constexpr uint32_t kVsImage = 0xA50AF0;
constexpr uint32_t kVsTexts[2] = {0x8009FC70, 0x8009FC7C};
constexpr uint32_t kVsScoreFormats[2] = {0x8009FC88, 0x8009FC8C};

constexpr int32_t kOpTopRow = 87;
constexpr int32_t kOpBottomRow = 142;
constexpr int32_t kOpNumberRow = 111;

uint32_t op_view(uint8_t* rdram, CpuContext* ctx) { return arg_word(rdram, ctx, 0); }
int32_t op_row(const uint8_t* rdram, uint32_t v) { return field_get(rdram, v, pv::kBuildValue); }
// Only the low byte of the argument word counts: 0x100 reads as right, 0x101 as left.
bool op_left(uint8_t* rdram, CpuContext* ctx) { return (arg_word(rdram, ctx, 1) & 0xFF) != 0; }
int32_t op_word(const uint8_t* rdram, uint32_t field) { return load_s32(rdram, go::kAddress + field); }
uint8_t op_byte(const uint8_t* rdram, uint32_t field) { return load_u8(rdram, go::kAddress + field); }
// A byte that holds some other nonzero value counts as on and becomes 0, so after one toggle the
// field is strictly 0 or 1.
void op_toggle(uint8_t* rdram, uint32_t field) { store_u8(rdram, go::kAddress + field, op_byte(rdram, field) == 0 ? 1 : 0); }
uint32_t op_score(uint8_t* rdram, CpuContext* ctx, int32_t player) {
    return call_game_u32(rdram, ctx, player == 0 ? career_get_versus_score1 : career_get_versus_score2, kCareerState);
}
uint32_t op_laps(uint8_t* rdram, CpuContext* ctx) { return call_game_u32(rdram, ctx, settings_get_choice_value, kCareerState); }

// Every page here starts from the same palette and its three default texts.
void op_start(uint8_t* rdram, CpuContext* ctx, uint32_t v, const uint32_t (&texts)[3]) {
    // Loading into the slot that is not shown leaves the visible picture's palette alone. Builders
    // load their picture into the same slot, so the two belong together.
    page_kit::load_palette(rdram, ctx, v, page_kit::hidden(rdram, v), kOpPaletteRom, kOpPaletteRom + kOpPaletteBytes);
    // Panels 0, 1 and 2 get text slots 10, 11 and 12. This has to run before a builder writes its
    // own texts, which reuse these panels; a row that sets nothing keeps the defaults.
    for (int32_t n = 0; n < 3; n++) page_kit::text(rdram, ctx, v, n, 10 + n, texts[n]);
}

void op_draw_three(uint8_t* rdram, CpuContext* ctx, uint32_t v) {
    const int32_t x = page_kit::x(rdram, v);
    page_kit::draw_centered(rdram, ctx, v, 0, kOpTopRow, x + 60);
    page_kit::draw_centered(rdram, ctx, v, 1, kOpBottomRow, x + 60);
    page_kit::draw_centered(rdram, ctx, v, 2, kOpNumberRow, x + 61);
}

// A value with both ends: the arrow of an end reached is drawn unavailable.
void op_range_arrows(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t value, int32_t low, int32_t high) {
    // With limits 1 and 20, a value of 1 turns off the left arrow, 20 the right one, and 7
    // neither. The value == low test only matters when low equals high: the right arrow then stays
    // available.
    page_kit::arrows(rdram, ctx, v, value != low, value == low || value != high);
}

void op_step_volume(uint8_t* rdram, uint32_t field, bool left) {
    const int32_t value = op_word(rdram, field);
    // A volume stops at its ends instead of wrapping: at 0 a left step stores nothing, and the
    // same holds for a right step at kOpMaxVolume.
    if (left ? value > 0 : value < kOpMaxVolume) store_s32(rdram, go::kAddress + field, value + (left ? -1 : 1));
}

}  // namespace

void page_build_options(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = op_view(rdram, ctx);
    field_set(rdram, v, pv::kPanelCount, 0);
    op_start(rdram, ctx, v, kOpDefaultTexts);
    const int32_t row = op_row(rdram, v);
    // Guards the label and image lookups below, which would otherwise read past their seven
    // entries for a row outside the enum.
    const bool known = row >= kOpMusic && row <= kOpSwitch;
    if (known) page_kit::text(rdram, ctx, v, 0, 10, kOpLabels[row]);
    uint32_t value = 0;  // the value's text, 0 = the default stays
    switch (row) {
    case kOpMusic:
        value = kOpMusicWord;
        page_kit::number(rdram, ctx, v, 2, kOpMusicFormat, static_cast<uint32_t>(op_word(rdram, go::kMusicSetting)));
        break;
    case kOpEffects:
        value = kOpEffectsWord;
        page_kit::number(rdram, ctx, v, 2, kOpEffectsFormat, static_cast<uint32_t>(op_word(rdram, go::kEffectSetting)));
        break;
    // Any byte other than 'M' shows the second text, so this row never falls back to the default,
    // unlike the layout row, where an unknown letter leaves value at 0.
    case kOpUnits: value = op_byte(rdram, go::kUnitsOption) == kOpFirstUnits ? kOpFirstUnitsText : kOpSecondUnitsText; break;
    case kOpLayout: {
        const uint8_t letter = op_byte(rdram, go::kLayoutOption);
        value = letter == kOpFirstLayout ? kOpFirstLayoutText : letter == kOpSecondLayout ? kOpSecondLayoutText : 0;
        break;
    }
    case kOpGearbox:
    case kOpCamera: {
        const int32_t w = op_word(rdram, row == kOpGearbox ? go::kGearboxSetting : go::kCameraOption);
        // Each text table has three entries, so a stored word outside 0 to 2 is not used as an
        // index and the default text stays.
        if (w >= 0 && w < kOpThreeWay) value = (row == kOpGearbox ? kOpGearboxTexts : kOpCameraTexts)[w];
        break;
    }
    case kOpSwitch: value = op_byte(rdram, go::kSwitchOption) != 0 ? kOpSwitchOnText : kOpSwitchOffText; break;
    default: break;
    }
    // Panel 1 is written once here for all rows. The volume rows also use panel 2 for their
    // number, while the other rows leave its default text.
    if (value != 0) page_kit::text(rdram, ctx, v, 1, 11, value);
    if (known) page_kit::load_picture(rdram, ctx, v, page_kit::hidden(rdram, v), kOpImages[row]);
    for (int32_t n = 0; n < 3; n++) page_kit::color(rdram, ctx, v, n, page_kit::kBlueGrey);
    // The volumes take effect at once, while the player is still on the screen.
    store_s32(rdram, sound_layout::kMusicVolume, op_word(rdram, go::kMusicSetting) * front_end_words::kVolumePerSetting);
    // Both volumes are written on every build, whichever row is selected, so the sound words
    // follow the settings even when the cursor is on another row.
    store_s32(rdram, sound_layout::kSfxVolume, op_word(rdram, go::kEffectSetting) * front_end_words::kVolumePerSetting);
}

void page_draw_options(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = op_view(rdram, ctx);
    // The window goes first so that the arrows and texts drawn after it land on top.
    page_kit::window(rdram, ctx, v);
    switch (op_row(rdram, v)) {
    case kOpMusic: op_range_arrows(rdram, ctx, v, op_word(rdram, go::kMusicSetting), 0, kOpMaxVolume); break;
    case kOpEffects: op_range_arrows(rdram, ctx, v, op_word(rdram, go::kEffectSetting), 0, kOpMaxVolume); break;
    // The remaining rows wrap around or toggle, so they have no end at which an arrow could become
    // unavailable.
    default: page_kit::arrows(rdram, ctx, v, true, true); break;
    }
    op_draw_three(rdram, ctx, v);
}

void page_options_change(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = op_view(rdram, ctx);
    const bool left = op_left(rdram, ctx);
    switch (op_row(rdram, v)) {
    case kOpMusic: op_step_volume(rdram, go::kMusicSetting, left); break;
    case kOpEffects: op_step_volume(rdram, go::kEffectSetting, left); break;
    case kOpUnits:
        // The direction is ignored for two-way settings. A byte other than 'M' becomes 'M', so an
        // unexpected value is replaced by a known one at the first change; the layout row does the
        // same with 'L'.
        store_u8(rdram, go::kAddress + go::kUnitsOption, op_byte(rdram, go::kUnitsOption) == kOpFirstUnits ? kOpSecondUnits : kOpFirstUnits);
        break;
    case kOpLayout:
        store_u8(rdram, go::kAddress + go::kLayoutOption, op_byte(rdram, go::kLayoutOption) == kOpFirstLayout ? kOpSecondLayout : kOpFirstLayout);
        break;
    case kOpGearbox:
    case kOpCamera: {
        const uint32_t field = op_row(rdram, v) == kOpGearbox ? go::kGearboxSetting : go::kCameraOption;
        // Adding 2 modulo 3 steps back by one without going below zero. Left therefore counts up,
        // 0, 1, 2, 0, and right counts down: from 0 it gives 2, from 2 it gives 4 mod 3 = 1.
        store_s32(rdram, go::kAddress + field, rem_s32(op_word(rdram, field) + (left ? 1 : 2), kOpThreeWay));
        break;
    }
    case kOpSwitch: op_toggle(rdram, go::kSwitchOption); break;
    default: break;
    }
}

void page_build_race_options(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = op_view(rdram, ctx);
    op_start(rdram, ctx, v, kRoDefaultTexts);
    const int32_t row = op_row(rdram, v);
    switch (row) {
    case kRoLaps:
        page_kit::text(rdram, ctx, v, 0, 10, kRoLabels[row]);
        page_kit::number(rdram, ctx, v, 2, kRoLapsFormat, op_laps(rdram, ctx));
        break;
    case kRoComputerCars:
        page_kit::text(rdram, ctx, v, 0, 10, kRoLabels[row]);
        // The byte is reduced to 0 or 1 before indexing, since any nonzero value means on and the
        // table has only two entries.
        page_kit::text(rdram, ctx, v, 1, 11, kRoComputerCarsTexts[op_byte(rdram, go::kVersusComputerCars) != 0 ? 1 : 0]);
        break;
    case kRoVersusOption:
        page_kit::text(rdram, ctx, v, 0, 10, kRoLabels[row]);
        page_kit::text(rdram, ctx, v, 1, 11, kRoVersusOptionTexts[op_byte(rdram, go::kVersusOption) != 0 ? 1 : 0]);
        break;
    case kRoScores:
        // The scores take the places of label and value in panels 0 and 1, with the text slots
        // op_start used for them. Panel 2 keeps its default text.
        page_kit::formatted(rdram, ctx, v, 0, 10, kRoScore1Format, op_score(rdram, ctx, 0));
        page_kit::formatted(rdram, ctx, v, 1, 11, kRoScore2Format, op_score(rdram, ctx, 1));
        break;
    default: break;
    }
    // The switch above ignores an unknown row, but this lookup would not, so the range is checked
    // before kRoImages is indexed. Such a row keeps the default texts and loads no picture.
    if (row >= kRoLaps && row <= kRoScores) page_kit::load_picture(rdram, ctx, v, page_kit::hidden(rdram, v), kRoImages[row]);
    page_kit::color(rdram, ctx, v, 0, page_kit::kBlueGrey);
    page_kit::color(rdram, ctx, v, 1, page_kit::kBlueGrey);
}

void page_draw_race_options(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = op_view(rdram, ctx);
    page_kit::window(rdram, ctx, v);
    switch (op_row(rdram, v)) {
    // The lap count is asked for again at each draw, so the arrows follow the current choice even
    // if the panels were built earlier.
    case kRoLaps: op_range_arrows(rdram, ctx, v, static_cast<int32_t>(op_laps(rdram, ctx)), kRoFewestLaps, kRoMostLaps); break;
    // Neither arrow is available because the scores are only displayed; page_race_options_change
    // has no case for this row.
    case kRoScores: page_kit::arrows(rdram, ctx, v, false, false); break;
    default: page_kit::arrows(rdram, ctx, v, true, true); break;
    }
    op_draw_three(rdram, ctx, v);
}

void page_race_options_change(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = op_view(rdram, ctx);
    switch (op_row(rdram, v)) {
    // The direction word is passed on whole, without the low-byte mask that op_left applies, and
    // the stepping itself is left to the called function.
    case kRoLaps: call_game(rdram, ctx, settings_step_choice, kCareerState, arg_word(rdram, ctx, 1)); break;
    case kRoComputerCars: op_toggle(rdram, go::kVersusComputerCars); break;
    case kRoVersusOption: op_toggle(rdram, go::kVersusOption); break;
    default: break;
    }
}

void page_build_versus(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = op_view(rdram, ctx);
    const int32_t hidden = page_kit::hidden(rdram, v);
    page_kit::load_palette(rdram, ctx, v, hidden, kOpPaletteRom, kOpPaletteRom + kOpPaletteBytes);
    page_kit::load_picture(rdram, ctx, v, hidden, kVsImage);
    for (int32_t n = 0; n < 2; n++) {
        page_kit::text(rdram, ctx, v, n, 10 + n, kVsTexts[n]);
        // Panel and text slot both run two ahead of the matching text: for n = 1 the text is in
        // panel 1, slot 11, and the second score in panel 3, slot 13.
        page_kit::formatted(rdram, ctx, v, 2 + n, 12 + n, kVsScoreFormats[n], op_score(rdram, ctx, n));
    }
    for (int32_t n = 0; n < 4; n++) page_kit::color(rdram, ctx, v, n, page_kit::kBlueGrey);
}

void page_draw_versus(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = op_view(rdram, ctx);
    const int32_t x = page_kit::x(rdram, v);
    page_kit::window(rdram, ctx, v);
    page_kit::draw_at(rdram, ctx, v, 0, x + 15, kOpTopRow);
    page_kit::draw_at(rdram, ctx, v, 1, x + 15, kOpBottomRow);
    // Score panels 2 and 3 use the same rows as text panels 0 and 1, so each score stands on the
    // line of its text.
    call_game(rdram, ctx, panel_draw_right, v + pv::panel_at(2), x + 105, kOpTopRow);
    call_game(rdram, ctx, panel_draw_right, v + pv::panel_at(3), x + 105, kOpBottomRow);
}

namespace {
// Each entry pairs a game address with the function that answers calls to it, so a wrong address
// would send callers to the wrong page code.
const GameFunction kPageOptionFunctions[] = {
    {0x8005D450, page_draw_options},
    {0x8005DEF4, page_draw_versus},
    {0x8005DF70, page_draw_race_options},
    {0x8005E7A8, page_build_options},
    {0x8005F7CC, page_build_versus},
    {0x8005F910, page_build_race_options},
    {0x8006018C, page_options_change},
    {0x80060348, page_race_options_change},
};
}  // namespace

FunctionList page_option_page_functions() { return kPageOptionFunctions; }

}  // namespace zrv::game
