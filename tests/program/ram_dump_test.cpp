/*
 * Checks how RDRAM dumps are named, written and reported. A periodic name is either whole or
 * refused, a successful dump matches the held memory byte for byte, and a failed one returns false
 * and leaves no file. The writing tests capture stdout around the call, so result and message are
 * checked together.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "n64os/src/host/paths.h"
#include "shell/ram_dump.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

namespace fs = std::filesystem;
using n64os::host::path_utf8;

TEST(RamDump, NamesThatDoNotFitAreRefusedNotCut) {
    const std::string suffix = "/ram_07.bin";
    struct Case {
        size_t dir_length;
        bool fits;
    };
    // The suffix has 11 characters, so a folder of kRamDumpNameMax - 11 gives a name of exactly
    // the maximum length, which still fits; one character more is refused.
    for (const Case c : {Case{kRamDumpNameMax - suffix.size(), true}, Case{kRamDumpNameMax - suffix.size() + 1, false},
                         Case{3, true}}) {
        const std::string dir(c.dir_length, 'd');
        const std::optional<std::string> name = periodic_dump_name(dir, 7);
        EXPECT_EQ(name.has_value(), c.fits) << c.dir_length;
        if (name) {
            EXPECT_EQ(*name, dir + suffix);
        }
    }
    // Two digits are a minimum width: 7 becomes 07, while 123 keeps all three.
    EXPECT_EQ(*periodic_dump_name("d", 123), "d/ram_123.bin");
}

TEST(RamDump, WrittenDumpIsTheFirstFourMegabytesAsHeld) {
    test::GameMemory mem;
    test::poke_words(mem.rdram(), 0x80000000u, {0x11223344u});
    // The last word below 0x80400000, so a dump that ended early would lose it.
    test::poke_words(mem.rdram(), 0x803FFFFCu, {0xCAFEF00Du});
    test::TempFolder tmp;
    const std::string path = path_utf8(tmp.path() / "dump.bin");
    const std::string out = test::capture_stdout([&] { EXPECT_TRUE(dump_ram_and_report(path, mem.rdram(), 1.5)); });
    EXPECT_EQ(out, "[dump-ram 1.50s] RDRAM gravada em " + path + "\n");
    const std::string bytes = test::read_bytes(path);
    ASSERT_EQ(bytes.size(), kRamDumpBytes);
    EXPECT_EQ(std::memcmp(bytes.data(), mem.rdram(), kRamDumpBytes), 0);
}

TEST(RamDump, FailedDumpIsReportedWithNameAndReason) {
    test::GameMemory mem;
    test::TempFolder tmp;
    // A file where the dump's folder should be: the folder cannot be created.
    test::write_bytes(path_utf8(tmp.path() / "blocker"), "x");
    const std::string path = path_utf8(tmp.path() / "blocker" / "dump.bin");
    const std::string out = test::capture_stdout([&] { EXPECT_FALSE(dump_ram_and_report(path, mem.rdram(), 2.0)); });
    EXPECT_EQ(out.rfind("[dump-ram 2.00s] ERRO: nao consegui gravar a RDRAM em " + path + ": ", 0), 0u) << out;
    // The compared string already holds the separator and the newline, so a longer output means a
    // reason stands between them.
    EXPECT_GT(out.size(), std::string("[dump-ram 2.00s] ERRO: nao consegui gravar a RDRAM em " + path + ": \n").size());
    EXPECT_EQ(out.find("gravada"), std::string::npos);
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace zrv::shell
