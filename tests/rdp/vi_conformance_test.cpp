// The VI conformance set (tests/rdp/vi-conformance, its README gives the formats): framebuffers in
// memory with the VI registers that show them, and the picture the console's VI puts out for each,
// cut to the kit's framing, with a mask of the pixels compared. Every case runs through the kit's
// scan-out on one thread and on the tile pool, with the VI's own filters as the status register asks
// for them, and both pictures must hold the expected R, G and B on every compared pixel.
//
// The expected pictures are kept xz-compressed; the build unpacks each into a gzip file beside the
// test data, which is read here with zlib. With the environment variable ZRV_VI_CONFORMANCE_OUT set
// to a folder, the one-thread picture of each case is written there as NAME.vi.rgba, the output
// vi-conformance/check_vi.py compares and shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "tests/rdp/zrdp_case.h"

namespace rdp_test {
namespace {

namespace fs = std::filesystem;
using zrdp::be32;
using zrdp::need;

const fs::path kViSetFolder = fs::u8path(ZRV_VI_CONFORMANCE_SET);
const fs::path kViExpectFolder = fs::u8path(ZRV_VI_CONFORMANCE_EXPECT);

constexpr size_t kPictureHeader = 8;  // width and height, u32 big-endian

// A picture: RGBA8 rows, and for an expected one the mask of compared pixels (1 = compared).
struct ViPicture {
    uint32_t w = 0, h = 0;
    std::vector<rdp::RGBA> px;
    std::vector<uint8_t> mask;
};

ViPicture read_expected_picture(const std::string& name) {
    const std::vector<uint8_t> d = zrdp::gunzip(zrdp::read_file(kViExpectFolder / (name + ".expect.gz")));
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

// The case's SYNC_FULL on a command processor with `threads` tile threads over its memory, then
// its VI registers and a scan-out with the VI's filters on, each as the status register asks.
ViPicture scan_out_case(const zrdp::Case& c, unsigned threads) {
    std::vector<uint32_t> words = zrdp::host_words(c);
    rdp::CommandProcessor cp(words.data(), 0, c.rdram_size, c.rdram_size / 8, 0, threads);
    zrdp::set_initial_hidden_bits(c, cp);
    zrdp::run_commands(c, cp);
    for (unsigned r = 0; r < rdp::kViRegisterCount; ++r) cp.set_vi_register(r, c.vi[r]);
    ViPicture p;
    unsigned w = 0, h = 0;
    cp.scanout_sync(p.px, w, h, rdp::ScanoutOptions{});
    p.w = w;
    p.h = h;
    return p;
}

// How a picture differs from the expected one on the mask: the count of pixels whose R, G or B
// differ, the first of them and the largest difference in one channel.
std::string differences(const ViPicture& got, const ViPicture& want) {
    if (got.w != want.w || got.h != want.h)
        return "picture of " + std::to_string(got.w) + " x " + std::to_string(got.h) + ", expected " +
               std::to_string(want.w) + " x " + std::to_string(want.h);
    size_t count = 0, first = 0;
    int largest = 0;
    for (size_t i = 0; i < want.px.size(); ++i) {
        if (!want.mask[i]) continue;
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

void write_output(const std::string& name, const ViPicture& p) {
    const char* folder = std::getenv("ZRV_VI_CONFORMANCE_OUT");
    if (!folder || !*folder) return;
    const fs::path base = fs::u8path(folder);
    fs::create_directories(base);
    std::ofstream out(base / (name + ".vi.rgba"), std::ios::binary);
    const uint8_t header[kPictureHeader] = {uint8_t(p.w >> 24), uint8_t(p.w >> 16), uint8_t(p.w >> 8), uint8_t(p.w),
                                            uint8_t(p.h >> 24), uint8_t(p.h >> 16), uint8_t(p.h >> 8), uint8_t(p.h)};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(p.px.data()), static_cast<std::streamsize>(p.px.size() * sizeof(rdp::RGBA)));
}

std::vector<std::string> vi_case_names() { return zrdp::case_names(kViSetFolder); }

class ViConformance : public ::testing::TestWithParam<std::string> {};

TEST(ViConformanceSet, HoldsEveryStage) {
    const std::vector<std::string> names = vi_case_names();
    EXPECT_EQ(names.size(), 32u) << kViSetFolder.string();
    for (const char* stage : {"fetch", "aa1", "aa0", "divot1", "divot2", "dfilt2", "dfilt1", "gamma", "game"}) {
        const std::string prefix = std::string("vi_") + stage + "_";
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }))
            << stage;
    }
}

TEST_P(ViConformance, ShowsTheConsolesPictureOnOneThreadAndOnThePool) {
    const std::string name = GetParam();
    zrdp::Case c;
    ViPicture want;
    try {
        c = zrdp::read_case(kViSetFolder / (name + ".zrdp"), name);
        need(c.has_vi, name + ": no VI registers");
        want = read_expected_picture(name);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    const ViPicture single = scan_out_case(c, 1);
    write_output(name, single);
    const ViPicture pooled = scan_out_case(c, 4);
    EXPECT_EQ(differences(single, want), "") << "one thread";
    EXPECT_EQ(differences(pooled, want), "") << "pool";
}

INSTANTIATE_TEST_SUITE_P(Cases, ViConformance, ::testing::ValuesIn(vi_case_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace rdp_test
