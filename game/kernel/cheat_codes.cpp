/*
 * Recognises button sequences on a pad and runs their effects. detect_cheat_codes records button
 * changes in a ring held in the pad record, compares the ring with the sequences of a table in
 * game memory and calls the matching handlers by address. The handlers either pass the career
 * state to a career routine, flip a switch word that other code reads, or change views, cars and
 * skid mark colours directly.
 */
#include "game/kernel/cheat_codes.h"

#include "game/career/career_cheats.h"
#include "game/kernel/game_state.h"
#include "game/kernel/input_records.h"
#include "game/module_lists.h"
#include "game/race/car_particles.h"
#include "game/race/race_services.h"
#include "game/race/skid_marks.h"
#include "game/render/renderer_services.h"
#include "game/render/view_records.h"

namespace zrv::game {

using namespace cheat;
namespace pr = pad_record;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// Entries are two bytes wide; k must already be reduced to 0..31.
uint32_t history_entry(uint32_t rec, uint32_t k) { return rec + pr::kCheatHistory + 2 * k; }

// Whether the sequence, newest first, matches the history from entry i on.
bool sequence_matches(const uint8_t* rdram, uint32_t rec, uint32_t sequence, uint32_t i) {
    // The ring is written downwards, so stepping k upwards goes back in time, and the mask carries
    // it from entry 31 to 0. The end mark is tested before the comparison, so a sequence matches
    // as soon as all its own entries have, whatever older input follows.
    for (uint32_t k = i;; k = (k + 1) & 31, sequence += 2) {
        const uint16_t want = recomp::load_u16(rdram, sequence);
        if (want == kSequenceEnd) return true;
        if (want != recomp::load_u16(rdram, history_entry(rec, k))) return false;
    }
}

// Any non-zero value counts as on and is cleared; the value for on is written only over a zero.
void toggle(uint8_t* rdram, uint32_t word, uint32_t on) { store_u32(rdram, word, load_u32(rdram, word) == 0 ? on : 0); }

// Handlers are entered with the pad record in a0, but the career routines work on the career
// state, so the argument is replaced first.
void career_effect(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* routine) {
    set_arg(rdram, ctx, 0, kCareerState);
    routine(rdram, ctx);
}

// Every second view on screen: views 0, 2, ...
template <typename Fn>
void for_every_second_view(uint8_t* rdram, Fn fn) {
    const uint32_t count = load_u32(rdram, views::kViewCount);
    // A count of 3 gives views 0 and 2, a count of 1 only view 0, and a count of 0 none.
    for (uint32_t k = 0; 2 * k < count; k++) fn(views::record(2 * k));
}

}  // namespace

// Works on changes, not on calls: holding buttons adds nothing, so a finished code does not fire
// again while they stay down. Letting go is a change as well and takes up an entry of its own.
void detect_cheat_codes(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rec = arg_word(rdram, ctx, 0);
    const uint16_t current = static_cast<uint16_t>(load_u32(rdram, rec + pr::kInput));
    uint32_t i = load_u32(rdram, rec + pr::kCheatHistoryIndex);
    if (current == recomp::load_u16(rdram, history_entry(rec, i & 31))) return;
    // The index moves down so that it points at the newest entry; from 0 it wraps to 31.
    i = (i - 1) & 31;
    store_u32(rdram, rec + pr::kCheatHistoryIndex, i);
    recomp::store_u16(rdram, history_entry(rec, i), current);
    // The table ends at a zero sequence address, not a zero handler. The scan goes on after a
    // match, so one change can trigger several entries.
    for (uint32_t entry = kTable; load_u32(rdram, entry + 4) != 0; entry += 8) {
        if (!sequence_matches(rdram, rec, load_u32(rdram, entry + 4), i)) continue;
        // Set anew for each match, because an earlier handler may have left something else in a0.
        set_arg(rdram, ctx, 0, rec);
        call_by_address(rdram, ctx, load_u32(rdram, entry));
    }
}

// This handler and those after it, down to cheat_code_noop, differ only in the career routine they
// pass on.
void cheat_code_unlock_second_set(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_unlock_second_set); }
void cheat_code_unlock_first_set(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_unlock_first_set); }
void cheat_code_unlock_second_series(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_unlock_second_series); }
void cheat_code_unlock_first_series(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_unlock_first_series); }
void cheat_code_unlock_all_courses(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_unlock_all_courses); }
void cheat_code_toggle_option_c(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_toggle_option_c); }
void cheat_code_toggle_option_b(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_toggle_option_b); }
void cheat_code_enable_option_a(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_enable_option_a); }
void cheat_code_unlock_car34(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_unlock_car34); }
void cheat_code_unlock_car16(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_unlock_car16); }
void cheat_code_toggle_track_option(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_toggle_track_option); }
void cheat_code_noop(uint8_t* rdram, CpuContext* ctx) { career_effect(rdram, ctx, cheat_noop); }

void cheat_code_render_bit(uint8_t* rdram, CpuContext*) { toggle(rdram, kRenderBit, 1); }

