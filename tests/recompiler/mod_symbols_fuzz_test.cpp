// Damaged symbol files: random, truncated and bit-flipped files give a result code and, on failure,
// an empty context; the sanitizer build checks that nothing reads or allocates out of bounds.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "recompiler/src/mod_symbols.h"
#include "tests/kit/mod_symbols_writer.h"

namespace {

using namespace zrv::recompiler;

// Builds the undamaged file that the test parses once as it is and then damages. It puts at least
// one entry in each table it fills, so that damage can land in many kinds of record.
std::vector<uint8_t> rich_file() {
    zrv::test::ModSymbolsWriter w;
    w.sections.push_back({0, 0, 0x80002000u, 16, 0, {{0, 8}, {8, 8}}, {{0, 4, 0, 0xFFFFFFFEu}, {4, 5, 8, 0x80000001u}}});
    w.sections.push_back({0, 16, 0x80003000u, 8, 8, {{0, 8}}, {{0, 6, 0, 0x00001000u}}});
    // Names are added first because the records below store the pair each call returns; ev serves
    // both the dependency event and the mod's own event.
    const auto dep = w.name("dep"), f = w.name("f"), ev = w.name("ev"), ex = w.name("ex");
    w.dependencies = {{0, dep.first, dep.second}};
    w.imports = {{f.first, f.second, 0}};
    w.dependency_events = {{ev.first, ev.second, 0}};
    w.replacements = {{0, 0x1000, 0x80100000u, 0}};
    w.exports = {{1, ex.first, ex.second}};
    w.callbacks = {{0, 2}};
    w.events = {{ev.first, ev.second}};
    w.hooks = {{2, 0x1000, 0x80100010u, 1}};
    return w.bytes();
}

void check(const std::vector<uint8_t>& file, const std::vector<uint8_t>& code) {
    RecompContext context;
    // The 0x1000 entry matches the address used by the replacement and the hook in rich_file.
    const ModSymbolsResult result = parse_mod_symbols(file, code, {{0x1000u, 0}}, context);
    ASSERT_LE(int(result), 4);
    // Either outcome is accepted, since some damage still leaves a file that parses; only a
    // failure has to leave the context empty.
    if (result != ModSymbolsResult::Good) {
        ASSERT_TRUE(context.sections.empty() && context.functions.empty() && context.dependencies.empty() &&
                    context.hooks.empty() && context.events.empty());
    }
}

TEST(ModSymbolsFuzz, RandomTruncatedAndFlippedFiles) {
    const std::vector<uint8_t> good = rich_file();
    // 24 bytes cover both sections: 16 at offset 0 and 8 at offset 16.
    const std::vector<uint8_t> code(24, 0xAB);
    RecompContext context;
    ASSERT_EQ(parse_mod_symbols(good, code, {{0x1000u, 0}}, context), ModSymbolsResult::Good);

    testing::internal::CaptureStdout();
    // The fixed seed repeats the same damage on every run.
    std::mt19937 rng(76);
    // Runs from the empty prefix to the whole file.
    for (size_t n = 0; n <= good.size(); ++n) check({good.begin(), good.begin() + n}, code);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> file = good;
        const int flips = 1 + int(rng() % 4);
        for (int i = 0; i < flips; ++i) file[rng() % file.size()] ^= uint8_t(1u << (rng() % 8));
        check(file, code);
        // Whole words replaced with extremes reach the counts and sizes.
        std::vector<uint8_t> words = good;
        // Picks an aligned word that fits whole: with 10 bytes, at is 0 or 4.
        const size_t at = (rng() % (words.size() / 4)) * 4;
        const uint32_t value = rng() % 2 ? 0xFFFFFFFFu : rng();
        for (int i = 0; i < 4; ++i) words[at + i] = uint8_t(value >> (8 * i));
        check(words, code);
        std::vector<uint8_t> noise(rng() % 200);
        for (uint8_t& b : noise) b = uint8_t(rng());
        // Half of the long enough noise files borrow the good file's first 12 bytes, so parsing
        // can get further before meeting noise.
        if (noise.size() >= 12 && rng() % 2) {
            std::copy(good.begin(), good.begin() + 12, noise.begin());
        }
        check(noise, code);
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
