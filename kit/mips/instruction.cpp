// Decoding: the opcode fields of a word to its mnemonic, then the pseudo-instruction forms.
#include <array>
#include <atomic>

#include "kit/mips/mips.h"

namespace zrv::mips {

namespace {

using M = Mnemonic;
// Fills the table slots that have no mnemonic, so a lookup needs no separate validity test.
constexpr M X_ = M::invalid;

// Indexed by the top six bits of the word. Slots 0, 1, 16 and 17 stay X_ because decode sends
// those opcodes to their own tables or functions before it looks here.
constexpr std::array<M, 64> kPrimary = {
    X_,     X_,     M::j,     M::jal,    M::beq,  M::bne,  M::blez,  M::bgtz,   //
    M::addi, M::addiu, M::slti, M::sltiu, M::andi, M::ori, M::xori, M::lui,     //
    X_,     X_,     X_,       X_,        M::beql, M::bnel, M::blezl, M::bgtzl,  //
    M::daddi, M::daddiu, M::ldl, M::ldr, X_,     X_,      X_,       X_,         //
    M::lb,  M::lh,  M::lwl,   M::lw,     M::lbu,  M::lhu,  M::lwr,   M::lwu,    //
    M::sb,  M::sh,  M::swl,   M::sw,     M::sdl,  M::sdr,  M::swr,   M::cache,  //
    M::ll,  M::lwc1, X_,      X_,        M::lld,  M::ldc1, X_,       M::ld,     //
    M::sc,  M::swc1, X_,      X_,        M::scd,  M::sdc1, X_,       M::sd,     //
};

// Indexed by the low six bits when the opcode is 0. The word 0x00851021 ends in function 33, which
// is addu.
constexpr std::array<M, 64> kSpecial = {
    M::sll,  X_,         M::srl,   M::sra,    M::sllv,  X_,         M::srlv,   M::srav,    //
    M::jr,   M::jalr,    X_,       X_,        M::syscall, M::break_, X_,       M::sync,    //
    M::mfhi, M::mthi,    M::mflo,  M::mtlo,   M::dsllv, X_,         M::dsrlv,  M::dsrav,   //
    M::mult, M::multu,   M::div,   M::divu,   M::dmult, M::dmultu,  M::ddiv,   M::ddivu,   //
    M::add,  M::addu,    M::sub,   M::subu,   M::and_,  M::or_,     M::xor_,   M::nor,     //
    X_,      X_,         M::slt,   M::sltu,   M::dadd,  M::daddu,   M::dsub,   M::dsubu,   //
    M::tge,  M::tgeu,    M::tlt,   M::tltu,   M::teq,   X_,         M::tne,    X_,         //
    M::dsll, X_,         M::dsrl,  M::dsra,   M::dsll32, X_,        M::dsrl32, M::dsra32,  //
};

// Opcode 1 has no function field; the rt field picks the operation instead. In 0x04110003 rt is
// 17, which gives bgezal.
constexpr std::array<M, 32> kRegimm = {
    M::bltz,   M::bgez,   M::bltzl,   M::bgezl, X_, X_, X_, X_,  //
    M::tgei,   M::tgeiu,  M::tlti,    M::tltiu, M::teqi, X_, M::tnei, X_,                   //
    M::bltzal, M::bgezal, M::bltzall, M::bgezall, X_, X_, X_, X_,                           //
    X_,        X_,        X_,         X_,       X_,     X_, X_,       X_,                   //
};

// Functions 0..63 of the S and D formats; the two differ only in their conversions.
constexpr std::array<M, 64> kCop1Single = {
    M::add_s,     M::sub_s,     M::mul_s,    M::div_s,     M::sqrt_s,    M::abs_s,    M::mov_s,    M::neg_s,     //
    M::round_l_s, M::trunc_l_s, M::ceil_l_s, M::floor_l_s, M::round_w_s, M::trunc_w_s, M::ceil_w_s, M::floor_w_s, //
    X_, X_, X_, X_, X_, X_, X_, X_,                                                                             //
    X_, X_, X_, X_, X_, X_, X_, X_,                                                                             //
    X_,           M::cvt_d_s,   X_,          X_,           M::cvt_w_s,   M::cvt_l_s,  X_,          X_,          //
    X_, X_, X_, X_, X_, X_, X_, X_,                                                                             //
    M::c_f_s,     M::c_un_s,    M::c_eq_s,   M::c_ueq_s,   M::c_olt_s,   M::c_ult_s,  M::c_ole_s,  M::c_ule_s,  //
    M::c_sf_s,    M::c_ngle_s,  M::c_seq_s,  M::c_ngl_s,   M::c_lt_s,    M::c_nge_s,  M::c_le_s,   M::c_ngt_s,  //
};

constexpr std::array<M, 64> kCop1Double = {
    M::add_d,     M::sub_d,     M::mul_d,    M::div_d,     M::sqrt_d,    M::abs_d,    M::mov_d,    M::neg_d,     //
    M::round_l_d, M::trunc_l_d, M::ceil_l_d, M::floor_l_d, M::round_w_d, M::trunc_w_d, M::ceil_w_d, M::floor_w_d, //
    X_, X_, X_, X_, X_, X_, X_, X_,                                                                             //
    X_, X_, X_, X_, X_, X_, X_, X_,                                                                             //
    M::cvt_s_d,   X_,           X_,          X_,           M::cvt_w_d,   M::cvt_l_d,  X_,          X_,          //
    X_, X_, X_, X_, X_, X_, X_, X_,                                                                             //
    M::c_f_d,     M::c_un_d,    M::c_eq_d,   M::c_ueq_d,   M::c_olt_d,   M::c_ult_d,  M::c_ole_d,  M::c_ule_d,  //
    M::c_df_d,    M::c_ngle_d,  M::c_deq_d,  M::c_ngl_d,   M::c_lt_d,    M::c_nge_d,  M::c_le_d,   M::c_ngt_d,  //
};

// The rs field chooses between the register moves and, at 16, a second group told apart by the low
// six bits. For example 0x42000018 has rs 16 and function 24, so it is eret.
M decode_cop0(uint32_t word) {
    const unsigned rs = (word >> 21) & 31;
    switch (rs) {
        case 0: return M::mfc0;
        case 1: return M::dmfc0;
        case 4: return M::mtc0;
        case 5: return M::dmtc0;
        case 16:
            switch (word & 63) {
                case 1: return M::tlbr;
                case 2: return M::tlbwi;
                case 6: return M::tlbwr;
                case 8: return M::tlbp;
                case 24: return M::eret;
                default: return X_;
            }
        default: return X_;
    }
}

// The format field in bits 21 to 25 selects a move, a branch or an arithmetic table; the function
// field matters only for formats 16, 17, 20 and 21.
M decode_cop1(uint32_t word) {
    const unsigned fmt = (word >> 21) & 31;
    const unsigned function = word & 63;
    switch (fmt) {
        case 0: return M::mfc1;
        case 1: return M::dmfc1;
        case 2: return M::cfc1;
        case 4: return M::mtc1;
        case 5: return M::dmtc1;
        case 6: return M::ctc1;
        // Bit 0 of rt selects branch on true and bit 1 the likely variant. Any higher bit set
        // makes rt 4 or more, which is outside kBc and decodes as invalid.
        case 8: {
            constexpr M kBc[4] = {M::bc1f, M::bc1t, M::bc1fl, M::bc1tl};
            const unsigned rt = (word >> 16) & 31;
            return rt < 4 ? kBc[rt] : X_;
        }
        case 16: return kCop1Single[function];
        case 17: return kCop1Double[function];
        // Formats 20 and 21 hold 32-bit and 64-bit integers, for which only the conversions to
        // single and double are known here.
        case 20: return function == 32 ? M::cvt_s_w : function == 33 ? M::cvt_d_w : X_;
        case 21: return function == 32 ? M::cvt_s_l : function == 33 ? M::cvt_d_l : X_;
        default: return X_;
    }
}

// Reads only the fields that select the operation. Bits that the chosen operation leaves unused
// are not checked, so an addu with a nonzero shift field still decodes as addu.
M decode(uint32_t word) {
    // Must precede the switch: an all-zero word would otherwise come out of kSpecial[0] as sll.
    // Other shifts into $zero remain sll.
    if (word == 0) return M::nop;
    switch (word >> 26) {
        case 0: return kSpecial[word & 63];
        case 1: return kRegimm[(word >> 16) & 31];
        case 16: return decode_cop0(word);
        case 17: return decode_cop1(word);
        default: return kPrimary[word >> 26];
    }
}

// Renames an operation when an operand is $zero and the matching form is switched on. The word
// itself is untouched, so the register fields keep their encoded values. With enabled false the
// other switches have no effect.
M apply_pseudo_forms(M id, uint32_t word, const PseudoForms& forms) {
    if (!forms.enabled) return id;
    const unsigned rs = (word >> 21) & 31, rt = (word >> 16) & 31;
    switch (id) {
        case M::beq:
            // Comparing $zero with itself is always true, so this is an unconditional branch. It
            // is settled before the beqz test: with forms.b off it stays beq, even when beqz is
            // on.
            if (rs == 0 && rt == 0) return forms.b ? M::b : id;
            return rt == 0 && forms.beqz ? M::beqz : id;
        case M::bne: return rt == 0 && forms.bnez ? M::bnez : id;
        // Only a zero rt counts. An or with $zero in rs and the source in rt copies a register as
        // well but stays or, because the move text prints rs.
        case M::or_: return rt == 0 && forms.move ? M::move : id;
        case M::nor: return rt == 0 && forms.not_ ? M::not_ : id;
        case M::subu: return rs == 0 && forms.negu ? M::negu : id;
        // $zero is never negative, so the branch is always taken and just links.
        case M::bgezal: return rs == 0 && forms.bal ? M::bal : id;
        default: return id;
    }
}

// The forms packed as bits, in PseudoForms' member order, so they can be swapped atomically.
uint8_t pack(const PseudoForms& f) {
    // pseudo_forms() unpacks the same positions, so a new or moved member must change both places.
    // All eight bits are in use; another form needs a wider type here and in current_forms.
    return uint8_t(f.enabled | f.b << 1 | f.bal << 2 | f.beqz << 3 | f.bnez << 4 | f.move << 5 | f.not_ << 6 |
                   f.negu << 7);
}

// Shared by the whole process. The start value has every bit set, which means all forms are on.
std::atomic<uint8_t> current_forms{0xFF};

// Expanded from the same list that the text lookup relies on, so a name is found by using the
// enumerator as index.
constexpr std::string_view kNames[] = {
#define ZRV_MIPS_NAME(id, text) text,
    ZRV_MIPS_MNEMONICS(ZRV_MIPS_NAME)
#undef ZRV_MIPS_NAME
};
// Stops the build if the number of names and enumerators ever differ, which would shift or overrun
// the lookup.
static_assert(std::size(kNames) == size_t(M::count));

}  // namespace

std::string_view mnemonic_name(Mnemonic id) {
    // An id past the end yields the first name instead of reading outside the array.
    return size_t(id) < std::size(kNames) ? kNames[size_t(id)] : kNames[0];
}

void set_pseudo_forms(const PseudoForms& forms) { current_forms.store(pack(forms)); }

PseudoForms pseudo_forms() {
    // One load gives a set that belongs together, even if another thread calls set_pseudo_forms
    // meanwhile.
    const uint8_t bits = current_forms.load();
    auto bit = [&](int n) { return ((bits >> n) & 1) != 0; };
    return {bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7)};
}

