// The second half of a view's HUD: a small track map with a marker for every car (the cars followed
// by the players' views highlighted and drawn last, on top), and for in-car views the panel with the
// lap counter, the race position and its ordinal, and columns of times. A 240-line framebuffer on a
// tall display draws the panel from the compact glyph sheet.
#include <vector>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/video_mode_words.h"
#include "game/race/car_record.h"
#include "game/race/race_progress.h"
#include "game/render/hud_calls.h"
#include "game/render/race_hud_frame.h"
#include "game/render/renderer_services.h"
#include "game/render/view_records.h"

namespace zrv::game {

namespace ht = hud_texture;
namespace hw = hud_words;
namespace hgt = hud_glyph_table;
namespace vmw = video_mode_words;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// Compact needs both limits: 240 framebuffer lines on a 480-line screen qualify, while 240 lines
// on a 240-line screen do not.
constexpr int32_t kCompactLines = 383;  // framebuffers of at most this many lines on a tall display
constexpr int32_t kTallDisplayLines = 257;
constexpr int32_t kMapViewCount = 2;
constexpr int32_t kPanelMode = 1;
constexpr int32_t kSetupTimeMode = 1;   // the right column shows the set-up's time, no lap counter
constexpr int32_t kNoLeftColumnMode = 7;
// Centre of the map in half units. The markers halve it later, which puts the centre 32 HUD units
// from the map's left and bottom edges.
constexpr float kMapCentre = 64.0f;

// The sheet and the glyph table are chosen as a pair; cells from one table do not fit the other
// sheet.
struct PanelStyle {
    bool compact;
    uint32_t texture;  // the glyph sheet
    uint32_t table;    // HudGlyphTable
};

struct HudShift {
    int32_t x, y;
};
// The same two words that race_hud.cpp sets. place_map and draw_panel change them in compact
// style, so callers read them again instead of keeping an old copy.
HudShift panel_shift(const uint8_t* rdram) { return {load_s32(rdram, hw::kCoordShiftX), load_s32(rdram, hw::kCoordShiftY)}; }
void set_panel_shift(uint8_t* rdram, int32_t x, int32_t y) {
    store_u32(rdram, hw::kCoordShiftX, static_cast<uint32_t>(x));
    store_u32(rdram, hw::kCoordShiftY, static_cast<uint32_t>(y));
}

int32_t cell_width(const uint8_t* rdram, uint32_t cell) { return load_s32(rdram, cell + hud_glyph::kWidth); }

int32_t measure_string(uint8_t* rdram, CpuContext* ctx, uint32_t string) {
    call_game(rdram, ctx, hud_measure_glyph_string, string);
    return result_s32(ctx);
}
void draw_string(uint8_t* rdram, CpuContext* ctx, const PanelStyle& p, uint32_t string, int32_t x, int32_t y) {
    call_game(rdram, ctx, hud_draw_glyph_string, p.texture, string, x, y);
}
void draw_string_centred(uint8_t* rdram, CpuContext* ctx, const PanelStyle& p, uint32_t string, int32_t x, int32_t y) {
    call_game(rdram, ctx, hud_draw_glyph_string_centred, p.texture, string, x, y);
}
// The colour stays in the sheet's texture record until it is next written, so whoever changes it
// has to restore the default.
void set_colour(uint8_t* rdram, const PanelStyle& p, uint32_t block) { store_u32(rdram, p.texture + ht::kColourBlock, block); }

struct MapCorner {
    int32_t x, y;  // left edge, bottom edge
};

// Returns the map's bottom left corner. In compact style it also sets the shift that draw_map and
// draw_panel go on to read.
MapCorner place_map(uint8_t* rdram, const HudFrame& f, bool compact, int32_t map_w, int32_t map_h) {
    if (compact) {
        set_panel_shift(rdram, 0, f.x_high ? 0 : 1);
        const int32_t sy = panel_shift(rdram).y;
        // Both coordinates follow the y shift here.
        if (f.split_right) return {((f.x + f.width) >> sy) - (map_w >> 1) + 2, (f.y >> sy) + map_h};
        // With the view at the origin, 240 lines high and a y shift of 1, this gives x = 12 and y
        // = 116.
        return {f.x + (24 >> sy), f.y + ((f.height - 8) >> sy)};
    }
    const HudShift s = panel_shift(rdram);
    // The lower view's map straddles the line between the views: with f.y = 120, no shift and a
    // 64-unit map, the bottom is 151 and the top 87. Other views keep it 8 units above their
    // bottom edge.
    const int32_t y = f.split_lower ? (f.y >> s.y) + (map_h >> 1) - 1 : ((f.y + f.height) >> s.y) - 8;
    return {(f.x >> s.x) + 12, y};
}

// In a split race the map is shared and drawn once, by the view that is not record 0. That view
// therefore also accepts the panel mode of records 0 and 1, or the map would vanish when only the
// other player has the panel on. Unsplit, the view count must be exactly 2.
bool map_wanted(const uint8_t* rdram, const HudFrame& f) {
    const bool lower_or_right = f.split_right || f.split_lower;
    const bool mode = f.hud_mode == kPanelMode ||
                      (lower_or_right && (hud_mode_of(rdram, views::record(0)) == kPanelMode ||
                                          hud_mode_of(rdram, views::record(1)) == kPanelMode));
    return mode && (f.view_count == kMapViewCount || lower_or_right);
}

void draw_map(uint8_t* rdram, CpuContext* ctx, const HudFrame& f, const PanelStyle& p, MapCorner m, int32_t map_h) {
    const uint32_t map = ht::at(ht::kTrackMap);
    const auto draw_map_at = [&](int32_t x, int32_t y) {
        call_game(rdram, ctx, hud_draw_texture, map, x, y, kHudFullScale);
    };
    // The shared map reaches across the view's edge, so clipping is opened to the whole
    // framebuffer first; the view's own scissor would cut it.
    if (f.split_right || f.split_lower) {
        call_game(rdram, ctx, set_scissor, 0, 0, load_s32(rdram, f.video_mode + vmw::kWidth),
                  load_s32(rdram, f.video_mode + vmw::kHeight));
    }
    const int32_t top = m.y - map_h;
    const HudShift s = panel_shift(rdram);
    if (p.compact && s.x == 0 && s.y == 0) {
        // An outline one unit round the map keeps it readable at full resolution.
        draw_map_at(m.x - 1, top);
        draw_map_at(m.x + 1, top);
        draw_map_at(m.x, top - 1);
        draw_map_at(m.x, top + 1);
    }
    draw_map_at(m.x, top);

    struct Point {
        uint32_t car;
        int32_t x, y;
    };
    // Keeps where each marker went, so that the coloured layers can be drawn in passes after all
    // base markers without projecting the cars again.
    std::vector<Point> points;
    // The transform is four floats in the order x offset, y offset, x scale, y scale.
    const float x_offset = load_f32(rdram, hw::kMapTransform), y_offset = load_f32(rdram, hw::kMapTransform + 4);
    const float x_scale = load_f32(rdram, hw::kMapTransform + 8), y_scale = load_f32(rdram, hw::kMapTransform + 12);
    set_colour(rdram, p, hw::kColourMarkers);
    const int32_t cars = load_s32(rdram, kCarCount);
    for (int32_t i = 0; i < cars; i++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        const int32_t px = trunc_to_s32((x_offset + load_f32(rdram, car + car_record::kPosition)) * x_scale + kMapCentre);
        const int32_t py = trunc_to_s32((load_f32(rdram, car + car_record::kPosition + 4) + y_offset) * y_scale + kMapCentre);
        // The console's adds wrap: a car far off the map (a saturated conversion) must not overflow here.
        const auto half_up = [](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u) >> 1; };
        // Traced for a car whose position cancels the offsets: px and py are 64, half_up gives 32,
        // and the marker lands at m.x + 30, m.y - 34. y is subtracted because map y grows upward
        // from the bottom edge.
        const int32_t x = m.x + half_up(px) - 2, y = m.y - half_up(py) - 2;
        draw_string(rdram, ctx, p, p.table + hgt::kMarker, x, y);
        points.push_back({car, x + 1, y + 1});
    }
    const uint32_t car0 = load_u32(rdram, views::record(0) + view::kFollowedCar);
    const uint32_t car2 = load_u32(rdram, views::record(2) + view::kFollowedCar);
    const auto draw_layer = [&](auto wanted) {
        for (const Point& pt : points) {
            if (wanted(pt.car)) draw_string(rdram, ctx, p, p.table + hgt::kMarkerLayer, pt.x, pt.y);
        }
    };
    // These cars keep the marker colour set before the loop. The followed cars come later so that
    // they cover the rest where markers overlap, with record 0's car last of all.
    draw_layer([&](uint32_t car) { return car != car0 && car != car2; });
    if (f.view_count >= 3) {
        set_colour(rdram, p, hw::kColourView2Car);
        draw_layer([&](uint32_t car) { return car == car2; });
    }
    set_colour(rdram, p, hw::kColourView0Car);
    draw_layer([&](uint32_t car) { return car == car0; });
    // draw_panel prints from this same sheet next and sets no colour of its own.
    set_colour(rdram, p, hw::kColourDefault);
}

