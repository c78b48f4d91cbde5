// Mangled manifests, stored configurations and patches, seeded from valid ones: every input gives a
// result, never a crash, an exception or a sanitizer report.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "runtime/src/mods/bps_patch.h"
#include "runtime/src/mods/manifest.h"
#include "runtime/src/recomp.h"
#include "tests/kit/temp_folder.h"
#include "tests/mods/bps_writer.h"
#include "tests/mods/mod_manifest_fixture.h"

using namespace recomp::mods;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Truncates, flips bits, overwrites bytes or makes up a whole random input, by turns.
std::vector<uint8_t> mangle(const std::vector<uint8_t>& seed, std::mt19937& rng, int round) {
    // Works on a copy, so the seed stays intact for the next round. The round number picks the
    // kind of damage, which gives each kind a quarter of the rounds when their count is a multiple
    // of four.
    std::vector<uint8_t> out = seed;
    // Uniform over 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest size, so
    // callers pass size + 1 or check for an empty buffer first.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    switch (round % 4) {
        // The new length runs from 0 to the full size, so an empty input and an unchanged seed
        // both occur.
        case 0: out.resize(pick(seed.size() + 1)); break;
        case 1:
            // One to four flips. The same bit can be drawn twice, which undoes the first flip.
            for (int i = 0, n = 1 + static_cast<int>(pick(4)); i < n && !out.empty(); i++)
                out[pick(out.size())] ^= static_cast<uint8_t>(1u << pick(8));
            break;
        case 2:
            for (int i = 0, n = 1 + static_cast<int>(pick(8)); i < n && !out.empty(); i++)
                out[pick(out.size())] = static_cast<uint8_t>(rng());
            break;
        default:
            // Up to twice the seed's length, so inputs longer than the valid one are tried too.
            out.resize(pick(2 * seed.size() + 1));
            for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
            break;
    }
    return out;
}

// A valid manifest that uses many optional parts at once, so that damage can land in any of them.
// The options form a chain: "b" is disabled by a value of "e", and "s" is hidden by "b".
json fuzz_manifest() {
    json m = zrv::test::minimal_manifest();
    m["dependencies"] = {"a_mod:1.0.0", "*"};
    m["optional_dependencies"] = {"b"};
    m["native_libraries"] = {{"lib", {"f"}}};
    m["config_schema"] = {{"options", json::array({
        json{{"id", "e"}, {"name", "E"}, {"type", "Enum"}, {"options", {"X", "Y"}}, {"default", "y"}},
        json{{"id", "n"}, {"name", "N"}, {"type", "Number"}, {"precision", 0}, {"min", 1}, {"default", 2.5}},
        json{{"id", "b"}, {"name", "B"}, {"type", "Bool"}, {"disabled_from", {{"id", "e"}, {"matches", {"x"}}}}},
        json{{"id", "s"}, {"name", "S"}, {"type", "String"}, {"hidden_from", {{"id", "b"}, {"matches", true}}}},
    })}};
    return m;
}

TEST(ModInputsFuzz, Manifests) {
    const std::vector<uint8_t> seed = zrv::test::bytes_of_json(fuzz_manifest());
    // A fixed seed makes a failing round repeatable with the same standard library. The engine's
    // numbers are set by the C++ standard, but those of uniform_int_distribution are left to each
    // library.
    std::mt19937 rng(74);
    for (int round = 0; round < 4000; round++) {
        const std::vector<uint8_t> input = mangle(seed, rng, round);
        ModDescriptor d;
        recomp::config::Config config;
        std::string detail;
        const ModOpenError e = parse_mod_manifest(d, input, detail, config);
        // Damage often leaves a manifest valid, such as a changed letter in a name. Its schema
        // then has to survive use: dependents are updated for each option, and dump throws on text
        // that isn't valid UTF-8.
        if (e == ModOpenError::Good) {
            for (size_t i = 0; i < config.get_config_schema().options.size(); i++) config.update_option_dependents(i);
            (void)config.to_json().dump();
        }
    }
}

