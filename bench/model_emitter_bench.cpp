// emit_textured_faces over a car part of 3,000 faces (triangles and quads, a quarter of them facing
// away) against a bare host loop that writes the same blocks with plain stores into a host buffer
// from host copies of the vertices and faces. Checks that both wrote the same words; prints both
// times per call (best of several rounds) and their ratio. What limits the emitter: every game-memory
// word goes through the byte-order accessors, and faces are read field by field from game memory.
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/cpu_context.h"
#include "common/game_memory.h"
#include "game/render/display_list_words.h"
#include "game/render/mesh_layout.h"
#include "game/render/model_emitters.h"
#include "n64os/src/host/host_os.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace zrv::game;
namespace me = zrv::game::model_emit;
using recomp::load_u32;
using recomp::store_u32;

constexpr uint32_t kFaces = 3000, kColumns = 64, kRows = 48;
// The regions must not overlap: 3,000 faces of 32 bytes end at 0x80317700, and 64 x 48 vertices of
// 16 bytes end at 0x8034C000, below kHead. Blocks grow down from kTop by at most 240,000 bytes, so
// they stay above kMainList.
constexpr uint32_t kFaceArray = 0x80300000u, kVertices = 0x80340000u, kHead = 0x80350000u;
constexpr uint32_t kMainList = 0x80100000u, kTop = 0x80200000u;
constexpr int kRounds = 7, kCallsPerRound = 100;

struct HostVertex {
    uint32_t xy, depth;
    int32_t x, y;
};
struct HostFace {
    uint32_t n;
    uint32_t e[4], texture[4];
};

// Writes each vertex and face twice, to game memory for the emitter and to host records for the
// bare loop; the two must stay equal or main's comparison fails.
void build(uint8_t* m, std::vector<HostVertex>& hv, std::vector<HostFace>& hf) {
    for (uint32_t j = 0; j < kRows; j++) {
        for (uint32_t i = 0; i < kColumns; i++) {
            const uint32_t v = kVertices + 16 * (j * kColumns + i);
            const int16_t x = static_cast<int16_t>(i * 20), y = static_cast<int16_t>(j * 20);
            recomp::store_s16(m, v, x);
            recomp::store_s16(m, v + 2, y);
            store_u32(m, v + 4, 0x10000 + j * kColumns + i);
            recomp::store_u8(m, v + 0xC, 0);
            hv.push_back({load_u32(m, v), 0x10000 + j * kColumns + i, x, y});
        }
    }
    for (uint32_t f = 0; f < kFaces; f++) {
        // There are 63 x 47 = 2,961 cells, so faces 2,961 to 2,999 use the first 39 cells again.
        const uint32_t cell = f % ((kColumns - 1) * (kRows - 1));
        const uint32_t i = cell % (kColumns - 1), j = cell / (kColumns - 1);
        const uint32_t a = j * kColumns + i, b = a + 1, c = b + kColumns, d = a + kColumns;
        // Screen y grows downward: a, d, c, b faces the camera, a, b, c, d away (every fourth face).
        const bool away = f % 4 == 3, quad = f % 2 == 0;
        // Away faces have f % 4 == 3, which is odd, so they are all triangles; the 1,500 quads all
        // face the camera.
        HostFace h{quad ? 4u : 3u, {a, away ? b : d, c, away ? d : b}, {}};
        if (!quad) h.e[3] = 0xFFFF;
        const uint32_t at = kFaceArray + 32 * f;
        for (uint32_t k = 0; k < 4; k++) {
            recomp::store_s16(m, at + 8 + 2 * k, static_cast<int16_t>(k < h.n ? h.e[k] : 0xFFFF));
            const int8_t s = static_cast<int8_t>(f + k), t = static_cast<int8_t>(f * 3 + k);
            recomp::store_u8(m, at + 0x10 + 2 * k, static_cast<uint8_t>(s));
            recomp::store_u8(m, at + 0x11 + 2 * k, static_cast<uint8_t>(t));
            // s and t are scaled by 16 into the high and low halves. The mask keeps a negative t's
            // sign bits out of s: s = t = -1 gives 0xFFF0FFF0.
            h.texture[k] = static_cast<uint32_t>(s) << 20 | (static_cast<uint32_t>(t) << 4 & 0xFFFF);
        }
        hf.push_back(h);
    }
}

// Must run before each emitter call: a call moves kAllocation down from kTop, and the links have
// to start at kHead again. The state words and alpha set here are the constants bare_emit writes
// into its blocks.
void reset_context(uint8_t* m) {
    const uint32_t c = me::kContext;
    store_u32(m, c + me::kLastLink, kHead);
    for (uint32_t k = 0; k < 3; k++) store_u32(m, c + me::kStateWords + 4 * k, 0xA0 + k);
    store_u32(m, c + me::kFirstFace, kFaceArray);
    store_u32(m, c + me::kFacesEnd, kFaceArray + 32 * kFaces);
    store_u32(m, c + me::kAllocation, kTop);
    store_u32(m, c + me::kVertices, kVertices);
    store_u32(m, c + me::kAlpha, 0x80);
}

// Block addresses here are multiples of 16, so the type fits in the low bits: the first quad, at
// 0x801FFFB0 with type 4, gives 0x101FFFB4.
constexpr uint32_t tag(uint32_t block, uint32_t type) { return 0x10000000u + (block - 0x80000000u) + type; }

