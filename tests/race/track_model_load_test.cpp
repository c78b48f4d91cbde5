// The track model load on a small synthetic model in a synthetic cartridge image (on a game thread
// beside the kernel's DMA relay, in a child process), and the layout's marker ring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/game_memory.h"
#include "game/career/game_tables.h"
#include "game/kernel/math_types.h"
#include "game/race/race_progress.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/race/track_state.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/compressed_resource.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_rom.h"

using namespace zrv::game;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_u32;
using zrv::test::Call;

namespace {

constexpr uint32_t kModelRom = 0x120000u;
constexpr uint32_t kTrackTransformList = 0x80600000u;
constexpr uint32_t kTrack = 3;

// Model fields are written as 32-bit words, so a float has to go in as its bit pattern; memcpy
// copies the bits without converting the value.
uint32_t float_word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// A TrackData of 0x1000 bytes: a block slot, a collision-mesh part of two items over two layouts,
// a section part of one item, one animated stream with cartridge key tables, and the light record.
std::vector<uint8_t> synthetic_track_model() {
    // The zero fill matters: part headers not written below keep null pointers and counts of 0.
    // Pointers are stored as offsets from the model's start, as they must be before relocation.
    std::vector<uint8_t> m(0x1000, 0);
    const auto w = [&](uint32_t at, uint32_t v) { zrv::test::put_be32(m, at, v); };
    w(track_data::kModelBytes, 0x1000);
    w(track_data::kBlockSlot, 0x900);
    const uint32_t mesh = track_data::kSurfaceParts;
    w(mesh + track_part::kItems, 0x400);
    w(mesh + track_part::kItemCount, 2);
    // Two levels of offsets: the list at 0x420 names 0x460 and 0x470, and the second word of each
    // of those holds a further offset. The test reads 0x464 back to see that relocation reaches
    // the inner level.
    w(mesh + track_part::kLayoutLists, 0x420);
    w(mesh + track_part::kLayoutCount, 2);
    w(mesh + 0x10, 0x440);  // TrackRomEntry array
    w(0x420, 0x460);
    w(0x424, 0x470);
    w(0x464, 0x4F0);
    w(0x474, 0x4F8);
    // Entries are 12 bytes apart: two cartridge offsets, then a word equal to their difference.
    // For i = 1 they are 0x30, 0x38 and 8. The offsets count from the end of the packed model, not
    // from the start of the cartridge.
    for (uint32_t i = 0; i < 2; i++) {
        w(0x440 + 12 * i, 0x10 + 0x20 * i);
        w(0x444 + 12 * i, 0x18 + 0x20 * i);
        w(0x448 + 12 * i, 0x8);
    }
    const uint32_t sections = track_data::kSectionParts;
    w(sections + track_part::kItems, 0x480);
    w(sections + track_part::kItemCount, 1);
    w(sections + 0x18, 0x490);
    w(0x490, 0x50);
    w(0x494, 0x58);
    w(track_data::kAnimStreams, 0x500);
    w(track_data::kAnimStreamCount, 1);
    // Two keys, and accordingly two cartridge offsets in the table at 0x560. The table's own
    // address is relocated in memory, while its contents are rebased on the cartridge.
    w(0x500 + anim_stream::kKeyCount, 2);
    w(0x500 + anim_stream::kKeys, 0x540);
    w(0x500 + anim_stream::kStreamRomA, 0x560);
    w(0x560, 0x100);
    w(0x564, 0x200);
    w(track_data::kLightRecord, 0x600);
    // The vector (0, 3, 4) has length 5, so it normalises to (0, 0.6, 0.8) and the expected values
    // can be worked out by hand.
    w(0x610, float_word(0.0f));
    w(0x614, float_word(3.0f));
    w(0x618, float_word(4.0f));
    return m;
}

TEST(TrackModelLoad, UnpacksRelocatesRebasesAndLightsTheModel) {
    const std::vector<uint8_t> model = synthetic_track_model();
    const auto resource = zrv::test::make_compressed_resource({model}, kModelRom);
    zrv::test::SyntheticRom rom;
    rom.put_bytes(kModelRom, resource.bytes);
    // The resource's first four bytes, big-endian, give the total size from which the model's end
    // follows.
    const uint32_t total = (uint32_t{resource.bytes[0]} << 24) | (uint32_t{resource.bytes[1]} << 16) |
                           (uint32_t{resource.bytes[2]} << 8) | resource.bytes[3];
    // The size is rounded up to an even number: 0x123 would become 0x124. Cartridge offsets in the
    // model are relative to this rounded end.
    const uint32_t end = kModelRom + ((total + 1) & ~1u);
    zrv::test::run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::set_game_float_mode();
        zrv::test::prepare_compressed_loader(rdram, ctx, kTrackTransformList);
        const uint32_t state = track_state::kAddress;
        const uint32_t sp = static_cast<uint32_t>(ctx->r29) - 0x400u;
        // The loader finds the model through the definition record of track 3; a non-zero index
        // also brings the record size into the address.
        store_u32(rdram, game_tables::kTrackDefs + track_def::kBytes * kTrack + track_model::kTrackDefRom, kModelRom);
        // Lowering by 0.3 takes the normalised z from 0.8 to 0.5, which is where the 0.5 in the
        // expected length comes from.
        recomp::store_f32(rdram, track_model::kLightLowering, 0.3f);
        // A non-zero value beforehand, so that reading 0 after the load shows that the load
        // cleared it.
        store_u32(rdram, state + track_state::kReversed, 7);
        // The buffer must exist before the load, which unpacks into the address kept in the state.
        // Its 0x10000 bytes are well above the model's 0x1000.
        Call(rdram, sp).arg(state).arg(0x10000).run(heap_alloc_buffer);
        const uint32_t t = load_u32(rdram, state + track_state::kData);
        EXPECT_EQ(t & 15, 0u);
        EXPECT_EQ(load_u32(rdram, state + track_state::kDataBytes), 0x10000u);

        EXPECT_EQ(Call(rdram, sp).arg(state).arg(kTrack).run(track_model_load).v0(), 1u);
        EXPECT_EQ(load_s32(rdram, state + track_state::kLayout), -1);
        EXPECT_EQ(load_s32(rdram, state + track_state::kLayoutCopy), -1);
        EXPECT_EQ(load_s32(rdram, state + track_state::kReversed), 0);
        EXPECT_EQ(load_u32(rdram, t + track_data::kModelBytes), 0x1000u);
        // Relocated: the block slot and the part headers' words.
        EXPECT_EQ(load_u32(rdram, t + track_data::kBlockSlot), t + 0x900);
        EXPECT_EQ(load_u32(rdram, t + track_data::kSurfaceParts + track_part::kLayoutLists), t + 0x420);
        EXPECT_EQ(load_u32(rdram, t + 0x464), t + 0x4F0);
        // Cartridge entries made absolute from the model's end: every part's entries, the streams' keys.
        for (uint32_t i = 0; i < 2; i++) {
            EXPECT_EQ(load_u32(rdram, t + 0x440 + 12 * i), end + 0x10 + 0x20 * i);
            EXPECT_EQ(load_u32(rdram, t + 0x444 + 12 * i), end + 0x18 + 0x20 * i);
            // The third word is no address and must come through without the base added.
            EXPECT_EQ(load_u32(rdram, t + 0x448 + 12 * i), 0x8u);
        }
        EXPECT_EQ(load_u32(rdram, t + 0x490), end + 0x50);
        EXPECT_EQ(load_u32(rdram, t + 0x494), end + 0x58);
        EXPECT_EQ(load_u32(rdram, t + 0x560), end + 0x100);
        EXPECT_EQ(load_u32(rdram, t + 0x564), end + 0x200);
        // The light: offset -500 L, direction normalised, lowered and normalised again.
        const Vec3 offset = load_vec3(rdram, track_model::kLightOffset);
        // The offset uses the vector before it is normalised: -500 * 3 = -1500 and -500 * 4 =
        // -2000.
        EXPECT_EQ(offset.y, -1500.0f);
        EXPECT_EQ(offset.z, -2000.0f);
        const Vec3 light = load_vec3(rdram, state + track_state::kLightDirection);
        // After lowering, (0, 0.6, 0.5) has length sqrt(0.61), about 0.781, giving a final
        // direction near (0, 0.768, 0.640).
        const float len = std::sqrt(0.6f * 0.6f + 0.5f * 0.5f);
        EXPECT_FLOAT_EQ(light.y, 0.6f / len);
        EXPECT_FLOAT_EQ(light.z, 0.5f / len);
    });
}

