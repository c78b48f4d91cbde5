// The conformance sets (tests/rdp/conformance, conformance-2 and conformance-3, their READMEs give the
// formats):
// RDP command lists with the memory the console's RDP leaves after them. Every case runs through the
// kit on one thread, on the tile pool and with the 4x upscaled pass, and each run must leave exactly
// the expected RDRAM and hidden bits: drawing at a higher scale never changes game memory.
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

// The expected RDRAM (console byte order) and hidden bits (one byte per halfword).
struct Memory {
    std::vector<uint8_t> rdram, hidden;
};

Memory read_expected(const CaseSet& set, const std::string& name, const Case& c) {
    const std::vector<uint8_t> d = gunzip(read_file(kExpectFolder / set.folder / (name + ".expect.gz")));
    need(d.size() >= 88 && std::equal(d.begin(), d.begin() + 8, "ZRDPEXPT") && be32(d, 16) == c.rdram_size,
         name + ": not an expect file (was the set unpacked?)");
    Memory m{c.rdram, {}};
    const size_t at = copy_pieces(d, 88, be32(d, 20), m.rdram, name + ": range");
    need(d.size() - at >= c.rdram_size / 2, name + ": hidden bits");
    m.hidden.assign(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + c.rdram_size / 2));
    return m;
}

// Runs the case through a command processor with `threads` tile threads and `flags` (an upscaling
// flag, or 0).
Memory run_kit(const Case& c, unsigned threads, uint32_t flags = 0) {
    std::vector<uint32_t> words = zrdp::host_words(c);
    rdp::CommandProcessor cp(words.data(), 0, c.rdram_size, c.rdram_size / 8, flags, threads);
    zrdp::set_initial_hidden_bits(c, cp);
    zrdp::run_commands(c, cp);
    Memory m;
    m.rdram.resize(c.rdram_size);
    for (size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b) m.rdram[i * 4 + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
    m.hidden.resize(c.rdram_size / 2);
    for (uint32_t h = 0; h < c.rdram_size / 2; ++h) m.hidden[h] = (cp.hidden_rdram()[h >> 2] >> ((h & 3) * 2)) & 3;
    return m;
}

// How a run's memory differs from the expected: the count of bytes and halfwords, and the first.
std::string differences(const Memory& got, const Memory& want) {
    size_t bytes = 0, halfwords = 0, first_byte = 0, first_half = 0;
    for (size_t i = 0; i < want.rdram.size(); ++i)
        if (got.rdram[i] != want.rdram[i] && bytes++ == 0) first_byte = i;
    for (size_t i = 0; i < want.hidden.size(); ++i)
        if (got.hidden[i] != want.hidden[i] && halfwords++ == 0) first_half = i;
    if (bytes == 0 && halfwords == 0) return "";
    char text[160];
    std::snprintf(text, sizeof text, "%zu RDRAM bytes differ (first at 0x%06zx), %zu halfwords' hidden bits (first at 0x%06zx)",
                  bytes, first_byte, halfwords, first_half * 2);
    return text;
}

void write_outputs(const CaseSet& set, const std::string& name, const Memory& m) {
    const char* folder = std::getenv("ZRV_RDP_CONFORMANCE_OUT");
    if (!folder || !*folder) return;
    const fs::path base = fs::u8path(folder) / set.folder;
    fs::create_directories(base);
    std::ofstream(base / (name + ".rdram"), std::ios::binary).write(reinterpret_cast<const char*>(m.rdram.data()),
                                                                     static_cast<std::streamsize>(m.rdram.size()));
    std::ofstream(base / (name + ".hidden"), std::ios::binary).write(reinterpret_cast<const char*>(m.hidden.data()),
                                                                      static_cast<std::streamsize>(m.hidden.size()));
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
    const Memory single = run_kit(c, 1);
    write_outputs(*ref.set, ref.name, single);
    const Memory pooled = run_kit(c, 4);
    const Memory upscaled = run_kit(c, 4, rdp::kUpscaling4x);
    const std::map<std::string, std::string> known = known_differences(*ref.set);
    if (const auto listed = known.find(ref.name); listed != known.end()) {
        // Not the console's yet, but every run draws the same bytes.
        const std::string diff = differences(single, want);
        EXPECT_NE(diff, "") << ref.name << " now matches: take it off known_differences.txt";
        EXPECT_EQ(differences(pooled, single), "") << "pool against one thread";
        EXPECT_EQ(differences(upscaled, single), "") << "4x against one thread";
        if (!diff.empty()) std::printf("[ known    ] %s (%s): %s\n", ref.name.c_str(), listed->second.c_str(), diff.c_str());
        return;
    }
    EXPECT_EQ(differences(single, want), "") << "one thread";
    EXPECT_EQ(differences(pooled, want), "") << "pool";
    EXPECT_EQ(differences(upscaled, want), "") << "4x";
}

INSTANTIATE_TEST_SUITE_P(Cases, RdpConformance, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<CaseRef>& info) { return std::string(info.param.set->tag) + "_" + info.param.name; });

}  // namespace
}  // namespace rdp_test
