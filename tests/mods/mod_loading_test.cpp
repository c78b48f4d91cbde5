// load_mods with the test game: selection, dependencies, cartridge-image patches, code placement,
// linking, replacements and hooks, and the refusals that leave game memory alone.
#include <fstream>

#include "runtime/src/mod_glue.h"
#include "runtime/src/mods/mod_heap.h"
#include "tests/kit/child_process.h"
#include "tests/mods/bps_writer.h"
#include "tests/mods/mod_loading_fixture.h"

namespace {

using namespace zrv::test::mod_loading;
using zrv::test::ModSymbolsWriter;

// An empty selection still counts as a finished load: the game index becomes 0, the first game
// registered by the fixture, instead of size_t(-1).
TEST(ModLoading, NothingEnabledLoadsNothing) {
    ModLoading t;
    t.open(ModFiles("off"), false);
    // Starts nonzero so that the check for 0 shows that load_mods wrote the value.
    uint32_t used = 123;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(t.load(used).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(t.context.loaded_game_index(), 0u);
    EXPECT_EQ(t.context.num_events(), 0u);
}

TEST(ModLoading, UnregisteredGameIsInvalid) {
    ModLoading t;
    t.game.entry.mod_game_id = "nosuchgame";
    const auto errors = t.load();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].mod_id, "nosuchgame");
    EXPECT_EQ(errors[0].error, ModLoadError::InvalidGame);
    // size_t(-1) stands for no loaded game. A failed load must end in this state, as the failure
    // tests below check too.
    EXPECT_EQ(t.context.loaded_game_index(), size_t(-1));
}

TEST(ModLoading, ModsOfOtherGamesAndModesAreSkippedSilently) {
    ModLoading t;
    ModFiles other("other");
    // This game is registered by the fixture, so the mod opens normally and is passed over when
    // the other game loads.
    other.manifest["game_id"] = "othergame";
    ModFiles mode("mode");
    mode.manifest["custom_gamemode"] = true;
    t.open(other);
    t.open(mode);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(t.load().empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The empty load above counts as one, so it has to be undone first. A second load on top of it
    // would just report that mods are already loaded.
    t.context.unload_mods();
    // The selected game mode picks its own custom-game-mode mod.
    testing::internal::CaptureStdout();
    uint32_t used = 0;
    // The game mode is selected by the mod's id.
    EXPECT_TRUE(t.load(used, "mode").empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading mod mode\n");
}

TEST(ModLoading, DependenciesCountOnlyModsOfThisLoad) {
    struct Case {
        std::string loaded_version;
        std::string required;
        // No value means that the load must succeed.
        std::optional<ModLoadError> error;
        std::string details;
    };
    // 1.10.0 satisfies 1.2.3 because the parts are compared as numbers, 10 against 2. Compared as
    // text, "1.10.0" would sort before "1.2.3" and be refused.
    const Case cases[] = {
        {"1.10.0", "b:1.2.3", std::nullopt, ""},
        {"1.2.2", "b:1.2.3", ModLoadError::WrongDependencyVersion, "requires mod \"b\" 1.2.3, got 1.2.2"},
    };
    for (const Case& c : cases) {
        ModLoading t;
        ModFiles b("b");
        b.manifest["version"] = c.loaded_version;
        ModFiles a("a");
        a.manifest["dependencies"] = {c.required};
        t.open(b);
        t.open(a);
        testing::internal::CaptureStdout();
        const auto errors = t.load();
        testing::internal::GetCapturedStdout();
        if (!c.error) {
            EXPECT_TRUE(errors.empty()) << c.loaded_version;
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].mod_id, "a");
        EXPECT_EQ(errors[0].error, *c.error);
        EXPECT_EQ(errors[0].error_param, c.details);
        EXPECT_EQ(t.context.loaded_game_index(), size_t(-1));
    }
    // Opened, but not selected for this load (a custom game mode that is not the selected one).
    ModLoading t;
    ModFiles b("b");
    // With no game mode selected, "b" is left out of the load. Being opened and enabled isn't
    // enough, so "a" gets a missing dependency and not a version error.
    b.manifest["custom_gamemode"] = true;
    ModFiles a("a");
    a.manifest["dependencies"] = {"b"};
    t.open(b);
    t.open(a);
    testing::internal::CaptureStdout();
    const auto errors = t.load();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, ModLoadError::MissingDependency);
    EXPECT_EQ(errors[0].error_param, "b");
}

