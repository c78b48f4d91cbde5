// The car model's face emitters as a table of faces, and the deferred car list's ordering of
// overlapping cars into ordering-table buckets.
#include <vector>

#include "game/render/car_draw_words.h"
#include "game/render/deferred_cars.h"
#include "game/render/display_list_words.h"
#include "game/render/mesh_layout.h"
#include "game/render/model_emitters.h"
#include "tests/game/kernel_memory.h"

using namespace zrv::game;
using namespace zrv::test;
namespace me = zrv::game::model_emit;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Memory for one run of a face emitter. The context names the faces, vertices and state words to
// read, the link to continue from, and the allocation pointer, from which blocks are taken
// downwards to the main list's head. A test places vertices, adds faces, runs the emitter on the
// context and then reads the linked blocks with chain().
struct ModelFaces : KernelMemory {
    static constexpr uint32_t kFaces = 0x80300000u, kVertices = 0x80310000u, kCoords = 0x80318000u;
    static constexpr uint32_t kHead = 0x80320000u, kMainList = 0x80200000u, kTop = 0x80280000u;
    uint32_t faces = 0;
    ModelFaces() {
        const uint32_t c = me::kContext;
        store_u32(rdram(), display_list_words::kMainListHead, kMainList);
        store_u32(rdram(), c + me::kLastLink, kHead);
        for (uint32_t k = 0; k < 3; k++) store_u32(rdram(), c + me::kStateWords + 4 * k, 0xA0 + k);
        store_u32(rdram(), c + me::kFirstFace, kFaces);
        // The end equals the start, so the list is empty until face() moves the end on.
        store_u32(rdram(), c + me::kFacesEnd, kFaces);
        store_u32(rdram(), c + me::kAllocation, kTop);
        store_u32(rdram(), c + me::kCoordinates, kCoords);
        store_u32(rdram(), c + me::kVertices, kVertices);
        // Screen to reflection: s = x, t = y + 0x733 + 2v.
        store_s32(rdram(), c + me::kUnproject + 8, 64);
        store_s32(rdram(), c + me::kUnproject + 12, 128);
        store_u32(rdram(), c + me::kAlpha, 0x5C);
        store_u32(rdram(), kHead, 0xEEEEEEEEu);
    }
    // The inverse depth doubles as a name: vertex i carries 0x1000 + i, and chain() subtracts
    // 0x1000 to tell which vertex went into which slot.
    void vertex(uint32_t i, int16_t x, int16_t y, uint8_t outcode = 0) {
        const uint32_t v = kVertices + screen_vertex::kBytes * i;
        store_s16(rdram(), v + screen_vertex::kXY, x);
        store_s16(rdram(), v + screen_vertex::kXY + 2, y);
        store_u32(rdram(), v + screen_vertex::kInverseDepth, 0x1000 + i);
        store_u8(rdram(), v + screen_vertex::kOutcode, outcode);
    }
    // A face of four vertices (the fourth -1 for a triangle); corner k has texture (k - 2, k + 3) and
    // reflection coordinate k.
    void face(std::vector<int16_t> v) {
        const uint32_t f = kFaces + mesh_face::kBytes * faces++;
        for (uint32_t k = 0; k < 4; k++) {
            store_s16(rdram(), f + mesh_face::kVertex + 2 * k, k < v.size() ? v[k] : -1);
            // The first texture coordinate is a signed byte. Corner 0 holds -2, stored as 0xFE, so
            // an emitter that read it as unsigned would be caught.
            store_u8(rdram(), f + mesh_face::kTextureIndex + 2 * k, static_cast<uint8_t>(static_cast<int8_t>(k) - 2));
            store_u8(rdram(), f + mesh_face::kTextureIndex + 2 * k + 1, static_cast<uint8_t>(k + 3));
            store_u16(rdram(), f + mesh_face::kColourIndex + 2 * k, static_cast<uint16_t>(k));
        }
        store_u32(rdram(), me::kContext + me::kFacesEnd, kFaces + mesh_face::kBytes * faces);
    }
    struct Block {
        uint32_t at, type;
        std::vector<uint32_t> inverse_depths;  // which vertices fill the slots
    };
    // The blocks linked from the head up to the context's last link.
    std::vector<Block> chain() {
        std::vector<Block> out;
        uint32_t link = kHead;
        const uint32_t last = load_u32(rdram(), me::kContext + me::kLastLink);
        // The walk ends at the address the context gives as last link, not at an end tag, because
        // the emitter leaves the chain open for the next part. With nothing drawn that address is
        // still the head and the result is empty.
        while (link != last) {
            const uint32_t tag = load_u32(rdram(), link);
            Block b{((tag & ~15u) - 0x10000000u) + 0x80000000u, tag & 15u, {}};
            // Vertex slots of 16 bytes follow a 16-byte header of tag and three state words. Three
            // slots make a block of 64 bytes and four make one of 80.
            for (uint32_t s = 0; s < (b.type == 4 ? 4u : 3u); s++) b.inverse_depths.push_back(load_u32(rdram(), b.at + 0x10 + 16 * s + 0xC) - 0x1000);
            out.push_back(b);
            link = b.at;
        }
        return out;
    }
};

}  // namespace

