// Instruction translation as the exact sequence of generator operations it produces.
#include <gtest/gtest.h>

#include "recompiler/src/operation_tables.h"
#include "tests/recompiler/mips_test_code.h"

namespace {

using namespace zrv::test::mips_code;
using Ops = std::vector<std::string>;

// The words become function 0, starting at 0x80001000, so word i of a test sits at 0x80001000 + 4
// * i. Branch offsets count in words from the instruction after the branch.
Translated translate_words(const std::vector<uint32_t>& words) {
    CodeBody body;
    body.add_function(CodeBody::kBase, words, "f");
    return translate(body.context, 0);
}

TEST(Translation, LikelyBranchesSkipTheirDelaySlot) {
    // The first branch goes to 0x80001004 + 3 * 4 = 0x80001010, the second, at 0x80001008, to
    // 0x8000100C + 2 * 4 = 0x80001014.
    const Translated t = translate_words({beql(a0, a1, 3), addiu(v0, v0, 1), beql(a0, a1, 2), addiu(v0, v0, 2), nop(),
                                          jr(ra), nop()});
    ASSERT_TRUE(t.ok) << t.err;
    // The delay slot appears twice. The copy inside the branch runs when it is taken; the one at
    // the slot's own place stands behind a goto, so that the path not taken jumps over it.
    EXPECT_EQ(t.ops, (Ops{"start f 0",
                          "branch Equal r4,r5 likely", "binary Add32 r2<-r2,1", "goto L_80001010", "end_branch",
                          "goto skip_0", "binary Add32 r2<-r2,1", "label skip_0",
                          "branch Equal r4,r5 likely", "binary Add32 r2<-r2,2", "goto L_80001014", "end_branch",
                          "goto skip_1", "binary Add32 r2<-r2,2", "label skip_1",
                          "label L_80001010",
                          "label L_80001014", "return 0",
                          "end"}));
}

TEST(Translation, CallsResumeAfterTheirDelaySlot) {
    CodeBody body;
    // The slot has to run before the call, so it is emitted ahead of it and again at its own
    // address, where the goto passes over it. Without the goto, r4 would be set a second time
    // after the call returns. The nop slot of the second call yields no operation, but the goto
    // and label remain.
    body.add_function(CodeBody::kBase, {jal(0x80001100u), addiu(a0, zero, 5), jal(0x80001100u), nop(), jr(ra), nop()},
                      "f");
    body.add_function(0x80001100u, {jr(ra), nop()}, "g");
    const Translated t = translate(body.context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops, (Ops{"start f 0",
                          "binary Add32 r4<-r0,5", "call_direct 1", "goto after_0",
                          "binary Add32 r4<-r0,5", "label after_0",
                          "call_direct 1", "goto after_1",
                          "label after_1",
                          "return 0",
                          "end"}));

    // jalr through t9 links the same way; bgezal calls from inside its branch.
    const Translated r = translate_words({jalr(ra, t9), nop(), bgezal(a0, 0x3E), nop(), jr(ra), nop()});
    ASSERT_FALSE(r.ok);  // bgezal's target has no function
    EXPECT_EQ(r.err, "No function found for jal target: 0x80001104\nError in recompiling f, clearing output file\n");
    // Compares just the operations of the jalr, up to the point where execution resumes; what was
    // emitted before the bgezal failed is left open.
    EXPECT_EQ(Ops(r.ops.begin(), r.ops.begin() + 4),
              (Ops{"start f 0", "call_register r25", "goto after_0", "label after_0"}));
}

TEST(Translation, JumpsToThemselvesAndLastInstructions) {
    // A jump to its own address becomes a self_loop operation in place of a goto, and no return
    // follows it.
    const Translated loop = translate_words({j(CodeBody::kBase), nop()});
    ASSERT_TRUE(loop.ok) << loop.err;
    EXPECT_EQ(loop.ops, (Ops{"start f 0", "label L_80001000", "self_loop", "end"}));

    // A branch as the last instruction has no delay slot to translate.
    const Translated last = translate_words({nop(), beq(a0, a1, -2)});
    ASSERT_TRUE(last.ok) << last.err;
    EXPECT_EQ(last.ops,
              (Ops{"start f 0", "label L_80001000", "branch Equal r4,r5", "goto L_80001000", "end_branch", "end"}));
}

TEST(Translation, InstructionsThatFailTheFunction) {
    // Each word is placed second, at 0x80001004, the address named in the last message. That jump
    // to a place without a function fails the translation, whereas a conditional branch out of the
    // function gets a warning.
    const struct {
        uint32_t word;
        const char* message;
    } cases[] = {
        {jalr(v0, t9), "Invalid return address reg for jalr: f2\n"},
        {mfc0(8, 9), "Unhandled cop0 register in mfc0: 9\n"},
        {ctc1(2, 30), "Invalid FP control register for ctc1: 30\n"},
        {trunc_l_s(0, 2), "Unhandled instruction: trunc.l.s  $f0, $f2\n"},
        {j(0x80004000u), "Unhandled branch in f at 0x80001004 to 0x80004000\n"},
    };
    for (const auto& c : cases) {
        const Translated t = translate_words({nop(), c.word, nop(), jr(ra), nop()});
        EXPECT_FALSE(t.ok) << c.message;
        // The output stream is left failed too, so a caller that looks only at the stream also
        // notices.
        EXPECT_FALSE(t.text_good);
        EXPECT_EQ(t.err, std::string(c.message) + "Error in recompiling f, clearing output file\n");
    }
    // The accepted forms of the same instructions.
    const Translated ok = translate_words({mfc0(8, 12), ctc1(2, 31), syscall(), jr(ra), nop()});
    ASSERT_TRUE(ok.ok) << ok.err;
    // The syscall is followed by a return of its own, so the second "return 0" belongs to the jr.
    EXPECT_EQ(ok.ops, (Ops{"start f 0", "cop0_status_read r8", "fp_control_write r2", "syscall 0x80001008", "return 0",
                           "return 0", "end"}));
}

TEST(Translation, JalTargetsPreferTheOwnSection) {
    // Two relocatable sections over the same addresses, both with a function at 0x80001100; the one
    // of the other section is listed first.
    CodeBody body;
    // Copied while the section is still as CodeBody set it up, so both cover the same addresses;
    // the different rom keeps them apart in the file.
    body.context.sections.push_back(body.context.sections[0]);
    body.context.sections[1].rom = 0x2000;
    // The order of these calls fixes the indices: "other" is 0, "f" is 1 and "own" is 2. A lookup
    // that took the first match by address would give 0.
    body.add_function(0x80001100u, {jr(ra), nop()}, "other", 1);
    body.add_function(CodeBody::kBase, {jal(0x80001100u), nop(), jal(0x80001080u), nop(), jr(ra), nop()}, "f");
    body.add_function(0x80001100u, {jr(ra), nop()}, "own");
    // One list per section. The static function found below is recorded in the list of section 0,
    // where the caller lives.
    zrv::recompiler::StaticFunctionLists statics(2);
    const Translated t = translate(body.context, 1, &statics);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops[1], "call_direct 2");
    // Inside the own section where no function starts: a named static function.
    EXPECT_EQ(t.ops[4], "call_named static_0_80001080");
    EXPECT_EQ(statics[0], std::vector<uint32_t>{0x80001080u});

