// The front-end context's graphics, its set-up on every front-end entry, the one-time reset to the
// title screen, its two small getters, and the 12-character copy that the name screens share with the
// career.
#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/picture_box.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/frontend/ticker_line.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/random.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/render/display_list_words.h"
#include "n64os/src/replacements/event_replacements.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace fc = front_end_context;
namespace fw = front_end_words;
using recomp::load_u32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Debug formats of the game's data.
constexpr uint32_t kLoadAssetsText = 0x8009E030;
constexpr uint32_t kAssetsLoadedText = 0x8009E048;
constexpr uint32_t kSetupText = 0x8009E064;
constexpr uint32_t kEnterScreenText = 0x8009E074;
constexpr uint32_t kScreenEnteredText = 0x8009E084;
constexpr uint32_t kSetupDoneText = 0x8009E098;
constexpr uint32_t kSetupScreenText = 0x8009E0B0;
// Ticker texts.
constexpr uint32_t kLowerTickerText = 0x8009E094;
constexpr uint32_t kTitleTickerText = 0x8009E0C4;
constexpr uint32_t kMenuTickerText = 0x8009E0C0;

// 128 KiB at the start of the transform list buffer, lent to the loaders as work space.
constexpr uint32_t kInflateArenaBytes = 0x20000;
// 256 colours of 16 bits. Both palette ranges below span 0x200 bytes, so each fills its buffer
// exactly.
constexpr uint32_t kPaletteBufferBytes = 512;
constexpr int32_t kFirstWantedSong = 8;
// Differs from the wanted song, so after set-up the context records that its song is not playing
// yet.
constexpr int32_t kNoSong = -1;

// The position in the table is the sprite's number in the context, and the same row serves to
// allocate, load and initialise it. The three colour bytes count only when colored is true.
struct ContextSprite {
    uint32_t resource;  // cartridge offset of its image
    int32_t width, height, format;
    bool colored;
    uint8_t r, g, b;
};
// S0-S8.
constexpr ContextSprite kContextSprites[9] = {
    {0x9B2790, 304, 22, sprite::kI4, true, 0, 0, 0},          // row frame
    {0xA51C10, 32, 62, sprite::kI4, true, 254, 210, 82},      // key cursor
    {0xA51CF0, 48, 55, sprite::kI4, true, 160, 195, 229},     // large frame corner
    {0xA51EB0, 32, 32, sprite::kI4, true, 150, 180, 220},     // small frame corner
    {0x9B28C0, 224, 78, sprite::kRgba16, false, 0, 0, 0},     // title picture
    {0xA104E0, 32, 32, sprite::kRgba16, false, 0, 0, 0},      // message badges
    {0xA14300, 32, 32, sprite::kRgba16, false, 0, 0, 0},
    {0xA2BF50, 64, 64, sprite::kCi8, false, 0, 0, 0},
    {0xA49730, 32, 24, sprite::kCi8, false, 0, 0, 0},
};
// The end offsets are exclusive: 0xA23F40 - 0xA23D40 is 512, the size of the palette buffer.
constexpr uint32_t kPaletteS7Start = 0xA23D40, kPaletteS7End = 0xA23F40;
constexpr uint32_t kPaletteS8Start = 0xA4AFC0, kPaletteS8End = 0xA4B1C0;

void front_end_print(uint8_t* rdram, CpuContext* ctx, uint32_t format) { call_game(rdram, ctx, shell::debug_print, format); }
void front_end_print(uint8_t* rdram, CpuContext* ctx, uint32_t format, int32_t value) {
    call_game(rdram, ctx, shell::debug_print, format, value);
}

// Reserves the image memory from the value that read_rom_table_entry returns for the resource. The
// picture itself arrives later, when front_end_setup calls sprite_load_image with the same
// resource.
void front_end_alloc_sprite(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t n) {
    call_game(rdram, ctx, read_rom_table_entry, kContextSprites[n].resource);
    call_game(rdram, ctx, sprite_alloc_image, c + fc::sprite_at(n), result_u32(ctx));
}

void front_end_ticker_init(uint8_t* rdram, CpuContext* ctx, uint32_t ticker, uint32_t text, int32_t kind, int32_t direction,
                           int32_t rest_y) {
    // Five arguments are one more than the argument registers hold, so the call needs an outgoing
    // area on the game's stack. The frame lasts until this function returns.
    GameStackFrame frame(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, ticker_init, ticker, text, kind, direction, rest_y);
}

// Indices count 4-byte words of the race song list. Exchanging entries keeps each song in the list
// exactly once.
void front_end_swap_songs(uint8_t* rdram, uint32_t i, uint32_t j) {
    const uint32_t a = fw::kRaceSongList + 4 * i, b = fw::kRaceSongList + 4 * j;
    const uint32_t t = load_u32(rdram, a);
    store_u32(rdram, a, load_u32(rdram, b));
    store_u32(rdram, b, t);
}

