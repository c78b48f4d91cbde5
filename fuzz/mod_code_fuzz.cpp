// A code mod's "mod_syms.bin" and "mod_binary.bin": read into a recompiler context, then every function
// recompiled through the x86-64 generator the mods load with (the code is generated, not run).
// Input: the symbol file's length (4 bytes, little-endian), the symbol file, then the code image.
#include <algorithm>
#include <span>

#include "fuzz/fuzz_targets.h"
#include "recompiler/src/mod_symbols.h"
#include "runtime/src/mods/mod_code_handle.h"
#include "runtime/src/mods/mods.h"

namespace zrv::fuzz {

int mod_code_input(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        recomp::mods::configure_mips_decoder();
        return true;
    }();
    (void)ready;
    const size_t declared = size >= 4 ? (data[0] | data[1] << 8 | data[2] << 16 | size_t(data[3]) << 24) : 0;
    const size_t rest = size >= 4 ? size - 4 : 0;
    const size_t symbols_size = std::min(declared, rest);
    const std::span<const uint8_t> symbols(size >= 4 ? data + 4 : data, symbols_size);
    const std::span<const uint8_t> code(symbols.data() + symbols_size, rest - symbols_size);

    // Two base-game sections that relocations may name by their vrom.
    const recompiler::BaseSectionMap base_sections = {{0x1000u, 0}, {0x2000u, 1}};
    recompiler::RecompContext context;
    if (recompiler::parse_mod_symbols(symbols, code, base_sections, context) != recompiler::ModSymbolsResult::Good) {
        require(context.sections.empty() && context.functions.empty() && context.dependencies.empty() &&
                    context.imports.empty() && context.events.empty() && context.hooks.empty(),
                "a refused symbol file left contents");
        return 0;
    }
    // As the mod loader prepares the context.
    context.keep_reference_relocs = true;
    context.skip_addend_check = true;
    context.code_bytes.assign(code.begin(), code.end());

    recomp::mods::LiveRecompilerCodeHandle handle(context, recomp::mods::runtime_code_handle_inputs(0), {}, {}, {},
                                                  false);
    if (!handle.is_valid()) return 0;
    for (size_t i = 0; i < context.functions.size(); i++) {
        const auto entry = std::get<recomp::recomp_func_t*>(handle.get_mod_function(i));
        require(entry != nullptr, "a recompiled function has no entry");
    }
    return 0;
}

}  // namespace zrv::fuzz
