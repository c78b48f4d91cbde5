// emit_sorted_mesh over a mesh of 4,000 faces (triangles and quads; some cut by the clipper, some
// outside one plane, some facing away) into a 1,152-bucket ordering table, against a bare host loop
// that writes the same blocks with plain stores into a host buffer: host vertex and face records,
// the same depth, outcode and facing tests, and the clipped faces' triangles copied as prepared.
// Checks that both wrote the same words; prints both times per call (best of several rounds) and
// their ratio.
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/cpu_context.h"
#include "common/game_memory.h"
#include "game/kernel/frame_allocators.h"
#include "game/render/display_list_words.h"
#include "game/render/mesh_emitters.h"
#include "game/render/polygon_clipper.h"
#include "n64os/src/host/host_os.h"
#include "tests/game/mesh_scene.h"
#include "tests/kit/test_code_table.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace zrv::game;
using recomp::load_s16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using zrv::test::MeshScene;

constexpr uint32_t kBuckets = 1152, kLast = kBuckets - 1;
// The 64 x 32 grid has 2,048 vertices and 63 x 31 = 1,953 cells, so 4,000 faces go over the cells
// twice and then use the first 94 a third time.
constexpr uint32_t kFaces = 4000, kColumns = 64, kRows = 32;
constexpr uint32_t kScratchTop = 0x80300000u;
constexpr int kRounds = 7, kCallsPerRound = 50;

// xy and depth are the words copied unchanged into a block; x, y and z are the same vertex as
// numbers, for the facing and depth tests.
struct HostVertex {
    uint32_t xy, depth;
    int32_t x, y, z;
    uint8_t outcode, alpha;
};
// One face with its words already looked up, so the host loop only tests and copies. n is 3 or 4,
// and only the first n entries of e are valid vertex indices. clipped and clipped_blocks give a
// range in Prepared::clipped.
struct HostFace {
    int32_t bias;
    uint32_t n;
    uint32_t e[4], texture[4], colour[4];
    uint32_t state[3];
    int32_t clipped = -1;  // index of the first prepared block, when the clipper takes the face
    uint32_t clipped_blocks = 0;
};
struct Prepared {
    std::vector<HostVertex> vertices;
    std::vector<HostFace> faces;
    std::vector<std::array<uint32_t, 15>> clipped;  // words 1..15 of each clipped triangle's block
};

// One bit for each limit passed. The comparisons are strict, so x = 0 and x = 1280 are still
// inside. For example x = -5, y = 970, z = 200 gives 0x10 | 0x20 = 0x30.
uint8_t outcode_of(int32_t x, int32_t y, int32_t z) {
    uint8_t out = z < 32 ? 0x4 : 0;
    if (x < 0) out |= 0x10;
    if (x > 1280) out |= 0x1;
    if (y < 0) out |= 0x2;
    if (y > 960) out |= 0x20;
    return out;
}

