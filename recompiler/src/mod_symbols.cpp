/*
 * Turns the raw bytes of a mod's symbol file into the sections, functions, relocations and link
 * tables of a RecompContext, then fills the functions with words from the code image. The entry
 * point checks the magic and version, then hands the bytes to the version-1 parser, which moves
 * one position through the header, the strings, the sections with their nested records, and the
 * remaining tables in a fixed order. That order matters: later tables are checked against what
 * earlier ones put into the context, so exports and callbacks need the functions to be there. A
 * list of word counts, parallel to the context's functions, links the parsing stage to the copying
 * stage.
 */
#include "recompiler/src/mod_symbols.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zrv::recompiler {

namespace {

// The fixed header is 8 bytes of magic, one version word and ten count or size words: 8 + 4 + 40 =
// 52.
constexpr size_t kHeaderSize = 52;
// Seven words: flags, rom, vram, size, bss size, function count and relocation count.
constexpr size_t kSectionHeaderSize = 28;

// Reads the little-endian words of a file whose every table has been checked to fit before it is read.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // Does no range check of its own, so a caller must have called fits() or compared size()
    // first.
    uint32_t word(size_t pos) const {
        const uint8_t* p = bytes_.data() + pos;
        // Building the value from single bytes makes it independent of host byte order and
        // alignment. The bytes 03 00 00 80 give 0x80000003. The casts come before the shifts so
        // that a top byte of 0x80 or more is not shifted into the sign of an int.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // Whether `count` records of `size` bytes fit from `pos` on (the counts come from the file).
    bool fits(size_t pos, uint64_t count, size_t size) const { return pos + count * size <= bytes_.size(); }
    size_t size() const { return bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
};

// A view of the string data inside the symbol file; it owns nothing, so the file bytes must
// outlive it. The strings have no terminator, which is why a length goes with each start.
struct Strings {
    const uint8_t* data;
    size_t size;
    // The sum is made in 64 bits: a start of 0xFFFFFFFF with a length of 2 gives 0x100000001 and
    // is refused, where a 32-bit sum would wrap to 1 and pass. An empty name starting exactly at
    // the end is accepted.
    bool holds(uint32_t start, uint32_t length) const { return uint64_t(start) + length <= size; }
    std::string get(uint32_t start, uint32_t length) const {
        return std::string(reinterpret_cast<const char*>(data) + start, length);
    }
};

// One (start, size) name of a record; prints the table's message when it lies outside the strings.
bool read_name(const Strings& strings, const char* what, size_t index, uint32_t start, uint32_t length,
               std::string& out) {
    // This test has to come before get(), which forms its pointer without checking. On failure the
    // output string is left as it was.
    if (!strings.holds(start, length)) {
        std::printf("%s %zu has a name start of %u and size of %u, which extend beyond the string data's total size "
                    "of %zu\n",
                    what, index, start, length, strings.size);
        return false;
    }
    out = strings.get(start, length);
    return true;
}

// Decodes one 16-byte relocation record: offset in the section, type, a third word, and the
// target's vrom. The vrom decides what the third word means: a symbol index for imports and
// events, an offset into the target section otherwise. The caller has already checked that the
// record fits.
bool parse_relocation(const Reader& r, size_t pos, size_t j, size_t i, const RecompSection& section,
                      size_t section_count, const BaseSectionMap& base_sections, RecompReloc& reloc) {
    const uint32_t third = r.word(pos + 8);
    const uint32_t target_vrom = r.word(pos + 12);
    reloc.address = section.vram + r.word(pos);
    reloc.type = uint8_t(r.word(pos + 4));
    // These two markers also have the top bit set, so they must be tested before the local-section
    // case below. Otherwise 0xFFFFFFFE would be read as local section 0xFFFE.
    if (target_vrom == 0xFFFFFFFEu || target_vrom == 0xFFFFFFFDu) {
        reloc.target_section = target_vrom == 0xFFFFFFFEu ? kSectionImport : kSectionEvent;
        reloc.symbol_index = third;
        reloc.reference = true;
    } else if (target_vrom & 0x80000000u) {
        // The low 16 bits are the section's index in this mod: 0x80000003 means section 3. It is
        // compared with the file's full section count, so a relocation may point to a section
        // whose header has not been read yet.
        const uint16_t local = uint16_t(target_vrom & 0xFFFF);
        if (local >= section_count) {
            std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", j, i,
                        unsigned(local), section_count);
            return false;
        }
        reloc.target_section = local;
        reloc.target_section_offset = third;
    } else {
        // With the top bit clear, the word is the vrom of a base-game section. It is translated to
        // that section's index, and the relocation is marked as a reference because its target is
        // outside the mod.
        auto found = base_sections.find(target_vrom);
        if (found == base_sections.end()) {
            std::printf("Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any original "
                        "section\n",
                        j, i, target_vrom);
            return false;
        }
        reloc.target_section = found->second;
        reloc.target_section_offset = third;
        reloc.reference = true;
    }
    return true;
}

// Reads the sections, each a header followed directly by its function records and then its
// relocation records. The position is passed by reference and ends just past the last section,
// where the next table starts. Appends one entry to the word counts for every function appended to
// the context.
bool parse_sections(const Reader& r, size_t& pos, uint32_t section_count, const BaseSectionMap& base_sections,
                    RecompContext& context, std::vector<uint32_t>& word_counts) {
    // Every section takes at least its header: a count the file cannot hold fails before the list is sized.
    if (!r.fits(pos, section_count, kSectionHeaderSize)) return false;
    // Sized once before the loop, so the section reference held in the loop body stays valid.
    context.sections.resize(section_count);
    for (size_t i = 0; i < section_count; ++i) {
        // The check before the loop covered the headers alone. The functions and relocations of
        // earlier sections have since used up bytes too, so each header is checked again at its
        // real position.
        if (!r.fits(pos, 1, kSectionHeaderSize)) return false;
        RecompSection& section = context.sections[i];
        const uint32_t flags = r.word(pos);
        section.rom = r.word(pos + 4);
        section.vram = r.word(pos + 8);
        section.size = r.word(pos + 12);
        section.bss_size = r.word(pos + 16);
        const uint32_t func_count = r.word(pos + 20);
        const uint32_t reloc_count = r.word(pos + 24);
        pos += kSectionHeaderSize;
        section.name = "mod_section_" + std::to_string(i);
        section.relocatable = true;
        section.fixed_address = flags & 1;
        section.globally_loaded = flags & 2;
        // Together with the next test this leaves two accepted combinations of the low flag bits:
        // both clear (0) or both set (3).
        if (section.fixed_address && !section.globally_loaded) {
            std::printf("Fixed address sections that aren't globally loaded aren't currently supported\n");
            return false;
        }
        if (section.globally_loaded && !section.fixed_address) {
            std::printf("A globally loaded section must have a fixed address\n");
            return false;
        }
        if (!r.fits(pos, func_count, 8)) {
            std::printf("Failed to read funcs (count: %d)\n", int(func_count));
            return false;
        }
        // The relocations start after the function records, which have not been consumed yet,
        // hence the added func_count * 8. Checking both tables here lets the two loops below read
        // without further range checks.
        if (!r.fits(pos + size_t(func_count) * 8, reloc_count, 16)) {
            std::printf("Failed to read relocs (count: %d)\n", int(reloc_count));
            return false;
        }
        for (size_t j = 0; j < func_count; ++j, pos += 8) {
            const uint32_t offset = r.word(pos), size = r.word(pos + 4);
            // The alignment that counts is that of the position in the code image, so rom and
            // offset are added first: rom 0x1002 with offset 2 gives 0x1004 and passes.
            if ((section.rom + offset) % 4 != 0) {
                std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", j, i);
                return false;
            }
            if (size % 4 != 0) {
                std::printf("Function %zu in section %zu size is not a multiple of 4\n", j, i);
                return false;
            }
            RecompFunction function;
            function.vram = section.vram + offset;
            function.rom = section.rom + offset;
            function.section_index = uint16_t(i);
            // The current size is the index the new function is about to get, so both index lists
            // must be updated before the push_back below. The address map keeps a list per address
            // because several functions can share one vram.
            context.functions_by_vram[function.vram].push_back(context.functions.size());
            section.function_indices.push_back(context.functions.size());
            context.functions.push_back(std::move(function));
            // The file gives sizes in bytes; a size of 0x20 is kept as 8 words. This entry must
            // stay at the same index as the function just added.
            word_counts.push_back(size / 4);
        }
        section.relocs.resize(reloc_count);
        for (size_t j = 0; j < reloc_count; ++j, pos += 16) {
            if (!parse_relocation(r, pos, j, i, section, section_count, base_sections, section.relocs[j])) {
                return false;
            }
        }
    }
    return true;
}

// Checks that a table fits; prints "Failed to read <what> (count: N)" when it does not.
bool table_fits(const Reader& r, size_t pos, uint32_t count, size_t record, const char* what) {
    if (r.fits(pos, count, record)) return true;
    std::printf("Failed to read %s (count: %zu)\n", what, size_t(count));
    return false;
}

}  // namespace

