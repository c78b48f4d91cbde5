// System V unwind data: an .eh_frame section (one CIE, one FDE per frame, a zero terminator)
// registered with the unwinder the compiler's runtime provides.
#include <cstring>

#include "kit/x64/unwind_tables.h"

extern "C" void __register_frame(void* begin);
extern "C" void __deregister_frame(void* begin);

namespace zrv::x64 {

namespace {

constexpr uint8_t kCfaDefCfa = 0x0C;
constexpr uint8_t kCfaDefCfaOffset = 0x0E;
constexpr uint8_t kCfaAdvanceLoc1 = 0x02;
constexpr uint8_t kCfaOffset = 0x80;
constexpr uint8_t kDwarfRsp = 7;
constexpr uint8_t kDwarfReturnAddress = 16;

uint8_t dwarf_register(Reg r) {
    static constexpr uint8_t kNumbers[16] = {0, 2, 1, 3, 7, 6, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};
    return kNumbers[uint8_t(r) & 15];
}

void put_uleb(std::vector<uint8_t>& out, uint32_t v) {
    do {
        uint8_t byte = v & 0x7F;
        v >>= 7;
        if (v) byte |= 0x80;
        out.push_back(byte);
    } while (v);
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Pads a record (from `start`, its length word included) to 8 bytes and fills in its length.
void close_record(std::vector<uint8_t>& out, size_t start) {
    while ((out.size() - start) % 8 != 0) out.push_back(0);  // DW_CFA_nop
    const uint32_t length = uint32_t(out.size() - start - 4);
    std::memcpy(out.data() + start, &length, 4);
}

// `code_address`: where the code is mapped (0 when only the size is wanted); the FDEs hold absolute
// addresses, formed as integers so that no pointer is ever offset from a null one.
std::vector<uint8_t> build_eh_frame(uint64_t code_address, const std::vector<FrameLayout>& frames) {
    std::vector<uint8_t> out;
    if (frames.empty()) return out;
    // CIE: code alignment 1, data alignment -8, return address in column 16, absolute pointers;
    // on entry the CFA is rsp + 8 and the return address sits just below it.
    put_u32(out, 0);
    put_u32(out, 0);
    out.push_back(1);
    out.insert(out.end(), {'z', 'R', 0});
    put_uleb(out, 1);
    out.push_back(0x78);
    out.push_back(kDwarfReturnAddress);
    put_uleb(out, 1);
    out.push_back(0x00);
    out.insert(out.end(), {kCfaDefCfa, kDwarfRsp, 8, uint8_t(kCfaOffset | kDwarfReturnAddress), 1});
    close_record(out, 0);

    for (const FrameLayout& f : frames) {
        const size_t start = out.size();
        put_u32(out, 0);
        put_u32(out, uint32_t(out.size()));  // back to the CIE at offset 0
        put_u64(out, code_address + f.start);
        put_u64(out, f.end - f.start);
        put_uleb(out, 0);
        uint32_t at = 0;
        uint32_t cfa = 8;
        for (size_t p = 0; p < f.pushed.size(); ++p) {
            out.push_back(kCfaAdvanceLoc1);
            out.push_back(uint8_t(f.push_ends[p] - at));
            at = f.push_ends[p];
            cfa += 8;
            out.push_back(kCfaDefCfaOffset);
            put_uleb(out, cfa);
            out.push_back(uint8_t(kCfaOffset | dwarf_register(f.pushed[p])));
            put_uleb(out, cfa / 8);
        }
        if (f.allocation != 0) {
            out.push_back(kCfaAdvanceLoc1);
            out.push_back(uint8_t(f.allocation_end - at));
            out.push_back(kCfaDefCfaOffset);
            put_uleb(out, cfa + f.allocation);
        }
        close_record(out, start);
    }
    put_u32(out, 0);
    return out;
}

}  // namespace

size_t unwind_blob_size(const std::vector<FrameLayout>& frames) {
    return build_eh_frame(0, frames).size();
}

void write_unwind_blob(uint8_t* where, const uint8_t* code, const std::vector<FrameLayout>& frames) {
    const std::vector<uint8_t> bytes = build_eh_frame(reinterpret_cast<uint64_t>(code), frames);
    std::memcpy(where, bytes.data(), bytes.size());
}

void* register_unwind_blob(uint8_t* where, const uint8_t*, const std::vector<FrameLayout>& frames) {
    if (frames.empty()) return nullptr;
    __register_frame(where);
    return where;
}

void deregister_unwind_blob(void* handle) {
    if (handle) __deregister_frame(handle);
}

}  // namespace zrv::x64
