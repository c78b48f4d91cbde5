// Screen transitions: scripted steps in which the widgets leave, the next screen is built and the
// widgets return, with the music faded out and the next song asked for when the new screen wants
// another one. One step runs per call; after the last one the transition is over.
#include "game/call_args.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/picture_box.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/ticker_line.h"
#include "game/module_lists.h"
#include "game/sound/sound_api.h"
#include "game/sound/sound_layout.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace fc = front_end_context;
using recomp::load_s32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u8;

namespace {

// Drives a screen transition from two context fields, the kind and the step byte. transition_step
// picks the handler by kind; the handlers here do the work of the current step and finish with
// transition_advance, which counts on or clears both fields. Steps without work leave time for
// slides and fades. The music helpers act while the wanted and playing songs differ, so a handler
// that changes music must build the new screen before its first music step.
constexpr uint32_t kNoTransitionText = 0x8009E260;

int32_t transition_at(const uint8_t* rdram, uint32_t c) { return load_u8(rdram, c + fc::kStep); }

// Counts the step; after `last` the context is idle again.
void transition_advance(uint8_t* rdram, uint32_t c, int32_t last) {
    // `last` is itself a step that runs: with a last of 4 the calls see steps 0 to 4, and the
    // fifth clears the kind. The step returns to 0 there so that the next transition starts at its
    // beginning. It is stored in one byte, so `last` must stay below 256.
    const int32_t next = transition_at(rdram, c) + 1;
    if (next > last) {
        field_set(rdram, c, fc::kKind, kTransitionNone);
        store_u8(rdram, c + fc::kStep, 0);
    } else {
        store_u8(rdram, c + fc::kStep, static_cast<uint8_t>(next));
    }
}

// Gates the three music helpers below: a screen that wants the song already playing leaves the
// volume alone.
bool transition_song_differs(const uint8_t* rdram, uint32_t c) {
    return field_get(rdram, c, fc::kSongWanted) != field_get(rdram, c, fc::kSongPlaying);
}
// One stage of the fade; calls on successive steps make the ramp. In transition_change a volume of
// 80 becomes 40, 20 and 10 at steps 13 to 15, then 0 at step 16.
void transition_halve_music(uint8_t* rdram, uint32_t c) {
    if (transition_song_differs(rdram, c)) store_s32(rdram, sound_layout::kMusicVolume, load_s32(rdram, sound_layout::kMusicVolume) >> 1);
}
void transition_silence_music(uint8_t* rdram, uint32_t c) {
    if (transition_song_differs(rdram, c)) store_s32(rdram, sound_layout::kMusicVolume, 0);
}
// The volume comes back when the tick sees the song started.
void transition_start_song(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    if (!transition_song_differs(rdram, c)) return;
    const int32_t song = field_get(rdram, c, fc::kSongWanted);
    // From this write on the two songs count as equal, so later steps neither ask for the song
    // twice nor lower its volume. The wanted song was read first because the request needs it.
    field_set(rdram, c, fc::kSongPlaying, song);
    store_u8(rdram, c + fc::kMusicPending, 1);
    call_game(rdram, ctx, music_request, song);
}

// The quick and message kinds pass 1 for one_by_one; change, enter and the way to the race pass 0.
void transition_items(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t one_by_one) {
    call_game(rdram, ctx, menu_ctl_set_items, c + fc::kMenuController, one_by_one);
}
// `ticker` is an offset inside the context, not an address; `slide` is ticker_slide_in or
// ticker_slide_out.
void transition_ticker(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* slide, uint32_t c, uint32_t ticker) {
    call_game(rdram, ctx, slide, c + ticker);
}
void transition_fade(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t box, uint32_t fade_in) {
    call_game(rdram, ctx, picture_start_fade, c + box, fade_in);
}
// A ticker that carries the menu entries shows the one under the cursor.
void transition_follow_cursor(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t ticker) {
    // Both getters answer in the same result register, so the flag is tested before the cursor is
    // fetched. A zero flag leaves the ticker as it is.
    call_game(rdram, ctx, ticker_get_flag, c + ticker);
    if (result_s32(ctx) == 0) return;
    call_game(rdram, ctx, menu_ctl_get_cursor, c + fc::kMenuController);
    call_game(rdram, ctx, ticker_show_item, c + ticker, result_u32(ctx));
}

// The music part of kinds 6 and 8: two halvings, silence, then the song.
void transition_enter_music(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t step) {
    if (step == 0 || step == 1) transition_halve_music(rdram, c);
    if (step == 2) transition_silence_music(rdram, c);
    if (step == 6) transition_start_song(rdram, ctx, c);
}

}  // namespace

void transition_step(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // The handlers are called directly and read the context from argument 0 again, so nothing may
    // overwrite that argument before this point. kTransitionNone has no case: it reaches the
    // default, which prints a message and leaves the step alone.
    switch (field_get(rdram, c, fc::kKind)) {
    case kTransitionChange: transition_change(rdram, ctx); break;
    case kTransitionCursor: transition_cursor(rdram, ctx); break;
    case kTransitionQuick: transition_quick(rdram, ctx); break;
    case kTransitionKeyCursor: transition_key_cursor(rdram, ctx); break;
    case kTransitionToRace: transition_to_race(rdram, ctx); break;
    case kTransitionEnter: transition_enter(rdram, ctx); break;
    case kTransitionMessage: transition_message(rdram, ctx); break;
    case kTransitionTitle: transition_title(rdram, ctx); break;
    default: call_game(rdram, ctx, shell::debug_print, kNoTransitionText); break;
    }
}

