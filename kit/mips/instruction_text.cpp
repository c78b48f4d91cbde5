// The text of an instruction: its mnemonic padded to a column, then its operands with ABI register
// names and hexadecimal immediates.
#include <fmt/format.h>

#include "kit/mips/mips.h"

namespace zrv::mips {

namespace {

using M = Mnemonic;

// Indexed by register number, so the order is fixed: entry 29 must be $sp and entry 31 $ra.
constexpr const char* kGpr[32] = {"$zero", "$at", "$v0", "$v1", "$a0", "$a1", "$a2", "$a3",
                                  "$t0",   "$t1", "$t2", "$t3", "$t4", "$t5", "$t6", "$t7",
                                  "$s0",   "$s1", "$s2", "$s3", "$s4", "$s5", "$s6", "$s7",
                                  "$t8",   "$t9", "$k0", "$k1", "$gp", "$sp", "$fp", "$ra"};

// The Reserved entries keep each name at its register number; removing one would shift all those
// after it.
constexpr const char* kCop0[32] = {"Index",    "Random",   "EntryLo0", "EntryLo1", "Context",  "PageMask", "Wired",
                                   "Reserved07", "BadVAddr", "Count",  "EntryHi",  "Compare",  "Status",   "Cause",
                                   "EPC",      "PRId",     "Config",   "LLAddr",   "WatchLo",  "WatchHi",  "XContext",
                                   "Reserved21", "Reserved22", "Reserved23", "Reserved24", "Reserved25", "PErr",
                                   "CacheErr", "TagLo",    "TagHi",    "ErrorEPC", "Reserved31"};

// Operand layouts. Each name lists the fields in printed order, which often differs from their
// order in the word: RdRsRt prints the destination first although rd is encoded after rs and rt.
enum class Operands {
    None, RdRsRt, RdRtSa, RdRtRs, Rs, Rd, RsRt, Jalr, Code, RtRsSigned, RtRsUnsigned, RtImm, RtMem, FtMem,
    CacheMem, RsRtTarget, RsTarget, Target, RsSigned, Cop0Move, Cop1Move, Cop1Control, FdFsFt, FdFs, FsFt,
    RdRs, RdRt,
};

// Maps an id to its layout. Ids with a layout of their own are named in the switch; the remaining
// floating-point ones are recognised by their spelling, and whatever is left prints without
// operands. A new integer mnemonic must therefore be added here, or its registers will not show.
Operands operands_of(M id) {
    switch (id) {
        case M::add: case M::addu: case M::sub: case M::subu: case M::and_: case M::or_: case M::xor_:
        case M::nor: case M::slt: case M::sltu: case M::dadd: case M::daddu: case M::dsub: case M::dsubu:
            return Operands::RdRsRt;
        case M::sll: case M::srl: case M::sra: case M::dsll: case M::dsrl: case M::dsra: case M::dsll32:
        case M::dsrl32: case M::dsra32:
            return Operands::RdRtSa;
        // Variable shifts print the value in rt before the amount in rs, the reverse of the order
        // used by RdRsRt.
        case M::sllv: case M::srlv: case M::srav: case M::dsllv: case M::dsrlv: case M::dsrav:
            return Operands::RdRtRs;
        case M::jr: case M::mthi: case M::mtlo: return Operands::Rs;
        case M::mfhi: case M::mflo: return Operands::Rd;
        case M::jalr: return Operands::Jalr;
        case M::mult: case M::multu: case M::div: case M::divu: case M::dmult: case M::dmultu: case M::ddiv:
        case M::ddivu: case M::tge: case M::tgeu: case M::tlt: case M::tltu: case M::teq: case M::tne:
            return Operands::RsRt;
        case M::syscall: case M::break_: return Operands::Code;
        case M::addi: case M::addiu: case M::slti: case M::sltiu: case M::daddi: case M::daddiu:
            return Operands::RtRsSigned;
        case M::andi: case M::ori: case M::xori: return Operands::RtRsUnsigned;
        case M::lui: return Operands::RtImm;
        case M::ldl: case M::ldr: case M::lb: case M::lh: case M::lwl: case M::lw: case M::lbu: case M::lhu:
        case M::lwr: case M::lwu: case M::sb: case M::sh: case M::swl: case M::sw: case M::sdl: case M::sdr:
        case M::swr: case M::ll: case M::lld: case M::ld: case M::sc: case M::scd: case M::sd:
            return Operands::RtMem;
        case M::lwc1: case M::ldc1: case M::swc1: case M::sdc1: return Operands::FtMem;
        case M::cache: return Operands::CacheMem;
        case M::beq: case M::bne: case M::beql: case M::bnel: return Operands::RsRtTarget;
        // beqz and bnez belong here and not with beq and bne, because the $zero in rt is already
        // implied by the name.
        case M::blez: case M::bgtz: case M::blezl: case M::bgtzl: case M::bltz: case M::bgez: case M::bltzl:
        case M::bgezl: case M::bltzal: case M::bgezal: case M::bltzall: case M::bgezall: case M::beqz:
        case M::bnez:
            return Operands::RsTarget;
        case M::j: case M::jal: case M::b: case M::bal: case M::bc1f: case M::bc1t: case M::bc1fl:
        case M::bc1tl:
            return Operands::Target;
        case M::tgei: case M::tgeiu: case M::tlti: case M::tltiu: case M::teqi: case M::tnei:
            return Operands::RsSigned;
        case M::mfc0: case M::dmfc0: case M::mtc0: case M::dmtc0: return Operands::Cop0Move;
        case M::mfc1: case M::dmfc1: case M::mtc1: case M::dmtc1: return Operands::Cop1Move;
        case M::cfc1: case M::ctc1: return Operands::Cop1Control;
        case M::add_s: case M::sub_s: case M::mul_s: case M::div_s: case M::add_d: case M::sub_d:
        case M::mul_d: case M::div_d:
            return Operands::FdFsFt;
        case M::move: case M::not_: return Operands::RdRs;
        case M::negu: return Operands::RdRt;
        default:
            break;
    }
    // Reached only by ids not listed above. The compare test has to come first, since those names
    // contain a dot as well and would otherwise print fd. Three-operand arithmetic such as add_s
    // must be caught by the switch, or it would lose ft.
    const std::string_view name = mnemonic_name(id);
    if (name.starts_with("c.")) return Operands::FsFt;
    if (name.find('.') != std::string_view::npos) return Operands::FdFs;
    return Operands::None;
}

// Writes the sign before the prefix, so -32 becomes -0x20 and 0 becomes 0x0. Widening to 64 bits
// before negating keeps the lowest int32_t value from overflowing.
std::string signed_hex(int32_t value) {
    return value < 0 ? fmt::format("-0x{:X}", -int64_t(value)) : fmt::format("0x{:X}", value);
}

}  // namespace

std::string Instruction::text() const { return format(nullptr); }

// The given text replaces the number, for example with a symbol name. An empty view still counts
// as a replacement, because format tests the pointer and not the length.
std::string Instruction::text(std::string_view immediate) const {
    const std::string shown(immediate);
    return format(&shown);
}

// Builds the text for both overloads. A non-null immediate stands in for the branch target and for
// signed and unsigned immediates alike; layouts that print none of these, such as shifts, ignore
// it.
std::string Instruction::format(const std::string* immediate) const {
    const int16_t simm = int16_t(imm16());
    // The this-> is required, since the plain name already means the local string being
    // initialised. For anything but a branch, j or jal the value is 0 and no layout prints it.
    const std::string target = immediate ? *immediate : fmt::format("0x{:08X}", this->target());
    const std::string imm_signed = immediate ? *immediate : signed_hex(simm);
    const std::string imm_unsigned = immediate ? *immediate : fmt::format("0x{:X}", imm16());
    const char *rs_name = kGpr[rs()], *rt_name = kGpr[rt()], *rd_name = kGpr[rd()];

    std::string operands;
    switch (operands_of(id_)) {
        case Operands::None: break;
        case Operands::RdRsRt: operands = fmt::format("{}, {}, {}", rd_name, rs_name, rt_name); break;
        // The amount is decimal and is printed as sa() returns it, without the extra 32 that
        // dsll32, dsrl32 and dsra32 imply.
        case Operands::RdRtSa: operands = fmt::format("{}, {}, {}", rd_name, rt_name, sa()); break;
        case Operands::RdRtRs: operands = fmt::format("{}, {}, {}", rd_name, rt_name, rs_name); break;
        case Operands::Rs: operands = rs_name; break;
        case Operands::Rd: operands = rd_name; break;
        case Operands::RsRt: operands = fmt::format("{}, {}", rs_name, rt_name); break;
        // Linking to $ra is the usual case, so register 31 is left out and only another rd is
        // written.
        case Operands::Jalr:
            operands = rd() == 31 ? std::string(rs_name) : fmt::format("{}, {}", rd_name, rs_name);
            break;
        // The code is the 20 bits between opcode and function. For 0x0007000D that is 0x1C00; a
        // zero code leaves operands empty and the mnemonic stands alone.
        case Operands::Code: {
            const uint32_t code = (word_ >> 6) & 0xFFFFF;
            if (code != 0) operands = fmt::format("0x{:X}", code);
            break;
        }
        case Operands::RtRsSigned: operands = fmt::format("{}, {}, {}", rt_name, rs_name, imm_signed); break;
        case Operands::RtRsUnsigned: operands = fmt::format("{}, {}, {}", rt_name, rs_name, imm_unsigned); break;
        // lui shows its half-word unsigned, so 0x8000 appears as 0x8000 and not as -0x8000.
        case Operands::RtImm: operands = fmt::format("{}, {}", rt_name, imm_unsigned); break;
        case Operands::RtMem: operands = fmt::format("{}, {}({})", rt_name, imm_signed, rs_name); break;
        case Operands::FtMem: operands = fmt::format("$f{}, {}({})", ft(), imm_signed, rs_name); break;
        // In cache the rt field holds an operation number, not a register, and is therefore
        // printed as two hexadecimal digits.
        case Operands::CacheMem: operands = fmt::format("0x{:02X}, {}({})", rt(), imm_signed, rs_name); break;
        case Operands::RsRtTarget: operands = fmt::format("{}, {}, {}", rs_name, rt_name, target); break;
        case Operands::RsTarget: operands = fmt::format("{}, {}", rs_name, target); break;
        case Operands::Target: operands = target; break;
        case Operands::RsSigned: operands = fmt::format("{}, {}", rs_name, imm_signed); break;
        case Operands::Cop0Move: operands = fmt::format("{}, ${}", rt_name, kCop0[rd()]); break;
        case Operands::Cop1Move: operands = fmt::format("{}, $f{}", rt_name, fs()); break;
        case Operands::Cop1Control: operands = fmt::format("{}, $fcr{}", rt_name, fs()); break;
        case Operands::FdFsFt: operands = fmt::format("$f{}, $f{}, $f{}", fd(), fs(), ft()); break;
        case Operands::FdFs: operands = fmt::format("$f{}, $f{}", fd(), fs()); break;
        case Operands::FsFt: operands = fmt::format("$f{}, $f{}", fs(), ft()); break;
        case Operands::RdRs: operands = fmt::format("{}, {}", rd_name, rs_name); break;
        case Operands::RdRt: operands = fmt::format("{}, {}", rd_name, rt_name); break;
    }
    // Has to precede the test for empty operands, which an invalid id would also meet. Printing
    // the raw word keeps its bits, and the spacing puts it in the same column as ordinary
    // operands.
    if (id_ == M::invalid) return fmt::format(".word      0x{:08X}", word_);
    // Returns the bare name, so nop or eret carries no trailing padding.
    if (operands.empty()) return std::string(name());
    // The name is padded to 10 characters and followed by a space, so operands start at the
    // twelfth. A longer name is not cut and pushes its operands right. The word 0x27BDFFE0 gives
    // addiu with $sp, $sp, -0x20.
    return fmt::format("{:<10} {}", name(), operands);
}

}  // namespace zrv::mips