TEST(TrackModelLoad, MarkerRingOfTheLayoutAndTheShotListLoad) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    constexpr uint32_t kList = 0x80200000u, kMarkers = 0x80200100u;
    const auto marker = [](uint32_t i) { return kMarkers + marker_list::kMarkerBytes * i; };
    store_u32(rdram, kList + marker_list::kMarkers, kMarkers);
    store_u32(rdram, kList + marker_list::kCount, 3);
    for (uint32_t i = 0; i < 3; i++) {
        // Recognisable link values show afterwards which markers were linked and which were left
        // alone.
        store_u32(rdram, marker(i) + track_marker::kNext, 0xAAAA0000u + i);
        store_u32(rdram, marker(i) + track_marker::kPrev, 0xBBBB0000u + i);
        // The mask has one bit per layout. 0x0004 is bit 2 and excludes marker 1 from layout 2,
        // the one built below; 0x0001 excludes the others from layout 0 alone, so they stay in.
        recomp::store_u16(rdram, marker(i) + marker_list::kExcludedLayouts, i == 1 ? 0x0004 : 0x0001);
    }
    // The second argument comes back unchanged as the result, for the marker list here and for the
    // shot list below.
    EXPECT_EQ(Call(rdram).arg(kList).arg(0x80234560u).arg(2).run(track_marker_list_build).v0(), 0x80234560u);
    EXPECT_EQ(load_u32(rdram, kList + marker_list::kHead), marker(0));
    // Markers 0 and 2 close into a ring of two, so each is both the next and the previous of the
    // other.
    EXPECT_EQ(load_u32(rdram, marker(0) + track_marker::kNext), marker(2));
    EXPECT_EQ(load_u32(rdram, marker(2) + track_marker::kNext), marker(0));
    EXPECT_EQ(load_u32(rdram, marker(0) + track_marker::kPrev), marker(2));
    EXPECT_EQ(load_u32(rdram, marker(2) + track_marker::kPrev), marker(0));
    // The excluded marker keeps its seeded links: it is skipped, not unlinked.
    EXPECT_EQ(load_u32(rdram, marker(1) + track_marker::kNext), 0xAAAA0001u);
    EXPECT_EQ(load_u32(rdram, marker(1) + track_marker::kPrev), 0xBBBB0001u);
    EXPECT_EQ(Call(rdram).arg(kList + 0x0C).arg(0x80234560u).arg(2).run(track_shot_list_load).v0(), 0x80234560u);
}

}  // namespace
