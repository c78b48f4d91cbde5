// The microcode's instruments: the command hook's counts and slow-down, the DMA log, the triangle
// dump and the end-of-run report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>


#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "n64os/src/log_clock.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_stats.h"
#include "recomp/rsp/rsp_switches.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"
#include "tests/rsp/ucode_fixture.h"
#include "tests/video/png_decode.h"
#include "video/rdp_work_queue.h"

using namespace zrv::rsp;
namespace fs = std::filesystem;

namespace {

// A counter that advances 300 ns per read and notes the stream-A count of opcode 0x06 at each read.
int64_t fake_now = 0;
// Grows by one entry per clock read, so its length shows how often a wait polled and its values
// show when the count went up.
std::vector<uint64_t> count_at_read;
// The count is noted first, then the time moves on, so a wait's own first read already returns a
// time 300 ns later than the last one.
int64_t fake_clock() {
    count_at_read.push_back(ucode_commands_a[0x06]);
    return fake_now += 300;
}

// Stands still at 12.5 seconds, which the log prefix prints as "12.50s", so whole log lines can be
// compared as text.
double fixed_log_clock() { return 12.5; }

// Keeps the process-wide switches as they were before the test and puts them back afterwards,
// along with both clock sources. It covers nothing else: a test that changes rsp_stats or the
// command tables must restore them itself.
class Diagnostics : public testing::Test {
protected:
    void SetUp() override { saved_ = rsp_switches; }
    void TearDown() override {
        rsp_switches = saved_;
        set_hook_clock(nullptr);
        n64os::set_log_clock_source(nullptr);
    }

private:
    RspSwitches saved_;
};

}  // namespace

TEST_F(Diagnostics, HookCountsPerStreamAndSpinsBeforeEachCommand) {
    // The tables are shared by the whole process and not cleared here, so the checks are made
    // relative to these starting values.
    const uint64_t a = ucode_commands_a[0x06], b = ucode_commands_b[0x06], b_other = ucode_commands_b[0x1A];
    rsp_switches.slow_ns = 0;
    // The opcode is the top byte of the command word: 0x06000010 counts under 0x06 and 0x1A000000
    // under 0x1A.
    ucode_command_hook(kFetchSiteA, 0x06000010u);
    ucode_command_hook(kFetchSiteB, 0x06000010u);
    ucode_command_hook(kFetchSiteB, 0x1A000000u);
    ucode_command_hook(0x1000, 0x06000010u);  // another site counts nothing
    EXPECT_EQ(ucode_commands_a[0x06], a + 1);
    EXPECT_EQ(ucode_commands_b[0x06], b + 1);
    EXPECT_EQ(ucode_commands_b[0x1A], b_other + 1);

    // Emptied only once the counting part is done, so the list holds the reads of the next two
    // commands alone.
    count_at_read.clear();
    set_hook_clock(fake_clock);
    rsp_switches.slow_ns = 1000;
    ucode_command_hook(kFetchSiteA, 0x06000010u);
    ucode_command_hook(kFetchSiteA, 0x06000010u);
    // Each wait reads the start, then spins until 1000 ns have passed: 300, 600, 900, 1200.
    const std::vector<uint64_t> want = {a + 1, a + 1, a + 1, a + 1, a + 1, a + 2, a + 2, a + 2, a + 2, a + 2};
    // Five reads per command. The first five still show a + 1, the count left by the part above,
    // so a command is counted only after its wait is over.
    EXPECT_EQ(count_at_read, want);
    EXPECT_EQ(ucode_commands_a[0x06], a + 3);
}

