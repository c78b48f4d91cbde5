// The race music, the information pages read from a text table of a synthetic cartridge image and the
// two after-race game states, on a game thread of a child process: the sound loader's queues exist
// (no loader answers: the tests post its replies), and the DMA relay serves the page reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/ai_interface.h"
#include "audio/audio_gate_counts.h"
#include "game/career/career_layout.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/race_menu.h"
#include "game/career/race_menu_services.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/front_end_state_words.h"
#include "game/frontend/frontend_words.h"
#include "game/kernel/game_state.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/module_lists.h"
#include "game/sound/race_sound_layout.h"
#include "game/sound/sound_layout.h"
#include "shell/host_counters.h"
#include "shell/settings.h"
#include "tests/frontend/toolkit_fixture.h"
#include "tests/game/game_data_seeds.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/synthetic_rom.h"

namespace race_music_cases {

using namespace zrv::game;
namespace rg = zrv::game::race_globals;
namespace rr = zrv::game::results;
namespace rs = zrv::game::race_setup;
namespace ip = zrv::game::info_pages;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;

// Storage for the messages of both loader queues. Each queue takes eight messages, and the reply
// queue's storage starts 0x40 bytes in, so the two do not overlap as long as eight messages stay
// within 0x40 bytes.
constexpr uint32_t kQueueBuffers = 0x80560000u;
constexpr uint32_t kReplies = 0x80561000u;
// The tests read this byte to tell muted from playing: 8 when the music is muted and 4 when it
// plays.
constexpr uint32_t kSlotCountByte = race_sound::kState + race_sound::state::kSlotCount;
constexpr size_t kRomSize = 0xB00000;

using Body = std::function<void(uint8_t*, recomp::CpuContext*)>;

// The text table: page p's line u is the text "P<p>L<u>", except for the lines given.
zrv::test::SyntheticRom text_table_rom() {
    // The image holds two linked parts. A record per page lists the offsets of its lines, and the
    // texts themselves follow behind the records, so a reader goes from page to record to offset
    // to text. All other bytes are left as the image starts out.
    zrv::test::SyntheticRom rom(kRomSize);
    // Offsets count from kTextTable, not from the start of the image. A page record takes
    // kLineBytes, so 40 of them fill 40 * kLineBytes, and the first text goes right behind the
    // last record instead of over it.
    uint32_t next = ip::kPageRecords - ip::kTextTable + 40 * ip::kLineBytes;  // lines after the page records
    for (uint32_t page = 0; page < 40; page++) {
        for (uint32_t u = 0; u < ip::kLineCount; u++) {
            // A text names its own place, so a check such as "P2L3" proves both which page was
            // loaded and that its lines were not shifted.
            std::string line = "P" + std::to_string(page) + "L" + std::to_string(u);
            if (page == 1 && u == 0) line = ";HEAD";
            if (page == 1 && u == 1) line = "%SHOUT";
            if (page == 1 && u == 2) line = "$MIDDLE";
            std::vector<uint8_t> bytes(line.begin(), line.end());
            // Padding with zeros both ends the string and makes each text exactly kLineBytes long,
            // which the fixed step of next relies on.
            bytes.resize(ip::kLineBytes, 0);
            rom.put_bytes(ip::kTextTable + next, bytes);
            rom.put_u32(ip::kPageRecords + ip::kLineBytes * page + 4 * u, next);
            next += ip::kLineBytes;
        }
    }
    return rom;
}

// Each case gets a fresh kernel and the text table as its cartridge. The queues, fonts and display
// list words must be in place before the body runs, because the code under test sends requests to
// the loader, builds panels and allocates from the list.
void run_case(const Body& body) {
    zrv::test::run_kernel_case(text_table_rom().big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::set_game_float_mode();
        os_create_queue(rdram, ctx, sound_layout::kLoaderRequestQueue, kQueueBuffers, 8);
        // No loader thread reads or writes these queues. Requests therefore pile up where a test
        // can count them, and a reply exists only after song_ready has posted one.
        os_create_queue(rdram, ctx, sound_layout::kLoaderReplyQueue, kQueueBuffers + 0x40, 8);
        zrv::test::install_test_fonts(rdram);
        for (uint32_t slot = 0; slot < 14; slot++) {
            // Gives each of the 14 kind-4 panel slots its own 0x800 bytes, from 0x80800000 up to
            // 0x80807000. Overlapping slots would let one panel's text overwrite another's.
            store_u32(rdram, fonts::kKind[4].pool_table + 4 * slot, 0x80800000u + slot * 0x800);
        }
        store_u32(rdram, fonts::kKind[4].pool_size_word, 14);
        store_u32(rdram, display_list_words::kMainListHead, zrv::test::kMainList);
        store_u32(rdram, frame_pool::kDlBlockTop, zrv::test::kBlockTop);
        body(rdram, ctx);
    }, zrv::test::format_engine_entries());
}

