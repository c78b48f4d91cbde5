#pragma once
// Page tables: one per bank, 128 links (bank in the high byte, page in the low byte) chaining the
// pages of every file, stored twice in the image (main and backup) under a one-byte checksum.
// Every table transfer goes through pak_table_io. Callers hold pak_mutex.
#include <algorithm>
#include <array>
#include <cstdint>

#include "input/pak/pak_id.h"

namespace zrv::pak {

using PakPageTable = std::array<uint16_t, kPakPageCount>;
using PakPageLink = uint16_t;

constexpr PakPageLink kPakChainEnd = 0x0001;
constexpr PakPageLink kPakFreePage = 0x0003;

inline uint32_t pak_link_bank(PakPageLink link) { return link >> 8; }
inline uint32_t pak_link_page(PakPageLink link) { return link & 0xFF; }
inline PakPageLink pak_make_link(uint32_t bank, uint32_t page) { return static_cast<PakPageLink>(bank << 8 | page); }

// The first page of a bank that can hold file data: after the reserved pages in bank 0, page 1 in
// any other bank.
// Kept within 0..128 so it can bound a loop over a table.
inline int32_t pak_first_page(const PakFsContext& ctx, uint32_t bank) {
    return bank == 0 ? std::clamp(ctx.first_data_page, 0, static_cast<int32_t>(kPakPageCount)) : 1;
}

// A link naming a data page of this pak: at least the first data page, bank below the bank count and
// page 1 to 127, so it can index a table.
inline bool pak_link_valid(const PakFsContext& ctx, PakPageLink link) {
    const uint32_t page = pak_link_page(link);
    return static_cast<int32_t>(link) >= ctx.first_data_page && pak_link_bank(link) < ctx.bank_count && page >= 1 &&
           page < kPakPageCount;
}

// Sum modulo 256 of the stored bytes of entries first(bank) to 127.
uint8_t pak_table_checksum(const PakFsContext& ctx, const PakPageTable& table, uint32_t bank);

// Read (write = false): main copy when its checksum holds (the backup then follows it), else the
// backup (which then repairs the main copy), else INCONSISTENT with the backup's entries in `table`.
// Write: stores the checksum in entry 0's low byte and writes both copies.
PakResult pak_table_io(PakFsContext& ctx, PakPageTable& table, bool write, uint32_t bank);

}  // namespace zrv::pak
