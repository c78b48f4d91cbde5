// Random instruction sequences as function bodies, with random relocations and jump-table data:
// analysis and translation give a defined result (true or false, never a crash), which the sanitizer
// build checks for reads out of bounds and undefined behaviour.
#include <gtest/gtest.h>

#include <random>

#include "tests/recompiler/mips_test_code.h"

namespace {

using namespace zrv::test::mips_code;

// Words weighted toward what the analysis and the special rules react to.
uint32_t fuzz_word(std::mt19937& rng) {
    // Drawn ahead of the switch, so an instruction that ignores some of these values still uses up
    // the same draws.
    const unsigned reg = rng() % 32, reg2 = rng() % 32, reg3 = rng() % 32;
    const int imm = int(rng() % 0x10000);
    switch (rng() % 14) {
        case 0: return lui(reg, imm);
        case 1: return addu(reg, reg2, reg3);
        case 2: return addiu(reg, reg2, imm);
        case 3: return lw(reg, imm, rng() % 2 ? sp : reg2);
        case 4: return sw(reg, imm, rng() % 2 ? sp : reg2);
        case 5: return jr(reg);
        // Offsets run from -20 to 19 words while a body has at most 23, so targets fall inside the
        // function as well as before and behind it.
        case 6: return beq(reg, reg2, int(rng() % 40) - 20);
        case 7: return beql(reg, reg2, int(rng() % 40) - 20);
        case 8: return jal(0x80001000u + 4 * (rng() % 64));
        case 9: return j(0x80001000u + 4 * (rng() % 64));
        case 10: return jalr(rng() % 2 ? ra : reg, reg2);
        case 11: return nop();
        // Takes the draws 12 and 13, so about one word in seven is entirely random and may be no
        // valid instruction.
        default: return uint32_t(rng());
    }
}

TEST(TranslationFuzz, RandomBodies) {
    // The fixed seed gives the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 rng(77);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3000; ++round) {
        CodeBody body;
        const size_t functions = 1 + rng() % 3;
        uint32_t vram = CodeBody::kBase;
        for (size_t f = 0; f < functions; ++f) {
            // Zero words is a possible length, which makes an empty function. With a gap of zero
            // words as well, the next function starts at the same address.
            std::vector<uint32_t> words(rng() % 24);
            for (uint32_t& w : words) w = fuzz_word(rng);
            body.add_function(vram, words, "f" + std::to_string(f));
            vram += 4 * uint32_t(words.size()) + 4 * (rng() % 3);
        }
        // Table-like data after the code: addresses inside and outside the functions.
        for (uint32_t a = 0x80001100u; a < 0x80001140u; a += 4) {
            // Two in three entries point into the 40 words from the base on; the rest are random
            // and usually point nowhere useful.
            body.put_word(a, rng() % 3 ? CodeBody::kBase + 4 * (rng() % 40) : rng());
        }
        auto& relocs = body.context.sections[0].relocs;
        for (uint32_t a = CodeBody::kBase; a < vram; a += 4) {
            // About one word in six gets a relocation. Walking the addresses upward keeps the list
            // sorted by address.
            if (rng() % 6 != 0) continue;
            const uint16_t sections[] = {0, 1, zrv::recompiler::kSectionImport, zrv::recompiler::kSectionEvent,
                                         zrv::recompiler::kSectionAbsolute, uint16_t(rng())};
            // Values in braces are evaluated left to right, so the seed yields the same record
            // with any compiler.
            relocs.push_back({a, uint32_t(rng() % 0x100), uint32_t(rng() % 8), sections[rng() % 6], uint8_t(rng() % 8), rng() % 2 == 0});
        }
        body.context.keep_reference_relocs = rng() % 2;
        body.context.skip_addend_check = rng() % 2;
        // The address is that of the table-like data written above.
        if (rng() % 4 == 0) body.context.sections[0].got_address = 0x80001100u;
        if (rng() % 4 == 0) body.context.section_remap[0] = 7;
        for (size_t f = 0; f < functions; ++f) {
            zrv::recompiler::StaticFunctionLists statics(1);
            zrv::test::RecordingGenerator gen;
            std::ostringstream text;
            const bool ok = zrv::recompiler::recompile_mod_function(gen, body.context, f, text,
                                                                    rng() % 2 ? &statics : nullptr, true);
            // A failed translation must leave the text stream in a failed state, and a successful
            // one must not.
            ASSERT_EQ(ok, text.good());
            ASSERT_FALSE(gen.ops.empty());
            // A failed function may stop after any operation; a successful one has to be closed
            // with "end".
            if (ok) {
                ASSERT_EQ(gen.ops.back(), "end");
            }
        }
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

}  // namespace
