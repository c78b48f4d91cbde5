// Recompiling a synthetic body of MIPS functions (arithmetic, loads and stores, branches, likely
// branches, calls between functions, a switch each) through recompile_mod_function, the live
// generator and finish, against a bare pass over the same words (byte swap and decode only), in the
// same run. Prints megabytes of MIPS code per second for both and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

#include "kit/mips/mips.h"
#include "recompiler/src/live_generator.h"
#include "recompiler/src/translate.h"
#include "runtime/src/mods/mods.h"

namespace {

using Clock = std::chrono::steady_clock;
using zrv::recompiler::RecompContext;

constexpr uint32_t kBase = 0x80100000u;
constexpr size_t kFunctions = 4096;
constexpr int kRounds = 3;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr uint32_t r_type(unsigned funct, unsigned rs, unsigned rt, unsigned rd, unsigned sa = 0) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
constexpr uint32_t i_type(unsigned op, unsigned rs, unsigned rt, int imm) {
    return op << 26 | rs << 21 | rt << 16 | (uint32_t(imm) & 0xFFFF);
}

// One function: a frame, 14 blocks of mixed work, a call of the next function, a switch over three
// cases and the return. Its jump table follows it in the image.
std::vector<uint32_t> make_function(uint32_t vram, uint32_t next, uint32_t& table_vram) {
    enum : unsigned { zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, t0 = 8, t1 = 9, t2 = 10, t7 = 15,
                      sp = 29, ra = 31 };
    std::vector<uint32_t> w = {i_type(9, sp, sp, -32), i_type(43, sp, ra, 16)};
    for (int block = 0; block < 14; ++block) {
        // addu, lw, sw, sll, slt, beq over one, likely branch, xor, lh, sb, andi, mult and mflo.
        w.push_back(r_type(33, a0, a1, v0));
        w.push_back(i_type(35, a0, t0, 4 * block));
        w.push_back(i_type(43, a0, t0, 4 * block + 64));
        w.push_back(r_type(0, 0, t0, t1, 2));
        w.push_back(r_type(42, t1, a1, t2));
        w.push_back(i_type(4, t2, zero, 2));
        w.push_back(0);
        w.push_back(i_type(9, v0, v0, 1));
        w.push_back(i_type(20, a0, a1, 1));
        w.push_back(i_type(9, v1, v1, 1));
        w.push_back(r_type(38, v0, t1, v0));
        w.push_back(i_type(33, a0, t2, 2));
        w.push_back(i_type(40, a0, t2, 3));
        w.push_back(i_type(12, v0, v0, 0xFF));
        w.push_back(r_type(24, v0, a1, 0));
        w.push_back(r_type(18, 0, 0, v1));
    }
    w.push_back(3u << 26 | ((next >> 2) & 0x03FFFFFF));  // jal next
    w.push_back(0);
    // Switch over t7 (0, 4 or 8).
    const size_t switch_at = w.size();
    w.push_back(0);  // lui, filled below
    w.push_back(r_type(33, at, t7, at));
    w.push_back(0);  // lw, filled below
    w.push_back(r_type(8, t7, 0, 0));
    w.push_back(0);
    const uint32_t case0 = vram + 4 * uint32_t(w.size());
    w.insert(w.end(), {i_type(9, zero, v0, 1), r_type(8, ra, 0, 0), i_type(9, sp, sp, 32)});
    const uint32_t case1 = vram + 4 * uint32_t(w.size());
    w.insert(w.end(), {i_type(9, zero, v0, 2), r_type(8, ra, 0, 0), i_type(9, sp, sp, 32)});
    const uint32_t case2 = vram + 4 * uint32_t(w.size());
    w.insert(w.end(), {i_type(35, sp, ra, 16), r_type(8, ra, 0, 0), i_type(9, sp, sp, 32)});
    table_vram = vram + 4 * uint32_t(w.size());
    const uint32_t hi = (table_vram + 0x8000) >> 16;
    w[switch_at] = i_type(15, 0, at, int(hi));
    w[switch_at + 2] = i_type(35, at, t7, int(int16_t(table_vram & 0xFFFF)));
    w.insert(w.end(), {case0, case1, case2, 0});  // the table, then a word that ends it
    return w;
}

uint32_t host_order(uint32_t w) { return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24); }

RecompContext make_body(size_t& mips_bytes) {
    RecompContext context;
    context.sections.resize(1);
    context.sections[0].vram = kBase;
    context.sections[0].relocatable = true;
    uint32_t vram = kBase;
    std::vector<std::vector<uint32_t>> functions;
    for (size_t i = 0; i < kFunctions; ++i) {
        uint32_t table = 0;
        // The next function starts after this one's table; its size is known only once built, so
        // each function calls the one built before it instead (the first calls itself).
        const uint32_t previous = i == 0 ? vram : context.functions.back().vram;
        std::vector<uint32_t> words = make_function(vram, previous, table);
        const size_t code_words = (table - vram) / 4;
        zrv::recompiler::RecompFunction f;
        f.vram = vram;
        f.rom = vram - kBase;
        for (size_t j = 0; j < words.size(); ++j) {
            for (int b = 0; b < 4; ++b) context.code_bytes.push_back(uint8_t(words[j] >> (24 - 8 * b)));
            if (j < code_words) f.words.push_back(host_order(words[j]));
        }
        mips_bytes += 4 * code_words;
        context.functions_by_vram[vram].push_back(context.functions.size());
        context.functions.push_back(std::move(f));
        vram += 4 * uint32_t(words.size());
    }
    context.sections[0].size = vram - kBase;
    return context;
}

}  // namespace

int main() {
    recomp::mods::configure_mips_decoder();
    size_t mips_bytes = 0;
    const RecompContext context = make_body(mips_bytes);
    static const int32_t section_addresses[1] = {int32_t(kBase)};
    zrv::recompiler::jit::LiveGeneratorSettings settings;
    settings.local_section_addresses = section_addresses;

    double recompile_best = 1e30, decode_best = 1e30;
    uint64_t checksum = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        zrv::recompiler::jit::LiveGenerator generator(context.functions.size(), settings);
        for (size_t i = 0; i < context.functions.size(); ++i) {
            std::ostringstream text;
            if (!zrv::recompiler::recompile_mod_function(generator, context, i, text, nullptr, true)) {
                std::printf("mod_recompiler: function %zu failed to translate\n", i);
                return 1;
            }
        }
        zrv::recompiler::jit::LiveRecompiledCode code;
        generator.finish(code);
        if (!code.good) {
            std::printf("mod_recompiler: the generated body is not usable\n");
            return 1;
        }
        recompile_best = std::min(recompile_best, seconds_since(t0));

        t0 = Clock::now();
        for (const auto& f : context.functions) {
            for (size_t j = 0; j < f.words.size(); ++j) {
                const zrv::mips::Instruction ins(host_order(f.words[j]), f.vram + 4 * uint32_t(j));
                checksum += uint64_t(ins.id()) + ins.target();
            }
        }
        decode_best = std::min(decode_best, seconds_since(t0));
    }
    const double mb = double(mips_bytes) / (1024.0 * 1024.0);
    std::printf("mod_recompiler: %zu functions, %.2f MB of MIPS code (checksum %llu)\n", context.functions.size(), mb,
                static_cast<unsigned long long>(checksum % 1000));
    std::printf("mod_recompiler: recompiled %.2f MB/s, decoded only %.2f MB/s, ratio %.1f\n", mb / recompile_best,
                mb / decode_best, recompile_best / decode_best);
    return 0;
}
