/*
 * Runs the exports that mods call against two manifests written to a temporary data folder. The
 * suite setup writes and opens the mods once, while each test gets its own game memory, mod heap
 * and register context. A test puts arguments in the registers from r4 on, calls the export found
 * by name, and reads the answer from r2, f0 or game memory. Exports from get_ext_base_export also
 * take the index of the calling mod, which decides whose configuration, version and folder they
 * use.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "n64os/src/host/paths.h"
#include "runtime/src/exports.h"
#include "runtime/src/mod_glue.h"
#include "runtime/src/mods/mod_exports.h"
#include "runtime/src/mods/mods.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"
#include "tests/mods/mod_manifest_fixture.h"

namespace {

using namespace recomp;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr uint32_t kText = 0x80200000u;

// A null `choices` leaves the "options" key out altogether; here only the Enum option passes a
// list.
json option(const std::string& id, const std::string& type, json def, json choices = nullptr) {
    json o = {{"id", id}, {"name", id}, {"type", type}, {"default", std::move(def)}};
    if (!choices.is_null()) o["options"] = std::move(choices);
    return o;
}

// The runtime's own mod context with two mods opened from a fresh data folder, and game memory with
// the mod heap, as at a game start.
class ModExports : public ::testing::Test {
protected:
    // The order matters: the data path is set before the folders under it are prepared, and both
    // manifests are on disk before open_mods looks for them. The exports are registered last, and
    // before the first test, because `call` finds them by name.
    static void SetUpTestSuite() {
        data = new zrv::test::TempFolder();
        set_config_path(data->path());
        prepare_mod_folders();
        register_mod_game_locked("zrv");
        json with_config = zrv::test::minimal_manifest();
        with_config["id"] = "cfg";
        with_config["version"] = "3.4.5-rc";
        with_config["dependencies"] = {"other:1.0.0"};
        // The defaults double as test values, since nothing is stored over them. 2.9 and -2.9 show
        // which way fractions are cut, "B" is at position 1 of its list, and the two strings need
        // 16 and 17 bytes with their terminator, one on each side of a fragment size step.
        with_config["config_schema"] = {
            {"options",
             {option("up", "Number", 2.9), option("down", "Number", -2.9), option("flag", "Bool", true),
              option("fifteen", "String", "abcdefghijklmno"), option("sixteen", "String", "abcdefghijklmnop"),
              option("mode", "Enum", "B", {"A", "B"})}}};
        json other = zrv::test::minimal_manifest();
        other["id"] = "other";
        for (const json& m : {with_config, other}) {
            const fs::path folder = get_mods_folder_path() / m["id"].get<std::string>();
            fs::create_directories(folder);
            std::ofstream(folder / "mod.json") << m.dump();
        }
        testing::internal::CaptureStdout();
        open_mods();
        testing::internal::GetCapturedStdout();
        mods::register_config_exports();
    }
    static void TearDownTestSuite() { delete data; }

    // The heap keeps its state in game memory, and `mem` is new for each test because the test
    // framework builds a new fixture object every time. Blocks that one test leaves allocated
    // therefore never reach the next.
    void SetUp() override {
        testing::internal::CaptureStdout();
        mods::init_heap(mem.rdram(), kModCodeStart);
        testing::internal::GetCapturedStdout();
        ctx = CpuContext{};
    }
    // The opening order is not assumed, so the id is looked up among the two mods. An unknown id
    // records a failure but still returns 0, and the caller goes on with the first mod.
    size_t index_of(const std::string& id) {
        for (size_t i = 0; i < 2; ++i) {
            if (locked_get_mod_id(i) == id) return i;
        }
        ADD_FAILURE() << id;
        return 0;
    }
    // Calls an export taking the mod index with a0 pointing at `text`.
    void call(const char* name, const std::string& text, const std::string& mod = "cfg") {
        zrv::test::poke_string(mem.rdram(), kText, text.c_str());
        // A 32-bit address is held sign-extended in a 64-bit register: 0x80200000 becomes
        // 0xFFFFFFFF80200000.
        ctx.r4 = sign_extend(kText);
        recomp_ext_func_t* fn = get_ext_base_export(name);
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks that
        // follow would then see old register values.
        ASSERT_NE(fn, nullptr) << name;
        fn(mem.rdram(), &ctx, index_of(mod));
    }

    static zrv::test::TempFolder* data;
    zrv::test::GameMemory mem;
    CpuContext ctx;
};
zrv::test::TempFolder* ModExports::data = nullptr;

// Numbers are cut toward zero, so 2.9 gives 2 and -2.9 gives -2, the latter sign-extended over all
// 64 bits of r2. A Bool gives 0 or 1 and an Enum its position in the option list. A String option
// or an unknown id gives 0 instead of an error.
TEST_F(ModExports, ConfigurationValuesConvertByKind) {
    call("recomp_get_config_u32", "up");
    EXPECT_EQ(ctx.r2, 2u);
    call("recomp_get_config_u32", "down");
    EXPECT_EQ(ctx.r2, uint64_t(-2));
    call("recomp_get_config_u32", "flag");
    EXPECT_EQ(ctx.r2, 1u);
    call("recomp_get_config_u32", "mode");
    EXPECT_EQ(ctx.r2, 1u);
    call("recomp_get_config_u32", "fifteen");
    EXPECT_EQ(ctx.r2, 0u);
    call("recomp_get_config_u32", "absent");
    EXPECT_EQ(ctx.r2, 0u);
    call("recomp_get_config_double", "down");
    EXPECT_EQ(ctx.f0.d, -2.9);
    call("recomp_get_config_double", "fifteen");
    // Comparing the bits is stricter than comparing with 0.0, which -0.0 would also equal.
    EXPECT_EQ(ctx.f0.u64, 0u);
    // r2 is still 0 from an earlier call, so it is set to 7 to prove that the string export itself
    // writes the 0 for an option that is no string.
    ctx.r2 = 7;
    call("recomp_get_config_string", "flag");
    EXPECT_EQ(ctx.r2, 0u);

    // An enum value with the top bit set, as only a stored value could give it.
    mods::return_config_u32(&ctx, uint32_t(0xFFFFFFFFu));
    EXPECT_EQ(ctx.r2, ~uint64_t(0));
    mods::return_config_double(&ctx, uint32_t(0xFFFFFFFFu));
    EXPECT_EQ(ctx.f0.d, 4294967295.0);
    // None of these fits a 32-bit integer, and a plain C++ cast of them is undefined behaviour. r2
    // holds all ones before the loop and must be 0 after the last value, NaN.
    for (double wild : {1e300, -1e300, std::nan("")}) mods::return_config_u32(&ctx, wild);
    EXPECT_EQ(ctx.r2, 0u);
}

TEST_F(ModExports, StringResultsLiveInTheModHeap) {
    uint8_t* rdram = mem.rdram();
    const struct {
        const char* option;
        uint32_t block;
    } cases[] = {{"fifteen", 32}, {"sixteen", 64}};  // 16 and 32 bytes, plus the fragment header
    for (const auto& c : cases) {
        call("recomp_get_config_string", c.option);
        const uint32_t address = static_cast<uint32_t>(ctx.r2);
        ASSERT_NE(address, 0u);
        EXPECT_EQ(ctx.r2, sign_extend(address));
        EXPECT_EQ(zrv::test::peek_string(rdram, address), std::string(c.option) == "fifteen" ? "abcdefghijklmno"
                                                                                             : "abcdefghijklmnop");
        // Game memory keeps each 32-bit word in host byte order, so the byte at a game address is
        // found at its offset with the low two bits flipped. The first and fifth letters are read
        // this way to check the layout in two words without relying on peek_string.
        EXPECT_EQ(rdram[(address - 0x80000000u) ^ 3], 'a');
        EXPECT_EQ(rdram[(address + 4 - 0x80000000u) ^ 3], 'e');
        const auto stats = mods::arena_stats(rdram + mods::heap_offset());
        // The block from the previous round was freed, so the counter shows this one fragment
        // alone.
        EXPECT_EQ(stats.allocated, c.block);
        ctx.r4 = ctx.r2;
        get_base_export("recomp_free_config_string")(rdram, &ctx);
        EXPECT_EQ(mods::arena_stats(rdram + mods::heap_offset()).allocated, 0u);
    }
    ctx.r4 = 0;
    get_base_export("recomp_free_config_string")(rdram, &ctx);
}

TEST_F(ModExports, VersionsDependenciesAndPaths) {
    uint8_t* rdram = mem.rdram();
    // r4, r5 and r6 are addresses the export writes to, one word each for major, minor and patch.
    // From "3.4.5-rc" they receive 3, 4 and 5, and the suffix is dropped.
    ctx.r4 = sign_extend(0x80100000u);
    ctx.r5 = sign_extend(0x80100004u);
    ctx.r6 = sign_extend(0x80100008u);
    get_ext_base_export("recomp_get_mod_version")(rdram, &ctx, index_of("cfg"));
    EXPECT_EQ(load_u32(rdram, 0x80100000u), 3u);
    EXPECT_EQ(load_u32(rdram, 0x80100004u), 4u);
    EXPECT_EQ(load_u32(rdram, 0x80100008u), 5u);

    // Nothing is loaded in this program: a declared dependency is "not loaded", never "met".
    call("recomp_is_dependency_met", "undeclared");
    EXPECT_EQ(ctx.r2, 1u);
    call("recomp_is_dependency_met", "other");
    EXPECT_EQ(ctx.r2, 2u);

    get_base_export("recomp_get_mod_folder_path")(rdram, &ctx);
    EXPECT_EQ(zrv::test::peek_string(rdram, uint32_t(ctx.r2)), n64os::host::path_utf8(fs::absolute(get_mods_folder_path())));
    for (const char* id : {"cfg", "other"}) {
        // The string comes back as an address in r2; the cast to 32 bits removes the sign
        // extension before the memory is read.
        get_ext_base_export("recomp_get_mod_file_path")(rdram, &ctx, index_of(id));
        EXPECT_EQ(zrv::test::peek_string(rdram, uint32_t(ctx.r2)),
                  n64os::host::path_utf8(fs::absolute(get_mods_folder_path() / id)));
    }
}

// A string with no end before the end of usable game memory is read up to there.
TEST_F(ModExports, OptionIdsAreReadNoFurtherThanGameMemory) {
    uint8_t* rdram = mem.rdram();
    // Starts at 0x9FFFFFF8, so the eight letters fill memory up to its last byte and leave no room
    // for a terminator.
    const uint32_t start = 0xA0000000u - 8;
    for (uint32_t a = start; a < 0xA0000000u; ++a) store_u8(rdram, a, 'x');
    EXPECT_EQ(mods::read_rdram_string(rdram, start), "xxxxxxxx");
    // An address below 0x80000000 lies outside game memory and reads as an empty string.
    EXPECT_EQ(mods::read_rdram_string(rdram, 0x7FFFFFF0u), "");
    // The export is called directly because `call` would place a terminated string at kText and
    // point r4 there. The id read is "xxxxxxxx", which names no option, hence 0.
    ctx.r4 = sign_extend(start);
    get_ext_base_export("recomp_get_config_u32")(rdram, &ctx, index_of("cfg"));
    EXPECT_EQ(ctx.r2, 0u);
}

}  // namespace
