/*
 * Decides which function a jal to a given target calls, or why none can be named. The address
 * index gives the candidates: one in the caller's own section wins at once, and others count only
 * when their section is not relocatable. function_index is written only together with Found.
 */
#include <vector>

#include "recompiler/src/translate.h"

namespace zrv::recompiler {

JalTarget resolve_jal_target(const RecompContext& context, uint32_t section_index, uint32_t target,
                             size_t& function_index) {
    if (context.calls_by_lookup) return JalTarget::Ambiguous;
    const RecompSection* section = section_index < context.sections.size() ? &context.sections[section_index] : nullptr;
    const bool inside = section && section->vram <= target && uint64_t(target) < uint64_t(section->vram) + section->size;

    std::vector<size_t> matches;
    if (const auto found = context.functions_by_vram.find(target); found != context.functions_by_vram.end()) {
        for (size_t f : found->second) {
            if (f >= context.functions.size()) continue;
            const RecompFunction& function = context.functions[f];
            // A function without words is only a declaration, unless it lies in the 0x8F region.
            if (function.words.empty() && (function.vram >> 24) != 0x8F) continue;
            if (function.section_index == section_index) {
                function_index = f;
                return JalTarget::Found;
            }
            const bool relocatable = function.section_index < context.sections.size() &&
                                     context.sections[function.section_index].relocatable;
            if (!relocatable) matches.push_back(f);
        }
    }
    // The caller's own section has no function at this address, so a match from a section that
    // overlaps it must not be taken. With the section at 0x80100000 and size 0x1000, target
    // 0x80100800 stops here.
    if (inside) return JalTarget::InsideSectionNoFunction;
    if (matches.empty()) return JalTarget::None;
    if (matches.size() > 1) return JalTarget::Ambiguous;
    function_index = matches.front();
    return JalTarget::Found;
}

}  // namespace zrv::recompiler