// Reads the tables one after another; each is checked to fit as a whole before its loop, and the
// position then advances record by record.
bool parse_mod_symbols_v1(std::span<const uint8_t> symbols, const BaseSectionMap& base_sections,
                          RecompContext& context, std::vector<uint32_t>& word_counts) {
    const Reader r(symbols);
    if (r.size() < kHeaderSize) return false;
    const uint32_t section_count = r.word(12), dependency_count = r.word(16), import_count = r.word(20),
                   dependency_event_count = r.word(24), replacement_count = r.word(28),
                   export_count = r.word(32), callback_count = r.word(36), event_count = r.word(40),
                   hook_count = r.word(44), string_size = r.word(48);
    if (string_size % 4 != 0) {
        std::printf("String data size of %zu is not a multiple of 4\n", size_t(string_size));
        return false;
    }
    if (!r.fits(kHeaderSize, string_size, 1)) return false;
    const Strings strings{symbols.data() + kHeaderSize, string_size};
    // The first section header follows the strings, so with 16 bytes of strings the sections start
    // at 52 + 16 = 68.
    size_t pos = kHeaderSize + string_size;

    if (!parse_sections(r, pos, section_count, base_sections, context, word_counts)) return false;

    if (!table_fits(r, pos, dependency_count, 12, "dependencies")) return false;
    for (size_t j = 0; j < dependency_count; ++j, pos += 12) {
        std::string name;
        // The name lies in the second and third words of this record, unlike the imports and
        // events below, where it comes first. The first word is not read.
        if (!read_name(strings, "Dependency", j, r.word(pos + 4), r.word(pos + 8), name)) return false;
        if (!context.add_dependency(name)) return false;
    }

    if (!table_fits(r, pos, import_count, 12, "imports")) return false;
    for (size_t j = 0; j < import_count; ++j, pos += 12) {
        std::string name;
        if (!read_name(strings, "Import", j, r.word(pos), r.word(pos + 4), name)) return false;
        const uint32_t dependency = r.word(pos + 8);
        // An import refers to its dependency by position in the table just read, so with two
        // dependencies the valid values are 0 and 1.
        if (dependency >= dependency_count) {
            std::printf("Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", j,
                        dependency, size_t(dependency_count));
            return false;
        }
        context.add_import(name, dependency);
    }

    if (!table_fits(r, pos, dependency_event_count, 12, "dependency events")) return false;
    for (size_t j = 0; j < dependency_event_count; ++j, pos += 12) {
        std::string name;
        if (!read_name(strings, "Dependency event", j, r.word(pos), r.word(pos + 4), name)) return false;
        size_t index = 0;
        if (!context.add_dependency_event(name, r.word(pos + 8), index)) return false;
    }

    if (!table_fits(r, pos, replacement_count, 16, "replacements")) return false;
    for (size_t j = 0; j < replacement_count; ++j, pos += 16) {
        // The four words are passed on in file order, so the fields of the replacement record have
        // to be initialised in that same order.
        context.replacements.push_back({r.word(pos), r.word(pos + 4), r.word(pos + 8), r.word(pos + 12)});
    }

    if (!table_fits(r, pos, export_count, 12, "exports")) return false;
    for (size_t j = 0; j < export_count; ++j, pos += 12) {
        const uint32_t function = r.word(pos);
        if (function >= context.functions.size()) {
            std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", j,
                        function, context.functions.size());
            return false;
        }
        std::string name;
        if (!read_name(strings, "Export", j, r.word(pos + 4), r.word(pos + 8), name)) return false;
        // Section records carry no names, so a function gets its name here. A name that is already
        // filled in therefore means an earlier export claimed the same function.
        std::string& existing = context.functions[function].name;
        if (!existing.empty()) {
            std::printf("Function %u is exported twice (%s and %s)\n", function, existing.c_str(), name.c_str());
            return false;
        }
        context.exported_functions.push_back(function);
        existing = std::move(name);
    }

    if (!table_fits(r, pos, callback_count, 8, "callbacks")) return false;
    for (size_t j = 0; j < callback_count; ++j, pos += 8) {
        const uint32_t dependency_event = r.word(pos), function = r.word(pos + 4);
        // Callbacks are checked against the lists built in the context, so the sections and the
        // dependency events must have been read by now.
        if (dependency_event >= context.dependency_events.size()) {
            std::printf("Callback %zu is connected to dependency event %u, but only %zu dependency events were "
                        "specified\n",
                        j, dependency_event, context.dependency_events.size());
            return false;
        }
        if (function >= context.functions.size()) {
            std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", j, function,
                        context.functions.size());
            return false;
        }
        context.add_callback(dependency_event, function);
    }

    if (!table_fits(r, pos, event_count, 8, "events")) return false;
    for (size_t j = 0; j < event_count; ++j, pos += 8) {
        std::string name;
        if (!read_name(strings, "Event", j, r.word(pos), r.word(pos + 4), name)) return false;
        context.add_event(name);
    }

    if (!table_fits(r, pos, hook_count, 16, "hooks")) return false;
    for (size_t j = 0; j < hook_count; ++j, pos += 16) {
        context.hooks.push_back({r.word(pos), r.word(pos + 4), r.word(pos + 8), r.word(pos + 12)});
    }
    // The tables must end exactly at the end of the file; left-over bytes make the whole file
    // fail, without a message.
    return pos == r.size();
}

