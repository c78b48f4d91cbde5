// The VI conformance sets (tests/rdp/vi-conformance and vi-conformance-2, their READMEs give the
// formats): framebuffers in memory with the VI registers that show them, and the picture the
// console's VI puts out for each, cut to the kit's framing, with a mask of the pixels compared. Every
// case runs through the kit's scan-out with the VI's own filters as the status register asks for
// them, on one thread and on the tile pool with every picture pooled (a case's picture is smaller
// than the pool's least by default), and both pictures must hold the expected R, G and B on every
// compared pixel. At 4x, where the console has no picture to compare, the pool must give what one
// thread gives.
//
// The expected pictures are kept xz-compressed; the build unpacks each into a gzip file beside the
// test data, a folder per set, which is read here with zlib. With the environment variable
// ZRV_VI_CONFORMANCE_OUT set to a folder, the one-thread picture of each case is written into its
// set's folder under it as NAME.vi.rgba, the output the sets' check_vi.py compares and shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/rdp/zrdp_case.h"

namespace rdp_test {
namespace {

namespace fs = std::filesystem;
using zrdp::be32;
using zrdp::need;

const fs::path kSetsFolder = fs::u8path(ZRV_VI_CONFORMANCE_SETS);
const fs::path kExpectFolder = fs::u8path(ZRV_VI_CONFORMANCE_EXPECT);

struct ViSet {
    const char* folder;
    const char* tag;  // before each case's name in the test's name
    size_t cases;
    std::vector<const char*> groups;  // the middle part of case names
};
const ViSet kSets[] = {
    {"vi-conformance", "set1", 32, {"fetch", "aa1", "aa0", "divot1", "divot2", "dfilt2", "dfilt1", "gamma", "game"}},
    {"vi-conformance-2", "set2", 28, {"lower", "lowerctl", "order", "orderctl", "reach", "reachctl", "daily"}},
};

// A case of one of the sets.
struct CaseRef {
    const ViSet* set;
    std::string name;
};

void PrintTo(const CaseRef& ref, std::ostream* os) { *os << ref.set->folder << '/' << ref.name; }

std::vector<std::string> case_names(const ViSet& set) { return zrdp::case_names(kSetsFolder / set.folder); }

std::vector<CaseRef> all_cases() {
    std::vector<CaseRef> cases;
    for (const ViSet& set : kSets)
        for (std::string& name : case_names(set)) cases.push_back({&set, std::move(name)});
    return cases;
}

constexpr size_t kPictureHeader = 8;  // width and height, u32 big-endian

// A picture: RGBA8 rows, and for an expected one the mask of compared pixels (1 = compared).
struct ViPicture {
    uint32_t w = 0, h = 0;
    std::vector<rdp::RGBA> px;
    std::vector<uint8_t> mask;
};

ViPicture read_expected_picture(const ViSet& set, const std::string& name) {
    const std::vector<uint8_t> d =
        zrdp::gunzip(zrdp::read_file(kExpectFolder / set.folder / (name + ".expect.gz")));
    need(d.size() >= kPictureHeader, name + ": not an expected picture (was the set unpacked?)");
    ViPicture p;
    p.w = be32(d, 0);
    p.h = be32(d, 4);
    const size_t pixels = size_t{p.w} * p.h;
    need(p.w <= 4096 && p.h <= 4096 && d.size() == kPictureHeader + pixels * 5, name + ": expected picture size");
    p.px.resize(pixels);
    std::memcpy(p.px.data(), d.data() + kPictureHeader, pixels * 4);
    p.mask.assign(d.begin() + static_cast<std::ptrdiff_t>(kPictureHeader + pixels * 4), d.end());
    return p;
}

// How the scan-out runs: its tile threads, the upscaling flag (or 0), and whether every picture goes
// to the pool.
struct Run {
    unsigned threads;
    uint32_t flags;
    bool every_picture_pooled;
};
constexpr Run kOneThread{1, 0, false}, kPool{4, 0, true}, kOneThread4x{1, rdp::kUpscaling4x, false},
    kPool4x{4, rdp::kUpscaling4x, true};

// The case's SYNC_FULL on a command processor over its memory, then its VI registers and a scan-out
// with the VI's filters on, each as the status register asks.
ViPicture scan_out_case(const zrdp::Case& c, const Run& run) {
    std::vector<uint32_t> words = zrdp::host_words(c);
    rdp::CommandProcessor cp(words.data(), 0, c.rdram_size, c.rdram_size / 8, run.flags, run.threads);
    zrdp::set_initial_hidden_bits(c, cp);
    zrdp::run_commands(c, cp);
    for (unsigned r = 0; r < rdp::kViRegisterCount; ++r) cp.set_vi_register(r, c.vi[r]);
    rdp::ScanoutOptions options;
    if (run.every_picture_pooled) options.pooled_scan_pixels = 0;
    ViPicture p;
    unsigned w = 0, h = 0;
    cp.scanout_sync(p.px, w, h, options);
    p.w = w;
    p.h = h;
    return p;
}

// How a picture differs from the expected one on the mask (every pixel without one): the count of
// pixels whose R, G or B differ, the first of them and the largest difference in one channel.
std::string differences(const ViPicture& got, const ViPicture& want) {
    if (got.w != want.w || got.h != want.h)
        return "picture of " + std::to_string(got.w) + " x " + std::to_string(got.h) + ", expected " +
               std::to_string(want.w) + " x " + std::to_string(want.h);
    size_t count = 0, first = 0;
    int largest = 0;
    for (size_t i = 0; i < want.px.size(); ++i) {
        if (!want.mask.empty() && !want.mask[i]) continue;
        const rdp::RGBA &a = got.px[i], &b = want.px[i];
        const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        if (d == 0) continue;
        if (count++ == 0) first = i;
        largest = std::max(largest, d);
    }
    if (count == 0) return "";
    char text[160];
    std::snprintf(text, sizeof text, "%zu compared pixels differ (first at %zu, %zu), by up to %d", count,
                  first % want.w, first / want.w, largest);
    return text;
}

void write_output(const ViSet& set, const std::string& name, const ViPicture& p) {
    const char* folder = std::getenv("ZRV_VI_CONFORMANCE_OUT");
    if (!folder || !*folder) return;
    const fs::path base = fs::u8path(folder) / set.folder;
    fs::create_directories(base);
    std::ofstream out(base / (name + ".vi.rgba"), std::ios::binary);
    const uint8_t header[kPictureHeader] = {uint8_t(p.w >> 24), uint8_t(p.w >> 16), uint8_t(p.w >> 8), uint8_t(p.w),
                                            uint8_t(p.h >> 24), uint8_t(p.h >> 16), uint8_t(p.h >> 8), uint8_t(p.h)};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(p.px.data()), static_cast<std::streamsize>(p.px.size() * sizeof(rdp::RGBA)));
}

class ViConformance : public ::testing::TestWithParam<CaseRef> {};

TEST(ViConformanceSet, HoldsEveryGroup) {
    for (const ViSet& set : kSets) {
        const std::vector<std::string> names = case_names(set);
        EXPECT_EQ(names.size(), set.cases) << set.folder;
        for (const char* group : set.groups) {
            const std::string prefix = std::string("vi_") + group + "_";
            EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }))
                << set.folder << ": " << group;
        }
    }
}

