// The track surface walk: from the triangle found last time across shared edges along the car's
// movement, and only when that fails a scan of the mesh with a budget of 512 point tests per query,
// resumed where the last one stopped. Of the triangles under or over the point, the nearest floor
// within 1.5 below wins, else the nearest ceiling above.
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec2.h"
#include "game/kernel/vec3.h"
#include "game/race/car_record.h"
#include "game/race/surface_mesh.h"
#include "game/race/surface_tracker.h"

namespace zrv::game {

namespace {

namespace st = surface_tracker;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;

// Finds the surface triangle that belongs to a moving point and leaves the result in a tracker
// record. track_query_movement supplies the mesh, and track_surface_walk builds one SurfaceQuery
// per call, whose run tries walk, then scan if needed, and always ends in finish. Both searches
// hand triangles that hold the point to evaluate, which collects the best candidates in the
// object. Between queries all state lives in the tracker: triangle, section, a copy of the
// triangle's corners and edges, and the place where a scan stopped. That copy must describe the
// stored triangle, because the next walk starts from it without reading the mesh.
constexpr uint32_t kInitialBestGap = 0x8009A440;  // f32 game data
constexpr float kFloorReach = 1.5f;
constexpr int32_t kMaxWalkSteps = 6;
constexpr int32_t kScanBudget = 512;

// A triangle address of 0 means that no candidate was found, and the other values then carry no
// result.
struct Candidate {
    uint32_t triangle = 0, section = 0;
    float gap = 0.0f;
    Vec3 point{}, normal{};
};

// Lives for a single query. The stack frame gives it scratch space in game memory, which is needed
// because the vector routines take addresses there rather than C++ values.
class SurfaceQuery {
public:
    SurfaceQuery(uint8_t* rdram, CpuContext* ctx, uint32_t mesh, uint32_t tracker, uint32_t from, uint32_t to)
        : rdram_(rdram), ctx_(ctx), mesh_(mesh), tracker_(tracker), from_(from), to_(to), frame_(ctx, 0x30) {
        floor_.gap = ceiling_.gap = load_f32(rdram, kInitialBestGap);
    }

    void run() {
        // A walk that returns false has left both candidates empty, so the scan starts without
        // leftovers from it.
        if (load_u32(rdram_, tracker_ + st::kTriangle) == 0 || !walk()) scan();
        finish();
    }

private:
    enum class Mode { kWalk, kScan };

    bool contains(uint32_t a, uint32_t b, uint32_t c) {
        call_game(rdram_, ctx_, point_in_triangle_2d, to_, a, b, c);
        return result_u32(ctx_) != 0;
    }
    bool contains_triangle(uint32_t section, uint32_t triangle) {
        return contains(surface_vertex_of(rdram_, section, triangle, 0), surface_vertex_of(rdram_, section, triangle, 1),
                        surface_vertex_of(rdram_, section, triangle, 2));
    }
    // The index wraps, so callers can ask for corner e + 1 or e + 2 directly; edge k runs from
    // corner k to corner k + 1, and corner, direction and normal share that numbering.
    uint32_t tracker_corner(unsigned k) const { return tracker_ + st::kCorners + 12 * (k % 3); }
    Vec2 tracker_normal(unsigned k) const { return load_vec2(rdram_, tracker_ + st::kEdgeNormals + 8 * (k % 3)); }

