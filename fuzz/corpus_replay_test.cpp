// Every harness over its seed inputs, as an ordinary test: the seeds still go through the code
// without a fault after any change, without running the fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

// One row of the harness table: name is the text both tests match against seed folder names, and
// input is the function that takes the bytes.
struct Harness {
    const char* name;
    int (*input)(const uint8_t*, size_t);
};

// A new harness needs a row here and a folder of the same name holding at least one seed: with no
// folder the directory iterator throws, and with an empty one the seeds check fails.
const Harness kHarnesses[] = {
    {"rom_image", zrv::fuzz::rom_image_input},       {"config_file", zrv::fuzz::config_file_input},
    {"command_line", zrv::fuzz::command_line_input}, {"pak_image", zrv::fuzz::pak_image_input},
    {"save_image", zrv::fuzz::save_image_input},     {"demo_recording", zrv::fuzz::demo_recording_input},
    {"zip_archive", zrv::fuzz::zip_archive_input},   {"mod_manifest", zrv::fuzz::mod_manifest_input},
    {"mod_state_files", zrv::fuzz::mod_state_files_input}, {"bps_patch", zrv::fuzz::bps_patch_input},
    {"mod_code", zrv::fuzz::mod_code_input},
};

// Every seed folder belongs to a harness of the list above.
TEST(FuzzSeeds, EverySeedFolderHasItsHarness) {
    for (const auto& e : fs::directory_iterator(ZRV_FUZZ_CORPUS_DIR)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(std::any_of(std::begin(kHarnesses), std::end(kHarnesses),
                                [&](const Harness& h) { return name == h.name; }))
            << name;
    }
}

TEST(FuzzSeeds, EveryHarnessTakesItsSeedsAndTheEmptyInput) {
    for (const Harness& h : kHarnesses) {
        SCOPED_TRACE(h.name);
        const fs::path folder = fs::path(ZRV_FUZZ_CORPUS_DIR) / h.name;
        std::vector<fs::path> seeds;
        for (const auto& e : fs::directory_iterator(folder)) seeds.push_back(e.path());
        // Directory iteration has no fixed order, and harnesses keep static state between inputs,
        // so sorting makes a failing run repeatable.
        std::sort(seeds.begin(), seeds.end());
        EXPECT_FALSE(seeds.empty()) << folder;
        // Null data with size zero: a harness has to test size before it reads data.
        EXPECT_EQ(h.input(nullptr, 0), 0);
        for (const fs::path& seed : seeds) {
            std::ifstream f(seed, std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            EXPECT_EQ(h.input(bytes.data(), bytes.size()), 0) << seed;
        }
    }
}

}  // namespace