void build_scene(uint8_t* m, MeshScene& s, recomp::CpuContext* ctx) {
    // A 640 x 480 view, its clip planes with the edge routines, and the near plane's depth word.
    const int16_t vp[8] = {640, -480, 511, 85, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) recomp::store_s16(m, MeshScene::kViewport + 2 * i, vp[i]);
    store_u32(m, display_list_words::kCurrentViewport, MeshScene::kViewport);
    recomp::store_u16(m, clip_state::kDepthScale, 0x100);
    store_u32(m, clip_state::kNearDepthWord, 0x00ABCDEF);
    constexpr uint32_t kNear = 0x80026C1Cu, kHorizontal = 0x800269FCu, kVertical = 0x8002682Cu;
    // Masks and routines are paired by index and the masks are the bits that outcode_of sets: 0x4
    // near, 0x2 and 0x20 for the two y limits, 0x10 and 0x1 for the two x limits. A change in one
    // place has to be made in the other.
    const uint8_t masks[5] = {0x4, 0x2, 0x10, 0x1, 0x20};
    const uint32_t routines[5] = {kNear, kHorizontal, kVertical, kVertical, kHorizontal};
    for (uint32_t i = 0; i < 5; i++) {
        recomp::store_u8(m, clip_plane::at(i), masks[i]);
        recomp::store_s16(m, clip_plane::at(i) + 6, 384);
        store_u32(m, clip_plane::at(i) + 8, routines[i]);
    }
    // The plane records hold the edge routines as game addresses, so those addresses must lead to
    // the host functions before the clipper runs.
    zrv::test::install_test_functions({{kNear, clip_edge_near}, {kHorizontal, clip_edge_horizontal}, {kVertical, clip_edge_vertical}});
    ctx->r4 = recomp::sign_extend(MeshScene::kViewport);
    set_clip_planes(m, ctx);

    // A grid of vertices spread in depth, its left columns far beyond the screen, a few before the near plane.
    for (uint32_t j = 0; j < kRows; j++) {
        for (uint32_t i = 0; i < kColumns; i++) {
            const int32_t X = (static_cast<int32_t>(i) - 24) * 40, Y = (static_cast<int32_t>(j) - 16) * 40;
            // Vertices whose sum is a multiple of 97 get depth 16, nearer than the 32 that
            // outcode_of tests; vertex (0, 0) is one. The others lie between 200 and 200 + 63 *
            // 180 = 11,540, which fits the 16-bit field.
            const int32_t Z = (i * 31 + j * 17) % 97 == 0 ? 16 : 200 + static_cast<int32_t>((i * 7 + j * 13) % 64) * 180;
            // Without the clamp the cast to 16 bits could wrap to the other side of the screen.
            // Vertex (0, 0) has X = -960 and Z = 16, so x = 640 - 38,400 = -37,760, which is held
            // at -32,767 and keeps its left outcode.
            const int32_t x = std::clamp(640 + X * 640 / Z, -0x7FFF, 0x7FFF), y = std::clamp(480 - Y * 480 / Z, -0x7FFF, 0x7FFF);
            s.vertex(j * kColumns + i, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(Z), outcode_of(x, y, Z),
                     0x11, static_cast<int16_t>(X), static_cast<int16_t>(Y));
        }
    }
    // Faces over the grid's cells: every third a quad, the others a half of the cell, every fifth reversed.
    for (uint32_t f = 0; f < kFaces; f++) {
        // The last column and row are left out of the cell count, so each cell has a right and a
        // lower neighbour in the grid. Face 1,953 starts again at cell 0.
        const uint32_t cell = f % ((kColumns - 1) * (kRows - 1));
        const uint32_t i = cell % (kColumns - 1), j = cell / (kColumns - 1);
        const int16_t a = static_cast<int16_t>(j * kColumns + i), b = static_cast<int16_t>(a + 1);
        const int16_t c = static_cast<int16_t>(b + kColumns), d = static_cast<int16_t>(a + kColumns);
        // Listing the corners the other way round changes the sign of the cross product, which is
        // what the facing test looks at.
        const bool reversed = f % 5 == 4;
        if (f % 3 == 0) {
            reversed ? s.face({a, d, c, b}, 0, 0, f % 64) : s.face({a, b, c, d}, 0, 0, f % 64);
        } else if (f % 3 == 1) {
            reversed ? s.face({a, c, b}, 0, 0, f % 64) : s.face({a, b, c}, 0, 0, f % 64);
        } else {
            reversed ? s.face({a, d, c}, 0, 0, f % 64) : s.face({a, c, d}, 0, 0, f % 64);
        }
    }
}

