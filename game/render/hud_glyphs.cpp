// Glyph strings are lists of glyph cells placed two units closer than their widths, so neighbouring
// cells overlap by their transparent borders. A time is seven digit cells whose values come from one
// float multiplied down digit by digit, as the game computes them: a product just below a digit
// boundary shows the lower digit.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/module_lists.h"
#include "game/render/hud_calls.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace hg = hud_glyph;
namespace hw = hud_words;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;

namespace {

constexpr int32_t kSpaceWidth = 2;
constexpr int32_t kGlyphOverlap = 2;
constexpr int32_t kTimeDigits = 7;
constexpr int32_t kBase6Position = 3;
constexpr int32_t kDigitWidth = 10, kDigitHeight = 11;
constexpr uint32_t kDigitCellBytes = 8;

recomp::CappedWarning warn_time_digit(2);

int32_t measure(const uint8_t* rdram, uint32_t string) {
    int32_t width = kSpaceWidth;
    for (uint32_t at = string;; at += 4) {
        const uint32_t entry = load_u32(rdram, at);
        if (entry == hg::kEnd) return width;
        width += entry == hg::kSpace ? kSpaceWidth : load_s32(rdram, entry + hg::kWidth) - kGlyphOverlap;
    }
}

}  // namespace

void hud_draw_glyph_string(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t texture = arg_word(rdram, ctx, 0), string = arg_word(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3);
    int32_t pen = x;
    for (uint32_t at = string;; at += 4) {
        const uint32_t entry = load_u32(rdram, at);
        if (entry == hg::kEnd) break;
        if (entry == hg::kSpace) {
            pen += kSpaceWidth;
            continue;
        }
        const int32_t width = load_s32(rdram, entry + hg::kWidth);
        draw_hud_sprite(rdram, ctx, texture, pen, y, load_s32(rdram, entry + hg::kS), load_s32(rdram, entry + hg::kT),
                        width, load_s32(rdram, entry + hg::kHeight));
        pen += width - kGlyphOverlap;
    }
    return_s32(ctx, pen - x + kGlyphOverlap);
}

void hud_measure_glyph_string(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, measure(rdram, arg_word(rdram, ctx, 0))); }

void hud_draw_glyph_string_centred(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t texture = arg_word(rdram, ctx, 0), string = arg_word(rdram, ctx, 1);
    const int32_t centre = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3);
    call_game(rdram, ctx, hud_draw_glyph_string, texture, string, centre - (measure(rdram, string) >> 1), y);
}

void hud_draw_time(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t texture = arg_word(rdram, ctx, 0), table = arg_word(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3);
    const float seconds = arg_float(rdram, ctx, 4);
    const bool compact = load_s32(rdram, hw::kCompactMode) != 0;
    const int32_t gap = compact ? 4 : 7;
    const int32_t x1 = x + 3 * gap;
    const int32_t cell_width = load_s32(rdram, table + hud_glyph_table::kTimeCell + hg::kWidth);
    call_game(rdram, ctx, hud_draw_glyph_string, texture, table + hud_glyph_table::kTimeSeparatorA, x1, y);
    call_game(rdram, ctx, hud_draw_glyph_string, texture, table + hud_glyph_table::kTimeSeparatorB,
              x1 + cell_width + 2 * gap - 3, y);

    float v = seconds;
    if (v > load_f32(rdram, hw::kLargestTime)) {
        v = load_f32(rdram, hw::kTimeReplacement);
    } else {
        v = v * 100.0f;
    }
    int32_t n = trunc_to_s32(v);
    const uint32_t offsets = compact ? hw::kTimeDigitXCompact : hw::kTimeDigitX;
    for (int32_t i = 0; i < kTimeDigits; i++) {
        const bool base6 = i == kBase6Position;
        v = v * load_f32(rdram, base6 ? hw::kBase6Factor : hw::kDecimalFactor);
        const int32_t q = trunc_to_s32(v);
        // The console's wrapping product and difference. A NaN or a time beyond the largest shown
        // (when the game's limit lets it through) gives no digit 0-9: its cell would lie outside the
        // table, so the digit is held to the nearest one.
        int32_t digit = sub_s32(n, mul_s32(base6 ? 6 : 10, q));
        n = q;
        if (digit < 0 || digit > 9) {
            warn_time_digit("[desenho] tempo %g sem algarismo valido na posicao %d (%d); limitado a 0-9\n",
                            static_cast<double>(seconds), i, digit);
            digit = digit < 0 ? 0 : 9;
        }
        const uint32_t cell = hw::kTimeDigitCells + kDigitCellBytes * static_cast<uint32_t>(digit);
        draw_hud_sprite(rdram, ctx, texture, x + load_s32(rdram, offsets + 4 * static_cast<uint32_t>(i)), y,
                        load_s32(rdram, cell), load_s32(rdram, cell + 4), kDigitWidth, kDigitHeight);
    }
}

namespace {
const GameFunction kHudGlyphFunctions[] = {
    {0x8002DDC8, hud_draw_time},
    {0x8002DFD0, hud_measure_glyph_string},
    {0x8002E01C, hud_draw_glyph_string},
    {0x8002E0F0, hud_draw_glyph_string_centred},
};
}  // namespace

FunctionList hud_glyph_functions() { return kHudGlyphFunctions; }

}  // namespace zrv::game
