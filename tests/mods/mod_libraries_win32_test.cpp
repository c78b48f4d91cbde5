// Native mod libraries under Wine: the ".offline.zrm" mod's translated code and the libraries that a
// manifest lists, built by this folder's CMakeLists.txt in several variants.
#include <windows.h>

#include "tests/mods/mod_loading_fixture.h"

namespace {

using namespace zrv::test::mod_loading;

// Maps a variant name to the DLL of that name in the build's library folder, so "offline_v1"
// becomes "offline_v1.dll".
fs::path built_library(const std::string& variant) {
    return n64os::host::u8path(ZRV_TEST_MOD_LIBRARIES) / n64os::host::u8path(variant + ".dll");
}

// An offline mod "x" whose one function (unnamed, so "mod_func_0") replaces F, beside its library.
ModFiles offline_mod(ModLoading& t, const std::string& variant) {
    // The MIPS code in the archive just returns and never sets v0. A result of 77 from F can
    // therefore come from the library alone.
    ModFiles mod = one_function_mod("x", {jr(ra), nop()});
    mod.file_name = "x.offline.zrm";
    mod.symbols->replacements = {{0, kCodeRom, kF, 0}};
    // The library takes the archive's name with the last extension changed: x.offline.zrm goes
    // with x.offline.dll.
    fs::copy_file(built_library(variant), t.folder.path() / "mods" / "x.offline.dll",
                  fs::copy_options::overwrite_existing);
    return mod;
}

TEST(ModLibraries, OfflineModRunsTheLibrarysCode) {
    ModLoading t;
    t.open(offline_mod(t, "offline_v1"));
    // Keeps the loader's messages out of the test output. GoogleTest allows one stdout capture at
    // a time, so each one has to be ended before the next begins.
    testing::internal::CaptureStdout();
    const auto errors = t.load();
    testing::internal::GetCapturedStdout();
    // The message is evaluated only when the check fails, which means there is a first error to
    // read.
    ASSERT_TRUE(errors.empty()) << errors[0].error_param;
    Call f(t.rdram());
    // Calls the host function itself. The replacement is reached through F's own address, and
    // unloading must make the same call return 1 again.
    f.run(test_base_f);
    EXPECT_EQ(f.v0(), 77u);
    t.context.unload_mods();
    Call again(t.rdram());
    again.run(test_base_f);
    EXPECT_EQ(again.v0(), 1u);
}

// A version other than 1 is reported after the library's name, as in "x.offline.dll:2". A library
// without a version gets a separate error with no number.
TEST(ModLibraries, ApiVersionsOtherThanOneAreRefused) {
    const std::pair<const char*, std::string> cases[] = {
        {"offline_v0", code_failure(CodeModLoadError::UnsupportedApiVersion, "x.offline.dll:0")},
        {"offline_v2", code_failure(CodeModLoadError::UnsupportedApiVersion, "x.offline.dll:2")},
        {"offline_none", code_failure(CodeModLoadError::MissingApiVersion, "x.offline.dll")},
    };
    for (const auto& [variant, text] : cases) {
        ModLoading t;
        t.open(offline_mod(t, variant));
        testing::internal::CaptureStdout();
        const auto errors = t.load();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(errors.size(), 1u) << variant;
        EXPECT_EQ(errors[0].error_param, text) << variant;
        Call f(t.rdram());
        // A refused library must not leave F replaced, so it still returns the host's 1.
        f.run(test_base_f);
        EXPECT_EQ(f.v0(), 1u) << variant;
    }
}

TEST(ModLibraries, LibraryMissingAVariableGetsNothingWritten) {
    TestGame game;
    // An absolute path lets LoadLibraryW here and the handle below refer to the same file. Windows
    // then keeps one module with a reference count, so both see the same variables.
    const fs::path path = fs::absolute(built_library("offline_no_sections"));
    // Held here as well, so its variables can be read after the handle has let it go.
    HMODULE module = LoadLibraryW(path.wstring().c_str());
    ASSERT_NE(module, nullptr);
    zrv::recompiler::RecompContext context;
    context.functions.resize(1);
    {
        // The handle would pass on event index 3. As the library lacks one of the variables, it
        // must be found invalid before any of the others is set, so base_event_index keeps its
        // initial 0xDEAD.
        recomp::mods::DynamicLibraryCodeHandle handle(path, context, recomp::mods::runtime_code_handle_inputs(3));
        EXPECT_FALSE(handle.is_valid());
    }
    // For an exported variable, GetProcAddress returns the variable's address, hence the casts to
    // pointers to its type.
    const auto* base_event_index = reinterpret_cast<const uint32_t*>(GetProcAddress(module, "base_event_index"));
    const auto* get_function = reinterpret_cast<void* const*>(GetProcAddress(module, "get_function"));
    ASSERT_NE(base_event_index, nullptr);
    EXPECT_EQ(*base_event_index, 0xDEADu);
    EXPECT_EQ(*get_function, nullptr);
    FreeLibrary(module);
}

TEST(ModLibraries, TwoLibrariesExportingOneNameAreDuplicates) {
    ModLoading t;
    ModFiles mod = one_function_mod("n", {jr(ra), nop()});
    // Both libraries offer the same function name to one mod, so a call by that name would be
    // ambiguous. The error names the function, not a library.
    mod.manifest["native_libraries"] = {{"shared_a", {"shared_name"}}, {"shared_b", {"shared_name"}}};
    for (const char* library : {"shared_a", "shared_b"}) {
        fs::copy_file(built_library(library), t.folder.path() / "mods" / (std::string(library) + ".dll"));
    }
    t.open(mod);
    testing::internal::CaptureStdout();
    const auto errors = t.load();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error_param, code_failure(CodeModLoadError::DuplicateExports, "shared_name"));
}

TEST(ModLibraries, OfflineModCannotReplaceAHookedFunction) {
    ModLoading t;
    ModFiles hooking = one_function_mod("h", {jr(ra), nop()});
    // Mod "h" hooks the entry of F, the very function that "x" replaces with library code.
    hooking.symbols->hooks = {{0, kCodeRom, kF, 0}};
    t.open(hooking);
    t.open(offline_mod(t, "offline_v1"));
    testing::internal::CaptureStdout();
    const auto errors = t.load();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(errors.size(), 1u);
    // The offline mod is the one refused, with the hooking mod left out of the error list.
    EXPECT_EQ(errors[0].mod_id, "x");
    EXPECT_EQ(errors[0].error_param, code_failure(CodeModLoadError::OfflineModHooked));
}

}  // namespace
