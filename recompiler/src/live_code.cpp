// Linking a generated body (LiveGenerator::finish), patching its call sites, and hook trampolines.
#include <cstring>

#include "recompiler/src/live_generator_state.h"

namespace zrv::recompiler::jit {

void LiveRecompiledCode::set_reference_symbol(size_t i, recomp::recomp_func_t* function) {
    // i must be a valid index into reference_symbol_sites. Each entry is one call site, so a
    // symbol called from several places needs one call of this method for each site.
    code.patch(reference_symbol_sites[i].second, reinterpret_cast<const void*>(function));
}

void LiveRecompiledCode::set_import(uint64_t import_index, recomp::recomp_func_t* function) {
    // An import can have several call sites and all of them are patched; an index with none
    // changes nothing.
    const auto [first, last] = import_sites.equal_range(import_index);
    for (auto it = first; it != last; ++it) code.patch(it->second, reinterpret_cast<const void*>(function));
}

void LiveGenerator::finish(LiveRecompiledCode& out) {
    // good is set only at the end, so each early return leaves out as newly constructed.
    out = LiveRecompiledCode{};
    if (failed_ || !emitter_) return;
    x64::Emitter& e = *emitter_;
    LiveGeneratorState& s = *state_;

    // Calls are bound here because a callee may be generated after its caller. A callee that was
    // never generated stops the whole body.
    for (const auto& [function_index, call] : s.direct_calls) {
        if (function_index >= s.entry_labels.size() || !s.entry_labels[function_index]) return;
        e.bind_jump(call, *s.entry_labels[function_index]);
    }

    // Default cases of the switches: the switch error never returns; the exit keeps the frame's
    // shape all the same.
    std::vector<std::unique_ptr<char[]>> names;
    if (!s.switch_errors.empty()) {
        const x64::Label exit = e.new_label();
        for (const LiveGeneratorState::SwitchError& error : s.switch_errors) {
            const x64::Label here = e.new_label();
            e.bind(here);
            e.bind_jump(error.jump, here);
            // The generated code holds the raw address of the name, so each name gets its own heap
            // block, which stays in place when its owner moves into out.function_names.
            auto name = std::make_unique<char[]>(error.function_name.size() + 1);
            std::memcpy(name.get(), error.function_name.c_str(), error.function_name.size() + 1);
            e.mov_imm(x64::argument_register(0), reinterpret_cast<uint64_t>(name.get()));
            e.mov_imm(x64::argument_register(1), error.jr_vram);
            e.mov_imm(x64::argument_register(2), error.table_vram);
            e.call(reinterpret_cast<const void*>(settings_.switch_error));
            e.jump_to(exit);
            names.push_back(std::move(name));
        }
        e.bind(exit);
        e.leave();
    }

    x64::ExecutableCode code;
    if (!e.generate(code)) return;

    out.function_entries.resize(s.entry_labels.size(), nullptr);
    for (size_t i = 0; i < s.entry_labels.size(); ++i) {
        if (s.entry_labels[i]) {
            out.function_entries[i] = reinterpret_cast<recomp::recomp_func_t*>(
                const_cast<void*>(code.address(e.label_offset(*s.entry_labels[i]))));
        }
    }
    // The code now has its address, so the dispatch arrays made by emit_switch can be filled. They
    // stay where they are when their owners move into out.
    for (LiveGeneratorState::QueuedTable& table : s.queued_tables) {
        for (size_t i = 0; i < table.labels.size(); ++i) {
            table.table[i] = reinterpret_cast<uint64_t>(code.address(e.label_offset(table.labels[i])));
        }
    }
    out.reference_symbol_sites = std::move(s.reference_sites);
    out.import_sites = std::move(s.import_sites);
    out.dispatch_tables = std::move(s.dispatch_tables);
    out.function_names = std::move(names);
    out.code_size = code.size();
    out.code = std::move(code);
    out.good = true;
    // Without an emitter, another finish call returns early with an empty result.
    emitter_.reset();
    failed_ = false;
}

HookTrampoline create_hook_trampoline(void (*handler)(uint8_t* rdram, recomp::CpuContext* ctx, uint64_t value),
                                      uint64_t value) {
    x64::Emitter e;
    const x64::Label entry = e.new_label();
    e.bind(entry);
    // The caller's first two arguments stay in their registers and only the third is set, so after
    // the tail jump the handler returns straight to the trampoline's caller.
    e.mov_imm(x64::argument_register(2), value);
    e.tail_jump(reinterpret_cast<const void*>(handler));
    HookTrampoline trampoline;
    trampoline.code = std::make_unique<x64::ExecutableCode>();
    if (!e.generate(*trampoline.code)) return {};
    // entry points into trampoline.code, so it is valid only while that object lives.
    trampoline.entry = reinterpret_cast<recomp::recomp_func_t*>(
        const_cast<void*>(trampoline.code->address(e.label_offset(entry))));
    return trampoline;
}

}  // namespace zrv::recompiler::jit
