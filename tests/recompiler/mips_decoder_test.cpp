// The MIPS decoder against words assembled by hand: mnemonic, fields, target and written registers of
// every instruction the recompiler handles, the pseudo-instruction forms, and the text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kit/mips/mips.h"
#include "runtime/src/mods/mods.h"

namespace {

using zrv::mips::Instruction;
using zrv::mips::Mnemonic;
using zrv::mips::PseudoForms;

struct GoldenWord {
    uint32_t word;
    const char* mnemonic;
    unsigned rs, rt, rd, sa;
    uint16_t imm;
    uint32_t target;
    bool writes_rd, writes_rt;
};

// Decoded at 0x80001000.
const GoldenWord kGoldenWords[] = {
#include "mips_decoder_golden.inc"
};

TEST(MipsDecoder, GoldenWords) {
    recomp::mods::configure_mips_decoder();
    for (const GoldenWord& g : kGoldenWords) {
        const Instruction ins(g.word, 0x80001000u);
        SCOPED_TRACE(testing::Message() << std::hex << g.word << " " << g.mnemonic);
        EXPECT_TRUE(ins.is_valid());
        EXPECT_EQ(ins.name(), g.mnemonic);
        EXPECT_EQ(ins.rs(), g.rs);
        EXPECT_EQ(ins.rt(), g.rt);
        EXPECT_EQ(ins.rd(), g.rd);
        EXPECT_EQ(ins.sa(), g.sa);
        EXPECT_EQ(ins.fs(), g.rd);
        EXPECT_EQ(ins.ft(), g.rt);
        EXPECT_EQ(ins.fd(), g.sa);
        EXPECT_EQ(ins.imm16(), g.imm);
        EXPECT_EQ(ins.target(), g.target);
        EXPECT_EQ(ins.is_branch(), g.target != 0 && ins.id() != Mnemonic::j && ins.id() != Mnemonic::jal);
        EXPECT_EQ(ins.writes_rd(), g.writes_rd);
        EXPECT_EQ(ins.writes_rt(), g.writes_rt);
    }
    // A jump keeps the 256 MB region of its delay slot.
    EXPECT_EQ(Instruction(0x0C000400u, 0x8FFFFFFCu).target(), 0x90001000u);
    EXPECT_EQ(Instruction(0x1000FFFFu, 0x80001000u).target(), 0x80001000u);  // b to itself
}

TEST(MipsDecoder, PseudoForms) {
    struct Case {
        uint32_t word;
        const char* configured;  // as the recompiler sees it
        const char* all_on;      // with every form on
    };
    const Case cases[] = {
        {0x00A02025u, "or", "move"},       // or a0, a1, zero
        {0x10000004u, "b", "b"},           // beq zero, zero
        {0x10800004u, "beq", "beqz"},      // beq a0, zero
        {0x14800004u, "bne", "bnez"},      // bne a0, zero
        {0x00A02027u, "nor", "not"},       // nor a0, a1, zero
        {0x00051023u, "negu", "negu"},     // subu v0, zero, a1
        {0x04110004u, "bgezal", "bal"},    // bgezal zero
        {0x04910004u, "bgezal", "bgezal"}, // bgezal a0
        {0x00851023u, "subu", "subu"},     // subu v0, a0, a1
        {0x00000000u, "nop", "nop"},
    };
    recomp::mods::configure_mips_decoder();
    const PseudoForms configured = zrv::mips::pseudo_forms();
    EXPECT_TRUE(configured.enabled && configured.b && configured.negu);
    EXPECT_FALSE(configured.beqz || configured.bnez || configured.move || configured.not_ || configured.bal);
    for (const Case& c : cases) {
        EXPECT_EQ(Instruction(c.word, 0x80001000u).name(), c.configured) << std::hex << c.word;
        EXPECT_EQ(Instruction(c.word, 0x80001000u, PseudoForms{}).name(), c.all_on) << std::hex << c.word;
        PseudoForms none;
        none.enabled = false;
        const std::string_view plain = Instruction(c.word, 0x80001000u, none).name();
        EXPECT_TRUE(plain != "b" && plain != "negu") << std::hex << c.word;
    }
    // The pseudo forms keep the fields and target of the instruction they stand for.
    const Instruction b(0x10000004u, 0x80001000u);
    EXPECT_TRUE(b.is_branch());
    EXPECT_EQ(b.target(), 0x80001014u);
    const Instruction negu(0x00051023u, 0x80001000u);
    EXPECT_EQ(negu.rs(), 0u);
    EXPECT_EQ(negu.rt(), 5u);
    EXPECT_TRUE(negu.writes_rd());
}

TEST(MipsDecoder, Text) {
    recomp::mods::configure_mips_decoder();
    EXPECT_EQ(Instruction(0x27BDFFE8u, 0x80001000u).text(), "addiu      $sp, $sp, -0x18");
    EXPECT_EQ(Instruction(0x8C2F1100u, 0x80001000u).text(), "lw         $t7, 0x1100($at)");
    EXPECT_EQ(Instruction(0x10850004u, 0x80001000u).text(), "beq        $a0, $a1, 0x80001014");
    EXPECT_EQ(Instruction(0x10850004u, 0x80001000u).text("L_80001014"), "beq        $a0, $a1, L_80001014");
    EXPECT_EQ(Instruction(0x0C000400u, 0x80001000u).text("0x80001000"), "jal        0x80001000");
    EXPECT_EQ(Instruction(0x03E00008u, 0x80001000u).text(), "jr         $ra");
    EXPECT_EQ(Instruction(0x46041000u, 0x80001000u).text(), "add.s      $f0, $f2, $f4");
    EXPECT_EQ(Instruction(0x00000000u, 0x80001000u).text(), "nop");
    EXPECT_EQ(Instruction(0x70000000u, 0x80001000u).text(), ".word      0x70000000");
}

TEST(MipsDecoderFuzz, RandomWordsDecodeToDefinedResults) {
    std::mt19937 rng(77);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t word = rng();
        const Instruction ins(word, 0x80000000u + (rng() & 0x00FFFFFCu));
        ASSERT_LT(size_t(ins.id()), size_t(Mnemonic::count));
        const std::string text = ins.text();
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(text.rfind(std::string(ins.is_valid() ? ins.name() : ".word"), 0), 0u) << text;
        if (!ins.is_branch() && ins.id() != Mnemonic::j && ins.id() != Mnemonic::jal) {
            ASSERT_EQ(ins.target(), 0u);
        }
        ASSERT_FALSE(ins.writes_rd() && ins.writes_rt());
        (void)ins.text("x");
    }
}

}  // namespace
