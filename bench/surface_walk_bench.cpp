// The track surface walk on a synthetic 40 x 40 grid of unit squares (3,200 triangles, one section):
// a tracked car moving 0.5 units per step against a lost tracker's budgeted scan of 512 tests, and a
// wheel raycast that crosses one edge, all in the same run.
#include <xmmintrin.h>

#include <chrono>
#include <cstdio>

#include "common/cpu_context.h"
#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/race/car_record.h"
#include "game/race/ground_slots.h"
#include "game/race/surface_mesh.h"
#include "game/race/surface_tracker.h"
#include "n64os/src/host/host_os.h"

namespace {

using namespace zrv::game;

constexpr int kGrid = 40;
constexpr uint32_t kTrackData = 0x80200000u, kSectionTable = 0x80200100u, kSection = 0x80200200u;
constexpr uint32_t kTriangles = 0x80210000u, kVertices = 0x80220000u;
constexpr uint32_t kTracker = 0x80300000u, kPositions = 0x80300100u, kBody = 0x80301000u, kRay = 0x80302000u;
constexpr uint32_t kStackTop = 0x80380000u;

uint16_t vertex(int i, int j) { return static_cast<uint16_t>(j * (kGrid + 1) + i); }

// Square (i, j) holds triangle A (lower right) and B (upper left), A first; neighbour offsets within
// the one section, 0 along the grid's border.
void put_triangle(uint8_t* rdram, int index, uint16_t a, uint16_t b, uint16_t c, int e0, int e1, int e2) {
    const uint32_t t = kTriangles + static_cast<uint32_t>(index) * surface_triangle::kBytes;
    const uint16_t corners[3] = {a, b, c};
    const int neighbours[3] = {e0, e1, e2};
    for (unsigned k = 0; k < 3; k++) {
        recomp::store_u16(rdram, t + 2 * k, corners[k]);
        recomp::store_u8(rdram, t + surface_triangle::kNeighbours + k, static_cast<uint8_t>(static_cast<int8_t>(neighbours[k])));
    }
}

uint8_t* make_grid() {
    auto* rdram = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
    n64os::host::commit_memory(rdram, recomp::kGameMemoryCommit);
    recomp::store_u32(rdram, car_data::kTrackState, kTrackData);
    recomp::store_u32(rdram, kTrackData + surface_mesh::kTrackDataMesh + surface_mesh::kSections, kSectionTable);
    recomp::store_s32(rdram, kTrackData + surface_mesh::kTrackDataMesh + surface_mesh::kSectionCount, 1);
    recomp::store_u32(rdram, kSectionTable, kSection);
    recomp::store_u32(rdram, kSection + surface_section::kTriangles, kTriangles);
    recomp::store_s32(rdram, kSection + surface_section::kTriangleCount, 2 * kGrid * kGrid);
    recomp::store_u32(rdram, kSection + surface_section::kVertices, kVertices);
    for (int j = 0; j <= kGrid; j++) {
        for (int i = 0; i <= kGrid; i++) {
            store_vec3(rdram, kVertices + vertex(i, j) * surface_vertex::kBytes, {float(i), float(j), 0.0f});
        }
    }
    for (int j = 0; j < kGrid; j++) {
        for (int i = 0; i < kGrid; i++) {
            const int a = 2 * (j * kGrid + i);
            put_triangle(rdram, a, vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), j > 0 ? -2 * kGrid + 1 : 0,
                         i + 1 < kGrid ? 3 : 0, 1);
            put_triangle(rdram, a + 1, vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1), -1,
                         j + 1 < kGrid ? 2 * kGrid - 1 : 0, i > 0 ? -3 : 0);
        }
    }
    recomp::store_f32(rdram, 0x8009A440u, 1000.0f);
    return rdram;
}

struct Game {
    uint8_t* rdram;
    recomp::CpuContext ctx;
    explicit Game(uint8_t* r) : rdram(r) {
        recomp::reset_context(&ctx);
        ctx.r29 = recomp::sign_extend(kStackTop);
    }
    void query(float from_x, float to_x, float y) {
        store_vec3(rdram, kPositions, {from_x, y, 0.5f});
        store_vec3(rdram, kPositions + 12, {to_x, y, 0.5f});
        call_game(rdram, &ctx, track_query_movement, kTracker, kPositions, kPositions + 12);
    }
};

template <class Step>
double seconds_per_call(int calls, Step step) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; k++) step(k);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

}  // namespace

int main() {
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero, as game threads run
    Game g(make_grid());
    constexpr int kTracked = 200000, kScans = 2000, kCasts = 200000;

    // Tracked: a car running along y = 10.3 at 0.5 units per step, back and forth across the grid.
    call_game(g.rdram, &g.ctx, surface_tracker_init, kTracker);
    g.query(0.25f, 0.25f, 10.3f);
    recomp::store_u32(g.rdram, kTracker + surface_tracker::kCompleteScan, 0);
    constexpr int kLeg = 79;  // steps from x = 0.25 to x = 39.75
    const double tracked = seconds_per_call(kTracked, [&](int k) {
        const int step = k % kLeg;
        const bool out = (k / kLeg) % 2 == 0;
        const float x = out ? 0.25f + 0.5f * step : 39.75f - 0.5f * step;
        g.query(x, out ? x + 0.5f : x - 0.5f, 10.3f);
    });
    const bool tracking = recomp::load_u32(g.rdram, kTracker + surface_tracker::kTriangle) != 0;

    // Lost: a point off the grid, so every query spends its whole budget of 512 tests.
    const double scan = seconds_per_call(kScans, [&](int) {
        recomp::store_u32(g.rdram, kTracker + surface_tracker::kTriangle, 0);
        g.query(-5.0f, -5.0f, -5.0f);
    });

    // A wheel ray from slot 0 alternately over two neighbouring squares: one edge crossed per cast.
    g.ctx.r29 = recomp::sign_extend(kStackTop);
    store_vec3(g.rdram, kBody + car_body::kPosition, {10.6f, 10.3f, 2.0f});
    call_game(g.rdram, &g.ctx, ground_find_triangle, kBody, 0u);
    store_vec3(g.rdram, kRay + 12, {0.0f, 0.0f, -1.0f});
    const double cast = seconds_per_call(kCasts, [&](int k) {
        store_vec3(g.rdram, kRay, {k % 2 == 0 ? 11.6f : 10.6f, 10.3f, 2.0f});
        zrv::game::GameStackFrame frame(&g.ctx, outgoing_area_size(6));
        call_game(g.rdram, &g.ctx, wheel_ground_raycast, kBody, 0u, kRay, kRay + 12, kRay + 24, kRay + 36);
    });

    std::printf("consulta com triangulo conhecido: %.3f us (%s)\n", tracked * 1e6, tracking ? "seguindo" : "perdido");
    std::printf("varredura de 512 testes: %.3f us\n", scan * 1e6);
    std::printf("razao varredura / consulta: %.1f (meta: pelo menos 20)\n", scan / tracked);
    std::printf("raio da roda cruzando uma aresta: %.3f us\n", cast * 1e6);
    return 0;
}
