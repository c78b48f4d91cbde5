/*
 * Drives hook slots, event callbacks and the return-value getters without game code: a test sizes
 * the process-wide tables, registers callbacks, and then runs a slot or triggers an event on a
 * hand-filled register context. The callbacks are plain function pointers that can capture
 * nothing, so they report through the global list of strings that the test compares afterwards.
 * Tables must be sized before anything is registered in them, and sorted after registration where
 * the order of the mods matters. Bad indices end the process, so they run in a child process. The
 * last test stands apart and checks how a base patch set becomes a recompiler context.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/src/exports.h"
#include "runtime/src/mods/mod_hooks.h"
#include "runtime/src/mods/mods.h"
#include "tests/kit/child_process.h"
#include "tests/kit/temp_folder.h"
#include "tests/mods/mod_manifest_fixture.h"

namespace {

using namespace recomp;
using namespace recomp::mods;
namespace fs = std::filesystem;

// What the hooks of a test saw, in the order they ran.
std::vector<std::string> seen;

// Calls a getter by its export name, with the result left in r2. The preset 0x1234 tells a getter
// that wrote 0 from one that wrote nothing, which is what the checks for 0 outside a hook depend
// on.
uint64_t call_getter(const char* name) {
    // The comma expression lets a static initialiser run the registration once per process, on the
    // first call. Code that uses get_base_export directly needs one earlier call_getter.
    static bool registered = (register_hook_exports(), true);
    (void)registered;
    CpuContext ctx{};
    ctx.r2 = 0x1234;
    get_base_export(name)(nullptr, &ctx);
    return ctx.r2;
}

// Hook slots and events are process-wide: each test starts them empty.
class Hooks : public ::testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        clear_hook_slots();
        clear_events();
    }
    void TearDown() override {
        clear_hook_slots();
        clear_events();
    }
};

TEST_F(Hooks, EveryHookSeesTheRegistersTheSlotWasCalledWith) {
    resize_hook_slots(1);
    register_hook(0, 0, [](uint8_t*, CpuContext* ctx) {
        seen.push_back("first v0=" + std::to_string(ctx->r2));
        // The write must stay within this hook's view of the registers: the second hook still
        // reports 9, and so does the caller's context after run_hook.
        ctx->r2 = 5;
    });
    register_hook(0, 0, [](uint8_t*, CpuContext* ctx) { seen.push_back("second v0=" + std::to_string(ctx->r2)); });
    CpuContext ctx{};
    ctx.r2 = 9;
    run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"first v0=9", "second v0=9"}));
    EXPECT_EQ(ctx.r2, 9u);
}

TEST_F(Hooks, ReturnGettersReadTheInnermostSlot) {
    EXPECT_EQ(call_getter("recomphook_get_return_u32"), 0u);  // no hook ever ran on this thread
    resize_hook_slots(2);
    // Slot 0 becomes a return slot, while slot 1 below stays an entry slot. The getters work in
    // both and read the r2 the slot was run with.
    set_hook_slot_at_return(0, true);
    // The outer hook calls a function whose entry slot is 1, then reads its own return values again.
    register_hook(0, 0, [](uint8_t* rdram, CpuContext* ctx) {
        // r2 is 0x1FF here, so the low byte 0xFF reads as 255 unsigned and as -1 signed.
        seen.push_back("u8=" + std::to_string(call_getter("recomphook_get_return_u8")));
        seen.push_back("s8=" + std::to_string(int64_t(call_getter("recomphook_get_return_s8"))));
        CpuContext inner{};
        // 0x8000 is the smallest signed 16-bit value, so the s16 getter in the inner hook must
        // give -32768. Read as the outer value 0x1FF, it would give 511.
        inner.r2 = 0x8000;
        inner.r4 = 77;
        run_hook(rdram, &inner, 1);
        // Once the inner run_hook is over, the getters must go back to the outer values: 0x1FF
        // read as s16 is 511. A single saved value instead of a nested one would still give
        // -32768.
        seen.push_back("after s16=" + std::to_string(int64_t(call_getter("recomphook_get_return_s16"))));
        ctx->r2 = 0;
    });
    register_hook(1, 0, [](uint8_t*, CpuContext* ctx) {
        seen.push_back("inner a0=" + std::to_string(ctx->r4));
        seen.push_back("inner s16=" + std::to_string(int64_t(call_getter("recomphook_get_return_s16"))));
    });
    CpuContext ctx{};
    ctx.r2 = 0x1FF;
    ctx.r3 = 0xFFFFFFFF80000000ull;
    run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"u8=255", "s8=-1", "inner a0=77", "inner s16=-32768",
                                              "after s16=511"}));
    EXPECT_EQ(ctx.r2, 0x1FFu);
    // With the outer slot finished as well, nothing is left to read and the getter is back to 0,
    // as before the first hook.
    EXPECT_EQ(call_getter("recomphook_get_return_s32"), 0u);
}

TEST_F(Hooks, GettersByKind) {
    resize_hook_slots(1);
    register_hook(0, 0, [](uint8_t*, CpuContext* ctx) {
        for (const char* name : {"recomphook_get_return_s32", "recomphook_get_return_ptr", "recomphook_get_return_u16",
                                 "recomphook_get_return_s64"}) {
            // A fresh zeroed context for each getter makes r3 show whether that getter wrote it:
            // among these four, only the s64 getter leaves a nonzero value there.
            CpuContext out{};
            get_base_export(name)(nullptr, &out);
            seen.push_back(std::to_string(out.r2) + "/" + std::to_string(out.r3));
        }
        CpuContext out{};
        get_base_export("recomphook_get_return_double")(nullptr, &out);
        // A double comes back as two 32-bit halves in f0 and f1. The upper half of f0 is recorded
        // too and must stay 0, although the slot's f0 carries 0xAAAAAAAA there.
        seen.push_back(std::to_string(out.f0.u32l) + "/" + std::to_string(out.f1.u32l) + "/" +
                       std::to_string(out.f0.u32h));
        (void)ctx;
    });
    // Called for its side effect of registering the exports, since the hook above looks them up
    // itself.
    call_getter("recomphook_get_return_s32");
    CpuContext ctx{};
    // The bits above 32 are there to be dropped: the low word 0x80001234 has its sign bit set, so
    // s32 and ptr give 0xFFFFFFFF80001234, while u16 gives 0x1234, which is 4660. For s64, r2
    // holds the sign-extended high word and r3 the low word 7.
    ctx.r2 = 0x123480001234ull;
    ctx.r3 = 0x7;
    ctx.f0.u64 = 0xAAAAAAAA00000011ull;
    ctx.f1.u32l = 0x22;
    run_hook(nullptr, &ctx, 0);
    // Shifting all ones left by 31 gives 0xFFFFFFFF80000000, and the OR makes it
    // 0xFFFFFFFF80001234, the sign-extended low word of r2.
    const std::string all_ones = std::to_string(~uint64_t(0) << 31 | 0x1234);
    EXPECT_EQ(seen, (std::vector<std::string>{all_ones + "/0", all_ones + "/0", "4660/0", all_ones + "/7", "17/34/0"}));
}

// Opens mods A and B in that order from plain folders, so that their indices 0 and 1 are also
// their positions in the mod order. The constructor uses EXPECT because the fatal ASSERT macros
// return a value expression, which a constructor can't do.
struct TwoMods {
    TwoMods() {
        recomp::set_config_path(data.path());
        fs::create_directories(data.path() / "mod_config");
        context.register_mod_game("zrv");
        for (const char* id : {"A", "B"}) {
            nlohmann::json m = zrv::test::minimal_manifest();
            m["id"] = id;
            fs::create_directories(data.path() / id);
            // The temporary stream closes at the end of this statement, so the manifest is fully
            // written before the mod is opened.
            std::ofstream(data.path() / id / "mod.json") << m.dump();
            std::string detail;
            EXPECT_EQ(context.open_mod_from_path(data.path() / id, detail, {}, true), ModOpenError::Good);
        }
    }
    // Declared before the context, so the folder is destroyed after it.
    zrv::test::TempFolder data;
    ModContext context;
};

TEST_F(Hooks, OrderFollowsTheModsPositions) {
    TwoMods mods;
    ASSERT_EQ(mods.context.get_mod_order_position(1), 1u);
    recomp_func_t* a = [](uint8_t*, CpuContext*) { seen.push_back("A"); };
    recomp_func_t* b = [](uint8_t*, CpuContext*) { seen.push_back("B"); };
    resize_hook_slots(2);
    set_hook_slot_at_return(1, true);
    resize_events(1);
    for (size_t slot : {0, 1}) {
        // B is registered ahead of A on purpose: without the sorting below, the entry slot and the
        // event would run B first.
        register_hook(slot, 1, b);
        register_hook(slot, 0, a);
    }
    register_event_callback(0, 1, b);
    register_event_callback(0, 0, a);
    sort_hook_slots(mods.context);
    sort_event_callbacks(mods.context);
    CpuContext ctx{};
    // Entry slot 0 runs A then B, return slot 1 runs B then A, and the event runs A then B. Return
    // hooks thus unwind in the reverse of the mod order.
    run_hook(nullptr, &ctx, 0);
    run_hook(nullptr, &ctx, 1);
    recomp_trigger_event(nullptr, &ctx, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "B", "A", "A", "B"}));
}

TEST_F(Hooks, EventCallbacksEachSeeTheTriggerRegisters) {
    resize_events(1);
    // A change to r4 in the first callback must reach neither the second one nor the code that
    // triggered the event, so both still see 42.
    register_event_callback(0, 0, [](uint8_t*, CpuContext* ctx) { ctx->r4 = 1; });
    register_event_callback(0, 0, [](uint8_t*, CpuContext* ctx) { seen.push_back(std::to_string(ctx->r4)); });
    CpuContext ctx{};
    ctx.r4 = 42;
    recomp_trigger_event(nullptr, &ctx, 0);
    EXPECT_EQ(seen, std::vector<std::string>{"42"});
    EXPECT_EQ(ctx.r4, 42u);
}

TEST_F(Hooks, IndicesBeyondTheTablesEndTheProgram) {
    const struct {
        // Chooses the call the child makes. Both cases use an index equal to the table's size, the
        // first one out of range. The three texts are looked up as substrings, so other output may
        // stand around them.
        bool event;
        const char* printed;
        const char* boxed;
        const char* exit_line;
    } cases[] = {
        {true, "Event 2 triggered, but only 2 events have been registered!\n",
         "Encountered an error with loaded mods: event index out of bounds",
         "Exiting with exit status '1'. Function recomp_trigger_event, at file runtime/src/mod_events:30"},
        {false, "Hook slot 1 triggered, but only 1 hook slots have been registered!\n",
         "Encountered an error with loaded mods: hook slot out of bounds",
         "Exiting with exit status '1'. Function run_hook, at file runtime/src/mod_hooks:34"},
    };
    for (const auto& c : cases) {
        const bool event = c.event;
        zrv::test::ProcessResult r = zrv::test::run_in_child([event] {
            resize_events(2);
            resize_hook_slots(1);
            CpuContext ctx{};
            if (event) recomp_trigger_event(nullptr, &ctx, 2);
            else run_hook(nullptr, &ctx, 1);
            // Reached if the bad index doesn't end the process. Exit code 0 then fails the check
            // for 1.
            return 0;
        });
        std::erase(r.output, '\r');  // text-mode output on Windows
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find(c.printed), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.boxed), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.exit_line), std::string::npos) << r.output;
    }
}

TEST(PatchContext, SectionsAndFunctionsAreNamedInOrder) {
    BasePatchSet set;
    // Section 1 starts at function 3 and relocation 1 of the shared arrays, so functions 3 and 4
    // and the second relocation fall to it.
    set.sections = {{0x1000, 0x80001000u, 4, 0, 0, true}, {0x2000, 0x80005000u, 9, 3, 1, false}};
    set.functions = {{0, 8}, {8, 4}, {12, 4}, {0x10, 8}, {0x20, 4}};
    set.relocations = {{4, 4, 0x40, 4}, {0x14, 0xFFFC, 6, 5}};
    std::vector<uint8_t> code(0x3000);
    // Neighbouring bytes differ, so words taken a few bytes off the right place fail the
    // comparison below. The pattern repeats after 256 bytes.
    for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(i * 7);
    const zrv::recompiler::RecompContext c = build_patch_context(set, code);
    ASSERT_EQ(c.sections.size(), 2u);
    ASSERT_EQ(c.functions.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(c.functions[i].name, "patch_function_" + std::to_string(i));
    EXPECT_EQ(c.sections[0].name, "patch_section_0");
    EXPECT_EQ(c.sections[1].name, "patch_section_1");
    EXPECT_EQ(c.sections[1].function_indices, (std::vector<size_t>{3, 4}));
    EXPECT_TRUE(c.sections[0].relocatable);
    EXPECT_FALSE(c.sections[1].relocatable);
    const zrv::recompiler::RecompFunction& f3 = c.functions[3];
    // Function 3 lies 0x10 into section 1: 0x80005000 + 0x10 in memory and 0x2000 + 0x10 in the
    // image. Its 8 bytes make two words.
    EXPECT_EQ(f3.vram, 0x80005010u);
    EXPECT_EQ(f3.rom, 0x2010u);
    ASSERT_EQ(f3.words.size(), 2u);
    // The words are compared as raw bytes, so they must keep the byte order of the image and not
    // be swapped to the host's.
    EXPECT_EQ(std::memcmp(f3.words.data(), code.data() + 0x2010, 8), 0);
    EXPECT_EQ(f3.section_index, 1);
    EXPECT_EQ(c.functions_by_vram.at(0x80001008u), std::vector<size_t>{1});
    ASSERT_EQ(c.sections[0].relocs.size(), 1u);
    EXPECT_EQ(c.sections[0].relocs[0].address, 0x80001004u);
    EXPECT_EQ(c.sections[0].relocs[0].symbol_index, 0u);
    ASSERT_EQ(c.sections[1].relocs.size(), 1u);
    EXPECT_EQ(c.sections[1].relocs[0].symbol_index, 6u);  // an event's target offset is its index
    EXPECT_TRUE(c.sections[1].relocs[0].reference);
    EXPECT_EQ(c.code_bytes, code);
}

}  // namespace
