// The conformance sets (tests/rdp/conformance, conformance-2 and conformance-3, their READMEs give the
// formats):
// RDP command lists with the memory the console's RDP leaves after them. Every case runs through the
// kit on one thread, several times on the tile pool and with the 4x upscaled pass, and each run must
// leave exactly the expected RDRAM and hidden bits: drawing at a higher scale or on more threads never
// changes game memory. One more run on one thread draws every span through the pipeline's general
// loop alone (rdp::use_general_pixel_loop), which must leave the bytes of the loops made per state.
//
// A set may list in known_differences.txt the cases the kit does not match yet, each with what still
// differs. A listed case must still be drawn alike by every run, and fails once it matches, so that
// the list only ever shrinks.
//
// The expected results are kept xz-compressed; the build unpacks each into a gzip file beside the
// test data, which is read here with zlib. With the environment variable ZRV_RDP_CONFORMANCE_OUT
// set to a folder, the one-thread run of each case is written into its set's folder under it as
// NAME.rdram and NAME.hidden, the outputs the sets' check.py compares and shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/rdp/zrdp_case.h"

namespace rdp_test {
namespace {

namespace fs = std::filesystem;

// Each set's expected results are unpacked into a folder of its own (sets 2 and 3 share case names).
const fs::path kSetsFolder = fs::u8path(ZRV_RDP_CONFORMANCE_SETS);
const fs::path kExpectFolder = fs::u8path(ZRV_RDP_CONFORMANCE_EXPECT);

struct CaseSet {
    const char* folder;
    const char* tag;  // before each case's name in the test's name: sets 2 and 3 share case names
    size_t cases;
    std::vector<const char*> categories;
};
const CaseSet kSets[] = {
    {"conformance", "set1", 78, {"fills_", "flat_", "shaded_", "zbuf_", "textured_", "texrect_", "race_"}},
    {"conformance-2", "set2", 80, {"persp_", "lod_", "key_yuv_", "img8_", "field_", "selftex_", "edge_", "menu_"}},
    {"conformance-3", "set3", 59, {"lod_", "img8_", "key_yuv_", "persp_", "fills_", "zbuf_", "edge_", "probe_"}},
};

using zrdp::be32;
using zrdp::Case;
using zrdp::copy_pieces;
using zrdp::gunzip;
using zrdp::need;
using zrdp::read_file;

// Game memory as the kit holds it: 32-bit words in host order, and the hidden bits four halfwords
// a byte. Runs are compared as such, whole, and read byte by byte only where they differ: each case
// is drawn several times.
struct Memory {
    std::vector<uint32_t> words;
    std::vector<uint8_t> hidden;
    uint8_t byte(size_t a) const { return static_cast<uint8_t>(words[a >> 2] >> (24 - 8 * (a & 3))); }
    uint8_t hidden_bits(size_t halfword) const { return (hidden[halfword >> 2] >> ((halfword & 3) * 2)) & 3; }
};

// The case's memory before its first command.
Memory initial_memory(const Case& c) { return Memory{zrdp::host_words(c), zrdp::initial_hidden_bits(c)}; }

// The expected RDRAM and hidden bits (one byte per halfword in the file).
Memory read_expected(const CaseSet& set, const std::string& name, const Case& c) {
    const std::vector<uint8_t> d = gunzip(read_file(kExpectFolder / set.folder / (name + ".expect.gz")));
    need(d.size() >= 88 && std::equal(d.begin(), d.begin() + 8, "ZRDPEXPT") && be32(d, 16) == c.rdram_size,
         name + ": not an expect file (was the set unpacked?)");
    Case final_state;
    final_state.rdram_size = c.rdram_size;
    final_state.rdram = c.rdram;
    const size_t at = copy_pieces(d, 88, be32(d, 20), final_state.rdram, name + ": range");
    need(d.size() - at >= c.rdram_size / 2, name + ": hidden bits");
    Memory m{zrdp::host_words(final_state), std::vector<uint8_t>(c.rdram_size / 8)};
    for (uint32_t h = 0; h < c.rdram_size / 2; ++h) m.hidden[h >> 2] |= static_cast<uint8_t>((d[at + h] & 3) << ((h & 3) * 2));
    return m;
}

// The pooled runs of each case, by their threads: a few, with the bands dealt differently.
constexpr unsigned kPoolRuns[] = {4, 3, 8};

// Runs the case from `start` through a command processor with `threads` tile threads and `flags`
// (an upscaling flag, or 0).
Memory run_kit(const Case& c, const Memory& start, unsigned threads, uint32_t flags = 0) {
    Memory m = start;
    rdp::CommandProcessor cp(m.words.data(), 0, c.rdram_size, c.rdram_size / 8, flags, threads);
    zrdp::set_hidden_bits(cp, m.hidden);
    zrdp::run_commands(c, cp);
    m.hidden = cp.hidden_rdram();
    return m;
}

// The same on one thread, every span through the general per-pixel loop.
Memory run_general_loop(const Case& c, const Memory& start) {
    struct GeneralLoop {
        GeneralLoop() { rdp::use_general_pixel_loop(true); }
        ~GeneralLoop() { rdp::use_general_pixel_loop(false); }
    } general;
    return run_kit(c, start, 1);
}

// How a run's memory differs from the expected: the count of bytes and halfwords, and the first.
std::string differences(const Memory& got, const Memory& want) {
    if (got.words == want.words && got.hidden == want.hidden) return "";
    size_t bytes = 0, halfwords = 0, first_byte = 0, first_half = 0;
    for (size_t w = 0; w < want.words.size(); ++w)
        if (got.words[w] != want.words[w])
            for (size_t a = w * 4; a < w * 4 + 4; ++a)
                if (got.byte(a) != want.byte(a) && bytes++ == 0) first_byte = a;
    for (size_t i = 0; i < want.hidden.size(); ++i)
        if (got.hidden[i] != want.hidden[i])
            for (size_t h = i * 4; h < i * 4 + 4; ++h)
                if (got.hidden_bits(h) != want.hidden_bits(h) && halfwords++ == 0) first_half = h;
    char text[160];
    std::snprintf(text, sizeof text, "%zu RDRAM bytes differ (first at 0x%06zx), %zu halfwords' hidden bits (first at 0x%06zx)",
                  bytes, first_byte, halfwords, first_half * 2);
    return text;
}

// The outputs check.py reads: RDRAM in console byte order and a byte of hidden bits per halfword.
void write_outputs(const CaseSet& set, const std::string& name, const Memory& m) {
    const char* folder = std::getenv("ZRV_RDP_CONFORMANCE_OUT");
    if (!folder || !*folder) return;
    const fs::path base = fs::u8path(folder) / set.folder;
    fs::create_directories(base);
    std::vector<uint8_t> rdram(m.words.size() * 4), hidden(m.hidden.size() * 4);
    for (size_t a = 0; a < rdram.size(); ++a) rdram[a] = m.byte(a);
    for (size_t h = 0; h < hidden.size(); ++h) hidden[h] = m.hidden_bits(h);
    std::ofstream(base / (name + ".rdram"), std::ios::binary).write(reinterpret_cast<const char*>(rdram.data()),
                                                                     static_cast<std::streamsize>(rdram.size()));
    std::ofstream(base / (name + ".hidden"), std::ios::binary).write(reinterpret_cast<const char*>(hidden.data()),
                                                                      static_cast<std::streamsize>(hidden.size()));
}

// A case of one of the sets.
struct CaseRef {
    const CaseSet* set;
    std::string name;
};

std::vector<std::string> case_names(const CaseSet& set) { return zrdp::case_names(kSetsFolder / set.folder); }

std::vector<CaseRef> all_cases() {
    std::vector<CaseRef> cases;
    for (const CaseSet& set : kSets)
        for (std::string& name : case_names(set)) cases.push_back({&set, std::move(name)});
    return cases;
}

// A set's known_differences.txt: a case and what still differs, one a line; '#' lines are comments.
std::map<std::string, std::string> known_differences(const CaseSet& set) {
    std::map<std::string, std::string> known;
    std::ifstream in(kSetsFolder / set.folder / "known_differences.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t name_end = line.find_first_of(" \t");
        const size_t reason = line.find_first_not_of(" \t", name_end);
        known[line.substr(0, name_end)] = reason == std::string::npos ? "" : line.substr(reason);
    }
    return known;
}

class RdpConformance : public ::testing::TestWithParam<CaseRef> {};

TEST(RdpConformanceSet, HoldsEveryCategory) {
    for (const CaseSet& set : kSets) {
        const std::vector<std::string> names = case_names(set);
        EXPECT_EQ(names.size(), set.cases) << set.folder;
        for (const char* category : set.categories)
            EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(category, 0) == 0; }))
                << set.folder << ": " << category;
        // Every known difference names a case of its set and says what differs.
        for (const auto& [name, reason] : known_differences(set)) {
            EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name)) << set.folder << ": " << name;
            EXPECT_NE(reason, "") << set.folder << ": " << name;
        }
    }
}

