// The face emitters on a synthetic transformed mesh: the unsorted chain of the far scenery, the
// depth-sorted emitter with its facing and mask tests and its drawers, the polygon clipper with its
// edge routines, a block area that runs into the main list, and the boot-time marker patcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "game/kernel/frame_allocators.h"
#include "game/kernel/frame_clock.h"
#include "game/race/track_locator.h"
#include "game/render/cache_hint_patcher.h"
#include "game/render/display_list_words.h"
#include "game/render/mesh_emitters.h"
#include "game/render/ordering_chains.h"
#include "game/render/polygon_clipper.h"
#include "game/render/renderer_services.h"
#include "game/render/view_words.h"
#include "n64os/src/message_queue.h"
#include "tests/game/kernel_memory.h"
#include "tests/game/mesh_scene.h"
#include "tests/kit/child_process.h"
#include "tests/kit/test_code_table.h"

using namespace zrv::game;
namespace dlw = zrv::game::display_list_words;
using recomp::load_s16;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::MeshScene;

namespace {

using Words = std::vector<uint32_t>;

// Game memory with a synthetic mesh and eight depth buckets. The helpers rely on the block layout:
// a link word, three state words, then one 16-byte slot per vertex from 0x10 on. A triangle
// therefore takes 16 + 3 * 16 = 64 bytes and a quad 80, the steps by which the tests expect the
// block top to move.
struct Emit : zrv::test::KernelMemory {
    MeshScene s{rdram(), 8};
    Words words(uint32_t at, uint32_t n) {
        Words out;
        for (uint32_t i = 0; i < n; i++) out.push_back(load_u32(rdram(), at + 4 * i));
        return out;
    }
    Words slot(uint32_t block, uint32_t k) { return words(block + 0x10 + 16 * k, 4); }
    uint32_t xy(uint32_t vertex) { return load_u32(rdram(), MeshScene::vertex_at(vertex)); }
    // A slot of the unsorted emitter: the inverse depth stands in for the colour.
    Words flat_slot(uint32_t v) { return {xy(v), 0xD0000000u + v, MeshScene::texture_word(v), 0xD0000000u + v}; }
    // With the alpha switch on, the low byte of the colour word is replaced by 0x11 and the upper
    // three bytes stay. The other words of the slot are the same either way.
    Words sorted_slot(uint32_t v, bool alpha = false) {
        const uint32_t colour = alpha ? (MeshScene::colour_word(v) & ~0xFFu) | 0x11 : MeshScene::colour_word(v);
        return {xy(v), colour, MeshScene::texture_word(v), 0xD0000000u + v};
    }
    // The signal-processor breaks that the drawers wait for, already delivered.
    void give_signals(int n) {
        // The queue is created afresh before the messages go in, and the pending count is set to
        // the same n. The two must agree, since a drawer takes a message for a signal it believes
        // is pending.
        n64os::osCreateMesgQueue(rdram(), dlw::kRspSignalQueue, dlw::kRspSignalBuffer, dlw::kRspSignalSlots);
        for (int i = 0; i < n; i++) n64os::place_message(rdram(), dlw::kRspSignalQueue, 0, false);
        store_s32(rdram(), dlw::kRspSignalsPending, n);
    }
    // Blocks are handed out downward from the top, so this word falls by 64 or 80 for each face
    // drawn.
    uint32_t block_top() { return load_u32(rdram(), frame_pool::kDlBlockTop); }
};

// Address of the warning text. The block area test pokes its own wording here and then looks for
// it in the output.
constexpr uint32_t kDebugPrintWarning = 0x8009AB70u;

}  // namespace

TEST(FaceBlocks, FacesChainInMeshOrderLeavingOutOnlyThoseBeyondOnePlane) {
    Emit k;
    uint8_t* m = k.rdram();
    MeshScene& s = k.s;
    // These six vertices lie on the line y = 2x, so faces built from them have no area. They are
    // still expected in the chain, because this emitter makes no facing test.
    for (uint32_t i = 0; i < 6; i++) s.vertex(i, static_cast<int16_t>(10 * i), static_cast<int16_t>(20 * i), 100);
    // The last argument is the outcode. The codes 0x01, 0x03 and 0x09 share bit 0x01, so their AND
    // is nonzero and the face is left out. Adding vertex 0, whose code is 0, makes the AND zero
    // and the quad is drawn.
    s.vertex(6, 2000, 10, 100, 0x01);
    s.vertex(7, 2000, -900, 100, 0x03);
    s.vertex(8, 2100, 10, 100, 0x09);
    s.face({0, 1, 2}, 0, 0, 3);
    s.face({3, 4, 5});
    s.face({6, 7, 8});  // all three beyond the right edge
    s.face({2, 1, 0});
    s.face({6, 7, 8, 0});  // one vertex inside: drawn whole
    constexpr uint32_t kOldTail = 0x80190000u, kCell = 0x80190100u;
    // 0x10000000 is the end mark of a chain. The cell names the last block, so the emitter has to
    // overwrite that block's link and then move the cell on to its own last block.
    store_u32(m, kOldTail, 0x10000000u);
    store_u32(m, kCell, kOldTail);

    k.call(emit_face_blocks, {MeshScene::kInstance, kCell, MeshScene::kStateTables});
    const auto blocks = s.chain_from(kOldTail);
    ASSERT_EQ(blocks.size(), 4u);
    const uint32_t top = MeshScene::kBlockTop;
    // Three triangles of 64 bytes end at 192 below the top, and the quad's 80 bring it to 272. The
    // dropped face takes no room, or the fourth address would be lower.
    const uint32_t expected_at[] = {top - 64, top - 128, top - 192, top - 272};
    const uint32_t expected_type[] = {2, 2, 2, 4};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(blocks[i].at, expected_at[i]) << i;
        EXPECT_EQ(blocks[i].type, expected_type[i]) << i;
    }
    EXPECT_EQ(load_u32(m, blocks[3].at), 0x10000000u);
    EXPECT_EQ(load_u32(m, kCell), blocks[3].at);
    EXPECT_EQ(k.block_top(), top - 272);
    // Second, first, third (and fourth) of the face.
    EXPECT_EQ(k.slot(blocks[0].at, 0), k.flat_slot(1));
    EXPECT_EQ(k.slot(blocks[0].at, 1), k.flat_slot(0));
    EXPECT_EQ(k.slot(blocks[0].at, 2), k.flat_slot(2));
    EXPECT_EQ(k.words(blocks[0].at + 4, 3), (Words{MeshScene::state_word(0, 3), MeshScene::state_word(1, 3), MeshScene::state_word(2, 3)}));
    for (uint32_t j = 0; j < 4; j++) EXPECT_EQ(k.slot(blocks[3].at, j), k.flat_slot(std::array<uint32_t, 4>{7, 6, 8, 0}[j])) << j;

    // An empty mesh writes nothing, not even the chain's end.
    Emit empty;
    // A value unlike the end mark, so that even a harmless-looking rewrite of the chain's end
    // would be noticed.
    store_u32(empty.rdram(), kOldTail, 0x12345678u);
    store_u32(empty.rdram(), kCell, kOldTail);
    empty.call(emit_face_blocks, {MeshScene::kInstance, kCell, MeshScene::kStateTables});
    EXPECT_EQ(load_u32(empty.rdram(), kOldTail), 0x12345678u);
    EXPECT_EQ(empty.block_top(), MeshScene::kBlockTop);
}

