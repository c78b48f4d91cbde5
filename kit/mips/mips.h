#pragma once
// Decoder for the MIPS III instruction set as the VR4300 implements it (CPU, COP0 moves and TLB
// operations, COP1): one instruction from its big-endian word and its address, with its mnemonic,
// fields, branch or jump target, the registers it writes and its text. Knows nothing of what runs
// the code.
#include <cstdint>
#include <string>
#include <string_view>

namespace zrv::mips {

// X(identifier, text). Identifiers are the mnemonic with dots as underscores; the few that are C++
// keywords carry a trailing underscore.
#define ZRV_MIPS_MNEMONICS(X)                                                                             \
    X(invalid, "invalid")                                                                                 \
    /* SPECIAL */                                                                                         \
    X(nop, "nop") X(sll, "sll") X(srl, "srl") X(sra, "sra") X(sllv, "sllv") X(srlv, "srlv")                \
    X(srav, "srav") X(jr, "jr") X(jalr, "jalr") X(syscall, "syscall") X(break_, "break") X(sync, "sync")   \
    X(mfhi, "mfhi") X(mthi, "mthi") X(mflo, "mflo") X(mtlo, "mtlo") X(dsllv, "dsllv") X(dsrlv, "dsrlv")    \
    X(dsrav, "dsrav") X(mult, "mult") X(multu, "multu") X(div, "div") X(divu, "divu") X(dmult, "dmult")    \
    X(dmultu, "dmultu") X(ddiv, "ddiv") X(ddivu, "ddivu") X(add, "add") X(addu, "addu") X(sub, "sub")      \
    X(subu, "subu") X(and_, "and") X(or_, "or") X(xor_, "xor") X(nor, "nor") X(slt, "slt")                 \
    X(sltu, "sltu") X(dadd, "dadd") X(daddu, "daddu") X(dsub, "dsub") X(dsubu, "dsubu") X(tge, "tge")      \
    X(tgeu, "tgeu") X(tlt, "tlt") X(tltu, "tltu") X(teq, "teq") X(tne, "tne") X(dsll, "dsll")              \
    X(dsrl, "dsrl") X(dsra, "dsra") X(dsll32, "dsll32") X(dsrl32, "dsrl32") X(dsra32, "dsra32")            \
    /* REGIMM */                                                                                          \
    X(bltz, "bltz") X(bgez, "bgez") X(bltzl, "bltzl") X(bgezl, "bgezl") X(tgei, "tgei") X(tgeiu, "tgeiu")  \
    X(tlti, "tlti") X(tltiu, "tltiu") X(teqi, "teqi") X(tnei, "tnei") X(bltzal, "bltzal")                  \
    X(bgezal, "bgezal") X(bltzall, "bltzall") X(bgezall, "bgezall")                                       \
    /* primary opcodes */                                                                                 \
    X(j, "j") X(jal, "jal") X(beq, "beq") X(bne, "bne") X(blez, "blez") X(bgtz, "bgtz") X(addi, "addi")    \
    X(addiu, "addiu") X(slti, "slti") X(sltiu, "sltiu") X(andi, "andi") X(ori, "ori") X(xori, "xori")      \
    X(lui, "lui") X(beql, "beql") X(bnel, "bnel") X(blezl, "blezl") X(bgtzl, "bgtzl") X(daddi, "daddi")    \
    X(daddiu, "daddiu") X(ldl, "ldl") X(ldr, "ldr") X(lb, "lb") X(lh, "lh") X(lwl, "lwl") X(lw, "lw")      \
    X(lbu, "lbu") X(lhu, "lhu") X(lwr, "lwr") X(lwu, "lwu") X(sb, "sb") X(sh, "sh") X(swl, "swl")          \
    X(sw, "sw") X(sdl, "sdl") X(sdr, "sdr") X(swr, "swr") X(cache, "cache") X(ll, "ll") X(lwc1, "lwc1")    \
    X(lld, "lld") X(ldc1, "ldc1") X(ld, "ld") X(sc, "sc") X(swc1, "swc1") X(scd, "scd") X(sdc1, "sdc1")    \
    X(sd, "sd")                                                                                           \
    /* COP0 */                                                                                            \
    X(mfc0, "mfc0") X(dmfc0, "dmfc0") X(mtc0, "mtc0") X(dmtc0, "dmtc0") X(tlbr, "tlbr") X(tlbwi, "tlbwi")  \
    X(tlbwr, "tlbwr") X(tlbp, "tlbp") X(eret, "eret")                                                     \
    /* COP1 moves and branches */                                                                         \
    X(mfc1, "mfc1") X(dmfc1, "dmfc1") X(cfc1, "cfc1") X(mtc1, "mtc1") X(dmtc1, "dmtc1") X(ctc1, "ctc1")    \
    X(bc1f, "bc1f") X(bc1t, "bc1t") X(bc1fl, "bc1fl") X(bc1tl, "bc1tl")                                    \
    /* COP1 single */                                                                                     \
    X(add_s, "add.s") X(sub_s, "sub.s") X(mul_s, "mul.s") X(div_s, "div.s") X(sqrt_s, "sqrt.s")            \
    X(abs_s, "abs.s") X(mov_s, "mov.s") X(neg_s, "neg.s") X(round_l_s, "round.l.s")                        \
    X(trunc_l_s, "trunc.l.s") X(ceil_l_s, "ceil.l.s") X(floor_l_s, "floor.l.s") X(round_w_s, "round.w.s")  \
    X(trunc_w_s, "trunc.w.s") X(ceil_w_s, "ceil.w.s") X(floor_w_s, "floor.w.s") X(cvt_d_s, "cvt.d.s")      \
    X(cvt_w_s, "cvt.w.s") X(cvt_l_s, "cvt.l.s") X(c_f_s, "c.f.s") X(c_un_s, "c.un.s") X(c_eq_s, "c.eq.s")  \
    X(c_ueq_s, "c.ueq.s") X(c_olt_s, "c.olt.s") X(c_ult_s, "c.ult.s") X(c_ole_s, "c.ole.s")                \
    X(c_ule_s, "c.ule.s") X(c_sf_s, "c.sf.s") X(c_ngle_s, "c.ngle.s") X(c_seq_s, "c.seq.s")                \
    X(c_ngl_s, "c.ngl.s") X(c_lt_s, "c.lt.s") X(c_nge_s, "c.nge.s") X(c_le_s, "c.le.s")                    \
    X(c_ngt_s, "c.ngt.s")                                                                                 \
    /* COP1 double */                                                                                     \
    X(add_d, "add.d") X(sub_d, "sub.d") X(mul_d, "mul.d") X(div_d, "div.d") X(sqrt_d, "sqrt.d")            \
    X(abs_d, "abs.d") X(mov_d, "mov.d") X(neg_d, "neg.d") X(round_l_d, "round.l.d")                        \
    X(trunc_l_d, "trunc.l.d") X(ceil_l_d, "ceil.l.d") X(floor_l_d, "floor.l.d") X(round_w_d, "round.w.d")  \
    X(trunc_w_d, "trunc.w.d") X(ceil_w_d, "ceil.w.d") X(floor_w_d, "floor.w.d") X(cvt_s_d, "cvt.s.d")      \
    X(cvt_w_d, "cvt.w.d") X(cvt_l_d, "cvt.l.d") X(c_f_d, "c.f.d") X(c_un_d, "c.un.d") X(c_eq_d, "c.eq.d")  \
    X(c_ueq_d, "c.ueq.d") X(c_olt_d, "c.olt.d") X(c_ult_d, "c.ult.d") X(c_ole_d, "c.ole.d")                \
    X(c_ule_d, "c.ule.d") X(c_df_d, "c.df.d") X(c_ngle_d, "c.ngle.d") X(c_deq_d, "c.deq.d")                \
    X(c_ngl_d, "c.ngl.d") X(c_lt_d, "c.lt.d") X(c_nge_d, "c.nge.d") X(c_le_d, "c.le.d")                    \
    X(c_ngt_d, "c.ngt.d")                                                                                 \
    /* COP1 word and long */                                                                              \
    X(cvt_s_w, "cvt.s.w") X(cvt_d_w, "cvt.d.w") X(cvt_s_l, "cvt.s.l") X(cvt_d_l, "cvt.d.l")                \
    /* pseudo-instructions */                                                                             \
    X(b, "b") X(bal, "bal") X(beqz, "beqz") X(bnez, "bnez") X(move, "move") X(not_, "not") X(negu, "negu")

// General registers with a fixed role in the calling convention.
constexpr unsigned kRegGp = 28, kRegSp = 29, kRegRa = 31;

enum class Mnemonic : uint16_t {
#define ZRV_MIPS_ENUM(id, text) id,
    ZRV_MIPS_MNEMONICS(ZRV_MIPS_ENUM)
#undef ZRV_MIPS_ENUM
        count
};

std::string_view mnemonic_name(Mnemonic id);

// Which instructions are reported as the pseudo-instruction a disassembler would show:
// beq r0, r0 as b; beq rs, r0 as beqz; bne rs, r0 as bnez; or rd, rs, r0 as move; nor rd, rs, r0 as
// not; subu rd, r0, rt as negu; bgezal r0 as bal. `enabled` switches all of them at once.
struct PseudoForms {
    bool enabled = true;
    bool b = true;
    bool bal = true;
    bool beqz = true;
    bool bnez = true;
    bool move = true;
    bool not_ = true;
    bool negu = true;
};

// The forms used by every Instruction built without explicit ones. Set once before decoding starts.
void set_pseudo_forms(const PseudoForms& forms);
PseudoForms pseudo_forms();

class Instruction {
public:
    // `word` is the instruction as the CPU reads it (big-endian order taken as a number).
    Instruction(uint32_t word, uint32_t vram);
    Instruction(uint32_t word, uint32_t vram, const PseudoForms& forms);

