#pragma once
// Hand encoding of the few MIPS instructions the recompiler tests need, and a code body of one
// section to hold test functions. Words are kept the way the symbol-file reader stores them: the
// code image's four bytes read as a host-order word.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recompiler/src/recomp_context.h"
#include "recompiler/src/translate.h"
#include "runtime/src/mods/mods.h"
#include "tests/kit/recording_generator.h"

namespace zrv::test::mips_code {

enum Reg : unsigned { zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7, t0 = 8, t6 = 14, t7 = 15, gp = 28, sp = 29, t9 = 25, ra = 31 };

constexpr uint32_t r_type(unsigned funct, unsigned rs, unsigned rt, unsigned rd, unsigned sa = 0) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
constexpr uint32_t i_type(unsigned op, unsigned rs, unsigned rt, int imm) {
    return op << 26 | rs << 21 | rt << 16 | (uint32_t(imm) & 0xFFFF);
}
constexpr uint32_t nop() { return 0; }
constexpr uint32_t addu(unsigned rd, unsigned rs, unsigned rt) { return r_type(33, rs, rt, rd); }
constexpr uint32_t addiu(unsigned rt, unsigned rs, int imm) { return i_type(9, rs, rt, imm); }
constexpr uint32_t lui(unsigned rt, int imm) { return i_type(15, 0, rt, imm); }
constexpr uint32_t lw(unsigned rt, int offset, unsigned base) { return i_type(35, base, rt, offset); }
constexpr uint32_t sw(unsigned rt, int offset, unsigned base) { return i_type(43, base, rt, offset); }
constexpr uint32_t jr(unsigned rs) { return r_type(8, rs, 0, 0); }
constexpr uint32_t jalr(unsigned rd, unsigned rs) { return r_type(9, rs, 0, rd); }
constexpr uint32_t j(uint32_t target) { return 2u << 26 | ((target >> 2) & 0x03FFFFFF); }
constexpr uint32_t jal(uint32_t target) { return 3u << 26 | ((target >> 2) & 0x03FFFFFF); }
// Branch offsets are in instructions from the delay slot.
constexpr uint32_t beq(unsigned rs, unsigned rt, int offset) { return i_type(4, rs, rt, offset); }
constexpr uint32_t bne(unsigned rs, unsigned rt, int offset) { return i_type(5, rs, rt, offset); }
constexpr uint32_t beql(unsigned rs, unsigned rt, int offset) { return i_type(20, rs, rt, offset); }
constexpr uint32_t bgezal(unsigned rs, int offset) { return i_type(1, rs, 17, offset); }
// A branch by its primary opcode (beq 4, bne 5, blez 6, bgtz 7 and the likely forms 20..23).
constexpr uint32_t branch(unsigned op, unsigned rs, unsigned rt, int offset) { return i_type(op, rs, rt, offset); }
// A REGIMM branch by its rt code: bltz 0, bgez 1, bltzl 2, bgezl 3.
constexpr uint32_t regimm(unsigned code, unsigned rs, int offset) { return i_type(1, rs, code, offset); }
// bc1f 0, bc1t 1, bc1fl 2, bc1tl 3 (nd and tf bits).
constexpr uint32_t bc1(unsigned nd_tf, int offset) { return i_type(17, 8, nd_tf, offset); }
constexpr uint32_t mfc0(unsigned rt, unsigned rd) { return 16u << 26 | rt << 16 | rd << 11; }
constexpr uint32_t ctc1(unsigned rt, unsigned fs) { return 17u << 26 | 6u << 21 | rt << 16 | fs << 11; }
constexpr uint32_t trunc_l_s(unsigned fd, unsigned fs) { return 17u << 26 | 16u << 21 | fs << 11 | fd << 6 | 9; }
constexpr uint32_t syscall() { return 12; }
constexpr uint32_t or_(unsigned rd, unsigned rs, unsigned rt) { return r_type(37, rs, rt, rd); }
constexpr uint32_t sra(unsigned rd, unsigned rt, unsigned sa) { return r_type(3, 0, rt, rd, sa); }
constexpr uint32_t dsll32(unsigned rd, unsigned rt, unsigned sa) { return r_type(60, 0, rt, rd, sa); }
constexpr uint32_t daddu(unsigned rd, unsigned rs, unsigned rt) { return r_type(45, rs, rt, rd); }
// An R-type operation rd, rs, rt by its funct (slt 42, sltu 43); the variable shifts take rd, rt, rs
// (sllv 4, srlv 6, srav 7, dsllv 20, dsrlv 22, dsrav 23).
constexpr uint32_t r_op(unsigned funct, unsigned rd, unsigned rs, unsigned rt) { return r_type(funct, rs, rt, rd); }
constexpr uint32_t shift_by(unsigned funct, unsigned rd, unsigned rt, unsigned rs) { return r_type(funct, rs, rt, rd); }
constexpr uint32_t mfhi(unsigned rd) { return r_type(16, 0, 0, rd); }
constexpr uint32_t mflo(unsigned rd) { return r_type(18, 0, 0, rd); }
// mult 24, multu 25, div 26, divu 27, dmult 28, dmultu 29, ddiv 30, ddivu 31.
constexpr uint32_t hi_lo(unsigned funct, unsigned rs, unsigned rt) { return r_type(funct, rs, rt, 0); }
// A load or store by its primary opcode: rt, offset(base).
constexpr uint32_t memory(unsigned op, unsigned rt, int offset, unsigned base) { return i_type(op, base, rt, offset); }
constexpr uint32_t cop1_s(unsigned funct, unsigned fd, unsigned fs, unsigned ft = 0) {
    return 17u << 26 | 16u << 21 | ft << 16 | fs << 11 | fd << 6 | funct;
}
constexpr uint32_t cop1_d(unsigned funct, unsigned fd, unsigned fs, unsigned ft = 0) {
    return 17u << 26 | 17u << 21 | ft << 16 | fs << 11 | fd << 6 | funct;
}
constexpr uint32_t dmfc1(unsigned rt, unsigned fs) { return 17u << 26 | 1u << 21 | rt << 16 | fs << 11; }
constexpr uint32_t mfc1(unsigned rt, unsigned fs) { return 17u << 26 | rt << 16 | fs << 11; }
constexpr uint32_t mtc1(unsigned rt, unsigned fs) { return 17u << 26 | 4u << 21 | rt << 16 | fs << 11; }
constexpr uint32_t cfc1(unsigned rt, unsigned fs) { return 17u << 26 | 2u << 21 | rt << 16 | fs << 11; }

constexpr uint32_t host_word(uint32_t w) { return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24); }

