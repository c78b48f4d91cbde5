// Mod code recompiled while the mods load, and the regenerated base-game functions that hooks need.
#include <cinttypes>
#include <cstdio>
#include <ostream>

#include "n64os/src/threads.h"
#include "recompiler/src/translate.h"
#include "runtime/src/cpu_routines.h"
#include "runtime/src/mods/mod_code_handle.h"
#include "runtime/src/mods/mod_hooks.h"
#include "runtime/src/overlays.h"

namespace recomp::mods {

using zrv::recompiler::RecompContext;
namespace jit = zrv::recompiler::jit;

// Only the event index differs between callers; the rest are the runtime's own functions and its
// section table. The table is passed as a bare pointer, so it must stay in place while code built
// from these inputs can run.
ModCodeHandleInputs runtime_code_handle_inputs(uint32_t base_event_index) {
    ModCodeHandleInputs inputs;
    inputs.base_event_index = base_event_index;
    inputs.recomp_trigger_event = recomp_trigger_event;
    inputs.get_function = get_function;
    inputs.cop0_status_write = cop0_status_write;
    inputs.cop0_status_read = cop0_status_read;
    inputs.switch_error = switch_error;
    inputs.do_break = do_break;
    inputs.section_address_table = get_section_addresses().data();
    return inputs;
}

// Translates every function of the context at once. Failure is reported through valid_, not by an
// exception of its own, so callers check is_valid before using the handle. Imports and reference
// symbols are bound afterwards, through set_imported_function and set_reference_symbols.
LiveRecompilerCodeHandle::LiveRecompilerCodeHandle(const RecompContext& context, const ModCodeHandleInputs& inputs,
                                                   std::unordered_map<size_t, size_t> entry_hooks,
                                                   std::unordered_map<size_t, size_t> return_hooks,
                                                   std::vector<uint64_t> section_remap,
                                                   bool use_runtime_section_table)
    : base_event_index_(inputs.base_event_index) {
    if (!use_runtime_section_table) {
        // The addresses start at zero and are filled in through set_section_address. The array has
        // at least one element even when the context has no sections.
        own_section_count_ = context.sections.size();
        own_section_addresses_ = std::make_unique<int32_t[]>(own_section_count_ ? own_section_count_ : 1);
    }
    jit::LiveGeneratorSettings settings;
    settings.base_event_index = base_event_index_;
    settings.cop0_status_write = inputs.cop0_status_write;
    settings.cop0_status_read = inputs.cop0_status_read;
    settings.switch_error = inputs.switch_error;
    settings.do_break = inputs.do_break;
    settings.get_function = inputs.get_function;
    settings.idle_loop = n64os::idle_loop;
    settings.trigger_event = inputs.recomp_trigger_event;
    settings.reference_section_addresses = inputs.section_address_table;
    // With the runtime table, local and reference sections share one set of addresses, and
    // section_remap turns local section numbers into its indices.
    settings.local_section_addresses =
        use_runtime_section_table ? inputs.section_address_table : own_section_addresses_.get();
    settings.run_hook = run_hook;
    settings.entry_hooks = std::move(entry_hooks);
    settings.return_hooks = std::move(return_hooks);
    settings.section_remap = std::move(section_remap);

    jit::LiveGenerator generator(context.functions.size(), settings);
    // The translator's text is not kept.
    std::ostream discarded(nullptr);
    bool all_recompiled = true;
    // The first function that fails ends the loop, as one failure already makes the whole handle
    // invalid.
    for (size_t i = 0; i < context.functions.size() && all_recompiled; ++i) {
        all_recompiled = zrv::recompiler::recompile_mod_function(generator, context, i, discarded, nullptr, true);
    }
    code_ = std::make_unique<jit::LiveRecompiledCode>();
    generator.finish(*code_);
    // Both are needed: each function must have been translated, and the finished code must report
    // itself good.
    valid_ = all_recompiled && code_->good;
}

// The function must hold a recomp_func_t pointer; std::get throws for any other alternative.
void LiveRecompilerCodeHandle::set_imported_function(size_t import_index, GenericFunction function) {
    code_->set_import(import_index, std::get<recomp_func_t*>(function));
}

// Binds each symbol to a base function by section and offset. It stops at the first one not found,
// leaving the earlier ones bound.
CodeModLoadError LiveRecompilerCodeHandle::set_reference_symbols(const RecompContext&, std::string& details) {
    for (size_t i = 0; i < code_->reference_symbol_count(); ++i) {
        const uint64_t symbol = code_->get_reference_symbol(i);
        // The low 16 bits hold the section and the high 32 bits the offset: 0x0000024000000007 is
        // section 7, offset 0x240.
        const auto section = uint16_t(symbol & 0xFFFF);
        const auto offset = uint32_t(symbol >> 32);
        recomp_func_t* function = get_function_by_section_offset(section, offset);
        if (!function) {
            char text[64];
            std::snprintf(text, sizeof text, "section: %x func offset: 0x%" PRIx32, unsigned(section), offset);
            details = text;
            return CodeModLoadError::ReferenceSymbolMissing;
        }
        code_->set_reference_symbol(i, function);
    }
    return CodeModLoadError::Good;
}

// Does nothing when the handle uses the runtime's table, since it then has no array of its own, or
// when the section is out of range. An address such as 0x80100000 is stored as a negative number
// with the same bits.
void LiveRecompilerCodeHandle::set_section_address(size_t section, uint32_t address) {
    if (own_section_addresses_ && section < own_section_count_) own_section_addresses_[section] = int32_t(address);
}

// The index is not checked, so it must be below the number of functions in the context.
GenericFunction LiveRecompilerCodeHandle::get_mod_function(size_t function_index) {
    return code_->function_entries[function_index];
}

}  // namespace recomp::mods
