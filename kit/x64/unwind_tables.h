#pragma once
// Frame descriptions of generated code for the host's unwinder, so that a C++ exception thrown
// below a generated function (a game thread being destroyed, for one) unwinds through it instead of
// ending the process. Win64 wants UNWIND_INFO records and a function table within 4 GiB above the
// code; System V wants an .eh_frame section handed to the unwinder. Both are written into the same
// mapping as the code, just past it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/x64/emitter.h"

namespace zrv::x64 {

// One function's frame as Emitter::enter builds it: pushes, then one stack allocation. Offsets are
// from the start of the code; the ones inside the prologue are relative to `start`.
struct FrameLayout {
    uint32_t start = 0;
    uint32_t end = 0;
    std::vector<uint8_t> push_ends;  // end of each push, in order
    std::vector<Reg> pushed;
    uint8_t allocation_end = 0;
    uint32_t allocation = 0;
};

// Bytes the frames' description takes (0 when there is nothing to describe).
size_t unwind_blob_size(const std::vector<FrameLayout>& frames);
// Writes the description for code mapped at `code` into `where` (8-byte aligned, after the code).
void write_unwind_blob(uint8_t* where, const uint8_t* code, const std::vector<FrameLayout>& frames);
// Hands the written description to the unwinder; the returned handle undoes it. Null when refused.
void* register_unwind_blob(uint8_t* where, const uint8_t* code, const std::vector<FrameLayout>& frames);
void deregister_unwind_blob(void* handle);

}  // namespace zrv::x64