void cheat_code_camera_preset(uint8_t* rdram, CpuContext* ctx) {
    // The vector is handed over by address and so must lie in the game's memory. The frame
    // reserves it on the game's stack, above the area for outgoing arguments; 16 bytes hold its
    // three words.
    GameStackFrame frame(ctx, outgoing_area_size(2) + 16);
    const uint32_t offset = frame.at(outgoing_area_size(2));  // local Vec3
    for_every_second_view(rdram, [&](uint32_t record) {
        const uint32_t cam = record + view::kChaseCamera;
        set_arg(rdram, ctx, 0, cam);
        set_arg_float(rdram, ctx, 1, 13.0f);
        camera_set_distance(rdram, ctx);
        // The camera is passed again before each call, since argument registers need not survive
        // the previous one.
        set_arg(rdram, ctx, 0, cam);
        set_arg_float(rdram, ctx, 1, 11.0f);
        camera_set_height(rdram, ctx);
        for (uint32_t c = 0; c < 3; c++) store_u32(rdram, offset + 4 * c, load_u32(rdram, kCameraOffset + 4 * c));
        set_arg(rdram, ctx, 0, cam);
        set_arg(rdram, ctx, 1, offset);
        camera_set_offset_from_vec(rdram, ctx);
    });
}

void cheat_code_view_word(uint8_t* rdram, CpuContext* ctx) {
    set_arg(rdram, ctx, 0, cheat::kRaceLoopState);
    is_game_state(rdram, ctx);
    // Outside the race loop state the code has no effect, and the views are left alone.
    if (result_u32(ctx) == 0) return;
    for_every_second_view(rdram, [&](uint32_t record) { store_u32(rdram, record + view::kCameraProgram, 2); });
}

void cheat_code_full_clear(uint8_t* rdram, CpuContext*) { toggle(rdram, kFullClear, 1); }

void cheat_code_grey_cars(uint8_t* rdram, CpuContext* ctx) {
    toggle(rdram, kGreyCars, 1);
    // The palettes are refreshed whether the switch went on or off, so the cars follow it in both
    // directions.
    for (uint32_t car = 0; car < load_u32(rdram, kCarCount); car++) {
        set_arg(rdram, ctx, 0, kCarRecords + car * kCarRecordBytes);
        car_refresh_palettes(rdram, ctx);
    }
}

void cheat_code_car_draw_b(uint8_t* rdram, CpuContext*) { toggle(rdram, kCarDrawB, 1); }
// The word holds a number here: 8 when switched on, 0 when off.
void cheat_code_track_lod(uint8_t* rdram, CpuContext*) { toggle(rdram, kTrackLodLimit, 8); }
void cheat_code_car_draw_c(uint8_t* rdram, CpuContext*) { toggle(rdram, kCarDrawC, 1); }
void cheat_code_flash_level(uint8_t* rdram, CpuContext*) {
    // Flips two bits and keeps the rest, unlike toggle: 0 becomes 0xA0 and 0x0F becomes 0xAF, and
    // a second entry of the code restores the old value.
    store_u32(rdram, kScreenFlashLevel, load_u32(rdram, kScreenFlashLevel) ^ 0xA0);
}

void cheat_code_ai(uint8_t* rdram, CpuContext*) {
    // The old state is read before the toggle because only switching on rewrites the colours;
    // switching off clears the word and leaves the pool as it is.
    const bool was_on = load_u32(rdram, kCheatToggleRedSmoke) != 0;
    toggle(rdram, kCheatToggleRedSmoke, 1);
    if (was_on) return;
    for (uint32_t row = 0; row < 8; row++) {
        // Fills 8 rows of 16 words, 64 bytes a row. The low byte climbs along a row from 0x1F at w
        // = 0 to 0xFF at w = 15; w = 1 also gives 0x1F, as its bit is already set.
        for (uint32_t w = 0; w < 16; w++) store_u32(rdram, kSkidMarkPool + skid_pool::kColours + 64 * row + 4 * w, 0x8000001Fu | (w * 16));
    }
}

namespace {
// The cheat table names handlers by game address, and these rows tie those addresses to the
// functions above.
const GameFunction kCheatCodeFunctions[] = {
    {0x80002950, cheat_code_unlock_second_set},
    {0x80002978, cheat_code_unlock_first_set},
    {0x800029A0, cheat_code_unlock_second_series},
    {0x800029C8, cheat_code_unlock_first_series},
    {0x800029F0, cheat_code_unlock_all_courses},
    {0x80002A18, cheat_code_toggle_option_c},
    {0x80002A40, cheat_code_toggle_option_b},
    {0x80002A68, cheat_code_enable_option_a},
    {0x80002A90, cheat_code_unlock_car34},
    {0x80002AB8, cheat_code_unlock_car16},
    {0x80002AE0, cheat_code_toggle_track_option},
    {0x80002B08, cheat_code_noop},
    {0x80002B30, cheat_code_render_bit},
    {0x80002B50, cheat_code_camera_preset},
    {0x80002C2C, cheat_code_view_word},
    {0x80002CA0, cheat_code_full_clear},
    {0x80002CC0, cheat_code_grey_cars},
    {0x80002D44, cheat_code_car_draw_b},
    {0x80002D64, cheat_code_track_lod},
    {0x80002D94, cheat_code_car_draw_c},
    {0x80002DB4, cheat_code_flash_level},
    {0x80002DD4, cheat_code_ai},
    {0x80002E7C, detect_cheat_codes},
};
}  // namespace

FunctionList cheat_code_functions() { return kCheatCodeFunctions; }

}  // namespace zrv::game