// Host copies of the mesh, and the clipper's triangles of each face it takes, cut once beforehand.
Prepared prepare(uint8_t* m, const MeshScene& s, recomp::CpuContext* ctx) {
    Prepared p;
    for (uint32_t v = 0; v < kColumns * kRows; v++) {
        const uint32_t at = MeshScene::vertex_at(v);
        // The first word is read both whole, to be copied into blocks, and as two signed halves, x
        // and then y.
        p.vertices.push_back({load_u32(m, at), load_u32(m, at + 4), load_s16(m, at), load_s16(m, at + 2), load_s16(m, at + 0xE),
                              load_u8(m, at + 0xC), load_u8(m, at + 0xD)});
    }
    constexpr uint32_t kScratchCell = 0x80290000u, kScratchHead = 0x80290010u;
    for (uint32_t f = 0; f < kFaces; f++) {
        const uint32_t face = MeshScene::face_at(f);
        HostFace h;
        h.bias = load_s16(m, face);
        // A negative fourth index marks a triangle. In e[3] it turns into a large unsigned number
        // (-1 would be 65,535), so loops over the corners must stop at n.
        h.n = load_s16(m, face + 0xE) < 0 ? 3 : 4;
        for (uint32_t k = 0; k < 4; k++) {
            h.e[k] = static_cast<uint16_t>(load_s16(m, face + 8 + 2 * k));
            h.texture[k] = MeshScene::texture_word(recomp::load_u16(m, face + 0x10 + 2 * k));
            h.colour[k] = MeshScene::colour_word(recomp::load_u16(m, face + 0x18 + 2 * k));
        }
        for (uint32_t t = 0; t < 3; t++) h.state[t] = MeshScene::state_word(t, load_u8(m, face + 4));
        ctx->r4 = recomp::sign_extend(MeshScene::kInstance);
        ctx->r5 = recomp::sign_extend(face);
        // Its answer in r2 is tested below, before clip_and_emit_face is called with the same
        // context.
        setup_clip_vertices(m, ctx);
        uint8_t any = 0;
        for (uint32_t k = 0; k < h.n; k++) any |= p.vertices[h.e[k]].outcode;
        // Only a face with at least one corner outside, and which setup_clip_vertices accepts,
        // gets prepared triangles. The others keep clipped at -1 and take the ordinary path in
        // bare_emit.
        if (any != 0 && ctx->r2 != 0) {
            // An empty chain for this face alone: the head holds the end word and the cell points
            // at the head as the place to append. Starting afresh keeps earlier faces' blocks out
            // of chain_from.
            store_u32(m, kScratchHead, 0x10000000u);
            store_u32(m, kScratchCell, kScratchHead);
            const uint32_t sp = static_cast<uint32_t>(ctx->r29);
            // The face is the fifth argument; the first four go in r4 to r7 and the fifth on the
            // stack at sp + 16.
            store_u32(m, sp + 16, face);
            ctx->r4 = recomp::sign_extend(MeshScene::kInstance);
            ctx->r5 = recomp::sign_extend(kScratchCell);
            ctx->r6 = recomp::sign_extend(MeshScene::kStateTables);
            ctx->r7 = recomp::sign_extend(kScratchTop);
            clip_and_emit_face(m, ctx);
            // The index is taken before the blocks are added. A face that gives no blocks still
            // has clipped >= 0, so bare_emit skips it without writing anything.
            h.clipped = static_cast<int32_t>(p.clipped.size());
            for (const auto& block : s.chain_from(kScratchHead)) {
                std::array<uint32_t, 15> words;
                // Word 0 is left out because it is the link, which depends on where the block ends
                // up; bare_emit writes its own.
                for (uint32_t w = 0; w < 15; w++) words[w] = load_u32(m, block.at + 4 + 4 * w);
                p.clipped.push_back(words);
                h.clipped_blocks++;
            }
        }
        p.faces.push_back(h);
    }
    return p;
}

constexpr uint32_t kAreaBase = MeshScene::kMainList;
// The link word: an end word of 0x10000000 plus the block's offset in game memory and its type, 2
// for a triangle and 4 for a quad. A triangle block at 0x80200040 gives 0x10200042.
constexpr uint32_t tag(uint32_t block, uint32_t type) { return 0x10000000u + (block - 0x80000000u) + type; }

// Blocks are addressed by the game addresses the emitter uses, so link words can be compared
// directly. tails points into heads and area of this same object, so a copied table must go
// through bare_emit's reset before its tails are used. block needs an address from kAreaBase up
// to, but not including, kBlockTop.
struct HostTable {
    std::vector<uint32_t> area = std::vector<uint32_t>((MeshScene::kBlockTop - kAreaBase) / 4);
    std::array<uint32_t, kBuckets> heads;
    std::array<uint32_t*, kBuckets> tails;
    uint32_t* block(uint32_t addr) { return &area[(addr - kAreaBase) / 4]; }
};

