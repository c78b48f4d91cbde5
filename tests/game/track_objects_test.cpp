// Placed track objects and their nodes: the distance cut, the command words of a node tree with its
// traversal stack, the vertex ranges of parts, the relocation of a stored node tree, and the keyframe
// tracks evaluated into their output records.
#include "game/kernel/keyframe_tracks.h"
#include "tests/game/track_scene.h"

using namespace zrv::game;
using namespace zrv::test;
namespace tp = zrv::game::track_pass;
namespace on = zrv::game::object_node;

namespace {

using namespace track_cmd;

// Lays one placed object out in emulated memory on top of the track scene: an entry that points at
// a mesh and a root node, and nodes that point at their children and vertex ranges. A test shapes
// the tree, notes the head of the command list, runs queue_track_object on the entry, then
// compares the queued item and the words written since that head.
struct ObjectScene : TrackScene {
    static constexpr uint32_t kEntry = 0x80760000u, kMesh = 0x80761000u, kVerts = 0x80762000u;
    // In a node's 0x80 bytes the child pointers start at +0x40 and the part records at +0x60. That
    // leaves room for eight children and four parts: a ninth child pointer would land on the first
    // part, a fifth part on the next node.
    static constexpr uint32_t kNodes = 0x80770000u, kNodeBytes = 0x80, kSound = 0x80769000u;
    static constexpr uint32_t kVertexCount = 120;

    ObjectScene() {
        set_word(kEntry + object_entry::kMesh, kMesh);
        set_word(kEntry + object_entry::kRoot, node(0));
        set_word(kMesh + mesh_record::kVertices, kVerts);
        set_word(kMesh + mesh_record::kVertexCount, kVertexCount);
        // The default root stands 100 units from the camera at the origin, inside the 384-unit
        // cut, so a test that does not move it gets it drawn.
        set_node(0, {0.0f, 100.0f, 0.0f}, 0, {{0, 4}});
    }
    static uint32_t node(uint32_t k) { return kNodes + kNodeBytes * k; }
    struct Part {
        uint16_t first, count;
    };
    // A node with `children` children numbered from `first_child`, and its parts (factor 1).
    void set_node(uint32_t k, Vec3 position, uint32_t children, std::vector<Part> parts, uint32_t first_child = 0) {
        const uint32_t n = node(k);
        store_vec3(rdram(), n + on::kPosition, position);
        set_f32(n + on::kScale, 1.0f);
        set_word(n + on::kChildren, n + 0x40);
        set_word(n + on::kChildCount, children);
        // Children are numbered consecutively: first_child 1 with two children points at nodes 1
        // and 2. This stores pointers only, so the child nodes need set_node calls of their own.
        for (uint32_t c = 0; c < children; c++) set_word(n + 0x40 + 4 * c, node(first_child + c));
        set_word(n + on::kParts, n + 0x60);
        set_word(n + on::kPartCount, static_cast<uint32_t>(parts.size()));
        for (uint32_t j = 0; j < parts.size(); j++) {
            // A part record takes eight bytes: first vertex at +0, vertex count at +2 and the
            // factor as a float at +4.
            recomp::store_u16(rdram(), n + 0x60 + 8 * j, parts[j].first);
            recomp::store_u16(rdram(), n + 0x62 + 8 * j, parts[j].count);
            set_f32(n + 0x64 + 8 * j, 1.0f);
        }
    }
    // First words of the commands since `from`, with the second words by the side.
    std::vector<std::pair<uint32_t, uint32_t>> pairs_since(uint32_t from) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        const auto w = commands_since(from);
        // Commands are two words long; the bound on i + 1 drops an unpaired last word instead of
        // reading past the end.
        for (size_t i = 0; i + 1 < w.size(); i += 2) out.push_back({w[i], w[i + 1]});
        return out;
    }
};

}  // namespace

