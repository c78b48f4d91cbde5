// Primitive chains through whole graphics tasks, and triangle setup on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/game_memory.h"
#include "recomp/rsp/RecompiledUcode/triangle_setup.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_state.h"
#include "recomp/rsp/rsp_io.h"
#include "runtime/src/rsp.h"
#include "shell/run_monitor.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/rsp/ucode_fixture.h"

using namespace zrv::rsp;
using namespace zrv::test;

namespace {

constexpr uint32_t kChains = 0x10000000u;
constexpr uint32_t kTypeFlush = 0, kTypeTriangle = 2, kTypeQuad = 4;
constexpr uint32_t kStateAddr = 0x80160000u;
constexpr uint32_t kTriangleWords = 40;
constexpr int16_t kV31[8] = {1, 0x7FFF, 2, 0x200, 0x100, 0x4000, 0x4000, -1};

struct Vtx {
    int16_t x, y;
    uint8_t r = 200, g = 100, b = 50, a = 255;
    int16_t s = 0, t = 0;
    int32_t w = 0x10000;
};

uint32_t link_to(uint32_t addr, uint32_t type) { return 0x10000000u | (addr & 0xFFFFF0u) | type; }

void write_vertex(uint8_t* rdram, uint32_t at, const Vtx& v) {
    recomp::store_u32(rdram, at, (static_cast<uint32_t>(static_cast<uint16_t>(v.x)) << 16) | static_cast<uint16_t>(v.y));
    recomp::store_u32(rdram, at + 4, (uint32_t{v.r} << 24) | (uint32_t{v.g} << 16) | (uint32_t{v.b} << 8) | v.a);
    recomp::store_u32(rdram, at + 8, (static_cast<uint32_t>(static_cast<uint16_t>(v.s)) << 16) | static_cast<uint16_t>(v.t));
    recomp::store_u32(rdram, at + 12, static_cast<uint32_t>(v.w));
}

// A primitive block: link, three state slots, up to four vertex records (80 bytes).
void write_block(uint8_t* rdram, uint32_t at, uint32_t link, std::array<uint32_t, 3> slots, const std::vector<Vtx>& v) {
    recomp::store_u32(rdram, at, link);
    for (uint32_t i = 0; i < 3; i++) recomp::store_u32(rdram, at + 4 + 4 * i, slots[i]);
    for (uint32_t i = 0; i < 4; i++) write_vertex(rdram, at + 16 + 16 * i, i < v.size() ? v[i] : Vtx{0, 0});
}

using Records = std::vector<std::vector<uint32_t>>;

class Chains : public testing::Test {
protected:
    void SetUp() override {
        sp_status = kSpStatusHalt;
        for (uint32_t lane = 0; lane < 8; lane++) image.set_u16(0x930 + 2 * lane, static_cast<uint16_t>(kV31[lane]));
        image.set_u16(0xC1E, 0xCE00);
        image.write(rdram);
        write_task(rdram);
        write_commands(rdram, kTransformListAddr, {{kEndB, 0}});
    }
    void TearDown() override { sp_status = kSpStatusHalt; }
    // Runs a main list of one chain command and returns the forwarded lists as records.
    std::vector<Records> run_chain(uint32_t first, uint32_t second) {
        write_commands(rdram, kMainListAddr, {{kChains | (first & 0xFFFFFF), second}, {kEndA, 0}});
        sp_status_set_sig0();
        EXPECT_EQ(run_graphics_task(rdram), kUcodeFinished);
        std::vector<Records> lists;
        for (const auto& list : back_end.take_lists()) lists.push_back(split_records(list));
        return lists;
    }

    GameMemory mem;
    uint8_t* rdram = mem.rdram();
    UcodeImage image;
    FakeRdpBackEnd back_end;
};

// YL, YM, YH of a triangle command.
std::array<int, 3> y_fields(const std::vector<uint32_t>& tri) {
    const auto s14 = [](uint32_t v) { return static_cast<int>(static_cast<int32_t>(v << 18) >> 18); };
    return {s14(tri[0]), s14(tri[1] >> 16), s14(tri[1])};
}

}  // namespace

