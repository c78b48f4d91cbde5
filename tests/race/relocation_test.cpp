// Relocation of loaded blocks, on small hand-built blocks: each rule, the record kinds and the track
// model's header.
#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "game/kernel/math_types.h"
#include "game/race/relocation.h"
#include "game/race/track_data.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using recomp::load_u32;
using recomp::store_u32;
using zrv::test::Call;

namespace {

constexpr uint32_t kBlock = 0x80200000u;  // the hand-built block; offsets are relative to it
constexpr uint32_t kBase = 0x80200000u;

class Relocation : public ::testing::Test {
protected:
    Relocation() : rdram(mem.rdram()) {}
    void SetUp() override { zrv::test::set_game_float_mode(); }
    uint32_t word(uint32_t offset) const { return load_u32(rdram, kBlock + offset); }
    void put(uint32_t offset, uint32_t value) { store_u32(rdram, kBlock + offset, value); }
    void run(recomp::recomp_func_t* fn, uint32_t record, uint32_t base = kBase) { Call(rdram).arg(record).arg(base).run(fn); }
    void run_array(recomp::recomp_func_t* fn, uint32_t array, int32_t count) {
        Call(rdram).arg(array).arg(kBase).arg(static_cast<uint32_t>(count)).run(fn);
    }

    zrv::test::GameMemory mem;
    uint8_t* rdram;
};

TEST_F(Relocation, WordRulesNullLinksAndIdBias) {
    // reloc_block5: plain on five words, 0 becoming the base; the words between stay.
    for (uint32_t k = 0; k < 10; k++) put(4 * k, k % 2 ? 0x77u : 0u);
    put(0x10, 0x40);
    run(reloc_block5, kBlock);
    for (uint32_t f : {0x00u, 0x08u, 0x18u, 0x20u}) EXPECT_EQ(word(f), kBase) << f;
    EXPECT_EQ(word(0x10), kBase + 0x40);
    for (uint32_t f : {0x04u, 0x0Cu, 0x14u, 0x1Cu, 0x24u}) EXPECT_EQ(word(f), 0x77u) << f;

    // reloc_block_ptr: a slot at address 0 is skipped; a stored offset of 0 is the block at the base.
    Call(rdram).arg(0).arg(kBase).run(reloc_block_ptr);
    put(0x100, 0);
    run(reloc_block_ptr, kBlock + 0x100);
    EXPECT_EQ(word(0x100), kBase);
    EXPECT_EQ(word(0x08), 2 * kBase);  // the block at the base relocated once more

    // Null links stay null, others move; the list relocators use the word at +4.
    put(0x200, 0);
    put(0x204, 0);
    put(0x20C, 0);
    run(reloc_list_ids_nonnull, kBlock + 0x200);
    EXPECT_EQ(word(0x204), 0u);
    run(reloc_list_ids, kBlock + 0x200);
    EXPECT_EQ(word(0x204), kBase);
    run(reloc_ptr_at_c_nonnull, kBlock + 0x200);
    EXPECT_EQ(word(0x20C), 0u);

    // The id bias wraps in its byte and leaves the others: 133 + 123 = 256 -> 0, 10 -> 133.
    put(0x300, 0x85112233u);
    run(bias_record_id, kBlock + 0x300);
    EXPECT_EQ(word(0x300), 0x00112233u);
    put(0x300, 0x0A000000u);
    run(bias_record_id, kBlock + 0x300);
    EXPECT_EQ(word(0x300), 0x85000000u);

    // Relocating twice adds the base twice.
    for (uint32_t f : {0x400u, 0x408u, 0x410u, 0x418u}) put(f, 0x10);
    run(reloc_four_ptrs, kBlock + 0x400);
    run(reloc_four_ptrs, kBlock + 0x400, 0x1000);
    for (uint32_t f : {0x400u, 0x408u, 0x410u, 0x418u}) EXPECT_EQ(word(f), kBase + 0x1010) << f;
    EXPECT_EQ(word(0x404), 0u);
}

TEST_F(Relocation, DisplayListsStopAtTheirEndMarker) {
    struct Case {
        const char* what;
        std::vector<uint32_t> list;  // first words; second words all hold 0x100
        std::vector<bool> relocated;
    };
    const Case cases[] = {
        {"0xB8 first", {0xB8000000u, 0x04000000u}, {false, false}},
        {"0xDF first", {0xDF000000u, 0xFD000000u}, {false, false}},
        {"addresses before the end", {0x04000000u, 0xE7000000u, 0xFD100000u, 0xDF000000u, 0x04000000u}, {true, false, true, false, false}},
        {"0xB8 ends too", {0xFD000000u, 0xB8000000u, 0xFD000000u}, {true, false, false}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.list.size(); i++) {
            put(static_cast<uint32_t>(8 * i), c.list[i]);
            put(static_cast<uint32_t>(8 * i + 4), 0x100);
        }
        run(reloc_display_list, kBlock);
        for (size_t i = 0; i < c.list.size(); i++) {
            EXPECT_EQ(word(static_cast<uint32_t>(8 * i)), c.list[i]) << c.what << " " << i;
            EXPECT_EQ(word(static_cast<uint32_t>(8 * i + 4)), c.relocated[i] ? kBase + 0x100 : 0x100u) << c.what << " " << i;
        }
    }
    run(reloc_display_list, 0);  // a list address of 0 is skipped
}

TEST_F(Relocation, ArraysSkipNullAndNonPositiveCounts) {
    // Counts 0 and -1 relocate nothing; a null array address is skipped whatever its count.
    put(0x00, 0x20);
    put(0x04, 0);
    put(0x08, 0x30);
    for (int32_t count : {0, -1}) {
        run_array(reloc_ptr_array, kBlock, count);
        run_array(reloc_display_list_array, kBlock, count);
    }
    run_array(reloc_ptr_array, 0, 3);
    run_array(reloc_display_list_array, 0, 3);
    EXPECT_EQ(word(0x00), 0x20u);
    run_array(reloc_ptr_array, kBlock, 3);
    EXPECT_EQ(word(0x00), kBase + 0x20);
    EXPECT_EQ(word(0x04), 0u);
    EXPECT_EQ(word(0x08), kBase + 0x30);

    // A display-list array relocates each non-null word, then the list it points to.
    put(0x100, 0x180);
    put(0x104, 0);
    put(0x180, 0x04000000u);
    put(0x184, 0x40);
    put(0x188, 0xDF000000u);
    run_array(reloc_display_list_array, kBlock + 0x100, 2);
    EXPECT_EQ(word(0x100), kBase + 0x180);
    EXPECT_EQ(word(0x104), 0u);
    EXPECT_EQ(word(0x184), kBase + 0x40);

    // A DlSet whose arrays are all null (with counts set) changes nothing but stays null.
    const uint32_t set = 0x200;
    for (uint32_t f = 0; f < dl_set::kBytes; f += 4) put(set + f, 0);
    for (uint32_t f : {0x0Cu, 0x14u, 0x1Cu, 0x24u}) put(set + f, 4);
    run(dl_set_relocate, kBlock + set);
    for (uint32_t f = 0; f < dl_set::kBytes; f += 4) EXPECT_EQ(word(set + f), f == 0x0C || f == 0x14 || f == 0x1C || f == 0x24 ? 4u : 0u) << f;
}

TEST_F(Relocation, PairTablesMoveTheirElementsNotTheirArray) {
    struct Case {
        recomp::recomp_func_t* fn;
        uint32_t array_word;
    };
    for (const Case c : {Case{reloc_pairs_at_10, 0x10}, Case{reloc_pairs_at_18, 0x18}, Case{reloc_pairs_at_14, 0x14}}) {
        const uint32_t array = kBlock + 0x100;  // already an address, as the part loaders leave it
        for (uint32_t f = 0; f < 0x20; f += 4) put(f, 0);
        put(0x04, 2);
        put(c.array_word, array);
        for (uint32_t k = 0; k < 3; k++) {
            put(0x100 + 12 * k, 0x10 * k);
            put(0x104 + 12 * k, 0x20 * k);
            put(0x108 + 12 * k, 0x99);
        }
        run(c.fn, kBlock);
        EXPECT_EQ(word(c.array_word), array);
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_EQ(word(0x100 + 12 * k), k < 2 ? kBase + 0x10 * k : 0x20u) << k;
            EXPECT_EQ(word(0x104 + 12 * k), k < 2 ? kBase + 0x20 * k : 0x40u) << k;
            EXPECT_EQ(word(0x108 + 12 * k), 0x99u) << k;
        }
        put(0x04, static_cast<uint32_t>(-1));
        run(c.fn, kBlock);
        EXPECT_EQ(word(0x100), kBase) << "a negative count relocates nothing";
    }
}