    // True when the walk settles the query, false when the scan must follow.
    bool walk() {
        // The common case of a point still inside its last triangle is settled from the tracker's
        // copy of the corners. If evaluate then rejects the triangle, the scan follows directly
        // and no edge is crossed.
        if (contains(tracker_corner(0), tracker_corner(1), tracker_corner(2))) {
            return evaluate(load_u32(rdram_, tracker_ + st::kSection), load_u32(rdram_, tracker_ + st::kTriangle), Mode::kWalk);
        }
        // The direction takes bytes 0x10 to 0x17 of the frame and the normal in evaluate 0x18 to
        // 0x23, so the two never overlap within the 0x30 bytes reserved.
        const uint32_t d = frame_.at(0x10);
        call_game(rdram_, ctx_, vec2_sub, d, to_, from_);
        call_game(rdram_, ctx_, vec2_normalize_in_place, d);
        const Vec2 dir = load_vec2(rdram_, d), start = load_vec2(rdram_, from_);
        for (int32_t steps = 0;;) {
            int exit_edge = -1;
            for (unsigned e = 0; e < 3 && exit_edge < 0; e++) {
                const Vec2 n = tracker_normal(e);
                const float dn = dir.x * n.x + dir.y * n.y;
                // Edge normals point into the triangle, so only an edge with a negative product is
                // being left. The negated test also passes over a NaN, and it keeps zero out of
                // the division below.
                if (!(dn < 0.0f)) continue;
                const Vec3 c = load_vec3(rdram_, tracker_corner(e));
                // Gives the distance along the movement at which it meets the edge's line. From
                // (0.5, 1) heading (0, -1), an edge through (0, 0) with normal (0, 1) gives dn =
                // -1 and t = 1, so the crossing is (0.5, 0). The start stays the same for each
                // step, so all crossings lie on one straight line.
                const float t = ((c.x - start.x) * n.x + (c.y - start.y) * n.y) / dn;
                const Vec2 x{start.x + dir.x * t, start.y + dir.y * t};
                const Vec3 c1 = load_vec3(rdram_, tracker_corner(e + 1));
                const Vec2 n1 = tracker_normal(e + 1), n2 = tracker_normal(e + 2);
                // The crossing lies on the edge itself, not merely on its extension, if it is on
                // the inner side of the other two edges. Edge e + 1 begins at corner e + 1 and
                // edge e + 2 ends at corner e, which is why these two corners serve as reference
                // points.
                if ((x.x - c1.x) * n1.x + (x.y - c1.y) * n1.y >= 0.0f && (x.x - c.x) * n2.x + (x.y - c.y) * n2.y >= 0.0f) {
                    exit_edge = static_cast<int>(e);
                }
            }
            if (exit_edge < 0) return false;
            const uint32_t section = load_u32(rdram_, tracker_ + st::kSection);
            const uint32_t triangle = load_u32(rdram_, tracker_ + st::kTriangle);
            // The edge number found on the tracker's copy is valid for the mesh triangle as well,
            // since store_triangle_shape copies the vertices in their own order.
            const SurfaceNeighbour next = surface_neighbour(rdram_, mesh_, section, triangle, static_cast<unsigned>(exit_edge));
            if (next.triangle == 0) {
                if (next.broken_link) {
                    store_u32(rdram_, tracker_ + st::kTriangle, 0);
                    store_u32(rdram_, tracker_ + st::kSection, 0);
                }
                return false;
            }
            store_u32(rdram_, tracker_ + st::kTriangle, next.triangle);
            store_u32(rdram_, tracker_ + st::kSection, next.section);
            if (contains_triangle(next.section, next.triangle)) return evaluate(next.section, next.triangle, Mode::kWalk);
            // The next step reads corners and normals from the tracker, so they have to follow the
            // triangle just stored there. The success path above does without this because finish
            // writes the shape.
            store_triangle_shape(next.section, next.triangle);
            // The limit is checked after the containment test, so the sixth neighbour still gets
            // its chance before the scan takes over.
            if (++steps == kMaxWalkSteps) return false;
        }
    }

