// The menu shell on a game thread (in a child process): the set-up on entry, which loads its pictures
// from a cartridge image, the music bookkeeping of the tick and the transitions, which talks to the
// sound loader's queues, and the career message screen, which reads its texts from the cartridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/career/career_layout.h"
#include "game/career/career_state_accessors.h"
#include "game/career/game_tables.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/picture_box.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/random.h"
#include "game/render/display_list_words.h"
#include "game/sound/sound_layout.h"
#include "runtime/src/rom.h"
#include "tests/frontend/shell_fixture.h"
#include "tests/frontend/showroom_path_fixture.h"
#include "tests/game/kernel_game_thread.h"
#include "tests/kit/child_process.h"
#include "tests/kit/compressed_resource.h"
#include "tests/kit/synthetic_rom.h"

using namespace zrv::game;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;
using zrv::test::ctx_field;
using zrv::test::kShellContext;
using zrv::test::set_ctx_field;

namespace fc = front_end_context;

namespace {

// Backing store for both loader queues. Each holds eight messages and the reply queue's slots
// begin 0x40 bytes in, so eight four-byte messages (0x20 bytes) of one queue never reach the
// other.
constexpr uint32_t kQueueBuffers = 0x80560000u;
constexpr uint32_t kEmptyResources = 0x9B0000;  // from here on the image holds zeros: empty resources
constexpr size_t kRomSize = 0xA60000;

using ShellBody = std::function<void(uint8_t*, recomp::CpuContext*)>;

// Runs `body` on a game thread of a child process with the loader's two queues created, the car
// preview parked on the showroom path and `rom` as the cartridge image.
void run_shell_case_on(const zrv::test::SyntheticRom& rom, const ShellBody& body) {
    // The image is turned into bytes before the child starts, and the child passes on a copy
    // because this vector is const.
    const std::vector<uint8_t> rom_bytes = rom.big_endian();
    auto r = zrv::test::run_in_child([&] {
        recomp::set_rom_contents(std::vector<uint8_t>(rom_bytes));
        uint8_t* done = zrv::test::run_game_body([&](uint8_t* rdram, recomp::CpuContext* ctx) {
            zrv::test::start_dma_relay(rdram, ctx);
            // Both queues have to exist before the body runs, since the code under test sends song
            // requests to one and looks for replies on the other.
            os_create_queue(rdram, ctx, sound_layout::kLoaderRequestQueue, kQueueBuffers, 8);
            os_create_queue(rdram, ctx, sound_layout::kLoaderReplyQueue, kQueueBuffers + 0x40, 8);
            // r29 is the MIPS stack pointer. Working 0x400 bytes below it leaves the game thread's
            // live stack frame untouched.
            zrv::test::start_showroom_preview(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u);
            body(rdram, ctx);
        });
        // A null result means that the body never ran to its end. The non-zero return value then
        // becomes the exit code that the parent checks below.
        if (done == nullptr) {
            ADD_FAILURE() << "the game thread did not finish";
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(r.timed_out);
}

// An image whose resources are all empty.
void run_shell_case(const ShellBody& body) {
    zrv::test::SyntheticRom rom(kRomSize);
    // The zeros go in first, so that a test which needs real pictures can write them over part of
    // this range.
    rom.put_bytes(kEmptyResources, std::vector<uint8_t>(kRomSize - kEmptyResources, 0));
    run_shell_case_on(rom, body);
}

// Calls one game function with up to a few word arguments and returns its v0 register. The callee
// gets a stack 0x400 bytes below the thread's own, so nested frames cannot overwrite the caller's.
uint32_t shell_call(uint8_t* rdram, recomp::CpuContext* ctx, recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args = {}) {
    Call c(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u);
    for (uint32_t a : args) c.arg(a);
    return c.run(fn).v0();
}

// The word at +8 of a message queue is the number of messages it holds. No test body takes
// requests off this queue, so once one is sent the count stays above zero.
int32_t requests_waiting(const uint8_t* rdram) { return load_s32(rdram, sound_layout::kLoaderRequestQueue + 8); }
int32_t music_volume(const uint8_t* rdram) { return load_s32(rdram, sound_layout::kMusicVolume); }

std::vector<int32_t> race_songs(const uint8_t* rdram) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < 5; i++) out.push_back(load_s32(rdram, front_end_words::kRaceSongList + 4 * i));
    return out;
}

}  // namespace

// Runs the set-up eight times on the title screen, each time with a different random seed, then
// once on another screen to show that the shuffle belongs to the title alone.
TEST(FrontEndSetup, TheTitleScreenShufflesTheRaceSongsAndLeavesTheRandomSequenceAlone) {
    run_shell_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        // zlib compares the version text handed to its inflate set-up with its own, so the text
        // has to be in memory before any resource is unpacked.
        zrv::test::poke_string(rdram, inflate_arena::kZlibVersionText, "1.1.4");
        // The heap must be initialised and reset before the stream buffer can be allocated from
        // it, and all three steps come before the assets are loaded.
        shell_call(rdram, ctx, heap_init);
        shell_call(rdram, ctx, heap_reset);
        shell_call(rdram, ctx, alloc_stream_buffer);
        store_u32(rdram, display_list_words::kTransformListBuffer, 0x80600000u);
        // Table entries are 8 bytes apart. Pictures 25 and 26 are pointed at the zeroed part of
        // the image, so loading them finds an empty resource instead of address 0.
        for (uint32_t picture : {25u, 26u}) store_u32(rdram, picture_box::kTable + 8 * picture, kEmptyResources);
        shell_call(rdram, ctx, front_end_load_assets, {kShellContext});
        for (uint32_t n = 0; n < 9; n++) EXPECT_NE(load_u32(rdram, kShellContext + fc::sprite_at(n)), 0u) << n;
        EXPECT_NE(load_u32(rdram, kShellContext + fc::kPaletteS7), 0u);
        EXPECT_NE(load_u32(rdram, kShellContext + fc::kPaletteS8), 0u);

        int shuffled = 0;
        for (int round = 0; round < 8; round++) {
            // Five different songs in ascending order: sorting the shuffled list must give back
            // exactly this one, which shows that no song was lost or doubled.
            const std::vector<int32_t> songs = {11, 12, 13, 14, 15};
            for (uint32_t i = 0; i < 5; i++) store_s32(rdram, front_end_words::kRaceSongList + 4 * i, songs[i]);
            // Seeds run from 12345 to 12352. The same value must be there after the set-up, so the
            // shuffle may draw random numbers but has to put the state back.
            store_u32(rdram, kRandomState, 12345u + static_cast<uint32_t>(round));
            store_s32(rdram, frontend_words::kCurrentScreenId, 44);
            zrv::test::poke_string(rdram, kShellContext + fc::kName, "NAME");
            // Song 7 and the name above are leftovers that the set-up has to clear. After the loop
            // they must read -1 and the empty string.
            set_ctx_field(rdram, fc::kSongPlaying, 7);
            shell_call(rdram, ctx, front_end_setup, {kShellContext});
            EXPECT_EQ(ctx_field(rdram, fc::kKind), kTransitionTitle);
            EXPECT_EQ(load_u32(rdram, kRandomState), 12345u + static_cast<uint32_t>(round));
            const std::vector<int32_t> now = race_songs(rdram);
            // The first slot must hold one of the last two songs of the starting list, and below,
            // the second slot must not keep its own song 12.
            EXPECT_TRUE(now[0] == 14 || now[0] == 15) << now[0];
            EXPECT_NE(now[1], 12);
            std::vector<int32_t> sorted = now;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, songs);
            // A round counts as shuffled unless song 14 came first while 13 kept the middle slot.
            // One such round among the eight seeds is enough, so a single unlucky order does not
            // fail the test.
            if (now[2] != 13 || now[0] != 14) shuffled++;
        }
        EXPECT_GT(shuffled, 0);
        EXPECT_EQ(ctx_field(rdram, fc::kScreen), 44);
        EXPECT_EQ(ctx_field(rdram, fc::kSongPlaying), -1);
        EXPECT_EQ(ctx_field(rdram, fc::kSongWanted), 8);
        EXPECT_EQ(zrv::test::peek_string(rdram, kShellContext + fc::kName), "");
        EXPECT_EQ(load_s32(rdram, kShellContext + fc::sprite_at(4) + sprite::kWidth), 224);
        EXPECT_EQ(load_u8(rdram, kShellContext + fc::sprite_at(1) + sprite::kFullRes), 1);
        EXPECT_EQ(load_u32(rdram, kShellContext + fc::sprite_at(7) + sprite::kPalette), load_u32(rdram, kShellContext + fc::kPaletteS7));

