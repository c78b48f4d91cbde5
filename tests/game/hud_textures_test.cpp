// The HUD's textures loaded at race set-up from a synthetic cartridge image that holds a small
// compressed picture at every address the loader may pick, each picture naming its address.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/kernel/compressed_loader.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/main_heap.h"
#include "game/render/display_list_words.h"
#include "game/render/race_hud.h"
#include "tests/kit/compressed_resource.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/synthetic_rom.h"

using namespace zrv::game;
namespace ht = zrv::game::hud_texture;
namespace hw = zrv::game::hud_words;
using recomp::load_u32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::game_bytes;
using zrv::test::game_call;

namespace {

constexpr uint32_t kHudArena = 0x80600000u;
constexpr uint32_t kHudTransformList = 0x80640000u;
constexpr uint32_t kBlocks = 0x80100000u;
// A marker for the track map's start address: finding it unchanged after the set-up shows that the
// loader did not rewrite that word.
constexpr uint32_t kUntouched = 0x00ABCDEFu;

// Cartridge addresses of the variants, and the pictures of the textures loaded from their own.
const uint32_t kVariantAddresses[] = {0x998610, 0x998650, 0x998690, 0x998710, 0x998790, 0x998820,
                                      0x998990, 0x998F30, 0x999450, 0x999A00};
// Texture 5, for example, has its own picture at 0x105000, well below the variants around
// 0x998000.
constexpr uint32_t own_address(uint32_t n) { return 0x100000 + 0x1000 * n; }

// 16 bytes that name the address they were loaded from.
std::vector<uint8_t> picture_of(uint32_t address) {
    std::vector<uint8_t> p(16);
    // The three low address bytes repeat, lowest first: 0x998610 gives 10 86 99 10 86 99 and so
    // on. Different cartridge addresses therefore give different pictures.
    for (size_t i = 0; i < p.size(); i++) p[i] = static_cast<uint8_t>(address >> (8 * (i % 3)));
    return p;
}

std::vector<uint8_t> hud_rom() {
    zrv::test::SyntheticRom rom(0xA00000);
    std::vector<uint32_t> addresses(std::begin(kVariantAddresses), std::end(kVariantAddresses));
    for (uint32_t n = 0; n < ht::kCount; n++) addresses.push_back(own_address(n));
    // The closest variants are 0x40 bytes apart, so a compressed picture has to fit in that space
    // or the next one would overwrite its end.
    for (uint32_t a : addresses) rom.put_bytes(a, zrv::test::make_compressed_resource({picture_of(a)}, a).bytes);
    return rom.big_endian();
}

// Every record 16 texels of 8 bits by one row, its own cartridge address, its image block.
void seed_records(uint8_t* m) {
    for (uint32_t n = 0; n < ht::kCount; n++) {
        const uint32_t t = ht::at(n);
        zrv::test::poke_words(m, t, {n == ht::kTrackMap ? kUntouched : own_address(n), 0, 1, 16, 1});
        // Each texture gets an image block of its own, 0x100 apart, so a pointer written to the
        // wrong block is noticed.
        store_u32(m, t + ht::kImageBlock, kBlocks + 0x100 * n);
    }
}

void prepare_hud_loader(uint8_t* rdram, recomp::CpuContext* ctx) {
    zrv::test::prepare_compressed_loader(rdram, ctx, kHudTransformList);
    // The arena's 0x20000 bytes end at 0x80620000, below the transform list at 0x80640000.
    game_call(rdram, ctx).arg(kHudArena).arg(0x20000).run(set_inflate_arena);
}

struct Expected {
    uint8_t units;
    int32_t game_mode;
    // Lists just the textures whose picture depends on the units or the mode; one that is absent
    // is expected from its own address.
    std::map<uint32_t, uint32_t> source;  // texture -> cartridge address of its picture
};

// Runs hud_textures_init once on seeded records and checks three things per texture: the cartridge
// address left in the record, the image pointer copied to its block, and the bytes that pointer
// leads to.
void check_init(const Expected& e) {
    zrv::test::run_kernel_case(hud_rom(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        prepare_hud_loader(rdram, ctx);
        seed_records(rdram);
        store_u8(rdram, hw::kUnitsByte, e.units);
        store_u32(rdram, hw::kGameMode, static_cast<uint32_t>(e.game_mode));
        // Read after the loader is prepared, so the difference taken at the end covers
        // hud_textures_init alone.
        const uint32_t free_before = load_u32(rdram, main_heap::kHeapFree);
        game_call(rdram, ctx).run(hud_textures_init);
        for (uint32_t n = 0; n < ht::kCount; n++) {
            // The track map is not loaded from the cartridge image; its record is checked on its
            // own below.
            if (n == ht::kTrackMap) continue;
            const uint32_t t = ht::at(n);
            const uint32_t source = e.source.count(n) ? e.source.at(n) : own_address(n);
            EXPECT_EQ(load_u32(rdram, t + ht::kImageStart), source) << n;
            const uint32_t image = load_u32(rdram, t + ht::kImage);
            EXPECT_EQ(load_u32(rdram, kBlocks + 0x100 * n + 4), image) << n;
            // Since a picture spells out its address, this proves which one was decompressed, not
            // merely what the record claims.
            EXPECT_EQ(game_bytes(rdram, image, 16), picture_of(source)) << n;
        }
        const uint32_t dial_end = load_u32(rdram, ht::at(ht::kCompactDialSmall) + ht::kImageEnd);
        // The end address must move along with the chosen start; a leftover end would give the
        // loader the wrong length for this variant.
        EXPECT_EQ(dial_end, e.source.at(ht::kCompactDialSmall) + 0x40);
        const uint32_t map = ht::at(ht::kTrackMap);
        EXPECT_EQ(load_u32(rdram, map + ht::kImage), ht::kMapImage);
        EXPECT_EQ(load_u32(rdram, map + ht::kImageStart), kUntouched);
        // Thirteen pictures of 16 bytes make 208, with nothing lost to rounding because 16 is the
        // heap's own step.
        EXPECT_EQ(free_before - load_u32(rdram, main_heap::kHeapFree), 13u * 16u) << "the map takes no buffer";
    });
}

}  // namespace

TEST(HudTextures, KilometresAndGameModeOneTakeTheirImages) {
    // 75 is the ASCII code of 'K'.
    check_init({75, 1, {{1, 0x998610}, {2, 0x998690}, {3, 0x998790}, {4, 0x999450}, {5, 0x999A00}}});
}

TEST(HudTextures, OtherUnitsAndModesTakeTheOtherImages) {
    // Neither 0 nor 'M' is 75, so both must lead to the same second set of images.
    for (uint8_t units : {uint8_t(0), uint8_t('M')}) {
        check_init({units, 2, {{1, 0x998650}, {2, 0x998710}, {3, 0x998820}, {4, 0x998990}, {5, 0x998F30}}});
    }
}
