// The emitter over xbyak: code is assembled into a growing plain buffer (never executed), with
// near jumps and calls only, so it can be copied as it stands into executable pages.
#include "kit/x64/emitter.h"

#include <cstring>
#include <deque>

#include <xbyak/xbyak.h>

#include "kit/x64/executable_memory.h"
#include "kit/x64/unwind_tables.h"

namespace zrv::x64 {

// The assembly buffer is ordinary memory: xbyak must not change its protection. Named outside the
// unnamed namespace because the emitter's state holds one.
struct EmitterBufferAllocator : Xbyak::Allocator {
    bool useProtect() const override { return false; }
};

namespace {

// Reg's values go to xbyak as hardware register numbers, so the order of that enum is part of the
// encoding.
Xbyak::Reg64 r64(Reg r) { return Xbyak::Reg64(int(r)); }
Xbyak::Reg32 r32(Reg r) { return Xbyak::Reg32(int(r)); }
Xbyak::Reg16 r16(Reg r) { return Xbyak::Reg16(int(r)); }
// Byte registers 4 to 7 mean ah, ch, dh and bh unless the instruction has a REX prefix. The flag
// makes xbyak choose spl, bpl, sil and dil, the low bytes of the same 64-bit registers.
Xbyak::Reg8 r8(Reg r) { return Xbyak::Reg8(int(r), int(r) >= 4 && int(r) < 8); }
Xbyak::Xmm xmm(Xmm x) { return Xbyak::Xmm(int(x)); }

Xbyak::RegExp address(const Mem& m) {
    Xbyak::RegExp e = r64(m.base) + m.disp;
    // The index is added unscaled, so it must already count bytes.
    if (m.has_index) e = e + r64(m.index);
    return e;
}

}  // namespace

bool host_is_win64() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

Reg argument_register(int index) {
    static constexpr Reg kWin64[4] = {Reg::rcx, Reg::rdx, Reg::r8, Reg::r9};
    static constexpr Reg kSysV[4] = {Reg::rdi, Reg::rsi, Reg::rdx, Reg::rcx};
    // The mask keeps the read inside the table, and index 4 gives the first register again;
    // arguments past the fourth have no register here.
    return host_is_win64() ? kWin64[index & 3] : kSysV[index & 3];
}

// Assignment releases what the object holds before taking over, so this relies on the members
// starting out null.
ExecutableCode::ExecutableCode(ExecutableCode&& other) noexcept { *this = std::move(other); }

ExecutableCode& ExecutableCode::operator=(ExecutableCode&& other) noexcept {
    if (this != &other) {
        release();
        base_ = other.base_;
        size_ = other.size_;
        mapped_ = other.mapped_;
        unwind_ = other.unwind_;
        // The source is emptied so that its destructor does not unmap pages that now belong to
        // this object.
        other.base_ = nullptr;
        other.size_ = other.mapped_ = 0;
        other.unwind_ = nullptr;
    }
    return *this;
}

ExecutableCode::~ExecutableCode() { release(); }

void ExecutableCode::release() {
    // The unwind blob lies in the same mapping as the code, so it is deregistered before the pages
    // go; the other order would leave the system pointing at unmapped memory.
    deregister_unwind_blob(unwind_);
    unwind_ = nullptr;
    if (base_) unmap_pages(base_, mapped_);
    base_ = nullptr;
}

bool ExecutableCode::patch(PatchSite site, const void* target) {
    if (!base_ || site.offset + 8 > size_) return false;
    const size_t page = page_size();
    // Protection changes by whole pages, so the range starts at the page holding the site's first
    // byte. With 4096-byte pages and a site at 4092, it starts at 0 and is 4100 bytes long,
    // reaching into the second page where the last four bytes lie.
    uint8_t* first = base_ + (site.offset / page) * page;
    const size_t length = size_t(base_ + site.offset + 8 - first);
    if (!make_pages_writable(first, length)) return false;
    const uint64_t value = reinterpret_cast<uint64_t>(target);
    std::memcpy(base_ + site.offset, &value, 8);
    return make_pages_executable(first, length);
}

// What is being assembled: xbyak's generator and the book-keeping beside it. `placed` runs
// parallel to `labels` and `bound` to `jumps`, the ids being indices into them. Deques hold the
// xbyak labels because growing at the end does not move the elements already there.
struct Emitter::Impl {
    // Declared before `gen`, which keeps a pointer to it: members are destroyed in reverse order,
    // so the allocator is still there when the generator gives its buffer back.
    EmitterBufferAllocator allocator;
    Xbyak::CodeGenerator gen{4096, Xbyak::AutoGrow, &allocator};
    std::deque<Xbyak::Label> labels;
    std::vector<bool> placed;
    std::deque<Xbyak::Label> jumps;
    std::vector<bool> bound;
    std::vector<Reg> saved;
    int32_t frame_pad = 0;
    std::vector<FrameLayout> frames;

