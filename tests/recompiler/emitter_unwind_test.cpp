// A C++ exception thrown below generated code (as when a game thread is destroyed while a mod's
// function waits in a call) must unwind through the generated frames to the host caller.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kit/x64/emitter.h"

namespace {

using zrv::x64::Reg;

[[noreturn]] void throw_below_generated_code() { throw std::runtime_error("abaixo do codigo gerado"); }

// Two functions in one body, the outer calling the inner with a near call and the inner calling the
// host function that throws; their frames differ in the number of saved registers (and so padding).
bool build_two_frames(zrv::x64::ExecutableCode& code, const void** outer_entry) {
    zrv::x64::Emitter e;
    const zrv::x64::Label inner = e.new_label();
    const zrv::x64::Label outer = e.new_label();
    e.bind(inner);
    e.enter({Reg::rbx, Reg::rbp, Reg::r12, Reg::r13, Reg::r14});
    e.mov_imm(Reg::rbx, 0x1111);
    e.mov_imm(Reg::r14, 0x2222);
    e.call(reinterpret_cast<const void*>(&throw_below_generated_code));
    e.leave();
    e.bind(outer);
    e.enter({Reg::rbx, Reg::r12});
    e.mov_imm(Reg::r12, 0x3333);
    const zrv::x64::Jump call = e.call_later();
    e.bind_jump(call, inner);
    e.leave();
    if (!e.generate(code)) return false;
    *outer_entry = code.address(e.label_offset(outer));
    return true;
}

}  // namespace

TEST(EmitterUnwind, AnExceptionThrownBelowGeneratedFramesReachesTheHostCaller) {
    // Twice, so that the first code's registration is withdrawn cleanly and the second one works.
    for (int round = 0; round < 2; ++round) {
        zrv::x64::ExecutableCode code;
        const void* entry = nullptr;
        ASSERT_TRUE(build_two_frames(code, &entry));
        std::string caught;
        try {
            reinterpret_cast<void (*)()>(const_cast<void*>(entry))();
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        EXPECT_EQ(caught, "abaixo do codigo gerado") << "round " << round;
    }
}