// Runs one game function with the arguments in order and returns its v0. For a function without a
// result the returned value means nothing, and the callers here ignore it.
uint32_t call(uint8_t* rdram, recomp::CpuContext* ctx, recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args = {}) {
    Call c = zrv::test::game_call(rdram, ctx);
    for (uint32_t a : args) c.arg(a);
    return c.run(fn).v0();
}

// The word at offset 8 of a message queue is its count of waiting messages. Nothing takes requests
// out, so the number is the total sent since the case began. The queue holds eight; the song test
// sends only a handful.
int32_t requests(const uint8_t* rdram) { return load_s32(rdram, sound_layout::kLoaderRequestQueue + 8); }
int32_t volume(const uint8_t* rdram) { return load_s32(rdram, kMusicVolume); }
// The loader's answer that the requested song is ready.
void song_ready(uint8_t* rdram, recomp::CpuContext* ctx) { os_send(rdram, ctx, sound_layout::kLoaderReplyQueue, 0, 0); }
// Setting 0 turns the music off; the song test uses 5 as its setting with music on, which gives
// volume 35.
void set_music_setting(uint8_t* rdram, int32_t s) { store_s32(rdram, game_options::kAddress + game_options::kMusicSetting, s); }

// Calls of the update until `done` holds (at most `limit`), counting them.
int calls_until(uint8_t* rdram, recomp::CpuContext* ctx, const std::function<bool()>& done, int limit = 5000) {
    // The condition is tested before each call, so a condition that already holds gives 0, and
    // otherwise the result includes the call that made it true. A result equal to the limit can
    // mean that the condition never came true, which is why the exact counts are compared.
    int n = 0;
    while (!done() && n < limit) {
        call(rdram, ctx, race_music_update);
        n++;
    }
    return n;
}

