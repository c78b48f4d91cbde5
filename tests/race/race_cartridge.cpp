#include "tests/race/race_cartridge.h"

#include <vector>

#include "game/career/race_menu.h"
#include "game/kernel/inflate_arena.h"
#include "game/render/glow_record.h"
#include "game/render/hud_words.h"
#include "tests/kit/compressed_resource.h"

namespace zrv::test {

namespace {

constexpr uint32_t kHudImageRoms[] = {0x998610u, 0x998650u, 0x998690u, 0x998710u, 0x998790u,
                                      0x998820u, 0x998990u, 0x998F30u, 0x999450u, 0x999A00u};
constexpr uint32_t kReplayChoiceText = 0x8009D954;
constexpr uint32_t kEffectTextureRoms = 0x9C0000u;  // 0x100 apart

void put_game_word(SyntheticRom& rom, uint32_t addr, uint32_t v) { rom.put_u32(SyntheticRom::image_offset_of(addr), v); }

}  // namespace

void put_race_screens(SyntheticRom& rom) {
    using namespace zrv::game;
    rom.put_game_bytes(inflate_arena::kZlibVersionText, {'1', '.', '1', '.', '4', 0, 0, 0});
    for (uint32_t at : kHudImageRoms) {
        rom.put_bytes(at, make_compressed_resource({std::vector<uint8_t>(32, 0x5A)}, at).bytes);
    }
    // The HUD's state blocks of the game data only end: the microcode runs them and draws nothing.
    for (uint32_t block : {hud_words::kSpriteSetupBlock, hud_words::kEndBlock, hud_words::kColourDefault,
                           hud_words::kColourNearTarget, hud_words::kColourOverTarget, hud_words::kColourMarkers,
                           hud_words::kColourView0Car, hud_words::kColourView2Car}) {
        put_game_word(rom, block, uint32_t{kEndOfBlockWord} << 24);
    }
    for (uint32_t n = 0; n <= hud_texture::kCount; n++) {
        const uint32_t texture = n < hud_texture::kCount ? hud_texture::at(n) : hud_texture::kCountdownRecord;
        put_game_word(rom, texture + hud_texture::kImageStart, kHudImageRoms[0]);
        put_game_word(rom, texture + hud_texture::kImageEnd, kHudImageRoms[1]);
        put_game_word(rom, texture + hud_texture::kWidth, 8);
        put_game_word(rom, texture + hud_texture::kHeight, 8);
        put_game_word(rom, texture + hud_texture::kSetupBlock, hud_words::kEndBlock);
        // The loader writes the image's address into the block's second word, which the end word leaves unread.
        put_game_word(rom, texture + hud_texture::kImageBlock, hud_words::kEndBlock);
        put_game_word(rom, texture + hud_texture::kColourBlock, hud_words::kColourDefault);
    }
    for (uint32_t at : {0x9B1F90u, 0x9B2140u, 0x9B24A0u, 0xA0E240u}) {
        rom.put_bytes(at, make_compressed_resource({std::vector<uint8_t>(32, 0x33)}, at).bytes);
    }
    rom.put_bytes(0x9B2870u, std::vector<uint8_t>(160, 0x44));
    // The results page names the winner's position with one of eight texts: all are the (empty) text
    // of the replay choice, empty here.
    for (uint32_t p = 0; p < 8; p++) put_game_word(rom, results::kPositionTexts + 4 * p, kReplayChoiceText);
    for (uint32_t i = 0; i < glow_data::kEffectTextureCount; i++) {
        const uint32_t at = kEffectTextureRoms + 0x100 * i;
        rom.put_bytes(at, make_compressed_resource({std::vector<uint8_t>(64, static_cast<uint8_t>(0x10 * i))}, at).bytes);
        put_game_word(rom, glow_data::kEffectTextureRomTable + glow_data::kEffectTextureRomEntryBytes * i, at);
    }
}

}  // namespace zrv::test