TEST_F(Diagnostics, DmaLogLevelsLineFormatAndRunCap) {
    zrv::test::GameMemory mem;
    n64os::set_log_clock_source(fixed_log_clock);
    // The task number is part of each line and depends on what ran earlier in the process, so it
    // is read rather than written into the expected text.
    const unsigned long long task = lle_task_count();
    // Runs the same three transfers at a given level and returns what they printed. The line count
    // goes back to zero each time, so no call uses up another's allowance.
    const auto logged = [&](int32_t level) {
        rsp_switches.dma_log = level;
        rsp_stats.dma_log_lines = 0;
        testing::internal::CaptureStdout();
        rsp_dma(mem.rdram(), 0, 0x430, 0x123456, 0x00A01017);
        rsp_dma(mem.rdram(), 1, 0xC27, 0x80200010u, 0x1FF);
        rsp_dma(mem.rdram(), 1, 0x1000, 0x200010, 0x7);  // instruction memory: dropped, not logged
        return testing::internal::GetCapturedStdout();
    };
    // The length word packs three fields: 0x00A01017 has 0x017 in its low 12 bits (a line of 0x17
    // + 1 = 0x18 bytes), 0x01 in the next 8 (1 + 1 = 2 lines) and 0x00A on top (the skip).
    const std::string read = "[dma   12.50s] tarefa #" + std::to_string(task) +
                             " R dmem=0x430 dram=0x123456 linha=0x18 x2 skip=0xA\n";
    // The DRAM address is logged without its segment bits, 0x80200010 as 0x200010, while the odd
    // DMEM address 0xC27 appears as given.
    const std::string write = "[dma   12.50s] tarefa #" + std::to_string(task) +
                              " W dmem=0xC27 dram=0x200010 linha=0x200 x1 skip=0x0\n";
    EXPECT_EQ(logged(0), "");
    // Level 1 logs only transfers from DMEM to DRAM; level 2 adds the other direction, in the
    // order they happen.
    EXPECT_EQ(logged(1), write);
    EXPECT_EQ(logged(2), read + write);
    EXPECT_EQ(rsp_stats.dma_log_lines.load(), 2u);

    // The 4,000 lines cover the whole run: the 4,001st qualifying transfer is not logged.
    rsp_switches.dma_log = 1;
    rsp_stats.dma_log_lines = 3999;
    testing::internal::CaptureStdout();
    rsp_dma(mem.rdram(), 1, 0xC27, 0x80200010u, 0x1FF);
    rsp_dma(mem.rdram(), 1, 0xC27, 0x80200010u, 0x1FF);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), write);
    EXPECT_EQ(rsp_stats.dma_log_lines.load(), 4000u);
    rsp_switches.dma_log = 0;
    // The fixture does not restore this counter; left at the cap it would silence the log for
    // later tests in the process.
    rsp_stats.dma_log_lines = 0;
}

namespace {

constexpr uint32_t kRdpAddr = 0x80200000u;
constexpr uint32_t kColorImage = 0x100000;

zrv::test::DecodedPng decode_png(const fs::path& path) { return zrv::test::decode_png(n64os::host::path_utf8(path)); }

// Turns a number into 16.16 fixed point. It goes through int32_t because converting a negative
// double straight to an unsigned type is undefined; -5.0 becomes 0xFFFB0000.
uint32_t fixed(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0)); }

// A fill triangle (32 bytes): quarter lines YH, YM, YL and the three edges (x at the edge's start
// and its change per line).
std::vector<uint32_t> triangle(int32_t yh, int32_t ym, int32_t yl, double xl, double dxl, double xh, double dxh,
                               double xm, double dxm) {
    // YL sits in the first word, YM and YH share the second, and the edges follow in the order
    // low, high, middle. triangle(8, 40, 40, ...) starts with 0x08000028, 0x00280008.
    return {0x08000000u | (uint32_t(yl) & 0x3FFF), ((uint32_t(ym) & 0x3FFF) << 16) | (uint32_t(yh) & 0x3FFF),
            fixed(xl), fixed(dxl), fixed(xh), fixed(dxh), fixed(xm), fixed(dxm)};
}

// The width field holds the width minus one, hence 319.
const std::vector<uint32_t> kSetColorImage = {0x3F000000u | (2u << 19) | 319, kColorImage};  // 320 wide, 16 bits
const std::vector<uint32_t> kSyncFull = {0x29000000u, 0};