// Two cursors run down the panel: r for the left column and r0 for the right one. A title and its
// time take 23 units, and a block that is skipped leaves its cursor alone, so whatever follows
// moves up.
void draw_panel(uint8_t* rdram, CpuContext* ctx, const HudFrame& f, const PanelStyle& p) {
    const int32_t compact = p.compact ? 1 : 0;
    // Relies on the y shift place_map left behind: 0 on a wide display gives an x shift of 1, and
    // 1 gives an x shift of 0. The y shift ends at 0 either way, so panel lines are framebuffer
    // lines.
    if (p.compact) set_panel_shift(rdram, panel_shift(rdram).y == 0 ? 1 : 0, 0);
    const HudShift s = panel_shift(rdram);
    const int32_t lx = (f.x >> s.x) + 11, ty = (f.y >> s.y) + 8, rx = ((f.x + f.width) >> s.x) - 11;

    // A nominal time width, used only to centre times under their titles. It is not measured from
    // the time drawn.
    const int32_t tw = 2 * cell_width(rdram, p.table + hgt::kTimeCell) + (p.compact ? 25 : 46);
    const int32_t left_half = measure_string(rdram, ctx, p.table + hgt::kLeftTitle) >> 1;
    const int32_t cl = (f.split_right || f.stacked) ? rx - left_half : lx + left_half;
    const int32_t cr = rx - (measure_string(rdram, ctx, p.table + hgt::kRightTitle) >> 1) - 1;
    const int32_t tr = cr - (tw >> 1);
    const int32_t nw = p.compact ? 10 : 15;

    const int32_t completed = load_s32(rdram, f.car + car_progress::kLapCount);
    const int32_t laps = load_s32(rdram, race_course::kState + race_course::kLaps);
    // The lap being driven, held at the last one after the finish: 1 completed of 3 gives 2, and 3
    // completed of 3 stays 3.
    const int32_t lap = laps > completed ? completed + 1 : laps;
    int32_t r0 = ty + 2;
    const int32_t tp = f.split_lower ? ty + 74 : ty;
    const bool counting = load_u32(rdram, race_course::kState + race_course::kFinishFlag) != 0;
    int32_t r = ty + 2;

    if (counting && f.game_mode != kSetupTimeMode) {
        // The counter "lap/laps" is a glyph string built on the stack.
        GameStackFrame frame(ctx, 40);
        // Up to six words: two digits, the separator, two digits and the end mark. That is 24
        // bytes from offset 16, which exactly fills the 40-byte frame, so a longer string needs a
        // larger one. Lap counts must stay below 100, since a tens value of 10 would index past
        // the digit cells.
        const uint32_t list = frame.at(16);
        uint32_t at = list;
        const auto put = [&](uint32_t entry) {
            store_u32(rdram, at, entry);
            at += 4;
        };
        const auto digit = [&](int32_t d) { return p.table + hgt::kDigitCells + hud_glyph::kBytes * static_cast<uint32_t>(d); };
        if (lap >= 10) put(digit(lap / 10));
        put(digit(lap % 10));
        put(p.table + hgt::kLapSeparatorCell);
        if (laps >= 10) put(digit(laps / 10));
        put(digit(laps % 10));
        put(hud_glyph::kEnd);
        const int32_t w = measure_string(rdram, ctx, list);
        const int32_t xl = f.split_right ? rx - w : lx;
        draw_string(rdram, ctx, p, list, xl, tp + 10);
        draw_string(rdram, ctx, p, p.table + hgt::kLapCounterTitle,
                    xl + ((w - cell_width(rdram, p.table + hgt::kLapTitleCell) + 1) >> 1), tp);

        const int32_t bw = cell_width(rdram, p.table + hgt::kPositionBoxCell) + nw - 1;
        const int32_t gap = p.compact ? 4 : 8;
        // The position box goes on the inner side of the counter: to its left when the counter is
        // right-aligned for the right-hand view, otherwise to its right.
        const int32_t bx = f.split_right ? rx - gap - w - bw : lx + gap + w;
        draw_hud_sprite(rdram, ctx, p.texture, bx, tp - compact + 4, 0, -20, bw, 18 + 2 * compact);
        const uint32_t position = load_u32(rdram, f.car + car_progress::kRaceSlot);
        // The stored race slot indexes both tables unchanged: eight bytes per entry here, holding
        // the s and t of the digit, and kOrdinalBytes per entry for the suffix.
        const uint32_t cell = hw::kPositionCells + 8 * position;
        draw_hud_sprite(rdram, ctx, p.texture, bx, tp + 4, load_s32(rdram, cell), load_s32(rdram, cell + 4), nw, 18);
        draw_string(rdram, ctx, p, p.table + hgt::kOrdinals + hgt::kOrdinalBytes * position, bx + nw - 1, tp + 11);
        r = tp + 27;
    }
    // With stacked views the lap column sits at the right edge, clear of the counter on the left,
    // so it goes back to the top instead of starting below the counter.
    if (f.split && f.stacked) r = ty + 2;

    if (!f.split && f.game_mode != kSetupTimeMode && f.game_mode != kNoLeftColumnMode) {
        draw_string_centred(rdram, ctx, p, p.table + hgt::kLeftTitle, cl, r);
        draw_hud_time(rdram, ctx, p.texture, p.table, cl - (tw >> 1), r + 10, load_f32(rdram, f.car + car_progress::kTotalTime));
        r += 23;
    }

    draw_string_centred(rdram, ctx, p, p.table + hgt::kLapListTitle, cl, r);
    const int32_t listed = f.split ? 1 : 3;
    int32_t y = r + 10;
    // Lists the latest laps up to the current one, oldest first. With lap 5 and three listed, k
    // runs 2, 3, 4; with lap 2 it starts at 0 and lists two. A split view shows just the current
    // lap.
    for (int32_t k = lap - listed > 0 ? lap - listed : 0; k < lap; k++, y += 10) {
        const float time = load_f32(rdram, f.car + car_progress::kLapTimes + 4 * static_cast<uint32_t>(k));
        draw_hud_time(rdram, ctx, p.texture, p.table, cl - (tw >> 1), y, time);
    }

    if (f.split) return;
    if (f.game_mode == kSetupTimeMode) {
        draw_string_centred(rdram, ctx, p, p.table + hgt::kMode1RightTitle, cr - 1, r0);
        draw_hud_time(rdram, ctx, p.texture, p.table, tr, r0 + 10, load_f32(rdram, hw::kSetupTimeA));
        return;
    }
    // Without the finish flag this block is skipped and the best lap takes its place at the top of
    // the column.
    if (counting) {
        draw_string_centred(rdram, ctx, p, p.table + hgt::kRightTitle, cr, r0);
        draw_hud_time(rdram, ctx, p.texture, p.table, tr, r0 + 10, load_f32(rdram, hw::kSetupTimeB));
        r0 += 23;
    }
    draw_string_centred(rdram, ctx, p, p.table + hgt::kRightLowerTitle, cr, r0);
    draw_hud_time(rdram, ctx, p.texture, p.table, tr, r0 + 10, load_f32(rdram, f.car + car_progress::kBestLap));
}

}  // namespace

