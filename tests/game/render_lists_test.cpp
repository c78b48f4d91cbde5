// The display-list writers on plain game memory: chains of primitive blocks, the state blocks of the
// screen fills, transform batches, the viewport and the reflection mapping, and the signal warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/kernel/frame_allocators.h"
#include "game/kernel/game_state.h"
#include "game/kernel/video_mode_words.h"
#include "game/render/display_list_words.h"
#include "game/render/ordering_chains.h"
#include "game/render/renderer_services.h"
#include "game/render/rsp_signals.h"
#include "game/render/screen_fills.h"
#include "game/render/transform_queue.h"
#include "tests/game/kernel_memory.h"
#include "tests/kit/child_process.h"

using namespace zrv::game;
namespace dlw = zrv::game::display_list_words;
namespace vmw = zrv::game::video_mode_words;
using recomp::load_s16;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// Checks the commands and blocks that the game's display-list writers leave in emulated memory,
// word by word. A test starts from a fixture that opens two lists, runs game functions through its
// call method, then reads back what lies between a list's start and its head. In both buffers
// commands grow upward from the start, while state blocks and results are taken downward from the
// end. Heads, tops and the current video mode live in game memory, so one call sees what earlier
// calls left. The signal test does the same in a child process, because it also examines printed
// text.
constexpr uint32_t kMainList = 0x80200000u;
constexpr uint32_t kMainWords = 0x1000;
// End of the main list's buffer, 0x80200000 + 0x1000 * 8 = 0x80208000. Blocks are cut downward
// from here, so the first 16-byte block starts at 0x80207FF0.
constexpr uint32_t kBlockTop = kMainList + kMainWords * 8;
constexpr uint32_t kTransformList = 0x80300000u;
constexpr uint32_t kTransformWords = 0x1000;
// The transform list shares its buffer with the frame pool in the same way: commands from the
// bottom, vertex results and viewports from this top downward.
constexpr uint32_t kPoolTop = kTransformList + kTransformWords * 8;
constexpr uint32_t kMode = vmw::record_address(1);
constexpr uint32_t kScreenFlashLevel = 0x8007E0ACu;

// One eight-byte command as its two words, in memory order. The defaulted comparison lets whole
// vectors of commands be compared in a single expectation.
struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};
// Lets a failed comparison print commands in hex, where the command byte and the packed fields can
// be recognised.
std::ostream& operator<<(std::ostream& os, const Cmd& c) {
    return os << std::hex << "{0x" << c.w0 << ", 0x" << c.w1 << "}";
}

