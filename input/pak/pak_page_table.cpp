/*
 * Moves one bank's page table between memory and its two copies in the image. A write puts the
 * checksum into the table, then stores the main copy before the backup. A read takes the first
 * copy whose checksum matches and writes it over the other one, so reading also writes to the
 * image. pak_bank_reset must succeed before any transfer, and a failed block write ends the
 * operation with kPakNoPack.
 */
#include "input/pak/pak_page_table.h"

namespace zrv::pak {

namespace {

// Tables of successive banks lie 8 blocks apart, so bank 2 starts at table_block + 16.
uint32_t main_block(const PakFsContext& ctx, uint32_t bank) { return static_cast<uint32_t>(ctx.table_block) + 8 * bank; }
uint32_t backup_block(const PakFsContext& ctx, uint32_t bank) {
    return static_cast<uint32_t>(ctx.backup_table_block) + 8 * bank;
}

void read_table_blocks(uint32_t first_block, PakPageTable& table) {
    for (uint32_t b = 0; b < kPakBlocksPerPage; b++) {
        const PakBlock block = pak_read_block(first_block + b);
        for (uint32_t i = 0; i < kPakBlockSize / 2; i++) table[b * 16 + i] = pak_get_u16(block.data() + 2 * i);
    }
}

PakResult write_table_blocks(uint32_t first_block, const PakPageTable& table) {
    for (uint32_t b = 0; b < kPakBlocksPerPage; b++) {
        PakBlock block;
        for (uint32_t i = 0; i < kPakBlockSize / 2; i++) pak_put_u16(block.data() + 2 * i, table[b * 16 + i]);
        if (pak_write_block(first_block + b, block) != kPakOk) return kPakNoPack;
    }
    return kPakOk;
}

}  // namespace

uint8_t pak_table_checksum(const PakFsContext& ctx, const PakPageTable& table, uint32_t bank) {
    uint8_t sum = 0;
    for (int32_t p = pak_first_page(ctx, bank); p < static_cast<int32_t>(kPakPageCount); p++) {
        sum = static_cast<uint8_t>(sum + (table[p] >> 8) + (table[p] & 0xFF));
    }
    return sum;
}

PakResult pak_table_io(PakFsContext& ctx, PakPageTable& table, bool write, uint32_t bank) {
    if (pak_bank_reset(ctx) != kPakOk) return kPakNoPack;
    if (write) {
        // Must come before both block writes so that both copies carry the same sum. The high byte
        // of entry 0 is kept, and the caller's table changes too.
        table[0] = static_cast<uint16_t>((table[0] & 0xFF00) | pak_table_checksum(ctx, table, bank));
        if (write_table_blocks(main_block(ctx, bank), table) != kPakOk) return kPakNoPack;
        return write_table_blocks(backup_block(ctx, bank), table);
    }
    read_table_blocks(main_block(ctx, bank), table);
    if (pak_table_checksum(ctx, table, bank) == (table[0] & 0xFF)) {
        return write_table_blocks(backup_block(ctx, bank), table);
    }
    read_table_blocks(backup_block(ctx, bank), table);
    if (pak_table_checksum(ctx, table, bank) == (table[0] & 0xFF)) {
        return write_table_blocks(main_block(ctx, bank), table);
    }
    return kPakInconsistent;
}

}  // namespace zrv::pak