// A quad is two triangles, corners 0 1 2 and 0 2 3, and each half is judged by itself. Both kept
// give one block of four slots, one kept gives a triangle block, and none kept must use no memory
// at all.
TEST(ModelEmitters, FacesAreChosenByHalvesFacingAndOutcodes) {
    struct Case {
        const char* what;
        std::vector<std::pair<int16_t, int16_t>> corners;
        std::vector<uint8_t> outcodes;
        int32_t flip;
        std::vector<uint32_t> slots;  // empty: nothing drawn
    };
    // O is the cross product of the edges from corner 0: (9, 0) and (0, -1) give -9. The cases fit
    // the rule that O xor the flip word must be below -8: -9 passes and -8 does not, and with the
    // flip word at -1, 8 turns into -9 and passes while 7 turns into -8 and fails. A half is
    // outside when its corners share an outcode bit, as 2, 3 and 6 share bit 2.
    const Case cases[] = {
        {"quad facing", {{0, 0}, {10, 0}, {10, -10}, {0, -10}}, {0, 0, 0, 0}, 0, {1, 0, 2, 3}},
        {"first half away", {{0, 0}, {-10, 0}, {0, -10}, {-10, -10}}, {0, 0, 0, 0}, 0, {0, 2, 3}},
        {"second half outside", {{0, 0}, {10, 0}, {10, -10}, {0, -10}}, {1, 0, 1, 1}, 0, {0, 1, 2}},
        {"triangle O = -9", {{0, 0}, {9, 0}, {0, -1}}, {0, 0, 0}, 0, {0, 1, 2}},
        {"triangle O = -9 flipped", {{0, 0}, {9, 0}, {0, -1}}, {0, 0, 0}, -1, {}},
        {"triangle O = -8", {{0, 0}, {8, 0}, {0, -1}}, {0, 0, 0}, 0, {}},
        {"triangle O = -8 flipped", {{0, 0}, {8, 0}, {0, -1}}, {0, 0, 0}, -1, {}},
        {"triangle O = 7", {{0, 0}, {-7, 0}, {0, -1}}, {0, 0, 0}, 0, {}},
        {"triangle O = 7 flipped", {{0, 0}, {-7, 0}, {0, -1}}, {0, 0, 0}, -1, {}},
        {"triangle O = 8 flipped", {{0, 0}, {-8, 0}, {0, -1}}, {0, 0, 0}, -1, {0, 1, 2}},
        {"triangle outside", {{0, 0}, {9, 0}, {0, -1}}, {2, 3, 6}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFaces t;
        store_s32(t.rdram(), render_switches::kBackfaceFlip, c.flip);
        std::vector<int16_t> ids;
        for (uint32_t k = 0; k < c.corners.size(); k++) {
            t.vertex(k, c.corners[k].first, c.corners[k].second, c.outcodes[k]);
            ids.push_back(static_cast<int16_t>(k));
        }
        t.face(ids);
        t.call(emit_textured_faces, {me::kContext});
        const auto blocks = t.chain();
        if (c.slots.empty()) {
            EXPECT_TRUE(blocks.empty());
            EXPECT_EQ(load_u32(t.rdram(), me::kContext + me::kAllocation), ModelFaces::kTop);
            continue;
        }
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].inverse_depths, c.slots);
        // Blocks are taken downwards from the top, so the first one starts its own size below it
        // and the allocation pointer ends on its address.
        EXPECT_EQ(blocks[0].at, ModelFaces::kTop - (c.slots.size() == 4 ? 80 : 64));
        EXPECT_EQ(load_u32(t.rdram(), me::kContext + me::kAllocation), blocks[0].at);
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(load_u32(t.rdram(), blocks[0].at + 4 + 4 * k), 0xA0 + k);
        // Texture coordinates travel with their corner: (s << 20) | ((t << 4) & 0xFFFF), alpha in the colour.
        for (uint32_t s = 0; s < c.slots.size(); s++) {
            const int32_t k = static_cast<int32_t>(c.slots[s]);
            const uint32_t at = blocks[0].at + 0x10 + 16 * s;
            // For corner 0 this is s = -2 and t = 3: 0xFFE00000 | 0x30 = 0xFFE00030. The mask on t
            // keeps its bits out of the upper half.
            EXPECT_EQ(load_u32(t.rdram(), at + 8), static_cast<uint32_t>(k - 2) << 20 | (static_cast<uint32_t>(k + 3) << 4 & 0xFFFF));
            EXPECT_EQ(load_u32(t.rdram(), at + 4), 0x5Cu);
        }
    }
}