// The same blocks as the emitter, from host records with plain stores.
uint32_t bare_emit(const Prepared& p, HostTable& t) {
    // The table is emptied on every call, as emit does through reset_table, so both timings
    // include this work.
    for (uint32_t n = 0; n < kBuckets; n++) {
        t.heads[n] = 0x10000000u;
        t.tails[n] = &t.heads[n];
    }
    uint32_t top = MeshScene::kBlockTop;
    // Appends a block to its bucket: the previous last word now points at the block, and the
    // block's first word becomes the new end. Blocks in a bucket therefore stay in face order,
    // which the word comparison in main depends on.
    auto link = [&t](uint32_t bucket, uint32_t at, uint32_t type) {
        uint32_t* b = t.block(at);
        *t.tails[bucket] = tag(at, type);
        t.tails[bucket] = b;
        b[0] = 0x10000000u;
        return b;
    };
    for (const HostFace& f : p.faces) {
        const HostVertex* v[4];
        uint8_t all = 0xFF, any = 0;
        for (uint32_t k = 0; k < f.n; k++) {
            v[k] = &p.vertices[f.e[k]];
            all &= v[k]->outcode;
            any |= v[k]->outcode;
        }
        // A bit left in all means that every corner is outside the same limit, so nothing can
        // show. Corners 0x10 and 0x30 leave 0x10 and the face is dropped; 0x10 and 0x01 leave 0
        // and it goes on.
        if (all != 0) continue;
        // A quad counts corners 1 and 3 as one averaged corner, so its sum has the same scale as a
        // triangle's. Depths 400, 600, 800, 1000 give 800 + 400 + 800 = 2,000, and 2,000 >> 5 =
        // 62; with bias 0 the bucket is 1151 - 62 = 1089.
        const int32_t sum = f.n == 4 ? ((v[1]->z + v[3]->z) >> 1) + v[0]->z + v[2]->z : v[0]->z + v[1]->z + v[2]->z;
        const int32_t d = (sum >> 5) - f.bias;
        // Faces deeper than the table are dropped, while a negative depth goes into the last
        // bucket. Nearer faces get higher bucket numbers.
        if (d > static_cast<int32_t>(kLast)) continue;
        const uint32_t bucket = d < 0 ? kLast : kLast - static_cast<uint32_t>(d);
        // This comes before the facing test: the prepared triangles are what the clipper decided
        // to emit, so they are copied without testing the whole face again.
        if (any != 0 && f.clipped >= 0) {
            for (uint32_t i = 0; i < f.clipped_blocks; i++) {
                top -= 64;
                uint32_t* b = link(bucket, top, 2);
                const auto& words = p.clipped[static_cast<size_t>(f.clipped) + i];
                std::copy(words.begin(), words.end(), b + 1);
            }
            continue;
        }
        // Twice the signed area on screen, negative for a face towards the viewer: (0, 0), (10,
        // 0), (10, -10) gives -100. Coordinates reach 32,767 either way, so a product can exceed
        // 32 signed bits; the unsigned arithmetic makes that wrap instead of being undefined.
        auto cross = [](const HostVertex* a, const HostVertex* b, const HostVertex* c) {
            return static_cast<int32_t>(static_cast<uint32_t>(c->y - a->y) * static_cast<uint32_t>(b->x - a->x) -
                                        static_cast<uint32_t>(c->x - a->x) * static_cast<uint32_t>(b->y - a->y));
        };
        // Corner orders for the slots. The quad's 1, 0, 2, 3 makes a strip of two triangles, 1-0-2
        // and 0-2-3, which share the diagonal from corner 0 to corner 2.
        static constexpr uint32_t kTriangle[3] = {0, 1, 2}, kQuad[4] = {1, 0, 2, 3}, kOtherHalf[3] = {0, 2, 3};
        const uint32_t* order = kTriangle;
        uint32_t slots = 3;
        if (f.n == 3) {
            // The limit is -16 rather than 0, so very thin faces are dropped together with those
            // facing away.
            if (cross(v[0], v[1], v[2]) >= -16) continue;
        } else {
            // The two halves of a quad are tested separately, since its corners need not lie in
            // one plane. Both facing gives a quad block, one facing gives just that half as a
            // triangle, and neither drops the face.
            const bool acd = cross(v[3], v[0], v[2]) < -16, abc = cross(v[1], v[2], v[0]) < -16;
            if (!acd) {
                if (!abc) continue;
            } else if (abc) {
                order = kQuad;
                slots = 4;
            } else {
                order = kOtherHalf;
            }
        }
        // Four words of link and state plus four words per corner: 16 words or 64 bytes for a
        // triangle, 20 words or 80 bytes for a quad. Blocks are taken downwards from kBlockTop.
        top -= slots == 4 ? 80 : 64;
        uint32_t* b = link(bucket, top, slots == 4 ? 4 : 2);
        b[1] = f.state[0];
        b[2] = f.state[1];
        b[3] = f.state[2];
        for (uint32_t s = 0; s < slots; s++) {
            const uint32_t k = order[s];
            uint32_t* slot = b + 4 + 4 * s;
            slot[0] = v[k]->xy;
            slot[1] = f.colour[k];
            slot[2] = f.texture[k];
            slot[3] = v[k]->depth;
        }
    }
    return top;
}

void reset_table(uint8_t* m) {
    for (uint32_t n = 0; n < kBuckets; n++) {
        store_u32(m, MeshScene::kHeads + 4 * n, 0x10000000u);
        store_u32(m, MeshScene::kTails + 4 * n, MeshScene::kHeads + 4 * n);
    }
    // The block top is put back as well; otherwise each timed call would carry on below the blocks
    // of the one before.
    store_u32(m, zrv::game::frame_pool::kDlBlockTop, MeshScene::kBlockTop);
}