        // Any other screen: kind 6 and the songs as they were.
        store_s32(rdram, frontend_words::kCurrentScreenId, 3);
        // Taken after the eight rounds, so the list is compared with its last shuffled order and
        // not with 11 to 15.
        const std::vector<int32_t> before = race_songs(rdram);
        shell_call(rdram, ctx, front_end_setup, {kShellContext});
        EXPECT_EQ(ctx_field(rdram, fc::kKind), kTransitionEnter);
        EXPECT_EQ(ctx_field(rdram, fc::kScreen), 3);
        EXPECT_EQ(race_songs(rdram), before);
    });
}

// Follows the timer of song 15 from 700 until the fade is over and the next song has been
// requested.
TEST(FrontEndTick, Song15OnScreen24FadesOutAndGivesWayToTheSeriesSong) {
    run_shell_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        store_s32(rdram, frontend_words::kCurrentScreenId, 24);
        store_s32(rdram, frontend_words::kSeriesSetSelector, 1);
        store_s32(rdram, menu_controller::kAddress + menu_controller::kSlideState, kSlideStill);  // the rows at rest
        set_ctx_field(rdram, fc::kSongPlaying, 15);
        set_ctx_field(rdram, fc::kSongTimer, 700);
        // The toggle starts at 0, so the timer counts on even ticks only: tick 0 gives 701 and
        // tick 50 gives 726. The remaining ticks up to 59 show that it then stands still.
        store_s32(rdram, front_end_words::kTickToggle, 0);
        for (uint32_t box : {fc::kBox1, fc::kBox2}) set_ctx_field(rdram, box + picture_box::kFadeState, picture_box::kIdle);
        store_s32(rdram, sound_layout::kMusicVolume, 4096);
        std::vector<int32_t> volumes;  // after each count of the timer from 714 on
        int32_t timer = 700;
        for (int tick = 0; tick < 60; tick++) {
            shell_call(rdram, ctx, front_end_tick, {kShellContext});
            // The volume is sampled only when the timer has moved, so each entry in the list
            // stands for one count and not for one tick.
            if (ctx_field(rdram, fc::kSongTimer) != timer) {
                timer = ctx_field(rdram, fc::kSongTimer);
                EXPECT_EQ(tick % 2, 0) << "a count on a fast tick";
                if (timer >= 714) volumes.push_back(music_volume(rdram));
            }
        }
        // The thirteen values belong to counts 714 to 726. The volume holds at 4096 for 714 and
        // 715, halves from 716 (2048) to 725 (4), and drops straight to 0 at 726.
        EXPECT_EQ(volumes, (std::vector<int32_t>{4096, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 0}));
        EXPECT_EQ(ctx_field(rdram, fc::kSongTimer), 726);  // the pending song stops the timer
        EXPECT_EQ(load_u8(rdram, kShellContext + fc::kMusicPending), 1);
        // Song 9 is already recorded as playing while the pending flag is still set: the request
        // waits in the queue and no reply has come.
        EXPECT_EQ(ctx_field(rdram, fc::kSongPlaying), 9);
        EXPECT_EQ(ctx_field(rdram, fc::kSongWanted), 9);
        EXPECT_EQ(load_s32(rdram, sound_layout::kCurrentSong), 9);
        EXPECT_EQ(requests_waiting(rdram), 1);
    });
}