TEST(RaceMusic, RequestsFadeLoadAndHandOverToTheFrontEndSongs) {
    run_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        // The mode alone does not make the update run in a single race; the menu state set next
        // does. The end of this test clears that state and finds the timer standing still.
        store_s32(rdram, kCurrentGameMode, game_mode::kSingleRace);
        store_s32(rdram, rg::kMenuState, 3);  // a results page is open
        set_music_setting(rdram, 5);
        store_s32(rdram, kMusicVolume, 64);
        call(rdram, ctx, race_music_request_song, {12});
        std::vector<int32_t> volumes;
        // Nine calls are one short of the request, so the loop sees the whole fade. The volume
        // halves from 64 to 4, and the fifth call gives 0 where another halving would leave 2.
        for (int i = 0; i < 9; i++) {
            call(rdram, ctx, race_music_update);
            volumes.push_back(volume(rdram));
        }
        EXPECT_EQ(volumes, (std::vector<int32_t>{32, 16, 8, 4, 0, 0, 0, 0, 0}));
        // The loader must not be asked while the old song is still fading, so the queue is empty
        // after nine calls even though the volume reached 0 at the fifth.
        EXPECT_EQ(requests(rdram), 0);
        call(rdram, ctx, race_music_update);
        EXPECT_EQ(requests(rdram), 1) << "the tenth call asks for the song";
        EXPECT_EQ(load_s32(rdram, sound_layout::kCurrentSong), 12);
        EXPECT_EQ(load_u8(rdram, race_song::kLoading), 1);

        // A second request during the fade restarts its count; the volume halves on from where it is.
        store_s32(rdram, kMusicVolume, 60);
        // No reply was posted for song 12, so the loading state is ended by hand. The next request
        // then starts from a fade and not from a load still in progress.
        store_u8(rdram, race_song::kLoading, 0);
        call(rdram, ctx, race_music_request_song, {13});
        call(rdram, ctx, race_music_update);
        call(rdram, ctx, race_music_update);
        // Two updates have already brought 60 down to 30 and 15. This request replaces song 13
        // before it was ever sent to the loader, and the next halving starts from 15, giving 7.
        call(rdram, ctx, race_music_request_song, {14});
        volumes.clear();
        for (int i = 0; i < 4; i++) {
            call(rdram, ctx, race_music_update);
            volumes.push_back(volume(rdram));
        }
        EXPECT_EQ(volumes, (std::vector<int32_t>{7, 3, 1, 0}));
        // Four calls were made since the second request, and six more make the ten that a request
        // takes. Had the count not restarted, the song would have been asked for two calls
        // earlier.
        EXPECT_EQ(calls_until(rdram, ctx, [&] { return requests(rdram) == 2; }), 6);
        EXPECT_EQ(load_s32(rdram, sound_layout::kCurrentSong), 14);

        // Loading ends when the driver reports the song started: the volume of the setting.
        call(rdram, ctx, race_music_update);
        // Without a reply the update keeps waiting, however often it is called; the flag falls
        // only after the message posted next.
        EXPECT_EQ(load_u8(rdram, race_song::kLoading), 1);
        song_ready(rdram, ctx);
        call(rdram, ctx, race_music_update);
        EXPECT_EQ(load_u8(rdram, race_song::kLoading), 0);
        EXPECT_EQ(volume(rdram), 35);

        // Music off: song 11 still plays, at volume 35; song 12 mutes and loads nothing.
        set_music_setting(rdram, 0);
        // Puts the byte in its muted state first, so that the 4 read below can only come from the
        // update unmuting for song 11.
        store_u8(rdram, kSlotCountByte, 8);
        call(rdram, ctx, race_music_request_song, {11});
        // The waiting flag is set from the request until the fade is over, so its fall marks the
        // moment when the update either asks the loader or, with the music off, mutes.
        calls_until(rdram, ctx, [&] { return load_u8(rdram, race_song::kWaiting) == 0; });
        EXPECT_EQ(requests(rdram), 3);
        EXPECT_EQ(load_u8(rdram, kSlotCountByte), 4) << "unmuted for it";
        song_ready(rdram, ctx);
        call(rdram, ctx, race_music_update);
        EXPECT_EQ(volume(rdram), 35);
        call(rdram, ctx, race_music_request_song, {12});
        calls_until(rdram, ctx, [&] { return load_u8(rdram, race_song::kWaiting) == 0; });
        // The count stays at 3 because song 12 was dropped at the end of its fade. Nothing is
        // loading either, so no reply has to be posted for it.
        EXPECT_EQ(requests(rdram), 3);
        EXPECT_EQ(load_u8(rdram, kSlotCountByte), 8) << "muted";
        EXPECT_EQ(load_u8(rdram, race_song::kLoading), 0);

        // Results songs end after their length and the front end's songs take turns.
        for (uint32_t i = 0; i < 5; i++) store_s32(rdram, front_end_words::kRaceSongList + 4 * i, 21 + static_cast<int32_t>(i));
        // Starts at the last of the five list entries, so the first song taken also proves that
        // the index wraps: entry 4 is song 25, and entry 0 with song 21 comes next.
        store_s32(rdram, front_end_state::kMenuMusicTrack, 4);
        // Lengths are counted in calls of the update, including the one that requests the next
        // song.
        const std::pair<int32_t, int> lengths[] = {{12, 932}, {13, 1021}, {14, 991}, {18, 71}};
        for (const auto& [song, length] : lengths) {
            // The song is placed directly in the player's words, without a request, so the count
            // measures only the playing time and no fade or load.
            store_s32(rdram, race_song::kSong, song);
            store_s32(rdram, race_song::kSongTimer, 0);
            // Also drops the request that the previous round ended with. That request never gets
            // its ten calls, so these rounds send nothing to the loader.
            store_u8(rdram, race_song::kWaiting, 0);
            EXPECT_EQ(calls_until(rdram, ctx, [&] { return load_u8(rdram, race_song::kWaiting) != 0; }), length) << song;
        }
        EXPECT_EQ(load_s32(rdram, race_song::kSong), 23) << "entries 4, 0, 1, 2 were requested";
        EXPECT_EQ(load_s32(rdram, front_end_state::kMenuMusicTrack), 3);

        // At 60 frames per second every other call is skipped: twice the frames for the same length.
        zrv::shell::fps60_active = 1;
        // Puts the gate in a known phase, so that the first call below counts and the second is
        // skipped. Otherwise the total could be off by one.
        zrv::audio::audio_gate_reset();
        store_u8(rdram, race_song::kWaiting, 0);
        store_s32(rdram, race_song::kSong, 18);
        store_s32(rdram, race_song::kSongTimer, 0);
        int frames = 0;
        while (load_u8(rdram, race_song::kWaiting) == 0 && frames < 1000) {
            // The gate tells frames apart by this counter, which the host would advance. Here
            // nothing else moves it, so each call gets its own frame number.
            zrv::shell::vi_counter.store(static_cast<uint64_t>(1000 + frames));
            call(rdram, ctx, race_music_update);
            frames++;
        }
        // With calls 1, 3, 5 and so on counting, the 71st counted call is call 141, hence one less
        // than twice the length.
        EXPECT_EQ(frames, 2 * 71 - 1);
        zrv::shell::fps60_active = 0;

        // Outside result pages and the special modes nothing moves.
        store_s32(rdram, rg::kMenuState, 0);
        store_s32(rdram, race_song::kSongTimer, 0);
        store_u8(rdram, race_song::kWaiting, 0);
        call(rdram, ctx, race_music_update);
        // The menu state is 0 and the mode is an ordinary single race, so even a song that is
        // marked as playing does not age.
        EXPECT_EQ(load_s32(rdram, race_song::kSongTimer), 0);

        // The replay: the same race again, played back, with the next front-end song.
        song_ready(rdram, ctx);
        call(rdram, ctx, race_replay_state);
        EXPECT_EQ(load_s32(rdram, rs::kCurrent + rs::kReplay), 1);
        // The 60-frame round above took entry 4 - 1 = 3, song 24, so the replay gets entry 4, song
        // 25, and the index wraps to 0. The song is current after this one call, without the
        // ten-call fade.
        EXPECT_EQ(load_s32(rdram, sound_layout::kCurrentSong), 25);
        EXPECT_EQ(load_s32(rdram, front_end_state::kMenuMusicTrack), 0);
        EXPECT_EQ(load_u32(rdram, kGameStateFn), race_menu::kRaceSetupState);
    });
}