// Both lists opened in their buffers, with a 320 x 240 video mode.
struct Lists : zrv::test::KernelMemory {
    // Each buffer needs its start, its size, its head and its downward top. Head equal to start
    // means an empty list, and top equal to the buffer's end means nothing has been taken.
    Lists() {
        uint8_t* m = rdram();
        store_u32(m, dlw::kMainListStarts, kMainList);
        store_u32(m, dlw::kMainListSize, kMainWords);
        store_u32(m, dlw::kMainListHead, kMainList);
        store_u32(m, frame_pool::kDlBlockTop, kBlockTop);
        store_u32(m, dlw::kTransformListBuffer, kTransformList);
        store_u32(m, dlw::kTransformListCapacity, kTransformWords);
        store_u32(m, dlw::kTransformListHead, kTransformList);
        store_u32(m, frame_pool::kFramePoolTop, kPoolTop);
        set_mode(320, 240, 320);
    }
    // Rewrites the one mode record in use and makes it current. The row width is separate from the
    // visible width, so a test can change how long a framebuffer row is without changing the
    // screen size.
    void set_mode(uint32_t width, uint32_t height, uint32_t row_width) {
        store_u32(rdram(), kMode + vmw::kWidth, width);
        store_u32(rdram(), kMode + vmw::kHeight, height);
        store_u32(rdram(), kMode + vmw::kLineWidth, row_width);
        store_u32(rdram(), vmw::kVideoModeCurrent, kMode);
    }
    // Reads the half-open range from..to in steps of eight bytes. A head names the next free
    // command, so passing it as the end gives exactly what was written, and nothing when it equals
    // the start.
    std::vector<Cmd> words(uint32_t from, uint32_t to) {
        std::vector<Cmd> out;
        for (uint32_t a = from; a < to; a += 8) out.push_back({load_u32(rdram(), a), load_u32(rdram(), a + 4)});
        return out;
    }
    std::vector<Cmd> main_list() { return words(kMainList, load_u32(rdram(), dlw::kMainListHead)); }
    std::vector<Cmd> transform_list() { return words(kTransformList, load_u32(rdram(), dlw::kTransformListHead)); }
    // Counts in eight-byte units how far the block top has moved down. It is a running total since
    // the fixture was built, so later checks subtract an earlier value.
    uint32_t block_words_taken() { return (kBlockTop - load_u32(rdram(), frame_pool::kDlBlockTop)) / 8; }
    // The state block that a main-list command runs, up to its end word.
    std::vector<Cmd> last_block() { return block_of(main_list().back()); }
    // Follows a run command to its block. The command carries the address without its top byte, so
    // 0x80000000 is put back before reading. The check is an EXPECT because an ASSERT can't be
    // used in a function that returns a value.
    std::vector<Cmd> block_of(const Cmd& run) {
        EXPECT_EQ(run.w0, 0x0E000000u);
        std::vector<Cmd> out;
        for (uint32_t a = 0x80000000u | run.w1;; a += 8) {
            out.push_back({load_u32(rdram(), a), load_u32(rdram(), a + 4)});
            // The end word is kept in the result, so block sizes in the tests include it. The size
            // limit stops the walk when a block has no end word.
            if (out.back().w0 == 0xDF000000u || out.size() > 1000) break;
        }
        return out;
    }
};

}  // namespace

// A bucket is a chain of links. A link is 0x10000000 plus the 24-bit address of the next block,
// with that block's type added in the low bits, and the tail cell holds the address of the last
// link so that an append needs no walk.
TEST(OrderingChains, TagsAppendsAndFrontInsertsFollowTheCells) {
    Lists k;
    uint8_t* m = k.rdram();
    // A two-bucket table: head cells inline in the main list, tail cells naming them.
    constexpr uint32_t kHeads = 0x80210000u, kTails = 0x80220000u;
    for (uint32_t n = 0; n < 2; n++) {
        store_u32(m, kHeads + 4 * n, 0x10000000u);
        store_u32(m, kTails + 4 * n, kHeads + 4 * n);
    }
    // The functions find the table through these two pointers, so the test can lay out its own
    // small table anywhere in memory.
    store_u32(m, dlw::kOtableDlSlot, kHeads);
    store_u32(m, dlw::kOtableBuckets, kTails);

    // The append goes through the tail cell. The head link becomes 0x10000000 + 0x123450 + 2 =
    // 0x10123452, the block's own first word is reset to an empty link, and the tail cell moves on
    // to the block.
    k.call(ot_append_bucket, {0, 0x80123450u, 2});
    EXPECT_EQ(load_u32(m, kHeads), 0x10123452u);
    EXPECT_EQ(load_u32(m, 0x80123450u), 0x10000000u);
    EXPECT_EQ(load_u32(m, kTails), 0x80123450u);
    // This time the tail cell names the first block, so the link is written there and the head
    // cell stays as it was.
    k.call(ot_append_bucket, {0, 0x80123500u, 4});
    EXPECT_EQ(load_u32(m, 0x80123450u), 0x10123504u) << "the old tail links to the new block";

    // On an empty bucket the tail cell still names the head cell, so an append replaces the insert.
    k.call(ot_insert_front_bucket, {1, 0x80124000u, 2});
    EXPECT_EQ(load_u32(m, kHeads + 4), 0x10124002u);
    EXPECT_EQ(load_u32(m, 0x80124000u), 0x10000000u);
    EXPECT_EQ(load_u32(m, kTails + 4), kHeads + 4);
    k.call(ot_append_bucket, {1, 0x80124100u, 4});
    EXPECT_EQ(load_u32(m, kHeads + 4), 0x10124104u);

    // State-change blocks come from the block area, type 0, with their three words.
    k.call(ot_insert_state_bucket, {0, 0x8007EE50u, 0, 0x80100000u});
    const uint32_t block = load_u32(m, frame_pool::kDlBlockTop);
    EXPECT_EQ(block, kBlockTop - 16);
    EXPECT_EQ(load_u32(m, kHeads), 0x10000000u + (block - 0x80000000u));
    EXPECT_EQ(k.words(block, block + 16), (std::vector<Cmd>{{0x10123452u, 0x8007EE50u}, {0, 0x80100000u}}));
    // The second block lies 16 bytes below the first. The front insert left the tail cell alone,
    // so the append still links from 0x80123500, the last block appended before.
    k.call(ot_append_state_bucket, {0, 1, 2, 3});
    EXPECT_EQ(load_u32(m, 0x80123500u), 0x10000000u + (block - 16 - 0x80000000u));
    EXPECT_EQ(load_u32(m, kTails), block - 16);
}