// Cross product of the two edges from a, negative for a face toward the camera: a cell's a, d, c
// gives 20 * 0 - 20 * 20 = -400. Unsigned products make overflow wrap instead of being undefined.
int32_t orientation(const HostVertex& a, const HostVertex& b, const HostVertex& c) {
    return static_cast<int32_t>(static_cast<uint32_t>(c.y - a.y) * static_cast<uint32_t>(b.x - a.x) -
                                static_cast<uint32_t>(c.x - a.x) * static_cast<uint32_t>(b.y - a.y));
}

// The same blocks from host records; all vertices are inside, and the view is not flipped.
uint32_t bare_emit(const std::vector<HostVertex>& hv, const std::vector<HostFace>& hf, std::vector<uint32_t>& area) {
    uint32_t top = kTop;
    // The area mirrors game memory from kMainList on, so an address less kMainList, over 4, is its
    // index. This pointer marks the word that receives the next block's tag, at first the one at
    // kHead.
    uint32_t* last = &area[(kHead - kMainList) / 4];
    for (const HostFace& f : hf) {
        const HostVertex* v[4] = {&hv[f.e[0]], &hv[f.e[1]], &hv[f.e[2]], f.n == 4 ? &hv[f.e[3]] : nullptr};
        const bool front012 = orientation(*v[0], *v[1], *v[2]) < -8;
        // kQuad's first three entries are the half 0, 1, 2 and its last three the half 0, 2, 3, so
        // four vertices serve both.
        static constexpr uint32_t kTri[3] = {0, 1, 2}, kQuad[4] = {1, 0, 2, 3}, kOther[3] = {0, 2, 3};
        const uint32_t* order;
        uint32_t n;
        if (f.n == 3) {
            if (!front012) continue;
            order = kTri, n = 3;
        } else {
            const bool front023 = orientation(*v[0], *v[2], *v[3]) < -8;
            if (front012) {
                order = front023 ? kQuad : kTri, n = front023 ? 4 : 3;
            } else if (front023) {
                order = kOther, n = 3;
            } else {
                continue;
            }
        }
        // Four header words plus four words a vertex: 16 + 4 * 16 = 80 bytes, or 64 for three.
        top -= n == 4 ? 80 : 64;
        uint32_t* b = &area[(top - kMainList) / 4];
        *last = tag(top, n == 4 ? 4 : 2);
        // The next drawn face fills word 0 of this block; after the last face it keeps the zero
        // the area was created with.
        last = b;
        b[1] = 0xA0, b[2] = 0xA1, b[3] = 0xA2;
        for (uint32_t s = 0; s < n; s++) {
            const uint32_t k = order[s];
            uint32_t* slot = b + 4 + 4 * s;
            slot[0] = v[k]->xy;
            slot[1] = 0x80;
            slot[2] = f.texture[k];
            slot[3] = v[k]->depth;
        }
    }
    return top;
}

// Averages within a round of 100 calls, then keeps the fastest of 7 rounds, so a round slowed by
// other work does not count.
template <class F>
double best_us_per_call(F&& f) {
    double best = 1e30;
    for (int r = 0; r < kRounds; r++) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kCallsPerRound; i++) f();
        best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kCallsPerRound);
    }
    return best;
}

}  // namespace

int main() {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    auto* m = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
    n64os::host::commit_memory(m, recomp::kGameMemoryCommit);
    recomp::CpuContext ctx;
    recomp::reset_context(&ctx);
    ctx.r29 = recomp::sign_extend(0x80380000u);
    store_u32(m, display_list_words::kMainListHead, kMainList);
    std::vector<HostVertex> hv;
    std::vector<HostFace> hf;
    build(m, hv, hf);
    // Returns where the emitter left its allocation pointer, the address of the lowest block. The
    // reset is inside, so it is part of the emitter's measured time.
    auto emit = [&] {
        reset_context(m);
        ctx.r4 = recomp::sign_extend(me::kContext);
        emit_textured_faces(m, &ctx);
        return load_u32(m, me::kContext + me::kAllocation);
    };
    // Reaches one word past kHead's address, so that the head link has a slot too.
    std::vector<uint32_t> area((kHead + 4 - kMainList) / 4);
    const uint32_t top = emit();
    const uint32_t host_top = bare_emit(hv, hf, area);
    bool same = top == host_top && load_u32(m, kHead) == area[(kHead - kMainList) / 4];
    for (uint32_t a = top; same && a < kTop; a += 4) same = load_u32(m, a) == area[(a - kMainList) / 4];
    if (!same) {
        std::printf("model_emitter_bench: the emitter and the host loop wrote different blocks\n");
        return 1;
    }
    std::printf("model_emitter_bench: %u faces, %u bytes of blocks\n", kFaces, kTop - top);
    const double emitter = best_us_per_call(emit);
    const double bare = best_us_per_call([&] { bare_emit(hv, hf, area); });
    std::printf("emit_textured_faces: %8.1f us per part\n", emitter);
    std::printf("bare host loop:      %8.1f us per part\n", bare);
    std::printf("ratio:               %8.2f\n", emitter / bare);
    return 0;
}
