// Panel texts of the race menus built from a format text of the game: the words handed to the game's
// formatter, with the minutes-and-seconds split that every shown time goes through.
#include <cstring>
#include <vector>

#include "game/call_args.h"
#include "game/career/race_menu.h"
#include "game/frontend/sprite.h"
#include "game/sdk/format_engine.h"

namespace zrv::game {

namespace {
constexpr uint32_t kRacemenuTextBytes = 128;

// A double passed to the variadic format travels in an even word pair, high word first.
void racemenu_push_double(std::vector<uint32_t>& words, double d) {
    if (words.size() % 2 != 0) words.push_back(0);  // word 2 + size must be even
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    words.push_back(static_cast<uint32_t>(bits >> 32));
    words.push_back(static_cast<uint32_t>(bits));
}
}  // namespace

void racemenu_format_panel(uint8_t* rdram, CpuContext* ctx, const PanelFormat& p, std::span<const uint32_t> words) {
    const uint32_t outgoing = outgoing_area_size(2 + static_cast<unsigned>(words.size()));
    GameStackFrame frame(ctx, outgoing + kRacemenuTextBytes);
    const uint32_t text = frame.at(outgoing);
    set_arg(rdram, ctx, 0, text);
    set_arg(rdram, ctx, 1, p.format);
    for (size_t i = 0; i < words.size(); i++) set_arg(rdram, ctx, 2 + static_cast<unsigned>(i), words[i]);
    format_to_buffer(rdram, ctx);
    call_game(rdram, ctx, p.create, p.panel, p.slot, text);
}

RacemenuTime racemenu_split_time(uint8_t* rdram, CpuContext* ctx, float t) {
    set_arg_f12(ctx, static_cast<float>(static_cast<double>(t) / 60.0));
    float_to_int_trunc(rdram, ctx);
    const int32_t m = result_s32(ctx);
    return {m, static_cast<double>(t) - 60.0 * m};
}

void racemenu_format_time(uint8_t* rdram, CpuContext* ctx, const PanelFormat& p, float t, std::span<const uint32_t> before) {
    const RacemenuTime mt = racemenu_split_time(rdram, ctx, t);
    std::vector<uint32_t> words(before.begin(), before.end());
    words.push_back(static_cast<uint32_t>(mt.minutes));
    racemenu_push_double(words, mt.seconds);
    racemenu_format_panel(rdram, ctx, p, words);
}

void racemenu_format_real(uint8_t* rdram, CpuContext* ctx, const PanelFormat& p, float v) {
    std::vector<uint32_t> words;
    racemenu_push_double(words, v);
    racemenu_format_panel(rdram, ctx, p, words);
}

}  // namespace zrv::game
