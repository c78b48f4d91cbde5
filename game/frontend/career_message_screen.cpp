// Screen 43: each construction shows the career message at the queue's cursor (the team's name and
// second text, five lines read from the cartridge, the team's pictures and a picture by the message's
// kind) and moves the cursor on.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_layout.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/picture_box.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/screen_build_parts.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/frontend/ticker_line.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/render/renderer_services.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace fc = front_end_context;
namespace sb = screen_build;
using recomp::load_u32;

namespace {

using frontend_words::kMessageArea;
using frontend_words::kMessageAreaEnd;
using frontend_words::kMessageTextVariant;
using frontend_words::kTeamBadgeBytes;
using frontend_words::kTeamBadgeImages;
// A team's block holds 160 / 20 = 8 offset records, so kind plus text variant has to stay within 0
// to 7 to land in the team's own block.
constexpr uint32_t kMessageTeamBytes = 160;
constexpr uint32_t kMessageRecordBytes = 20;  // five text offsets
constexpr uint32_t kMessageTextBytes = 40;
constexpr uint32_t kMessageLines = 5;
// The five texts of 40 bytes start 200 bytes lower and end exactly here. Longer texts or more
// lines would overwrite these offsets while the copy loop still reads them.
constexpr uint32_t kMessageTextOffsets = 0x800DF8F8;
constexpr uint32_t kMessageTexts = 0x800DF830;
constexpr uint32_t kTeamMessageImages = 0x800957F8;  // per team 12 bytes: S7 by the message kind
constexpr uint32_t kTeamMessageImageBytes = 12;

constexpr uint32_t kMessageTitleText = 0x8009E1D8;
constexpr uint32_t kMessageValueText = 0x8009E1F4;
constexpr uint32_t kMessageKindText = 0x8009E200;
constexpr uint32_t kMessageCountText = 0x8009E210;
constexpr uint32_t kMessagePendingText = 0x8009E228;

recomp::CappedWarning warn_message_team(4);

// The message's team indexes the career's teams and the per-team picture tables; a value outside the
// fifteen (a damaged career) shows team 0.
int32_t message_team(int32_t value) {
    // The range check comes before the value is used as an index, so 15 or -1 gives a warning and
    // 0 instead of an address outside the tables.
    if (value >= 0 && value < career::kTeamCount) return value;
    warn_message_team("[menu] mensagem da carreira com a equipe %d: mostrada a equipe 0\n", value);
    return 0;
}

// Runs a career getter on the career state and takes its signed result at once, before another
// game call can replace it in the context.
int32_t message_query(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* query) {
    call_game(rdram, ctx, query, kCareerState);
    return result_s32(ctx);
}
uint32_t message_team_text(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* text, uint32_t team) {
    call_game(rdram, ctx, text, team);
    return result_u32(ctx);
}
// Shared by the five message lines and the two team texts, which differ only in slot, text and
// colour.
void message_panel(uint8_t* rdram, CpuContext* ctx, uint32_t panel, uint32_t slot, uint32_t text, uint32_t r, uint32_t g, uint32_t b) {
    call_game(rdram, ctx, panel_create, panel, slot, text, 0u);
    call_game(rdram, ctx, panel_set_color, panel, r, g, b);
    call_game(rdram, ctx, panel_set_shadow, panel, 1u);
}
// Kinds 5 and 6 have a picture of their own; every other kind the first one.
uint32_t message_picture_field(int32_t kind) { return kind == 5 ? 8 : kind == 6 ? 4 : 0; }

}  // namespace

