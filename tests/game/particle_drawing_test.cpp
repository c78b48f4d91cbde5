// A car's smoke in the view passes: the queueing of its positions in the player's view (range and the
// transform-list commands), and the quad and state blocks that the overlay pass links into the
// ordering table by depth, with the block area's limit.
#include <gtest/gtest.h>

#include <vector>

#include "game/kernel/video_mode_words.h"
#include "game/race/car_particles.h"
#include "game/render/view_records.h"
#include "tests/game/mesh_scene.h"
#include "tests/game/track_scene.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::MeshScene;
using zrv::test::TrackScene;
using recomp::load_s16;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u32;

namespace {

namespace smoke_set = car_particles;
namespace smoke_pool = particle_pool;
namespace smoke_state = particle_state;

// A particle set in the view's scene: the camera at the origin, positions where the signal
// processor will write them.
struct SmokeScene : TrackScene {
    static constexpr uint32_t kSet = 0x80790000u, kPool = 0x80790040u, kPositions = 0x80791000u;
    SmokeScene() {
        // The track pass has to run before any smoke is queued, as the set's matrix takes its
        // scale from the view's.
        call(draw_track_sections, {camera_track::kTrackState});  // builds this view's world matrix
        open_view(0);
        set_word(kSet + smoke_set::kPool, kPool);
        set_word(kPool + smoke_pool::kPositions, kPositions);
        set_word(kPool + smoke_pool::kSlotCount, 128);
        set_word(kSet + smoke_set::kLiveCount, 3);
    }
    void place(Vec3 origin) { set_fixed(kSet + smoke_set::kOrigin, origin); }
};

TEST(SmokeQueue, ASetWithinRangeOfTheViewIsQueuedWithItsMatrices) {
    struct Case {
        const char* what;
        Vec3 origin;
        uint32_t live;
        bool queued;
    };
    // The distance from the camera decides: the squares sum to 16200 and 16381 in the first two
    // rows and to 16500 in the third, so the edge lies between them, where 128 squared is 16384.
    // The last row is close enough but has no live particle and is turned away for that alone.
    const Case cases[] = {
        {"(90, 90, 0)", {90.0f, 90.0f, 0.0f}, 3, true},
        {"(90, 91, 0)", {90.0f, 91.0f, 0.0f}, 3, true},
        {"(100, 80, 10)", {100.0f, 80.0f, 10.0f}, 3, false},
        {"nothing live", {0.0f, 10.0f, 0.0f}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmokeScene t;
        t.place(c.origin);
        t.set_word(SmokeScene::kSet + smoke_set::kLiveCount, c.live);
        // Taken before the call, so the checks below see only what this one call appends.
        const uint32_t from = t.head();
        const uint32_t signals = t.word(display_list_words::kRspSignalsPending);
        t.call(draw_car_attachment, {SmokeScene::kSet});
        const auto q = t.queue(0);
        ASSERT_EQ(q.size(), c.queued ? 1u : 0u);
        if (!c.queued) {
            // A set that is turned away must not leave any commands behind.
            EXPECT_EQ(t.head(), from);
            continue;
        }
        EXPECT_EQ(q[0].kind, particle_item::kDrawType);
        EXPECT_EQ(t.word(q[0].payload + particle_item::kTableSet), particle_tables::kTableSet);
        const uint32_t node = t.word(q[0].payload + particle_item::kNode);
        EXPECT_EQ(t.word(node), SmokeScene::kSet);
        const auto words = t.commands_since(from);
        // The fixed indexes below need at least these eight words, and a failed ASSERT ends the
        // test before they are used. Matrix addresses appear in them with 24 bits.
        ASSERT_GE(words.size(), 8u);
        EXPECT_EQ(words[0], 0x0403F870u);
        EXPECT_EQ(words[1], TrackScene::kFixedVp & 0xFFFFFFu);
        EXPECT_EQ(words[2], 0x0403F830u);
        EXPECT_EQ(words[4], 0x0A000830u);
        EXPECT_EQ(words[5], 0x087008B0u);
        // Setting the top bit turns the physical address back into a cached-segment address, the
        // form the memory helpers take.
        const uint32_t m = words[3] | 0x80000000u;
        const Vec3 tr = t.fixed_translation(m);
        EXPECT_EQ(tr.x, c.origin.x);
        EXPECT_EQ(tr.y, c.origin.y);
        EXPECT_EQ(words[words.size() - 2], 0x12000000u) << "ends with a signal";
        EXPECT_EQ(t.word(display_list_words::kRspSignalsPending), signals + 1);
        // The view's 1/32 scale, quartered for the set's 1/128 units.
        EXPECT_EQ(recomp::load_u16(t.rdram(), m + mtx_fixed_frac(0)), 0x0800u >> 2);
    }
}

// The overlay side on plain memory: 64 buckets, a camera and viewport giving a screen scale of 256.
class SmokeBlocks : public ::testing::Test {
protected:
    static constexpr uint32_t kSet = 0x80300000u, kPool = 0x80300040u, kStates = 0x80301000u;
    static constexpr uint32_t kPoints = 0x80302000u, kNode = 0x80303000u;
    static constexpr uint32_t kCamera = 0x80304000u, kViewport = 0x80304100u;
    static constexpr uint32_t kMode = 0x80304200u;
    SmokeBlocks() : s(mem.rdram(), 64), rdram(mem.rdram()) {
        store_u32(rdram, kNode + particle_node::kSet, kSet);
        store_u32(rdram, kNode + particle_node::kPoints, kPoints);
        store_u32(rdram, kSet + smoke_set::kPool, kPool);
        store_s32(rdram, kPool + smoke_pool::kSlotCount, 128);
        store_u32(rdram, kPool + smoke_pool::kStates, kStates);
        store_u32(rdram, view_pass::kDrawCamera, kCamera);
        // This cotangent, the viewport halfword and the perspective norm multiply to the screen
        // scale: 2 x 16 x 8 = 256.
        recomp::store_f32(rdram, kCamera + camera::kFovCot, 2.0f);
        store_u32(rdram, view_pass::kDrawViewport, kViewport);
        store_s16(rdram, kViewport + 2, 16);
        recomp::store_u16(rdram, view_pass::kPerspNorm, 8);
        store_u32(rdram, video_mode_words::kVideoModeCurrent, kMode);
    }
    void particle(uint32_t k, int16_t size, uint8_t age, int16_t depth, int16_t x = 100, int16_t y = 50) {
        // State entries are 8 bytes apart and points 16, and slot k indexes both.
        const uint32_t e = kStates + 8 * k, p = kPoints + 16 * k;
        store_s16(rdram, e + smoke_state::kSize, size);
        recomp::store_u8(rdram, e + smoke_state::kAge, age);
        recomp::store_u8(rdram, e + smoke_state::kRed, 0x11);
        recomp::store_u8(rdram, e + smoke_state::kGreen, 0x22);
        recomp::store_u8(rdram, e + smoke_state::kBlue, 0x33);
        store_s16(rdram, p, x);
        store_s16(rdram, p + 2, y);
        // The half size is size x word / 2^21, so 2^20 gives size / 2 and 2^24 gives size x 8.
        store_u32(rdram, p + 4, 1u << 20);  // half = size / 2
        recomp::store_u8(rdram, p + 0xD, 0x44);
        store_s16(rdram, p + 0xE, depth);
    }
    void emit() {
        // 63 is the highest bucket index, not the number of buckets.
        zrv::test::Call(rdram).arg(kNode).arg(MeshScene::kTails).arg(63).arg(MeshScene::kStateTables).run(emit_ordered_primitives);
    }
    uint32_t w(uint32_t a) const { return load_u32(rdram, a); }

    // Has to stay declared ahead of s and rdram: members are initialised in order of declaration,
    // and both take their pointer from it.
    zrv::test::GameMemory mem;
    MeshScene s;
    uint8_t* rdram;
};

TEST_F(SmokeBlocks, EachParticleIsAQuadThenAStateBlockInTheBucketOfItsDepth) {
    particle(0, 20, 5, 63);
    particle(1, 20, 5, 64);
    particle(2, 24, 37, 64, 10, 20);
    particle(3, 0, 5, 200);
    particle(4, 20, 5, 320);  // b = 70 > 63
    emit();
    EXPECT_EQ(s.bucket(17 - 1).size(), 0u);
    // Blocks are appended at the bucket's tail, so the chain keeps slot order: quad and state
    // block of slot 1, then those of slot 2.
    const auto chain = s.bucket(17);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0].type, 4u);
    EXPECT_EQ(chain[1].type, 0u);
    EXPECT_EQ(chain[2].type, 4u);
    EXPECT_EQ(chain[3].type, 0u);
    // Space is taken downwards from the top: 80 bytes for the quad, made of a 16-byte head and
    // four 16-byte corners, then 16 for the state block.
    EXPECT_EQ(chain[0].at, MeshScene::kBlockTop - 80);
    EXPECT_EQ(chain[1].at, MeshScene::kBlockTop - 96);
    EXPECT_EQ(w(chain[0].at), 0x10000000u | (chain[1].at & 0xFFFFFFu)) << "the quad links its state block";
    // A link carries the type of the block it points to in its low bits: 4 ahead of a quad, 0
    // ahead of a state block.
    EXPECT_EQ(w(chain[1].at), 0x10000000u | (chain[2].at & 0xFFFFFFu) | 4u);
    EXPECT_EQ(w(chain[1].at + 4), particle_tables::kQuadState);
    EXPECT_EQ(w(chain[1].at + 8), 0u);
    size_t total = 0;
    for (uint32_t n = 0; n < 64; n++) total += s.bucket(n).size();
    EXPECT_EQ(total, 4u) << "depth 63, size 0 and a bucket past the last are not drawn";
    // Two particles at 96 bytes each make 192, so the three skipped ones took no room.
    EXPECT_EQ(w(frame_pool::kDlBlockTop), MeshScene::kBlockTop - 192);

