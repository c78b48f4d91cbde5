// Layout loads of the test kit's synthetic track, on a game thread beside the kernel's DMA relay (each
// case in a child process): the parts, their rings, the lap length, the markers, the layout bits, the
// wall edge lists, a layout too large for its buffer and one whose item numbers or record offsets lie
// beyond their tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "common/game_memory.h"
#include "game/kernel/geometry/path_records.h"
#include "game/race/race_progress.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/race/track_state.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_track.h"

using namespace zrv::game;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_u32;
using zrv::test::Call;

namespace {

constexpr uint32_t kLayoutTransformList = 0x80600000u;
constexpr uint32_t kTrackNumber = 2;
constexpr uint32_t kTrackRom = 0x130000u;
constexpr uint32_t kS = track_state::kAddress;

using TrackBody = std::function<void(uint8_t* rdram, recomp::CpuContext* ctx, Call& call)>;

// The track placed in an image; the body runs with the loader ready and the track's buffer taken.
zrv::test::ProcessResult run_track_case(const zrv::test::TrackDesign& design, uint32_t buffer_bytes, const TrackBody& body) {
    zrv::test::SyntheticRom rom;
    zrv::test::SyntheticTrack track = zrv::test::build_synthetic_track(design);
    zrv::test::place_synthetic_track(rom, track, kTrackRom, kTrackNumber);
    return zrv::test::run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::set_game_float_mode();
        zrv::test::prepare_compressed_loader(rdram, ctx, kLayoutTransformList);
        zrv::test::seed_track_def(rdram, track, kTrackNumber);
        Call call(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u);
        call.arg(kS).arg(buffer_bytes).run(heap_alloc_buffer);
        body(rdram, ctx, call);
    });
}

uint32_t sp_of(const recomp::CpuContext* ctx) { return static_cast<uint32_t>(ctx->r29) - 0x400u; }

TEST(TrackLayoutLoad, LoadsTheLayoutsPartsIntoRingsAndMeasuresTheLap) {
    run_track_case(zrv::test::default_track_design(), 0x20000, [](uint8_t* rdram, recomp::CpuContext* ctx, Call&) {
        namespace td = track_data;
        const uint32_t sp = sp_of(ctx);
        store_u32(rdram, kS + track_state::kReversed, 1);  // cleared by the model load
        ASSERT_EQ(Call(rdram, sp).arg(kS).arg(kTrackNumber).run(track_model_load).v0(), 1u);
        store_u32(rdram, track_model::kLayoutBits, 0xABCD1238u);
        Call(rdram, sp).arg(kS).arg(1).run(track_load);
        const uint32_t t = load_u32(rdram, kS + track_state::kData);
        const uint32_t cursor = t + load_u32(rdram, t + td::kModelBytes);
        EXPECT_EQ(load_s32(rdram, kS + track_state::kLayout), 1);
        EXPECT_EQ(load_s32(rdram, kS + track_state::kLayoutCopy), 1);

        // The sections, not reversed, in a ring from item 0; lengths 10, 20, 30.
        const uint32_t sections = load_u32(rdram, t + td::kSectionParts + track_part::kItems);
        const uint32_t s0 = load_u32(rdram, sections), s1 = load_u32(rdram, sections + 4), s2 = load_u32(rdram, sections + 8);
        EXPECT_EQ(load_u32(rdram, t + td::kSectionHead), s0);
        EXPECT_EQ(load_u32(rdram, s0), s1);
        EXPECT_EQ(load_u32(rdram, s2), s0);
        EXPECT_EQ(load_u32(rdram, s0 + 4), s2);
        EXPECT_EQ(load_f32(rdram, t + td::kSectionParts + track_part::kChainLength), 60.0f);
        EXPECT_EQ(load_f32(rdram, s1 + path_node::start_distance), 10.0f);
        EXPECT_EQ(load_f32(rdram, s2 + path_node::start_distance), 30.0f);
        // The section's per-layout block is layout 1's.
        EXPECT_EQ(recomp::load_u16(rdram, load_u32(rdram, s1 + 0x20) + 2), 8);
        // The collision mesh starts at the cursor; the view sets at the next multiple of 16.
        EXPECT_EQ(load_u32(rdram, load_u32(rdram, t + td::kSurfaceParts + track_part::kItems)), cursor);
        EXPECT_EQ(load_u32(rdram, load_u32(rdram, t + td::kSurfaceParts + track_part::kItems) + 4), 0u) << "not in layout 1";
        EXPECT_EQ(load_u32(rdram, load_u32(rdram, t + td::kViewSetParts + track_part::kItems)) & 15, 0u);
        // A racing line of one node is a ring of one.
        const uint32_t node = load_u32(rdram, t + td::kRacingLineParts + track_part::kChainHead);
        EXPECT_EQ(load_u32(rdram, node), node);
        EXPECT_EQ(load_u32(rdram, node + 4), node);
        // Markers: the middle one does not exist in layout 1.
        const uint32_t markers = load_u32(rdram, t + td::kMarkerList + 4);
        EXPECT_EQ(load_u32(rdram, t + td::kMarkerList), markers);
        EXPECT_EQ(load_u32(rdram, markers + track_marker::kNext), markers + 88);
        EXPECT_EQ(load_u32(rdram, markers + 88 + track_marker::kNext), markers);
        EXPECT_EQ(load_u32(rdram, markers + 44 + track_marker::kNext), 0u);
        // The renderer's layout bit.
        EXPECT_EQ(load_u32(rdram, track_model::kLayoutBits), 0x00001232u);

        // Another layout reloads from the same cursor; bits 4-15 stay, bits 0-3 and 16-31 as the layout says.
        store_u32(rdram, track_model::kLayoutBits, 0xFFFFFFFFu);
        Call(rdram, sp).arg(kS).arg(2).run(track_load);
        EXPECT_EQ(load_u32(rdram, track_model::kLayoutBits), 0x0000FFF4u);
        EXPECT_EQ(load_u32(rdram, load_u32(rdram, t + td::kSurfaceParts + track_part::kItems)), cursor);
        EXPECT_NE(load_u32(rdram, load_u32(rdram, t + td::kSurfaceParts + track_part::kItems) + 4), 0u);
        EXPECT_EQ(load_f32(rdram, t + td::kSectionParts + track_part::kChainLength), 60.0f);
    });
}