TEST(TrackObjects, DrawnOnlyNearerThan384Units) {
    // With the camera at the origin and x and z zero, y alone is the distance. The two values
    // straddle the limit and show that 384 itself is already too far.
    for (const float y : {384.0f, 383.99f}) {
        SCOPED_TRACE(y);
        ObjectScene t;
        const bool drawn = y < 384.0f;
        store_vec3(t.rdram(), ObjectScene::node(0), {0.0f, y, 0.0f});
        t.set_word(ObjectScene::kEntry + object_entry::kSound, ObjectScene::kSound);
        const uint32_t from = t.head();
        t.call(queue_track_object, {ObjectScene::kEntry});
        const auto q = t.queue(0);
        ASSERT_EQ(q.size(), drawn ? 1u : 0u);
        EXPECT_EQ(t.f32(ObjectScene::kSound + 0x0C), drawn ? y : 0.0f) << "the sound source gets the position";
        if (!drawn) {
            EXPECT_EQ(t.head(), from);
            continue;
        }
        EXPECT_EQ(q[0].kind, draw_item::kObject);
        EXPECT_EQ(t.word(q[0].payload), ObjectScene::kEntry);
        // 0x100 << 6 is 0x4000, the same mask a track segment gets at a depth of 300 units.
        EXPECT_EQ(t.word(q[0].payload + object_node_item::kFaceMask), 0x100u << 6);
        const uint32_t instance = t.word(q[0].payload + object_node_item::kInstance);
        EXPECT_EQ(t.word(instance), ObjectScene::kEntry);
        EXPECT_EQ(t.commands_since(from).back(), 0u);
        EXPECT_EQ(t.pairs_since(from).back().first, kSignal);
    }
}

TEST(TrackObjects, TreeComposesEveryNodeWithItsParentAndReloadsTheBaseForEachChild) {
    ObjectScene t;
    t.set_node(0, {0.0f, 100.0f, 0.0f}, 2, {{0, 4}}, 1);
    t.set_node(1, {1.0f, 0.0f, 0.0f}, 0, {{4, 4}});
    t.set_node(2, {2.0f, 0.0f, 0.0f}, 0, {{8, 4}});
    const uint32_t from = t.head();
    t.call(queue_track_object, {ObjectScene::kEntry});
    const auto p = t.pairs_since(from);
    // One base load; for the root three commands for its part's matrix, three for its own matrix
    // and five to draw the part; for each of the two children one base load, three and five; then
    // the signal. That makes 31 pairs.
    ASSERT_EQ(p.size(), 1u + 3 + 3 + 5 + 1 + 3 + 5 + 1 + 3 + 5 + 1);
    size_t i = 0;
    const uint32_t base = p[i++].second;
    // Expects the three commands that load a matrix, multiply it by the base and store the product
    // back at the same address, then steps i past them. The returned address therefore holds the
    // composed matrix, which later loads must name.
    auto composed = [&](const char* what) {
        SCOPED_TRACE(what);
        const uint32_t m = p[i].second;
        EXPECT_EQ(p[i].first, kLoadProduct);
        EXPECT_EQ(p[i + 1], std::make_pair(kProductWithBase0, kProductWithBase1));
        EXPECT_EQ(p[i + 2], std::make_pair(kStoreProduct, m));
        i += 3;
        return m;
    };
    // Expects the five commands that draw one part. Vertices are 6 bytes each, so first = 4 starts
    // 24 bytes into the array, and commands carry addresses without their top byte. The fifth
    // command, the write-back, is stepped over unchecked.
    auto part_drawn = [&](uint32_t matrix, uint32_t first) {
        EXPECT_EQ(p[i], std::make_pair(kLoadObject, matrix));
        EXPECT_EQ(p[i + 1], std::make_pair(kProductWithView0, kProductWithView1));
        EXPECT_EQ(p[i + 2].second, (ObjectScene::kVerts + 6 * first) & 0xFFFFFF);
        EXPECT_EQ(p[i + 3].first, kTransform);
        i += 5;
    };
    EXPECT_EQ(p[0].first, kLoadObject);
    const uint32_t root_part = composed("root part");
    const uint32_t root_own = composed("root matrix");
    part_drawn(root_part, 0);
    for (uint32_t child = 1; child <= 2; child++) {
        SCOPED_TRACE(child);
        // Drawing a part uses the same load command as the base, so it replaces the base. Without
        // this reload the second child would be composed with the first child's part matrix
        // instead of the root's own.
        EXPECT_EQ(p[i++], std::make_pair(kLoadObject, root_own)) << "the children's base";
        part_drawn(composed("child part"), 4 * child);
    }
    EXPECT_EQ(p[i].first, kSignal);
    EXPECT_NE(base, root_own);
}