    using zrv::recompiler::JalTarget;
    // No function has index 99, so the check below proves that the lookup wrote the index.
    size_t index = 99;
    EXPECT_EQ(resolve_jal_target(body.context, 0, 0x80001100u, index), JalTarget::Found);
    EXPECT_EQ(index, 2u);
    // From another section: relocatable sections are skipped, a fixed one is found, two are ambiguous.
    EXPECT_EQ(resolve_jal_target(body.context, 5, 0x80001100u, index), JalTarget::None);
    // With both sections fixed, "other" and "own" match equally well for a caller from section 5.
    body.context.sections[1].relocatable = false;
    body.context.sections[0].relocatable = false;
    EXPECT_EQ(resolve_jal_target(body.context, 5, 0x80001100u, index), JalTarget::Ambiguous);
    // Section 1 is now the only fixed one, so its function, index 0, is the single candidate.
    body.context.sections[0].relocatable = true;
    EXPECT_EQ(resolve_jal_target(body.context, 5, 0x80001100u, index), JalTarget::Found);
    EXPECT_EQ(index, 0u);
    // With this flag even a caller in the target's own section gets Ambiguous, which sends the
    // call through the function lookup.
    body.context.calls_by_lookup = true;
    EXPECT_EQ(resolve_jal_target(body.context, 0, 0x80001100u, index), JalTarget::Ambiguous);