TEST(StateBlocks, FillsScissorAndBorderWriteTheirWords) {
    Lists k;
    // Position and size become corners in quarter pixels, with the last pixel included: 10 + 30 -
    // 1 = 39 and 20 + 40 - 1 = 59. The second pair of E7 and E3 commands puts back the mode that
    // the first pair changed.
    k.call(fill_screen_rect, {10, 20, 30, 40, 255, 255, 255});
    EXPECT_EQ(k.last_block(), (std::vector<Cmd>{{0xE7000000, 0},
                                                {0xE3000A01, 0x00300000},
                                                {0xF7000000, 0xFFFFFFFF},
                                                {0xF6000000 | 39 << 14 | 59 << 2, 10 << 14 | 20 << 2},
                                                {0xE7000000, 0},
                                                {0xE3000A01, 0},
                                                {0xDF000000, 0}}));
    EXPECT_EQ(k.block_words_taken(), 8u);

    // Here the far corner is position plus size, without the minus one. Left is 10 * 4 = 0x28 and
    // bottom is (20 + 30) * 4 = 0xC8; with the width held at 0, the right side equals the left.
    k.call(set_scissor, {10, 20, static_cast<uint32_t>(-5), 30});
    EXPECT_EQ(k.last_block()[1], (Cmd{0xED028050, 0x000280C8})) << "a negative width is 0";
    EXPECT_EQ(0x80000000u | k.main_list().back().w1, load_u32(k.rdram(), dlw::kScissorBlock));
    EXPECT_EQ(k.call(get_scissor_block), load_u32(k.rdram(), dlw::kScissorBlock));

    // A view covering the screen draws no line but takes ten words.
    uint32_t before = k.block_words_taken();
    // The space is taken before it matters how many edges are visible: ten words go, though only
    // five are filled up to the end word.
    k.call(draw_view_border, {0, 0, 320, 240});
    EXPECT_EQ(k.block_words_taken() - before, 10u);
    EXPECT_EQ(k.last_block().size(), 5u);
    // The lower view of a split screen: only its top edge is inside the screen.
    k.call(draw_view_border, {0, 120, 320, 120});
    const std::vector<Cmd> border = k.last_block();
    ASSERT_EQ(border.size(), 6u);
    EXPECT_EQ(border[4], (Cmd{0xF6000000 | 320 << 14 | 121 << 2, 0 << 14 | 120 << 2}));

    // Block addresses travel as 24 bits.
    k.call(apply_scissor_block, {0x803FFFF0u});
    EXPECT_EQ(k.main_list().back(), (Cmd{0x0E000000, 0x3FFFF0}));
    EXPECT_EQ(load_u32(k.rdram(), dlw::kScissorBlock), 0x803FFFF0u);
}