TEST(TrackObjects, NodeWithChildrenAndNoPartsStillGetsItsOwnMatrixAndALeafPushesNothing) {
    ObjectScene t;
    // A distinct pattern in the first stack slots reveals a push even if the slot is popped again
    // later.
    for (uint32_t k = 0; k < 8; k++) t.set_word(tp::kObjectStack + 4 * k, 0x5A5A0000u + k);
    t.call(queue_track_object, {ObjectScene::kEntry});
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(t.word(tp::kObjectStack + 4 * k), 0x5A5A0000u + k) << "a one-node tree";

    ObjectScene u;
    u.set_node(0, {0.0f, 100.0f, 0.0f}, 1, {}, 1);
    u.set_node(1, {1.0f, 0.0f, 0.0f}, 0, {{0, 4}});
    const uint32_t from = u.head();
    u.call(queue_track_object, {ObjectScene::kEntry});
    const auto p = u.pairs_since(from);
    // Without parts the root contributes just its own matrix, three commands, and no draw. The
    // child then takes one base load, three commands for its matrix and five for its part, before
    // the signal.
    ASSERT_EQ(p.size(), 1u + 3 + 1 + 3 + 5 + 1);
    EXPECT_EQ(p[1].first, kLoadProduct);
    EXPECT_EQ(p[4], std::make_pair(kLoadObject, p[1].second)) << "the children's base is the root's own matrix";
}