TEST(RaceInfoPages, PagesShowAndHideWhileDimmedAndTheRunEndsAfterItsLast) {
    run_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        store_s32(rdram, kCurrentGameMode, game_mode::kFixedRun);
        // The picture counts as dimmed at this level. Page text and page timer depend on it, as
        // the check with level 0 further down shows.
        store_s32(rdram, rg::kScreenFlashLevel, 2);
        call(rdram, ctx, racemenu_create_widgets);
        // Page 1 has been loaded, and the word already names the page to load next. The text check
        // that follows, with "P1L3", confirms which one is in memory.
        EXPECT_EQ(load_s32(rdram, ip::kTextPage), 2);
        EXPECT_EQ(zrv::test::peek_string(rdram, ip::line(3)), "P1L3");
        // In line order these are the styles for a leading semicolon, percent sign and dollar
        // sign, and then for a plain line.
        const uint8_t styles[4] = {1, 2, 3, 0};
        for (uint32_t u = 0; u < 4; u++) EXPECT_EQ(load_u8(rdram, ip::kLineStyles + u), styles[u]) << u;
        // Headings and % lines highlighted, $ and plain lines normal.
        const uint32_t colours[4] = {0xFF9C19u, 0xFF9C19u, 0xC8C8C8u, 0xC8C8C8u};
        for (uint32_t u = 0; u < 4; u++) {
            const uint32_t c = rr::panel_a(u) + panel::kSprite + sprite::kColor;
            // Builds one number from the red, green and blue bytes, which lie in that order, and
            // leaves the fourth byte of the colour out of the comparison.
            EXPECT_EQ(static_cast<uint32_t>(load_u8(rdram, c)) << 16 | load_u8(rdram, c + 1) << 8 | load_u8(rdram, c + 2), colours[u]) << u;
        }
        const auto visible = [&] { return load_u8(rdram, rr::kInfoVisible); };
        EXPECT_EQ(calls_until(rdram, ctx, [&] { return visible() == 0; }), 241);
        // A page takes 241 calls shown and 121 hidden, 362 in all. The next page's text is in
        // place when the flag rises again.
        EXPECT_EQ(calls_until(rdram, ctx, [&] { return visible() == 1; }), 121);
        EXPECT_EQ(zrv::test::peek_string(rdram, ip::line(3)), "P2L3");

        // Neither the text nor its timer moves while the picture is not dimmed.
        store_s32(rdram, rg::kScreenFlashLevel, 0);
        const int32_t timer = load_s32(rdram, rr::kPageTimer);
        // 300 calls are more than the 241 a page stays up, so a timer that still ran would have
        // hidden the page.
        for (int i = 0; i < 300; i++) call(rdram, ctx, race_music_update);
        EXPECT_EQ(load_s32(rdram, rr::kPageTimer), timer);
        EXPECT_EQ(visible(), 1);
        store_s32(rdram, rg::kScreenFlashLevel, 2);

        // At 60 frames per second a page shows twice as many frames.
        zrv::shell::fps60_active = 1;
        zrv::audio::audio_gate_reset();
        // Starts the showing of page 2 from zero, so the loop measures a full period whatever the
        // calls before it added.
        store_s32(rdram, rr::kPageTimer, 0);
        int frames = 0;
        while (visible() == 1 && frames < 1000) {
            zrv::shell::vi_counter.store(static_cast<uint64_t>(5000 + frames));
            call(rdram, ctx, race_music_update);
            frames++;
        }
        // Every other call counts, beginning with the first, so the 241st counted call is call
        // 481.
        EXPECT_EQ(frames, 2 * 241 - 1);
        zrv::shell::fps60_active = 0;

        // Pages 3-7, then the run leaves with the exit fade.
        EXPECT_EQ(calls_until(rdram, ctx, [&] { return load_s32(rdram, rg::kFadeActive) != 0; }, 5000), 121 + 5 * 362);
        // Page 2 had just been hidden, so the run needed its 121 hidden calls and then 362 for
        // each of pages 3 to 7: 121 + 1810 = 1931. The text of page 7 stays in memory because no
        // further page is loaded.
        EXPECT_EQ(zrv::test::peek_string(rdram, ip::line(3)), "P7L3");
        EXPECT_EQ(visible(), 0);
    });
}

