#pragma once
// "mod_syms.bin": the symbol file that describes a mod's code image ("mod_binary.bin"), read into a
// RecompContext. All integers little-endian 32-bit; names are (start, size) slices of the string data.
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "recompiler/src/recomp_context.h"

namespace zrv::recompiler {

enum class ModSymbolsResult : int {
    Good = 0,
    NotASymbolFile = 1,
    UnknownVersion = 2,
    CorruptSymbolFile = 3,
    FunctionOutOfBounds = 4,
};

// base-game section vrom -> base-game section index
using BaseSectionMap = std::unordered_map<uint32_t, uint16_t>;

// Fills `context` from the symbol file and copies each function's words from the code image. On any
// failure the context is left freshly constructed. Problems with the contents are printed on
// standard output.
ModSymbolsResult parse_mod_symbols(std::span<const uint8_t> symbols, std::span<const uint8_t> code,
                                   const BaseSectionMap& base_sections, RecompContext& context);

// The body of a version-1 file, from its header on; false for any problem (the context then holds
// whatever was read). Function words are left empty: the caller sizes and fills them from the code
// image once it has checked that they lie inside it.
bool parse_mod_symbols_v1(std::span<const uint8_t> symbols, const BaseSectionMap& base_sections,
                          RecompContext& context, std::vector<uint32_t>& function_word_counts);

}  // namespace zrv::recompiler