// The order matters: the message's value and kind are read first, then the cursor moves, and
// everything after that works from the two saved numbers.
void screen_build_career_message(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const bool first = sb::first_set(rdram);
    sb::want_song(rdram, c, first ? 9 : 10);
    sb::pictures(rdram, ctx, c, first ? 46 : 47, first ? 27 : 28);
    call_game(rdram, ctx, ticker_set_flag, c + fc::kTicker2, 0u);
    call_game(rdram, ctx, ticker_set_flag, c + fc::kTicker1, 0u);

    // Limited to a valid team once, here; the career lookup, the cartridge record and both picture
    // tables below rely on it.
    const int32_t value = message_team(message_query(rdram, ctx, career_get_message_value));
    const int32_t kind = message_query(rdram, ctx, career_get_message_kind);
    call_game(rdram, ctx, shell::debug_print, kMessageTitleText);
    call_game(rdram, ctx, shell::debug_print, kMessageValueText, value);
    call_game(rdram, ctx, shell::debug_print, kMessageKindText, kind);
    // The inner query finishes before the print's own arguments are set up, so the two game calls
    // don't disturb each other.
    call_game(rdram, ctx, shell::debug_print, kMessageCountText, message_query(rdram, ctx, career_get_message_count));
    call_game(rdram, ctx, shell::debug_print, kMessagePendingText, message_query(rdram, ctx, career_pending_message_count));
    // Has to follow the value and kind queries, which read the message at the cursor.
    call_game(rdram, ctx, career_next_message, kCareerState);

    call_game(rdram, ctx, career_get_team, kCareerState, value);
    const uint32_t team = result_u32(ctx);
    sb::label(rdram, ctx, c + fc::kTicker1, message_team_text(rdram, ctx, career_team_get_name, team), 2);

    // The variant picks among text records only; the picture further down depends on the kind
    // alone. Team 3, kind 2 and variant 1 give 3 * 160 + 3 * 20 = 540 bytes into the area.
    const int32_t variant = recomp::load_s32(rdram, kMessageTextVariant);
    const uint32_t record = kMessageArea + static_cast<uint32_t>(value) * kMessageTeamBytes +
                            static_cast<uint32_t>(kind + variant) * kMessageRecordBytes;
    // The offsets must be in memory before the loop can load them. They count from the start of
    // the whole message area, not from the team's block.
    call_dma_read(rdram, ctx, kMessageTextOffsets, record, kMessageAreaEnd, kMessageRecordBytes);
    for (uint32_t i = 0; i < kMessageLines; i++) {
        // Copies a fixed 40 bytes however short the text is, each line into its own buffer.
        call_dma_read(rdram, ctx, kMessageTexts + kMessageTextBytes * i, kMessageArea + load_u32(rdram, kMessageTextOffsets + 4 * i),
                      kMessageAreaEnd, kMessageTextBytes);
    }
    for (uint32_t i = 0; i < kMessageLines; i++) {
        message_panel(rdram, ctx, c + fc::panel_at(i), 2 + i, kMessageTexts + kMessageTextBytes * i, 143, 178, 204);
    }
    message_panel(rdram, ctx, c + fc::panel_at(5), 7, message_team_text(rdram, ctx, career_team_get_subtitle, team), 255, 156, 25);
    message_panel(rdram, ctx, c + fc::panel_at(6), 8, message_team_text(rdram, ctx, career_team_get_name, team), 255, 156, 25);

    // The first three words of the team's row are images for sprites 5, 6 and 8; sprite 7 comes
    // from the other table.
    const uint32_t badges = kTeamBadgeImages + kTeamBadgeBytes * static_cast<uint32_t>(value);
    call_game(rdram, ctx, sprite_load_image, c + fc::sprite_at(5), load_u32(rdram, badges));
    call_game(rdram, ctx, sprite_load_image, c + fc::sprite_at(6), load_u32(rdram, badges + 4));
    call_game(rdram, ctx, sprite_load_image, c + fc::sprite_at(8), load_u32(rdram, badges + 8));
    const uint32_t pictures = kTeamMessageImages + kTeamMessageImageBytes * static_cast<uint32_t>(value);
    // For team 2 and kind 6 the image word lies 2 * 12 + 4 = 28 bytes into the table.
    call_game(rdram, ctx, sprite_load_image, c + fc::sprite_at(7), load_u32(rdram, pictures + message_picture_field(kind)));
}

// The message's panels and pictures are hidden while a transition runs.
void screen_draw_message(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, picture_draw, c + fc::kBox1);
    call_game(rdram, ctx, picture_draw, c + fc::kBox2);
    call_game(rdram, ctx, strip_draw, c + fc::kStrip1);
    call_game(rdram, ctx, strip_draw, c + fc::kStrip2);
    // Cuts the running text to columns 133 to 312 (133 + 179).
    call_game(rdram, ctx, set_scissor, 133, 50, 179, 70);
    call_game(rdram, ctx, ticker_draw, c + fc::kTicker1);
    // Opens the window again; otherwise the sprites and panels below would be cut to the ticker's
    // area.
    call_game(rdram, ctx, set_scissor, 0, 0, 320, 480);
    for (int32_t y : {65, 87, 109, 131, 153}) call_sprite_draw(rdram, ctx, c + fc::sprite_at(0), 8, y, 0, 0);
    call_game(rdram, ctx, menu_ctl_draw, c + fc::kMenuController);
    // What is drawn above stays visible during a transition; only the message's own parts are
    // skipped.
    if (field_get(rdram, c, fc::kKind) != kTransitionNone) return;

    call_sprite_draw_tiled(rdram, ctx, c + fc::sprite_at(7), 230, 105, 4, 32, 32);
    call_sprite_draw(rdram, ctx, c + fc::sprite_at(5), 262, 68, 0, 0);
    call_sprite_draw(rdram, ctx, c + fc::sprite_at(6), 230, 68, 0, 0);
    call_sprite_draw(rdram, ctx, c + fc::sprite_at(8), 30, 90, 0, 0);
    call_panel_draw(rdram, ctx, c + fc::panel_at(5), 70, 92);
    call_panel_draw(rdram, ctx, c + fc::panel_at(6), 70, 102);
    // Lines stand 10 apart, from y 115 to 155, below the team's texts at 92 and 102.
    for (uint32_t i = 0; i < kMessageLines; i++) call_panel_draw(rdram, ctx, c + fc::panel_at(i), 30, 115 + 10 * static_cast<int32_t>(i));
}

namespace {
const GameFunction kCareerMessageScreenFunctions[] = {
    {0x800538BC, screen_draw_message},
    {0x80055334, screen_build_career_message},
};
}  // namespace

FunctionList career_message_screen_functions() { return kCareerMessageScreenFunctions; }

}  // namespace zrv::game