TEST(RaceInfoPages, TheCoursePreviewShowsTheTopSpeedRecordScaled) {
    run_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        // Addresses of the format string and the scale factor that the preview uses for the speed
        // record. The test fills both itself, so the expected text depends on nothing else.
        constexpr uint32_t kTopSpeedFormat = 0x8009D93C, kTopSpeedFactor = 0x8009DCF8;
        zrv::test::seed_career_tables(rdram);
        zrv::test::seed_format_data(rdram);
        store_s32(rdram, frontend_words::kSeriesSetSelector, 1);
        call(rdram, ctx, career_init, {kCareerState});
        // The record values and holders are kind-5 panels of slots 0-5.
        for (uint32_t slot = 0; slot < 6; slot++) store_u32(rdram, fonts::kKind[5].pool_table + 4 * slot, 0x80840000u + slot * 0x800);
        // The slot table and its size must be set before the widgets are created, since run_case
        // prepares only the kind-4 slots.
        store_u32(rdram, fonts::kKind[5].pool_size_word, 6);
        store_s32(rdram, kCurrentGameMode, game_mode::kCoursePreview);
        zrv::test::poke_string(rdram, kTopSpeedFormat, "%.0f");
        recomp::store_f32(rdram, kTopSpeedFactor, 1000.0f);
        const uint32_t series = call(rdram, ctx, career_get_current_series, {kCareerState});
        const uint32_t course = call(rdram, ctx, career_series_get_current_course, {series});
        // Must come before the widgets are created, because the text is made there. The scaled
        // record has six characters; an unscaled 231 would have only three.
        call(rdram, ctx, course_set_top_record, {course, 231});
        call(rdram, ctx, racemenu_create_widgets);
        // The record is a float: 231 x 1000 prints as "231000".
        EXPECT_EQ(load_s32(rdram, rr::panel_a(8) + panel::kCount), 6);
    });
}