TEST(TrackObjects, PartsTransferFromAMultipleOfFourInBatchesOf104) {
    struct Case {
        const char* what;
        uint16_t first, count;
        std::vector<uint32_t> words;  // transfer in, transform, write-back, per batch, offsets of the buffers
    };
    // The transfer in starts at the first vertex rounded down to a multiple of four, the
    // write-back at the requested vertex. For first = 5 that is 6 * 4 = 24 bytes into the vertices
    // but 16 * 5 = 80 bytes into the results. With 105 vertices the second batch holds the one
    // left over, at 6 * 104 = 624 and 16 * 104.
    const Case cases[] = {
        {"starting at vertex 5", 5, 3, {0x04017440, 6 * 4, kTransform, 0x03440030, 0x0482F040, 16 * 5}},
        {"105 vertices", 0, 105,
         {0x0426F440, 0, kTransform, 0x67440030, 0x04E7F030, 0, 0x04007440, 624, kTransform, 0x00440030, 0x0480F030, 16 * 104}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectScene t;
        t.set_node(0, {0.0f, 100.0f, 0.0f}, 0, {{c.first, c.count}});
        const uint32_t from = t.head();
        t.call(queue_track_object, {ObjectScene::kEntry});
        // The result buffer is allocated during the call, so its address has to be read back from
        // the instance before the expected words can be completed.
        const uint32_t results = t.word(t.word(t.queue(0)[0].payload + object_node_item::kInstance) + 4);
        std::vector<uint32_t> want = c.words;
        // Six words make a batch. Words 1 and 5 hold offsets in the table; they become the vertex
        // address and the result address, both without the top byte.
        for (size_t k = 0; k < want.size(); k += 6) {
            want[k + 1] = (ObjectScene::kVerts + want[k + 1]) & 0xFFFFFF;
            want[k + 5] = (results + want[k + 5]) & 0xFFFFFF;
        }
        const auto w = t.commands_since(from);
        // After the base load, the part's matrix (three commands) and its product with the view.
        const std::vector<uint32_t> got(w.begin() + 2 + 6 + 4, w.end() - 2);
        // Comparing the whole remainder also rules out an extra batch after the last expected one.
        EXPECT_EQ(got, want);
    }
}

TEST(TrackObjects, ChainDeeperThanTheStackWritesNothingPastIt) {
    ObjectScene t;
    constexpr uint32_t kChain = 66;
    // Each node but the last has the next one as its single child. One part of one vertex per node
    // gives one transform command per node, which is what the count below relies on.
    for (uint32_t k = 0; k < kChain; k++) t.set_node(k, {0.0f, k == 0 ? 100.0f : 1.0f, 0.0f}, k + 1 < kChain ? 1 : 0, {{0, 1}}, k + 1);
    // Guard words directly behind the stack: a push past its end would overwrite the first of
    // them.
    for (uint32_t k = 0; k < 16; k++) t.set_word(tp::kObjectStackEnd + 4 * k, 0xC0DE0000u + k);
    const uint32_t from = t.head();
    t.call(queue_track_object, {ObjectScene::kEntry});
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(t.word(tp::kObjectStackEnd + 4 * k), 0xC0DE0000u + k);
    // 65 nodes drawn: the 65th is cut off from its child.
    uint32_t parts = 0;
    for (const auto& [a, b] : t.pairs_since(from)) parts += a == kTransform;
    // 64 descents succeed and the next is refused, so the node at the limit is still drawn and
    // only what lies below it is lost.
    EXPECT_EQ(parts, 65u);
}

// A node tree stored with every pointer relative to its block.
TEST(ObjectNodes, RelocationMakesStoredPointersAbsoluteAndBiasesTheRecordId) {
    KernelMemory k;
    uint8_t* m = k.rdram();
    constexpr uint32_t kBase = 0x80790000u;
    // Both helpers take offsets into the block, so the same number serves as a stored relative
    // pointer and as the place it leads to.
    auto put = [&](uint32_t off, uint32_t v) { recomp::store_u32(m, kBase + off, v); };
    auto at = [&](uint32_t off) { return recomp::load_u32(m, kBase + off); };
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full node" : "no sub-node or record");
        // The second round reuses the block, which still holds the absolute pointers of the first,
        // so it has to be cleared.
        for (uint32_t off = 0; off < 0x800; off += 4) put(off, 0);
        put(object_entry::kMesh, 0x100);
        for (uint32_t w = 0; w < 5; w++) put(0x100 + 8 * w, 0x180 + 4 * w);
        // Zero means absent here. It must stay zero; adding the base would turn it into a pointer
        // to the block's start.
        put(object_entry::kRoot, full ? 0x200 : 0);
        put(object_entry::kTracks, 0x300);
        put(object_entry::kTrackCount, 2);
        put(object_entry::kSound, full ? 0x400 : 0);
        recomp::store_u8(m, kBase + 0x400, 5);
        // The root at 0x200 reaches its child at 0x240 through the one-entry array at 0x280, so
        // the array's own pointer and the entry in it both need the base added.
        put(0x200 + on::kChildren, 0x280);
        put(0x200 + on::kChildCount, 1);
        put(0x200 + on::kParts, 0x2C0);
        put(0x200 + on::kPartCount, 1);
        put(0x280, 0x240);
        put(0x240 + on::kParts, 0x2D0);
        put(0x240 + on::kPartCount, 1);
        for (uint32_t t = 0; t < 2; t++) {
            const uint32_t track = 0x300 + 32 * t;
            put(track + anim_track::kKeyCount, 2);
            put(track + anim_track::kKeyTimes, 0x380);
            put(track + anim_track::kOutput, 0x3A0);
            put(track + anim_track::kKeys, 0x3D0);
        }
        // An unrelated word at the end of the block, which must come through unchanged.
        put(0x7FC, 0x1234);
        Call(m).arg(kBase).arg(kBase).run(relocate_object_node);
        EXPECT_EQ(at(object_entry::kMesh), kBase + 0x100);
        for (uint32_t w = 0; w < 5; w++) EXPECT_EQ(at(0x100 + 8 * w), kBase + 0x180 + 4 * w);
        EXPECT_EQ(at(object_entry::kTracks), kBase + 0x300);
        for (uint32_t t = 0; t < 2; t++) {
            const uint32_t track = 0x300 + 32 * t;
            EXPECT_EQ(at(track + anim_track::kKeyTimes), kBase + 0x380);
            EXPECT_EQ(at(track + anim_track::kOutput), kBase + 0x3A0);
            EXPECT_EQ(at(track + anim_track::kKeys), kBase + 0x3D0);
            // The key count lies in the same record as the pointers but is a plain number, so the
            // base must not be added to it.
            EXPECT_EQ(at(track + anim_track::kKeyCount), 2u);
        }
        EXPECT_EQ(at(object_entry::kRoot), full ? kBase + 0x200 : 0u);
        EXPECT_EQ(at(object_entry::kSound), full ? kBase + 0x400 : 0u);
        // The id 5 becomes 128, a gain of 123. Without a sound pointer the byte is not reached and
        // stays 5.
        EXPECT_EQ(recomp::load_u8(m, kBase + 0x400), full ? 128 : 5);
        // Nodes are reached through the root pointer. With that at zero the tree data is still in
        // the block but keeps its relative values.
        EXPECT_EQ(at(0x200 + on::kChildren), full ? kBase + 0x280 : 0x280u);
        EXPECT_EQ(at(0x280), full ? kBase + 0x240 : 0x240u);
        EXPECT_EQ(at(0x200 + on::kParts), full ? kBase + 0x2C0 : 0x2C0u);
        EXPECT_EQ(at(0x240 + on::kParts), full ? kBase + 0x2D0 : 0x2D0u);
        EXPECT_EQ(at(0x240 + on::kChildren), 0u) << "a leaf's empty child array stays empty";
        EXPECT_EQ(at(0x7FC), 0x1234u);
    }
}