// Runs the display-list walk with a temporary dump folder. The number of SYNC_FULLs so far is the
// frame number, so SetUp clears it to make the first published frame number 0.
class TriangleDump : public Diagnostics {
protected:
    void SetUp() override {
        // Must come first, so the switches are saved before a test picks the frame to dump.
        Diagnostics::SetUp();
        rsp_stats.sync_fulls = 0;
        n64os::host::set_env("ZRV_TRIDUMP_DIR", n64os::host::path_utf8(dir.path()));
        // Drops lists still queued, so that take_work sees only this test's work.
        back_end.take_lists();
    }
    void TearDown() override {
        n64os::host::unset_env("ZRV_TRIDUMP_DIR");
        Diagnostics::TearDown();
    }
    // Publishes the commands as one DPC_END write and returns what the walk printed.
    std::string publish(const std::vector<std::vector<uint32_t>>& commands) {
        // Each call writes from the same address again, over the previous commands, and ends with
        // `at` just past the last word.
        uint32_t at = kRdpAddr;
        for (const auto& c : commands) {
            for (uint32_t w : c) {
                recomp::store_u32(rdram, at, w);
                at += 4;
            }
        }
        testing::internal::CaptureStdout();
        rsp_write_cop0(rdram, kCop0DpcStart, kRdpAddr);
        // START must be written first: the walk runs inside this write, from START up to `at`,
        // which is why stdout is captured around it.
        rsp_write_cop0(rdram, kCop0DpcEnd, at);
        return testing::internal::GetCapturedStdout();
    }
    // The queued work, in order: 'L' for a command list, 'C' for a capture (kept in `captures`).
    std::string take_work() {
        // Empties the queue. Captures pile up across calls, and items of another kind are taken
        // without leaving a letter.
        std::string kinds;
        zrv::video::RdpWorkItem item;
        while (zrv::video::rdp_work_take(item)) {
            if (item.kind == zrv::video::kWorkCommandList) kinds += 'L';
            if (item.kind == zrv::video::kWorkCapture) {
                kinds += 'C';
                captures.push_back(item);
            }
        }
        return kinds;
    }

    zrv::test::TempFolder dir;
    zrv::test::GameMemory mem;
    // Initialised from mem, so it has to stay declared after it.
    uint8_t* rdram = mem.rdram();
    zrv::test::FakeRdpBackEnd back_end;
    std::vector<zrv::video::RdpWorkItem> captures;
};

}  // namespace