// One section of two segments and the mesh sections 5 and 7 of the layout: (1, 2) and (3, 4) of
// section 5 and (8, 9) of section 7 all touch segment 0; nothing touches segment 1.
zrv::test::TrackDesign wall_list_design() {
    zrv::test::TrackDesign d;
    d.layouts = 1;
    d.sections = {{{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {}}};
    d.layout_lists[2] = {{0}};
    d.meshes.resize(8);
    zrv::test::MeshSection five, seven;
    for (uint16_t v = 0; v < 10; v++) {
        five.vertices.push_back({{static_cast<float>(v), 0, 0}, 0, 0});
        seven.vertices.push_back({{static_cast<float>(v), 0, 0}, 0, 0});
    }
    // Edge 0 of each triangle is its border edge.
    five.triangles = {{{1, 2, 0}, {0, 1, 1}}, {{3, 4, 0}, {0, 1, 1}}};
    seven.triangles = {{{8, 9, 0}, {0, 1, 1}}};
    d.meshes[5] = five;
    d.meshes[7] = seven;
    d.layout_lists[0] = {{5, 7}};
    for (size_t p = 0; p < d.layout_lists.size(); p++) {
        if (d.layout_lists[p].empty()) d.layout_lists[p] = {{}};
    }
    d.shots = 0;
    d.markers = {{{0, -5, 0}, {0, 5, 0}, 1, 0}};
    return d;
}

TEST(TrackLayoutLoad, WallEdgeListsGroupTheBorderEdgesOfEachSegment) {
    run_track_case(wall_list_design(), 0x20000, [](uint8_t* rdram, recomp::CpuContext* ctx, Call&) {
        const uint32_t sp = sp_of(ctx);
        ASSERT_EQ(Call(rdram, sp).arg(kS).arg(kTrackNumber).run(track_model_load).v0(), 1u);
        Call(rdram, sp).arg(kS).arg(0).run(track_load);
        const uint32_t t = load_u32(rdram, kS + track_state::kData);
        const uint32_t section = load_u32(rdram, t + track_data::kSectionHead);
        const uint32_t lists = load_u32(rdram, section + path_node::link);
        const auto list_of = [&](int32_t segment) {
            std::vector<int16_t> out;
            uint32_t at = lists + 2u * recomp::load_u16(rdram, path_node_point(section, segment) + path_point::wall_list);
            for (;; at += 2) {
                out.push_back(load_s16(rdram, at));
                if (out.back() == -1) return out;
            }
        };
        EXPECT_EQ(list_of(0), (std::vector<int16_t>{5, 1, 2, 3, 4, -5, 7, 8, 9, -3, -1}));
        EXPECT_EQ(list_of(1), (std::vector<int16_t>{-1}));
        EXPECT_EQ(recomp::load_u16(rdram, path_node_point(section, 1) + path_point::wall_list), 11);
    });
}

TEST(TrackLayoutLoad, BorderEdgesDependOnTheNeighboursTheLayoutLoads) {
    // Mesh section 0's border triangle leads to mesh section 1 across its edge 1 (vertices 2 and 3):
    // in layout 0 section 1 is loaded, so that edge is no border; in layout 1 it is.
    run_track_case(zrv::test::default_track_design(), 0x20000, [](uint8_t* rdram, recomp::CpuContext* ctx, Call&) {
        const uint32_t sp = sp_of(ctx);
        ASSERT_EQ(Call(rdram, sp).arg(kS).arg(kTrackNumber).run(track_model_load).v0(), 1u);
        const auto pairs_of_mesh0 = [&](uint32_t layout) {
            Call(rdram, sp).arg(kS).arg(layout).run(track_load);
            const uint32_t t = load_u32(rdram, kS + track_state::kData);
            std::vector<std::pair<int16_t, int16_t>> pairs;
            uint32_t section = load_u32(rdram, t + track_data::kSectionHead);
            do {
                for (int32_t i = 0; i < path_node_n(rdram, section); i++) {
                    uint32_t at = load_u32(rdram, section + path_node::link) + 2u * recomp::load_u16(rdram, path_node_point(section, i) + path_point::wall_list);
                    while (load_s16(rdram, at) != -1) {
                        const int16_t s = load_s16(rdram, at);
                        for (at += 2; load_s16(rdram, at) >= 0; at += 4) {
                            if (s == 0) pairs.emplace_back(load_s16(rdram, at), load_s16(rdram, at + 2));
                        }
                        at += 2;  // the group's end
                    }
                }
                section = path_node_next(rdram, section);
            } while (section != load_u32(rdram, t + track_data::kSectionHead));
            return pairs;
        };
        const auto with_neighbour = pairs_of_mesh0(0);
        const auto without = pairs_of_mesh0(1);
        const auto has = [](const auto& v, int16_t a, int16_t b) { return std::find(v.begin(), v.end(), std::pair<int16_t, int16_t>{a, b}) != v.end(); };
        EXPECT_FALSE(has(with_neighbour, 2, 3));
        EXPECT_TRUE(has(without, 2, 3));
        EXPECT_TRUE(has(with_neighbour, 0, 1));
        EXPECT_TRUE(has(without, 0, 1));
    });
}

TEST(TrackLayoutLoad, ALayoutLargerThanItsBufferStopsWithOneLineAndWritesNothingBeyond) {
    const zrv::test::TrackDesign design = zrv::test::default_track_design();
    const uint32_t model = static_cast<uint32_t>(zrv::test::build_synthetic_track(design).model.size());
    const auto r = run_track_case(design, model + 0x100, [](uint8_t* rdram, recomp::CpuContext* ctx, Call&) {
        const uint32_t sp = sp_of(ctx);
        ASSERT_EQ(Call(rdram, sp).arg(kS).arg(kTrackNumber).run(track_model_load).v0(), 1u);
        const uint32_t t = load_u32(rdram, kS + track_state::kData);
        const uint32_t end = t + load_u32(rdram, kS + track_state::kDataBytes);
        for (uint32_t a = end; a < end + 0x4000; a += 4) store_u32(rdram, a, 0x5A5A5A5Au);
        Call(rdram, sp).arg(kS).arg(0).run(track_load);
        for (uint32_t a = end; a < end + 0x4000; a += 4) ASSERT_EQ(load_u32(rdram, a), 0x5A5A5A5Au) << std::hex << a;
        for (uint32_t part : {track_data::kSectionParts, track_data::kPathParts}) {
            const uint32_t items = load_u32(rdram, t + part + track_part::kItems);
            for (int32_t i = 0; i < load_s32(rdram, t + part + track_part::kItemCount); i++) EXPECT_EQ(load_u32(rdram, items + 4u * static_cast<uint32_t>(i)), 0u);
        }
        EXPECT_EQ(load_u32(rdram, t + track_data::kSectionHead), 0u);
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    size_t lines = 0;
    for (size_t at = r.output.find("nao cabe no buffer da pista"); at != std::string::npos; at = r.output.find("nao cabe no buffer da pista", at + 1)) lines++;
    EXPECT_EQ(lines, 1u) << r.output;
}

// Layout 0 lists section 7 of three; layout 1's first section has its record beyond its resource.
// Each stops at the sections with one line, before anything is written outside the tables.
TEST(TrackLayoutLoad, AnItemNumberOrARecordOffsetBeyondItsTableStopsTheLayout) {
    zrv::test::TrackDesign design = zrv::test::default_track_design();
    design.layout_lists[2][0] = {0, 7};
    const auto r = run_track_case(design, 0x20000, [](uint8_t* rdram, recomp::CpuContext* ctx, Call&) {
        const uint32_t sp = sp_of(ctx);
        ASSERT_EQ(Call(rdram, sp).arg(kS).arg(kTrackNumber).run(track_model_load).v0(), 1u);
        const uint32_t t = load_u32(rdram, kS + track_state::kData);
        const uint32_t part = t + track_data::kSectionParts;
        const uint32_t items = load_u32(rdram, part + track_part::kItems);
        ASSERT_EQ(load_s32(rdram, part + track_part::kItemCount), 3);
        const auto after_table = [&] {
            std::vector<uint32_t> words;
            for (uint32_t a = items + 12; a < items + 76; a += 4) words.push_back(load_u32(rdram, a));
            return words;
        };
        const std::vector<uint32_t> beside = after_table();
        // Where layout 1's first section goes when nothing is wrong.
        Call(rdram, sp).arg(kS).arg(1).run(track_load);
        const uint32_t first_section = load_u32(rdram, items);
        ASSERT_NE(first_section, 0u);
        const uint32_t end = t + load_u32(rdram, kS + track_state::kDataBytes);
        for (uint32_t a = end; a < end + 0x4000; a += 4) store_u32(rdram, a, 0x5A5A5A5Au);
        const auto expect_stopped = [&](int layout) {
            for (uint32_t p : {track_data::kSectionParts, track_data::kRacingLineParts, track_data::kPathParts}) {
                const uint32_t table = load_u32(rdram, t + p + track_part::kItems);
                for (int32_t i = 0; i < load_s32(rdram, t + p + track_part::kItemCount); i++) {
                    EXPECT_EQ(load_u32(rdram, table + 4u * static_cast<uint32_t>(i)), 0u) << layout << " " << p;
                }
            }
            EXPECT_EQ(load_u32(rdram, t + track_data::kSectionHead), 0u) << layout;
            for (uint32_t a = end; a < end + 0x4000; a += 4) ASSERT_EQ(load_u32(rdram, a), 0x5A5A5A5Au) << std::hex << a;
        };
        Call(rdram, sp).arg(kS).arg(0).run(track_load);
        expect_stopped(0);
        EXPECT_EQ(after_table(), beside);

        // The record would lie past the buffer's end, where the relocation and the chain would write.
        const uint32_t entry = load_u32(rdram, part + 0x18);  // the sections' TrackRomEntry array
        store_u32(rdram, entry + 8, end + 0x100 - first_section);
        Call(rdram, sp).arg(kS).arg(1).run(track_load);
        expect_stopped(1);
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[pista] layout 0: secoes lista o item 7, fora da tabela de 3 itens; carga interrompida"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[pista] layout 1: secoes tem o registro do item 0 fora do recurso ("), std::string::npos) << r.output;
}

}  // namespace