// Takes the forms in force at this moment; a later set_pseudo_forms does not rename an instruction
// already built. Pass the forms explicitly for a result independent of the shared setting.
Instruction::Instruction(uint32_t word, uint32_t vram) : Instruction(word, vram, pseudo_forms()) {}

Instruction::Instruction(uint32_t word, uint32_t vram, const PseudoForms& forms)
    : word_(word), vram_(vram), id_(apply_pseudo_forms(decode(word), word, forms)) {}

// Tests the id after renaming, so b, bal, beqz and bnez have to be listed beside the real
// branches. A new branch form missing here would lose its target in target().
bool Instruction::is_branch() const {
    switch (id_) {
        case M::beq: case M::bne: case M::blez: case M::bgtz: case M::beql: case M::bnel: case M::blezl:
        case M::bgtzl: case M::bltz: case M::bgez: case M::bltzl: case M::bgezl: case M::bltzal:
        case M::bgezal: case M::bltzall: case M::bgezall: case M::bc1f: case M::bc1t: case M::bc1fl:
        case M::bc1tl: case M::b: case M::bal: case M::beqz: case M::bnez:
            return true;
        default:
            return false;
    }
}

bool Instruction::is_jump() const {
    return id_ == M::j || id_ == M::jal || id_ == M::jr || id_ == M::jalr;
}