TEST(StateBlocks, FrameEchoDrawsBandsOfTheReadyFrameOnlyWhenRowsFitALoad) {
    Lists k;
    uint8_t* m = k.rdram();
    store_u32(m, kScreenFlashLevel, 0x180);
    store_u32(m, kGameStateFn, kRaceLoopState);
    store_u32(m, vmw::kVideoModePending, kMode);
    store_u32(m, vmw::kFramebufferReady, 0x80100000u);

    // The four run commands are the scissor, a fixed block, the echo itself and another fixed
    // block. The two fixed ones lie in game memory and take nothing from the block area.
    k.call(draw_frame_echo);
    const std::vector<Cmd> list = k.main_list();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], (Cmd{0x0E000000, 0x7EDC8}));
    EXPECT_EQ(list[3], (Cmd{0x0E000000, 0x7EE38}));
    EXPECT_EQ(k.block_words_taken(), 4u + 290u) << "the scissor's, then 7 x 40 + 10";
    const std::vector<Cmd> echo = k.block_of(list[2]);
    // Two set-up commands, 40 bands of seven commands and the end word make 283. The 240 lines
    // give 40 bands because six rows of 320 texels go into one load.
    ASSERT_EQ(echo.size(), 283u);
    EXPECT_EQ(echo[0], (Cmd{0xF5100000 | 320 << 7, 0x000280A0}));
    EXPECT_EQ(echo[1], (Cmd{0xFA001700, 0x80}));
    // Band 1: six lines from the second 1,920 texels.
    const Cmd* band = &echo[2 + 7];
    EXPECT_EQ(band[0], (Cmd{0xFD100000, 0x80100000u + 2 * 1920}));
    EXPECT_EQ(band[3], (Cmd{0xF3000000, 0x07000000 | 1919 << 12 | 26}));
    EXPECT_EQ(band[4], (Cmd{0xE4000000 | 320 << 14 | 48, 24}));
    EXPECT_EQ(echo[2 + 7 * 39 + 4], (Cmd{0xE4000000 | 320 << 14 | 960, 936})) << "the last band ends at the bottom";

    // Rows wider than one load, or of no width, leave no texels per band: nothing is drawn.
    for (uint32_t row_width : {4096u, 0u}) {
        k.set_mode(320, 240, row_width);
        const uint32_t head = load_u32(m, dlw::kMainListHead);
        k.call(draw_frame_echo);
        EXPECT_EQ(load_u32(m, dlw::kMainListHead), head) << row_width;
    }
    // Outside the race loop nothing is drawn either.
    k.set_mode(320, 240, 320);
    // The usable row width was put back first, so the game state alone accounts for the unchanged
    // list.
    store_u32(m, kGameStateFn, 0x80001234u);
    const uint32_t head = load_u32(m, dlw::kMainListHead);
    k.call(draw_frame_echo);
    EXPECT_EQ(load_u32(m, dlw::kMainListHead), head);
}