TEST(ModelEmitters, ReflectionKeepsOnlyFacesThatReachPastTheHiddenBand) {
    for (const int16_t v : {int16_t{0xC6}, int16_t{0xC7}}) {
        SCOPED_TRACE(v);
        ModelFaces t;
        // Only corner 1 gets a v other than 0, so a single corner past the band is enough to keep
        // the face. With 0xC6 it reaches 0x733 + 0x18C = 0x8BF and the face goes; 0xC7 gives 0x8C1
        // and it stays.
        for (uint32_t k = 0; k < 3; k++) store_s16(t.rdram(), ModelFaces::kCoords + 4 * k + 2, k == 1 ? v : 0);
        t.vertex(0, 0, 0);
        t.vertex(1, 10, 0);
        t.vertex(2, 0, -10);
        t.face({0, 1, 2});
        t.call(emit_reflection_faces, {me::kContext});
        const bool kept = v == 0xC7;  // t = 0x733 + 2v: 0x8C1 at corner 1
        EXPECT_EQ(t.chain().size(), kept ? 1u : 0u);
        EXPECT_EQ(load_u32(t.rdram(), me::kContext + me::kAllocation), kept ? ModelFaces::kTop - 64 : ModelFaces::kTop);
        if (kept) {
            // Corner 1 sits in slot 1, hence the extra 16. Reflection coordinates are packed as s
            // << 16 | t, without the further shift by 4 that the textured faces get.
            EXPECT_EQ(load_u32(t.rdram(), ModelFaces::kTop - 64 + 0x10 + 16 + 8), 10u << 16 | 0x8C1u);
        }
    }
}

TEST(ModelEmitters, EmptyFaceListLeavesTheContextAndAFullAreaStopsShort) {
    ModelFaces t;
    t.call(emit_textured_faces, {me::kContext});
    EXPECT_EQ(load_u32(t.rdram(), me::kContext + me::kLastLink), ModelFaces::kHead);
    EXPECT_EQ(load_u32(t.rdram(), me::kContext + me::kAllocation), ModelFaces::kTop);
    // Room for one triangle above the main list's write pointer.
    store_u32(t.rdram(), display_list_words::kMainListHead, ModelFaces::kTop - 100);
    t.vertex(0, 0, 0);
    t.vertex(1, 10, 0);
    t.vertex(2, 0, -10);
    t.face({0, 1, 2});
    t.face({0, 1, 2});
    Call c(t.rdram());
    c.arg(me::kContext).run(emit_textured_faces);
    // The first triangle takes 64 of the 100 bytes and the second finds 36, so the emitter returns
    // 1. The triangle already linked stays, and the context still describes a usable chain.
    EXPECT_EQ(c.v0(), 1u);
    EXPECT_EQ(t.chain().size(), 1u);
    EXPECT_EQ(load_u32(t.rdram(), me::kContext + me::kAllocation), ModelFaces::kTop - 64);
}

