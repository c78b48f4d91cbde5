/*
 * Runs hand-written blocks of display-list commands through the graphics task and checks what
 * reaches the RDP side: the words staged, the lists forwarded to the back end and the output
 * buffer left in game memory. Most tests write a block, chain it from the main list with
 * run_blocks, then drain the fake back end and compare records; the last one stages commands
 * directly. DMEM, the RSP registers, sp_status and the counters are globals that outlive a test,
 * so the status is reset around each test and counters are compared as differences.
 */
#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_state.h"
#include "recomp/rsp/rsp_stats.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/rsp/ucode_fixture.h"

using namespace zrv::rsp;
using namespace zrv::test;

namespace {

using Records = std::vector<std::vector<uint32_t>>;

constexpr uint32_t kBlockEnd = 0xDF000000u;

class RdpOutput : public testing::Test {
protected:
    void SetUp() override {
        sp_status = kSpStatusHalt;
        image.write(rdram);
        write_commands(rdram, kTransformListAddr, {{0x1A000000u, 0}});
    }
    void TearDown() override { sp_status = kSpStatusHalt; }

    // Runs a task whose main list runs each block once with 0x0E, then ends.
    uint32_t run_blocks(std::initializer_list<uint32_t> blocks, const TaskLayout& layout = {}) {
        // Commands are laid out 8 bytes apart: two blocks give 0x0E words at +0 and +8 and the
        // 0x02 word at +16. The blocks must already be in game memory, because the task runs to
        // its end inside this call.
        uint32_t at = kMainListAddr;
        for (uint32_t block : blocks) {
            write_commands(rdram, at, {{0x0E000000u, block & 0xFFFFFF}});
            at += 8;
        }
        write_commands(rdram, at, {{0x02000000u, 0}});
        write_task(rdram, layout);
        sp_status_set_sig0();  // the transform list runs at the end of the main list
        return run_graphics_task(rdram);
    }

    // A block of `count` pass-through words (fill colour c + i) and the end word.
    void write_pass_through_block(uint32_t addr, uint32_t count) {
        // Adding i to the colour makes the words of a block distinct, so a lost, repeated or
        // reordered command shows in the comparison. With its end word a block takes 8 * (count +
        // 1) bytes: 32 for 3 commands, well inside the 0x100 spacing the tests put between blocks.
        for (uint32_t i = 0; i < count; i++) write_commands(rdram, addr + 8 * i, {{0xF7000000u, 0xC0000000u + i}});
        write_commands(rdram, addr + 8 * count, {{kBlockEnd, 0}});
    }

    GameMemory mem;
    // Initialised from mem, so mem has to stay declared before it.
    uint8_t* rdram = mem.rdram();
    UcodeImage image;
    FakeRdpBackEnd back_end;
};

// Mirrors the words of write_pass_through_block, so the literals in both must change together. The
// end word has no record here because it is not forwarded.
Records pass_through_records(uint32_t from, uint32_t count) {
    Records r;
    for (uint32_t i = from; i < from + count; i++) r.push_back({0xF7000000u, 0xC0000000u + i});
    return r;
}

}  // namespace

TEST_F(RdpOutput, BlockOfThreeCommandsIsOneDmaAndOneList) {
    write_pass_through_block(kBlockAddr, 3);
    const uint64_t writes = rsp_stats.dma_writes.load();
    ASSERT_EQ(run_blocks({kBlockAddr}), kUcodeFinished);
    // One DMA carries 3 * 8 = 24 bytes. The flush empties the staging area (r[23] back to 0) and
    // moves the output pointer r[22] on by 24; DPC_END holds that address cut to 24 bits.
    EXPECT_EQ(rsp_stats.dma_writes.load(), writes + 1);
    EXPECT_EQ(rsp_state.r[23], 0u);
    EXPECT_EQ(rsp_state.r[22], kOutputAddr + 24);
    EXPECT_EQ(dpc.end.load(), (kOutputAddr + 24) & 0xFFFFFF);
    const auto lists = back_end.take_lists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(split_records(lists[0]), pass_through_records(0, 3));
    // The output buffer holds the commands the RDP read.
    EXPECT_EQ(recomp::load_u32(rdram, kOutputAddr + 16), 0xF7000000u);
    EXPECT_EQ(recomp::load_u32(rdram, kOutputAddr + 20), 0xC0000002u);
}

