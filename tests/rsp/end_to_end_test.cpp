// A primitive chain through the microcode and the RDP kit: an axis-aligned quad with a flat shade
// colour lands in a 16-bit colour image exactly where the reference edge walk puts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/game_memory.h"
#include "kit/rdp/rdp.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/rdp/rdp_commands.h"
#include "tests/rdp/rdp_reference.h"
#include "tests/rsp/ucode_fixture.h"

using namespace zrv::rsp;
using namespace zrv::test;

namespace {

// Without segment bits, as the colour image command takes it; reads through the memory helpers add
// 0x80000000.
constexpr uint32_t kImage = 0x00200000u;
constexpr uint32_t kWidth = 32;
constexpr uint32_t kStateBlock = 0x80160000u;

// In a block, an RDP command's first byte carries the two top bits.
void write_rdp(uint8_t* rdram, uint32_t& at, const rdp_test::Command& c) {
    // Opcode 0x3F is stored as 0xFF, for example. Only two words are written, and `at` moves on so
    // that calls can follow each other.
    recomp::store_u32(rdram, at, c[0] | 0xC0000000u);
    recomp::store_u32(rdram, at + 4, c[1]);
    at += 8;
}

// Sign-extends the low 14 bits and drops whatever lies above, so callers may pass a word with
// other fields in it: 0x3FFF gives -1.
int32_t s14(uint32_t v) { return static_cast<int32_t>(v << 18) >> 18; }

// Reads the eight edge words of a triangle command for the reference walk; shade words after them
// are ignored.
rdp_test::Tri decode_edges(const std::vector<uint32_t>& w) {
    rdp_test::Tri t;
    t.left_major = (w[0] >> 23) & 1;
    t.yl = s14(w[0]);
    t.ym = s14(w[1] >> 16);
    t.yh = s14(w[1]);
    t.xl = static_cast<int32_t>(w[2]);
    t.dxldy = static_cast<int32_t>(w[3]);
    t.xh = static_cast<int32_t>(w[4]);
    t.dxhdy = static_cast<int32_t>(w[5]);
    t.xm = static_cast<int32_t>(w[6]);
    t.dxmdy = static_cast<int32_t>(w[7]);
    return t;
}

}  // namespace