TEST(ModLoading, PatchModsConflictAndOnePatchReplacesTheImage) {
    const std::vector<uint8_t> source(recomp::get_rom().begin(), recomp::get_rom().end());
    {
        ModLoading t;
        const std::vector<uint8_t> original(recomp::get_rom().begin(), recomp::get_rom().end());
        for (const char* id : {"p1", "p2", "p3"}) {
            ModFiles p(id, std::string("Patch ") + id);
            // Four bytes are no complete patch. Since the conflict errors are the only ones
            // reported, the clash must be settled before any patch is applied.
            p.patch = std::vector<uint8_t>{'B', 'P', 'S', '1'};
            t.open(p);
        }
        testing::internal::CaptureStdout();
        const auto errors = t.load();
        testing::internal::GetCapturedStdout();
        // The first patch mod keeps its place, and each later one gets its own error. The text
        // names the first by its display name, "Patch p1", not by its id.
        ASSERT_EQ(errors.size(), 2u);
        for (const ModLoadErrorDetails& e : errors) {
            EXPECT_EQ(e.error, ModLoadError::RomPatchConflict);
            EXPECT_EQ(e.error_param, "conflicts with Patch p1");
        }
        EXPECT_EQ(errors[0].mod_id, "p2");
        EXPECT_EQ(errors[1].mod_id, "p3");
    }
    // Building a new fixture also installs a fresh cartridge image, so this part doesn't depend on
    // the load above.
    ModLoading t;
    std::vector<uint8_t> target(recomp::get_rom().begin(), recomp::get_rom().end());
    target[0x20] = 'Z';
    zrv::test::BpsWriter writer(target.size(), target.size());
    // The three actions must add up to the whole image: 0x20 bytes kept, one literal byte, then
    // the rest. For 0x2000 bytes that rest is 0x1FDF.
    writer.source_read(0x20).target_read({'Z'}).source_read(target.size() - 0x21);
    ModFiles p("p");
    // Made against the current image before loading, because the load replaces the global image
    // that get_rom returns.
    p.patch = writer.finish(std::vector<uint8_t>(recomp::get_rom().begin(), recomp::get_rom().end()), target);
    t.open(p);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(t.load().empty());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::vector<uint8_t>(recomp::get_rom().begin(), recomp::get_rom().end()), target);
}

// Mod "a": section 0 (0x10 bytes) replaces F with "return 42"; section 1 (0x21 bytes) holds a hook on
// G's entry that writes 5 at kHookMark, then a data word that points 8 bytes into section 1.
ModFiles replacing_and_hooking_mod() {
    ModFiles mod("a", "Mod A");
    ModSymbolsWriter& w = mod.symbols.emplace();
    ModSymbolsWriter::Section s0;
    s0.vram = 0x80100000u;
    s0.size = 0x10;
    s0.functions = {{0, 0x10}};
    ModSymbolsWriter::Section s1;
    // Section 1 follows the 0x10 bytes of section 0 in the binary, while its address in memory is
    // unrelated to that.
    s1.rom = 0x10;
    s1.vram = 0x80200000u;
    s1.size = 0x21;
    s1.functions = {{0, 0x10}};
    // The data word at offset 0x10 is linked for 0x80200000 and must be rewritten to the placed
    // section's start plus 8.
    s1.relocs = {{0x10, zrv::recompiler::kRelocMips32, 8, 0x80000001u}};
    w.sections = {s0, s1};
    w.dependencies = {dependency_record(w, "*")};
    // The "*" dependency stands for the runtime's own exports. No relocation uses this import, so
    // what is tested is that the name can be found.
    const auto [alloc_start, alloc_size] = w.name("recomp_alloc");
    w.imports = {{alloc_start, alloc_size, 0}};
    w.replacements = {{0, kCodeRom, kF, 0}};
    // Functions are numbered across sections: 0 is the replacement in section 0 and 1 is the hook
    // in section 1.
    w.hooks = {{1, kCodeRom, kG, 0}};
    std::vector<uint8_t>& binary = mod.binary.emplace();
    put_words(binary, 0, {addiu(v0, zero, 42), jr(ra), nop(), nop()});
    // The store sits in the delay slot of jr, so it still runs before the hook returns.
    put_words(binary, 0x10, {lui(t0, 0x8030), addiu(a1, zero, 5), jr(ra), sw(a1, 0, t0), 0x80200008u});
    // Section 1 ends at 0x10 + 0x21 = 0x31, an odd length. The 0xEE filler makes its last byte
    // recognisable, so a copy done in whole words that dropped the tail would show.
    binary.resize(0x31, 0xEE);
    return mod;
}