TEST_F(Chains, ZeroChainStagesNothing) {
    const auto lists = run_chain(0, 0);
    for (const auto& records : lists) EXPECT_TRUE(records.empty());
    EXPECT_EQ(rsp_state.r[23], 0u);
    EXPECT_EQ(rsp_state.r[20], 0u);
}

TEST_F(Chains, RepeatedStateBlocksRunOnceAndAZeroSlotKeepsItsEntry) {
    const uint32_t s1 = kStateAddr, s2 = kStateAddr + 0x100;
    write_commands(rdram, s1, {{0xFA000000u, 0x11223344u}, {0xDF000000u, 0}});
    write_commands(rdram, s2, {{0xF9000000u, 0x55667788u}, {0xDF000000u, 0}});
    const std::vector<Vtx> tri = {{0, 0}, {40, 40}, {0, 80}};
    const uint32_t b1 = kBlockAddr, b2 = kBlockAddr + 0x100, b3 = kBlockAddr + 0x200;
    write_block(rdram, b1, link_to(b2, kTypeTriangle), {s1, s2, 0}, tri);
    write_block(rdram, b2, link_to(b3, kTypeTriangle), {s1, s2, 0}, tri);
    write_block(rdram, b3, 0, {0, s2, 0}, tri);
    const auto lists = run_chain(link_to(b1, kTypeTriangle), 0);
    ASSERT_EQ(lists.size(), 3u) << "one flush per primitive";
    ASSERT_EQ(lists[0].size(), 3u);
    EXPECT_EQ(lists[0][0], (std::vector<uint32_t>{0xFA000000u, 0x11223344u}));
    EXPECT_EQ(lists[0][1], (std::vector<uint32_t>{0xF9000000u, 0x55667788u}));
    EXPECT_EQ(lists[0][2].size(), kTriangleWords);
    EXPECT_EQ(lists[1].size(), 1u);
    EXPECT_EQ(lists[2].size(), 1u);
    EXPECT_EQ(dmem_u32(0xEF4), s1);
    EXPECT_EQ(dmem_u32(0xEF8), s2);
}

TEST_F(Chains, QuadGivesTwoTrianglesInOneFlushSecondChainAfterTheFirst) {
    const std::vector<Vtx> quad = {{0, 0}, {80, 4}, {84, 88}, {-4, 92}};
    write_block(rdram, kBlockAddr, 0, {0, 0, 0}, quad);
    write_block(rdram, kBlockAddr + 0x100, 0, {0, 0, 0}, {{0, 200}, {8, 208}, {0, 216}});
    const auto lists = run_chain(link_to(kBlockAddr, kTypeQuad), link_to(kBlockAddr + 0x100, kTypeTriangle));
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[0].size(), 2u);
    EXPECT_EQ(y_fields(lists[0][0]), (std::array<int, 3>{92, 88, 4})) << "vertices 2, 3, 4";
    EXPECT_EQ(y_fields(lists[0][1]), (std::array<int, 3>{88, 4, 0})) << "vertices 1, 2, 3";
    EXPECT_EQ(y_fields(lists[1][0]), (std::array<int, 3>{216, 208, 200}));
}

TEST_F(Chains, QuadAfterLongStateOutputFlushesBeforeItsSecondTriangle) {
    const std::vector<Vtx> quad = {{0, 0}, {80, 4}, {84, 88}, {-4, 92}};
    write_block(rdram, kBlockAddr, 0, {0, 0, 0}, quad);
    const Records alone = run_chain(link_to(kBlockAddr, kTypeQuad), 0).at(0);

    // 256 bytes of state output, then the quad: the second triangle would run past the staging area.
    for (uint32_t i = 0; i < 32; i++) write_commands(rdram, kStateAddr + 8 * i, {{0xFA000000u, i}});
    write_commands(rdram, kStateAddr + 8 * 32, {{0xDF000000u, 0}});
    write_block(rdram, kBlockAddr, 0, {kStateAddr, 0, 0}, quad);
    for (uint32_t a = 0xE30; a < 0xE80; a += 4) dmem_set_u32(a, 0);
    std::vector<uint32_t> block_before;
    for (uint32_t a = 0; a < 80; a += 4) block_before.push_back(recomp::load_u32(rdram, kBlockAddr + a));
    const auto lists = run_chain(link_to(kBlockAddr, kTypeQuad), 0);
    std::vector<uint32_t> block_after;
    for (uint32_t a = 0; a < 80; a += 4) block_after.push_back(dmem_u32(0xE30 + a));
    EXPECT_EQ(block_after, block_before) << "the block in DMEM is intact";
    ASSERT_EQ(lists.size(), 2u) << "one more DPC_END step";
    ASSERT_EQ(lists[0].size(), 33u);
    ASSERT_EQ(lists[1].size(), 1u);
    for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(lists[0][i], (std::vector<uint32_t>{0xFA000000u, i}));
    EXPECT_EQ(lists[0][32], alone[0]);
    EXPECT_EQ(lists[1][0], alone[1]);
}