    Xbyak::Label& label(Label l) { return labels[l.id]; }

    void jcc(Cond cond, const Xbyak::Label& target) {
        // Near form means a 32-bit displacement. Left to choose, xbyak would assume a short jump
        // for a target not yet placed, and fail if it turned out more than about 127 bytes away.
        const auto kNear = Xbyak::CodeGenerator::T_NEAR;
        switch (cond) {
            case Cond::Equal: gen.je(target, kNear); break;
            case Cond::NotEqual: gen.jne(target, kNear); break;
            case Cond::Less: gen.jl(target, kNear); break;
            case Cond::LessEq: gen.jle(target, kNear); break;
            case Cond::Greater: gen.jg(target, kNear); break;
            case Cond::GreaterEq: gen.jge(target, kNear); break;
            case Cond::Below: gen.jb(target, kNear); break;
            case Cond::BelowEq: gen.jbe(target, kNear); break;
            case Cond::Above: gen.ja(target, kNear); break;
            case Cond::AboveEq: gen.jae(target, kNear); break;
            // ucomiss and ucomisd set the parity flag when an operand is NaN, so this case is
            // meant to follow compare_float.
            case Cond::Unordered: gen.jp(target, kNear); break;
        }
    }

    Jump new_jump() {
        jumps.emplace_back();
        bound.push_back(false);
        return Jump{uint32_t(jumps.size() - 1)};
    }
};

Emitter::Emitter() : impl_(std::make_unique<Impl>()) {}
Emitter::~Emitter() = default;

// Opens a function: pushes the saved registers, then lowers rsp by one fixed amount. Each step's
// end is noted relative to the function's start, since unwind_tables needs to know how much of the
// prologue had run at a given address.
void Emitter::enter(const std::vector<Reg>& saved) {
    auto& g = impl_->gen;
    impl_->saved = saved;
    FrameLayout frame;
    frame.start = uint32_t(g.getSize());
    for (Reg r : saved) {
        g.push(r64(r));
        frame.push_ends.push_back(uint8_t(g.getSize() - frame.start));
        frame.pushed.push_back(r);
    }
    // On entry rsp is 8 past a 16-byte boundary (the return address).
    impl_->frame_pad = (saved.size() % 2 == 0 ? 8 : 0) + (host_is_win64() ? 32 : 0);
    // With two registers saved, 8 + 16 leaves rsp 8 off a 16-byte boundary, so 8 more are taken;
    // with three, 8 + 24 is already aligned. Win64 adds the 32 bytes a caller must reserve for its
    // callee, giving 40 and 32.
    g.sub(g.rsp, impl_->frame_pad);
    frame.allocation_end = uint8_t(g.getSize() - frame.start);
    frame.allocation = uint32_t(impl_->frame_pad);
    // A frame ends where the next begins, so code emitted between two enter() calls counts as the
    // earlier function's. generate() closes the last one.
    if (!impl_->frames.empty()) impl_->frames.back().end = frame.start;
    impl_->frames.push_back(std::move(frame));
}

// Undoes the latest enter() in reverse order and returns. Its state is left in place, so a
// function with several exits can call this at each of them.
void Emitter::leave() {
    auto& g = impl_->gen;
    g.add(g.rsp, impl_->frame_pad);
    for (auto it = impl_->saved.rbegin(); it != impl_->saved.rend(); ++it) g.pop(r64(*it));
    g.ret();
}

void Emitter::mov(Reg dst, Reg src) {
    if (dst != src) impl_->gen.mov(r64(dst), r64(src));
}

void Emitter::mov_imm(Reg dst, uint64_t value) { impl_->gen.mov(r64(dst), value); }

// Fills the whole 64-bit register at every width. Byte 0x80 becomes 0xFFFFFFFFFFFFFF80 when
// sign-extended, else 0x80: writing a 32-bit register clears the upper half, so the unsigned forms
// need nothing more. For B64 `sign_extend` has no effect.
void Emitter::load(Reg dst, Mem src, Width width, bool sign_extend) {
    auto& g = impl_->gen;
    const Xbyak::RegExp e = address(src);
    switch (width) {
        case Width::B64: g.mov(r64(dst), g.qword[e]); break;
        case Width::B32:
            if (sign_extend) g.movsxd(r64(dst), g.dword[e]);
            else g.mov(r32(dst), g.dword[e]);
            break;
        case Width::B16:
            if (sign_extend) g.movsx(r64(dst), g.word[e]);
            else g.movzx(r32(dst), g.word[e]);
            break;
        case Width::B8:
            if (sign_extend) g.movsx(r64(dst), g.byte[e]);
            else g.movzx(r32(dst), g.byte[e]);
            break;
    }
}

void Emitter::store(Mem dst, Reg src, Width width) {
    auto& g = impl_->gen;
    const Xbyak::RegExp e = address(dst);
    switch (width) {
        case Width::B64: g.mov(g.qword[e], r64(src)); break;
        case Width::B32: g.mov(g.dword[e], r32(src)); break;
        case Width::B16: g.mov(g.word[e], r16(src)); break;
        case Width::B8: g.mov(g.byte[e], r8(src)); break;
    }
}

// Computes the address without reading memory and leaves the flags alone, so it can stand between
// a compare and its jump, where alu(Add) could not.
void Emitter::lea(Reg dst, Mem src) { impl_->gen.lea(r64(dst), impl_->gen.ptr[address(src)]); }

// Sets the flags, and in the narrow form clears the upper 32 bits of dst, as 32-bit operations do
// on x64.
void Emitter::alu(Alu op, Reg dst, Reg src, bool wide) {
    auto& g = impl_->gen;
    const Xbyak::Reg d = wide ? Xbyak::Reg(r64(dst)) : Xbyak::Reg(r32(dst));
    const Xbyak::Reg s = wide ? Xbyak::Reg(r64(src)) : Xbyak::Reg(r32(src));
    switch (op) {
        case Alu::Add: g.add(d, s); break;
        case Alu::Sub: g.sub(d, s); break;
        case Alu::And: g.and_(d, s); break;
        case Alu::Or: g.or_(d, s); break;
        case Alu::Xor: g.xor_(d, s); break;
    }
}

// In the wide form the processor sign-extends the 32-bit value: And with -16 clears just the low
// four bits and keeps the upper half.
void Emitter::alu_imm(Alu op, Reg dst, int32_t value, bool wide) {
    auto& g = impl_->gen;
    const Xbyak::Reg d = wide ? Xbyak::Reg(r64(dst)) : Xbyak::Reg(r32(dst));
    switch (op) {
        case Alu::Add: g.add(d, value); break;
        case Alu::Sub: g.sub(d, value); break;
        case Alu::And: g.and_(d, value); break;
        case Alu::Or: g.or_(d, value); break;
        case Alu::Xor: g.xor_(d, value); break;
    }
}

void Emitter::shift(Shift op, Reg dst, uint8_t count, bool wide) {
    auto& g = impl_->gen;
    const Xbyak::Reg d = wide ? Xbyak::Reg(r64(dst)) : Xbyak::Reg(r32(dst));
    switch (op) {
        case Shift::Left: g.shl(d, count); break;
        case Shift::RightLogical: g.shr(d, count); break;
        case Shift::RightArithmetic: g.sar(d, count); break;
        case Shift::RotateLeft: g.rol(d, count); break;
    }
}

// The count must already be in cl, so dst cannot usefully be rcx. The processor takes it modulo
// 32, or 64 when wide: a narrow shift by 33 moves one bit.
void Emitter::shift_by_cl(Shift op, Reg dst, bool wide) {
    auto& g = impl_->gen;
    const Xbyak::Reg d = wide ? Xbyak::Reg(r64(dst)) : Xbyak::Reg(r32(dst));
    switch (op) {
        case Shift::Left: g.shl(d, g.cl); break;
        case Shift::RightLogical: g.shr(d, g.cl); break;
        case Shift::RightArithmetic: g.sar(d, g.cl); break;
        case Shift::RotateLeft: g.rol(d, g.cl); break;
    }
}

void Emitter::sign_extend32(Reg dst, Reg src) { impl_->gen.movsxd(r64(dst), r32(src)); }
// Emitted even when both registers are the same, unlike mov(): the 32-bit move is what clears the
// upper half.
void Emitter::zero_extend32(Reg dst, Reg src) { impl_->gen.mov(r32(dst), r32(src)); }

void Emitter::not_(Reg dst, bool wide) {
    if (wide) impl_->gen.not_(r64(dst));
    else impl_->gen.not_(r32(dst));
}

void Emitter::cmp(Reg a, Reg b, bool wide) {
    if (wide) impl_->gen.cmp(r64(a), r64(b));
    else impl_->gen.cmp(r32(a), r32(b));
}

void Emitter::cmp_imm(Reg a, int32_t value, bool wide) {
    if (wide) impl_->gen.cmp(r64(a), value);
    else impl_->gen.cmp(r32(a), value);
}

void Emitter::set_if(Cond cond, Reg dst) {
    auto& g = impl_->gen;
    const Xbyak::Reg8 d = r8(dst);
    switch (cond) {
        case Cond::Equal: g.sete(d); break;
        case Cond::NotEqual: g.setne(d); break;
        case Cond::Less: g.setl(d); break;
        case Cond::LessEq: g.setle(d); break;
        case Cond::Greater: g.setg(d); break;
        case Cond::GreaterEq: g.setge(d); break;
        case Cond::Below: g.setb(d); break;
        case Cond::BelowEq: g.setbe(d); break;
        case Cond::Above: g.seta(d); break;
        case Cond::AboveEq: g.setae(d); break;
        case Cond::Unordered: g.setp(d); break;
    }
    // setcc writes just the low byte, so the rest is cleared afterwards. Clearing with xor
    // beforehand would destroy the flags being tested; movzx leaves them, so another set_if or
    // jump can use the same compare.
    g.movzx(r32(dst), d);
}

// Uses the one-operand form: rax times src, with the low half of the product in rax and the high
// half in rdx, both overwritten. Narrow and unsigned, 0x80000000 times 2 gives eax 0 and edx 1.
void Emitter::multiply(Reg src, bool is_signed, bool wide) {
    auto& g = impl_->gen;
    const Xbyak::Reg s = wide ? Xbyak::Reg(r64(src)) : Xbyak::Reg(r32(src));
    if (is_signed) g.imul(s);
    else g.mul(s);
}

// Divides rax by src, leaving the quotient in rax and the remainder in rdx; signed -7 by 2 gives
// -3 and -1. rdx is filled before the division, so src must not be rdx. A zero divisor, or the
// lowest signed value divided by -1, raises a processor exception, so emitted code has to test for
// these first.
void Emitter::divide(Reg src, bool is_signed, bool wide) {
    auto& g = impl_->gen;
    const Xbyak::Reg s = wide ? Xbyak::Reg(r64(src)) : Xbyak::Reg(r32(src));
    if (is_signed) {
        if (wide) g.cqo();
        else g.cdq();
        g.idiv(s);
    } else {
        // The upper half of the dividend must be zero for an unsigned division; a leftover value
        // there would change the quotient or overflow it.
        g.xor_(g.edx, g.edx);
        g.div(s);
    }
}

void Emitter::load_float(Xmm dst, Mem src, bool is_double) {
    auto& g = impl_->gen;
    if (is_double) g.movsd(xmm(dst), g.qword[address(src)]);
    else g.movss(xmm(dst), g.dword[address(src)]);
}

void Emitter::store_float(Mem dst, Xmm src, bool is_double) {
    auto& g = impl_->gen;
    if (is_double) g.movsd(g.qword[address(dst)], xmm(src));
    else g.movss(g.dword[address(dst)], xmm(src));
}

// The result is dst op src, left in dst; Sqrt is the exception, taking the root of src and
// ignoring dst's old value.
void Emitter::float_op(FloatOp op, Xmm dst, Xmm src, bool is_double) {
    auto& g = impl_->gen;
    const Xbyak::Xmm d = xmm(dst), s = xmm(src);
    switch (op) {
        case FloatOp::Add: is_double ? g.addsd(d, s) : g.addss(d, s); break;
        case FloatOp::Sub: is_double ? g.subsd(d, s) : g.subss(d, s); break;
        case FloatOp::Mul: is_double ? g.mulsd(d, s) : g.mulss(d, s); break;
        case FloatOp::Div: is_double ? g.divsd(d, s) : g.divss(d, s); break;
        case FloatOp::Sqrt: is_double ? g.sqrtsd(d, s) : g.sqrtss(d, s); break;
    }
}

// The flags come out as for an unsigned integer compare, so Below and Above fit here, not Less and
// Greater. A NaN sets zero, carry and parity together, making Equal and Below hold too; Unordered
// tells that case apart.
void Emitter::compare_float(Xmm a, Xmm b, bool is_double) {
    if (is_double) impl_->gen.ucomisd(xmm(a), xmm(b));
    else impl_->gen.ucomiss(xmm(a), xmm(b));
}

void Emitter::float_to_float(Xmm dst, Xmm src, bool to_double) {
    if (to_double) impl_->gen.cvtss2sd(xmm(dst), xmm(src));
    else impl_->gen.cvtsd2ss(xmm(dst), xmm(src));
}

// The source is read as signed. An unsigned 32-bit value of 0x80000000 or more comes out negative
// unless it is zero-extended and converted with wide_source.
void Emitter::int_to_float(Xmm dst, Reg src, bool wide_source, bool to_double) {
    auto& g = impl_->gen;
    const Xbyak::Reg s = wide_source ? Xbyak::Reg(r64(src)) : Xbyak::Reg(r32(src));
    if (to_double) g.cvtsi2sd(xmm(dst), s);
    else g.cvtsi2ss(xmm(dst), s);
}

// Truncates towards zero whatever the rounding mode: -1.7 gives -1. NaN or a value out of range
// gives just the top bit set, 0x80000000 in the narrow form.
void Emitter::float_to_int(Reg dst, Xmm src, bool wide_result, bool from_double) {
    auto& g = impl_->gen;
    const Xbyak::Reg d = wide_result ? Xbyak::Reg(r64(dst)) : Xbyak::Reg(r32(dst));
    if (from_double) g.cvttsd2si(d, xmm(src));
    else g.cvttss2si(d, xmm(src));
}

// Copies bits without converting: 0x3F800000 arrives as the float 1.0.
void Emitter::move_bits_to_xmm(Xmm dst, Reg src, bool wide) {
    if (wide) impl_->gen.movq(xmm(dst), r64(src));
    else impl_->gen.movd(xmm(dst), r32(src));
}

void Emitter::move_bits_from_xmm(Reg dst, Xmm src, bool wide) {
    if (wide) impl_->gen.movq(r64(dst), xmm(src));
    else impl_->gen.movd(r32(dst), xmm(src));
}

// Toggles the top bit in an integer register, 0x3F800000 to 0xBF800000 for 1.0f. Unlike
// subtracting from zero, this also turns +0 into -0. The scratch register is lost and the carry
// flag changes.
void Emitter::flip_sign(Xmm dst, Reg scratch, bool is_double) {
    move_bits_from_xmm(scratch, dst, is_double);
    impl_->gen.btc(is_double ? Xbyak::Reg(r64(scratch)) : Xbyak::Reg(r32(scratch)), is_double ? 63 : 31);
    move_bits_to_xmm(dst, scratch, is_double);
}

// The same route as flip_sign, but the bit is cleared, giving the absolute value.
void Emitter::clear_sign(Xmm dst, Reg scratch, bool is_double) {
    move_bits_from_xmm(scratch, dst, is_double);
    impl_->gen.btr(is_double ? Xbyak::Reg(r64(scratch)) : Xbyak::Reg(r32(scratch)), is_double ? 63 : 31);
    move_bits_to_xmm(dst, scratch, is_double);
}

Label Emitter::new_label() {
    impl_->labels.emplace_back();
    impl_->placed.push_back(false);
    return Label{uint32_t(impl_->labels.size() - 1)};
}

// A label can be bound once; xbyak throws on a second definition.
void Emitter::bind(Label label) {
    impl_->gen.L(impl_->label(label));
    impl_->placed[label.id] = true;
}

// The label may still be unplaced: xbyak fills in the displacement later. If it is never bound,
// ready() throws and generate() returns false.
void Emitter::jump_to(Label label) { impl_->gen.jmp(impl_->label(label), Xbyak::CodeGenerator::T_NEAR); }

void Emitter::jump_if_to(Cond cond, Label label) { impl_->jcc(cond, impl_->label(label)); }

// For a jump whose target label is not known yet: it gets an xbyak label of its own, which
// bind_jump later ties to a real one.
Jump Emitter::jump() {
    const Jump j = impl_->new_jump();
    impl_->gen.jmp(impl_->jumps[j.id], Xbyak::CodeGenerator::T_NEAR);
    return j;
}

Jump Emitter::jump_if(Cond cond) {
    const Jump j = impl_->new_jump();
    impl_->jcc(cond, impl_->jumps[j.id]);
    return j;
}

Jump Emitter::call_later() {
    const Jump j = impl_->new_jump();
    impl_->gen.call(impl_->jumps[j.id]);
    return j;
}

void Emitter::bind_jump(Jump jump, Label label) {
    // assignL copies the position of `label`, so that label must have been bound already.
    impl_->gen.assignL(impl_->jumps[jump.id], impl_->label(label));
    impl_->bound[jump.id] = true;
}

void Emitter::jump_indirect(Mem target) { impl_->gen.jmp(impl_->gen.qword[address(target)]); }

// The address goes through rax as an absolute value because a relative call would be wrong once
// the code is copied to other pages. rax is lost; none of the argument registers is rax.
void Emitter::call(const void* function) {
    impl_->gen.mov(impl_->gen.rax, reinterpret_cast<uint64_t>(function));
    impl_->gen.call(impl_->gen.rax);
}

void Emitter::call_register(Reg target) { impl_->gen.call(r64(target)); }

PatchSite Emitter::call_patchable(uint64_t placeholder) {
    auto& g = impl_->gen;
    // mov rax, imm64 written out so the target always has its full eight bytes.
    g.db(0x48);
    g.db(0xB8);
    // The site is the immediate's offset, past the two opcode bytes: an instruction at 100 gives
    // site 102, and patch() rewrites bytes 102 to 109.
    const PatchSite site{g.getSize()};
    g.dq(placeholder);
    g.call(g.rax);
    return site;
}

// The target returns straight to this code's caller, so rsp must stand as it did on entry.
void Emitter::tail_jump(const void* function) {
    impl_->gen.mov(impl_->gen.rax, reinterpret_cast<uint64_t>(function));
    impl_->gen.jmp(impl_->gen.rax);
}

void Emitter::ret() { impl_->gen.ret(); }

bool Emitter::label_placed(Label label) const { return label.id < impl_->placed.size() && impl_->placed[label.id]; }

bool Emitter::has_unbound_jumps() const {
    for (bool b : impl_->bound) {
        if (!b) return true;
    }
    return false;
}

// Turns the assembled buffer into executable pages: resolve the jumps, lay out code and unwind
// data, copy, change protection, register. `out` is not touched until all that can fail has
// succeeded.
bool Emitter::generate(ExecutableCode& out) {
    if (has_unbound_jumps()) return false;
    try {
        // A growing buffer may have moved, so xbyak writes jump displacements only here. It throws
        // if a label used was never bound.
        impl_->gen.ready(Xbyak::CodeArray::PROTECT_RW);
    } catch (...) {
        return false;
    }
    const size_t size = impl_->gen.getSize();
    std::vector<FrameLayout>& frames = impl_->frames;
    if (!frames.empty()) frames.back().end = uint32_t(size);
    // Unwind data starts at the next multiple of eight: 13 bytes of code put it at 16.
    const size_t unwind_at = (size + 7) & ~size_t(7);
    const size_t unwind_size = unwind_blob_size(frames);
    const size_t page = page_size();
    const size_t wanted = unwind_at + unwind_size;
    // Rounded up to whole pages, so 4097 bytes take 8192 with 4096-byte pages. Empty code still
    // gets one page.
    const size_t mapped = wanted == 0 ? page : (wanted + page - 1) / page * page;
    uint8_t* base = map_writable_pages(mapped);
    if (!base) return false;
    std::memcpy(base, impl_->gen.getCode(), size);
    // Written before the protection changes, since the blob shares the code's pages.
    if (unwind_size != 0) write_unwind_blob(base + unwind_at, base, frames);
    if (!make_pages_executable(base, mapped)) {
        unmap_pages(base, mapped);
        return false;
    }
    // Assigning an empty object first releases whatever code `out` held before.
    out = ExecutableCode{};
    out.base_ = base;
    // The code's length without the unwind data, so patch() refuses sites beyond the code.
    out.size_ = size;
    out.mapped_ = mapped;
    // Without the registration the code still runs; only an exception below it could not pass.
    if (unwind_size != 0) out.unwind_ = register_unwind_blob(base + unwind_at, base, frames);
    return true;
}

size_t Emitter::label_offset(Label label) const {
    if (!label_placed(label)) return SIZE_MAX;
    // For a growing buffer xbyak gives addresses only after ready(), so ask once generate() has
    // succeeded. The code is copied whole, so the offset also holds from the start of the
    // executable pages.
    return size_t(impl_->labels[label.id].getAddress() - impl_->gen.getCode());
}

}  // namespace zrv::x64