TEST(ModLoading, CodeModIsPlacedLinkedAndUnloaded) {
    ModLoading t;
    // Provides recomp_alloc. Without it, the mod's import couldn't be resolved and the load would
    // fail.
    recomp::mods::register_heap_exports();
    uint8_t f_code[16];
    // Loading overwrites the start of F's machine code. This copy, taken beforehand, lets the end
    // of the test check that unloading put back every one of the 16 bytes.
    std::memcpy(f_code, reinterpret_cast<const void*>(test_base_f), 16);
    t.open(replacing_and_hooking_mod());

    uint32_t used = 0;
    testing::internal::CaptureStdout();
    const auto errors = t.load(used);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading mod a\n");
    ASSERT_TRUE(errors.empty()) << errors[0].error_param;
    // The figures fit 0x400 bytes of room after each section, rounded up to 16. Section 0 takes
    // 0x10 + 0x400, so section 1 starts at 0x410, and 0x410 + 0x21 + 0x400 = 0x831 rounds up to
    // 0x840.
    EXPECT_EQ(used, 0x840u);
    EXPECT_EQ(t.context.get_opened_mod(0).section_load_addresses, (std::vector<uint32_t>{0x81000000u, 0x81000410u}));
    EXPECT_EQ(load_u32(t.rdram(), 0x81000000u), addiu(v0, zero, 42));
    EXPECT_EQ(load_u8(t.rdram(), 0x81000430u), 0xEE);  // the section's last byte
    // The relocated word lies at 0x81000410 + 0x10 and points 8 bytes into its own section, at
    // 0x81000418.
    EXPECT_EQ(load_u32(t.rdram(), 0x81000420u), 0x81000418u);

    Call f(t.rdram());
    f.run(test_base_f);
    EXPECT_EQ(f.v0(), 42u);
    // The mod's functions are found at their placed addresses.
    Call placed(t.rdram());
    placed.run(recomp::get_function(int32_t(0x81000000u)));
    EXPECT_EQ(placed.v0(), 42u);

    // A hook on G means that G is translated from the words in the cartridge image, with the hook
    // called on entry. Both effects are checked: the mark in memory and the image's return value.
    Call g(t.rdram());
    g.run(test_base_g);
    EXPECT_EQ(load_u32(t.rdram(), kHookMark), 5u);
    EXPECT_EQ(g.v0(), 7u);  // G as the image holds it, not the host's own 2

    testing::internal::CaptureStdout();
    // A repeated load is no error. It prints a message and leaves the loaded mods alone.
    EXPECT_TRUE(t.load().empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mods already loaded!\n");

    t.context.unload_mods();
    EXPECT_EQ(std::memcmp(f_code, reinterpret_cast<const void*>(test_base_f), 16), 0);
    Call again(t.rdram());
    again.run(test_base_f);
    EXPECT_EQ(again.v0(), 1u);
    EXPECT_EQ(t.context.loaded_game_index(), size_t(-1));
}

// Each row opens its mods in a fresh fixture and expects exactly one error. The setup functions
// differ in what they link to, while the mod code itself is valid.
TEST(ModLoading, CodeLinkingFailures) {
    struct Case {
        const char* name;
        std::function<void(ModLoading&)> setup;
        std::string mod_id;
        std::string text;
    };
    // The address has to match a table entry in full, so 0x400 in place of 0x80000400 finds no
    // function to replace.
    auto replacing = [](const std::string& id, uint32_t vram) {
        ModFiles mod = one_function_mod(id, {addiu(v0, zero, 9), jr(ra), nop(), nop()});
        mod.symbols->replacements = {{0, kCodeRom, vram, 0}};
        return mod;
    };
    // Hook errors are expected with an empty mod id, unlike the other rows. H can't be hooked
    // because its MIPS size is 0, which leaves no words to translate, and G + 4 fails because a
    // hook must name a function's first address.
    auto hooking = [](uint32_t vram) {
        ModFiles mod = one_function_mod("h", {jr(ra), nop()});
        mod.symbols->hooks = {{0, kCodeRom, vram, 0}};
        return mod;
    };
    // The dependency goes into the symbol file but not into the manifest. That is enough for "*",
    // whereas "ghost" is refused before its import matters.
    auto importing = [](const std::string& dependency, const std::string& name) {
        ModFiles mod = one_function_mod("i", {jr(ra), nop()});
        ModSymbolsWriter& w = *mod.symbols;
        w.dependencies = {dependency_record(w, dependency)};
        const auto [start, size] = w.name(name);
        w.imports = {{start, size, 0}};
        return mod;
    };
    const Case cases[] = {
        {"second replacement of F",
         [&](ModLoading& t) {
             // The mod opened first keeps F. The error goes to "second" and names "first" as its
             // detail.
             t.open(replacing("first", kF));
             t.open(replacing("second", kF));
         },
         "second", code_failure(CodeModLoadError::ConflictsWithMod, "first")},
        {"missing replacement target", [&](ModLoading& t) { t.open(replacing("r", 0x400)); }, "r",
         code_failure(CodeModLoadError::ReplacedFunctionMissing, "section: 0x1000 func: 0x00000400")},
        {"hook of a runtime replacement", [&](ModLoading& t) { t.open(hooking(kH)); }, "",
         code_failure(CodeModLoadError::NotHookable, "section: 0x1000 func: 0x80000420")},
        {"hook inside a function", [&](ModLoading& t) { t.open(hooking(kG + 4)); }, "",
         code_failure(CodeModLoadError::HookedFunctionMissing, "section: 0x1000 func: 0x80000414")},
        {"unknown base export", [&](ModLoading& t) { t.open(importing("*", "no_such_export")); }, "i",
         code_failure(CodeModLoadError::ImportNotFound, "*:no_such_export")},
        {"dependency only in the symbols", [&](ModLoading& t) { t.open(importing("ghost", "f")); }, "i",
         code_failure(CodeModLoadError::DependencyNotInManifest)},
        {"symbols without a binary",
         [&](ModLoading& t) {
             ModFiles mod = one_function_mod("s", {jr(ra), nop()});
             // Leaves the symbol file in the archive without the code it describes.
             mod.binary.reset();
             t.open(mod);
         },
         "s", code_failure(CodeModLoadError::SymbolsWithoutBinary)},
    };
    for (const Case& c : cases) {
        ModLoading t;
        c.setup(t);
        testing::internal::CaptureStdout();
        const auto errors = t.load();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].mod_id, c.mod_id) << c.name;
        EXPECT_EQ(errors[0].error, ModLoadError::CodeLoadFailed) << c.name;
        EXPECT_EQ(errors[0].error_param, c.text) << c.name;
        EXPECT_EQ(t.context.loaded_game_index(), size_t(-1)) << c.name;
        // F is back as it was whatever was replaced before the failure.
        Call f(t.rdram());
        f.run(test_base_f);
        EXPECT_EQ(f.v0(), 1u) << c.name;
    }
}