TEST_F(Chains, Sig0RunsTheTransformListAfterThePrimitiveThenTheChainGoesOn) {
    // Stream B copies the start of the output buffer to DMEM 0x100: the first triangle is there.
    write_commands(rdram, kTransformListAddr, {{0x04007100u, kOutputAddr & 0xFFFFFF}, {kEndB, 0}});
    write_block(rdram, kBlockAddr, link_to(kBlockAddr + 0x100, kTypeTriangle), {0, 0, 0}, {{0, 0}, {8, 8}, {0, 16}});
    write_block(rdram, kBlockAddr + 0x100, 0, {0, 0, 0}, {{0, 100}, {8, 108}, {0, 116}});
    for (uint32_t a = 0x100; a < 0x108; a += 4) dmem_set_u32(a, 0);
    const auto lists = run_chain(link_to(kBlockAddr, kTypeTriangle), 0);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(dmem_u32(0x100), lists[0][0][0]);
    EXPECT_EQ(dmem_u32(0x104), lists[0][0][1]);
    EXPECT_EQ(y_fields(lists[1][0]), (std::array<int, 3>{116, 108, 100}));
    EXPECT_EQ(dmem_u16(0xF00), kYieldAfterPrimitive);
    EXPECT_EQ(dmem_u8(0x940), 0xFF);
}

