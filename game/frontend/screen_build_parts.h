#pragma once
// What the screen constructors share: the widgets of the context they point at the screen's content,
// the menu entries of a screen, the wanted song and the history roots.
#include "game/call_args.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/picture_box.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/ticker_line.h"

namespace zrv::game::screen_build {

namespace fc = front_end_context;

struct MenuEntries {
    int32_t first;
    int32_t count;
};

inline int32_t screen_of(const uint8_t* rdram, uint32_t c) { return field_get(rdram, c, fc::kScreen); }
inline bool quick_change(const uint8_t* rdram, uint32_t c) { return field_get(rdram, c, fc::kKind) == kTransitionQuick; }
inline bool first_set(const uint8_t* rdram) { return recomp::load_s32(rdram, frontend_words::kSeriesSetSelector) == 1; }
// x / y: x while the first series set is active.
inline int32_t by_set(const uint8_t* rdram, int32_t first, int32_t second) { return first_set(rdram) ? first : second; }

inline MenuEntries entries_of(const uint8_t* rdram, int32_t screen) {
    const uint32_t e = front_end_words::kMenuScreenTable + 8 * static_cast<uint32_t>(screen);
    return {recomp::load_s32(rdram, e), recomp::load_s32(rdram, e + 4)};
}

inline uint32_t entry_text(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t entry) {
    call_game(rdram, ctx, menu_entry_text, c + fc::kMenuController, entry);
    return result_u32(ctx);
}
inline int32_t menu_cursor(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    call_game(rdram, ctx, menu_ctl_get_cursor, c + fc::kMenuController);
    return result_s32(ctx);
}

inline void pictures(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t b1, int32_t b2) {
    call_game(rdram, ctx, picture_set_next, c + fc::kBox1, b1);
    call_game(rdram, ctx, picture_set_next, c + fc::kBox2, b2);
}
// The item flag marks the ticker that carries the menu entries.
inline void item_flags(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t t1, uint32_t t2) {
    call_game(rdram, ctx, ticker_set_flag, c + fc::kTicker1, t1);
    call_game(rdram, ctx, ticker_set_flag, c + fc::kTicker2, t2);
}
inline void label(uint8_t* rdram, CpuContext* ctx, uint32_t ticker, uint32_t text, int32_t kind) {
    call_game(rdram, ctx, ticker_set_text, ticker, text, kind);
}
inline void item(uint8_t* rdram, CpuContext* ctx, uint32_t ticker, uint32_t text, int32_t i) {
    call_game(rdram, ctx, ticker_set_item, ticker, text, i);
}
inline void show_item(uint8_t* rdram, CpuContext* ctx, uint32_t ticker, int32_t i) {
    call_game(rdram, ctx, ticker_show_item, ticker, i);
}
inline void menu_items(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t ticker, MenuEntries m) {
    for (int32_t i = 0; i < m.count; i++) item(rdram, ctx, ticker, entry_text(rdram, ctx, c, m.first + i), i);
}

inline void clips(uint8_t* rdram, uint32_t c, int32_t t1) { field_set(rdram, c, fc::kClip1, t1); }
inline void clips(uint8_t* rdram, uint32_t c, int32_t t1, int32_t t2) {
    field_set(rdram, c, fc::kClip1, t1);
    field_set(rdram, c, fc::kClip2, t2);
}

// Only a song that is not already playing becomes the wanted one.
inline void want_song(uint8_t* rdram, uint32_t c, int32_t song) {
    if (field_get(rdram, c, fc::kSongPlaying) != song) field_set(rdram, c, fc::kSongWanted, song);
}

// The screen alone in the history once the trim has run.
inline void history_root(uint8_t* rdram, uint32_t c, int32_t screen) {
    field_set(rdram, c, fc::history_at(0), screen);
    field_set(rdram, c, fc::kHistoryTop, 1);
}

}  // namespace zrv::game::screen_build
