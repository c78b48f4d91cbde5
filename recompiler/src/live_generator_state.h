#pragma once
// The live generator's working state and the pieces of code emission its operations share.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/x64/emitter.h"
#include "recompiler/src/live_generator.h"

namespace zrv::recompiler::jit {

// Host registers that keep their meaning for a whole generated function.
constexpr x64::Reg kMemReg = x64::Reg::r12;   // game memory base + 0x80000000
constexpr x64::Reg kCtxReg = x64::Reg::r13;   // CpuContext*
constexpr x64::Reg kCondReg = x64::Reg::r14;  // float condition flag
constexpr x64::Reg kHiReg = x64::Reg::r15;
constexpr x64::Reg kLoReg = x64::Reg::rbx;
inline const std::vector<x64::Reg> kSavedRegs = {kLoReg, kMemReg, kCtxReg, kCondReg, kHiReg};

// Host routines the generated code calls for the floating-point control register: the MIPS
// rounding-mode code (0 nearest, 1 toward zero, 2 upward, 3 downward) of the thread's mode.
uint32_t mips_rounding_mode();
void set_mips_rounding_mode(uint64_t value);

struct LiveGeneratorState {
    struct PendingSwitch {
        std::vector<std::string> label_names;
        uint64_t* table = nullptr;
    };
    struct QueuedTable {
        std::vector<x64::Label> labels;
        uint64_t* table = nullptr;
    };
    struct SwitchError {
        uint32_t jr_vram;
        uint32_t table_vram;
        x64::Jump jump;
        std::string function_name;
    };

    std::string function_name;
    std::unordered_map<std::string, x64::Label> labels;  // current function only
    std::unordered_map<std::string, std::vector<x64::Jump>> pending_gotos;
    std::vector<std::optional<x64::Label>> entry_labels;
    std::vector<std::pair<size_t, x64::Jump>> direct_calls;
    std::vector<PendingSwitch> pending_switches;
    std::vector<QueuedTable> queued_tables;
    std::vector<std::unique_ptr<uint64_t[]>> dispatch_tables;
    std::vector<std::pair<uint64_t, x64::PatchSite>> reference_sites;
    std::multimap<uint64_t, x64::PatchSite> import_sites;
    std::vector<SwitchError> switch_errors;
    std::optional<x64::Jump> open_branch;

    void load_gpr(x64::Emitter& e, x64::Reg dst, int n);
    void store_gpr(x64::Emitter& e, int n, x64::Reg src);
    // The 32-bit word of float register n; odd registers through the context's odd-register pointer.
    x64::Mem float_word(x64::Emitter& e, int n, x64::Reg scratch);
    bool load_operand(x64::Emitter& e, OperandKind kind, const InstructionOperands& o, x64::Reg dst, x64::Reg scratch);
    void store_output(x64::Emitter& e, OperandKind kind, const InstructionOperands& o, x64::Reg src, x64::Reg scratch);
    bool relocated_address(x64::Emitter& e, const LiveGeneratorSettings& s, const InstructionOperands& o, x64::Reg dst,
                           x64::Reg scratch);
    bool relocated_low(x64::Emitter& e, const LiveGeneratorSettings& s, const InstructionOperands& o, x64::Reg dst,
                       x64::Reg scratch);
    // Reduces a MIPS address (a register plus an offset, any 64-bit value) to the sign-extension of its
    // low 32 bits, as the runtime's memory helpers take it: indexed off the memory base register it
    // then stays inside the 4 GB reserved for game memory, whatever the upper bits held.
    void game_address(x64::Emitter& e, x64::Reg address);
    // Game memory base and context as the first two arguments of a call.
    void pass_context_arguments(x64::Emitter& e);

    // Loads from the MIPS address in rax into the output.
    void emit_load(x64::Emitter& e, BinaryOpType type, OperandKind output, const InstructionOperands& o);
    // Stores the value in rdx at the MIPS address in rax.
    void emit_store(x64::Emitter& e, StoreOpType type);
    bool emit_float_unary(x64::Emitter& e, const OneInputOp& op, const InstructionOperands& o);
    void emit_hi_lo(x64::Emitter& e, mips::Mnemonic mnemonic, int rs, int rt);
};

}  // namespace zrv::recompiler::jit
