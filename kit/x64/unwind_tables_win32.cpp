// Win64 unwind data: one UNWIND_INFO per frame, then the sorted RUNTIME_FUNCTION table.
#include <windows.h>

#include <cstring>

#include "kit/x64/unwind_tables.h"

namespace zrv::x64 {

namespace {

// Operation codes for the low four bits of a slot's second byte; the high four bits carry the
// operand.
constexpr uint8_t kPushNonVolatile = 0;
constexpr uint8_t kAllocSmall = 2;
constexpr uint8_t kAllocLarge = 1;

size_t unwind_slots(const FrameLayout& f) {
    size_t slots = f.pushed.size();
    // One slot's four-bit operand covers 8 to 128 bytes in steps of 8; a larger allocation takes a
    // second slot for its size.
    if (f.allocation != 0) slots += f.allocation <= 128 ? 1 : 2;
    return slots;
}

// UNWIND_INFO: header, then the slots (an even number of them), DWORD aligned.
size_t unwind_info_size(const FrameLayout& f) { return 4 + 2 * ((unwind_slots(f) + 1) & ~size_t(1)); }

// The sum is also the table's offset within the blob, and it stays a multiple of 4 because each
// record's size is.
size_t unwind_infos_size(const std::vector<FrameLayout>& frames) {
    size_t total = 0;
    for (const FrameLayout& f : frames) total += unwind_info_size(f);
    return total;
}

}  // namespace

size_t unwind_blob_size(const std::vector<FrameLayout>& frames) {
    if (frames.empty()) return 0;
    return unwind_infos_size(frames) + frames.size() * sizeof(RUNTIME_FUNCTION);
}

void write_unwind_blob(uint8_t* where, const uint8_t* code, const std::vector<FrameLayout>& frames) {
    auto* table = reinterpret_cast<RUNTIME_FUNCTION*>(where + unwind_infos_size(frames));
    uint8_t* info = where;
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameLayout& f = frames[i];
        const size_t slots = unwind_slots(f);
        std::memset(info, 0, unwind_info_size(f));
        info[0] = 1;  // version 1, no handler
        // Prologue length: the end of its last instruction, or 0 when the frame neither pushes nor
        // allocates.
        info[1] = f.allocation != 0 ? f.allocation_end : (f.push_ends.empty() ? 0 : f.push_ends.back());
        info[2] = uint8_t(slots);
        uint8_t* slot = info + 4;
        // Slots run from the last prologue instruction back to the first.
        if (f.allocation != 0) {
            if (f.allocation <= 128) {
                slot[0] = f.allocation_end;
                // For 40 bytes the operand is 40 / 8 - 1 = 4, giving the byte 0x42.
                slot[1] = uint8_t(kAllocSmall | ((f.allocation / 8 - 1) << 4));
                slot += 2;
            } else {
                slot[0] = f.allocation_end;
                slot[1] = kAllocLarge;
                // The size is stored in units of 8 bytes: 136 becomes 17.
                const uint16_t scaled = uint16_t(f.allocation / 8);
                std::memcpy(slot + 2, &scaled, 2);
                slot += 4;
            }
        }
        for (size_t p = f.pushed.size(); p-- > 0;) {
            slot[0] = f.push_ends[p];
            // Reg's values match the register numbers Win64 expects, so rbx (3) gives 0x30.
            slot[1] = uint8_t(kPushNonVolatile | (uint8_t(f.pushed[p]) << 4));
            slot += 2;
        }
        // All three fields are offsets from `code`, the base given at registration. Entries keep
        // the order of `frames`, which must therefore ascend by start for the system's lookup to
        // work.
        table[i].BeginAddress = f.start;
        table[i].EndAddress = f.end;
        table[i].UnwindData = DWORD(info - code);
        info += unwind_info_size(f);
    }
}

void* register_unwind_blob(uint8_t* where, const uint8_t* code, const std::vector<FrameLayout>& frames) {
    if (frames.empty()) return nullptr;
    // Finds the table by the same sum as write_unwind_blob, so that must have run first with the
    // same frames.
    auto* table = reinterpret_cast<RUNTIME_FUNCTION*>(where + unwind_infos_size(frames));
    if (!RtlAddFunctionTable(table, DWORD(frames.size()), DWORD64(reinterpret_cast<uintptr_t>(code)))) return nullptr;
    // The table's address is what RtlDeleteFunctionTable identifies the registration by.
    return table;
}

void deregister_unwind_blob(void* handle) {
    if (handle) RtlDeleteFunctionTable(static_cast<RUNTIME_FUNCTION*>(handle));
}

}  // namespace zrv::x64