TEST_F(TriangleDump, FirstFramePaintsSpansReportsAndQueuesTheCaptureAfterItsCommands) {
    rsp_switches.tri_dump = 0;
    // Triangle 0: rows 2..9 span columns 10 to 2 x row + 7; its last quarter line (40, row 10) takes
    // the low edge at 26. Triangle 1: one row, clipped to the picture at both ends.
    const auto t0 = triangle(8, 40, 40, 26.0, 0.0, 10.0, 0.0, 10.0, 2.0);
    const auto t1 = triangle(100, 104, 103, 0.0, 0.0, -5.0, 0.0, 1000.0, 0.0);
    const std::string out = publish({kSetColorImage, t0, t1, kSyncFull});
    const fs::path coverage = dir.path() / "tri_0_cobertura.png";
    EXPECT_EQ(out, "[tridump] quadro (SYNC_FULL 0): 2 triangulos, imagem de cobertura " +
                       n64os::host::path_utf8(dir.path()) +
                       "/tri_0_cobertura.png (320x240); color image 0x100000 largura 320, 16 bpp\n");

    const zrv::test::DecodedPng png = decode_png(coverage);
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 240);
    // The two triangles have different opaque colours, so a match also shows which of them painted
    // the pixel. Untouched pixels have alpha 0.
    const uint8_t colour0[4] = {222, 119, 185, 255};
    const uint8_t colour1[4] = {124, 174, 115, 255};
    const auto painted = [&](int x, int y, const uint8_t (&c)[4]) { return std::equal(c, c + 4, png.at(x, y)); };
    const auto empty = [&](int x, int y) { return png.at(x, y)[3] == 0; };
    for (int row = 2; row <= 10; row++) {
        // The middle edge moves half a pixel per quarter line: in row 2 it reaches 10 + 3 x 0.5 =
        // 11.5, so the last column is 11 = 2 x 2 + 7.
        const int last = row == 10 ? 26 : 2 * row + 7;
        EXPECT_TRUE(empty(9, row)) << row;
        EXPECT_TRUE(painted(10, row, colour0)) << row;
        EXPECT_TRUE(painted(last, row, colour0)) << row;
        EXPECT_TRUE(empty(last + 1, row)) << row;
    }
    EXPECT_TRUE(empty(10, 1));
    EXPECT_TRUE(empty(10, 11));
    EXPECT_TRUE(painted(0, 25, colour1));
    EXPECT_TRUE(painted(319, 25, colour1));
    EXPECT_TRUE(empty(0, 24));
    EXPECT_TRUE(empty(0, 26));

    // The order matters: a capture ahead of the list would be taken before this frame's commands
    // were drawn.
    EXPECT_EQ(take_work(), "LC");
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].file_name, n64os::host::path_utf8(dir.path()) + "/tri_0_framebuffer.png");
    EXPECT_EQ(captures[0].capture_address, int32_t(kColorImage));
    EXPECT_EQ(captures[0].capture_width, 320);
    EXPECT_EQ(captures[0].capture_height, 240);
    EXPECT_EQ(captures[0].capture_bits, 16);

    // Later frames are not dumped.
    fs::remove(coverage);
    // The picture was removed above, so a second dump would show up as a new file as well as a
    // printed line and a 'C'.
    EXPECT_EQ(publish({t0, kSyncFull}), "");
    EXPECT_FALSE(fs::exists(coverage));
    EXPECT_EQ(take_work(), "L");
}

TEST_F(TriangleDump, PictureHeightFollowsTheLowestTriangle) {
    struct Case {
        int32_t frame;
        int32_t low_y;
        int height;
    };
    // The limit lies between two neighbouring quarter lines: 983 is in row 245 and keeps 240
    // lines, 984 opens row 246 and gives 480.
    for (const Case& c : {Case{1, 983, 240}, Case{2, 984, 480}}) {
        rsp_switches.tri_dump = c.frame;
        publish({kSetColorImage, kSyncFull});  // the frames before the dumped one
        if (c.frame == 2) publish({kSyncFull});
        const auto low = triangle(900, c.low_y, c.low_y, 5.0, 0.0, 1.0, 0.0, 1.0, 0.0);
        const auto high = triangle(0, 40, 40, 5.0, 0.0, 1.0, 0.0, 1.0, 0.0);
        const std::string out = publish({high, low, kSyncFull});
        EXPECT_NE(out.find("(320x" + std::to_string(c.height) + ")"), std::string::npos) << out;
        const zrv::test::DecodedPng png = decode_png(dir.path() / ("tri_" + std::to_string(c.frame) + "_cobertura.png"));
        EXPECT_EQ(png.height, c.height);
        // The next case counts its frames from 0 again, and the queue is emptied for it.
        rsp_stats.sync_fulls = 0;
        take_work();
    }
}