    // An ambiguous target is called through the function lookup, with a note on standard output.
    body.context.calls_by_lookup = false;
    body.context.sections[0].relocatable = false;
    body.context.sections.push_back(body.context.sections[1]);
    // An empty range keeps 0x80001100 out of the caller's own section. Otherwise the own-section
    // rule would apply, and the two fixed sections would not be compared.
    body.context.sections[2].size = 0;  // grows to hold only the caller
    body.add_function(CodeBody::kBase, {jal(0x80001100u), nop(), jr(ra), nop()}, "caller", 2);
    const Translated lookup = translate(body.context, 3);
    ASSERT_TRUE(lookup.ok) << lookup.err;
    EXPECT_EQ(lookup.ops[1], "call_lookup 0x80001100");
    EXPECT_EQ(lookup.out, "[Info] Ambiguous jal target 0x80001100 in function caller, falling back to function lookup\n");
}

TEST(Translation, SwitchThroughAJumpTable) {
    CodeBody body;
    // The table address is assembled from 0x8000 << 16 plus the load offset 0x1100, giving
    // 0x80001100. The index is in t7, which the load then overwrites with the target.
    body.add_function(CodeBody::kBase,
                      {lui(at, 0x8000), addu(at, at, t7), lw(t7, 0x1100, at), jr(t7), nop(), addiu(v0, zero, 1),
                       jr(ra), nop(), addiu(v0, zero, 2), jr(ra), nop()},
                      "f");
    // The third entry lies between two instructions: its label comes before the next one, together
    // with the label of that instruction.
    const uint32_t entries[] = {0x80001014u, 0x80001020u, 0x80001016u, 0x80001018u, 0};
    for (uint32_t i = 0; i < 5; ++i) body.put_word(0x80001100u + 4 * i, entries[i]);
    const Translated t = translate(body.context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    // The index register is noted with jump_table_base before the addu, because r15 is reused
    // afterwards. In place of the load stands an addition, 4352 being 0x1100, so r15 holds the
    // address of the entry when the switch is reached.
    EXPECT_EQ(t.ops, (Ops{"start f 0",
                          "unary LoadUpper r1<-0x8000",
                          "jump_table_base 0x80001100 r15", "binary Add32 r1<-r1,r15",
                          "binary Add32 r15<-r1,4352",
                          "switch 0x80001100 r15", "case 0 L_80001014", "case 1 L_80001020", "case 2 L_80001016",
                          "case 3 L_80001018", "switch_error 0x8000100C 0x80001100", "switch_close",
                          "label L_80001014", "binary Add32 r2<-r0,1",
                          "label L_80001016", "label L_80001018", "return 0",
                          "label L_80001020", "binary Add32 r2<-r0,2",
                          "return 0",
                          "end"}));
}

TEST(Translation, BranchesOutsideTheFunctionStayUnbound) {
    // Below the start and past the end, where no function starts: a warning each, and gotos whose
    // labels never come, so the generator fails the function at its end.
    const Translated t = translate_words({beq(a0, a1, -2), nop(), bne(a0, a1, 8), nop(), jr(ra), nop()});
    // The targets are 0x80001004 - 8 = 0x80000FFC and 0x8000100C + 0x20 = 0x8000102C.
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.err,
              "[Warn] Function f is branching outside of the function (to 0x80000FFC)\n"
              "[Warn] Function f is branching outside of the function (to 0x8000102C)\n");
    EXPECT_EQ(t.ops, (Ops{"start f 0", "branch Equal r4,r5", "goto L_80000FFC", "end_branch", "branch NotEqual r4,r5",
                          "goto L_8000102C", "end_branch", "return 0", "end"}));

    // Where a function starts it is a tail call, in both directions.
    CodeBody body;
    body.add_function(0x80000F00u, {jr(ra), nop()}, "below");
    // The branch offset leads to 0x80001004 - 0x41 * 4 = 0x80000F00, the start of "below".
    body.add_function(CodeBody::kBase, {beq(a0, a1, -0x41), nop(), j(0x80000F00u), nop()}, "f");
    const Translated tail = translate(body.context, 1);
    ASSERT_TRUE(tail.ok) << tail.err;
    // The branch and the plain jump report their tail calls in different wording, and both lines
    // are pinned here.
    EXPECT_EQ(tail.out, "Tail call in f to 0x80000F00\n[Info] Tail call in f to 0x80000F00\n");
    // The call and its return stay inside the branch, so the path not taken goes on to the jump.
    // The return carries the index of the calling function, 1.
    EXPECT_EQ(tail.ops, (Ops{"start f 1", "branch Equal r4,r5", "call_direct 0", "return 1", "end_branch",
                             "call_direct 0", "return 1", "end"}));
}

