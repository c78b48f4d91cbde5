#pragma once
// The race menus' test memory: the test fonts of the 2D toolkit with a pool slot per image slot, a
// video mode, the menu's sprites, scripted pad presses written into input_block, and the menu's
// sounds read back from the voice they start; the results variant adds eight cars in rank order.
#include <gtest/gtest.h>

#include <vector>

#include "game/career/career_layout.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/race_menu.h"
#include "game/career/race_menu_services.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/sprite.h"
#include "game/kernel/game_state.h"
#include "game/kernel/input_records.h"
#include "game/kernel/video_mode_words.h"
#include "game/race/race_loop.h"
#include "game/render/view_records.h"
#include "game/sound/race_sound_layout.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_services.h"
#include "tests/frontend/toolkit_fixture.h"
#include "tests/game/game_data_seeds.h"

namespace race_menu_cases {

using namespace zrv::game;
namespace pm = zrv::game::pause_menu;
namespace rr = zrv::game::results;
namespace rg = zrv::game::race_globals;
namespace rs = zrv::game::race_setup;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;

constexpr uint32_t kExtraPools = 0x80800000u;  // one buffer per kind-4 and kind-5 image slot
constexpr uint32_t kVideoMode = 0x80360000u;
constexpr uint32_t kImages = 0x80370000u;
constexpr uint32_t kSlotCount = race_sound::kState + race_sound::state::kSlotCount;  // u8: 8 muted, 4 with music

class RaceMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        zrv::test::set_game_float_mode();
        tk.install_fonts();
        for (int32_t kind : {4, 5}) {
            const FontKind& f = fonts::kKind[kind];
            for (uint32_t slot = 0; slot < 14; slot++) {
                store_u32(rdram, f.pool_table + 4 * slot, kExtraPools + (static_cast<uint32_t>(kind) * 16 + slot) * 0x800);
            }
            store_u32(rdram, f.pool_size_word, 14);
        }
        // The result pages' position labels and times: eight slots in each of kind 3's two pools.
        for (uint32_t slot = 0; slot < 8; slot++) {
            store_u32(rdram, fonts::kKind[3].pool_table + 4 * slot, kExtraPools + (3 * 16 + slot) * 0x800);
            store_u32(rdram, fonts::kKind3WidePoolTable + 4 * slot, kExtraPools + (6 * 16 + slot) * 0x800);
        }
        store_u32(rdram, fonts::kKind[3].pool_size_word, 8);
        store_u32(rdram, fonts::kKind3WidePoolSize, 8);
        zrv::test::poke_string(rdram, zrv::test::kText, "1ST");
        for (uint32_t i = 0; i < 8; i++) store_u32(rdram, rr::kPositionTexts + 4 * i, zrv::test::kText);
        store_u32(rdram, video_mode_words::kVideoModeCurrent, kVideoMode);
        store_s32(rdram, kVideoMode + video_mode_words::kWidth, 320);
        store_s32(rdram, kVideoMode + video_mode_words::kHeight, 240);
        for (uint32_t sprite : {pm::kFrameSprite, pm::kLineSprite}) {
            Call(rdram).arg(sprite).arg(8).arg(8).arg(1).run(sprite_init);
            Call(rdram).arg(sprite).arg(kImages).run(sprite_set_image);
        }
        for (uint32_t p = 0; p < 4; p++) store_u32(rdram, input_block::pad(input_block::kLive, p) + pad_record::kBlock, input_block::kLive);
        store_s32(rdram, rg::kPlayerCount, 1);
        store_s32(rdram, kCurrentGameMode, game_mode::kSingleRace);
        store_s32(rdram, pm::kOwner, pm::kClosed);
        store_s32(rdram, rg::kNextState, static_cast<int32_t>(race_menu::kFrontEndEntry));
        store_u32(rdram, kGameStateFn, 0x8004E8BCu);  // the sound's unmute restarts no song
    }

    int32_t s32(uint32_t a) const { return load_s32(rdram, a); }
    void press(uint32_t player, uint32_t bits) {
        const uint32_t rec = input_block::pad(input_block::kLive, player);
        store_u32(rdram, rec, load_u32(rdram, rec) | bits);
    }
    uint32_t input(uint32_t player) const { return load_u32(rdram, input_block::pad(input_block::kLive, player)); }
    void run(recomp::recomp_func_t* fn) { Call(rdram).run(fn); }
    void step() { run(racemenu_main); }
    void sync() { run(race_sync_paused_flag); }
    // Opens the menu as player 0 and lets the race latch it.
    void open_menu() {
        press(0, race_menu::kStart);
        step();
        sync();
    }
    void key(uint32_t player, uint32_t bits) {
        press(player, bits);
        step();
    }
    // The menu sound last started, or 0.
    uint32_t sound() {
        const uint32_t at = sound_layout::voice_pending(race_menu::kSoundVoice) + sound_layout::voice::kSample;
        const uint32_t record = load_u32(rdram, at);
        store_u32(rdram, at, 0);
        return record == 0 ? 0 : (record - sound_layout::kSampleRecords) / sound_layout::kSampleRecordBytes;
    }
    int32_t setting(uint32_t field) const { return s32(game_options::kAddress + field); }

    zrv::test::ToolkitMemory tk;
    uint8_t* rdram = tk.rdram();
};

class ResultsTest : public RaceMenuTest {
protected:
    void SetUp() override {
        RaceMenuTest::SetUp();
        store_s32(rdram, rs::kCurrent + rs::kCarsInRace, 8);
        for (uint32_t r = 0; r < 8; r++) {
            store_s32(rdram, race_results::kFinishOrder + 4 * r, static_cast<int32_t>(r));
            store_s32(rdram, race_results::entry(r) + race_results::kPosition, static_cast<int32_t>(r));
            store_f32(rdram, race_results::entry(r) + race_results::kRaceTime, 60.0f + static_cast<float>(r));
        }
        store_f32(rdram, 0x8009DCF0u, 0.25f);
        // A started career over the seeded tables, so that the pages find names, series and prizes.
        zrv::test::seed_career_tables(rdram);
        zrv::test::seed_format_data(rdram);
        store_s32(rdram, frontend_words::kSeriesSetSelector, 1);
        Call(rdram).arg(kCareerState).run(career_init);
    }
    void place_car0(int32_t rank) {
        for (int32_t r = 0, c = 1; r < 8; r++) {
            const int32_t car = r == rank ? 0 : c++;
            store_s32(rdram, race_results::kFinishOrder + 4 * static_cast<uint32_t>(r), car);
            store_s32(rdram, race_results::entry(static_cast<uint32_t>(car)) + race_results::kPosition, r);
        }
    }
    float time(uint32_t car) const { return load_f32(rdram, race_results::entry(car) + race_results::kRaceTime); }
    int32_t page() const { return s32(rg::kMenuState); }
    // One input step, with the page built as the race music update would build it.
    void page_step() {
        run(racemenu_handle_page_input);
        if (load_u8(rdram, rr::kPageChanged) != 0) {
            store_u8(rdram, rr::kPageChanged, 0);
            run(racemenu_pages);
        }
    }
    int32_t points() { return static_cast<int32_t>(Call(rdram).arg(kCareerState).run(career_get_points).v0()); }
};

}  // namespace race_menu_cases