TEST(CareerRaceDone, TheLastRaceOfASeriesLeadsToASpecialRunOrTheFrontEnd) {
    run_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::seed_career_tables(rdram);
        zrv::test::seed_format_data(rdram);
        store_s32(rdram, frontend_words::kSeriesSetSelector, 1);
        call(rdram, ctx, career_init, {kCareerState});
        // The first four members set up the race that has just ended, and the rest are the values
        // expected afterwards. A kind and page of 7 mean that no page was loaded, since 7 is what
        // the loop writes beforehand.
        struct Case {
            int32_t series_index;  // in the first set; series 19 is index 9 of the second
            bool second_set, last, won;
            int32_t points;
            int32_t screen, mode, kind, page;
            uint8_t preset;
            uint32_t state;
        };
        const uint32_t kSetup = race_menu::kRaceSetupState, kFront = race_menu::kFrontEndEntry;
        // The rows cover the branches: a won last race of series 9 in either set leads to a
        // special run, where the points choose the kind in the second set. Other last races go to
        // the front end, and a race before the last goes to the next course preview.
        const Case cases[] = {
            {9, false, true, true, 0, 43, game_mode::kSpecialRun, 0, 1, 1, kSetup},
            {3, false, true, true, 0, 24, game_mode::kSingleRace, 7, 7, 0, kFront},
            {9, false, true, false, 0, 24, game_mode::kSingleRace, 7, 7, 0, kFront},
            {9, true, true, true, 99999999, 43, game_mode::kSpecialRun2, 9, 10, 0, kSetup},
            {9, true, true, true, 0, 43, game_mode::kSpecialRun, 8, 9, 1, kSetup},
            {2, false, false, true, 0, 23, game_mode::kCoursePreview, 7, 7, 0, kSetup},
        };
        for (const Case& c : cases) {
            // Written for every case because the state itself may change it: after the first case
            // it has switched to the second set.
            store_s32(rdram, frontend_words::kSeriesSetSelector, c.second_set ? 0 : 1);
            call(rdram, ctx, career_set_current_series_index, {kCareerState, static_cast<uint32_t>(c.series_index)});
            const uint32_t series = call(rdram, ctx, career_get_current_series, {kCareerState});
            const int32_t races = load_s32(rdram, series + career_series::kRaceCount);
            // Race numbers start at 0, so the last race is the count less one.
            store_s32(rdram, series + career_series::kCurrentRace, c.last ? races - 1 : 0);
            store_s32(rdram, kCareerState + career::kStandings, 0);  // the player leads the series
            call(rdram, ctx, career_set_points, {kCareerState, static_cast<uint32_t>(c.points)});
            // The position within the race also starts at 0. It is separate from the series
            // standings, which the player leads in all cases, so the won flag alone tells cases
            // one and three apart.
            store_s32(rdram, race_results::entry(0) + race_results::kPosition, c.won ? 0 : 1);
            store_s32(rdram, rs::kCurrent + rs::kGameMode, game_mode::kSingleRace);
            // 77 is a marker: finding it in the next set-up proves that the current one was copied
            // there.
            store_s32(rdram, rs::player_word(rs::kCurrent, 0), 77);
            store_s32(rdram, ip::kTextKind, 7);
            store_s32(rdram, ip::kTextPage, 7);
            store_u8(rdram, ip::kPreset, 0);
            // The career is shared by all cases and the count grows from one to the next, so only
            // the difference is checked.
            const int32_t series_done = load_s32(rdram, kCareerState + career_profile::kSeriesCount);
            call(rdram, ctx, career_race_done_state);
            const std::string what = std::to_string(c.series_index) + (c.second_set ? " second set" : "") + (c.last ? " last" : "") +
                                     (c.won ? " won" : "");
            EXPECT_EQ(load_s32(rdram, rs::player_word(rs::kNext, 0)), 77) << what;
            EXPECT_EQ(load_s32(rdram, frontend_words::kCurrentScreenId), c.screen) << what;
            EXPECT_EQ(load_s32(rdram, rs::kCurrent + rs::kGameMode), c.mode) << what;
            EXPECT_EQ(load_s32(rdram, ip::kTextKind), c.kind) << what;
            EXPECT_EQ(load_s32(rdram, ip::kTextPage), c.page) << what;
            EXPECT_EQ(load_u8(rdram, ip::kPreset), c.preset) << what;
            EXPECT_EQ(load_u32(rdram, kGameStateFn), c.state) << what;
            // The series's end is booked in every branch of a last race.
            EXPECT_EQ(load_s32(rdram, kCareerState + career_profile::kSeriesCount), series_done + (c.last ? 1 : 0)) << what;
            // Only cases that loaded a page get here. The page word is one ahead of the text: kind
            // 8 expects page word 9 and the text "P8L4".
            if (c.kind != 7) {
                EXPECT_EQ(load_u8(rdram, rr::kInfoVisible), 1) << what;
                EXPECT_EQ(zrv::test::peek_string(rdram, ip::line(4)), "P" + std::to_string(c.page - 1) + "L4") << what;
            }
            if (c.screen == 43 && c.kind == 0) {
                // Series 9 won: the second set opens.
                EXPECT_EQ(load_s32(rdram, frontend_words::kSeriesSetSelector), 0);
                // The first set holds indices 0 to 9, so index 10 from its start is the first
                // series of the second set.
                const uint32_t tenth = kCareerState + career::kFirstSetSeries + career_series::kBytes * 10;
                EXPECT_EQ(call(rdram, ctx, career_series_is_unlocked, {tenth}), 1u);
                // The run's race set-up keeps the page loaded here.
                store_s32(rdram, rg::kScreenFlashLevel, 0);
                call(rdram, ctx, racemenu_create_widgets);
                // The preset flag is used up by this one call. Without it the widgets would have
                // loaded a page of their own and moved the page word on from 1.
                EXPECT_EQ(load_u8(rdram, ip::kPreset), 0);
                EXPECT_EQ(load_s32(rdram, ip::kTextPage), 1);
                EXPECT_EQ(load_u8(rdram, rr::kInfoVisible), 1);
            }
            if (c.mode == game_mode::kCoursePreview) {
                EXPECT_EQ(load_s32(rdram, series + career_series::kCurrentRace), 1) << "career_finish_race moved the series on";
            }
        }
    });
}

}  // namespace race_music_cases