TEST(Translation, RelocatedOperands) {
    CodeBody body;
    // The instructions hold zeros where the operands belong; what they refer to comes from the
    // relocations alone.
    body.add_function(CodeBody::kBase, {lui(a0, 0), addiu(a0, a0, 0), jal(0), nop(), jal(0), nop(), jr(ra), nop()}, "f");
    using zrv::recompiler::RecompReloc;
    // The first two rows point to offset 0x40 of section 0 and travel with the operands. The
    // others sit on the two jal words and replace the address lookup: an import becomes an
    // external call, an event a trigger. Looked up by address, jal(0) would find no function.
    body.context.sections[0].relocs = {
        RecompReloc{0x80001000u, 0x40, 0, 0, zrv::recompiler::kRelocMipsHi16, false},
        RecompReloc{0x80001004u, 0x40, 0, 0, zrv::recompiler::kRelocMipsLo16, false},
        RecompReloc{0x80001008u, 0, 3, zrv::recompiler::kSectionImport, zrv::recompiler::kRelocMips26, true},
        RecompReloc{0x80001010u, 0, 1, zrv::recompiler::kSectionEvent, zrv::recompiler::kRelocMips26, true},
    };
    const Translated t = translate(body.context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops, (Ops{"start f 0", "unary LoadUpper r4<-0x0 reloc=5@0x0+0x40",
                          "binary Add32 r4<-r4,0 reloc=6@0x0+0x40", "call_external section=0xfffd symbol=3 offset=0x0",
                          "goto after_0", "label after_0", "trigger_event 1", "goto after_1", "label after_1",
                          "return 0", "end"}));
}

}  // namespace

namespace {

TEST(Translation, OperationTables) {
    using namespace zrv::recompiler;
    // A row added to or removed from a table needs its count changed here as well.
    EXPECT_EQ(two_input_ops().size(), 92u);
    EXPECT_EQ(one_input_ops().size(), 35u);
    EXPECT_EQ(branch_ops().size(), 20u);
    EXPECT_EQ(store_ops().size(), 10u);
    // One row per mnemonic across all four tables.
    std::set<zrv::mips::Mnemonic> seen;
    // The set is shared by the four calls, so a mnemonic listed in two tables fails just like one
    // listed twice in the same table. The lambda is generic because the tables can have different
    // row types.
    auto note = [&](const auto& rows) {
        for (const auto& row : rows) EXPECT_TRUE(seen.insert(row.first).second) << zrv::mips::mnemonic_name(row.first);
    };
    note(two_input_ops());
    note(one_input_ops());
    note(branch_ops());
    note(store_ops());
}

TEST(Translation, FloatingPointChecks) {
    // add.s f0, f2, f4; ldc1 f6, 16(sp); sdc1 f6, 16(sp); mtc1 v0, f4; cvt.s.d f0, f2; c.lt.d f2, f4;
    // bc1tl: a likely branch on the condition flag.
    const Translated t = translate_words({0x46041000u, 0xD7A60010u, 0xF7A60010u, 0x44822000u, 0x46201020u,
                                          0x4624103Cu, 0x45030001u, nop(), jr(ra), nop()});
    ASSERT_TRUE(t.ok) << t.err;
    // The mode checks come before the operation they guard. Arithmetic and conversion also check
    // their inputs for NaN, while the loads, stores and the comparison do not. The mtc1 gets
    // neither check. Branching on a true condition is expressed as the flag being unequal to 0.
    EXPECT_EQ(t.ops, (Ops{"start f 0",
                          "float_mode f0", "float_mode f2", "float_mode f4", "nan_check f2", "nan_check f4",
                          "binary AddFloat f0<-f2,f4",
                          "float_mode f6", "binary LoadDouble f6b<-r29,16",
                          "float_mode f6", "store StoreDoubleFloat f6b->[r29+16]",
                          "unary Move f4w<-r2",
                          "float_mode f0", "float_mode f2", "nan_check f2d", "unary FloatFromDouble f0<-f2d",
                          "float_mode f2", "float_mode f4", "binary LessDouble cond<-f2d,f4d",
                          "branch NotEqual cond,0 likely", "goto L_80001020", "end_branch",
                          "goto skip_0", "label skip_0",
                          "label L_80001020", "return 0",
                          "end"}));
}

}  // namespace