namespace {

namespace cd = zrv::game::car_draw;
namespace dc = zrv::game::deferred_cars;

// Cars and ordering table for the deferred list. Cars are registered with add(),
// flush_deferred_cars sorts them and splices their chains into the buckets, and bucket() reads
// back the order. A lower bucket number lies farther away and is drawn earlier.
struct Deferred : KernelMemory {
    static constexpr uint32_t kCars = 0x80400000u, kCarBytes = 0x1000, kTails = 0x80500000u, kTailLinks = 0x80510000u;
    static constexpr uint32_t kBuckets = 64;
    Deferred() {
        store_u32(rdram(), display_list_words::kOtableBuckets, kTails);
        // The table holds the address of each bucket's last link. An empty bucket's last link is
        // its own first word, so bucket() returns nothing for it.
        for (uint32_t b = 0; b < kBuckets; b++) store_u32(rdram(), kTails + 4 * b, kTailLinks + 4 * b);
        call(deferred_cars_reset);
    }
    static uint32_t car(uint32_t k) { return kCars + kCarBytes * k; }
    // Car k with bucket, left and right screen points, a body chain of one block and a ground chain.
    void add(uint32_t k, int32_t bucket, int32_t lx, int32_t lz, int32_t rx, int32_t rz, bool ground = true) {
        const uint32_t c = car(k);
        store_s32(rdram(), c + cd::kBucket, bucket);
        store_s32(rdram(), c + cd::kLeftX, lx);
        store_s32(rdram(), c + cd::kLeftDepth, lz);
        store_s32(rdram(), c + cd::kRightX, rx);
        store_s32(rdram(), c + cd::kRightDepth, rz);
        // The chain heads are labels and not real tags: the top byte tells body (0xB0) from ground
        // (0x6D) and the low byte is the car's number. The bucket() walk uses both to find the
        // tail word to go on from.
        store_u32(rdram(), c + cd::kBodyChain, 0xB0D00000u + k);
        store_u32(rdram(), c + cd::kBodyChainTail, c + 0x100);
        store_u32(rdram(), c + cd::kGroundChain, 0x6D000000u + k);
        // A ground chain whose tail is its own head word is an empty one, and the flush must then
        // link nothing for it.
        store_u32(rdram(), c + cd::kGroundChainTail, ground ? c + 0x200 : c + cd::kGroundChain);
        call(deferred_car_add, {c});
    }
    // The heads linked into bucket b, in order, following the spliced tails.
    std::vector<uint32_t> bucket(uint32_t b) {
        std::vector<uint32_t> out;
        uint32_t link = kTailLinks + 4 * b;
        const uint32_t tail = load_u32(rdram(), kTails + 4 * b);
        while (link != tail) {
            const uint32_t head = load_u32(rdram(), link);
            out.push_back(head);
            // Each chain here is its own tail word.
            const uint32_t k = (head & 0xFF);
            link = car(k) + ((head >> 24) == 0xB0 ? 0x100 : 0x200);
        }
        return out;
    }
    // Bit j in the mask of car i means that car i has to be drawn after car j, with cars numbered
    // in the order they were added.
    uint32_t mask(uint32_t i) { return load_u32(rdram(), dc::kBehindMasks + 4 * i); }
};

}  // namespace

TEST(DeferredCars, PointInFrontOfSegment) {
    KernelMemory k;
    constexpr uint32_t kPoint = 0x80300000u, kSegment = 0x80300010u;
    struct Case {
        int32_t x, depth, x0, d0, x1, d1;
        uint32_t want;
    };
    // The segment from (0, 0) to (10, 20) has depth 10 at x = 5, so 9 is in front and 10, on the
    // line, is not. A segment with equal x at both ends gives 0 whatever the depth, which avoids a
    // division by zero. Outside its ends the line is extended: from (0, 10) to (10, 20) it has
    // depth 5 at x = -5, and 0 lies in front.
    const Case cases[] = {{5, 9, 0, 0, 10, 20, 1}, {5, 10, 0, 0, 10, 20, 0}, {5, -100, 3, 0, 3, 20, 0}, {-5, 0, 0, 10, 10, 20, 1}};
    for (const Case& c : cases) {
        poke_words(k.rdram(), kPoint, {static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.depth)});
        poke_words(k.rdram(), kSegment, {static_cast<uint32_t>(c.x0), static_cast<uint32_t>(c.d0), static_cast<uint32_t>(c.x1), static_cast<uint32_t>(c.d1)});
        EXPECT_EQ(k.call(point_in_front_of_segment, {kPoint, kSegment}), c.want) << c.x << "," << c.depth;
    }
}