// Mod sections that lie beyond the code image, relocations outside their section, sections that pass
// the end of game memory and library names that leave the mod's folder are refused before anything
// is written.
TEST(ModLoading, RefusedModsLeaveGameMemoryAlone) {
    struct Case {
        const char* name;
        // Makes one change to an otherwise valid mod, so the error can be traced to that change.
        std::function<void(ModFiles&)> change;
        std::string text;
    };
    // The limits are tight. A relocation at 0x10 starts right after the last byte of a 0x10-byte
    // section. The large bss size added to 0x81000000 already gives 0xA0000000, before the
    // section's own 0x10 bytes are counted.
    const Case cases[] = {
        {"section past the image", [](ModFiles& m) { m.symbols->sections[0].size = 0x40; },
         code_failure(CodeModLoadError::SymbolParseFailed)},
        {"relocation past its section",
         [](ModFiles& m) { m.symbols->sections[0].relocs = {{0x10, zrv::recompiler::kRelocMips32, 0, 0x80000000u}}; },
         code_failure(CodeModLoadError::SymbolParseFailed)},
        {"relocation before its section",
         [](ModFiles& m) {
             // 0xFFFFFFF0 is -16 in 32-bit arithmetic: added to the section's address it wraps
             // round to 16 bytes before the section. A check made after that addition has to look
             // at the lower bound as well.
             m.symbols->sections[0].relocs = {{0xFFFFFFF0u, zrv::recompiler::kRelocMips32, 0, 0x80000000u}};
         },
         code_failure(CodeModLoadError::SymbolParseFailed)},
        {"sections past the end of game memory", [](ModFiles& m) { m.symbols->sections[0].bss_size = 0x1F000000u; },
         code_failure(CodeModLoadError::InternalError, "sections do not fit in game memory")},
        {"library name with a parent folder",
         [](ModFiles& m) { m.manifest["native_libraries"] = {{"..\\x", json::array()}}; },
         code_failure(CodeModLoadError::LibraryLoadFailed, "..\\x")},
        {"library name with a path", [](ModFiles& m) { m.manifest["native_libraries"] = {{"/tmp/x", json::array()}}; },
         code_failure(CodeModLoadError::LibraryLoadFailed, "/tmp/x")},
    };
    for (const Case& c : cases) {
        ModLoading t;
        // A mark well away from the mod's load address, which shows whether a refused mod wrote
        // over existing game data.
        store_u32(t.rdram(), 0x80000010u, 0x12345678u);
        ModFiles mod = one_function_mod("m", {addiu(v0, zero, 1), jr(ra), nop(), nop()});
        c.change(mod);
        t.open(mod);
        testing::internal::CaptureStdout();
        const auto errors = t.load();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].error_param, c.text) << c.name;
        EXPECT_EQ(load_u32(t.rdram(), 0x80000010u), 0x12345678u) << c.name;
        // Library names are checked after placement; every other refusal comes before it.
        if (c.text.find("Failed to load mod library") == std::string::npos) {
            // 0x81000000 is where the first section would go, so a zero there means that placement
            // never began. The condition above matches the wording of the library error and has to
            // change along with it.
            EXPECT_EQ(load_u32(t.rdram(), 0x81000000u), 0u) << c.name;
        }
    }
}