    Mnemonic id() const { return id_; }
    std::string_view name() const { return mnemonic_name(id_); }
    uint32_t word() const { return word_; }
    uint32_t vram() const { return vram_; }
    bool is_valid() const { return id_ != Mnemonic::invalid; }

    // Conditional and unconditional PC-relative branches (b and bal included); j, jal, jr and jalr
    // are jumps.
    bool is_branch() const;
    bool is_jump() const;
    // The branch target (vram + 4 + offset × 4) or the jump target of j and jal; 0 for any other.
    uint32_t target() const;

    unsigned rs() const { return (word_ >> 21) & 31; }
    unsigned rt() const { return (word_ >> 16) & 31; }
    unsigned rd() const { return (word_ >> 11) & 31; }
    unsigned sa() const { return (word_ >> 6) & 31; }
    unsigned fs() const { return (word_ >> 11) & 31; }
    unsigned ft() const { return (word_ >> 16) & 31; }
    unsigned fd() const { return (word_ >> 6) & 31; }
    uint16_t imm16() const { return uint16_t(word_); }

    // Whether the instruction writes the general register named by its rd or rt field.
    bool writes_rd() const;
    bool writes_rt() const;

    // Mnemonic and operands, e.g. "addiu      $sp, $sp, -0x18".
    std::string text() const;
    // The same with the immediate (or the branch or jump target) shown as `immediate`.
    std::string text(std::string_view immediate) const;

private:
    std::string format(const std::string* immediate) const;

    uint32_t word_;
    uint32_t vram_;
    Mnemonic id_;
};

}  // namespace zrv::mips