TEST_F(RdpOutput, LongBlockIsReadInPiecesAndFlushedPastTheThreshold) {
    struct Case {
        uint32_t words;
        std::vector<size_t> list_sizes;  // records per forwarded list
    };
    // 10 words span two 64-byte pieces; with 44 words the 44th meets 344 staged bytes and flushes first.
    const Case cases[] = {{10, {10}}, {43, {43}}, {44, {43, 1}}, {90, {43, 43, 4}}};
    // The 43rd word meets 42 * 8 = 336 staged bytes and is still added; the 44th meets 43 * 8 =
    // 344. So 90 words leave as 43, 43 and a remainder of 4 that goes out at the end of the block.
    for (const Case& c : cases) {
        write_pass_through_block(kBlockAddr, c.words);
        // A piece is 64 bytes, or 8 words, and the end word is read too, so a block costs (words +
        // 1) / 8 rounded up: 2 pieces for 10 words, 6 for 44. Three further reads come with each
        // run.
        const uint64_t reads = rsp_stats.dma_reads.load();
        ASSERT_EQ(run_blocks({kBlockAddr}), kUcodeFinished);
        const auto lists = back_end.take_lists();
        ASSERT_EQ(lists.size(), c.list_sizes.size()) << c.words;
        Records all;
        for (size_t i = 0; i < lists.size(); i++) {
            const Records records = split_records(lists[i]);
            EXPECT_EQ(records.size(), c.list_sizes[i]) << c.words << " list " << i;
            // Joining the lists again checks the order across flush boundaries, not just the size
            // of each list.
            all.insert(all.end(), records.begin(), records.end());
        }
        EXPECT_EQ(all, pass_through_records(0, c.words)) << c.words;
        // Microcode data, two stream pieces, and the block's pieces.
        EXPECT_EQ(rsp_stats.dma_reads.load() - reads, 3 + (c.words + 1 + 7) / 8) << c.words;
    }
}

// With 64 bytes of output the first two flushes fill offsets 0..23 and 24..47. The third would end
// at 72, so it goes back to the buffer start and publishes a new DPC_START. It can overwrite that
// part because DPC_CURRENT has already reached 48.
TEST_F(RdpOutput, FlushThatDoesNotFitRestartsAtTheBufferStart) {
    write_pass_through_block(kBlockAddr, 3);
    write_pass_through_block(kBlockAddr + 0x100, 3);
    write_pass_through_block(kBlockAddr + 0x200, 3);
    // Marks the second word of the third block's first command. The blocks are otherwise
    // identical, so without the marker the first flush's data, still at the buffer start, would
    // pass for the third's.
    recomp::store_u32(rdram, kBlockAddr + 0x204, 0xDDDDDDDDu);
    TaskLayout layout;
    layout.output_size = 64;
    ASSERT_EQ(run_blocks({kBlockAddr, kBlockAddr + 0x100, kBlockAddr + 0x200}, layout), kUcodeFinished);
    const auto lists = back_end.take_lists();
    ASSERT_EQ(lists.size(), 3u);
    Records third = pass_through_records(0, 3);
    third[0][1] = 0xDDDDDDDDu;
    EXPECT_EQ(split_records(lists[2]), third) << "read from the buffer start after the DPC_START";
    EXPECT_EQ(recomp::load_u32(rdram, kOutputAddr + 4), 0xDDDDDDDDu);
    EXPECT_EQ(dpc.start.load(), kOutputAddr & 0xFFFFFF);
    EXPECT_EQ(rsp_state.r[22], kOutputAddr + 24);
}