TEST(FaceBlocks, FarMeshGoesAtTheEndOfBucketZeroBehindItsFogColour) {
    Emit k;
    uint8_t* m = k.rdram();
    constexpr uint32_t kView = 0x80190000u, kTrack = 0x80191000u, kInstanceWord = 0x80192000u;
    store_u32(m, view_words::kCurrentView, kView);
    // The fourth byte comes out inverted in the list checked below: 0xFF - 0x40 = 0xBF, which
    // gives the word 0x123456BF. The three colour bytes pass through unchanged.
    const uint8_t fog[4] = {0x12, 0x34, 0x56, 0x40};
    for (uint32_t i = 0; i < 4; i++) store_u8(m, kView + view_words::kFogColour + i, fog[i]);
    store_s32(m, view_words::kViewCount, 4);
    store_u32(m, track_state::kAddress, kTrack);
    // This drawer finds its three state tables in the track record from 0x11C on, whereas the
    // object node drawer further down takes them from 0xF4.
    for (uint32_t t = 0; t < 3; t++) store_u32(m, kTrack + 0x11C + 4 * t, load_u32(m, MeshScene::kStateTables + 4 * t));
    store_u32(m, kInstanceWord, MeshScene::kInstance);
    for (uint32_t i = 0; i < 3; i++) k.s.vertex(i, static_cast<int16_t>(i), 0, 100);
    k.s.face({0, 1, 2});
    // Something must already be in bucket 0, or the test could not tell appending from putting in
    // front. The expected order is this item, the fog colour block, then the mesh.
    k.call(ot_append_bucket, {0, 0x80193000u, 2});
    k.give_signals(1);

    k.call(draw_far_mesh, {kInstanceWord});
    const auto bucket = k.s.bucket(0);
    ASSERT_EQ(bucket.size(), 3u);
    EXPECT_EQ(bucket[0].at, 0x80193000u);
    EXPECT_EQ(bucket[1].type, 0u);
    EXPECT_EQ(bucket[2].type, 2u);
    const Words state = k.words(bucket[1].at + 4, 3);
    EXPECT_EQ(state[0], 0x8007EEA0u);
    EXPECT_EQ(state[2], 0u);
    // The middle state word is the address of a short display list. 0xDF000000 ends that list, so
    // without it the processor would run on into whatever follows.
    EXPECT_EQ(k.words(state[1], 4), (Words{0xFA001700u, 0x123456BFu, 0xDF000000u, 0}));
    EXPECT_EQ(k.slot(bucket[2].at, 0), k.flat_slot(1));
    EXPECT_EQ(load_u32(m, dlw::kRspSignalsPending), 0u) << "the item's signal was waited for";
}

TEST(SortedMesh, DepthFacingAndMaskDecideTheBucket) {
    // A = (0, 0), B = (bx, 0), C = (0, cy): cross = bx x cy. Eight buckets, so the last index is 7.
    struct Case {
        const char* what;
        int16_t bias;
        std::array<int16_t, 3> z;
        int16_t bx, cy;
        int32_t flip;
        uint16_t mask_bits;
        int bucket;  // -1: not drawn
    };
    // The bucket is 7 - d, where d is the z sum shifted right by 5, less the bias. For z 32, 32,
    // 33 and bias -1: 97 >> 5 = 3, d = 4, bucket 3. A negative d is clamped to the last bucket and
    // a d above 7 drops the face. A z sum of -1 must shift to -1 and be clamped; a logical shift
    // would give a huge depth and lose the face.
    const Case cases[] = {
        {"d = last + 1 is dropped", -8, {0, 0, 0}, 100, -100, 0, 0, -1},
        {"d = last goes to bucket 0", -7, {0, 0, 0}, 100, -100, 0, 0, 0},
        {"d = -5 goes to the last bucket", 5, {0, 0, 0}, 100, -100, 0, 0, 7},
        {"depth is the z sum over 32, less the bias", -1, {32, 32, 33}, 100, -100, 0, 0, 3},
        {"a negative z sum shifts arithmetically", 0, {-1, 0, 0}, 100, -100, 0, 0, 7},
        {"cross -16 is not drawn", 0, {0, 0, 0}, 16, -1, 0, 0, -1},
        {"cross -17 is drawn", 0, {0, 0, 0}, 17, -1, 0, 0, 7},
        {"flipped, cross 16 is drawn", 0, {0, 0, 0}, 16, 1, -1, 0, 7},
        {"flipped, cross 15 is not", 0, {0, 0, 0}, 15, 1, -1, 0, -1},
        {"mask bits that meet the face mask skip the face", 0, {0, 0, 0}, 100, -100, 0, 0x0100, -1},
    };
    for (const Case& c : cases) {
        Emit k;
        uint8_t* m = k.rdram();
        // The uneven limits of the cross product fit one rule: (cross >> 4) xor flip has to be
        // below -1. Unflipped, -17 gives -2 and is drawn, while -16 gives -1 and is not. With flip
        // -1, 16 gives 1 xor -1 = -2 and is drawn, while 15 gives 0 xor -1 = -1 and is not.
        store_s32(m, render_switches::kBackfaceFlip, c.flip);
        // The face's mask bits 0x0100 meet 0x0101 in one bit, which is enough to skip it. The
        // other cases carry no mask bits and pass.
        store_u32(m, render_switches::kFaceMask, 0x0101);
        k.s.vertex(0, 0, 0, c.z[0]);
        k.s.vertex(1, c.bx, 0, c.z[1]);
        k.s.vertex(2, 0, c.cy, c.z[2]);
        if (c.mask_bits != 0) {
            // Vertices past the end of usable memory: reading one would fault.
            store_u32(m, MeshScene::kInstance + model_instance::kScreenVertices, 0x9FFF8000u);
            k.s.face({0x7FFF, 0x7FFF, 0x7FFF}, c.bias, c.mask_bits);
        } else {
            k.s.face({0, 1, 2}, c.bias);
        }
        k.call(emit_sorted_mesh, {MeshScene::kInstance, MeshScene::kTails, 7, MeshScene::kStateTables});
        for (uint32_t b = 0; b < 8; b++) {
            const auto blocks = k.s.bucket(b);
            if (static_cast<int>(b) != c.bucket) {
                EXPECT_TRUE(blocks.empty()) << c.what << ", bucket " << b;
                continue;
            }
            ASSERT_EQ(blocks.size(), 1u) << c.what;
            EXPECT_EQ(blocks[0].type, 2u) << c.what;
            // Triangles keep the face's own order A, B, C here, unlike the unsorted emitter, which
            // puts B first.
            EXPECT_EQ(k.slot(blocks[0].at, 0), k.sorted_slot(0)) << c.what;
            EXPECT_EQ(k.slot(blocks[0].at, 1), k.sorted_slot(1)) << c.what;
            EXPECT_EQ(k.slot(blocks[0].at, 2), k.sorted_slot(2)) << c.what;
            // The tail entry has to follow the new block, because the next append links itself
            // behind whatever the tail names.
            EXPECT_EQ(load_u32(m, MeshScene::kTails + 4 * b), blocks[0].at) << c.what;
        }
        // A face that is not drawn must leave the block top where it was, so that dropped faces
        // use up no room.
        EXPECT_EQ(k.block_top(), MeshScene::kBlockTop - (c.bucket < 0 ? 0 : 64)) << c.what;
    }
}

