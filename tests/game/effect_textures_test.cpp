// The six effect textures of a scene, unpacked from a synthetic cartridge image into buffers from the
// top of the main heap.
#include <gtest/gtest.h>

#include <vector>

#include "game/kernel/main_heap.h"
#include "game/render/glow_record.h"
#include "game/render/renderer_services.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/compressed_resource.h"
#include "tests/kit/synthetic_rom.h"

using namespace zrv::game;
using recomp::load_u32;
using recomp::store_u32;
using zrv::test::game_bytes;
using zrv::test::game_call;

namespace {

// Work memory for the unpacking, kept apart from the heap whose use is measured.
constexpr uint32_t kEffectArena = 0x80600000u, kEffectTransformList = 0x80640000u;
// The pictures lie 0x3000 apart, far more than the 112 bytes of the largest one before packing.
constexpr uint32_t effect_rom_offset(uint32_t i) { return 0x200000 + 0x3000 * i; }

// Texture i: 32 + 16 i bytes that name it.
std::vector<uint8_t> effect_picture(uint32_t i) {
    std::vector<uint8_t> p(32 + 16 * i);
    // The start value wraps at 256, so pictures 0 and 4 begin alike and differ by their lengths,
    // 32 and 96.
    for (size_t k = 0; k < p.size(); k++) p[k] = static_cast<uint8_t>(0x40 * i + k);
    return p;
}

}  // namespace

TEST(EffectTextures, SixCompressedTexturesAreUnpackedIntoHeapBuffers) {
    zrv::test::SyntheticRom rom(0x400000);
    for (uint32_t i = 0; i < glow_data::kEffectTextureCount; i++) {
        rom.put_bytes(effect_rom_offset(i), zrv::test::make_compressed_resource({effect_picture(i)}, effect_rom_offset(i)).bytes);
    }
    zrv::test::run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::prepare_compressed_loader(rdram, ctx, kEffectTransformList);
        game_call(rdram, ctx).arg(kEffectArena).arg(0x20000).run(set_inflate_arena);
        for (uint32_t i = 0; i < glow_data::kEffectTextureCount; i++) {
            store_u32(rdram, glow_data::kEffectTextureRomTable + 8 * i, effect_rom_offset(i));
            // Each table entry is two words and only the first holds the offset; the second is
            // filled with a value that would make a loader relying on it fail.
            store_u32(rdram, glow_data::kEffectTextureRomTable + 8 * i + 4, 0xBAD0BAD0u);
        }
        // Read after the loader and its arena are set up, so that the difference below counts only
        // the texture buffers.
        const uint32_t free_before = load_u32(rdram, main_heap::kHeapFree);
        game_call(rdram, ctx).run(load_effect_resources);
        uint32_t bytes = 0;
        for (uint32_t i = 0; i < glow_data::kEffectTextureCount; i++) {
            const uint32_t buffer = load_u32(rdram, glow_data::kEffectTextures + 4 * i);
            EXPECT_EQ(game_bytes(rdram, buffer, effect_picture(i).size()), effect_picture(i)) << i;
            // Heap blocks are counted in steps of 16 bytes. The sizes 32, 48 and so on to 112
            // already fit, so the sum is 432.
            bytes += (static_cast<uint32_t>(effect_picture(i).size()) + 15) & ~15u;
        }
        EXPECT_EQ(free_before - load_u32(rdram, main_heap::kHeapFree), bytes) << "one buffer of its own size per texture";
    });
}