TEST(ObjectNodes, TracksWriteTheirOutputOnlyWhenTheIntervalMoves) {
    KernelMemory k;
    uint8_t* m = k.rdram();
    constexpr uint32_t kEntry = 0x807A0000u, kTrack = 0x807A0100u, kTimes = 0x807A0200u;
    constexpr uint32_t kKeys = 0x807A0300u, kOut = 0x807A0400u;
    recomp::store_u32(m, kEntry + object_entry::kTracks, kTrack);
    recomp::store_u32(m, kEntry + object_entry::kTrackCount, 1);
    recomp::store_u32(m, kTrack + anim_track::kKeyTimes, kTimes);
    recomp::store_u32(m, kTrack + anim_track::kOutput, kOut);
    recomp::store_u32(m, kTrack + anim_track::kKeys, kKeys);
    recomp::store_f32(m, kTimes, 0.0f);
    recomp::store_f32(m, kTimes + 4, 1.0f);
    for (uint32_t key = 0; key < 2; key++) {
        // Field f of key 0 is f + 0.5 and of key 1 is f + 10.5. The constant gap of 10 makes any
        // blend easy to predict, and these values are exact in a float, so plain equality works
        // below.
        for (uint32_t f = 0; f < 10; f++) recomp::store_f32(m, kKeys + 40 * key + 4 * f, static_cast<float>(10 * key + f) + 0.5f);
    }
    auto out = [&](uint32_t f) { return recomp::load_f32(m, kOut + 4 * f); };
    // No key holds -1, so a field that still reads -1 was not written.
    auto fill_out = [&] { for (uint32_t f = 0; f < 10; f++) recomp::store_f32(m, kOut + 4 * f, -1.0f); };

    // One key: the advance keeps key 0 at fraction 0, as it was.
    recomp::store_u32(m, kTrack + anim_track::kKeyCount, 1);
    fill_out();
    Call(m).arg(kEntry).arg_float_bits(0.5f).run(animate_object_tracks);
    for (uint32_t f = 0; f < 10; f++) EXPECT_EQ(out(f), -1.0f);

    // From reset, fraction 0 gives key 0 exactly; then a quarter of the way to key 1.
    recomp::store_u32(m, kTrack + anim_track::kKeyCount, 2);
    // Index -1 stands for no current key, so arriving at key 0 with fraction 0 counts as a change
    // and gets written, unlike in the one-key case above.
    Call(m).arg(kTrack).run(anim_track_reset);
    EXPECT_EQ(recomp::load_s32(m, kTrack + anim_track::kKeyIndex), -1);
    Call(m).arg(kEntry).arg_float_bits(0.0f).run(animate_object_tracks);
    for (uint32_t f = 0; f < 10; f++) EXPECT_EQ(out(f), static_cast<float>(f) + 0.5f) << f;
    Call(m).arg(kEntry).arg_float_bits(0.25f).run(animate_object_tracks);
    // A quarter of the gap of 10 adds 2.5: field 3 goes from 3.5 to 6.0.
    for (uint32_t f = 0; f < 10; f++) EXPECT_EQ(out(f), static_cast<float>(f) + 0.5f + 2.5f) << f;
}