// The microcode looks at SP_STATUS before every command of the main list and after every primitive
// block, hundreds of times a frame with one value: those checks are no wait and never give the time
// slice away (on a busy machine each would cost one), while the wait for SIG0 still does.
TEST_F(Chains, HundredsOfCommandsAndBlocksInARowNeverGiveTheTimeSliceAway) {
    static std::atomic<int> yields, sleeps;
    yields = sleeps = 0;
    zrv::rsp::set_rsp_waits({[] { yields++; }, [](uint32_t) { sleeps++; }});
    constexpr uint32_t kRun = 300, kBlockStride = 0x60;
    for (uint32_t i = 0; i < kRun; i++) {
        const uint32_t at = kBlockAddr + kBlockStride * i;
        write_block(rdram, at, i + 1 < kRun ? link_to(at + kBlockStride, kTypeFlush) : 0, {0, 0, 0}, {});
    }
    for (uint32_t i = 0; i < kRun; i++) write_commands(rdram, kMainListAddr + 8 * i, {{0x06000030u, i}});  // DMEM 0x030
    write_commands(rdram, kMainListAddr + 8 * kRun, {{kChains | (kBlockAddr & 0xFFFFFF), 0}, {kEndA, 0}});
    sp_status_set_sig0();
    EXPECT_EQ(run_graphics_task(rdram), kUcodeFinished);
    EXPECT_EQ(dmem_u32(0x030), kRun - 1) << "the main list ran to its end";
    EXPECT_EQ(rsp_state.r[20], 0u) << "the chain ran to its end";
    EXPECT_EQ(yields, 0);
    EXPECT_EQ(sleeps, 0);
    // A wait is still one: SIG0 never comes, so the task yields, then sleeps, until the program quits.
    write_commands(rdram, kMainListAddr, {{kEndA, 0}});
    std::thread quitter([] {
        while (sleeps == 0) std::this_thread::yield();
        zrv::shell::quit_requested.store(1);
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_graphics_task(rdram), kUcodeFinished);
    testing::internal::GetCapturedStdout();
    quitter.join();
    zrv::shell::quit_requested.store(0);
    EXPECT_GT(yields, 0);
    zrv::rsp::set_rsp_waits({});
}

namespace {

class TriangleSetup : public testing::Test {
protected:
    void SetUp() override {
        recomp::rsp_constants_init();
        rsp_state = RspState{};
        for (int i = 0; i < 8; i++) {
            rsp_state.v[31][i] = kV31[i];
            rsp_state.v[30][i] = kV31[6];
        }
        dmem_set_u16(0xC1E, 0xCE00);
    }
    std::vector<uint32_t> setup(const Vtx& a, const Vtx& b, const Vtx& c) {
        const Vtx v[3] = {a, b, c};
        for (uint32_t i = 0; i < 3; i++) {
            const uint32_t at = 0xE40 + 16 * i;
            dmem_set_u16(at, static_cast<uint16_t>(v[i].x));
            dmem_set_u16(at + 2, static_cast<uint16_t>(v[i].y));
            dmem_set_u32(at + 4, (uint32_t{v[i].r} << 24) | (uint32_t{v[i].g} << 16) | (uint32_t{v[i].b} << 8) | v[i].a);
            dmem_set_u16(at + 8, static_cast<uint16_t>(v[i].s));
            dmem_set_u16(at + 10, static_cast<uint16_t>(v[i].t));
            dmem_set_u32(at + 12, static_cast<uint32_t>(v[i].w));
        }
        rsp_state.r[23] = 0;
        setup_triangle(nullptr, 0xE40, 0xE50, 0xE60);
        EXPECT_EQ(rsp_state.r[23], 160u);
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < kTriangleWords; i++) words.push_back(dmem_u32(0xC20 + 4 * i));
        return words;
    }
};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

TEST_F(TriangleSetup, EdgesAreExactInYAndWithinOneLsbInX) {
    struct Case {
        Vtx a, b, c;
    };
    const Case cases[] = {
        {{0, 1}, {20, 33}, {-12, 41}},     {{100, 5}, {60, 22}, {130, 70}}, {{7, 10}, {7, 30}, {27, 50}},
        {{-40, 3}, {-10, 3}, {-30, 47}},   {{12, 90}, {30, 14}, {0, 62}},   {{400, 402}, {433, 430}, {390, 461}},
    };
    for (const auto& tc : cases) {
        const auto w = setup(tc.a, tc.b, tc.c);
        // Ties: the second of the first two wins over the first, the third over both.
        const Vtx& low = tc.a.y < tc.b.y ? tc.a : tc.b;
        const Vtx& high = tc.a.y < tc.b.y ? tc.b : tc.a;
        const Vtx& h = low.y < tc.c.y ? low : tc.c;
        const Vtx& rest = low.y < tc.c.y ? tc.c : low;
        const bool high_is_middle = high.y < std::max(low.y, tc.c.y);
        const Vtx& m = high_is_middle ? high : rest;
        const Vtx& l = high_is_middle ? rest : high;
        SCOPED_TRACE(testing::Message() << h.x << "," << h.y << " " << m.x << "," << m.y << " " << l.x << "," << l.y);
        EXPECT_EQ(w[0] >> 24, 0xCEu);
        EXPECT_EQ(y_fields(w), (std::array<int, 3>{l.y, m.y, h.y}));
        const auto slope = [](const Vtx& p, const Vtx& q) {
            return q.y == p.y ? 0.0 : 65536.0 * (q.x - p.x) / (q.y - p.y);
        };
        const double dxl = slope(m, l), dxh = slope(h, l), dxm = slope(h, m);
        const double frac = (h.y & 3) / 4.0;
        // Edges without height have saturated slopes (see below); the others are checked here.
        if (l.y != m.y) {
            EXPECT_NEAR(s32(w[2]), m.x * 16384.0, 1) << "XL";
            EXPECT_NEAR(s32(w[3]), dxl, 1) << "DxLDy";
        }
        EXPECT_NEAR(s32(w[4]), h.x * 16384.0 - dxh * frac, 1) << "XH";
        EXPECT_NEAR(s32(w[5]), dxh, 1) << "DxHDy";
        if (m.y != h.y) {
            EXPECT_NEAR(s32(w[6]), h.x * 16384.0 - dxm * frac, 1) << "XM";
            EXPECT_NEAR(s32(w[7]), dxm, 1) << "DxMDy";
        }
        const int64_t d = int64_t{m.y - h.y} * (l.x - h.x) - int64_t{l.y - h.y} * (m.x - h.x);
        EXPECT_EQ((w[0] >> 23) & 1, d < 0 ? 1u : 0u) << "left-major follows the sign of D";
    }
}

TEST_F(TriangleSetup, HeaderBitSevenMakesEveryTriangleLeftMajor) {
    // Middle vertex right of the major edge: D < 0, left-major; left of it: right-major.
    const Vtx a{0, 0}, b{40, 20}, c{0, 40};
    EXPECT_EQ((setup(a, b, c)[0] >> 16) & 0xFF, 0x80u);
    EXPECT_EQ((setup(a, c, b)[0] >> 16) & 0xFF, 0x80u);
    const Vtx d{0, 0}, e{-40, 20}, f{0, 40};
    EXPECT_EQ((setup(d, e, f)[0] >> 16) & 0xFF, 0x00u);
    dmem_set_u16(0xC1E, 0xCE85);
    EXPECT_EQ(setup(a, b, c)[0] >> 16, 0xCE85u);
    EXPECT_EQ(setup(d, e, f)[0] >> 16, 0xCE85u);
}

TEST_F(TriangleSetup, EqualYGivesSaturatedSlopes) {
    const auto w = setup({0, 40}, {100, 40}, {50, 40});
    EXPECT_EQ(y_fields(w), (std::array<int, 3>{40, 40, 40}));
    // Top (50, 40), middle (100, 40), bottom (0, 40): every edge has dx != 0.
    EXPECT_EQ(w[3], 0x80000000u) << "DxLDy";
    EXPECT_EQ(w[5], 0x80000000u) << "DxHDy";
    EXPECT_EQ(w[7], 0x7FFFFFFFu) << "DxMDy";
}

TEST_F(TriangleSetup, ShadeOfAFlatTriangleAndAGradient) {
    const auto flat = setup({0, 0}, {80, 40}, {0, 80});
    EXPECT_EQ(flat[8], (200u << 16) | 100u) << "R and G at the top vertex";
    EXPECT_EQ(flat[9], (50u << 16) | 255u);
    for (int k = 10; k < 24; k++) {
        if (k == 8 || k == 9) continue;
        EXPECT_EQ(flat[k], 0u) << k;
    }
    // Red rises by 2 per pixel along x and falls by 1 per line: 80 quarter pixels apart.
    Vtx a{0, 0}, b{80, 0}, c{0, 80};
    a.r = 100;
    b.r = 140;
    c.r = 80;
    const auto w = setup(a, b, c);
    const auto value = [&](int int_word, int frac_word) {
        return static_cast<int16_t>(w[int_word] >> 16) + (w[frac_word] >> 16) / 65536.0;
    };
    // Top vertex (80, 0) by the tie rule; the major edge runs to (0, 80), one pixel left per line.
    EXPECT_NEAR(value(8, 12), 140, 0.01);
    EXPECT_NEAR(value(10, 14), 2.0, 0.01) << "DrDx";
    EXPECT_NEAR(value(18, 22), -1.0, 0.01) << "DrDy";
    EXPECT_NEAR(value(16, 20), -3.0, 0.01) << "DrDe = DrDy + DrDx x DxHDy";
}

namespace {

// The texture coefficients of a triangle from the formulas: W_i = p_i / (largest p); per vertex S x W,
// T x W and W x v31[1]; the plane through the three vertices (x in pixels, y in lines) gives the
// gradients along x and y, the major edge's slope the one along it, and the start value is the top
// vertex's minus DaDe times the fraction of its line.
struct TextureCoefficients {
    double start[3], dadx[3], dade[3], dady[3];  // S, T, W
};

TextureCoefficients texture_coefficients(const Vtx& h, const Vtx& m, const Vtx& l) {
    const Vtx* v[3] = {&h, &m, &l};
    const int32_t p_max = std::max({h.w, m.w, l.w});
    double attr[3][3];
    for (int i = 0; i < 3; i++) {
        const double w = static_cast<double>(v[i]->w) / p_max;
        attr[i][0] = v[i]->s * w;
        attr[i][1] = v[i]->t * w;
        attr[i][2] = w * kV31[1];
    }
    const double dxm = (m.x - h.x) / 4.0, dym = (m.y - h.y) / 4.0;
    const double dxl = (l.x - h.x) / 4.0, dyl = (l.y - h.y) / 4.0;
    const double det = dxm * dyl - dxl * dym;
    const double major_slope = static_cast<double>(l.x - h.x) / (l.y - h.y);
    const double fraction = (h.y & 3) / 4.0;
    TextureCoefficients c{};
    for (int a = 0; a < 3; a++) {
        const double dam = attr[1][a] - attr[0][a], dal = attr[2][a] - attr[0][a];
        c.dadx[a] = (dam * dyl - dal * dym) / det;
        c.dady[a] = (dal * dxm - dam * dxl) / det;
        c.dade[a] = c.dady[a] + c.dadx[a] * major_slope;
        c.start[a] = attr[0][a] - c.dade[a] * fraction;
    }
    return c;
}

}  // namespace

TEST_F(TriangleSetup, TextureCoefficientsFollowThePerspectiveNormalisedPlane) {
    struct Case {
        Vtx h, m, l;  // already top, middle, bottom
    };
    auto vtx = [](int16_t x, int16_t y, int16_t s, int16_t t, int32_t w) {
        Vtx v{x, y};
        v.s = s;
        v.t = t;
        v.w = w;
        return v;
    };
    const Case cases[] = {
        // Flat W: the coordinates as they are.
        {vtx(0, 0, 0, 0, 0x10000), vtx(160, 80, 512, 0, 0x10000), vtx(40, 160, 128, 640, 0x10000)},
        // A receding triangle: the far vertices' W are a half and a quarter of the near one's.
        {vtx(100, 6, 0, 0, 0x8000), vtx(300, 90, 1024, 64, 0x20000), vtx(20, 201, -256, 900, 0x4000)},
        // The largest value in the middle of the list, negative coordinates.
        {vtx(-60, 41, -300, 50, 0x30000), vtx(90, 130, 200, -400, 0x60000), vtx(-10, 260, 700, 320, 0x18000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h.x << "," << c.h.y << " " << c.m.x << "," << c.m.y << " " << c.l.x
                                        << "," << c.l.y);
        const auto w = setup(c.h, c.m, c.l);
        ASSERT_EQ(y_fields(w), (std::array<int, 3>{c.l.y, c.m.y, c.h.y})) << "the cases are given sorted";
        const TextureCoefficients want = texture_coefficients(c.h, c.m, c.l);
        // Lanes S, T, W of a row pair: the integer halves in one row, the fractions in the other.
        const auto value = [&](int int_row, int frac_row, int lane) {
            const uint32_t wi = w[24 + 2 * int_row + lane / 2], wf = w[24 + 2 * frac_row + lane / 2];
            const int shift = lane % 2 == 0 ? 16 : 0;
            return static_cast<int16_t>(wi >> shift) + ((wf >> shift) & 0xFFFF) / 65536.0;
        };
        const char* names[3] = {"S", "T", "W"};
        for (int a = 0; a < 3; a++) {
            SCOPED_TRACE(names[a]);
            const double tolerance_start = 0.02 + 2e-3 * std::fabs(want.start[a]);
            EXPECT_NEAR(value(0, 2, a), want.start[a], tolerance_start) << "start";
            EXPECT_NEAR(value(1, 3, a), want.dadx[a], 0.01 + 2e-3 * std::fabs(want.dadx[a])) << "DaDx";
            EXPECT_NEAR(value(4, 6, a), want.dade[a], 0.01 + 2e-3 * std::fabs(want.dade[a])) << "DaDe";
            EXPECT_NEAR(value(5, 7, a), want.dady[a], 0.01 + 2e-3 * std::fabs(want.dady[a])) << "DaDy";
        }
        EXPECT_EQ(w[25] & 0xFFFF, 0u) << "the fourth lane is reserved";
        EXPECT_EQ(w[29] & 0xFFFF, 0u);
    }
}