// Song 9 is playing and song 8 is wanted, so the screen change has to fade out, request the new
// song, and bring the volume back only after a reply.
TEST(ScreenTransitions, ASongChangeFadesTheMusicOutAndBackWhenTheSongHasStarted) {
    run_shell_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        store_s32(rdram, game_options::kAddress + game_options::kMusicSetting, 5);
        store_s32(rdram, frontend_words::kCurrentScreenId, 0);
        set_ctx_field(rdram, fc::kHistoryTop, 1);
        // The top history entry names the same screen 3 as the context, while the current screen
        // id above is still 0.
        set_ctx_field(rdram, fc::history_at(1), 3);
        set_ctx_field(rdram, fc::kScreen, 3);
        set_ctx_field(rdram, fc::kSongPlaying, 9);
        set_ctx_field(rdram, fc::kSongWanted, 8);
        set_ctx_field(rdram, fc::kKind, kTransitionChange);
        store_s32(rdram, sound_layout::kMusicVolume, 64);
        std::vector<int32_t> volumes;
        std::vector<int32_t> requested;  // steps after which a request waited
        for (int step = 0; step < 22; step++) {
            shell_call(rdram, ctx, transition_step, {kShellContext});
            volumes.push_back(music_volume(rdram));
            // A request stays in the queue once sent, so an earlier send would add every later
            // step to this list. A list of just 21 therefore means it was sent on the last step.
            if (requests_waiting(rdram) != 0) requested.push_back(step);
        }
        EXPECT_EQ(ctx_field(rdram, fc::kKind), kTransitionNone);
        // Steps 0 to 12 keep the volume at 64, steps 13 to 15 halve it to 32, 16 and 8, and from
        // step 16 it is 0. The music is thus silent for five steps before the request goes out at
        // step 21.
        const std::vector<int32_t> expected = {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 32, 16, 8, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(volumes, expected);
        EXPECT_EQ(requested, std::vector<int32_t>{21});
        EXPECT_EQ(load_s32(rdram, sound_layout::kCurrentSong), 8);
        EXPECT_EQ(ctx_field(rdram, fc::kSongPlaying), 8);
        EXPECT_EQ(load_u8(rdram, kShellContext + fc::kMusicPending), 1);

        // The volume stays down until the loader answers and the song starts.
        for (uint32_t box : {fc::kBox1, fc::kBox2}) set_ctx_field(rdram, box + picture_box::kFadeState, picture_box::kIdle);
        store_s32(rdram, front_end_words::kTickToggle, 0);
        // Six ticks cover both states of the toggle several times, so neither kind of tick may
        // raise the volume without a reply.
        for (int tick = 0; tick < 6; tick++) shell_call(rdram, ctx, front_end_tick, {kShellContext});
        EXPECT_EQ(music_volume(rdram), 0);
        EXPECT_EQ(load_u8(rdram, kShellContext + fc::kMusicPending), 1);
        // Plays the loader's part by posting a reply. The non-blocking send cannot stall the test
        // thread, and the very next tick must pick the message up.
        os_send(rdram, ctx, sound_layout::kLoaderReplyQueue, 0, kNoBlock);
        shell_call(rdram, ctx, front_end_tick, {kShellContext});
        // The volume does not return to the 64 it had before the fade but comes up at 35, with the
        // music setting at 5.
        EXPECT_EQ(music_volume(rdram), 35);
        EXPECT_EQ(load_u8(rdram, kShellContext + fc::kMusicPending), 0);
        EXPECT_EQ(load_u32(rdram, sound_layout::kMusicPlaying), 1u);
    });
}