TEST(SortedMesh, QuadHalvesPickTheBlockAndAlphaCopyIsResetAfterEveryCall) {
    struct Case {
        const char* what;
        std::array<std::array<int16_t, 2>, 4> at;  // A, B, C, D
        uint32_t type;
        Words slots;  // face positions in slot order
    };
    // A quad is judged as the halves (A, B, C) and (A, C, D). With A at the origin, the second row
    // gives a cross of 100 * -100 - 0 * 100 = -10000 for the first half, which is drawn, and 100 *
    // 50 - (-100 * 100) = 15000 for the second, which is not. One surviving half becomes a plain
    // triangle; two become a quad block in the order B, A, C, D.
    const Case cases[] = {
        {"both halves face the camera", {{{0, 0}, {100, 0}, {100, -100}, {0, -100}}}, 4, {1, 0, 2, 3}},
        {"(A, C, D) faces away, (A, B, C) faces the camera", {{{0, 0}, {100, 0}, {100, -100}, {100, 50}}}, 2, {0, 1, 2}},
        {"(A, C, D) faces the camera, (A, B, C) away", {{{0, 0}, {-50, -50}, {100, -100}, {0, -100}}}, 2, {0, 2, 3}},
        {"both halves face away", {{{0, 0}, {-50, -50}, {100, -100}, {100, 50}}}, 0, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The value 5 shows that a nonzero switch other than 1 also turns the alpha copy on. It
        // also proves the reset, as the word must read 1 afterwards and not 5 or 0.
        for (uint32_t copy : {0u, 5u}) {
            Emit k;
            uint8_t* m = k.rdram();
            store_u32(m, render_switches::kAlphaCopy, copy);
            for (uint32_t i = 0; i < 4; i++) k.s.vertex(i, c.at[i][0], c.at[i][1], 64);
            // A straight sum of four z values of 64 would give 256 / 32 = 8, past the last index
            // 7, and the face would vanish. Averaging one pair first keeps the quad on the same
            // scale as a triangle.
            k.s.face({0, 1, 2, 3}, 0, 0, 9);
            k.call(emit_sorted_mesh, {MeshScene::kInstance, MeshScene::kTails, 7, MeshScene::kStateTables});
            EXPECT_EQ(load_u32(m, render_switches::kAlphaCopy), 1u) << c.what;
            const auto blocks = k.s.bucket(1);  // depth ((64 + 64) / 2 + 64 + 64) / 32 = 6
            if (c.type == 0) {
                EXPECT_TRUE(blocks.empty()) << c.what;
                continue;
            }
            ASSERT_EQ(blocks.size(), 1u) << c.what;
            EXPECT_EQ(blocks[0].type, c.type) << c.what;
            EXPECT_EQ(blocks[0].at, MeshScene::kBlockTop - (c.type == 4 ? 80 : 64)) << c.what;
            for (uint32_t j = 0; j < c.slots.size(); j++) {
                EXPECT_EQ(k.slot(blocks[0].at, j), k.sorted_slot(c.slots[j], copy != 0)) << c.what << ", slot " << j;
            }
            EXPECT_EQ(k.words(blocks[0].at + 4, 3), (Words{MeshScene::state_word(0, 9), MeshScene::state_word(1, 9), MeshScene::state_word(2, 9)}));
            n++;
        }
    }
    // Three cases draw something, each under two switch values. The count makes sure the early
    // continue has not skipped the block checks.
    EXPECT_EQ(n, 6);
}

TEST(SortedMesh, DrawersWaitSetTheirSwitchesAndEmitIntoTheWholeTable) {
    Emit k;
    uint8_t* m = k.rdram();
    // Gives (0, 0), (100, 0) and (0, -100), whose cross is -10000, so the triangle faces the
    // camera in each of the drawers below.
    for (uint32_t i = 0; i < 3; i++) k.s.vertex(i, static_cast<int16_t>(100 * (i == 1)), static_cast<int16_t>(-100 * (i == 2)), 0);
    k.s.face({0, 1, 2}, -7, 0, 2);  // bucket 0
    // One signal for each of the three drawers called below. The direct call of
    // emit_mesh_item_parts near the end has none left to take, and the count must still end at
    // zero.
    k.give_signals(3);
    constexpr uint32_t kView = 0x80190000u;
    store_u32(m, view_words::kCurrentView, kView);

    // A track mark: its alpha switch, and a window of the third state table five entries on.
    constexpr uint32_t kMark = 0x80195000u;
    store_u32(m, kMark + track_mark_item::kInstance, MeshScene::kInstance);
    store_u32(m, kMark + track_mark_item::kStateTables, MeshScene::kStateTables);
    store_u32(m, kMark + track_mark_item::kAlphaCopy, 1);
    store_u32(m, kMark + track_mark_item::kThirdTableOffset, 5);
    k.call(draw_track_mark_item, {kMark});
    auto bucket = k.s.bucket(0);
    ASSERT_EQ(bucket.size(), 1u);
    // The face's state index is 2 and the window starts five entries on, so the third word comes
    // from entry 2 + 5 = 7. The first two tables are not shifted.
    EXPECT_EQ(load_u32(m, bucket[0].at + 0xC), MeshScene::state_word(2, 7));
    EXPECT_EQ(k.slot(bucket[0].at, 0), k.sorted_slot(0, true));
    // The table pointers are shared with other drawers, so a shift left in place would change the
    // look of whatever is drawn next.
    EXPECT_EQ(load_u32(m, MeshScene::kStateTables + 8), MeshScene::kStateTable0 + 0x200) << "the third table is restored";

    // An object node: the item's mask bits join the kept bits of the view's mask; the track's tables.
    constexpr uint32_t kTrack = 0x80196000u, kNode = 0x80196800u;
    store_u32(m, track_state::kAddress, kTrack);
    // The track's tables are the scene's in rotated order: 1, 2, 0. A first state word from table
    // 1 therefore proves that the drawer used the track's tables and not those of the scene.
    for (uint32_t t = 0; t < 3; t++) store_u32(m, kTrack + 0xF4 + 4 * t, MeshScene::kStateTable0 + 0x100 * ((t + 1) % 3));
    store_u32(m, kNode + object_node_item::kInstance, MeshScene::kInstance);
    store_u32(m, kNode + object_node_item::kFaceMask, 0x0200);
    store_u32(m, render_switches::kFaceMask, 0x12348081u);
    k.call(draw_object_node_item, {kNode});
    // Of 0x12348081 the bits 0x8081 are kept and the item's 0x0200 joins them, giving 0x8281. The
    // upper half is cleared.
    EXPECT_EQ(load_u32(m, render_switches::kFaceMask), 0x8281u);
    bucket = k.s.bucket(0);
    ASSERT_EQ(bucket.size(), 2u);
    EXPECT_EQ(load_u32(m, bucket[1].at + 4), MeshScene::state_word(1, 2));

    // A track segment with two sub-part instances of the same mesh.
    constexpr uint32_t kModel = 0x80197000u, kParts = 0x80197800u, kSegment = 0x80198000u;
    recomp::store_u8(m, kModel + mesh_item::kModelPartCount, 2);
    // A part entry is eight bytes, a mesh word followed by the address of its vertices. Both
    // entries name the scene's own mesh, so each part adds one more block to bucket 0.
    for (uint32_t i = 0; i < 2; i++) {
        store_u32(m, kParts + 8 * i, MeshScene::kMeshWord);
        store_u32(m, kParts + 8 * i + 4, MeshScene::kVertices);
    }
    store_u32(m, kSegment + mesh_item::kModel, kModel);
    store_u32(m, kSegment + mesh_item::kInstance, MeshScene::kInstance);
    store_u32(m, kSegment + mesh_item::kParts, kParts);
    store_u32(m, kSegment + mesh_item::kStateTables, MeshScene::kStateTables);
    store_u32(m, kSegment + mesh_item::kFaceMask, 0x0400);
    store_u32(m, render_switches::kModelPartSwitch, 1);
    k.call(draw_mesh_item, {kSegment});
    // The 0x0200 left by the object node is gone: 0x8281 is first cut back to 0x8081 and then
    // takes the segment's 0x0400. Item bits thus do not pile up from one drawer to the next.
    EXPECT_EQ(load_u32(m, render_switches::kFaceMask), 0x8481u);
    EXPECT_EQ(k.s.bucket(0).size(), 5u) << "the segment and its two sub-parts";
    // An inset view draws no sub-parts.
    store_u32(m, kView + view_words::kOwnFlip, 1);
    k.call(emit_mesh_item_parts, {kModel, kSegment});
    // One block more than before: the segment's own mesh, without the two parts that the same call
    // path added above.
    EXPECT_EQ(k.s.bucket(0).size(), 6u);
    EXPECT_EQ(load_u32(m, dlw::kRspSignalsPending), 0u) << "one wait per drawer";
}

namespace {

constexpr uint32_t kNearRoutine = 0x80026C1Cu, kHorizontalRoutine = 0x800269FCu, kVerticalRoutine = 0x8002682Cu;
constexpr uint32_t kNearDepth = 0x00ABCDEFu;
// Outcode bits in the order of the plane table: near, top, left, right, bottom. The clipper
// matches a vertex's outcode against these, so the order has to agree with the edge routines
// below.
constexpr uint8_t kMasks[5] = {0x4, 0x2, 0x10, 0x1, 0x20};

// The planes' data of the game image; edge routines at the addresses the table names.
void seed_planes(uint8_t* m, uint32_t near, uint32_t horizontal, uint32_t vertical) {
    // Top and bottom share the horizontal routine, left and right the vertical one. The order is
    // that of the table, not that of the parameters.
    const uint32_t routines[5] = {near, horizontal, vertical, vertical, horizontal};
    for (uint32_t i = 0; i < 5; i++) {
        store_u8(m, clip_plane::at(i) + clip_plane::kMask, kMasks[i]);
        // A side plane is q * X = p * Z, or the same with Y, and this is q. The other half, p, is
        // worked out from the viewport by set_clip_planes.
        store_s16(m, clip_plane::at(i) + clip_plane::kNormal + 2, 384);
        store_u32(m, clip_plane::at(i) + clip_plane::kEdgeRoutine, routines[i]);
    }
    zrv::test::install_test_functions({{kNearRoutine, clip_edge_near},
                                       {kHorizontalRoutine, clip_edge_horizontal},
                                       {kVerticalRoutine, clip_edge_vertical}});
}

// A 640 x 480 view: x scale 640, y scale -480, centre (640, 480) in quarter pixels.
void seed_view(Emit& k) {
    uint8_t* m = k.rdram();
    const int16_t vp[8] = {640, -480, 511, 85, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) store_s16(m, MeshScene::kViewport + 2 * i, vp[i]);
    store_u32(m, dlw::kCurrentViewport, MeshScene::kViewport);
    recomp::store_u16(m, clip_state::kDepthScale, 0x100);
    store_u32(m, clip_state::kNearDepthWord, kNearDepth);
    seed_planes(m, kNearRoutine, kHorizontalRoutine, kVerticalRoutine);
    // Has to come after the viewport words are stored, since the bounds and the p of each side
    // plane are derived from them.
    k.call(set_clip_planes, {MeshScene::kViewport});
}

// A vertex at view position (X, Y, Z) with its screen position projected as the microcode would.
void view_vertex(Emit& k, uint32_t i, int16_t X, int16_t Y, int16_t Z, uint8_t outcode = 0) {
    // Y grows upward in the view and downward on the screen, hence the negative scale. For example
    // (-20, -20, 64) lands at 640 - 200 = 440 and 480 + 150 = 630. Z must not be zero.
    k.s.vertex(i, static_cast<int16_t>(640 + X * 640 / Z), static_cast<int16_t>(480 + Y * -480 / Z), Z, outcode, 0x11, X, Y);
}

// Clip vertices are 24 bytes: screen x and y at 0, inverse depth at 4, view X, Y and Z at 8, 0xA
// and 0xE, texture s and t at 0x10 and 0x12, and colour at 0x14.
uint32_t clip_vertex_at(uint32_t i) { return clip_state::kVertices + 24 * i; }

}  // namespace

TEST(PolygonClip, PlaneBoundsAndNormalsFollowTheViewport) {
    struct Case {
        int16_t xs, ys, xo, yo;
        std::array<int16_t, 4> bounds;   // top, left, right, bottom
        std::array<int16_t, 4> normals;  // p of the same planes
    };
    // Each p is 384 * (bound - centre) / scale, cut toward zero. For the right plane of the second
    // row, 384 * (1760 - 640) / 640 = 672. For the top plane of the mirrored row, 384 * (-32 -
    // 480) / -480 = 409.6, which becomes 409.
    const Case cases[] = {
        {400, -240, 640, 480, {-32, -384, 1664, 992}, {819, -983, 983, -819}},  // 0x400 either side
        {640, -480, 640, 480, {-240, -480, 1760, 1200}, {576, -672, 672, -576}},
        {-640, -480, 640, 480, {-32, -384, 1664, 992}, {409, 614, -614, -409}},  // mirrored: fixed bounds
    };
    for (const Case& c : cases) {
        Emit k;
        uint8_t* m = k.rdram();
        const int16_t vp[8] = {c.xs, c.ys, 511, 85, c.xo, c.yo, 511, 0};
        for (uint32_t i = 0; i < 8; i++) store_s16(m, MeshScene::kViewport + 2 * i, vp[i]);
        // An arbitrary mark: set_clip_planes must not touch the near entry, whose bound has no
        // meaning.
        store_s16(m, clip_plane::at(clip_plane::kNear) + clip_plane::kBound, 77);
        k.call(set_clip_planes, {MeshScene::kViewport});
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(load_s16(m, clip_plane::at(i + 1) + clip_plane::kBound), c.bounds[i]) << c.xs << " plane " << i + 1;
            EXPECT_EQ(load_s16(m, clip_plane::at(i + 1) + clip_plane::kNormal), c.normals[i]) << c.xs << " plane " << i + 1;
        }
        EXPECT_EQ(load_s16(m, clip_plane::at(clip_plane::kNear) + clip_plane::kBound), 77) << "the near plane has no bound";
    }
}