// Both failures return kUcodeFinished with SIG2 set, so the printed line is what tells them from a
// normal end. With 40 bytes the second flush would end at 48 and must go back to the start, but
// DPC_CURRENT still stands at offset 24, the 0x18 at the end of 130018. The expected text
// therefore depends on kOutputAddr as well.
TEST_F(RdpOutput, OutputThatCannotBeWrittenEndsTheTaskInsteadOfWaiting) {
    struct Case {
        uint32_t output_size;
        size_t lists;  // forwarded before the task ended
        const char* line;
    };
    // 40 bytes: the second flush wraps onto the 24 bytes the RDP has just read, and DPC_CURRENT sits
    // at their end for good. 16 bytes: not even one flush fits.
    const Case cases[] = {
        {40, 1,
         "[rsp] o RDP ainda nao leu a parte do buffer de saida a reescrever (DPC_CURRENT 130018, 24 bytes "
         "esperando): tarefa encerrada\n"},
        {16, 0, "[rsp] buffer de saida do RDP pequeno demais (16 bytes) para uma descarga de 24 bytes: tarefa encerrada\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output_size);
        write_pass_through_block(kBlockAddr, 3);
        write_pass_through_block(kBlockAddr + 0x100, 3);
        // The cases share one game memory. The first leaves 0xF7000000 at offset 16, exactly the
        // word the second expects to be 0, so the 48 bytes are cleared before each run.
        write_commands(rdram, kOutputAddr, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
        TaskLayout layout;
        layout.output_size = c.output_size;
        testing::internal::CaptureStdout();
        ASSERT_EQ(run_blocks({kBlockAddr, kBlockAddr + 0x100}, layout), kUcodeFinished);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_NE(sp_status.load() & kSpStatusSig2, 0u);
        EXPECT_EQ(back_end.take_lists().size(), c.lists);
        EXPECT_EQ(rsp_state.r[23], 0u) << "the staged bytes are dropped";
        // This word is where an overrun would land: a second flush placed at 24..47 would write
        // 0xF7000000 at offset 40.
        EXPECT_EQ(recomp::load_u32(rdram, kOutputAddr + c.output_size), 0u) << "nothing written past the buffer";
    }
}

// The other modes are kept in DMEM as a pair of words from 0x8F0. An update changes some of their
// bits but stages the full pair, so the record carries the untouched bits too.
TEST_F(RdpOutput, OtherModesUpdates) {
    struct Case {
        const char* name;
        uint32_t high, low;                          // other modes before
        std::vector<std::pair<uint32_t, uint32_t>> words;  // the block, without its end
        uint32_t staged_high, staged_low;            // the last record staged
    };
    // The render mode word 0xE200001C has length 29 and position 0, hence shift 3: bits 3..31 are
    // replaced and the old low bits, 7, survive in 0x55004247. A 0xDD word is the mask for the
    // 0xEF word after it: 0xF0 picks nothing out of 0x0A0B0C, while 0xFFFF lets 0x0304 in below
    // the old 0xFFFF0000.
    const Case cases[] = {
        // length 1 at shift 4: 32 - 4 - 1 = 27 in bits 8..12, length - 1 = 0.
        {"high bit 4 set", 0xEF00FFEFu, 0x12345678u, {{0xE3001B00u, 0x10}}, 0xEF00FFFFu, 0x12345678u},
        {"high bit 4 cleared", 0xEF00FFFFu, 0, {{0xE3001B00u, 0}}, 0xEF00FFEFu, 0},
        // The game's cycle-type word: shift 20, length 2.
        {"cycle type", 0xEF000000u, 0, {{0xE3000A01u, 0x00300000u}}, 0xEF300000u, 0},
        {"render mode", 0xEF000000u, 0x00000007u, {{0xE200001Cu, 0x55004240u}}, 0xEF000000u, 0x55004247u},
        {"whole word through the mask", 0xEF123456u, 0xFFFFFFFFu,
         {{0xDDFFFFFFu, 0xFFFFFFFFu}, {0xEF0A0B0Cu, 0x01020304u}}, 0xEF0A0B0Cu, 0x01020304u},
        {"masked bits only", 0xEF000000u, 0xFFFF0000u,
         {{0xDD0000F0u, 0x0000FFFFu}, {0xEF0A0B0Cu, 0x01020304u}}, 0xEF000000u, 0xFFFF0304u},
    };
    for (const Case& c : cases) {
        // The starting modes travel in the microcode data that the task loads into DMEM, so the
        // image has to be written to game memory again before the run.
        image.set_u32(0x8F0, c.high);
        image.set_u32(0x8F4, c.low);
        image.write(rdram);
        uint32_t at = kBlockAddr;
        for (const auto& [w0, w1] : c.words) {
            write_commands(rdram, at, {{w0, w1}});
            at += 8;
        }
        write_commands(rdram, at, {{kBlockEnd, 0}});
        ASSERT_EQ(run_blocks({kBlockAddr}), kUcodeFinished) << c.name;
        const auto lists = back_end.take_lists();
        ASSERT_EQ(lists.size(), 1u) << c.name;
        const Records records = split_records(lists[0]);
        ASSERT_EQ(records.size(), 1u) << c.name << ": the mask word stages nothing";
        EXPECT_EQ(records[0], (std::vector<uint32_t>{c.staged_high, c.staged_low})) << c.name;
        // DMEM must agree with the staged record, because a later update starts from the stored
        // value.
        EXPECT_EQ(dmem_u32(0x8F0), c.staged_high) << c.name;
    }
}

// The rectangle arrives in parts: the 0xE4 pair is held back, 0xE1 supplies the third word and
// 0xF1 the fourth, and the joined 16-byte command is staged once.
TEST_F(RdpOutput, SavedWordMakesOneTextureRectangleAndHeaderIsStored) {
    write_commands(rdram, kBlockAddr, {{0xE4280078u, 0x00100020u},
                                       {0xE1000000u, 0x00400080u},
                                       {0xF1000000u, 0x04000400u},
                                       {static_cast<uint32_t>(kTriangleHeaderWord) << 24, 0x0000CE80u},
                                       {kBlockEnd, 0}});
    ASSERT_EQ(run_blocks({kBlockAddr}), kUcodeFinished);
    const auto lists = back_end.take_lists();
    ASSERT_EQ(lists.size(), 1u);
    // The leading 4 is the record's word count. Nothing follows the record, so neither the 0xE1
    // word nor the header word staged anything of its own.
    EXPECT_EQ(lists[0], (std::vector<uint32_t>{4, 0xE4280078u, 0x00100020u, 0x00400080u, 0x04000400u}));
    EXPECT_EQ(dmem_u16(0xC1E), 0xCE80u);
    EXPECT_EQ(dmem_u32(0x900), 0x00400080u);
}

TEST_F(RdpOutput, StagingNeverPassesItsArea) {
    // Stands for a family that stages more than a block does: a command that would pass 512 bytes
    // flushes what is staged first.
    write_task(rdram);
    // No list runs here, so the state a task would prepare is set by hand: output pointer, staged
    // byte count, buffer start and end in DMEM, and an empty DPC range at the buffer start.
    rsp_state.r[22] = kOutputAddr;
    rsp_state.r[23] = 0;
    dmem_set_u32(0xFE8, kOutputAddr);
    dmem_set_u32(0xFEC, kOutputAddr + kOutputSize);
    rsp_write_cop0(rdram, kCop0DpcStart, kOutputAddr);
    rsp_write_cop0(rdram, kCop0DpcEnd, kOutputAddr);
    std::vector<uint32_t> triangle(40, 0);
    triangle[0] = 0xCE000000u;  // shade+texture, 160 bytes
    // Three triangles take 3 * 160 = 480 bytes and fit. The fourth would reach 640, so the staged
    // ones are flushed first and r[23] ends at 160 instead.
    for (int i = 0; i < 4; i++) stage_rdp_command(rdram, triangle.data(), 40);
    EXPECT_EQ(rsp_state.r[23], 160u) << "the fourth triangle went after a flush of three";
    // No block end follows to send the last triangle, so it needs this explicit flush.
    flush_rdp_output(rdram);
    const auto lists = back_end.take_lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(split_records(lists[0]).size(), 3u);
    EXPECT_EQ(split_records(lists[1]).size(), 1u);
}
