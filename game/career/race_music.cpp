// The race's music while result and information pages show: a requested song fades the music out
// over ten calls before it loads, a results song hands over to the front end's song rotation when it
// has played its length, and the same per-frame call times the information pages and builds a result
// page after each page change. Also the two game states a finished race leads to: its replay, and the
// career's next step after a career race.
#include "audio/ai_interface.h"
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_progress.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/race_menu.h"
#include "game/career/race_menu_services.h"
#include "game/career/race_setup_builders.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/front_end_state_words.h"
#include "game/frontend/frontend_words.h"
#include "game/kernel/game_state.h"
#include "game/module_lists.h"
#include "game/race/race_loop.h"
#include "game/sound/race_sound_slots.h"
#include "game/sound/sound_api.h"
#include "game/sound/sound_services.h"
#include "shell/debug_print.h"
#include "shell/settings.h"

namespace zrv::game {

namespace {

namespace rg = race_globals;
namespace rs = race_setup;
namespace ip = info_pages;
using recomp::load_s32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u8;

constexpr int kRaceMusicGateSlot = 1;  // the race music's slot of the 60 Hz audio gate
constexpr uint32_t kRequestDebugFormat = 0x8009D88C;
constexpr uint32_t kRequestMutedDebugFormat = 0x8009D8A0;
constexpr uint32_t kDoneDebugFormat = 0x8009DC74;
constexpr int32_t kSpecialSong = 11;       // plays even with the music off
constexpr int32_t kSpecialSongVolume = 35;
constexpr int32_t kFadeSteps = 3;          // the volume halves while the counter is at most this
constexpr int32_t kFadeCalls = 8;          // the song is asked for once the counter is above this
constexpr int32_t kVolumePerSetting = 7;
constexpr uint32_t kMenuSongs = 5;

constexpr int32_t kPreviewScreen = 23;
constexpr int32_t kSeriesEndScreen = 24;
constexpr int32_t kSpecialRunScreen = 43;
constexpr int32_t kRunAfterSeries = 9;    // series ids whose won last race leads to a special run
constexpr int32_t kRunAfterSecondSet = 19;
constexpr int32_t kTopRank = 1;

// Lengths in calls of the songs that hand over to the front end's rotation.
int32_t recmusic_song_length(int32_t song) {
    switch (song) {
    case 12: return 932;
    case 13: return 1021;
    case 14: return 991;
    case 18: return 71;
    default: return 0;
    }
}

int32_t recmusic_setting(const uint8_t* rdram) { return load_s32(rdram, game_options::kAddress + game_options::kMusicSetting); }

void recmusic_debug(uint8_t* rdram, CpuContext* ctx, uint32_t format, int32_t value) {
    set_arg(rdram, ctx, 0, format);
    set_arg(rdram, ctx, 1, static_cast<uint32_t>(value));
    shell::debug_print(rdram, ctx);
}

// The front end's next song, and the rotation moved on.
int32_t recmusic_next_menu_song(uint8_t* rdram) {
    const int32_t track = load_s32(rdram, front_end_state::kMenuMusicTrack);
    const int32_t song = load_s32(rdram, front_end_words::kRaceSongList + 4 * static_cast<uint32_t>(track));
    store_s32(rdram, front_end_state::kMenuMusicTrack, (track + 1) % static_cast<int32_t>(kMenuSongs));
    return song;
}

void recmusic_fade_and_request(uint8_t* rdram, CpuContext* ctx) {
    const int32_t counter = load_s32(rdram, race_song::kFadeCounter);
    store_s32(rdram, kMusicVolume, counter > kFadeSteps ? 0 : load_s32(rdram, kMusicVolume) >> 1);
    if (counter > kFadeCalls) {
        store_u8(rdram, race_song::kWaiting, 0);
        const int32_t song = load_s32(rdram, race_song::kSong);
        const bool music_off = recmusic_setting(rdram) == 0;
        if (music_off && song != kSpecialSong) {
            sound_mute(rdram, ctx);
        } else {
            if (music_off) sound_unmute(rdram, ctx);
            store_u8(rdram, race_song::kLoading, 1);
            call_game(rdram, ctx, music_request, song);
            recmusic_debug(rdram, ctx, music_off ? kRequestMutedDebugFormat : kRequestDebugFormat, song);
        }
    }
    store_s32(rdram, race_song::kFadeCounter, counter + 1);
}

void recmusic_poll_loading(uint8_t* rdram, CpuContext* ctx) {
    music_poll(rdram, ctx);
    if (result_s32(ctx) != 1) return;
    const int32_t setting = recmusic_setting(rdram);
    store_s32(rdram, kMusicVolume, setting * kVolumePerSetting);
    store_u8(rdram, race_song::kLoading, 0);
    store_s32(rdram, race_song::kSongTimer, 0);
    if (load_s32(rdram, race_song::kSong) == kSpecialSong && setting == 0) store_s32(rdram, kMusicVolume, kSpecialSongVolume);
}

void recmusic_play_on(uint8_t* rdram, CpuContext* ctx) {
    const int32_t length = recmusic_song_length(load_s32(rdram, race_song::kSong));
    if (length == 0) return;
    const int32_t timer = load_s32(rdram, race_song::kSongTimer) + 1;
    store_s32(rdram, race_song::kSongTimer, timer);
    if (timer == length) call_game(rdram, ctx, race_music_request_song, recmusic_next_menu_song(rdram));
}

bool recmusic_songs_run(const uint8_t* rdram) {
    const int32_t mode = current_game_mode(rdram);
    return load_s32(rdram, rg::kMenuState) != 0 || mode == game_mode::kCoursePreview || mode == game_mode::kSpecialRun ||
           mode == game_mode::kSpecialRun2;
}

bool recmusic_info_mode(int32_t mode) {
    return mode == game_mode::kFixedRun || mode == game_mode::kSpecialRun || mode == game_mode::kSpecialRun2;
}

// A special run after a won series: its first text page is loaded before the race set-up runs.
void recmusic_start_special_run(uint8_t* rdram, CpuContext* ctx, uint32_t flag, int32_t kind, int32_t page) {
    call_game(rdram, ctx, race_setup_fill_special, kCareerState, flag);
    store_s32(rdram, ip::kTextKind, kind);
    store_s32(rdram, ip::kTextPage, page);
}

void recmusic_show_first_page_and_book(uint8_t* rdram, CpuContext* ctx) {
    store_u8(rdram, results::kInfoVisible, 1);
    store_s32(rdram, results::kPageTimer, 0);
    race_info_show_text_page(rdram, ctx);
    call_game_u32(rdram, ctx, career_record_race_result, kCareerState);
    call_game(rdram, ctx, set_game_state, race_menu::kRaceSetupState);
}

void recmusic_last_race_done(uint8_t* rdram, CpuContext* ctx, uint32_t series) {
    call_game(rdram, ctx, career_series_get_id, series);
    const int32_t id = result_s32(ctx);
    const bool won = load_s32(rdram, race_results::entry(0) + race_results::kPosition) == 0;
    if (won && id == kRunAfterSeries) {
        store_s32(rdram, frontend_words::kCurrentScreenId, kSpecialRunScreen);
        recmusic_start_special_run(rdram, ctx, 0, 0, 0);
        recmusic_show_first_page_and_book(rdram, ctx);
        store_u8(rdram, ip::kPreset, 1);
    } else if (won && id == kRunAfterSecondSet) {
        store_s32(rdram, frontend_words::kCurrentScreenId, kSpecialRunScreen);
        call_game(rdram, ctx, career_rank_from_points, kCareerState);
        if (result_s32(ctx) == kTopRank) {
            recmusic_start_special_run(rdram, ctx, 1, 9, 9);
        } else {
            recmusic_start_special_run(rdram, ctx, 0, 8, 8);
            store_u8(rdram, ip::kPreset, 1);
        }
        recmusic_show_first_page_and_book(rdram, ctx);
    } else {
        call_game_u32(rdram, ctx, career_record_race_result, kCareerState);
        store_s32(rdram, frontend_words::kCurrentScreenId, kSeriesEndScreen);
        call_game(rdram, ctx, set_game_state, race_menu::kFrontEndEntry);
    }
}

}  // namespace

void race_music_request_song(uint8_t* rdram, CpuContext* ctx) {
    store_s32(rdram, race_song::kFadeCounter, 0);
    store_u8(rdram, race_song::kWaiting, 1);
    store_s32(rdram, race_song::kSong, arg_s32(rdram, ctx, 0));
}

void race_music_update(uint8_t* rdram, CpuContext* ctx) {
    // At 60 frames per second every other call is skipped, so that the counters keep their 30 Hz pace.
    if (shell::fps60_active != 0 && audio::audio_gate(kRaceMusicGateSlot) == 1) return;
    if (recmusic_songs_run(rdram)) {
        if (load_u8(rdram, race_song::kWaiting) != 0) {
            recmusic_fade_and_request(rdram, ctx);
        } else if (load_u8(rdram, race_song::kLoading) != 0) {
            recmusic_poll_loading(rdram, ctx);
        } else {
            recmusic_play_on(rdram, ctx);
        }
    }
    if (load_s32(rdram, rg::kScreenFlashLevel) != 0) {
        if (recmusic_info_mode(current_game_mode(rdram))) race_info_step_timer(rdram, ctx);
    } else if (load_s32(rdram, rg::kMenuState) != 0 && load_u8(rdram, results::kPageChanged) != 0) {
        racemenu_pages(rdram, ctx);
        store_u8(rdram, results::kPageChanged, 0);
    }
}

void race_replay_state(uint8_t* rdram, CpuContext* ctx) {
    store_s32(rdram, rs::kCurrent + rs::kReplay, 1);
    call_game(rdram, ctx, music_play, recmusic_next_menu_song(rdram));
    call_game(rdram, ctx, set_game_state, race_menu::kRaceSetupState);
}

void career_race_done_state(uint8_t* rdram, CpuContext* ctx) {
    store_s32(rdram, rs::player_word(rs::kNext, 0), load_s32(rdram, rs::player_word(rs::kCurrent, 0)));
    recmusic_debug(rdram, ctx, kDoneDebugFormat, load_s32(rdram, rs::kNext + rs::kGameMode));
    const uint32_t series = call_game_u32(rdram, ctx, career_get_current_series, kCareerState);
    call_game(rdram, ctx, career_series_is_last_race, series);
    if (result_s32(ctx) != 0) {
        recmusic_last_race_done(rdram, ctx, series);
        return;
    }
    store_s32(rdram, frontend_words::kCurrentScreenId, kPreviewScreen);
    call_game_u32(rdram, ctx, career_finish_race, kCareerState);
    call_game(rdram, ctx, career_build_race_setup, kCareerState, static_cast<uint32_t>(game_mode::kCoursePreview));
    call_game(rdram, ctx, set_game_state, race_menu::kRaceSetupState);
}

namespace {
const GameFunction kRaceMusicFunctions[] = {
    {0x800484DCu, race_music_request_song},
    {0x80048508u, race_music_update},
    {kReplayState, race_replay_state},
    {kCareerRaceDoneState, career_race_done_state},
};
}  // namespace

FunctionList race_music_functions() { return kRaceMusicFunctions; }

}  // namespace zrv::game