    // Slot 1: sy = trunc(2 x 16 x 8) = 256, half 10, hx = hy = 0.
    const uint32_t q = chain[0].at;
    // The particle's age selects the entry in the three state tables, 5 here and 37 for slot 2 in
    // the last check.
    EXPECT_EQ(w(q + 4), MeshScene::state_word(0, 5));
    EXPECT_EQ(w(q + 8), MeshScene::state_word(1, 5));
    EXPECT_EQ(w(q + 12), MeshScene::state_word(2, 5));
    EXPECT_EQ(w(q + 0x10 + 4), 0x11223344u);
    // The first corner has the pair (0, 0x400) and the last one (0x400, 0), so the second
    // coordinate falls as y grows.
    EXPECT_EQ(w(q + 0x10 + 8), 0x00000400u);
    EXPECT_EQ(w(q + 0x20 + 8), 0x04000400u);
    EXPECT_EQ(w(q + 0x40 + 8), 0x04000000u);
    EXPECT_EQ(w(q + 0x40 + 12), 0x0000F000u);
    EXPECT_EQ(w(chain[2].at + 4), MeshScene::state_word(0, 37));
}

TEST_F(SmokeBlocks, TheQuadSpansTheSizeOnScreenAndTheHalfWidthModeHalvesItsWidth) {
    for (bool half_width : {false, true}) {
        SCOPED_TRACE(half_width);
        store_u32(rdram, kMode + video_mode_words::kModeVariant, half_width ? 1u : 0u);
        particle(0, 32, 3, 64, 100, 50);
        // Must follow particle(), which writes 2^20 into the same word.
        store_u32(rdram, kPoints + 4, 1u << 24);  // half = 32 x 8 = 256; hy = (256 x 256) >> 12 = 16
        emit();
        const uint32_t q = s.bucket(17)[0].at;
        // Only the width changes: x runs from 92 to 108 instead of 84 to 116, while y runs from 34
        // to 66 in both modes.
        const int32_t hx = half_width ? 8 : 16;
        EXPECT_EQ(load_s16(rdram, q + 0x10), 100 - hx);
        EXPECT_EQ(load_s16(rdram, q + 0x12), 50 - 16);
        EXPECT_EQ(load_s16(rdram, q + 0x40), 100 + hx);
        EXPECT_EQ(load_s16(rdram, q + 0x42), 50 + 16);
        // Restores the block top, empties each head and points each tail at its own head.
        // Otherwise the second pass would append behind the first quad, and element 0 of the
        // bucket would still be the old one.
        store_u32(rdram, frame_pool::kDlBlockTop, MeshScene::kBlockTop);
        for (uint32_t n = 0; n < 64; n++) {
            store_u32(rdram, MeshScene::kHeads + 4 * n, 0x10000000u);
            store_u32(rdram, MeshScene::kTails + 4 * n, MeshScene::kHeads + 4 * n);
        }
    }
}