// Checks the drawn pixels against the reference walk of the triangles the microcode emitted, and
// that walk against the plain rectangle, so wrong edges cannot pass by agreeing with themselves.
TEST(MicrocodeToRdp, FlatQuadFillsItsRectangleWithoutAGapOnTheDiagonal) {
    GameMemory mem;
    uint8_t* rdram = mem.rdram();
    UcodeImage image;
    const int16_t v31[8] = {1, 0x7FFF, 2, 0x200, 0x100, 0x4000, 0x4000, -1};
    for (uint32_t lane = 0; lane < 8; lane++) image.set_u16(0x930 + 2 * lane, static_cast<uint16_t>(v31[lane]));
    // The top byte becomes the first byte of the triangle commands; bit 7 is clear, so the setup
    // decides which side is major.
    image.set_u16(0xC1E, 0xCE00);
    image.write(rdram);
    write_task(rdram);
    write_commands(rdram, kTransformListAddr, {{0x1A000000u, 0}});

    // The state block: colour image, scissor, one-cycle modes through the mask, shade-only combiner.
    uint32_t at = kStateBlock;
    write_rdp(rdram, at, rdp_test::set_color_image(rdp_test::kSize16, kWidth, kImage));
    write_rdp(rdram, at, rdp_test::set_scissor(0, 0, kWidth << 2, kWidth << 2));
    write_commands(rdram, at, {{0xDDFFFFFFu, 0xFFFFFFFFu}});
    // write_commands does not move `at`, unlike write_rdp.
    at += 8;
    write_rdp(rdram, at, rdp_test::set_other_modes(rdp_test::Modes{}));
    write_rdp(rdram, at, rdp_test::set_combine(rdp_test::kShadeCycle, rdp_test::kShadeCycle));
    write_commands(rdram, at, {{0xDF000000u, 0}});

    // The quad as a strip: (8, 8), (24, 8), (8, 24), (24, 24) in pixels; the diagonal is 2-3.
    const int16_t xy[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
    // The block's header: a zero link ends the chain, then come three state slots, of which only
    // the first is used. Vertex records follow at 16 bytes.
    recomp::store_u32(rdram, kBlockAddr, 0);
    recomp::store_u32(rdram, kBlockAddr + 4, kStateBlock);
    recomp::store_u32(rdram, kBlockAddr + 8, 0);
    recomp::store_u32(rdram, kBlockAddr + 12, 0);
    for (uint32_t v = 0; v < 4; v++) {
        const uint32_t rec = kBlockAddr + 16 + 16 * v;
        // Positions are in quarter pixels: (24, 8) is stored as 0x00600020.
        recomp::store_u32(rdram, rec, (static_cast<uint32_t>(xy[v][0] * 4) << 16) | static_cast<uint32_t>(xy[v][1] * 4));
        recomp::store_u32(rdram, rec + 4, 0xC86432FFu);
        recomp::store_u32(rdram, rec + 8, 0);
        recomp::store_u32(rdram, rec + 12, 0x10000);
    }
    // The block address has its low four bits free for the primitive type; 4 is a quad. The second
    // command ends the list.
    write_commands(rdram, kMainListAddr, {{0x10000000u | (kBlockAddr & 0xFFFFF0u) | 4, 0}, {0x02000000u, 0}});

    std::vector<std::vector<uint32_t>> records;
    {
        FakeRdpBackEnd back_end;
        sp_status = kSpStatusHalt;
        // Set before the run because the task waits for SIG0 at the end of its list, and nothing
        // else here would raise it.
        sp_status_set_sig0();
        ASSERT_EQ(run_graphics_task(rdram), kUcodeFinished);
        sp_status = kSpStatusHalt;
        for (const auto& list : back_end.take_lists()) {
            for (const auto& r : split_records(list)) records.push_back(r);
        }
    }
    // An ASSERT, since the triangles are taken below as records 4 and 5.
    ASSERT_EQ(records.size(), 6u) << "four state commands and two triangles";

    rdp::CommandProcessor cp(rdram, 0, 8u << 20, 1u << 20, 0, 1);
    for (const auto& r : records) cp.enqueue_command(static_cast<unsigned>(r.size()), r.data());
    // The pixels are read straight from RDRAM, so drawing must have finished first.
    cp.wait_for_timeline(cp.signal_timeline());

    std::vector<bool> expected(kWidth * kWidth, false);
    for (size_t k = 4; k < 6; k++) {
        const auto lit = rdp_test::reference_coverage(decode_edges(records[k]), 0, 0, kWidth << 2, kWidth << 2,
                                                      static_cast<int>(kWidth));
        // The union of both triangles: a pixel counts once, whichever side of the diagonal covers
        // it.
        for (size_t i = 0; i < lit.size(); i++) expected[i] = expected[i] || lit[i];
    }
    // Each channel loses its low three bits: 200, 100 and 50 become 25, 12 and 6.
    const uint16_t colour = (25 << 11) | (12 << 6) | (6 << 1) | 1;  // (200, 100, 50) in 5:5:5
    int drawn = 0;
    for (uint32_t y = 0; y < kWidth; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
            EXPECT_EQ(expected[y * kWidth + x], inside) << "reference at " << x << "," << y;
            // Two bytes per pixel: (8, 8) is at offset 2 x (8 x 32 + 8) = 0x210.
            const uint16_t p = recomp::load_u16(rdram, 0x80000000u + kImage + 2 * (y * kWidth + x));
            if (expected[y * kWidth + x]) {
                drawn++;
                // The lowest bit is left out, so only the 5:5:5 colour is compared.
                EXPECT_EQ(p & 0xFFFE, colour & 0xFFFE) << x << "," << y;
            } else {
                // Relies on the image memory being zero before the drawing.
                EXPECT_EQ(p, 0) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(drawn, 16 * 16);
}