TEST_F(Relocation, PartHeadersRelocateTheirLayoutLists) {
    struct Case {
        recomp::recomp_func_t* fn;
        uint32_t second_word;
        bool lists_nullable;
    };
    for (const Case c : {Case{reloc_part_header, 0x10, true}, Case{reloc_part_header_b, 0x10, false},
                         Case{reloc_part_header_c, 0x18, false}, Case{reloc_part_header_d, 0x14, false}}) {
        for (uint32_t f = 0; f < 0x200; f += 4) put(f, 0);
        put(0x00, 0x40);
        put(c.second_word, 0x44);
        put(0x08, 0x80);  // two layout lists
        put(0x0C, 2);
        put(0x80, 0x100);
        put(0x84, 0x110);
        put(0x104, 0x1F0);  // list 0's item numbers
        put(0x114, 0);      // list 1 holds none
        run(c.fn, kBlock);
        EXPECT_EQ(word(0x00), kBase + 0x40);
        EXPECT_EQ(word(c.second_word), kBase + 0x44);
        EXPECT_EQ(word(0x08), kBase + 0x80);
        EXPECT_EQ(word(0x80), kBase + 0x100);
        EXPECT_EQ(word(0x104), kBase + 0x1F0);
        EXPECT_EQ(word(0x114), c.lists_nullable ? 0u : kBase);
    }
}