TEST_F(SmokeBlocks, ABlockAreaTooSmallStopsEmittingAndLeavesTheMainListAlone) {
    // Room for one particle's 96 bytes and a little more.
    const uint32_t floor = MeshScene::kBlockTop - 96 - 40;
    // The main list's head is the lower bound for the blocks. After one particle 40 bytes are
    // left, fewer than the 96 the next one needs.
    store_u32(rdram, display_list_words::kMainListHead, floor);
    // The pattern includes the address, so a word copied from elsewhere in the range would show as
    // well as an overwritten one.
    for (uint32_t a = floor - 64; a < floor; a += 4) store_u32(rdram, a, 0xC0DE0000u | a);
    for (uint32_t k = 0; k < 3; k++) particle(k, 20, 5, 64);
    emit();
    EXPECT_EQ(s.bucket(17).size(), 2u) << "one particle emitted";
    bool untouched = true;
    // Checks the 64 patterned bytes and the 40 free ones above them, which must still be zero: a
    // particle that does not fit may not be written even in part.
    for (uint32_t a = floor - 64; a < MeshScene::kBlockTop - 96; a += 4) untouched &= w(a) == (a < floor ? (0xC0DE0000u | a) : 0u);
    EXPECT_TRUE(untouched);
    EXPECT_EQ(w(frame_pool::kDlBlockTop), MeshScene::kBlockTop - 96);
}

}  // namespace
