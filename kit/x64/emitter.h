#pragma once
// An x86-64 machine-code emitter for code generated at run time: the instructions a translator of
// another CPU's code needs (integer and float operations, compares and conditional jumps, labels,
// jumps and calls bound later, calls whose target is rewritten after generation, indirect jumps
// and calls), a function frame for the host's calling convention (System V or Win64), and the
// finished code in executable memory. Knows nothing of what the code does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zrv::x64 {

enum class Reg : uint8_t { rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15 };

// Scratch vector registers; xmm0..xmm5 are free to use under both conventions.
enum class Xmm : uint8_t { xmm0, xmm1, xmm2, xmm3, xmm4, xmm5 };

// [base + index + disp]; the index is optional.
struct Mem {
    Reg base;
    int32_t disp = 0;
    bool has_index = false;
    Reg index = Reg::rax;
};
inline Mem at(Reg base, int32_t disp = 0) { return {base, disp}; }
inline Mem at_indexed(Reg base, Reg index, int32_t disp = 0) { return {base, disp, true, index}; }

enum class Width : uint8_t { B8 = 1, B16 = 2, B32 = 4, B64 = 8 };
enum class Alu : uint8_t { Add, Sub, And, Or, Xor };
enum class Shift : uint8_t { Left, RightLogical, RightArithmetic, RotateLeft };
// Signed (Less...) and unsigned (Below...) conditions of an integer compare; after a float compare
// Below, BelowEq, Equal and their opposites apply, and Unordered tells a NaN operand.
enum class Cond : uint8_t { Equal, NotEqual, Less, LessEq, Greater, GreaterEq, Below, BelowEq, Above, AboveEq, Unordered };
enum class FloatOp : uint8_t { Add, Sub, Mul, Div, Sqrt };

struct Label {
    uint32_t id;
};
// A jump or near call emitted before its destination is known.
struct Jump {
    uint32_t id;
};
// A call whose 64-bit absolute target can be rewritten in the finished code.
struct PatchSite {
    size_t offset;  // of the 8-byte target within the code
};

bool host_is_win64();
// The first four integer argument registers of the host convention.
Reg argument_register(int index);

// Finished code in executable memory (read and execute). Owns the memory.
class ExecutableCode {
public:
    ExecutableCode() = default;
    ExecutableCode(ExecutableCode&& other) noexcept;
    ExecutableCode& operator=(ExecutableCode&& other) noexcept;
    ~ExecutableCode();

    bool valid() const { return base_ != nullptr; }
    const uint8_t* base() const { return base_; }
    size_t size() const { return size_; }
    const void* address(size_t offset) const { return base_ + offset; }
    // Rewrites a call target: opens the bytes for writing and closes them again.
    bool patch(PatchSite site, const void* target);

private:
    friend class Emitter;
    void release();

    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
    void* unwind_ = nullptr;  // the frames' registration with the host's unwinder
};

class Emitter {
public:
    Emitter();
    ~Emitter();
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // Frame: saves `saved` (callee-saved registers of the host convention), then aligns rsp so that
    // every call made from the body sees a 16-byte aligned stack (with Win64's shadow space).
    // leave() restores them and returns; the set of the last enter() is used.
    void enter(const std::vector<Reg>& saved);
    void leave();

    // Integer operations; `wide` selects 64 bits, else 32 (whose result is zero-extended).
    void mov(Reg dst, Reg src);
    void mov_imm(Reg dst, uint64_t value);
    void load(Reg dst, Mem src, Width width, bool sign_extend);
    void store(Mem dst, Reg src, Width width);
    void lea(Reg dst, Mem src);
    void alu(Alu op, Reg dst, Reg src, bool wide = true);
    void alu_imm(Alu op, Reg dst, int32_t value, bool wide = true);
    void shift(Shift op, Reg dst, uint8_t count, bool wide = true);
    void shift_by_cl(Shift op, Reg dst, bool wide = true);
    void sign_extend32(Reg dst, Reg src);
    void zero_extend32(Reg dst, Reg src);
    void not_(Reg dst, bool wide = true);
    void cmp(Reg a, Reg b, bool wide = true);
    void cmp_imm(Reg a, int32_t value, bool wide = true);
    // dst = 1 when the condition of the last compare holds, else 0 (64 bits).
    void set_if(Cond cond, Reg dst);
    // rdx:rax = rax × src.
    void multiply(Reg src, bool is_signed, bool wide = true);
    // rax = rdx:rax / src, rdx = remainder, after extending rax into rdx. src must not be rax or rdx.
    void divide(Reg src, bool is_signed, bool wide = true);

    // Floating point on the scratch registers.
    void load_float(Xmm dst, Mem src, bool is_double);
    void store_float(Mem dst, Xmm src, bool is_double);
    void float_op(FloatOp op, Xmm dst, Xmm src, bool is_double);
    void compare_float(Xmm a, Xmm b, bool is_double);
    void float_to_float(Xmm dst, Xmm src, bool to_double);
    void int_to_float(Xmm dst, Reg src, bool wide_source, bool to_double);
    // Conversion toward zero.
    void float_to_int(Reg dst, Xmm src, bool wide_result, bool from_double);
    void move_bits_to_xmm(Xmm dst, Reg src, bool wide);
    void move_bits_from_xmm(Reg dst, Xmm src, bool wide);
    // x ^ sign bit (negation) or x & ~sign bit (absolute value), through `scratch`.
    void flip_sign(Xmm dst, Reg scratch, bool is_double);
    void clear_sign(Xmm dst, Reg scratch, bool is_double);

    // Control flow.
    Label new_label();
    void bind(Label label);
    void jump_to(Label label);
    void jump_if_to(Cond cond, Label label);
    Jump jump();
    Jump jump_if(Cond cond);
    Jump call_later();
    // Points a jump or near call at a label that is already placed.
    void bind_jump(Jump jump, Label label);
    void jump_indirect(Mem target);
    void call(const void* function);
    void call_register(Reg target);
    PatchSite call_patchable(uint64_t placeholder);
    void tail_jump(const void* function);
    void ret();

    bool label_placed(Label label) const;
    bool has_unbound_jumps() const;

    // Copies the code into executable memory, with the frames of enter() described to the host's
    // unwinder (each reaches to the next enter(), the last to the end of the code). False when a
    // jump is unbound or memory is refused.
    bool generate(ExecutableCode& out);
    // Offset of a placed label within the generated code (valid after generate).
    size_t label_offset(Label label) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zrv::x64
