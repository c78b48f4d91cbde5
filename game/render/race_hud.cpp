// The HUD of one view in a race, drawn last by the overlay pass: the wrong-way sign, the target-speed
// readout of game mode 7, the speed and gear with the rev dial and its needle, then the track map and
// the progress panel (race_hud_panel.cpp) and the closing state. Views are laid out in framebuffer
// pixels, HUD elements in HUD units (hud_emitters.cpp).
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/game_state.h"
#include "game/kernel/table_trig.h"
#include "game/kernel/vec3.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/race/car_record.h"
#include "game/render/hud_calls.h"
#include "game/render/race_hud_frame.h"
#include "game/render/view_records.h"

namespace zrv::game {

namespace ht = hud_texture;
namespace hw = hud_words;
namespace hp = hud_placement;
namespace vmw = video_mode_words;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_u32;

namespace {

// Both limits are tested with >= against the screen size in the video mode record, not the
// framebuffer size: a width of 384 is low resolution, 385 is high.
constexpr int32_t kWideDisplay = 385;  // display widths from here on are high resolution
constexpr int32_t kTallDisplay = 257;
constexpr int32_t kSplitViews = 3;
constexpr uint32_t kNoWrongWayProgram = 2;  // camera program that never shows the sign
constexpr float kWrongWayDot = -0.5f;
// Frames, measured from the first wrong-way frame. After the delay, the sign shows while bit 3 or
// 4 of the count is set. Traced: 33 to 39 pass the delay but have both bits clear, so the sign
// first shows at 40, stays to 63, hides for 64 to 71 and returns at 72.
constexpr uint32_t kWrongWayDelay = 33;
constexpr uint32_t kWrongWayBlink = 0x18;
constexpr uint32_t kTrackEntries = 0x28;  // TrackCell: 24-byte entries, each starting with its point
constexpr uint32_t kTrackEntryBytes = 24;
constexpr float kUnsetNeedle = -1.0f;
constexpr float kLowestRevs = 800.0f;
constexpr int32_t kTargetSpeedMode = 7;
constexpr int32_t kHiddenTarget = 200;
constexpr float kBlinkRatio = 1.25f;
// The target digits vanish while both bits are set: counts 0 to 11 show them, 12 to 15 hide them,
// then the pattern repeats.
constexpr int32_t kBlinkMask = 0xC;
constexpr int32_t kSplitLeftShift = 86;

struct Shift {
    int32_t x, y;
};
// The shift is shared state in game memory. A framebuffer coordinate shifted right by it gives HUD
// units, so 1 means two pixels to a unit. Read it again after anything that may have set it.
Shift hud_shift(const uint8_t* rdram) { return {load_s32(rdram, hw::kCoordShiftX), load_s32(rdram, hw::kCoordShiftY)}; }
void set_hud_shift(uint8_t* rdram, int32_t x, int32_t y) {
    store_u32(rdram, hw::kCoordShiftX, static_cast<uint32_t>(x));
    store_u32(rdram, hw::kCoordShiftY, static_cast<uint32_t>(y));
}

void draw_texture(uint8_t* rdram, CpuContext* ctx, uint32_t n, int32_t x, int32_t y) {
    call_game(rdram, ctx, hud_draw_texture, ht::at(n), x, y, kHudFullScale);
}

// A digit strip cell: digit d of a strip whose cells are `cell` wide (one texel apart).
void draw_digit(uint8_t* rdram, CpuContext* ctx, uint32_t strip, int32_t d, int32_t x, int32_t y) {
    // Digit 3 of the large strip starts at texel 15 * 3 + 1 = 46. The cells at 10 and 11 are used
    // as well, for the special gear indices from gear_index_of. A strip other than the large one
    // is taken to have 9 by 13 cells.
    const bool large = strip == ht::kLargeDigits;
    const int32_t cell = large ? 15 : 9;
    draw_hud_sprite(rdram, ctx, ht::at(strip), x, y, cell * d + 1, 0, cell, large ? 20 : 13);
}

bool kilometre_units(const uint8_t* rdram) { return load_u8(rdram, hw::kUnitsByte) == hw::kKilometreUnits; }

HudFrame read_frame(const uint8_t* rdram, uint32_t view) {
    HudFrame f;
    f.view = view;
    f.car = load_u32(rdram, view + view::kFollowedCar);
    f.x = load_s32(rdram, view + view::kX);
    f.y = load_s32(rdram, view + view::kY);
    f.width = load_s32(rdram, view + view::kWidth);
    f.height = load_s32(rdram, view + view::kHeight);
    f.video_mode = load_u32(rdram, vmw::kVideoModeCurrent);
    f.x_high = load_s32(rdram, f.video_mode + vmw::kScreenWidth) >= kWideDisplay;
    f.y_high = load_s32(rdram, f.video_mode + vmw::kScreenHeight) >= kTallDisplay;
    f.view_count = load_s32(rdram, views::kViewCount);
    f.split = f.view_count >= kSplitViews;
    // The layout is read from where record 2 starts, whatever the view count. side_by_side and
    // stacked can therefore be set for an unsplit view; the three split_ flags include the split
    // test themselves.
    f.side_by_side = load_s32(rdram, views::record(2) + view::kY) < hud_view::kSideBySideBelow;
    // True for record 0 alone. The division is unsigned, so view must point into the record table.
    const bool first = (view - views::kRecords) / views::kRecordBytes == 0;
    f.split_right = f.split && f.side_by_side && !first;
    f.split_left = f.split && f.side_by_side && first;
    f.split_lower = f.split && !f.side_by_side && !first;
    f.stacked = !f.side_by_side;
    f.hud_mode = hud_mode_of(rdram, view);
    f.game_mode = load_s32(rdram, hw::kGameMode);
    return f;
}

// Compares the car's forward vector with the direction from its current path point to the next
// one. The early return for a missing path node or the excluded camera program leaves the timer as
// it was.
void draw_wrong_way_sign(uint8_t* rdram, CpuContext* ctx, const HudFrame& f) {
    const uint32_t zone = load_u32(rdram, f.car + car_record::kPathNode);
    if (load_u32(rdram, f.view + view::kCameraProgram) == kNoWrongWayProgram || zone == 0) return;
    const uint32_t k = load_u32(rdram, f.car + car_record::kPathIndex);
    // Entry k and the entry after it are both read. For k = 2 they lie at zone + 0x58 and zone +
    // 0x70.
    const uint32_t point = zone + kTrackEntries + kTrackEntryBytes * k;
    GameStackFrame frame(ctx, 32);
    const uint32_t direction = frame.at(16);
    call_game(rdram, ctx, vec3_direction, direction, point, point + kTrackEntryBytes);
    call_game(rdram, ctx, vec3_dot, direction, f.car + car_record::kForward);
    const uint32_t timer = f.view + view::kWrongWayTimer;
    // For unit vectors, -0.5 means more than 120 degrees off the track direction. The negated test
    // also sends a NaN here, so an unusable direction resets the timer instead of raising the
    // sign.
    if (!(result_float(ctx) < kWrongWayDot)) {
        store_u32(rdram, timer, 0);
        return;
    }
    const uint32_t now = load_u32(rdram, hw::kRaceFrameCounter);
    // The timer holds the frame at which the car turned the wrong way, with 0 meaning not running.
    // The unsigned difference stays right if the frame counter wraps.
    if (load_u32(rdram, timer) == 0) store_u32(rdram, timer, now);
    const uint32_t n = now - load_u32(rdram, timer);
    if (n < kWrongWayDelay || (n & kWrongWayBlink) == 0) return;
    // The sign is placed in high-resolution units where the display is; a shift already on stays on.
    const Shift s = hud_shift(rdram);
    // These words keep their new values after the sign is drawn. draw_race_hud loads the
    // placement's own shift afterwards, so that load must stay behind this call.
    set_hud_shift(rdram, f.x_high ? 1 : s.x, f.y_high ? 1 : s.y);
    const Shift now_shift = hud_shift(rdram);
    const uint32_t sign = ht::at(ht::kWrongWay);
    draw_texture(rdram, ctx, ht::kWrongWay, ((f.x + (f.width >> 1)) >> now_shift.x) - (load_s32(rdram, sign + ht::kWidth) >> 1),
                 (f.y + (f.height >> 2)) >> now_shift.y);
}

// The needle eases toward the revs' angle by at most one step a frame; a pause freezes it.
float update_needle(uint8_t* rdram, const HudFrame& f) {
    const float k1 = load_f32(rdram, hw::kDialBase);
    float r = load_f32(rdram, f.car + car_record::kEngineSpeed) * load_f32(rdram, hw::kEngineScale);
    r = r < 0.0f ? -r : r;
    if (r < kLowestRevs) r = kLowestRevs;
    const float target = k1 - load_f32(rdram, hw::kDialSlope) * (k1 * r);
    const uint32_t stored = f.view + view::kHudPlacement + hp::kNeedle;
    float needle = load_f32(rdram, stored);
    // An unset needle jumps straight to the target instead of sweeping in from -1. During a pause
    // that value is returned but not stored, so the needle stays unset until the race runs.
    if (needle == kUnsetNeedle) needle = target;
    if (load_s32(rdram, hw::kRacePaused) != 0) return needle;
    if (needle > target) {
        needle = needle - load_f32(rdram, hw::kNeedleFallStep);
        // Stops the step at the target. Without it a needle at 2.0 with target 1.95 and a step of
        // 0.1 would pass to 1.9, then swing back and jitter.
        if (needle < target) needle = target;
    } else if (needle < target) {
        needle = needle + load_f32(rdram, hw::kNeedleRiseStep);
        if (needle > target) needle = target;
    }
    store_f32(rdram, stored, needle);
    return needle;
}

void draw_target_speed(uint8_t* rdram, CpuContext* ctx, const HudFrame& f, int32_t speed, float f2, int32_t by) {
    const float target = load_f32(rdram, f.car + hud_car::kTargetSpeed);
    // The test uses the truncated, scaled target, and leaves before the strip colour and the blink
    // counter are touched.
    if (trunc_to_s32(f2 * target) == kHiddenTarget) return;
    const float g = kilometre_units(rdram) ? load_f32(rdram, hw::kKmTargetFactor) : f2;
    const int32_t t = trunc_to_s32(target * g);
    // t may be 0. The float division then gives infinity or NaN rather than trapping, and the t !=
    // 0 test below keeps such a target from being drawn.
    const float ratio = static_cast<float>(speed) / static_cast<float>(t);
    const uint32_t colour_word = ht::at(ht::kLargeDigits) + ht::kColourBlock;
    const uint32_t counter = hw::kTargetBlinkCounter;
    if (ratio > load_f32(rdram, hw::kUpperRatio)) {
        store_u32(rdram, colour_word, hw::kColourOverTarget);
        // The digits blink only above 1.25 times the target. A pause neither advances nor clears
        // the counter, so the blink holds its phase; dropping to the ratio or below restarts it.
        if (!(ratio > kBlinkRatio)) {
            store_u32(rdram, counter, 0);
        } else if (load_s32(rdram, hw::kRacePaused) == 0) {
            store_u32(rdram, counter, load_u32(rdram, counter) + 1);
        }
    } else {
        store_u32(rdram, colour_word, ratio > load_f32(rdram, hw::kLowerRatio) ? hw::kColourNearTarget : hw::kColourDefault);
        store_u32(rdram, counter, 0);
    }
    if ((load_s32(rdram, counter) & kBlinkMask) != kBlinkMask && t != 0) {
        // x is the place of the units digit; each further digit moves it right by half the 12-unit
        // pitch to keep the number centred. With c the starting x, 85 puts the 5 at c and the 8 at
        // c - 12. At most the three lowest digits are drawn.
        int32_t x = ((f.x + (f.width >> 1)) - 6) >> hud_shift(rdram).x;
        if (t >= 10) x += 6;
        if (t >= 100) x += 6;
        int32_t v = t;
        for (int32_t digits = 0; digits < 3 && v != 0; digits++) {
            draw_digit(rdram, ctx, ht::kLargeDigits, v % 10, x, by + 62);
            x -= 12;
            v /= 10;
        }
    }
    // The colour belongs to the strip's texture record, and draw_dial draws the speed from the
    // same strip next, so it has to be put back even when the blink hid the digits.
    store_u32(rdram, colour_word, hw::kColourDefault);
}

// The tip's offset from the pivot (c, s) and the pivot (cx, cy), in quarter HUD units, as the
// factor 4 in draw_dial shows.
struct Needle {
    int32_t c, s, cx, cy;
};

void draw_needle(uint8_t* rdram, CpuContext* ctx, const Needle& n) {
    // (p, q) is a base half-width at right angles to the needle, about 10/128 of its length. At
    // angle 0 and radius 188, c = 188 and s = 0 give p = 0 and q = 14: the base runs from cy + 14
    // to cy - 14 and the tip is at cx + 188. Screen y grows downward, hence the minus on s.
    const int32_t p = (-10 * n.s) >> 7, q = (10 * n.c) >> 7;
    const int32_t points[3][2] = {{n.cx - p, n.cy + q}, {n.cx + p, n.cy - q}, {n.cx + n.c, n.cy - n.s}};
    for (uint32_t i = 0; i < 3; i++) {
        // One fixed vertex buffer in game memory serves every needle, and only x and y are
        // written; the other vertex fields keep their contents.
        const uint32_t v = hw::kNeedleVertices + hud_vertex::kBytes * i;
        store_u32(rdram, v + hud_vertex::kX, static_cast<uint32_t>(points[i][0]));
        store_u32(rdram, v + hud_vertex::kY, static_cast<uint32_t>(points[i][1]));
    }
    call_game(rdram, ctx, hud_draw_triangle, ht::at(ht::kNeedle), hw::kNeedleVertices,
              hw::kNeedleVertices + hud_vertex::kBytes, hw::kNeedleVertices + 2 * hud_vertex::kBytes);
}

Needle needle_at(uint8_t* rdram, CpuContext* ctx, float angle, float radius, int32_t cx, int32_t cy) {
    const int32_t c = trunc_to_s32(call_game_f12(rdram, ctx, cos_from_table, angle) * radius);
    const int32_t s = trunc_to_s32(call_game_f12(rdram, ctx, sin_from_table, angle) * radius);
    return {c, s, cx, cy};
}

void draw_dial(uint8_t* rdram, CpuContext* ctx, uint32_t view, int32_t speed, int32_t gear_index, float needle,
               int32_t bx, int32_t by) {
    const int32_t style = load_s32(rdram, view + view::kHudPlacement + hp::kDialStyle);
    int32_t v = speed;
    // Three digits are drawn from the units leftward with leading zeros kept: 85 reads 085. A
    // speed above 999 shows its last three digits.
    for (int32_t i = 0; i < 3; i++) {
        if (style >= 0) {
            draw_digit(rdram, ctx, ht::kLargeDigits, v % 10, bx + 79 - 12 * i, by + 62);
        } else {
            draw_digit(rdram, ctx, ht::kSmallDigits, v % 10, bx + 65 - 7 * i, by + 66);
        }
        v /= 10;
    }
    if (style <= 0) {
        draw_digit(rdram, ctx, ht::kSmallDigits, gear_index, bx + 49, by + 42);
        draw_texture(rdram, ctx, ht::kCompactDialPartA, bx + 30, by + 35);
        draw_texture(rdram, ctx, style < 0 ? ht::kCompactDialSmall : ht::kCompactDialLarge, bx + 32, by + 35);
        draw_texture(rdram, ctx, ht::kCompactDialPartB, bx + 62, by + 40);
        // Only the compact dial turns the needle by this offset. The stored angle stays free of
        // it, so update_needle need not know the style.
        const float angle = needle + load_f32(rdram, hw::kCompactNeedleOffset);
        draw_needle(rdram, ctx, needle_at(rdram, ctx, angle, 120.0f, 4 * bx + 210, 4 * by + 230));
        return;
    }
    draw_digit(rdram, ctx, ht::kLargeDigits, gear_index, bx + 50, by + 25);
    // Full-resolution dials far right are thickened with copies one unit either side.
    const Shift s = hud_shift(rdram);
    const bool bold = bx >= 321 && s.x == 0 && s.y == 0;
    if (bold) {
        draw_texture(rdram, ctx, ht::kLargeDialPartA, bx + 21, by + 15);
        draw_texture(rdram, ctx, ht::kLargeDialPartA, bx + 23, by + 15);
    }
    // The centred copy follows the side copies so that it lies on top. For part B the side copies
    // go under the dial face and the centred one over it, so keep this order.
    draw_texture(rdram, ctx, ht::kLargeDialPartA, bx + 22, by + 15);
    if (bold) {
        draw_texture(rdram, ctx, ht::kLargeDialPartB, bx + 76, by + 27);
        draw_texture(rdram, ctx, ht::kLargeDialPartB, bx + 78, by + 27);
    }
    draw_texture(rdram, ctx, ht::kLargeDialFace, bx + 36, by + 22);
    draw_texture(rdram, ctx, ht::kLargeDialPartB, bx + 77, by + 27);
    draw_needle(rdram, ctx, needle_at(rdram, ctx, needle, 188.0f, 4 * bx + 228, 4 * by + 200));
}

// Returns a strip cell, not a gear: gear 0 gives 1 and gear 3 gives 4. The display flag matters
// only for gears -1 and 0, where it selects cell 10; without it, -1 selects cell 11.
int32_t gear_index_of(const uint8_t* rdram, uint32_t car) {
    const int32_t gear = load_s32(rdram, car + hud_car::kGear);
    if (gear != -1 && gear != 0) return gear + 1;
    if (load_s32(rdram, car + car_record::kDisplayFlag) != 0) return 10;
    return gear == -1 ? 11 : 1;
}

}  // namespace

// The result steers the whole HUD: 0 leaves out the dial, and 1 brings in the panel and the view's
// own claim to the map.
int32_t hud_mode_of(const uint8_t* rdram, uint32_t view) {
    if (load_u32(rdram, view + view::kHudOverride) != 0) return load_s32(rdram, view + hud_view::kHudModeOverride);
    return load_s32(rdram, view + view::kInCarFlag);
}

void view_hud_mode(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, hud_mode_of(rdram, arg_word(rdram, ctx, 0))); }