TEST(TransformBatches, VerticesAndNormalsGoInBatchesOfTheMicrocodesAreas) {
    constexpr uint32_t kInstance = 0x80110000u, kMeshWord = 0x80110010u, kMesh = 0x80110020u;
    constexpr uint32_t kVertices = 0x80120000u, kNormals = 0x80130000u;
    // A case uses vertices or normals or neither, never both, so one result address is enough to
    // patch its expected commands.
    struct Case {
        uint32_t vertices, normals;
        std::vector<Cmd> expected;  // with D standing for the result buffer
    };
    const uint32_t D = 0xD0;  // placeholder low bits for the result address, patched below
    // Lengths are stored minus one. A full batch of 104 vertices reads 104 * 6 = 624 bytes (0x26F)
    // and writes 104 * 16 = 1664 (0x67F); 128 normals read 384 and write 512. The 105th vertex or
    // 129th normal starts a second batch, whose short transfers are rounded up to eight bytes
    // (length field 7).
    const Case cases[] = {
        {104, 0, {{0x0426F440, kVertices & 0xFFFFFF}, {0x0C0008B0, 0x67440030}, {0x04E7F030, D}}},
        {105,
         0,
         {{0x0426F440, kVertices & 0xFFFFFF},
          {0x0C0008B0, 0x67440030},
          {0x04E7F030, D},
          {0x04007440, (kVertices + 624) & 0xFFFFFF},
          {0x0C0008B0, 0x00440030},
          {0x0480F030, D + 1664}}},
        {0,
         129,
         {{0x0417F030, kNormals & 0xFFFFFF},
          {0x14020030, 0x7F230430},
          {0x049FF430, D},
          {0x04007030, (kNormals + 384) & 0xFFFFFF},
          {0x14020030, 0x00230430},
          {0x04807430, D + 512}}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        Lists k;
        uint8_t* m = k.rdram();
        // The instance reaches its mesh through an extra word, so both steps have to be in place.
        // The two patterns after it are markers that show whether a result address was stored.
        store_u32(m, kInstance, kMeshWord);
        store_u32(m, kMeshWord, kMesh);
        store_u32(m, kInstance + 4, 0x11111111u);
        store_u32(m, kInstance + 8, 0x22222222u);
        store_u32(m, kMesh + mesh_record::kVertices, kVertices);
        store_u32(m, kMesh + mesh_record::kVertexCount, c.vertices);
        store_u32(m, kMesh + mesh_record::kNormals, kNormals);
        store_u32(m, kMesh + mesh_record::kNormalCount, c.normals);
        // Both functions run in every case. An exact match of the list therefore also shows that a
        // count of 0 adds no command.
        k.call(queue_vertex_transform, {kInstance});
        k.call(queue_reflection_transform, {kInstance});
        const uint32_t out = c.vertices != 0 ? load_u32(m, kInstance + 4) : load_u32(m, kInstance + 8);
        std::vector<Cmd> expected = c.expected;
        for (Cmd& cmd : expected) {
            // Only commands that write results have bit 0x00800000 set in the first word. Their
            // second word is an offset from D, which is moved to the real buffer; reads keep their
            // source addresses.
            if ((cmd.w0 & 0xFF800000u) == 0x04800000u) cmd.w1 = (out + (cmd.w1 - D)) & 0xFFFFFF;
        }
        EXPECT_EQ(k.transform_list(), expected) << c.vertices << " vertices, " << c.normals << " normals";
        if (c.vertices != 0) {
            EXPECT_EQ(out, kPoolTop - 16 * c.vertices);
        } else {
            EXPECT_EQ(load_u32(m, kInstance + 4), 0x11111111u) << "an empty mesh keeps instance + 4";
        }
        if (c.normals != 0) {
            // The count is rounded up to a multiple of eight before space is taken: 129 normals
            // become 136, or 544 bytes. That leaves room for the last batch's rounded-up write.
            EXPECT_EQ(out, kPoolTop - 4 * ((c.normals + 7) & ~7u));
        } else {
            EXPECT_EQ(load_u32(m, kInstance + 8), 0x22222222u);
        }
    }
}

TEST(TransformBatches, ViewportAndReflectionMapping) {
    Lists k;
    uint8_t* m = k.rdram();
    // Scale and offset are in quarter pixels, so half of 320 gives 160 * 4 = 640 and half of 240
    // gives 480. The vertical scale is negative because screen rows count downward.
    k.call(set_viewport, {0, 0, 320, 240});
    const uint32_t vp = load_u32(m, dlw::kCurrentViewport);
    EXPECT_EQ(vp, kPoolTop - 16);
    const int16_t expected[8] = {640, -480, 511, 85, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(load_s16(m, vp + 2 * i), expected[i]) << i;
    EXPECT_EQ(k.transform_list(), (std::vector<Cmd>{{0x0400F000, vp & 0xFFFFFF}}));
    EXPECT_EQ(load_u32(m, dlw::kViewportZScale), 511u);
    EXPECT_EQ(load_u32(m, dlw::kViewportZOffset), 511u);
    // A mirrored view: negative scale, offset still centred.
    k.call(set_viewport, {160, 0, static_cast<uint32_t>(-160), 120});
    const uint32_t mirrored = load_u32(m, dlw::kCurrentViewport);
    EXPECT_EQ(load_s16(m, mirrored), -320);
    EXPECT_EQ(load_s16(m, mirrored + 8), 4 * 160 + 320);

    constexpr uint32_t kInstance = 0x80110000u, kMeshWord = 0x80110010u, kMesh = 0x80110020u, kCoords = 0x80140000u;
    store_u32(m, kInstance, kMeshWord);
    store_u32(m, kMeshWord, kMesh);
    store_u32(m, kInstance + 8, kCoords);
    struct Pair {
        int16_t h0, h1, out0, out1;
    };
    // Both inputs first lose 0x200. The first result is just that difference, while the second
    // goes through a curve of straight pieces with growing slopes. A difference of 0x60 still uses
    // the first piece, 0x60 * 0x260 >> 8 = 0xE4, and 0x61 uses the next. Negative differences stay
    // on the first slope.
    const Pair pairs[] = {
        {0x200, 0x200, 0, 0},
        {0x300, 0x260, 0x100, 0xE4},
        {0x200, 0x261, 0, (0x61 * 0x2BE - 0x23A6) >> 8},
        {0x200, 0x2B5, 0, (0xB5 * 0x430 - 0x12950) >> 8},
        {0x200, 0x2EC, 0, (0xEC * 0xB85 - 0x7EB70) >> 8},
        {0x100, 0x100, -0x100, (-0x100 * 0x260) >> 8},
    };
    const uint32_t n = sizeof(pairs) / sizeof(pairs[0]);
    store_u32(m, kMesh + mesh_record::kNormalCount, n);
    for (uint32_t i = 0; i < n; i++) {
        recomp::store_s16(m, kCoords + 4 * i, pairs[i].h0);
        recomp::store_s16(m, kCoords + 4 * i + 2, pairs[i].h1);
    }
    // The pairs are converted in place, four bytes per normal, in the buffer named by instance +
    // 8, which is where the normal transform stores its result address.
    k.call(prepare_reflection_coords, {kInstance});
    for (uint32_t i = 0; i < n; i++) {
        EXPECT_EQ(load_s16(m, kCoords + 4 * i), pairs[i].out0) << i;
        EXPECT_EQ(load_s16(m, kCoords + 4 * i + 2), pairs[i].out1) << i;
    }
}

TEST(RspSignals, The512thOutstandingSignalWarnsAndEveryOneIsWritten) {
    auto r = zrv::test::run_in_child([] {
        Lists k;
        // The warning's text is read from game memory, so it must be planted at this address
        // before the warning can be recognised in the output.
        zrv::test::poke_string(k.rdram(), 0x8009AAB0u, "sinais demais");
        k.call(reset_rsp_signal_count);
        for (int i = 0; i < 511; i++) k.call(emit_rsp_signal);
        // The marker divides the output into before and after the 512th signal. The flush pushes
        // it out before the next call can print.
        std::printf("-- 511 --\n");
        std::fflush(stdout);
        k.call(emit_rsp_signal);
        EXPECT_EQ(load_u32(k.rdram(), dlw::kRspSignalsPending), 512u);
        const std::vector<Cmd> list = k.transform_list();
        EXPECT_EQ(list.size(), 512u);
        for (const Cmd& c : list) EXPECT_EQ(c, (Cmd{0x12000000, 0}));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const size_t marker = r.output.find("-- 511 --");
    ASSERT_NE(marker, std::string::npos) << r.output;
    // Equal first and last positions rule out a second warning, but they are also equal when there
    // is none. A missing text gives npos, which is greater than the marker as well, so the last
    // check is the one that requires it.
    EXPECT_EQ(r.output.find("sinais demais"), r.output.rfind("sinais demais")) << r.output;
    EXPECT_GT(r.output.find("sinais demais"), marker) << r.output;
    EXPECT_NE(r.output.find("sinais demais"), std::string::npos) << r.output;
}