TEST(DeferredCars, NearerOverlappingCarsFollowTheFartherOnes) {
    // Buckets 18 apart are compared, 19 apart not; touching extents overlap.
    for (const int32_t gap : {18, 19}) {
        Deferred t;
        t.add(0, 10, 0, 100, 50, 100);
        t.add(1, 10 + gap, 50, 50, 80, 50);  // touches car 0 and lies nearer
        t.call(flush_deferred_cars);
        EXPECT_EQ(t.mask(1), gap == 18 ? 1u : 0u) << gap;
        EXPECT_EQ(t.mask(0), 0u);
    }
    // A car that must follow one in a farther bucket keeps its own bucket.
    {
        Deferred t;
        t.add(0, 10, 0, 100, 50, 100);
        t.add(1, 20, 40, 50, 80, 50);
        t.call(flush_deferred_cars);
        // Bucket 10 is drawn before bucket 20 anyway, so car 1 already follows car 0 and needs no
        // move.
        EXPECT_EQ(t.bucket(10), (std::vector<uint32_t>{0xB0D00000u}));
        EXPECT_EQ(t.bucket(20), (std::vector<uint32_t>{0xB0D00001u}));
        EXPECT_EQ(t.bucket(4), (std::vector<uint32_t>{0x6D000000u})) << "ground chains six buckets farther";
        EXPECT_EQ(t.bucket(14), (std::vector<uint32_t>{0x6D000001u}));
    }
    // One that must follow a car in a nearer bucket joins its group right after it.
    {
        Deferred t;
        t.add(0, 20, 0, 100, 50, 100);
        t.add(1, 12, 40, 50, 80, 50, false);
        t.call(flush_deferred_cars);
        // On its own, car 1 would be drawn from bucket 12, before the car it has to cover. It is
        // therefore moved into bucket 20 behind car 0, and bucket 12 stays empty.
        EXPECT_EQ(t.bucket(20), (std::vector<uint32_t>{0xB0D00000u, 0xB0D00001u}));
        EXPECT_EQ(t.bucket(12), (std::vector<uint32_t>{}));
        EXPECT_EQ(t.bucket(14), (std::vector<uint32_t>{0x6D000000u})) << "no ground chain for car 1";
    }
}

TEST(DeferredCars, ACycleGivesEveryCarItsOwnGroupAndNoCarDoesNothing) {
    Deferred t;
    // Three cars overlapping pairwise; each pair decided so that 0 follows 1, 1 follows 2, 2 follows 0.
    t.add(0, 30, 0, -90, 90, 160);
    // At x = 90 car 0 has depth 160 and car 1 has 180, so 0 follows 1. At x = 40 car 0 lies at
    // about 21 and car 2 at -90, so 2 follows 0. Cars 1 and 2 cross, and that pair closes the
    // circle.
    t.add(1, 31, 90, 180, 130, -60);
    t.add(2, 32, 40, -90, 130, 80);
    t.call(flush_deferred_cars);
    const uint32_t m0 = t.mask(0), m1 = t.mask(1), m2 = t.mask(2);
    // The masks are checked before the buckets. If the pair rule changes and the cars no longer
    // form a cycle, the test says so instead of failing on bucket contents that mean nothing.
    if (m0 == 2 && m1 == 4 && m2 == 1) {
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(t.bucket(30 + k), (std::vector<uint32_t>{0xB0D00000u + k}));
    } else {
        ADD_FAILURE() << "fixture is not a cycle: " << m0 << " " << m1 << " " << m2;
    }

    Deferred empty;
    empty.call(flush_deferred_cars);
    for (uint32_t b = 0; b < Deferred::kBuckets; b++) EXPECT_TRUE(empty.bucket(b).empty());
}
