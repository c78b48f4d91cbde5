/*
 * Builds symbol files with ModSymbolsWriter, runs them through parse_mod_symbols and compares the
 * result code, the printed text and the filled context. The tests fill a writer's tables, turn it
 * into bytes, and hand those to parse(), which captures standard output around the call and
 * returns the three outcomes together. Failing files are also checked with is_empty(), because a
 * rejected file must leave nothing half-read in the context. The cases move from the header
 * through function bounds and relocations to the remaining tables and their error messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recompiler/src/mod_symbols.h"
#include "tests/kit/mod_symbols_writer.h"

namespace {

using namespace zrv::recompiler;
using zrv::test::ModSymbolsWriter;

struct Parsed {
    ModSymbolsResult result;
    std::string printed;
    RecompContext context;
};

// The default code image is 64 zero bytes, room enough for the small functions most tests declare
// at file offset 0. The default base map is empty, so a relocation against an original section
// resolves only when the test passes a map.
Parsed parse(const std::vector<uint8_t>& file, const std::vector<uint8_t>& code = std::vector<uint8_t>(64),
             const BaseSectionMap& base = {}) {
    Parsed p;
    // This one section would make is_empty() false, so a failing parse passes that check only if
    // it clears the context it was given.
    p.context.sections.resize(1);  // whatever was there before is replaced
    // The capture has to end before the caller's own checks run, or their failure messages would
    // be swallowed along with the parser's output.
    testing::internal::CaptureStdout();
    p.result = parse_mod_symbols(file, code, base, p.context);
    p.printed = testing::internal::GetCapturedStdout();
    return p;
}

// True after a rejected parse, and also after a good parse of a file whose tables are all empty,
// so the header cases can share it.
bool is_empty(const RecompContext& c) {
    return c.sections.empty() && c.functions.empty() && c.functions_by_vram.empty() && c.dependencies.empty() &&
           c.imports.empty() && c.events.empty() && c.hooks.empty() && c.exported_functions.empty() &&
           c.symbols_by_name.empty();
}

TEST(ModSymbols, HeaderChecks) {
    std::vector<uint8_t> valid = ModSymbolsWriter{}.bytes();
    // With no tables and no strings the file is its header alone. The cut at 51 bytes below relies
    // on this size being exactly 52.
    ASSERT_EQ(valid.size(), 52u);
    ModSymbolsWriter other_magic;
    other_magic.magic = "ZMODSYMX";
    ModSymbolsWriter version2;
    version2.version = 2;
    std::vector<uint8_t> one_more = valid;
    one_more.push_back(0);
    // Three different answers for a bad header: too short to identify or with another magic is
    // NotASymbolFile, the right magic with version 2 is UnknownVersion, and a recognised file with
    // a byte too few or too many is CorruptSymbolFile.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        ModSymbolsResult result;
    } cases[] = {
        {"11 bytes", std::vector<uint8_t>(valid.begin(), valid.begin() + 11), ModSymbolsResult::NotASymbolFile},
        {"other magic", other_magic.bytes(), ModSymbolsResult::NotASymbolFile},
        {"version 2", version2.bytes(), ModSymbolsResult::UnknownVersion},
        {"header cut short", std::vector<uint8_t>(valid.begin(), valid.begin() + 51), ModSymbolsResult::CorruptSymbolFile},
        {"one byte after the end", one_more, ModSymbolsResult::CorruptSymbolFile},
        {"empty file", valid, ModSymbolsResult::Good},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.file);
        EXPECT_EQ(p.result, c.result) << c.what;
        // These failures are told apart by the result code alone and print nothing, unlike the
        // string size error below.
        EXPECT_EQ(p.printed, "") << c.what;
        EXPECT_TRUE(is_empty(p.context)) << c.what;
    }

    // Strings assigned directly reach the file unpadded, so the 6 bytes show up as they are in the
    // message.
    ModSymbolsWriter six;
    six.strings = "abcdef";
    const Parsed p = parse(six.bytes());
    EXPECT_EQ(p.result, ModSymbolsResult::CorruptSymbolFile);
    EXPECT_EQ(p.printed, "String data size of 6 is not a multiple of 4\n");
}

TEST(ModSymbols, FunctionsMustLieInsideTheCodeImage) {
    ModSymbolsWriter w;
    // The section starts at file offset 8. Function 1 lies 4 bytes into it with 8 bytes of code,
    // so it covers file offsets 12 to 19 and ends exactly at the end of the 20-byte image.
    w.sections.push_back({0, 8, 0x80001000u, 16, 0, {{0, 4}, {4, 8}}, {}});
    std::vector<uint8_t> code(20);
    // A byte equal to its own offset shows both where a word was read and in which order: offsets
    // 12 to 15 give 0x0F0E0D0C, lowest byte first.
    for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(i);
    const Parsed fits = parse(w.bytes(), code);
    ASSERT_EQ(fits.result, ModSymbolsResult::Good);
    ASSERT_EQ(fits.context.functions.size(), 2u);
    EXPECT_EQ(fits.context.functions[1].vram, 0x80001004u);
    EXPECT_EQ(fits.context.functions[1].rom, 12u);
    EXPECT_EQ(fits.context.functions[1].words, (std::vector<uint32_t>{0x0F0E0D0Cu, 0x13121110u}));
    EXPECT_EQ(fits.context.functions_by_vram.at(0x80001000u), std::vector<size_t>{0});

    // At 19 bytes the last byte of function 1 is gone. Function 0 still fits, yet it must not
    // remain in the context either.
    code.pop_back();
    const Parsed beyond = parse(w.bytes(), code);
    EXPECT_EQ(beyond.result, ModSymbolsResult::FunctionOutOfBounds);
    EXPECT_TRUE(is_empty(beyond.context));
}

TEST(ModSymbols, RelocationTargets) {
    ModSymbolsWriter w;
    w.sections.resize(3);
    for (uint32_t i = 0; i < 3; ++i) w.sections[i].vram = 0x80000000u + 0x1000 * i;
    // The last value of a row selects the target: 0xFFFFFFFE is an import, 0xFFFFFFFD an event,
    // 0x80000002 the file's own section 2, and 0x00123000 is looked up in the base map. The third
    // value is a symbol index for the first two and an offset into the section for the others. The
    // type 0x105 must arrive as 5.
    w.sections[1].relocs = {{0x10, 4, 3, 0xFFFFFFFEu},
                            {0x14, 0x105, 2, 0xFFFFFFFDu},
                            {0x18, 5, 0x40, 0x80000002u},
                            {0x1C, 6, 0x44, 0x00123000u}};
    // No code image is needed because the sections declare no functions. The map sends 0x00123000
    // to original section 7.
    const Parsed p = parse(w.bytes(), {}, {{0x00123000u, 7}});
    ASSERT_EQ(p.result, ModSymbolsResult::Good) << p.printed;
    ASSERT_EQ(p.context.sections.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.context.sections[i].name, "mod_section_" + std::to_string(i));
        EXPECT_TRUE(p.context.sections[i].relocatable);
    }
    const std::vector<RecompReloc>& r = p.context.sections[1].relocs;
    ASSERT_EQ(r.size(), 4u);
    // Relocation offsets count from their section: 0x80001000 + 0x10.
    EXPECT_EQ(r[0].address, 0x80001010u);
    EXPECT_EQ(r[0].target_section, kSectionImport);
    EXPECT_EQ(r[0].symbol_index, 3u);
    EXPECT_EQ(r[0].target_section_offset, 0u);
    EXPECT_TRUE(r[0].reference);
    EXPECT_EQ(r[1].target_section, kSectionEvent);
    EXPECT_EQ(r[1].type, 5);
    EXPECT_EQ(r[2].target_section, 2);
    EXPECT_EQ(r[2].target_section_offset, 0x40u);
    EXPECT_EQ(r[2].symbol_index, 0u);
    // A target inside the mod's own sections is no reference; imports and original sections are.
    EXPECT_FALSE(r[2].reference);
    EXPECT_EQ(r[3].target_section, 7);
    EXPECT_EQ(r[3].target_section_offset, 0x44u);
    EXPECT_TRUE(r[3].reference);

    // Index 3 is the first one past the three sections. In these parses the base map is empty, so
    // the 0x00123000 row of section 1 could not resolve either; the message names section 0
    // because that section is handled first.
    const struct {
        uint32_t target_vrom;
        const char* message;
    } bad[] = {
        {0x80000003u, "Reloc 0 in section 0 references local section 3, but only 3 exist\n"},
        {0x00555000u, "Reloc 0 in section 0 has a target section vrom (00555000) that doesn't match any original section\n"},
    };
    for (const auto& b : bad) {
        ModSymbolsWriter broken = w;
        broken.sections[0].relocs = {{0, 4, 0, b.target_vrom}};
        const Parsed q = parse(broken.bytes());
        EXPECT_EQ(q.result, ModSymbolsResult::CorruptSymbolFile);
        EXPECT_EQ(q.printed, b.message);
        EXPECT_TRUE(is_empty(q.context));
    }
}

TEST(ModSymbols, TablesFillTheContext) {
    ModSymbolsWriter w;
    // Flags 3 combine bit 1, fixed address, with bit 2, globally loaded. The error cases further
    // down show that neither is accepted without the other.
    w.sections.push_back({3, 0, 0x80002000u, 12, 4, {{0, 4}, {4, 4}, {8, 4}}, {}});
    // name() adds a string to the file's string data and returns its start and size, the pair that
    // the table rows store.
    const auto core = w.name("core_mod"), lib = w.name("lib");
    const auto draw = w.name("draw"), tick = w.name("on_tick"), api = w.name("api_call"), mine = w.name("my_event");
    w.dependencies = {{0xDEADBEEFu, core.first, core.second}, {0, lib.first, lib.second}};
    // The last value is the dependency index, so both rows belong to "lib" and are found in
    // import_maps[1].
    w.imports = {{draw.first, draw.second, 1}, {draw.first, draw.second, 1}};
    w.dependency_events = {{tick.first, tick.second, 0}, {tick.first, tick.second, 0}};
    w.replacements = {{1, 0x1000, 0x80100000u, 1}};
    w.exports = {{2, api.first, api.second}};
    w.callbacks = {{0, 1}};
    w.events = {{mine.first, mine.second}};
    w.hooks = {{0, 0x1000, 0x80100040u, 1}};
    const Parsed p = parse(w.bytes());
    ASSERT_EQ(p.result, ModSymbolsResult::Good) << p.printed;
    const RecompContext& c = p.context;
    EXPECT_TRUE(c.sections[0].fixed_address && c.sections[0].globally_loaded);
    EXPECT_EQ(c.sections[0].bss_size, 4u);
    EXPECT_EQ(c.dependencies, (std::vector<std::string>{"core_mod", "lib"}));
    EXPECT_EQ(c.imports.size(), 2u);
    EXPECT_EQ(c.import_maps[1].at("draw"), 1u);  // a repeated import name names the newest
    EXPECT_EQ(c.imports[0].symbol.section_index, kSectionImport);
    EXPECT_EQ(c.dependency_events.size(), 1u);  // one event of one dependency is shared
    EXPECT_EQ(c.dependency_event_maps[0].at("on_tick"), 0u);
    EXPECT_EQ(c.replacements[0].original_vram, 0x80100000u);
    EXPECT_EQ(c.exported_functions, std::vector<uint32_t>{2});
    // Exporting is what names a function: function 2 takes the export's name, while function 0,
    // which is not exported, stays nameless.
    EXPECT_EQ(c.functions[2].name, "api_call");
    EXPECT_EQ(c.functions[0].name, "");
    EXPECT_EQ(c.callbacks[0].function_index, 1u);
    EXPECT_EQ(c.events[0].name, "my_event");
    // An event is also entered among the symbols, with kSectionEvent as its section and its event
    // index as the value.
    EXPECT_EQ(c.symbols_by_name.at("my_event"), (std::pair<uint16_t, size_t>{kSectionEvent, 0}));
    EXPECT_EQ(c.hooks[0].flags, 1u);
}

TEST(ModSymbols, ContentErrorsSayWhatIsWrong) {
    ModSymbolsWriter base;
    base.sections.push_back({0, 0, 0x80002000u, 8, 0, {{0, 4}}, {}});
    const auto a = base.name("a"), b = base.name("b");
    struct Case {
        const char* what;
        ModSymbolsWriter file;
        std::string message;
    };
    std::vector<Case> cases;
    // The change is applied to a copy of the base, so a case differs from it in one table and the
    // cases do not affect one another.
    auto add = [&](const char* what, auto change, std::string message) {
        ModSymbolsWriter w = base;
        change(w);
        cases.push_back({what, w, std::move(message)});
    };
    add("export twice", [&](ModSymbolsWriter& w) { w.exports = {{0, a.first, a.second}, {0, b.first, b.second}}; },
        "Function 0 is exported twice (a and b)\n");
    add("export of no function", [&](ModSymbolsWriter& w) { w.exports = {{1, a.first, a.second}}; },
        "Export 0 has a function index of 1, but the symbol file only has 1 functions\n");
    // The two one-letter names make 8 bytes of string data. Start 4 plus size 5 ends at 9, one
    // past them.
    add("name beyond the strings", [&](ModSymbolsWriter& w) { w.events = {{4, 5}}; },
        "Event 0 has a name start of 4 and size of 5, which extend beyond the string data's total size of 8\n");
    add("import of no dependency", [&](ModSymbolsWriter& w) { w.imports = {{a.first, a.second, 0}}; },
        "Import 0 belongs to dependency 0, but only 0 dependencies were specified\n");
    add("callback of no event", [&](ModSymbolsWriter& w) { w.callbacks = {{0, 0}}; },
        "Callback 0 is connected to dependency event 0, but only 0 dependency events were specified\n");
    // The second dependency of the same name is rejected without a message, hence the empty
    // expected text.
    add("repeated dependency", [&](ModSymbolsWriter& w) { w.dependencies = {{0, a.first, a.second}, {0, a.first, a.second}}; },
        "");
    add("fixed, not global", [&](ModSymbolsWriter& w) { w.sections[0].flags = 1; },
        "Fixed address sections that aren't globally loaded aren't currently supported\n");
    add("global, not fixed", [&](ModSymbolsWriter& w) { w.sections[0].flags = 2; },
        "A globally loaded section must have a fixed address\n");
    add("odd function size", [&](ModSymbolsWriter& w) { w.sections[0].functions = {{0, 6}}; },
        "Function 0 in section 0 size is not a multiple of 4\n");
    add("odd function offset", [&](ModSymbolsWriter& w) { w.sections[0].functions = {{2, 4}}; },
        "Function 0 in section 0 file offset is not a multiple of 4\n");
    for (const Case& c : cases) {
        const Parsed p = parse(c.file.bytes());
        EXPECT_EQ(p.result, ModSymbolsResult::CorruptSymbolFile) << c.what;
        EXPECT_EQ(p.printed, c.message) << c.what;
        EXPECT_TRUE(is_empty(p.context)) << c.what;
    }

    // A count the file cannot hold fails at the fit test without sizing anything by it.
    std::vector<uint8_t> huge = base.bytes();
    // Bytes 44 to 47 hold the hook count. All ones read as 4294967295 in either byte order.
    huge[44] = huge[45] = huge[46] = huge[47] = 0xFF;  // hooks
    const Parsed p = parse(huge);
    EXPECT_EQ(p.result, ModSymbolsResult::CorruptSymbolFile);
    EXPECT_EQ(p.printed, "Failed to read hooks (count: 4294967295)\n");
}

}  // namespace