// One relocatable section at 0x80000000, code image offset 0, whose image grows as functions and
// data are added; test functions start at kBase unless they need room below.
struct CodeBody {
    static constexpr uint32_t kBase = 0x80001000u;
    recompiler::RecompContext context;

    CodeBody() {
        recomp::mods::configure_mips_decoder();
        context.sections.resize(1);
        context.sections[0].vram = 0x80000000u;
        context.sections[0].relocatable = true;
        context.sections[0].name = "mod_section_0";
    }

    void put_word(uint32_t vram, uint32_t word, uint16_t section = 0) {
        recompiler::RecompSection& s = context.sections[section];
        const size_t offset = s.rom + (vram - s.vram);
        if (context.code_bytes.size() < offset + 4) context.code_bytes.resize(offset + 4);
        for (int i = 0; i < 4; ++i) context.code_bytes[offset + i] = uint8_t(word >> (24 - 8 * i));
        s.size = std::max<uint32_t>(s.size, uint32_t(vram + 4 - s.vram));
    }

    size_t add_function(uint32_t vram, const std::vector<uint32_t>& words, const std::string& name,
                        uint16_t section = 0) {
        recompiler::RecompFunction f;
        f.vram = vram;
        f.rom = context.sections[section].rom + (vram - context.sections[section].vram);
        f.name = name;
        f.section_index = section;
        for (size_t i = 0; i < words.size(); ++i) {
            f.words.push_back(host_word(words[i]));
            put_word(vram + uint32_t(4 * i), words[i], section);
        }
        const size_t index = context.functions.size();
        context.functions.push_back(std::move(f));
        context.functions_by_vram[vram].push_back(index);
        context.sections[section].function_indices.push_back(index);
        return index;
    }
};

struct Translated {
    bool ok = false;
    bool text_good = false;
    std::vector<std::string> ops;
    std::string out;
    std::string err;
};

inline Translated translate(const recompiler::RecompContext& context, size_t function_index,
                            recompiler::StaticFunctionLists* statics = nullptr) {
    RecordingGenerator gen;
    std::ostringstream text;
    Translated t;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    t.ok = recompiler::recompile_mod_function(gen, context, function_index, text, statics, true);
    t.err = testing::internal::GetCapturedStderr();
    t.out = testing::internal::GetCapturedStdout();
    t.text_good = text.good();
    t.ops = gen.ops;
    return t;
}

}  // namespace zrv::test::mips_code
