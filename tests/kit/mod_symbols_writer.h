#pragma once
// Builds "mod_syms.bin" symbol files for tests: every table as records of 32-bit words, written
// little-endian after the header and the string data, so tests can also make damaged files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zrv::test {

struct ModSymbolsWriter {
    struct Section {
        uint32_t flags = 0, rom = 0, vram = 0x80000000u, size = 0, bss_size = 0;
        std::vector<std::array<uint32_t, 2>> functions;  // offset, size
        std::vector<std::array<uint32_t, 4>> relocs;     // offset, type, target offset or symbol, target vrom
    };

    std::string magic = "ZMODSYMS";
    uint32_t version = 1;
    std::string strings;
    std::optional<uint32_t> declared_string_size;  // default: the size of `strings`
    std::vector<Section> sections;
    std::vector<std::array<uint32_t, 3>> dependencies;       // unused word, name start, name size
    std::vector<std::array<uint32_t, 3>> imports;            // name start, name size, dependency
    std::vector<std::array<uint32_t, 3>> dependency_events;  // name start, name size, dependency
    std::vector<std::array<uint32_t, 4>> replacements;
    std::vector<std::array<uint32_t, 3>> exports;  // function, name start, name size
    std::vector<std::array<uint32_t, 2>> callbacks;  // dependency event, function
    std::vector<std::array<uint32_t, 2>> events;     // name start, name size
    std::vector<std::array<uint32_t, 4>> hooks;

    // Appends a name to the string data (padded to a multiple of 4) and gives its (start, size).
    std::pair<uint32_t, uint32_t> name(const std::string& text) {
        const uint32_t start = uint32_t(strings.size());
        strings += text;
        while (strings.size() % 4) strings += '\0';
        return {start, uint32_t(text.size())};
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(magic.begin(), magic.end());
        auto word = [&](uint32_t w) {
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
        };
        auto count = [](const auto& list) { return uint32_t(list.size()); };
        word(version);
        for (uint32_t n : {count(sections), count(dependencies), count(imports), count(dependency_events),
                           count(replacements), count(exports), count(callbacks), count(events), count(hooks)}) {
            word(n);
        }
        word(declared_string_size.value_or(uint32_t(strings.size())));
        out.insert(out.end(), strings.begin(), strings.end());
        for (const Section& s : sections) {
            for (uint32_t w : {s.flags, s.rom, s.vram, s.size, s.bss_size, count(s.functions), count(s.relocs)}) word(w);
            for (const auto& f : s.functions) for (uint32_t w : f) word(w);
            for (const auto& r : s.relocs) for (uint32_t w : r) word(w);
        }
        auto table = [&](const auto& list) {
            for (const auto& record : list) for (uint32_t w : record) word(w);
        };
        table(dependencies);
        table(imports);
        table(dependency_events);
        table(replacements);
        table(exports);
        table(callbacks);
        table(events);
        table(hooks);
        return out;
    }
};

}  // namespace zrv::test