uint32_t emit(uint8_t* m, recomp::CpuContext* ctx) {
    reset_table(m);
    ctx->r4 = recomp::sign_extend(MeshScene::kInstance);
    ctx->r5 = recomp::sign_extend(MeshScene::kTails);
    ctx->r6 = kLast;
    ctx->r7 = recomp::sign_extend(MeshScene::kStateTables);
    emit_sorted_mesh(m, ctx);
    // The emitter leaves the lowered block top here, which corresponds to the value bare_emit
    // returns.
    return load_u32(m, zrv::game::frame_pool::kDlBlockTop);
}

// The clipper alone on the faces it takes, as the emitter meets them.
void clip_faces(uint8_t* m, recomp::CpuContext* ctx, const Prepared& p) {
    constexpr uint32_t kScratchCell = 0x80290000u, kScratchHead = 0x80290010u;
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    for (uint32_t f = 0; f < kFaces; f++) {
        if (p.faces[f].clipped < 0) continue;
        // Each face gets an empty scratch chain and the same top, kScratchTop, so repeated calls
        // do not build on each other's output.
        store_u32(m, kScratchHead, 0x10000000u);
        store_u32(m, kScratchCell, kScratchHead);
        store_u32(m, sp + 16, MeshScene::face_at(f));
        ctx->r4 = recomp::sign_extend(MeshScene::kInstance);
        ctx->r5 = recomp::sign_extend(kScratchCell);
        ctx->r6 = recomp::sign_extend(MeshScene::kStateTables);
        ctx->r7 = recomp::sign_extend(kScratchTop);
        clip_and_emit_face(m, ctx);
    }
}

template <class F>
double best_us_per_call(F&& f) {
    // Each round gives the mean of 50 calls and the smallest of the 7 means is kept, which leaves
    // out rounds slowed by other work on the machine.
    double best = 1e30;
    for (int r = 0; r < kRounds; r++) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kCallsPerRound; i++) f();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kCallsPerRound;
        best = std::min(best, us);
    }
    return best;
}

}  // namespace

int main() {
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero, as game threads run
    auto* m = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
    n64os::host::commit_memory(m, recomp::kGameMemoryCommit);
    recomp::CpuContext ctx;
    recomp::reset_context(&ctx);
    // The stack pointer must be valid before prepare and clip_faces, which store an argument at sp
    // + 16.
    ctx.r29 = recomp::sign_extend(0x80380000u);
    MeshScene s(m, kBuckets);
    build_scene(m, s, &ctx);
    const Prepared p = prepare(m, s, &ctx);

    // Both write the same words.
    const uint32_t top = emit(m, &ctx);
    HostTable host;
    const uint32_t host_top = bare_emit(p, host);
    uint32_t blocks = 0;
    for (uint32_t n = 0; n < kBuckets; n++) blocks += static_cast<uint32_t>(s.bucket(n).size());
    // Equal tops mean that both used the same number of bytes, so the next loop covers the blocks
    // of both. The heads are compared separately because they lie outside that range.
    bool same = top == host_top;
    for (uint32_t a = top; same && a < MeshScene::kBlockTop; a += 4) same = load_u32(m, a) == *host.block(a);
    for (uint32_t n = 0; same && n < kBuckets; n++) same = load_u32(m, MeshScene::kHeads + 4 * n) == host.heads[n];
    if (!same) {
        std::printf("mesh_emitter_bench: the emitter and the host loop wrote different blocks\n");
        return 1;
    }
    uint32_t clipped_faces = 0;
    for (const HostFace& f : p.faces) clipped_faces += f.clipped >= 0 ? 1 : 0;
    std::printf("mesh_emitter_bench: %u faces, %u blocks (%u bytes), %u faces through the clipper giving %zu triangles\n",
                kFaces, blocks, MeshScene::kBlockTop - top, clipped_faces, p.clipped.size());

    const double emitter = best_us_per_call([&] { emit(m, &ctx); });
    const double bare = best_us_per_call([&] { bare_emit(p, host); });
    // Timed on its own so that its share can be taken out of the emitter's time: the host loop
    // copies clipped triangles already cut, and the second ratio compares the remaining work.
    const double clipper = best_us_per_call([&] { clip_faces(m, &ctx, p); });
    std::printf("emit_sorted_mesh:  %8.1f us per mesh, of which the clipper's faces %.1f us\n", emitter, clipper);
    std::printf("bare host loop:    %8.1f us per mesh (the clipped triangles copied as prepared)\n", bare);
    std::printf("ratio:             %8.2f (%.2f without the clipper's work)\n", emitter / bare, (emitter - clipper) / bare);
    return 0;
}
