#pragma once
// The generator that turns translated MIPS functions into x86-64 code in memory while mods load.
// Every function becomes a host function (game memory, CpuContext) like those of the code-section
// table; functions of one body call each other directly, and calls to imported or base-game
// functions are left as patchable sites that the loader points at their targets.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/cpu_context.h"
#include "kit/x64/emitter.h"
#include "recompiler/src/generator.h"

namespace zrv::recompiler::jit {

struct LiveGeneratorSettings {
    uint32_t base_event_index = 0;
    void (*cop0_status_write)(recomp::CpuContext* ctx, uint32_t value) = nullptr;
    uint32_t (*cop0_status_read)(recomp::CpuContext* ctx) = nullptr;
    void (*switch_error)(const char* function, uint32_t vram, uint32_t table_vram) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    recomp::recomp_func_t* (*get_function)(int32_t vram) = nullptr;
    void (*syscall_handler)(uint8_t* rdram, recomp::CpuContext* ctx, uint32_t vram) = nullptr;
    void (*idle_loop)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, recomp::CpuContext* ctx, uint32_t event_index) = nullptr;
    const int32_t* reference_section_addresses = nullptr;
    const int32_t* local_section_addresses = nullptr;
    void (*run_hook)(uint8_t* rdram, recomp::CpuContext* ctx, size_t slot) = nullptr;
    std::unordered_map<size_t, size_t> entry_hooks;   // function index -> hook slot
    std::unordered_map<size_t, size_t> return_hooks;  // function index -> hook slot
    std::vector<uint64_t> section_remap;  // empty, or per section: the new 16-bit section index in the low bits
};

// What `finish` hands over: the code, the entry of every function and the call sites still to patch.
struct LiveRecompiledCode {
    bool good = false;
    std::vector<std::unique_ptr<char[]>> function_names;  // names used by the switches' default cases
    std::vector<std::unique_ptr<uint64_t[]>> dispatch_tables;
    x64::ExecutableCode code;
    uint64_t code_size = 0;
    std::vector<recomp::recomp_func_t*> function_entries;  // null for a function without an entry
    std::vector<std::pair<uint64_t, x64::PatchSite>> reference_symbol_sites;  // (offset << 32) | section
    std::multimap<uint64_t, x64::PatchSite> import_sites;
    int64_t executable_offset = 0;  // the code is patched in place

    size_t reference_symbol_count() const { return reference_symbol_sites.size(); }
    // Section index in the low 16 bits, target offset in the high 32.
    uint64_t get_reference_symbol(size_t i) const { return reference_symbol_sites[i].first; }
    void set_reference_symbol(size_t i, recomp::recomp_func_t* function);
    void set_import(uint64_t import_index, recomp::recomp_func_t* function);
};

struct LiveGeneratorState;

class LiveGenerator final : public Generator {
public:
    LiveGenerator(size_t function_count, const LiveGeneratorSettings& settings);
    ~LiveGenerator() override;

    void finish(LiveRecompiledCode& out);
    bool failed() const { return failed_; }

    void emit_binary_op(const TwoInputOp& op, const InstructionOperands& operands) override;
    void emit_unary_op(const OneInputOp& op, const InstructionOperands& operands) override;
    void emit_store_op(const MemoryStoreOp& op, const InstructionOperands& operands) override;
    void emit_function_start(const std::string& function_name, size_t function_index) override;
    void emit_function_end() override;
    void emit_call_by_lookup(uint32_t target_vram) override;
    void emit_call_by_register(int reg) override;
    void emit_external_call(const RecompContext& context, uint16_t section_index, size_t symbol_index,
                            uint32_t target_section_offset) override;
    void emit_direct_call(const RecompContext& context, size_t function_index) override;
    void emit_named_call(const std::string& function_name) override;
    void emit_goto(const std::string& label) override;
    void emit_label(const std::string& label) override;
    void emit_jump_table_base(const RecompJumpTable& table, uint8_t addend_reg) override;
    void emit_branch_condition(const BranchOp& op, const InstructionOperands& operands) override;
    void end_branch() override;
    void emit_switch(const RecompContext& context, const RecompJumpTable& table, int reg) override;
    void emit_case(int case_index, const std::string& target_label) override;
    void emit_switch_error(uint32_t instruction_vram, uint32_t jump_table_vram) override;
    void emit_switch_close() override;
    void emit_return(const RecompContext& context, size_t function_index) override;
    void emit_float_mode_check(int fpr) override;
    void emit_nan_check(int fpr, bool is_double) override;
    void emit_cop0_status_read(int reg) override;
    void emit_cop0_status_write(int reg) override;
    void emit_fp_control_read(int reg) override;
    void emit_fp_control_write(int reg) override;
    void emit_hi_lo_op(mips::Mnemonic mnemonic, int rs, int rt) override;
    void emit_syscall(uint32_t instruction_vram) override;
    void emit_break(uint32_t instruction_vram) override;
    void emit_self_loop() override;
    void emit_trigger_event(uint32_t event_index) override;
    void emit_comment(const std::string& comment) override;

private:
    std::unique_ptr<x64::Emitter> emitter_;
    LiveGeneratorSettings settings_;
    std::unique_ptr<LiveGeneratorState> state_;
    bool failed_ = false;
};

// A stub with the translated-function signature that calls `handler` with `value` as its third
// argument (a tail call: the handler returns straight to the stub's caller).
struct HookTrampoline {
    std::unique_ptr<x64::ExecutableCode> code;  // freeing it frees the stub
    recomp::recomp_func_t* entry = nullptr;
};
HookTrampoline create_hook_trampoline(void (*handler)(uint8_t* rdram, recomp::CpuContext* ctx, uint64_t value),
                                      uint64_t value);

}  // namespace zrv::recompiler::jit