// Songs 0 and 1 trade places with one of the later ones; the rest of the game sees the random sequence
// it would have seen without the draws.
void front_end_shuffle_race_songs(uint8_t* rdram, CpuContext* ctx) {
    // Saved before the generator is seeded from the CPU counter, and handed back by the last call
    // of the function.
    const uint32_t saved = load_u32(rdram, kRandomState);
    n64os::osGetCount_recomp(rdram, ctx);
    call_game(rdram, ctx, random_seed, result_u32(ctx));
    call_game(rdram, ctx, random_next);
    // The shift keeps the top 9 bits, 0 to 511. If they are 5, 5 % 2 is 1 and entry 0 trades with
    // entry 4; the possible partners are 3 and 4.
    front_end_swap_songs(rdram, 0, 3 + ((result_u32(ctx) >> 23) % 2));
    call_game(rdram, ctx, random_next);
    // The partner is 2, 3 or 4, so it may be the entry just exchanged. With A B C D E and partner
    // 4 both times, the list becomes E B C D A and then E A C D B.
    front_end_swap_songs(rdram, 1, 2 + ((result_u32(ctx) >> 23) % 3));
    call_game(rdram, ctx, random_seed, saved);
}

}  // namespace

// Reserves memory and loads the shared graphics; front_end_init calls it before front_end_setup,
// which fills the buffers allocated here. The context address is taken from the arguments first,
// because later calls reuse the argument registers.
void front_end_load_assets(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    front_end_print(rdram, ctx, kLoadAssetsText);
    // Set before the loads that follow. The buffer already exists, since front_end_enter allocates
    // the display lists before it calls front_end_init.
    call_game(rdram, ctx, set_inflate_arena, load_u32(rdram, display_list_words::kTransformListBuffer), kInflateArenaBytes);
    call_game(rdram, ctx, panel_textures_load_kind3, 5, 0);
    {
        // The inner block gives the five-argument call its stack frame and releases it before the
        // next loader runs.
        GameStackFrame frame(ctx, outgoing_area_size(5));
        call_game(rdram, ctx, ui_textures_load, 30, 20, 1, 0, 0);
    }
    strip_load_graphics(rdram, ctx);
    picture_load_graphics(rdram, ctx);
    ticker_load_graphics(rdram, ctx);
    call_game(rdram, ctx, menu_ctl_load_assets, c + fc::kMenuController);
    // This loop and the one below together cover sprites 0 to 8 once each. Each palette buffer is
    // allocated after the group that holds its sprite, 7 here and 8 below.
    for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 7u}) front_end_alloc_sprite(rdram, ctx, c, n);
    store_u32(rdram, c + fc::kPaletteS7, call_heap_alloc(rdram, ctx, kPaletteBufferBytes));
    for (uint32_t n : {5u, 6u, 8u}) front_end_alloc_sprite(rdram, ctx, c, n);
    store_u32(rdram, c + fc::kPaletteS8, call_heap_alloc(rdram, ctx, kPaletteBufferBytes));
    front_end_print(rdram, ctx, kAssetsLoadedText);
}