// Mod "c" calls "zfunc" of its optional dependency "z", which is not there, and has a callback on
// an event of "z".
ModFiles unmet_dependency_mod() {
    // The jal at offset 8 has no target of its own: the relocation ties it to the import "zfunc".
    // The code saves ra around the call, so it would return normally if the call did.
    ModFiles mod = one_function_mod("c", {addiu(sp, sp, -24), sw(ra, 20, sp), jal(0), nop(), lw(ra, 20, sp), jr(ra),
                                          addiu(sp, sp, 24)});
    mod.manifest["display_name"] = "C Mod";
    // Optional, so the mod still loads when "z" is absent. The missing function matters only once
    // it is called.
    mod.manifest["optional_dependencies"] = {"z"};
    ModSymbolsWriter& w = *mod.symbols;
    w.sections[0].relocs = {{8, zrv::recompiler::kRelocMips26, 0, 0xFFFFFFFEu}};
    w.dependencies = {dependency_record(w, "z")};
    const auto [name_start, name_size] = w.name("zfunc");
    w.imports = {{name_start, name_size, 0}};
    const auto [event_start, event_size] = w.name("zevent");
    w.dependency_events = {{event_start, event_size, 0}};
    // Function 0 is also a callback for the event "zevent" of "z". With that mod absent, loading
    // must get past this record as well.
    w.callbacks = {{0, 0}};
    return mod;
}

TEST(ModLoading, CallIntoUnmetOptionalDependencyEndsTheProgram) {
    // The fatal error ends the process, so the scenario runs in a child. Its return codes tell how
    // far it got: 2 for a failed load, 3 for a wrong end address and 4 for a call that returned.
    // The expected 1 comes from the error itself.
    const zrv::test::ProcessResult result = zrv::test::run_in_child([] {
        TempFolder data;
        recomp::set_config_path(data.path());
        recomp::prepare_mod_folders();
        {
            ModLoading writer;  // writes the archive; the runtime's own context opens it
            writer.open(unmet_dependency_mod(), false);
            // Copied out within the block, because the writer's temporary folder goes away with
            // it.
            fs::copy_file(writer.folder.path() / "mods" / "c.zrm", recomp::get_mods_folder_path() / "c.zrm");
        }
        // The writer had a test game of its own, which is gone by now. A test game passes pointers
        // to its own tables to the runtime, so a new one has to live through the calls below.
        TestGame game;
        GameMemory memory;
        // Enables the mod and sets its position through the stored file. It must be written before
        // open_mods is called.
        std::ofstream(data.path() / "mods.json") << R"({"enabled_mods":["c"],"mod_order":["c"]})";
        recomp::register_mod_game_locked("zrvtest");
        recomp::open_mods();
        uint32_t heap_start = 0;
        if (!recomp::load_game_mods(game.entry, "", memory.rdram(), heap_start)) return 2;
        // Unlike the size that the fixture's load reports, this is an address. The mod has 7
        // words, 0x1C bytes; with 0x400 more that is 0x41C, which rounds up to 0x420.
        if (heap_start != 0x81000000u + 0x420u) return 3;
        Call call(memory.rdram());
        call.run(recomp::get_function(int32_t(0x81000000u)));
        return 4;
    });
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("Fatal error in mod \"C Mod\": Called function \"zfunc\" in unmet optional "
                                 "dependency \"z\"."),
              std::string::npos)
        << result.output;
}

}  // namespace