uint32_t Instruction::target() const {
    // The offset counts words from the delay slot. At 0x80000400 an immediate of 0xFFFF is -1,
    // giving 0x80000404 - 4, the branch itself. Unsigned addition lets the address wrap.
    if (is_branch()) return vram_ + 4 + uint32_t(int32_t(int16_t(imm16())) * 4);
    // The 26-bit field supplies bits 2 to 27 and the delay slot's address the top four. At
    // 0x80001000, 0x0C000100 goes to 0x80000400.
    if (id_ == M::j || id_ == M::jal) return ((vram_ + 4) & 0xF0000000u) | ((word_ & 0x03FFFFFFu) << 2);
    // Also the answer for jr and jalr, whose destination is in a register, so 0 does not prove
    // that control stays here.
    return 0;
}

// Says whether rd is a destination in this encoding, even when rd is $zero. The renamed forms
// move, not_ and negu are listed because id_ no longer holds the original operation.
bool Instruction::writes_rd() const {
    switch (id_) {
        case M::sll: case M::srl: case M::sra: case M::sllv: case M::srlv: case M::srav: case M::jalr:
        case M::mfhi: case M::mflo: case M::dsllv: case M::dsrlv: case M::dsrav: case M::add: case M::addu:
        case M::sub: case M::subu: case M::and_: case M::or_: case M::xor_: case M::nor: case M::slt:
        case M::sltu: case M::dadd: case M::daddu: case M::dsub: case M::dsubu: case M::dsll: case M::dsrl:
        case M::dsra: case M::dsll32: case M::dsrl32: case M::dsra32: case M::move: case M::not_:
        case M::negu:
            return true;
        default:
            return false;
    }
}

// Covers immediates, loads and moves out of a coprocessor. sc and scd count although they store,
// since they return success or failure in rt. Plain stores and moves to a coprocessor only read
// rt. The link register set by jal or bal is reported by neither this nor writes_rd.
bool Instruction::writes_rt() const {
    switch (id_) {
        case M::addi: case M::addiu: case M::slti: case M::sltiu: case M::andi: case M::ori: case M::xori:
        case M::lui: case M::daddi: case M::daddiu: case M::ldl: case M::ldr: case M::lb: case M::lh:
        case M::lwl: case M::lw: case M::lbu: case M::lhu: case M::lwr: case M::lwu: case M::ll: case M::lld:
        case M::ld: case M::sc: case M::scd: case M::mfc0: case M::dmfc0: case M::mfc1: case M::dmfc1:
        case M::cfc1:
            return true;
        default:
            return false;
    }
}

}  // namespace zrv::mips