TEST(PolygonClip, EdgeIntersectionsRoundInSixtyFourBitsAndProjectOntoTheBound) {
    Emit k;
    uint8_t* m = k.rdram();
    seed_view(k);
    constexpr uint32_t kA = 0x80190000u, kB = 0x80190020u, kOut = 0x80190040u, kPlane = 0x80190060u;
    // Leaves the screen position, inverse depth and colour of the vertex as they were, so these
    // must be set separately or carry over from the step before.
    auto set_view = [m](uint32_t v, int16_t X, int16_t Y, int16_t Z, int16_t s, int16_t t) {
        store_s16(m, v + 8, X);
        store_s16(m, v + 0xA, Y);
        store_s16(m, v + 0xE, Z);
        store_s16(m, v + 0x10, s);
        store_s16(m, v + 0x12, t);
    };
    // The plane X = Z: num 10, den 30; 2/3 rounds to 1, -2/3 to -1, -1/3 to 0.
    store_s16(m, kPlane, 1);
    store_s16(m, kPlane + 2, 1);
    set_view(kA, 0, 0, 10, 0, 0);
    set_view(kB, 30, 2, 10, -1, -2);
    // The distance here is X - Z: -10 at A and 20 at B, so the cut lies 10/30 of the way along. A
    // return of 1 means the point was written; 2 means that the edge never meets the plane.
    EXPECT_EQ(k.call(clip_edge_intersect, {kA, kB, kPlane, kOut}), 1u);
    const int16_t expected[5] = {10, 1, 10, 0, -1};
    const uint32_t fields[5] = {8, 0xA, 0xE, 0x10, 0x12};
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(load_s16(m, kOut + fields[i]), expected[i]) << i;
    EXPECT_EQ(load_u32(m, kOut + 4), 0x7FFF0000u / (0x100u * 10));
    set_view(kB, 10, 5, 20, 0, 0);  // f(B) = f(A): parallel
    EXPECT_EQ(k.call(clip_edge_intersect, {kA, kB, kPlane, kOut}), 2u);

    // Right plane (bound 1760): A at the centre, B at X 400 of Z 100, screen x 3200.
    for (uint32_t w = 0; w < 6; w++) {
        store_u32(m, kA + 4 * w, 0);
        store_u32(m, kB + 4 * w, 0);
    }
    set_view(kA, 0, 0, 100, 0, 0);
    store_s16(m, kA, 640);
    store_s16(m, kA + 2, 480);
    set_view(kB, 400, 100, 100, 0, 0);
    store_s16(m, kB, 3200);
    store_s16(m, kB + 2, 0);
    store_u32(m, kB + 0x14, 0x80000000u);
    // With p = 672 the distance 384 * X - 672 * Z is -67200 at A and 86400 at B, so the cut is at
    // 67200 / 153600 = 0.4375. X becomes 175 and Y 43.75, rounded to 44.
    k.call(clip_edge_vertical, {kA, kB, clip_plane::at(clip_plane::kRight), kOut});
    EXPECT_EQ(load_s16(m, kOut + 8), 175);
    EXPECT_EQ(load_s16(m, kOut + 0xA), 44);
    EXPECT_EQ(load_s16(m, kOut), 1760);
    // The other screen coordinate is projected again from the rounded Y: 44 * -480 / 100 = -211,
    // so 269. Interpolating on the screen would give 270 instead.
    EXPECT_EQ(load_s16(m, kOut + 2), 480 + 44 * -480 / 100);
    EXPECT_EQ(load_u32(m, kOut + 0x14), 56u << 24) << "F = 1792/4096 of the red step";

    // Bottom plane (bound 1200) with X and Y exchanged: B at Y -200 of Z 100, screen y 1440.
    set_view(kB, 50, -200, 100, 0, 0);
    store_s16(m, kB, 960);
    store_s16(m, kB + 2, 1440);
    store_u32(m, kA + 0x14, 0x00100000u);
    store_u32(m, kB + 0x14, 0x00500000u);
    // With p = -576 the distance 384 * Y + 576 * Z is 57600 at A and -19200 at B, so the cut is at
    // 0.75. Y becomes -150, and the green step from 0x10 to 0x50 gives 0x40.
    k.call(clip_edge_horizontal, {kA, kB, clip_plane::at(clip_plane::kBottom), kOut});
    EXPECT_EQ(load_s16(m, kOut + 0xA), -150);
    EXPECT_EQ(load_s16(m, kOut + 8), 38) << "37.5 rounds away from zero";
    EXPECT_EQ(load_s16(m, kOut + 2), 1200);
    EXPECT_EQ(load_s16(m, kOut), 640 + 38 * 640 / 100);
    EXPECT_EQ(load_u32(m, kOut + 0x14), 0x00400000u);

    // An edge parallel to the plane gives a copy of the inside vertex.
    set_view(kB, 7, -150, 200, 0, 0);  // 384 Y + 576 Z as at A
    k.call(clip_edge_horizontal, {kA, kB, clip_plane::at(clip_plane::kBottom), kOut});
    EXPECT_EQ(k.words(kOut, 6), k.words(kA, 6));
}