TEST_F(Relocation, LinkedRecordsAndEntryTables) {
    for (uint32_t f = 0; f < 0x400; f += 4) put(f, 0);
    put(0x08, 0x300);    // its own block slot
    put(0x18, 0x100);    // two block slots of 16 bytes
    put(0x1C, 0x00000201u);  // u8 counts at +0x1E (2) and +0x1F (1)
    put(0x20, 0x200);    // one id record of 20 bytes
    put(0x100, 0x340);
    put(0x110, 0x380);
    put(0x200, 0x0A000000u);
    run(reloc_linked_record, kBlock);
    EXPECT_EQ(word(0x18), kBase + 0x100);
    EXPECT_EQ(word(0x20), kBase + 0x200);
    EXPECT_EQ(word(0x100), kBase + 0x340);
    EXPECT_EQ(word(0x340), kBase);  // each slot's block had its five words relocated
    EXPECT_EQ(word(0x110), kBase + 0x380);
    EXPECT_EQ(word(0x380 + 0x20), kBase);
    EXPECT_EQ(word(0x200), 0x85000000u);
    EXPECT_EQ(word(0x214), 0u);  // a second id record was not counted
    EXPECT_EQ(word(0x08), kBase + 0x300);
    EXPECT_EQ(word(0x310), kBase);

    put(0x04, 0);
    run(reloc_entries44, kBlock);
    EXPECT_EQ(word(0x04), 0u);
    put(0x00, 0x500);
    run(reloc_entries56, kBlock);
    EXPECT_EQ(word(0x00), kBase + 0x500);
}

TEST_F(Relocation, TableCountIsAtLeastOne) {
    struct Case {
        int32_t count;
        uint32_t keys, want_keys;
        int32_t want;
    };
    for (const Case c : {Case{0, 0x40, kBase + 0x40, 1}, Case{5, 0x40, kBase + 0x40, 5}, Case{-3, 0, 0, 1}}) {
        put(0x00, static_cast<uint32_t>(c.count));
        put(anim_stream::kKeys, c.keys);
        EXPECT_EQ(static_cast<int32_t>(Call(rdram).arg(kBlock).arg(kBase).run(reloc_table_count).v0()), c.want) << c.count;
        EXPECT_EQ(word(anim_stream::kKeys), c.want_keys);
    }
}

// A TrackData header with one of each table: two pointer pairs, two animated streams, three object
// nodes, two cycle tables and the two quadrilaterals.
class TrackDataRelocation : public Relocation {
protected:
    static constexpr uint32_t kNodeMeshes = 0xA00;  // each node's block of five pointers
    void build() {
        namespace td = track_data;
        for (uint32_t f = 0; f < 0x1000; f += 4) put(f, 0);
        put(td::kBlockSlot, 0x980);
        put(td::kPairTable, 0x400);
        put(td::kPairCount, 2);
        put(td::kAnimStreams, 0x500);
        put(td::kAnimStreamCount, 2);
        for (uint32_t k = 0; k < 2; k++) {
            const uint32_t e = 0x500 + 48 * k;
            put(e + anim_stream::kKeyCount, 3);
            put(e + anim_stream::kKeys, 0x600 + k);
            put(e + anim_stream::kOptionalA, k == 0 ? 0x610u : 0u);
            put(e + anim_stream::kStreamRomA, 0x620);
            put(e + anim_stream::kStreamRomB, 0x630);
            put(e + 0x04, 0x77);  // a word the entry's relocation leaves
        }
        put(td::kObjectNodes, 0x700);
        put(td::kObjectNodeCount, 3);
        for (uint32_t k = 0; k < 3; k++) {
            put(0x700 + 40 * k, kNodeMeshes + 0x40 * k);
            for (uint32_t w = 0; w < 5; w++) put(kNodeMeshes + 0x40 * k + 8 * w, 0x10 * w);
        }
        put(td::kCycleTables, 0x800);
        put(td::kCycleTableCount, 2);
        put(0x800 + 0x0C, 0x840);
        put(0x810 + 0x0C, 0);
        put(0x820 + 0x0C, 0x850);  // beyond the count
        put(td::kLightRecord, 0x900);
        put(td::kOptionalBlock, 0);
        const float quad[2][4][3] = {{{0, 0, 5}, {10, 0, 6}, {10, 10, 7}, {0, 10, 8}}, {{-4, 2, 1}, {6, 2, 1}, {8, 12, 1}, {-2, 9, 1}}};
        for (uint32_t q = 0; q < 2; q++) {
            for (uint32_t c = 0; c < 4; c++) store_vec3(rdram, kBlock + (q ? td::kQuadB : td::kQuadA) + 12 * c, {quad[q][c][0], quad[q][c][1], quad[q][c][2]});
        }
    }
};