// Draws nothing for a view with its own flip word set or outside the race loop state. Otherwise
// the order matters: the sign uses a temporary shift, the placement's shift then replaces it for
// the dial, and the map and panel start from that shift and may change it again.
void draw_race_hud(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t view = load_u32(rdram, views::kCurrentView);
    if (load_u32(rdram, view + view::kOwnFlip) != 0) return;
    call_game(rdram, ctx, is_game_state, hw::kRaceLoopState);
    if (result_u32(ctx) == 0) return;
    const HudFrame f = read_frame(rdram, view);

    draw_wrong_way_sign(rdram, ctx, f);

    const bool kilometres = kilometre_units(rdram);
    const float car_speed = load_f32(rdram, f.car + car_record::kSpeed);
    const int32_t speed = trunc_to_s32(car_speed * load_f32(rdram, kilometres ? hw::kKmSpeedFactor : hw::kMileSpeedFactor));
    const float f2 = load_f32(rdram, kilometres ? hw::kKmSecondFactor : hw::kMileSpeedFactor);
    // Runs even when the HUD mode hides the dial, so the needle is already in step with the revs
    // when the dial comes back.
    const float needle = update_needle(rdram, f);

    const uint32_t placement = view + view::kHudPlacement;
    set_hud_shift(rdram, load_s32(rdram, placement + hp::kShiftX), load_s32(rdram, placement + hp::kShiftY));
    const Shift s = hud_shift(rdram);
    int32_t by = f.y + load_s32(rdram, placement + hp::kDialY) - 1;
    int32_t bx = f.x + load_s32(rdram, placement + hp::kDialX) + 1;
    // The placement offsets are HUD units but f.x is pixels, so a shifted axis takes back half the
    // view's origin: f.x = 320 contributes 160. On a low-resolution display the origin is kept
    // whole.
    if (s.x != 0 && f.x_high) bx -= f.x >> 1;
    if (s.y != 0 && f.y_high) by -= f.y >> 1;
    if (f.split_left) bx -= kSplitLeftShift;

    if (f.game_mode == kTargetSpeedMode) draw_target_speed(rdram, ctx, f, speed, f2, by);
    if (f.hud_mode != 0) draw_dial(rdram, ctx, view, speed, gear_index_of(rdram, f.car), needle, bx, by);
    draw_hud_map_and_panel(rdram, ctx, f);
    call_game(rdram, ctx, hud_set_draw_state, 0u);
}

namespace {
const GameFunction kRaceHudFunctions[] = {
    {0x8002E13C, draw_race_hud},
    {0x8002FCC0, view_hud_mode},
};
}  // namespace

FunctionList race_hud_functions() { return kRaceHudFunctions; }

}  // namespace zrv::game
