/*
 * Writes a small menu tree and its title picture into the synthetic image. Each screen names a run
 * of entries in one shared table, and each entry names the screen it leads to. The title owns
 * entry 0 and the main screen the entries after it, so the runs must not overlap. The picture is
 * generated from the quarter colours and compressed for the offset it is stored at.
 */
#include "tests/kit/synthetic_menus.h"

#include <algorithm>
#include <vector>

#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/menu_controller.h"
#include "tests/kit/compressed_resource.h"
#include "tests/kit/synthetic_front_end.h"

namespace zrv::test {

namespace {

namespace fw = game::front_end_words;
namespace mw = game::menu_words;

constexpr uint32_t kTitlePictureRom = 0x9B28C0;  // the front end loads the title picture from here
constexpr uint32_t kResourcePieceBytes = 16000;
constexpr int32_t kMainScreen = 0;
constexpr int32_t kTitleEntry = 0;
constexpr int32_t kFirstMainEntry = 1;

void put_game_s32(SyntheticRom& rom, uint32_t addr, int32_t v) {
    rom.put_u32(SyntheticRom::image_offset_of(addr), static_cast<uint32_t>(v));
}

// A screen's record is 8 bytes: the index of its first entry, then how many follow from there.
void put_screen_entries(SyntheticRom& rom, int32_t screen, int32_t first, int32_t count) {
    const uint32_t e = fw::kMenuScreenTable + 8 * static_cast<uint32_t>(screen);
    put_game_s32(rom, e, first);
    put_game_s32(rom, e + 4, count);
}

void put_entry(SyntheticRom& rom, int32_t entry, int32_t target) {
    put_game_s32(rom, mw::entry_at(entry) + mw::kEntryTarget, target);
    rom.put_u32(SyntheticRom::image_offset_of(mw::entry_at(entry) + mw::kEntryText), kSyntheticEmptyText);
}

// Big-endian pixels, the bottom row first as sprites store them, in pieces the loader inflates one
// at a time.
std::vector<std::vector<uint8_t>> title_picture() {
    std::vector<uint8_t> bytes;
    // The test comes before the decrement, so y runs from 77 to 0 without the unsigned counter
    // wrapping inside the loop. The first pixel written is bottom-left blue, bytes 00 3F.
    for (uint32_t y = kTitlePictureHeight; y-- > 0;) {
        for (uint32_t x = 0; x < kTitlePictureWidth; x++) {
            const uint16_t p = kTitleQuarters[(y < kTitlePictureHeight / 2 ? 0 : 2) + (x < kTitlePictureWidth / 2 ? 0 : 1)].pixel;
            bytes.push_back(static_cast<uint8_t>(p >> 8));
            bytes.push_back(static_cast<uint8_t>(p));
        }
    }
    std::vector<std::vector<uint8_t>> pieces;
    // 224 * 78 * 2 = 34,944 bytes make pieces of 16,000, 16,000 and 2,944.
    for (size_t at = 0; at < bytes.size(); at += kResourcePieceBytes) {
        const size_t end = std::min(bytes.size(), at + kResourcePieceBytes);
        pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return pieces;
}

}  // namespace

void place_synthetic_menus(SyntheticRom& rom) {
    put_game_s32(rom, game::frontend_words::kCurrentScreenId, fw::kTitleScreen);
    rom.put_bytes(kTitlePictureRom, make_compressed_resource(title_picture(), kTitlePictureRom).bytes);

    put_screen_entries(rom, fw::kTitleScreen, kTitleEntry, 1);
    put_entry(rom, kTitleEntry, kMainScreen);
    put_screen_entries(rom, kMainScreen, kFirstMainEntry, kMainScreenRows);
    // Rows 0 to 3 are entries 1 to 4, so entry 4 is the one that opens the race screen.
    for (int32_t row = 0; row < kMainScreenRows; row++) put_entry(rom, kFirstMainEntry + row, row == kRaceRow ? fw::kRaceScreen : kMainScreen);
}

}  // namespace zrv::test
