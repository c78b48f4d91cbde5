/*
 * Turns a set of base-function patches, whose sections, functions and relocations sit in flat
 * lists, into a context for the recompiler. A section owns one run of the function list and one of
 * the relocation list. Each function gets its words copied out of the code bytes, which the
 * context also keeps whole.
 */
#include <cstring>
#include <string>

#include "runtime/src/mods/mod_hooks.h"

namespace recomp::mods {

using namespace zrv::recompiler;

RecompContext build_patch_context(const BasePatchSet& set, std::span<const uint8_t> code) {
    RecompContext context;
    context.code_bytes.assign(code.begin(), code.end());
    for (size_t s = 0; s < set.sections.size(); ++s) {
        const BasePatchSet::Section& source = set.sections[s];
        RecompSection section;
        section.rom = source.rom;
        section.vram = source.vram;
        section.name = "patch_section_" + std::to_string(s);
        section.relocatable = source.has_relocs;
        // A section stores only where its runs begin, so each ends where the next section's
        // starts, and the last at the list sizes. With first_function 0 and 3 and five functions,
        // section 0 takes 0 to 2 and section 1 takes 3 and 4. Sections must stay in ascending
        // order of both first indices.
        const bool last = s + 1 == set.sections.size();
        const size_t functions_end = last ? set.functions.size() : set.sections[s + 1].first_function;
        const size_t relocs_end = last ? set.relocations.size() : set.sections[s + 1].first_reloc;
        for (size_t f = source.first_function; f < functions_end; ++f) {
            RecompFunction function;
            function.vram = source.vram + set.functions[f].offset;
            function.rom = source.rom + set.functions[f].offset;
            function.words.resize(set.functions[f].size / 4);
            // The collection steps take functions from the code source itself; a span past its end
            // would be a fault of theirs, and is left with zero words rather than read.
            const uint64_t end = uint64_t(function.rom) + function.words.size() * 4;
            if (end <= code.size() && !function.words.empty()) {
                std::memcpy(function.words.data(), code.data() + function.rom, function.words.size() * 4);
            }
            function.name = "patch_function_" + std::to_string(f);
            function.section_index = uint16_t(s);
            // Taken before the push_back below, size() is the index the new function is about to
            // get.
            section.function_indices.push_back(context.functions.size());
            context.functions_by_vram[function.vram].push_back(context.functions.size());
            context.functions.push_back(std::move(function));
        }
        for (size_t r = source.first_reloc; r < relocs_end; ++r) {
            const BasePatchSet::Reloc& reloc = set.relocations[r];
            const uint16_t target = uint16_t(reloc.target_section);
            // An event target has its offset repeated in the third field; other targets get 0
            // there.
            section.relocs.push_back({source.vram + reloc.offset, reloc.target_offset,
                                      target == kSectionEvent ? reloc.target_offset : 0, target, reloc.type, true});
        }
        context.sections.push_back(std::move(section));
    }
    return context;
}

}  // namespace recomp::mods