void draw_hud_map_and_panel(uint8_t* rdram, CpuContext* ctx, const HudFrame& f) {
    const bool compact = load_s32(rdram, f.video_mode + vmw::kHeight) <= kCompactLines &&
                         load_s32(rdram, f.video_mode + vmw::kScreenHeight) >= kTallDisplayLines;
    // Written for both outcomes, so that a 1 left by an earlier call cannot outlast a mode change.
    store_u32(rdram, hw::kCompactMode, compact ? 1 : 0);
    const uint32_t map = ht::at(ht::kTrackMap);
    const int32_t map_w = load_s32(rdram, map + ht::kWidth), map_h = load_s32(rdram, map + ht::kHeight);
    // Called even when no map is wanted: draw_panel derives its own shift from the one set in
    // here, so skipping the call would misplace a compact panel.
    const MapCorner corner = place_map(rdram, f, compact, map_w, map_h);
    const PanelStyle p{compact, ht::at(compact ? ht::kPanelSheetCompact : ht::kPanelSheet),
                       compact ? hgt::kCompact : hgt::kNormal};
    if (map_wanted(rdram, f)) draw_map(rdram, ctx, f, p, corner, map_h);
    if (f.hud_mode == kPanelMode) draw_panel(rdram, ctx, f, p);
}

}  // namespace zrv::game