TEST(ModInputsFuzz, StoredConfigurations) {
    zrv::test::TempFolder dir;
    recomp::set_config_path(dir.path());
    // An output stream doesn't create missing folders, so the rounds below need this one to exist.
    fs::create_directories(dir.path() / "mod_config");
    recomp::config::Config base;
    {
        ModDescriptor d;
        std::string detail;
        // Also proves that the undamaged manifest is accepted. If it weren't, the manifest test
        // would mostly exercise early refusals.
        ASSERT_EQ(parse_mod_manifest(d, zrv::test::bytes_of_json(fuzz_manifest()), detail, base), ModOpenError::Good);
        base.set_id("test_mod");
    }
    const std::vector<uint8_t> seed = zrv::test::bytes_of_text(
        json{{"mod_id", "test_mod"}, {"storage", {{"e", "X"}, {"n", 1e9}, {"b", true}, {"s", "text"}}}}.dump());
    std::mt19937 rng(7474);
    for (int round = 0; round < 400; round++) {
        const std::vector<uint8_t> input = mangle(seed, rng, round);
        {
            // The inner block closes the stream, so the whole input is on disk before it is read
            // back.
            std::ofstream f(dir.path() / "mod_config" / "test_mod.json", std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        }
        // A fresh copy each round keeps values stored by an earlier round out of this one. Whether
        // the file is accepted doesn't matter, but the configuration must still serialise
        // afterwards.
        recomp::config::Config config = base;
        (void)recomp::config::parse_mod_config_storage("test_mod", config);
        (void)config.to_json().dump();
    }
}

TEST(ModInputsFuzz, BpsPatches) {
    std::vector<uint8_t> source(4096);
    for (size_t i = 0; i < source.size(); i++) source[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
    // The image has one stretch for each kind of patch action: 1000 source bytes, three literal
    // bytes, 500 bytes from source offset 2000, and 10 bytes repeated from the image itself. That
    // makes 1513 bytes.
    std::vector<uint8_t> image(source.begin(), source.begin() + 1000);
    image.insert(image.end(), {1, 2, 3});
    image.insert(image.end(), source.begin() + 2000, source.begin() + 2500);
    // Copied out first, because inserting a vector's own range into itself is undefined behaviour.
    const std::vector<uint8_t> repeated(image.begin() + 998, image.begin() + 1008);
    image.insert(image.end(), repeated.begin(), repeated.end());
    zrv::test::BpsWriter writer(source.size(), image.size(), "meta");
    writer.source_read(1000).target_read({1, 2, 3}).source_copy(500, 2000).target_copy(10, 998);
    const std::vector<uint8_t> seed = writer.finish(source, image);
    {
        std::vector<uint8_t> target;
        ASSERT_EQ(apply_bps_patch(source, seed, target), BpsResult::Ok);
        ASSERT_EQ(target, image);
    }
    std::mt19937 rng(747474);
    for (int round = 0; round < 3000; round++) {
        const std::vector<uint8_t> input = mangle(seed, rng, round);
        // A marker value: a refused patch must leave the target as it was, not empty or half
        // written.
        std::vector<uint8_t> target = {9};
        const BpsResult r = apply_bps_patch(source, input, target);
        if (r != BpsResult::Ok) {
            EXPECT_EQ(target, std::vector<uint8_t>{9});
        } else {
            // A BPS patch ends with three little-endian CRC32 values, for source, target and
            // patch, so the target's starts 8 bytes before the end. An accepted patch must have
            // produced data that matches it.
            const uint8_t* crc = input.data() + input.size() - 8;
            EXPECT_EQ(zrv::test::BpsWriter::crc_of(target),
                      static_cast<uint32_t>(crc[0] | crc[1] << 8 | crc[2] << 16 | static_cast<uint32_t>(crc[3]) << 24));
        }
    }
}

}  // namespace
