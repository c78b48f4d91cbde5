#pragma once
// A synthetic track for the track passes on the views of a one-player layout: five segments in a
// circular list (link +0 to the next, link +4 to the previous), each with a box mesh of eight corners
// one unit from its centre and a billboard, a cell whose polygon 0 names segment 0, the followed car
// on it, view 0's camera at the origin looking along +y, and a view-projection that maps a
// camera-relative point to X = x, Y = z, W = y with a near limit of 1.
#include <vector>

#include "game/render/mesh_emitters.h"
#include "game/render/track_drawing.h"
#include "tests/game/view_pass_fixture.h"

namespace zrv::test {

// Transform-list command words the track passes write.
namespace track_cmd {
constexpr uint32_t kLoadObject = 0x0403F830, kLoadProduct = 0x0403F8B0, kStoreProduct = 0x0483F8B0;
constexpr uint32_t kProductWithView0 = 0x0A000830, kProductWithView1 = 0x087008B0;
constexpr uint32_t kProductWithBase0 = 0x0A0008B0, kProductWithBase1 = 0x083008B0;
constexpr uint32_t kTransform = 0x0C0008B0, kSignal = 0x12000000;
}  // namespace track_cmd

struct TrackScene : PassMemory {
    static constexpr uint32_t kSegments = 5;
    static constexpr uint32_t kSegTable = 0x80700000u, kSeg0 = 0x80701000u, kSegBytes = 0x100;
    static constexpr uint32_t kMesh0 = 0x80710000u, kVerts0 = 0x80720000u;
    static constexpr uint32_t kBillboardMesh = 0x80730000u, kBillboardVerts = 0x80731000u, kBillboards = 0x80732000u;
    static constexpr uint32_t kCell = 0x80740000u, kIndirection = 0x80741000u;
    static constexpr uint32_t kFixedVp = 0x80750000u;
    static constexpr uint32_t kBillboardVertexCount = 4;

    TrackScene() {
        using namespace game;
        set_word(kTrack + track_words::kSegments, kSegTable);
        for (uint32_t i = 0; i < kSegments; i++) {
            const uint32_t s = seg(i), mesh = kMesh0 + 0x100 * i, verts = kVerts0 + 0x100 * i;
            set_word(kSegTable + 4 * i, s);
            set_word(s + track_segment::kNext, seg((i + 1) % kSegments));
            set_word(s + track_segment::kOther, seg((i + kSegments - 1) % kSegments));
            set_word(s + track_segment::kMesh, mesh);
            set_word(mesh + mesh_record::kVertices, verts);
            set_word(mesh + mesh_record::kVertexCount, 8);
            for (uint32_t c = 0; c < 8; c++) {
                for (uint32_t a = 0; a < 3; a++) {
                    recomp::store_s16(rdram(), verts + 6 * c + 2 * a, static_cast<int16_t>((c >> a) & 1 ? 32 : -32));
                }
            }
            set_centre(i, {0.0f, 40.0f + 8.0f * static_cast<float>(i), 0.0f});
            set_word(s + track_segment::kBillboards, kBillboards);
            set_byte(s + track_segment::kBillboardCount, 1);
        }
        set_word(kBillboards, kBillboardMesh);
        set_fixed(kBillboards + track_segment::kBillboardPosition, {2.0f, 3.0f, 4.0f});
        set_word(kBillboardMesh + mesh_record::kVertices, kBillboardVerts);
        set_word(kBillboardMesh + mesh_record::kVertexCount, kBillboardVertexCount);
        set_word(kCar + camera_car::kCell, kCell);
        set_word(kCar + camera_car::kCellPolygon, 0);
        set_polygon_ref(0, 0);
        for (uint32_t k = 0; k < 2; k++) set_word(view_at(k) + view::kFollowedCar, kCar);
        set_word(track_pass::kDetailSwitch, 1);
        set_f32(track_pass::kCullNear, 1.0f);
        set_word(track_pass::kLodLimit, 8);
        // X = x, Y = z, W = y.
        const uint32_t m = view_pass::kViewProjMatrix;
        for (uint32_t k = 0; k < 16; k++) set_f32(m + 4 * k, 0.0f);
        set_f32(m + 4 * 0, 1.0f);
        set_f32(m + 4 * 9, 1.0f);
        set_f32(m + 4 * 7, 1.0f);
        set_word(view_pass::kFixedViewProj, kFixedVp);
        for (uint32_t k = 0; k < 2; k++) place_camera(camera_of(view_at(k)), {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        open_view(0);
    }

    static uint32_t seg(uint32_t i) { return kSeg0 + kSegBytes * i; }
    void set_byte(uint32_t addr, uint8_t b) { recomp::store_u8(rdram(), addr, b); }
    void set_fixed(uint32_t at, game::Vec3 v) {
        set_word(at, static_cast<uint32_t>(static_cast<int32_t>(v.x * 65536.0f)));
        set_word(at + 4, static_cast<uint32_t>(static_cast<int32_t>(v.y * 65536.0f)));
        set_word(at + 8, static_cast<uint32_t>(static_cast<int32_t>(v.z * 65536.0f)));
    }
    void set_centre(uint32_t i, game::Vec3 c) { set_fixed(seg(i) + game::track_segment::kCentre, c); }
    void set_walks(uint32_t i, uint8_t next, uint8_t other) {
        set_byte(seg(i) + game::track_segment::kWalkNext, next);
        set_byte(seg(i) + game::track_segment::kWalkOther, other);
    }
    void set_polygon_ref(uint32_t polygon, uint16_t ref) {
        recomp::store_u16(rdram(), kCell + game::cell_polygon::kRefs + game::cell_polygon::kRefBytes * polygon, ref);
    }
    // The view being drawn as the world pass leaves it for the drawers, with an empty queue.
    void open_view(uint32_t k) {
        set_word(game::views::kCurrentView, view_at(k));
        set_word(game::view_pass::kDrawCamera, camera_of(view_at(k)));
        call(game::draw_queue_reset, {view_at(k)});
    }
    uint32_t head() { return word(game::display_list_words::kTransformListHead); }
    std::vector<uint32_t> commands_since(uint32_t from) { return words(from, (head() - from) / 4); }
    // The payload of every queued item of a view, with the item's kind.
    struct Queued {
        uint32_t kind, payload;
    };
    std::vector<Queued> queue(uint32_t k) {
        std::vector<Queued> out;
        for (uint32_t item = word(view_at(k) + game::view::kQueueHead); item != 0; item = word(item)) {
            out.push_back({word(item + game::draw_item::kKind), item + game::draw_item::kPayload});
        }
        return out;
    }
    std::vector<uint32_t> visible() {
        std::vector<uint32_t> out;
        const int32_t n = s32(game::track_pass::kVisibleCount);
        for (int32_t i = 0; i < n; i++) out.push_back(word(game::track_pass::kVisibleSegments + 4 * static_cast<uint32_t>(i)));
        return out;
    }
    // Whole units of a fixed-point matrix's translation.
    game::Vec3 fixed_translation(uint32_t m) {
        auto at = [&](unsigned k) { return static_cast<float>(recomp::load_s16(rdram(), m + game::mtx_fixed_int(k))); };
        return {at(12), at(13), at(14)};
    }
};

}  // namespace zrv::test