    // A triangle holding the point in 2D: a floor candidate up to 1.5 below, a ceiling above.
    // Faces that look down or stand vertical are never taken.
    bool evaluate(uint32_t section, uint32_t triangle, Mode mode) {
        Vec3 v[3];
        for (unsigned k = 0; k < 3; k++) v[k] = load_vec3(rdram_, surface_vertex_of(rdram_, section, triangle, k));
        const uint32_t n_addr = frame_.at(0x18);
        const Vec3 a{v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z}, b{v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z};
        store_vec3(rdram_, n_addr, {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
        // Besides rejecting these faces, this keeps n.z above zero for the division below. In a
        // walk the false result sends the query on to the scan.
        if (!(load_f32(rdram_, n_addr + 8) > 0.0f)) return mode == Mode::kScan;
        call_game(rdram_, ctx_, vec3_normalize_in_place, n_addr);
        const Vec3 n = load_vec3(rdram_, n_addr);
        const Vec3 p = load_vec3(rdram_, to_);
        // Solves the triangle's plane for the height at the point's x and y. With v[0] at the
        // origin, normal (-0.6, 0, 0.8) and the point (4, 0, 5) it is 5 + (2.4 - 4) / 0.8 = 3.
        const float surface_z = p.z + ((v[0].x - p.x) * n.x + (v[0].y - p.y) * n.y + (v[0].z - p.z) * n.z) / n.z;
        // The gap is measured down from a level 1.5 over the point. For p.z = 10 a surface at 9
        // gives 2.5 and one at 11 gives 0.5, while one at 12 gives -0.5 and is no floor.
        const float gap = p.z + kFloorReach - surface_z;
        const Vec3 point{p.x, p.y, surface_z};
        // A smaller gap means a higher surface, so of several stacked floors the highest one
        // within reach is kept.
        if (gap >= 0.0f && gap < floor_.gap) floor_ = {triangle, section, gap, point, n};
        const float above = gap - kFloorReach;
        if (above <= 0.0f && above > ceiling_.gap) ceiling_ = {triangle, section, above, point, n};
        return mode == Mode::kScan || floor_.triangle != 0 || ceiling_.triangle != 0;
    }

    // Without the complete-scan flag every test counts against the budget, and the scan wraps from
    // the last section to the first; a pass over the whole table that tests nothing (an empty mesh)
    // ends it.
    void scan() {
        const bool complete = load_s32(rdram_, tracker_ + st::kCompleteScan) != 0;
        // A complete scan has to begin at the first triangle, and it leaves the resume position at
        // the start for the next query.
        if (complete) {
            store_s32(rdram_, tracker_ + st::kResumeTriangle, 0);
            store_s32(rdram_, tracker_ + st::kResumeSection, 0);
        }
        const uint32_t table = load_u32(rdram_, mesh_ + surface_mesh::kSections);
        const int32_t count = load_s32(rdram_, mesh_ + surface_mesh::kSectionCount);
        int32_t i = load_s32(rdram_, tracker_ + st::kResumeSection);
        int32_t k = load_s32(rdram_, tracker_ + st::kResumeTriangle);
        // Tests made before the last wrap; a pass from section 0 to the end that adds none ends the scan.
        int32_t tests = 0, tests_at_wrap = i == 0 && k == 0 ? 0 : -1;
        for (;;) {
            if (i >= count) {
                // A scan that starts midway holds -1 here, so its first wrap always goes on to the
                // sections before its start. On an empty mesh begun at 0, both values are 0 and
                // the scan ends at once.
                if (complete || tests == tests_at_wrap) return;
                tests_at_wrap = tests;
                i = 0;
                k = 0;
                continue;
            }
            const uint32_t section = load_u32(rdram_, table + 4u * static_cast<uint32_t>(i));
            if (section != 0) {
                const uint32_t triangles = load_u32(rdram_, section + surface_section::kTriangles);
                const int32_t n = load_s32(rdram_, section + surface_section::kTriangleCount);
                // A hit does not end the loop, since a later triangle may give a better candidate.
                // Only the first section visited starts at the resumed k.
                for (; k < n; k++) {
                    const uint32_t triangle = triangles + static_cast<uint32_t>(k) * surface_triangle::kBytes;
                    if (contains_triangle(section, triangle)) evaluate(section, triangle, Mode::kScan);
                    // Small meshes are passed over several times: with 100 triangles, started at
                    // 0, five passes make 500 tests and the budget ends at k = 11. That triangle
                    // is saved as the resume point and is tested again first next time.
                    if (!complete && ++tests == kScanBudget) {
                        store_s32(rdram_, tracker_ + st::kResumeSection, i);
                        store_s32(rdram_, tracker_ + st::kResumeTriangle, k);
                        return;
                    }
                }
            }
            k = 0;
            i++;
        }
    }

    void store_triangle_shape(uint32_t section, uint32_t triangle) {
        Vec3 v[3];
        for (unsigned k = 0; k < 3; k++) {
            v[k] = load_vec3(rdram_, surface_vertex_of(rdram_, section, triangle, k));
            store_vec3(rdram_, tracker_corner(k), v[k]);
        }
        for (unsigned k = 0; k < 3; k++) {
            const uint32_t dir = tracker_ + st::kEdgeDirections + 8 * k;
            store_vec2(rdram_, dir, {v[(k + 1) % 3].x - v[k].x, v[(k + 1) % 3].y - v[k].y});
            call_game(rdram_, ctx_, vec2_normalize_in_place, dir);
            const Vec2 u = load_vec2(rdram_, dir);
            // A quarter turn to the left: direction (1, 0) gives normal (0, 1). It points inside
            // for corners that run counter-clockwise in x and y, as they do in each triangle that
            // evaluate accepts.
            store_vec2(rdram_, tracker_ + st::kEdgeNormals + 8 * k, {-u.y, u.x});
        }
    }

    // A lost query keeps the last gap, normal and surface point.
    void finish() {
        const Candidate& chosen = floor_.triangle != 0 ? floor_ : ceiling_;
        store_u32(rdram_, tracker_ + st::kTriangle, chosen.triangle);
        store_u32(rdram_, tracker_ + st::kSection, chosen.triangle != 0 ? chosen.section : 0);
        // The stored triangle of 0 makes the next query skip the walk, so the old corner copy left
        // in the tracker is not used.
        if (chosen.triangle == 0) return;
        store_f32(rdram_, tracker_ + st::kGap, chosen.gap);
        store_vec3(rdram_, tracker_ + st::kSurfacePoint, chosen.point);
        store_vec3(rdram_, tracker_ + st::kNormal, chosen.normal);
        store_triangle_shape(chosen.section, chosen.triangle);
    }

    uint8_t* rdram_;
    CpuContext* ctx_;
    uint32_t mesh_, tracker_, from_, to_;
    GameStackFrame frame_;
    Candidate floor_, ceiling_;
};

}  // namespace

void track_surface_walk(uint8_t* rdram, CpuContext* ctx) {
    SurfaceQuery(rdram, ctx, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 3)).run();
}

// Takes tracker, start and end of the movement and passes them on one place later, behind the mesh
// found inside the loaded track data.
void track_query_movement(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t mesh = load_u32(rdram, car_data::kTrackState) + surface_mesh::kTrackDataMesh;
    call_game(rdram, ctx, track_surface_walk, mesh, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2));
}

}  // namespace zrv::game
