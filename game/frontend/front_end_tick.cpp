// The per-tick glue of the menus: the widgets move on every input tick; transitions, the key-cursor
// animation and the music bookkeeping on every second one.
#include "game/call_args.h"
#include "game/career/game_tables.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/picture_box.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/ticker_line.h"
#include "game/module_lists.h"
#include "game/sound/sound_api.h"
#include "game/sound/sound_layout.h"

namespace zrv::game {

namespace fc = front_end_context;
namespace fw = front_end_words;
using recomp::load_s32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u8;

namespace {

// Screen 24 plays song 15 for this many slow ticks, fading out over the last ten.
constexpr int32_t kLongSong = 15;
// The fade begins when the timer reaches 716 and halves the volume on each slow tick, so a volume
// of 100 goes 50, 25, 12, 6 and so on; at 726 it is forced to 0.
constexpr int32_t kLongSongFadeStart = 716;
constexpr int32_t kLongSongEnd = 726;

bool tick_on_name_screen(int32_t screen) { return screen == 5 || screen == 6 || screen == 14 || screen == 15; }

void tick_music(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t screen) {
    // A requested song is polled until the result is non-zero. At that point the volume is taken
    // from the player's setting again, which undoes a finished fade, and the timer is cleared so
    // that the new song counts from zero.
    if (load_u8(rdram, c + fc::kMusicPending) != 0) {
        music_poll(rdram, ctx);
        if (result_s32(ctx) != 0) {
            store_s32(rdram, sound_layout::kMusicVolume,
                      load_s32(rdram, game_options::kAddress + game_options::kMusicSetting) * fw::kVolumePerSetting);
            store_u8(rdram, c + fc::kMusicPending, 0);
            field_set(rdram, c, fc::kSongTimer, 0);
        }
    }
    // kSongPlaying is written at request time, so the pending flag must be checked as well, or the
    // timer would run before the poll has reported the song. On the tick that ends the wait the
    // timer already goes from 0 to 1.
    if (screen != 24 || load_u8(rdram, c + fc::kMusicPending) != 0 || field_get(rdram, c, fc::kSongPlaying) != kLongSong) return;
    const int32_t timer = field_get(rdram, c, fc::kSongTimer) + 1;
    field_set(rdram, c, fc::kSongTimer, timer);
    if (timer >= kLongSongFadeStart) store_s32(rdram, sound_layout::kMusicVolume, load_s32(rdram, sound_layout::kMusicVolume) >> 1);
    // The song number has to change here: once kSongPlaying is no longer 15, the check above stops
    // the timer and the fade, and the pending flag lets the poll bring the volume back.
    if (timer == kLongSongEnd) {
        store_s32(rdram, sound_layout::kMusicVolume, 0);
        const int32_t song = load_s32(rdram, frontend_words::kSeriesSetSelector) == 1 ? 9 : 10;
        field_set(rdram, c, fc::kSongWanted, song);
        store_u8(rdram, c + fc::kMusicPending, 1);
        field_set(rdram, c, fc::kSongPlaying, song);
        call_game(rdram, ctx, music_request, song);
    }
}

}  // namespace

void front_end_tick(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, ticker_update, c + fc::kTicker1);
    call_game(rdram, ctx, ticker_update, c + fc::kTicker2);
    call_game(rdram, ctx, menu_ctl_update, c + fc::kMenuController);
    call_game(rdram, ctx, picture_update, c + fc::kBox1);
    call_game(rdram, ctx, picture_update, c + fc::kBox2);

    // A toggle of 1 means the previous call did the slow half, so this call clears it and leaves
    // after the widgets. Any other value runs the slow half.
    if (load_s32(rdram, fw::kTickToggle) == 1) {
        store_s32(rdram, fw::kTickToggle, 0);
        return;
    }
    store_s32(rdram, fw::kTickToggle, 1);
    if (field_get(rdram, c, fc::kKind) != kTransitionNone) call_game(rdram, ctx, transition_step, c);
    // Read after transition_step, so that the cursor and the music follow a screen change made in
    // that step.
    const int32_t screen = load_s32(rdram, frontend_words::kCurrentScreenId);
    if (tick_on_name_screen(screen)) call_game(rdram, ctx, name_entry_animate_cursor, c);
    tick_music(rdram, ctx, c, screen);
}

namespace {
const GameFunction kFrontEndTickFunctions[] = {
    {0x80052458, front_end_tick},
};
}  // namespace

FunctionList front_end_tick_functions() { return kFrontEndTickFunctions; }

}  // namespace zrv::game