TEST_F(TriangleDump, FolderThatIsAFileGivesTheFailureLine) {
    const fs::path file = dir.path() / "not_a_folder";
    std::FILE* f = n64os::host::open_file(n64os::host::path_utf8(file), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Replaces the folder set in SetUp with a regular file, under which no picture can be created.
    n64os::host::set_env("ZRV_TRIDUMP_DIR", n64os::host::path_utf8(file));
    rsp_switches.tri_dump = 0;
    const std::string out = publish({kSetColorImage, triangle(0, 8, 8, 3.0, 0.0, 1.0, 0.0, 1.0, 0.0), kSyncFull});
    EXPECT_EQ(out, "[tridump] quadro (SYNC_FULL 0): 1 triangulos; nao foi possivel gravar a imagem de cobertura " +
                       n64os::host::path_utf8(file) + "/tri_0_cobertura.png\n");
    // The framebuffer capture is queued even though the coverage picture failed.
    EXPECT_EQ(take_work(), "LC");
}

TEST_F(Diagnostics, ReportOverFabricatedCounters) {
    // These tables and counters belong to the whole process, so they are copied here and put back
    // at the end. The checks in between are EXPECTs, which let a failing test still reach the
    // restore.
    uint64_t saved_a[256], saved_b[256];
    std::copy(std::begin(ucode_commands_a), std::end(ucode_commands_a), saved_a);
    std::copy(std::begin(ucode_commands_b), std::end(ucode_commands_b), saved_b);
    std::fill(std::begin(ucode_commands_a), std::end(ucode_commands_a), 0);
    std::fill(std::begin(ucode_commands_b), std::end(ucode_commands_b), 0);
    ucode_commands_a[0x02] = 3;
    // Larger than 32 bits can hold, so a count cut short in printing would show.
    ucode_commands_a[0x10] = 12345678901ull;
    ucode_commands_a[0xFE] = 1;
    RspStats& s = rsp_stats;
    // Must list the counters in the same order as `fields` below, because the restore pairs them
    // by index.
    const uint64_t saved[] = {s.triangles, s.triangles_ordered, s.triangles_near_screen, s.dma_reads, s.dma_writes,
                              s.imem_dmas_ignored, s.sp_interrupts, s.sp_breaks_delivered, s.rdp_commands,
                              s.rdp_bytes, s.sync_fulls, s.rdp_unknown_length};
    uint64_t saved_opcodes[64];
    for (int i = 0; i < 64; i++) saved_opcodes[i] = s.rdp_opcodes[i].exchange(0);
    std::atomic<uint64_t>* fields[] = {&s.triangles, &s.triangles_ordered, &s.triangles_near_screen, &s.dma_reads,
                                       &s.dma_writes, &s.imem_dmas_ignored, &s.sp_interrupts, &s.sp_breaks_delivered,
                                       &s.rdp_commands, &s.rdp_bytes, &s.sync_fulls, &s.rdp_unknown_length};
    // Each counter gets its own value, 100 for triangles up to 111 for unknown lengths, so two
    // swapped in the report would show.
    for (size_t i = 0; i < std::size(fields); i++) fields[i]->store(100 + i);
    s.rdp_opcodes[0x08] = 7;
    s.rdp_opcodes[0x3F] = 2;

    testing::internal::CaptureStdout();
    print_rsp_stats();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string tasks = std::to_string(lle_task_count());
    // Only opcodes with a count are listed, so stream B, all zero, ends right after its colon.
    EXPECT_EQ(out,
              "[rsp] comandos executados pelo ucode, fluxo A: 02 x3 10 x12345678901 FE x1\n"
              "[rsp] comandos executados pelo ucode, fluxo B:\n"
              "[rdp] triangulos: 100; com YH<=YM<=YL: 101; perto da tela (-256..511 px): 102\n"
              "[rsp] tarefas LLE: " + tasks + "; DMA: 103 leituras, 104 escritas (IMEM ignorada: 105); interrupcoes SP: "
              "106 (SP_BREAK entregues: 107)\n"
              "[rdp] comandos consumidos: 108 (109 bytes), SYNC_FULL: 110, opcodes sem comprimento conhecido: 111\n"
              "[rdp] por opcode: 08 x7 3F x2\n");

    for (size_t i = 0; i < std::size(fields); i++) fields[i]->store(saved[i]);
    for (int i = 0; i < 64; i++) s.rdp_opcodes[i] = saved_opcodes[i];
    std::copy(std::begin(saved_a), std::end(saved_a), ucode_commands_a);
    std::copy(std::begin(saved_b), std::end(saved_b), ucode_commands_b);
}