// The old screen's widgets leave, the new screen is built while both tickers are out of view.
void transition_change(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // Steps 1, 2, 4, 5, 7 to 12 and 18 have no case and just count, which spaces out the widgets'
    // leaving and returning over 22 calls.
    switch (transition_at(rdram, c)) {
    case 0:
        transition_ticker(rdram, ctx, ticker_slide_out, c, fc::kTicker1);
        transition_items(rdram, ctx, c, 0);
        break;
    case 3:
        transition_fade(rdram, ctx, c, fc::kBox1, 0);
        transition_ticker(rdram, ctx, ticker_slide_out, c, fc::kTicker2);
        break;
    case 6: transition_fade(rdram, ctx, c, fc::kBox2, 0); break;
    case 13:
        // Runs before the first halving because the constructor may ask for another song; until
        // then the two songs can be equal and the halving would be skipped.
        call_game(rdram, ctx, screen_construct, c);
        transition_halve_music(rdram, c);
        break;
    case 14:
    case 15: transition_halve_music(rdram, c); break;
    case 16:
        transition_silence_music(rdram, c);
        // Strip 1 gets its palette one step before the first ticker slides in, as strip 2 does at
        // step 19 before the second ticker at step 20.
        call_game(rdram, ctx, strip_update_palette, c + fc::kStrip1);
        break;
    case 17: transition_ticker(rdram, ctx, ticker_slide_in, c, fc::kTicker1); break;
    case 19: call_game(rdram, ctx, strip_update_palette, c + fc::kStrip2); break;
    case 20: transition_ticker(rdram, ctx, ticker_slide_in, c, fc::kTicker2); break;
    case 21: transition_start_song(rdram, ctx, c); break;
    default: break;
    }
    transition_advance(rdram, c, 21);
}

void transition_cursor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // The work is done at step 0, and the four steps after it keep the transition running a little
    // longer. Both tickers are tried; one without the flag stays still, so menus in either ticker
    // are served.
    if (transition_at(rdram, c) == 0) {
        transition_follow_cursor(rdram, ctx, c, fc::kTicker1);
        transition_follow_cursor(rdram, ctx, c, fc::kTicker2);
    }
    transition_advance(rdram, c, 4);
}

// The new screen is built while the tickers stay in view.
void transition_quick(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const int32_t step = transition_at(rdram, c);
    if (step == 0) transition_items(rdram, ctx, c, 1);
    if (step == 8) {
        // Comes before the build, while the flag and the cursor are still those of the screen
        // being left.
        transition_follow_cursor(rdram, ctx, c, fc::kTicker2);
        call_game(rdram, ctx, screen_construct, c);
    }
    transition_advance(rdram, c, 15);
}

// The last step builds screen 45, which ends the front end in the same frame.
void transition_to_race(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const int32_t step = transition_at(rdram, c);
    // Both tickers start to leave together, and steps 1 to 19 give them time before the
    // constructor runs at step 20.
    if (step == 0) {
        transition_items(rdram, ctx, c, 0);
        transition_ticker(rdram, ctx, ticker_slide_out, c, fc::kTicker1);
        transition_ticker(rdram, ctx, ticker_slide_out, c, fc::kTicker2);
    }
    if (step == 20) call_game(rdram, ctx, screen_construct, c);
    transition_advance(rdram, c, 20);
}

void transition_enter(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const int32_t step = transition_at(rdram, c);
    if (step == 0) {
        // Comes first so that the fades and the slide act on what the new screen has set up.
        call_game(rdram, ctx, screen_construct, c);
        transition_fade(rdram, ctx, c, fc::kBox1, 1);
        transition_fade(rdram, ctx, c, fc::kBox2, 1);
        transition_items(rdram, ctx, c, 0);
        transition_ticker(rdram, ctx, ticker_slide_in, c, fc::kTicker1);
    }
    // Stands outside the step 0 block because it also works at steps 1, 2 and 6. At step 0 it must
    // follow the constructor, which decides the wanted song.
    transition_enter_music(rdram, ctx, c, step);
    transition_advance(rdram, c, 15);
}

// Swaps what the first ticker shows: it leaves at step 0, the screen is built at step 8 while it
// is away, and it returns at step 10. The handler itself leaves the second ticker, the boxes and
// the music alone.
void transition_message(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const int32_t step = transition_at(rdram, c);
    if (step == 0) {
        transition_items(rdram, ctx, c, 1);
        transition_ticker(rdram, ctx, ticker_slide_out, c, fc::kTicker1);
    }
    if (step == 8) call_game(rdram, ctx, screen_construct, c);
    if (step == 10) transition_ticker(rdram, ctx, ticker_slide_in, c, fc::kTicker1);
    transition_advance(rdram, c, 15);
}

void transition_title(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const int32_t step = transition_at(rdram, c);
    if (step == 0) call_game(rdram, ctx, screen_construct, c);
    transition_enter_music(rdram, ctx, c, step);
    // Eleven calls, enough to pass step 6, where the song is requested.
    transition_advance(rdram, c, 10);
}

namespace {
const GameFunction kScreenTransitionFunctions[] = {
    {0x800559BC, transition_step},
    {0x80055A84, transition_title},
    {0x80055BA4, transition_enter},
    {0x80055CE8, transition_to_race},
    {0x80055D78, transition_quick},
    {0x80055E1C, transition_message},
    {0x80055EBC, transition_change},
    {0x80056078, transition_cursor},
};
}  // namespace

FunctionList screen_transition_functions() { return kScreenTransitionFunctions; }

}  // namespace zrv::game