TEST_F(TrackDataRelocation, RelocatesTablesWithTheirStridesAndTriplesTheDiagonals) {
    namespace td = track_data;
    build();
    run(track_data_relocate, kBlock);
    EXPECT_EQ(word(td::kBlockSlot), kBase + 0x980);
    EXPECT_EQ(word(0x980 + 0x20), kBase);
    EXPECT_EQ(word(td::kPairTable), kBase + 0x400);
    EXPECT_EQ(word(0x400), kBase);
    EXPECT_EQ(word(0x40C + 4), kBase);
    EXPECT_EQ(word(0x418), 0u) << "a third pair is beyond the count";
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t e = 0x500 + 48 * k;
        EXPECT_EQ(word(e + anim_stream::kKeys), kBase + 0x600 + k);
        EXPECT_EQ(word(e + anim_stream::kOptionalA), k == 0 ? kBase + 0x610 : 0u);
        EXPECT_EQ(word(e + anim_stream::kOptionalB), 0u);
        EXPECT_EQ(word(e + anim_stream::kStreamRomA), kBase + 0x620);
        EXPECT_EQ(word(e + anim_stream::kStreamRomB), kBase + 0x630);
        EXPECT_EQ(word(e + 0x04), 0x77u);
    }
    EXPECT_EQ(word(td::kObjectNodes), kBase + 0x700);
    EXPECT_EQ(word(td::kCycleTables), kBase + 0x800);
    EXPECT_EQ(word(0x800 + 0x0C), kBase + 0x840);
    EXPECT_EQ(word(0x810 + 0x0C), 0u);
    EXPECT_EQ(word(0x820 + 0x0C), 0x850u);
    EXPECT_EQ(word(td::kLightRecord), kBase + 0x900);
    EXPECT_EQ(word(td::kOptionalBlock), 0u);

    // Each diagonal tripled about its midpoint in x and y; z as loaded.
    const auto corner = [&](uint32_t quad, uint32_t c) { return load_vec3(rdram, kBlock + quad + 12 * c); };
    const float want_a[4][3] = {{-10, -10, 5}, {20, -10, 6}, {20, 20, 7}, {-10, 20, 8}};
    const float want_b[4][3] = {{-16, -8, 1}, {14, -5, 1}, {20, 22, 1}, {-10, 16, 1}};
    for (uint32_t c = 0; c < 4; c++) {
        for (uint32_t q = 0; q < 2; q++) {
            const Vec3 v = corner(q ? td::kQuadB : td::kQuadA, c);
            const float (&w)[3] = q ? want_b[c] : want_a[c];
            EXPECT_EQ(v.x, w[0]) << q << c;
            EXPECT_EQ(v.y, w[1]) << q << c;
            EXPECT_EQ(v.z, w[2]) << q << c;
        }
    }
}

TEST_F(TrackDataRelocation, ObjectNodesGoToTheRenderersRelocator) {
    for (uint32_t nodes : {0u, 3u}) {
        build();
        store_u32(rdram, kBlock + track_data::kObjectNodeCount, nodes);
        run(track_data_relocate, kBlock);
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t mesh = kNodeMeshes + 0x40 * k;
            EXPECT_EQ(word(0x700 + 40 * k), k < nodes ? kBase + mesh : mesh) << nodes << " nodes, node " << k;
            EXPECT_EQ(word(mesh + 0x08), k < nodes ? kBase + 0x10 : 0x10u) << nodes << " nodes, node " << k;
        }
    }
}

}  // namespace