// Needs the buffers from front_end_load_assets and a valid current screen id. On the first visit
// front_end_reset_to_title has stored that id just before.
void front_end_setup(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    front_end_print(rdram, ctx, kSetupText);
    store_u32(rdram, fw::kCarDrawModeWord, 0);
    for (uint32_t i = 0; i < fc::kNameChars; i++) store_u8(rdram, c + fc::kName + i, 0);

    // Read once and used for the menu controller, the context's screen field and the title test at
    // the end, so all three agree even if the word changes meanwhile.
    const int32_t screen = recomp::load_s32(rdram, frontend_words::kCurrentScreenId);
    front_end_print(rdram, ctx, kEnterScreenText, screen);
    call_game(rdram, ctx, menu_ctl_enter_screen, c + fc::kMenuController, screen);
    front_end_print(rdram, ctx, kScreenEnteredText, screen);

    for (uint32_t n = 0; n < 9; n++) call_game(rdram, ctx, sprite_load_image, c + fc::sprite_at(n), kContextSprites[n].resource);
    // The palettes go to the buffers whose addresses front_end_load_assets stored in the context;
    // without those addresses the DMA would have no valid target.
    call_game(rdram, ctx, dma_read, load_u32(rdram, c + fc::kPaletteS7), kPaletteS7Start, kPaletteS7End, 0u);
    call_game(rdram, ctx, dma_read, load_u32(rdram, c + fc::kPaletteS8), kPaletteS8Start, kPaletteS8End, 0u);
    for (uint32_t n = 0; n < 9; n++) {
        const ContextSprite& s = kContextSprites[n];
        call_sprite_init(rdram, ctx, c + fc::sprite_at(n), s.width, s.height, s.format);
        // The tint follows the initialisation of the same sprite. Rows without a colour skip it,
        // so their zero bytes are not applied as black.
        if (s.colored) call_sprite_set_color(rdram, ctx, c + fc::sprite_at(n), s.r, s.g, s.b);
    }
    // Sprites 7 and 8 are the two colour-indexed ones in the table, so they alone get a palette.
    call_game(rdram, ctx, sprite_set_palette, c + fc::sprite_at(7), load_u32(rdram, c + fc::kPaletteS7));
    call_game(rdram, ctx, sprite_set_palette, c + fc::sprite_at(8), load_u32(rdram, c + fc::kPaletteS8));
    call_game(rdram, ctx, sprite_set_full_res, c + fc::sprite_at(1), 1u);

    call_game(rdram, ctx, picture_init, c + fc::kBox1, 0u);
    call_game(rdram, ctx, picture_init, c + fc::kBox2, 1u);
    call_game(rdram, ctx, picture_set, c + fc::kBox1, 25u);
    call_game(rdram, ctx, picture_set, c + fc::kBox2, 26u);
    call_game(rdram, ctx, strip_init, c + fc::kStrip1, 60u);
    call_game(rdram, ctx, strip_init, c + fc::kStrip2, 175u);
    // The lower ticker rests at y 196 and is the same on all screens; the upper one rests at 32
    // and gets its text and kind from the branch at the end.
    front_end_ticker_init(rdram, ctx, c + fc::kTicker2, kLowerTickerText, 2, 0, 196);

    // The step restarts at 0, where state_set_volumes applies its full fade level on the race
    // screen.
    store_u8(rdram, c + fc::kStep, 0);
    store_u8(rdram, c + fc::kKeyToggle, 0);
    field_set(rdram, c, fc::kKeyImage, 0);
    // The context keeps its own copy of the screen number. The volume code and
    // front_end_get_screen read this copy, while the button dispatch reads the shared word.
    field_set(rdram, c, fc::kScreen, screen);
    front_end_print(rdram, ctx, kSetupDoneText);
    front_end_print(rdram, ctx, kSetupScreenText, field_get(rdram, c, fc::kScreen));
    field_set(rdram, c, fc::kSongPlaying, kNoSong);
    field_set(rdram, c, fc::kSongWanted, kFirstWantedSong);
    field_set(rdram, c, fc::kSongTimer, 0);

    // Only an entry on the title clears the demo flag and shuffles the race songs; returning to
    // another screen keeps the song order.
    if (screen == fw::kTitleScreen) {
        call_game(rdram, ctx, career_clear_demo_flag, kCareerState);
        field_set(rdram, c, fc::kKind, kTransitionTitle);
        front_end_ticker_init(rdram, ctx, c + fc::kTicker1, kTitleTickerText, 0, 1, 32);
        front_end_shuffle_race_songs(rdram, ctx);
    } else {
        field_set(rdram, c, fc::kKind, kTransitionEnter);
        front_end_ticker_init(rdram, ctx, c + fc::kTicker1, kMenuTickerText, 2, 1, 32);
    }
}

// The title number goes to both the context field and the shared word, because front_end_setup
// reads the word right afterwards and copies it back to the field. The menu controller is
// initialised before the title screen is built.
void front_end_reset_to_title(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, menu_ctl_init, c + fc::kMenuController);
    field_set(rdram, c, fc::kScreen, fw::kTitleScreen);
    recomp::store_s32(rdram, frontend_words::kCurrentScreenId, fw::kTitleScreen);
    call_game(rdram, ctx, screen_build_title, c);
    store_u32(rdram, frontend_words::kSeriesSetSelector, 1);
}

void front_end_get_screen(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, field_get(rdram, arg_word(rdram, ctx, 0), fc::kScreen)); }

// The step is a single byte in the context, so the result lies between 0 and 255.
void front_end_get_step(uint8_t* rdram, CpuContext* ctx) {
    return_s32(ctx, recomp::load_u8(rdram, arg_word(rdram, ctx, 0) + fc::kStep));
}

void str_copy_max12(uint8_t* rdram, CpuContext* ctx) {
    career_access::copy_name12(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1));
}

namespace {
const GameFunction kFrontEndSetupFunctions[] = {
    {0x80051DD0, str_copy_max12},
    {0x80051E18, front_end_load_assets},
    {0x80051FA8, front_end_setup},
    {0x8005240C, front_end_reset_to_title},
    {0x800525E0, front_end_get_step},
    {0x800525EC, front_end_get_screen},
};
}  // namespace

FunctionList front_end_setup_functions() { return kFrontEndSetupFunctions; }

}  // namespace zrv::game
