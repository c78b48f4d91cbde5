// Function analysis: the register and stack traces that find switch tables, and the reading of
// their entries from the code image.
#include <gtest/gtest.h>

#include "recompiler/src/jump_tables.h"
#include "tests/recompiler/mips_test_code.h"

namespace {

using namespace zrv::test::mips_code;
using zrv::recompiler::RecompJumpTable;

struct Analysis {
    bool ok = false;
    std::vector<RecompJumpTable> tables;
    std::string out, err;
};

Analysis analyze(const CodeBody& body, size_t function_index) {
    const zrv::recompiler::RecompFunction& f = body.context.functions[function_index];
    std::vector<zrv::mips::Instruction> instructions;
    for (size_t i = 0; i < f.words.size(); ++i) instructions.emplace_back(host_word(f.words[i]), f.vram + 4 * uint32_t(i));
    Analysis a;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    a.ok = zrv::recompiler::find_jump_tables(body.context, f, instructions, a.tables);
    a.err = testing::internal::GetCapturedStderr();
    a.out = testing::internal::GetCapturedStdout();
    return a;
}

// A function of 8 instructions at 0x80001000 with `code` first; case targets inside it.
CodeBody switch_body(const std::vector<uint32_t>& code) {
    CodeBody body;
    std::vector<uint32_t> words = code;
    words.resize(8, nop());
    body.add_function(CodeBody::kBase, words, "sw_func");
    return body;
}

void put_table(CodeBody& body, uint32_t vram, const std::vector<uint32_t>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) body.put_word(vram + 4 * uint32_t(i), entries[i]);
}

TEST(JumpTables, LuiAdduLwJr) {
    // lui at, 0x8001; addu at, at, t7; lw t7, 0x9100(at): the offset is negative, the table lies at
    // 0x80010000 - 0x6F00.
    CodeBody body = switch_body({lui(at, 0x8001), addu(at, at, t7), lw(t7, 0x9100, at), jr(t7)});
    put_table(body, 0x80009100u, {0x80001010u, 0x80001018u, 0x8000101Cu, 0x80001020u, 0x80001014u});
    const Analysis a = analyze(body, 0);
    ASSERT_TRUE(a.ok) << a.err << a.out;
    ASSERT_EQ(a.tables.size(), 1u);
    const RecompJumpTable& t = a.tables[0];
    EXPECT_EQ(t.vram, 0x80009100u);
    EXPECT_EQ(t.addend_reg, 15);
    EXPECT_EQ(t.rom, 0x9100u);
    EXPECT_EQ(t.lw_vram, 0x80001008u);
    EXPECT_EQ(t.addu_vram, 0x80001004u);
    EXPECT_EQ(t.jr_vram, 0x8000100Cu);
    // 0x80001020 is the function's end: the entries stop before it.
    EXPECT_EQ(t.entries, (std::vector<uint32_t>{0x80001010u, 0x80001018u, 0x8000101Cu}));
}

TEST(JumpTables, EntriesEndAtTheNextTable) {
    CodeBody body = switch_body({lui(at, 0x8000), addu(at, at, t7), lw(t7, 0x1100, at), jr(t7), lui(at, 0x8000),
                                 addu(at, at, t6), lw(t6, 0x1108, at), jr(t6)});
    put_table(body, 0x80001100u, {0x80001010u, 0x80001014u, 0x80001018u, 0x8000101Cu, 0x80001000u, 0});
    const Analysis a = analyze(body, 0);
    ASSERT_TRUE(a.ok) << a.err << a.out;
    ASSERT_EQ(a.tables.size(), 2u);
    EXPECT_EQ(a.tables[0].entries, (std::vector<uint32_t>{0x80001010u, 0x80001014u}));
    EXPECT_EQ(a.tables[1].entries, (std::vector<uint32_t>{0x80001018u, 0x8000101Cu, 0x80001000u}));
    EXPECT_EQ(a.tables[1].addend_reg, 14);
}

TEST(JumpTables, AddiuForms) {
    // The low part added before the index: found with lw offset 0, not with another offset.
    CodeBody with = switch_body({lui(at, 0x8000), addiu(at, at, 0x1100), addu(at, at, t7), lw(t7, 0, at), jr(t7)});
    put_table(with, 0x80001100u, {0x80001014u, 0});
    const Analysis found = analyze(with, 0);
    ASSERT_TRUE(found.ok);
    ASSERT_EQ(found.tables.size(), 1u);
    EXPECT_EQ(found.tables[0].vram, 0x80001100u);
    EXPECT_EQ(found.tables[0].entries, std::vector<uint32_t>{0x80001014u});

    CodeBody offset = switch_body({lui(at, 0x8000), addiu(at, at, 0x1100), addu(at, at, t7), lw(t7, 4, at), jr(t7)});
    const Analysis none = analyze(offset, 0);
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.tables.empty());
}

TEST(JumpTables, StackSlots) {
    const struct {
        uint32_t word;
        const char* message;
    } bad[] = {
        {lw(t6, 6, sp), "Invalid alignment on offset for lw from stack: 6\n"},
        {lw(t6, -4, sp), "Negative offset for lw from stack: -4\n"},
        {sw(t6, 18, sp), "Invalid alignment on offset for sw to stack: 18\n"},
        {sw(t6, -8, sp), "Negative offset for sw to stack: -8\n"},
    };
    for (const auto& c : bad) {
        const Analysis a = analyze(switch_body({c.word}), 0);
        EXPECT_FALSE(a.ok) << c.message;
        EXPECT_EQ(a.err, c.message);
    }

    // A table address spilled to the stack and reloaded into another register is still followed.
    CodeBody body = switch_body({lui(at, 0x8000), addu(at, at, t7), lw(t6, 0x1100, at), sw(t6, 16, sp),
                                 lw(t7, 16, sp), jr(t7)});
    put_table(body, 0x80001100u, {0x80001018u, 0});
    const Analysis a = analyze(body, 0);
    ASSERT_TRUE(a.ok) << a.err;
    ASSERT_EQ(a.tables.size(), 1u);
    EXPECT_EQ(a.tables[0].jr_vram, 0x80001014u);
    EXPECT_EQ(a.tables[0].lw_vram, 0x80001008u);
}

TEST(JumpTables, UnsizedTablesFail) {
    // Two jr through one table: the first record ends where the second starts.
    CodeBody twice = switch_body({lui(at, 0x8000), addu(at, at, t7), lw(t7, 0x1100, at), jr(t7), nop(), jr(t7)});
    put_table(twice, 0x80001100u, {0x80001018u, 0});
    const Analysis a = analyze(twice, 0);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.out, "Failed to determine size of jump table at 0x80001100 for instruction at 0x8000100C\n");

    // A table whose first word is no address inside the function, and one past the code image.
    CodeBody outside = switch_body({lui(at, 0x8000), addu(at, at, t7), lw(t7, 0x1100, at), jr(t7)});
    put_table(outside, 0x80001100u, {0x80002000u});
    EXPECT_FALSE(analyze(outside, 0).ok);
    CodeBody beyond = switch_body({lui(at, 0x8000), addu(at, at, t7), lw(t7, 0x7000, at), jr(t7)});
    EXPECT_FALSE(analyze(beyond, 0).ok);

    // jr ra never records a table, whatever ra holds.
    CodeBody ret = switch_body({lui(ra, 0x8000), addu(ra, ra, t7), lw(ra, 0x1100, ra), jr(ra)});
    const Analysis r = analyze(ret, 0);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.tables.empty());
}

}  // namespace