TEST_P(ViConformance, ShowsTheConsolesPictureOnOneThreadAndOnThePool) {
    const CaseRef& ref = GetParam();
    zrdp::Case c;
    ViPicture want;
    try {
        c = zrdp::read_case(kSetsFolder / ref.set->folder / (ref.name + ".zrdp"), ref.name);
        need(c.has_vi, ref.name + ": no VI registers");
        want = read_expected_picture(*ref.set, ref.name);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    const ViPicture single = scan_out_case(c, kOneThread);
    write_output(*ref.set, ref.name, single);
    EXPECT_EQ(differences(single, want), "") << "one thread";
    EXPECT_EQ(differences(scan_out_case(c, kPool), want), "") << "pool";
    // At 4x the picture is four times the console's each way, the pool's bands the one thread's bytes.
    const ViPicture single4x = scan_out_case(c, kOneThread4x);
    EXPECT_EQ(single4x.w, single.w * 4);
    EXPECT_EQ(single4x.h, single.h * 4);
    EXPECT_EQ(differences(scan_out_case(c, kPool4x), single4x), "") << "pool at 4x against one thread at 4x";
}

INSTANTIATE_TEST_SUITE_P(Cases, ViConformance, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<CaseRef>& info) {
                             return std::string(info.param.set->tag) + "_" + info.param.name;
                         });

}  // namespace
}  // namespace rdp_test