ModSymbolsResult parse_mod_symbols(std::span<const uint8_t> symbols, std::span<const uint8_t> code,
                                   const BaseSectionMap& base_sections, RecompContext& context) {
    // Cleared before the first check, so nothing from an earlier parse survives the early returns.
    context = RecompContext{};
    // Twelve bytes cover the magic and the version word. The size test comes first so that neither
    // read goes past a shorter input.
    if (symbols.size() < 12 || std::memcmp(symbols.data(), "ZMODSYMS", 8) != 0) {
        return ModSymbolsResult::NotASymbolFile;
    }
    if (Reader(symbols).word(8) != 1) return ModSymbolsResult::UnknownVersion;
    std::vector<uint32_t> word_counts;
    if (!parse_mod_symbols_v1(symbols, base_sections, context, word_counts)) {
        context = RecompContext{};
        return ModSymbolsResult::CorruptSymbolFile;
    }
    for (size_t i = 0; i < context.functions.size(); ++i) {
        RecompFunction& function = context.functions[i];
        // Added in 64 bits so that a large rom cannot wrap: 0xFFFFFFFC plus two words is
        // 0x100000004. The check precedes the resize, so an oversized count in the file allocates
        // nothing.
        if (uint64_t(function.rom) + uint64_t(word_counts[i]) * 4 > code.size()) {
            context = RecompContext{};
            return ModSymbolsResult::FunctionOutOfBounds;
        }
        function.words.resize(word_counts[i]);
        // The bytes are copied without swapping, so each word keeps the byte order of the code
        // image. A function with no words is skipped because the vector's data pointer may then be
        // null, which memcpy does not accept.
        if (word_counts[i] != 0) std::memcpy(function.words.data(), code.data() + function.rom, size_t(word_counts[i]) * 4);
    }
    return ModSymbolsResult::Good;
}

}  // namespace zrv::recompiler
