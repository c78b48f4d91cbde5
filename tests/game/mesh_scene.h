#pragma once
// A transformed mesh in plain game memory for the face emitters: a model instance with its
// ScreenVertex buffer, faces, texture and colour tables, a state-table record, an ordering table of
// n buckets and an open main list with its block area. Texture and colour words, and state words,
// are distinct per index so that slots show where they came from.
#include <cstdint>
#include <vector>

#include "common/game_memory.h"
#include "game/kernel/frame_allocators.h"
#include "game/render/display_list_words.h"
#include "game/render/mesh_layout.h"

namespace zrv::test {

struct MeshScene {
    static constexpr uint32_t kInstance = 0x80100000u, kMeshWord = 0x80100010u, kMesh = 0x80100020u;
    static constexpr uint32_t kFaces = 0x80101000u;  // room for 4,096 faces
    static constexpr uint32_t kTextureWords = 0x80130000u, kColourWords = 0x80138000u;
    static constexpr uint32_t kVertices = 0x80140000u;  // room for 4,096 vertices
    static constexpr uint32_t kStateTables = 0x80160000u, kStateTable0 = 0x80160100u;
    static constexpr uint32_t kViewport = 0x80161000u;
    static constexpr uint32_t kHeads = 0x80170000u, kTails = 0x80178000u;
    static constexpr uint32_t kMainList = 0x80200000u, kBlockTop = 0x80280000u;

    uint8_t* m;
    uint32_t buckets;
    uint32_t faces = 0;

    MeshScene(uint8_t* rdram, uint32_t bucket_count) : m(rdram), buckets(bucket_count) {
        using recomp::store_u32;
        namespace dlw = zrv::game::display_list_words;
        store_u32(m, kInstance + zrv::game::model_instance::kMeshWord, kMeshWord);
        store_u32(m, kInstance + zrv::game::model_instance::kScreenVertices, kVertices);
        store_u32(m, kMeshWord, kMesh);
        store_u32(m, kMesh + zrv::game::mesh_record::kFaces, kFaces);
        store_u32(m, kMesh + zrv::game::mesh_record::kFaceCount, 0);
        store_u32(m, kMesh + zrv::game::mesh_record::kTextureWords, kTextureWords);
        store_u32(m, kMesh + zrv::game::mesh_record::kColourWords, kColourWords);
        for (uint32_t i = 0; i < 4096; i++) {
            store_u32(m, kTextureWords + 4 * i, texture_word(i));
            store_u32(m, kColourWords + 4 * i, colour_word(i));
        }
        for (uint32_t t = 0; t < 3; t++) {
            store_u32(m, kStateTables + 4 * t, kStateTable0 + 0x100 * t);
            for (uint32_t s = 0; s < 64; s++) store_u32(m, kStateTable0 + 0x100 * t + 4 * s, state_word(t, s));
        }
        for (uint32_t n = 0; n < buckets; n++) {
            store_u32(m, kHeads + 4 * n, 0x10000000u);
            store_u32(m, kTails + 4 * n, kHeads + 4 * n);
        }
        store_u32(m, dlw::kOtableDlSlot, kHeads);
        store_u32(m, dlw::kOtableBuckets, kTails);
        store_u32(m, dlw::kOtableBucketCount, buckets);
        store_u32(m, dlw::kMainListHead, kMainList);
        store_u32(m, zrv::game::frame_pool::kDlBlockTop, kBlockTop);
    }

    static uint32_t texture_word(uint32_t i) { return 0x7E000000u | i; }
    static uint32_t colour_word(uint32_t i) { return 0xC0000000u | i << 8 | 0xFF; }
    static uint32_t state_word(uint32_t table, uint32_t s) { return 0x80300000u | table << 12 | s << 4; }
    static uint32_t vertex_at(uint32_t i) { return kVertices + 16 * i; }
    static uint32_t face_at(uint32_t f) { return kFaces + 32 * f; }

    // Screen position, view-space position, outcode, alpha; the inverse-depth word is 0xD0000000 + i.
    void vertex(uint32_t i, int16_t x, int16_t y, int16_t z, uint8_t outcode = 0, uint8_t alpha = 0x11,
                int16_t view_x = 0, int16_t view_y = 0) const {
        const uint32_t v = vertex_at(i);
        recomp::store_s16(m, v + 0, x);
        recomp::store_s16(m, v + 2, y);
        recomp::store_u32(m, v + 4, 0xD0000000u + i);
        recomp::store_s16(m, v + 8, view_x);
        recomp::store_s16(m, v + 0xA, view_y);
        recomp::store_u8(m, v + 0xC, outcode);
        recomp::store_u8(m, v + 0xD, alpha);
        recomp::store_s16(m, v + 0xE, z);
    }
    // A face of vertices e (e[3] < 0 for a triangle); texture and colour indices are the vertex indices.
    uint32_t face(std::initializer_list<int16_t> e, int16_t bias = 0, uint16_t mask = 0, uint8_t state = 0) {
        const uint32_t f = face_at(faces);
        recomp::store_s16(m, f + 0, bias);
        recomp::store_u16(m, f + 2, mask);
        recomp::store_u8(m, f + 4, state);
        int16_t idx[4] = {-1, -1, -1, -1};
        uint32_t k = 0;
        for (int16_t i : e) idx[k++] = i;
        for (k = 0; k < 4; k++) {
            recomp::store_s16(m, f + 8 + 2 * k, idx[k]);
            const uint16_t table_index = idx[k] < 0 ? 0 : static_cast<uint16_t>(idx[k]);
            recomp::store_u16(m, f + 0x10 + 2 * k, table_index);
            recomp::store_u16(m, f + 0x18 + 2 * k, table_index);
        }
        recomp::store_u32(m, kMesh + zrv::game::mesh_record::kFaceCount, ++faces);
        return f;
    }

    struct Block {
        uint32_t at, type;
    };
    // The blocks of a chain from the link word `head` on.
    std::vector<Block> chain_from(uint32_t head) const {
        std::vector<Block> out;
        for (uint32_t tag = recomp::load_u32(m, head); tag != 0x10000000u && out.size() < 10000;) {
            const uint32_t at = 0x80000000u + (tag & 0xFFFFF0u);
            out.push_back({at, tag & 0xF});
            tag = recomp::load_u32(m, at);
        }
        return out;
    }
    std::vector<Block> bucket(uint32_t n) const { return chain_from(kHeads + 4 * n); }
};

}  // namespace zrv::test