TEST(PolygonClip, NearPlaneCutsATriangleIntoTwoAtZ32) {
    for (const bool facing : {true, false}) {
        Emit k;
        uint8_t* m = k.rdram();
        seed_view(k);
        view_vertex(k, 0, 0, 0, 16);
        // Exchanging B and C turns the winding round without moving the outline, so the second
        // pass clips the same shape but seen from behind.
        view_vertex(k, facing ? 1 : 2, -20, -20, 64);
        view_vertex(k, facing ? 2 : 1, 20, -20, 64);
        const uint32_t face = k.s.face({0, 1, 2});
        const uint32_t top = MeshScene::kBlockTop;
        // The cell passed is the tail of bucket 3, so the bucket is the caller's choice here. The
        // return value is the new block top, or the old one when nothing survived the facing test.
        const uint32_t result = k.call(clip_and_emit_face, {MeshScene::kInstance, MeshScene::kTails + 12, MeshScene::kStateTables, top, face});
        const auto blocks = k.s.bucket(3);
        if (!facing) {
            EXPECT_EQ(result, top) << "dropped after clipping";
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        EXPECT_EQ(result, top - 128);
        EXPECT_EQ(load_u32(m, clip_state::kTriangleCount), 2u);
        // The triangle's corners hold clip vertices 0 to 2, so the two cut points are 3 and 4.
        // Both take the fixed near depth word instead of one computed from their z.
        for (uint32_t i : {3u, 4u}) {
            EXPECT_EQ(load_s16(m, clip_vertex_at(i) + 0xE), 32) << i;
            EXPECT_EQ(load_u32(m, clip_vertex_at(i) + 4), kNearDepth) << i;
        }
        // P on edge C-A: F = (32 << 12) / 48, at (773, 580), view X 6 and Y -7.
        EXPECT_EQ(load_s16(m, clip_vertex_at(3)), 773);
        EXPECT_EQ(load_s16(m, clip_vertex_at(3) + 2), 580);
        EXPECT_EQ(load_s16(m, clip_vertex_at(3) + 8), 6);
        EXPECT_EQ(load_s16(m, clip_vertex_at(3) + 0xA), -7);
        ASSERT_EQ(blocks.size(), 2u);
        // (C, P, Q) in place of the triangle, then (C, Q, B).
        const uint32_t C = 2, B = 1;
        EXPECT_EQ(k.slot(blocks[0].at, 0), k.sorted_slot(C));
        EXPECT_EQ(k.slot(blocks[0].at, 1)[3], kNearDepth);
        EXPECT_EQ(k.slot(blocks[0].at, 2)[0], load_u32(m, clip_vertex_at(4)));
        EXPECT_EQ(k.slot(blocks[1].at, 1)[0], load_u32(m, clip_vertex_at(4)));
        EXPECT_EQ(k.slot(blocks[1].at, 2), k.sorted_slot(B));
    }
}

TEST(PolygonClip, OutcodesWithinTheClipBoundsAreDrawnUnclipped) {
    Emit k;
    seed_view(k);
    // Beyond the viewport's right edge (x 1280) but within the clip bound 1760.
    view_vertex(k, 0, 0, 0, 100, 0x01);
    // X 150 at Z 100 projects to 640 + 960 = 1600, outside the view but short of 1760. An outcode
    // alone therefore does not force a cut; the position is compared with the bound as well.
    view_vertex(k, 1, 150, 0, 100, 0x01);
    view_vertex(k, 2, 0, 60, 100);
    const uint32_t face = k.s.face({0, 1, 2}, 2);  // depth 300 / 32 - 2 = 7: bucket 0
    // Zero says that no clipping was needed and nothing was written, which leaves the face to the
    // caller. The emitter run next takes that path and draws it as an ordinary 64-byte triangle.
    EXPECT_EQ(k.call(clip_and_emit_face, {MeshScene::kInstance, MeshScene::kTails, MeshScene::kStateTables, MeshScene::kBlockTop, face}), 0u);
    k.call(emit_sorted_mesh, {MeshScene::kInstance, MeshScene::kTails, 7, MeshScene::kStateTables});
    const auto blocks = k.s.bucket(0);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(k.slot(blocks[0].at, 1), k.sorted_slot(1));
    EXPECT_EQ(k.block_top(), MeshScene::kBlockTop - 64);
}

namespace {

// Edge routines that split every triangle at every plane: the first new vertex of a split lies
// inside all bounds, the second beyond the next plane alone (inside all after the last plane). Each
// new vertex carries its clip-vertex number in its colour word; the routines keep the triangle list
// the splits imply: the cut triangle in place, the added one at the end.
struct SplitEverything {
    uint32_t seed = 12345;
    // Holds the inside vertex of a split's first edge until the second edge call, when both new
    // triangles can be recorded.
    uint32_t a = 0;
    std::vector<std::array<uint32_t, 3>> list;
    bool lost = false;
    // A fixed generator, so each run sees the same shapes. Both ends of the range are included,
    // and hi must not be below lo.
    int32_t next(int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    }
    // Restarting from the same seed gives both flips the same 64 triangles, without which the two
    // sets drawn could not be compared. The list begins with the quad's halves.
    void reset() {
        seed = 12345;
        list = {{0, 1, 2}, {0, 2, 3}};
        lost = false;
    }
};
SplitEverything split;

uint32_t clip_index(uint32_t v) { return (v - clip_state::kVertices) / 24; }

void split_everything_edge(uint8_t* rdram, recomp::CpuContext* ctx) {
    // The four argument registers carry the vertex inside, the vertex outside, the plane entry and
    // the place for the new vertex.
    const uint32_t in = static_cast<uint32_t>(ctx->r4), outside = static_cast<uint32_t>(ctx->r5);
    const uint32_t plane = static_cast<uint32_t>(ctx->r6), out = static_cast<uint32_t>(ctx->r7);
    const uint32_t p = (plane - clip_plane::kTable) / clip_plane::kBytes;
    // A quad fills clip vertices 0 to 3 and each split adds two, so the first new vertex of a
    // split is even and the second odd. The parity tests below hold just for a quad; a triangle
    // would start at 3.
    const uint32_t j = clip_index(out);
    int32_t x = split.next(100, 900), y = split.next(100, 900);
    if (j % 2 == 1) {
        // Plane p is the one being cut now, so the point is placed beyond plane p + 1: the cut at
        // the near plane (0) yields a point above the top bound. After the last plane it stays
        // inside.
        switch (p) {
            case 0: y = split.next(-500, -50); break;   // beyond top
            case 1: x = split.next(-500, -50); break;   // beyond left
            case 2: x = split.next(1050, 1500); break;  // beyond right
            case 3: y = split.next(1050, 1500); break;  // beyond bottom
            default: break;
        }
    }
    store_s16(rdram, out, static_cast<int16_t>(x));
    store_s16(rdram, out + 2, static_cast<int16_t>(y));
    store_s16(rdram, out + 0xE, 100);
    store_u32(rdram, out + 0x14, MeshScene::colour_word(j));
    if (j % 2 == 0) {
        split.a = clip_index(in);
        return;
    }
    const uint32_t a = split.a, b = clip_index(outside), c = clip_index(in), P = j - 1, Q = j;
    // Compared as a set, because the clipper may start the triangle at a different corner than the
    // list does.
    const std::set<uint32_t> cut = {a, b, c};
    auto it = std::find_if(split.list.begin(), split.list.end(),
                           [&](const std::array<uint32_t, 3>& t) { return std::set<uint32_t>(t.begin(), t.end()) == cut; });
    if (it == split.list.end()) {
        split.lost = true;
        return;
    }
    *it = {a, P, Q};
    // The added triangle goes to the end, and (a, P, Q) takes the place of the cut one. The near
    // plane test expects the same pair in the same order from the real routines.
    split.list.push_back({a, Q, c});
}

}  // namespace

TEST(PolygonClip, AQuadSplitAtEveryPlaneGives64TrianglesInListOrderWithinTheClipVertexArea) {
    constexpr uint32_t kGuardFrom = 0x800B4750u, kGuardTo = 0x800B4A00u;
    // Lives outside the loop to gather the list indices drawn under both flips.
    std::set<uint32_t> drawn;
    for (const int32_t flip : {0, -1}) {
        Emit k;
        uint8_t* m = k.rdram();
        constexpr uint32_t kFake = 0x80123400u;
        // The table now names one address for the five planes, and the next line puts the
        // splitting routine there.
        seed_planes(m, kFake, kFake, kFake);
        zrv::test::install_test_functions({{kFake, split_everything_edge}});
        const int16_t bounds[5] = {0, 0, 0, 1000, 1000};  // near (unused), top, left, right, bottom
        for (uint32_t i = 0; i < 5; i++) store_s16(m, clip_plane::at(i) + clip_plane::kBound, bounds[i]);
        store_s32(m, render_switches::kBackfaceFlip, flip);
        // A pattern laid over the guard range; a clip vertex written too far would disturb it. Two
        // triangles doubled by five planes make 64, which takes 62 splits and 4 + 2 * 62 = 128
        // vertices of 24 bytes.
        for (uint32_t a = kGuardFrom; a < kGuardTo; a += 4) store_u32(m, a, 0x5A5A5A5Au);
        k.s.vertex(0, 500, 500, 100);
        k.s.vertex(1, -100, -100, 10);   // near, left, top
        k.s.vertex(2, 600, 400, 100);
        k.s.vertex(3, 1100, 1100, 10);   // near, right, bottom
        const uint32_t face = k.s.face({0, 1, 2, 3});
        split.reset();
        k.call(clip_and_emit_face, {MeshScene::kInstance, MeshScene::kTails, MeshScene::kStateTables, MeshScene::kBlockTop, face});
        ASSERT_FALSE(split.lost) << "a split of a triangle that is not in the list";
        ASSERT_EQ(split.list.size(), 64u);
        EXPECT_EQ(load_u32(m, clip_state::kTriangleCount), 64u);
        for (uint32_t a = kGuardFrom; a < kGuardTo; a += 4) ASSERT_EQ(load_u32(m, a), 0x5A5A5A5Au) << std::hex << a;

        // The drawn triangles (those facing the camera under this flip) follow the list's order.
        int last = -1;
        for (const auto& block : k.s.bucket(0)) {
            std::array<uint32_t, 3> t;
            // The colour word of slot s is at 0x10 + 16 * s + 4, and its middle 16 bits hold the
            // clip vertex number that the edge routine stored.
            for (uint32_t s = 0; s < 3; s++) t[s] = (load_u32(m, block.at + 0x14 + 16 * s) >> 8) & 0xFFFF;
            const auto it = std::find(split.list.begin(), split.list.end(), t);
            ASSERT_NE(it, split.list.end());
            const int index = static_cast<int>(it - split.list.begin());
            // Indices may skip, since triangles facing away are left out, but must not go back.
            // Equal depth shares one bucket, so the list order is the drawing order.
            EXPECT_GT(index, last) << "flip " << flip;
            last = index;
            EXPECT_TRUE(drawn.insert(static_cast<uint32_t>(index)).second) << "drawn under both flips: " << index;
        }
    }
    EXPECT_EQ(drawn.size(), 64u) << "every triangle faces one way or the other";
}

TEST(BlockArea, EmittersStopShortOfTheMainListAndSayItOncePerCall) {
    // Runs in a child process so that the warning and the marker printed between the two emitters
    // can be read back as one output.
    auto r = zrv::test::run_in_child([] {
        Emit k;
        uint8_t* m = k.rdram();
        zrv::test::poke_string(m, kDebugPrintWarning, "lista de blocos cheia");
        for (uint32_t i = 0; i < 3; i++) k.s.vertex(i, static_cast<int16_t>(100 * (i == 1)), static_cast<int16_t>(-100 * (i == 2)), 0);
        for (int f = 0; f < 3; f++) k.s.face({0, 1, 2}, -7);
        // Leaves 100 bytes: the first block takes 64, and the remaining 36 are too few for the
        // second.
        store_u32(m, dlw::kMainListHead, MeshScene::kBlockTop - 100);
        k.call(emit_sorted_mesh, {MeshScene::kInstance, MeshScene::kTails, 7, MeshScene::kStateTables});
        EXPECT_EQ(k.s.bucket(0).size(), 1u);
        EXPECT_EQ(load_u32(m, MeshScene::kBlockTop - 64), 0x10000000u) << "the chain stays ended";
        EXPECT_EQ(k.block_top(), MeshScene::kBlockTop - 64);
        std::printf("-- sorted --\n");
        // Flushed at once so that the marker keeps its place between the first warning and the
        // second.
        std::fflush(stdout);

        constexpr uint32_t kCell = 0x80190100u;
        // The cell names the head word of bucket 1, so what the unsorted emitter chains can be
        // read back as that bucket.
        store_u32(m, kCell, MeshScene::kHeads + 4);
        store_u32(m, dlw::kMainListHead, MeshScene::kBlockTop - 64 - 100);
        k.call(emit_face_blocks, {MeshScene::kInstance, kCell, MeshScene::kStateTables});
        EXPECT_EQ(k.s.bucket(1).size(), 1u);
        EXPECT_EQ(k.block_top(), MeshScene::kBlockTop - 128);
        EXPECT_EQ(load_u32(m, kCell), MeshScene::kBlockTop - 128);
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const size_t marker = r.output.find("-- sorted --");
    ASSERT_NE(marker, std::string::npos) << r.output;
    const std::string text = "lista de blocos cheia";
    const size_t first = r.output.find(text);
    EXPECT_LT(first, marker) << r.output;
    // The next match after the first is also the last, so the text appears exactly twice, once on
    // each side of the marker, although each call left two faces out.
    EXPECT_EQ(r.output.find(text, first + 1), r.output.rfind(text)) << r.output;
    EXPECT_GT(r.output.rfind(text), marker) << r.output;
}

TEST(CacheHints, MarkersBecomeHintsAndTheirStoresTakeTheMarkersRegister) {
    // xori with rs = t0 (register 8), n in bits 15-12; the hint is "cache 0x0D, offset(t0)".
    constexpr uint32_t kMarker4 = 0x39000000u | 0x4BFD;  // n = 4, its own low bits a placeholder
    constexpr uint32_t kMarker1 = 0x39000000u | 0x1000;
    constexpr uint32_t kHint = 0xBD0D0000u;
    constexpr uint32_t kMove = 0x02004025u;  // or t0, s0, zero
    constexpr uint32_t kStore = 0xAE220000u, kStoreT0 = 0xAD020000u;  // sw v0, 0(s1) / 0(t0)
    constexpr uint32_t kLoad = 0x8E220000u;                             // lw: bit 29 clear
    constexpr uint32_t kReturn = 0x03E00008u, kPlaceholder = 0x24000BFDu;
    struct Case {
        const char* what;
        Words before, after;
    };
    // A marker whose low bits are a placeholder's becomes a hint itself, so in the second case n =
    // 4 covers it and three more words, at offsets 0, 0x10, 0x20 and 0x30. The store right after
    // the removed move changes its base from s1 to t0; the load does not, and a store eleven words
    // further on is out of reach. In the third case the marker has no such low bits and stays.
    const Case cases[] = {
        {"a routine that starts with its return is left alone", {kReturn, kMarker4, kPlaceholder}, {kReturn, kMarker4, kPlaceholder}},
        {"four hints from the marker on, the move removed, the stores rebased",
         {kMarker4, 0, kPlaceholder, 0x12345678u, kPlaceholder, kPlaceholder, 0, kMove, kStore, kLoad, 0, 0, 0, 0, 0, 0, 0, 0, 0, kStore, kReturn},
         {kHint, 0, kHint | 0x10, 0x12345678u, kHint | 0x20, kHint | 0x30, 0, 0, kStoreT0, kLoad, 0, 0, 0, 0, 0, 0, 0, 0, 0, kStore, kReturn}},
        {"without a move in six words only the placeholders change",
         {kMarker1, kPlaceholder, 0, 0, 0, 0, 0, 0, kMove, kStore, kReturn},
         {kMarker1, kHint, 0, 0, 0, 0, 0, 0, kMove, kStore, kReturn}},
    };
    for (const Case& c : cases) {
        Emit k;
        constexpr uint32_t kRoutine = 0x80190000u;
        for (uint32_t i = 0; i < c.before.size(); i++) store_u32(k.rdram(), kRoutine + 4 * i, c.before[i]);
        // A further marker behind the routine must survive, which shows that the scan ends at the
        // return.
        store_u32(k.rdram(), kRoutine + 4 * static_cast<uint32_t>(c.before.size()), kMarker4);
        k.call(patch_cache_hints, {kRoutine});
        Words expected = c.after;
        expected.push_back(kMarker4);
        EXPECT_EQ(k.words(kRoutine, static_cast<uint32_t>(expected.size())), expected) << c.what;
    }

    // At boot the three block-writing loops are patched.
    Emit k;
    for (uint32_t routine : {0x80025410u, 0x8002703Cu, 0x80026208u}) {
        store_u32(k.rdram(), routine, kMarker1);
        store_u32(k.rdram(), routine + 4, kPlaceholder);
        store_u32(k.rdram(), routine + 8 + 4 * 6, kReturn);  // past the move window, which the scan skips
    }
    k.call(code_patch_renderers);
    for (uint32_t routine : {0x80025410u, 0x8002703Cu, 0x80026208u}) EXPECT_EQ(load_u32(k.rdram(), routine + 4), kHint) << std::hex << routine;
}

TEST(CacheHints, CodeWithoutItsReturnOrPlaceholdersIsWalkedNoFurtherThanItsCodeWithOneLine) {
    constexpr uint32_t kMarker4 = 0x39000000u | 0x4000;  // n = 4
    constexpr uint32_t kHint = 0xBD0D0000u;
    constexpr uint32_t kPlaceholder = 0x24000BFDu;
    constexpr uint32_t kCodeEnd = 0x8007C6B0u;     // the end of the code section
    constexpr uint32_t kMemoryEnd = 0x80400000u;   // the end of the console's memory
    // Just 16 bytes below the end of memory, so the three words of the case and one more are what
    // the walk may still read.
    constexpr uint32_t kOutside = 0x803FFFF0u;     // a routine past the code section
    struct Case {
        const char* what;
        uint32_t routine;
        Words before, after;
        uint32_t bound;  // placeholders from here on stay
    };
    const Case cases[] = {
        {"bare code: nothing but zeros from the routine on", 0x80025410u, {}, {}, kCodeEnd},
        {"a marker short of placeholders in the code section", 0x80026208u,
         {kMarker4, 0, kPlaceholder}, {kMarker4, 0, kHint}, kCodeEnd},
        {"a marker short of placeholders past the code section", kOutside,
         {kMarker4, kPlaceholder, 0}, {kMarker4, kHint, 0}, kMemoryEnd},
    };
    // The line is printed once per process, so no earlier test in the run may have set it off. The
    // test before this one gives its routines a return and enough placeholders for that reason to
    // hold.
    bool first = true;
    for (const Case& c : cases) {
        Emit k;
        for (uint32_t i = 0; i < c.before.size(); i++) store_u32(k.rdram(), c.routine + 4 * i, c.before[i]);
        // Placeholders at and past the bound, where the walk used to go on to the end of game memory.
        for (uint32_t at = c.bound; at < c.bound + 16; at += 4) store_u32(k.rdram(), at, kPlaceholder);
        // Capture starts before the call and ends right after it, so each case sees its own output
        // alone.
        testing::internal::CaptureStderr();
        k.call(patch_cache_hints, {c.routine});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(k.words(c.routine, static_cast<uint32_t>(c.after.size())), c.after) << c.what;
        EXPECT_EQ(k.words(c.bound, 4), Words(4, kPlaceholder)) << c.what;
        // One line for the whole run, the first time.
        if (first) {
            EXPECT_NE(log.find("[desenho] "), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(log, "") << c.what;
        }
        first = false;
    }

    // The boot pass over an image whose code lacks the three routines' words ends.
    Emit k;
    k.call(code_patch_renderers);
    // Zeroed code has neither marker nor return, so the pass has to stop by its bound and leave
    // the words as they were.
    EXPECT_EQ(k.words(0x80025410u, 4), Words(4, 0u));
}
