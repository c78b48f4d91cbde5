/*
 * Checks how game code addresses resolve to host functions through sections that can be loaded at
 * different addresses. setup_sections registers two sections and initialises the tables;
 * load_overlays then enters the functions of a section at the given address, and get_function
 * finds them there. Lookups by section offset or by ROM position work without a load. An unknown
 * address ends the process, so those cases run in a child.
 */
#include <gtest/gtest.h>

#include "runtime/src/exports.h"
#include "runtime/src/overlays.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/test_code_table.h"

using namespace recomp;

namespace {
// The three functions differ in the value they leave in r2; the tests below compare their pointers
// and do not call them.
void fn_a(uint8_t*, CpuContext* ctx) { ctx->r2 = 1; }
void fn_b(uint8_t*, CpuContext* ctx) { ctx->r2 = 2; }
void fn_c(uint8_t*, CpuContext* ctx) { ctx->r2 = 3; }

// The numbers are each function's offset in its section and its size: fn_b starts at 0x20, where
// fn_a ends.
FuncEntry sec0_funcs[] = {{fn_a, 0x0, 0x20}, {fn_b, 0x20, 0x10}};
FuncEntry sec1_funcs[] = {{fn_c, 0x0, 0x40}};
// Deliberately out of rom order: init_overlays sorts them.
SectionTableEntry sections[] = {
    {0x3000, 0x80100000u, 0x40, sec1_funcs, 1, nullptr, 0, 1},
    {0x1000, 0x80000400u, 0x30, sec0_funcs, 2, nullptr, 0, 0},
};
const int32_t overlay_table[] = {-1};

void setup_sections() {
    // Called at the start of each test that uses these sections, so loads made by an earlier test
    // do not carry over.
    register_overlays(sections, 2, 2, overlay_table, 1);
    init_overlays();
}
}  // namespace

TEST(Overlays, InitSortsSectionsAndRecordsTheirAddresses) {
    setup_sections();
    EXPECT_EQ(get_section_addresses()[0], static_cast<int32_t>(0x80000400u));
    EXPECT_EQ(get_section_addresses()[1], static_cast<int32_t>(0x80100000u));
    // After sorting, the index follows ROM order: the section at 0x1000 is 0, although it stands
    // second in the array.
    EXPECT_EQ(get_section_index_by_rom().at(0x1000), 0);
    EXPECT_EQ(get_section_index_by_rom().at(0x3000), 1);
}

TEST(Overlays, LoadEntersWholeSectionsInsideTheRange) {
    setup_sections();
    load_overlays(0x1000, static_cast<int32_t>(0x80000400u), 0x100);
    EXPECT_EQ(get_function(static_cast<int32_t>(0x80000400u)), fn_a);
    EXPECT_EQ(get_function(static_cast<int32_t>(0x80000420u)), fn_b);
    // The second section starts inside the range but does not fit: nothing of it is entered.
    load_overlays(0x3000, static_cast<int32_t>(0x80200000u), 0x20);
    EXPECT_EQ(get_function_by_rom_vram(0x3000, 0x80100000u), fn_c);
    // 0x40 is exactly the section's size, so it now fits. Its functions appear at the load
    // address, and the recorded section address moves from 0x80100000 to 0x80200000.
    load_overlays(0x3000, static_cast<int32_t>(0x80200000u), 0x40);
    EXPECT_EQ(get_function(static_cast<int32_t>(0x80200000u)), fn_c);
    EXPECT_EQ(get_section_addresses()[1], static_cast<int32_t>(0x80200000u));
}

TEST(Overlays, SectionOffsetLookups) {
    setup_sections();
    FuncEntry e{};
    EXPECT_TRUE(get_section_func_entry(0, 0x20, &e));
    EXPECT_EQ(e.func, fn_b);
    EXPECT_EQ(e.rom_size, 0x10u);
    // 0x24 lies inside fn_b, which starts at 0x20; a lookup matches the start of a function alone.
    // 0x30 is the end of the section, and section 2 does not exist.
    EXPECT_FALSE(get_section_func_entry(0, 0x24, &e));
    EXPECT_FALSE(get_section_func_entry(0, 0x30, &e));
    EXPECT_FALSE(get_section_func_entry(2, 0, &e));
    EXPECT_EQ(get_function_by_section_offset(0, 0x4), nullptr);
    EXPECT_EQ(get_function_by_section_offset(0xFFFE, 0x8F000000u), nullptr);
    EXPECT_EQ(get_function_by_rom_vram(0x2000, 0x80000400u), nullptr);
    EXPECT_EQ(get_section_relocs(5).first, nullptr);
    EXPECT_EQ(get_patch_section_ram_addr(0), -1);
    EXPECT_TRUE(collect_patched_functions().empty());
}

TEST(Overlays, UnknownAddressIsFatal) {
    auto r = zrv::test::run_in_child([] {
        setup_sections();
        load_overlays(0x1000, static_cast<int32_t>(0x80000400u), 0x100);
        get_function(static_cast<int32_t>(0x80000404u));  // inside fn_a, not its start
        // Reached only if the lookup returns, and the exit code would then be 0 instead of 1.
        return 0;
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("Failed to find function at 0x80000404"), std::string::npos) << r.output;
}

TEST(Overlays, EmptyAfterInitUntilLoaded) {
    auto r = zrv::test::run_in_child([] {
        setup_sections();
        // The address is the section's own, but initialising does not enter its functions; that
        // takes a load.
        get_function(static_cast<int32_t>(0x80000400u));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 1);
}

TEST(Overlays, TestTableResolvesEachAddress) {
    // Given in descending address order, so the lookups must not depend on the order of the list.
    zrv::test::install_test_functions({{0x80001000u, fn_b}, {0x80000800u, fn_a}});
    EXPECT_EQ(get_function(static_cast<int32_t>(0x80000800u)), fn_a);
    EXPECT_EQ(get_function(static_cast<int32_t>(0x80001000u)), fn_b);
}

TEST(Exports, FirstRegistrationWins) {
    register_base_export("recomp_test_export", fn_a);
    // The second registration under the same name is ignored, not an error, and fn_a stays in
    // place.
    register_base_export("recomp_test_export", fn_b);
    EXPECT_EQ(get_base_export("recomp_test_export"), fn_a);
    EXPECT_EQ(get_base_export("missing"), nullptr);
    EXPECT_EQ(get_base_event_index("anything"), -1);
    EXPECT_EQ(num_base_events(), 0u);
}