// Builds three messages for one team and runs the message transition once for each, then repeats
// it with team numbers outside the table and finally compares two draws.
TEST(CareerMessages, EachBuildShowsTheNextMessageWithItsKindsPicture) {
    // Team 2's three message records (kinds 5, 6 and 7) and their texts, and three pictures.
    constexpr uint32_t kArea = 0xA37E0, kTexts = 0x1000;
    zrv::test::SyntheticRom rom(kRomSize);
    rom.put_bytes(kEmptyResources, std::vector<uint8_t>(kRomSize - kEmptyResources, 0));
    for (uint32_t k : {5u, 6u, 7u}) {
        for (uint32_t line = 0; line < 5; line++) {
            const uint32_t text = kTexts + 40 * (5 * k + line);
            // A team takes 160 bytes, eight kinds of 20 bytes, and a kind takes five text offsets.
            // Kind 7 of team 2 ends at 2 * 160 + 7 * 20 + 20 = 480, exactly at the end of that
            // team's block.
            rom.put_u32(kArea + 2 * 160 + k * 20 + 4 * line, text);
            const std::string s = "M" + std::to_string(k) + std::to_string(line);
            rom.put_bytes(kArea + text, std::vector<uint8_t>(s.begin(), s.end() + 1));
        }
    }
    constexpr uint32_t kPictures[3] = {0x9C0000, 0x9C0100, 0x9C0200};
    for (uint32_t i = 0; i < 3; i++) {
        // Each picture unpacks to 16 equal bytes, 1, 2 or 3, so its first byte is enough to tell
        // which one was loaded. They replace zeros written above, so the order of the writes
        // matters.
        rom.put_bytes(kPictures[i], zrv::test::make_compressed_resource({std::vector<uint8_t>(16, static_cast<uint8_t>(i + 1))}, kPictures[i]).bytes);
    }
    run_shell_case_on(rom, [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::poke_string(rdram, inflate_arena::kZlibVersionText, "1.1.4");
        shell_call(rdram, ctx, heap_init);
        shell_call(rdram, ctx, heap_reset);
        shell_call(rdram, ctx, alloc_stream_buffer);
        // The arena covers 0x80600000 to 0x80620000 and so ends below the sprite buffers, the
        // lowest of which is at 0x80625000.
        shell_call(rdram, ctx, set_inflate_arena, {0x80600000u, 0x20000});
        zrv::test::install_shell_fonts(rdram);
        zrv::test::install_menu_texts(rdram);
        for (uint32_t i = 0; i < 15; i++) store_u32(rdram, game_tables::kTeamSubtitleTexts + 4 * i, zrv::test::kSeriesText);
        // Sprites 5 to 8 each get a buffer of 0x1000 bytes, spaced by the same amount so that they
        // cannot overlap.
        for (uint32_t n : {5u, 6u, 7u, 8u}) {
            store_u32(rdram, kShellContext + fc::sprite_at(n), 0x80620000u + 0x1000 * n);
            store_u32(rdram, kShellContext + fc::sprite_at(n) + sprite::kCapacity, 0x1000);
        }
        for (uint32_t w = 0; w < 3; w++) store_u32(rdram, 0x800958ACu + 2 * 16 + 4 * w, kEmptyResources);
        // Team 2's entry in a table of three words (12 bytes) per team. The table above has 16
        // bytes per team and gets empty resources here, so only this one supplies recognisable
        // pictures.
        for (uint32_t w = 0; w < 3; w++) store_u32(rdram, 0x800957F8u + 2 * 12 + 4 * w, kPictures[w]);
        const uint32_t c = kCareerState;
        store_s32(rdram, c + career::kMessageCount, 3);
        store_s32(rdram, c + career::kMessageCursor, 0);
        // A message record is 8 bytes, the team first and then the kind: team 2 with kinds 5, 6
        // and 7.
        for (int32_t i = 0; i < 3; i++) {
            store_s32(rdram, c + career::kMessages + 8 * static_cast<uint32_t>(i), 2);
            store_s32(rdram, c + career::kMessages + 8 * static_cast<uint32_t>(i) + 4, 5 + i);
        }
        store_s32(rdram, frontend_words::kCurrentScreenId, 43);
        store_s32(rdram, frontend_words::kSeriesSetSelector, 1);
        const uint8_t expected_picture[3] = {3, 2, 1};  // kind 5 word +8, kind 6 word +4, kind 7 word +0
        for (int32_t m = 0; m < 3; m++) {
            // Screen and kind are set again for each message because a finished transition leaves
            // the kind at none. The message cursor is left alone, so each pass has to move on to
            // the next record by itself.
            set_ctx_field(rdram, fc::kScreen, 43);
            set_ctx_field(rdram, fc::kKind, kTransitionMessage);
            for (int step = 0; step < 16; step++) shell_call(rdram, ctx, transition_step, {kShellContext});
            EXPECT_EQ(ctx_field(rdram, fc::kKind), kTransitionNone);
            // The shown lines are 40 bytes apart. Checking the first and the fifth covers both
            // ends of the block, for example "M50" and "M54" for the first message.
            EXPECT_EQ(zrv::test::peek_string(rdram, 0x800DF830u), "M" + std::to_string(5 + m) + "0") << m;
            EXPECT_EQ(zrv::test::peek_string(rdram, 0x800DF830u + 4 * 40), "M" + std::to_string(5 + m) + "4") << m;
            EXPECT_EQ(load_u8(rdram, 0x80620000u + 0x1000 * 7), expected_picture[m]) << m;
            // The count still pending falls from 2 to 1 to 0 as the three messages are shown.
            EXPECT_EQ(shell_call(rdram, ctx, career_pending_message_count, {kCareerState}), static_cast<uint32_t>(m < 2 ? 2 - m : 0)) << m;
        }
        EXPECT_EQ(ctx_field(rdram, fc::kSongWanted), 9);
        EXPECT_EQ(ctx_field(rdram, fc::kBox1 + picture_box::kNext), 46);
        EXPECT_EQ(ctx_field(rdram, fc::kBox2 + picture_box::kNext), 27);

        // A team index outside the fifteen (a damaged career) shows team 0, whose kind-7 picture is the
        // third one here; the team tables are read only within their entries.
        for (uint32_t w = 0; w < 3; w++) store_u32(rdram, 0x800958ACu + 4 * w, kEmptyResources);
        // The pictures are in reverse order compared with team 2, so word +0 leads to the byte 3.
        // Team 2's own kind-7 picture would give 1, which tells the two teams apart.
        for (uint32_t w = 0; w < 3; w++) store_u32(rdram, 0x800957F8u + 4 * w, kPictures[2 - w]);
        // Fifteen entries of 12 bytes end at 0x800958AC, where the other table starts, so index 15
        // would read from that one and -1 from before the table. 0x40000000 * 12 wraps to 0 in 32
        // bits.
        for (int32_t team : {15, -1, 0x40000000}) {
            SCOPED_TRACE(team);
            store_s32(rdram, c + career::kMessageCount, 1);
            // Count and cursor are rewound so that the single record, rewritten for this team, is
            // taken as the next message.
            store_s32(rdram, c + career::kMessageCursor, 0);
            store_s32(rdram, c + career::kMessages, team);
            store_s32(rdram, c + career::kMessages + 4, 7);
            // Clears the byte left by the previous run. Otherwise an old 3 would pass the check
            // even if no picture was loaded.
            store_u8(rdram, 0x80620000u + 0x1000 * 7, 0);
            set_ctx_field(rdram, fc::kScreen, 43);
            set_ctx_field(rdram, fc::kKind, kTransitionMessage);
            for (int step = 0; step < 16; step++) shell_call(rdram, ctx, transition_step, {kShellContext});
            EXPECT_EQ(load_u8(rdram, 0x80620000u + 0x1000 * 7), 3);
        }

        // The message's panels and pictures are hidden while a transition runs.
        store_u32(rdram, display_list_words::kMainListHead, zrv::test::kMainList);
        store_u32(rdram, frame_pool::kDlBlockTop, zrv::test::kBlockTop);
        shell_call(rdram, ctx, screen_draw, {kShellContext});
        const uint32_t shown = load_u32(rdram, display_list_words::kMainListHead);
        set_ctx_field(rdram, fc::kKind, kTransitionMessage);
        store_u32(rdram, display_list_words::kMainListHead, zrv::test::kMainList);
        store_u32(rdram, frame_pool::kDlBlockTop, zrv::test::kBlockTop);
        shell_call(rdram, ctx, screen_draw, {kShellContext});
        // The list head moves forward as commands are written. A lower end position means that the
        // draw during the transition wrote fewer commands than the one before it.
        EXPECT_LT(load_u32(rdram, display_list_words::kMainListHead), shown);
    });
}
