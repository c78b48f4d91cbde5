#pragma once
// Game memory for the menu shell: the toolkit's fonts with a pool buffer behind every slot, both
// tickers of the context initialised, and menu entries, team and series names that all point at
// texts, so that every constructor finds something to show.
#include <string>

#include "game/career/career_access.h"
#include "game/career/career_cheats.h"
#include "game/career/game_tables.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/ticker_line.h"
#include "tests/frontend/toolkit_fixture.h"

namespace zrv::test {

constexpr uint32_t kShellContext = game::front_end_context::kAddress;
constexpr uint32_t kEntryTable = 0x80098FB8u;
constexpr uint32_t kEntryTexts = 0x80220000u;  // text of menu entry e at + 8 e
constexpr uint32_t kTeamTexts = 0x80224000u;   // name of team i at + 8 i
constexpr uint32_t kSeriesText = 0x80225000u;
constexpr uint32_t kCarText = 0x80225010u;

inline std::string entry_name(int32_t e) { return "E" + std::to_string(e); }
inline std::string team_name(int32_t i) { return "T" + std::to_string(i); }

// Every pool slot of every kind shares the kind's one test buffer: panels made here are only
// measured, never compared with each other. Each pool is as large as its table holds.
inline void install_shell_fonts(uint8_t* rdram) {
    install_test_fonts(rdram);
    for (int32_t k : {0, 1, 3, 4, 5}) {
        const auto& f = game::fonts::kKind[k];
        for (int32_t slot = 0; slot < f.pool_slots; slot++) recomp::store_u32(rdram, f.pool_table + 4 * static_cast<uint32_t>(slot), test_pool_buffer(k));
        recomp::store_u32(rdram, f.pool_size_word, static_cast<uint32_t>(f.pool_slots));
    }
}

// Menu entries 0-179, teams 0-14 (team i with id i), the series names and the cars' texts.
inline void install_menu_texts(uint8_t* rdram) {
    for (int32_t e = 0; e < 180; e++) {
        const uint32_t text = kEntryTexts + 8 * static_cast<uint32_t>(e);
        poke_string(rdram, text, entry_name(e).c_str());
        recomp::store_u32(rdram, kEntryTable + 12 * static_cast<uint32_t>(e) + 8, text);
    }
    for (int32_t i = 0; i < 15; i++) {
        const uint32_t text = kTeamTexts + 8 * static_cast<uint32_t>(i);
        poke_string(rdram, text, team_name(i).c_str());
        recomp::store_u32(rdram, game::game_tables::kTeamNameTexts + 4 * static_cast<uint32_t>(i), text);
        recomp::store_s32(rdram, game::career_access::career_team_addr(game::kCareerState, i) + game::career_team::kId, i);
    }
    // Every car's name and specification lines, and a chosen car, for the info panel's pages.
    poke_string(rdram, kCarText, "C");
    for (uint32_t id = 0; id < 35; id++) {
        const uint32_t spec = game::game_tables::kCarSpecs + game::car_spec::kBytes * id;
        recomp::store_u32(rdram, spec + game::car_spec::kName, kCarText);
        for (uint32_t k = 0; k < 9; k++) recomp::store_u32(rdram, spec + game::car_spec::kStats + 4 * k, kCarText);
    }
    recomp::store_u32(rdram, game::kCareerState + game::career::kChosenCar, game::career_access::career_car_addr(game::kCareerState, 0));
    poke_string(rdram, kSeriesText, "S");
    for (uint32_t i = 0; i < 20; i++) recomp::store_u32(rdram, game::game_tables::kSeriesNameTexts + 4 * i, kSeriesText);
}

inline void set_screen_entries(uint8_t* rdram, int32_t screen, int32_t first, int32_t count) {
    recomp::store_s32(rdram, game::front_end_words::kMenuScreenTable + 8 * static_cast<uint32_t>(screen), first);
    recomp::store_s32(rdram, game::front_end_words::kMenuScreenTable + 8 * static_cast<uint32_t>(screen) + 4, count);
}

// Plain game memory with the shell's fonts and texts, both tickers of the context holding "AB" at
// their rest rows, and the first series set active.
struct ShellMemory : ToolkitMemory {
    ShellMemory() {
        install_shell_fonts(rdram());
        install_menu_texts(rdram());
        poke_string(rdram(), kText, "AB");
        for (uint32_t t : {game::front_end_context::kTicker1, game::front_end_context::kTicker2}) {
            Call(rdram()).arg(kShellContext + t).arg(kText).arg(2).arg(1).arg(t == game::front_end_context::kTicker1 ? 32 : 196).run(game::ticker_init);
        }
        recomp::store_s32(rdram(), game::frontend_words::kSeriesSetSelector, 1);
    }
};

inline int32_t ctx_field(const uint8_t* rdram, uint32_t field) { return recomp::load_s32(rdram, kShellContext + field); }
inline void set_ctx_field(uint8_t* rdram, uint32_t field, int32_t v) { recomp::store_s32(rdram, kShellContext + field, v); }

}  // namespace zrv::test
