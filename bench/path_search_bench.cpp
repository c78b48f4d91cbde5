// Nearest racing-path search on a circuit of 12 chain nodes of 8 segments (96 segments round a
// circle of radius 200): a position beside the start segment (one projection) and positions an eighth
// and a quarter of the circuit ahead of it (walks of 12 and 24 segments).
#include <benchmark/benchmark.h>
#include <xmmintrin.h>
#include <pmmintrin.h>

#include <cmath>

#include "common/cpu_context.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/path_records.h"
#include "game/kernel/math_types.h"
#include "n64os/src/host/host_os.h"

namespace {

using namespace zrv::game;

constexpr int kNodes = 12, kSegmentsPerNode = 8, kSegments = kNodes * kSegmentsPerNode;
constexpr uint32_t kChain = 0x80200000u, kNodeSize = 0x200, kPosition = 0x80300000u, kResults = 0x80300100u;
constexpr uint32_t kStackTop = 0x80380000u;

// Adding kNodes first lets k run from -1 to 12: -1 gives node 11 and 12 gives node 0, which closes
// the ring.
uint32_t node_addr(int k) { return kChain + ((k + kNodes) % kNodes) * kNodeSize; }

// Builds the ring of nodes in newly reserved game memory; each node is measured only after its
// links, count and points are stored.
uint8_t* make_circuit() {
    auto* rdram = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
    n64os::host::commit_memory(rdram, recomp::kGameMemoryCommit);
    for (int k = 0; k < kNodes; k++) {
        const uint32_t node = node_addr(k);
        recomp::store_u32(rdram, node + path_node::next, node_addr(k + 1));
        recomp::store_u32(rdram, node + path_node::prev, node_addr(k - 1));
        recomp::store_s32(rdram, node + path_node::n, kSegmentsPerNode);
        // Runs to p = 8 inclusive: a node of 8 segments has 9 points, the last at the same place
        // on the circle as the next node's first.
        for (int p = 0; p <= kSegmentsPerNode; p++) {
            const double a = 2 * M_PI * (k * kSegmentsPerNode + p) / kSegments;
            store_vec3(rdram, path_node_point(node, p),
                       {static_cast<float>(200 * std::cos(a)), static_cast<float>(200 * std::sin(a)), 0.0f});
        }
        recomp::CpuContext ctx;
        recomp::reset_context(&ctx);
        ctx.r29 = recomp::sign_extend(kStackTop);
        ctx.r4 = recomp::sign_extend(node);
        path_chain_node_measure(rdram, &ctx);
    }
    return rdram;
}

// The position lies 5 units outside the circle, level with the middle of a segment rather than a
// joint between two: 24 segments away is at 360 * 24.5 / 96 = 91.875 degrees.
void search_from(benchmark::State& state, int segments_away) {
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero, as game threads run
    // Built once, on the first call, and shared by the benchmarks below; this happens before the
    // timed loop.
    static uint8_t* rdram = make_circuit();
    const double a = 2 * M_PI * (segments_away + 0.5) / kSegments;
    store_vec3(rdram, kPosition, {static_cast<float>(205 * std::cos(a)), static_cast<float>(205 * std::sin(a)), 0.0f});
    recomp::CpuContext ctx;
    recomp::reset_context(&ctx);
    ctx.r29 = recomp::sign_extend(kStackTop);
    for (auto _ : state) {
        // The arguments are set again each time because the search may overwrite its registers and
        // stack slots: four go in r4 to r7, the rest on the stack from offset 16.
        ctx.r4 = recomp::sign_extend(kPosition);
        ctx.r5 = recomp::sign_extend(node_addr(0));
        ctx.r6 = 0;
        ctx.r7 = recomp::sign_extend(kResults);
        recomp::store_u32(rdram, kStackTop + 16, kResults + 4);   // segment index
        recomp::store_u32(rdram, kStackTop + 20, kResults + 8);   // distance along
        recomp::store_u32(rdram, kStackTop + 24, kResults + 16);  // point
        path_search_nearest(rdram, &ctx);
        benchmark::DoNotOptimize(recomp::load_u32(rdram, kResults));
    }
    // Turns the node address and segment index into a segment number round the circuit: node 1,
    // segment 4 gives 0x200 / 0x200 * 8 + 4 = 12, the right answer for the eighth-circuit search.
    state.counters["found"] = static_cast<double>((recomp::load_u32(rdram, kResults) - kChain) / kNodeSize *
                                                  kSegmentsPerNode + recomp::load_s32(rdram, kResults + 4));
}

void BM_PathSearchBesideStart(benchmark::State& state) { search_from(state, 0); }
void BM_PathSearchQuarterCircuit(benchmark::State& state) { search_from(state, kSegments / 4); }
void BM_PathSearchEighthCircuit(benchmark::State& state) { search_from(state, kSegments / 8); }
BENCHMARK(BM_PathSearchBesideStart);
BENCHMARK(BM_PathSearchEighthCircuit);
BENCHMARK(BM_PathSearchQuarterCircuit);

}  // namespace

BENCHMARK_MAIN();