TEST_P(RdpConformance, LeavesTheConsolesMemoryOnOneThreadOnThePoolAndAt4x) {
    const CaseRef& ref = GetParam();
    Case c;
    Memory want;
    try {
        c = zrdp::read_case(kSetsFolder / ref.set->folder / (ref.name + ".zrdp"), ref.name);
        want = read_expected(*ref.set, ref.name, c);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    const Memory start = initial_memory(c);
    const Memory single = run_kit(c, start, 1);
    write_outputs(*ref.set, ref.name, single);
    const Memory upscaled = run_kit(c, start, 4, rdp::kUpscaling4x);
    const std::map<std::string, std::string> known = known_differences(*ref.set);
    const auto listed = known.find(ref.name);
    if (listed != known.end()) {
        // Not the console's yet, but every run draws the same bytes.
        const std::string diff = differences(single, want);
        EXPECT_NE(diff, "") << ref.name << " now matches: take it off known_differences.txt";
        EXPECT_EQ(differences(upscaled, single), "") << "4x against one thread";
        if (!diff.empty()) std::printf("[ known    ] %s (%s): %s\n", ref.name.c_str(), listed->second.c_str(), diff.c_str());
    } else {
        EXPECT_EQ(differences(single, want), "") << "one thread";
        EXPECT_EQ(differences(upscaled, want), "") << "4x";
    }
    // The pool must draw the one thread's bytes on every run, whichever of its threads draws the
    // rows where bands meet: a race there shows only on some runs.
    for (const unsigned threads : kPoolRuns)
        EXPECT_EQ(differences(run_kit(c, start, threads), single), "") << "pool of " << threads << " against one thread";
    EXPECT_EQ(differences(run_general_loop(c, start), single), "") << "the general loop alone against one thread";
}

INSTANTIATE_TEST_SUITE_P(Cases, RdpConformance, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<CaseRef>& info) { return std::string(info.param.set->tag) + "_" + info.param.name; });

}  // namespace
}  // namespace rdp_test
