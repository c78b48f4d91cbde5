/*
 * Accepts, restores, rebuilds and checks the pak's ID block, and derives from its bank count where
 * the tables, directory and data pages lie. Reading an ID tries block 1, then the copies, then a
 * repair that writes a new block, and finally fills the context. Formatting runs that same path
 * first, because the blocks it clears and writes come from the context's geometry. All access goes
 * through the shared in-memory image, so callers hold pak_mutex throughout.
 */
#include "input/pak/pak_id.h"

#include <algorithm>

namespace zrv::pak {

std::pair<uint16_t, uint16_t> pak_id_checksum(const PakBlock& id) {
    // Both sums wrap at 16 bits. Fourteen words of w and 0xFFFF - w always add up to 0xFFF2, so an
    // all-zero block yields 0 and 0xFFF2; its stored inverted checksum of 0 does not match and the
    // block is refused.
    uint16_t sum = 0;
    uint16_t inverted = 0;
    for (uint32_t i = 0; i < pak_id::kChecksum; i += 2) {
        const uint16_t word = pak_get_u16(id.data() + i);
        sum = static_cast<uint16_t>(sum + word);
        inverted = static_cast<uint16_t>(inverted + (0xFFFF - word));
    }
    return {sum, inverted};
}

bool pak_id_checksum_ok(const PakBlock& id) {
    const auto [sum, inverted] = pak_id_checksum(id);
    return pak_get_u16(id.data() + pak_id::kChecksum) == sum &&
           pak_get_u16(id.data() + pak_id::kInvertedChecksum) == inverted;
}

bool pak_id_usable(const PakBlock& id) { return pak_id_checksum_ok(id) && id[pak_id::kBankCount] == 1; }

PakResult pak_bank_reset(PakFsContext& ctx) {
    // An absent pak is reported only when the bank had to change. With bank 0 already current the
    // answer is kPakOk, which is why callers also test inserted.
    if (ctx.current_bank != 0) {
        ctx.current_bank = 0;
        if (pak_state.inserted != 1) return kPakNoPack;
    }
    return kPakOk;
}

namespace {
// The geometry that an ID's bank count fixes.
bool geometry_matches_id(const PakFsContext& ctx) {
    // These formulas must stay in step with pak_fill_context, or contexts it filled would be
    // answered with kPakNewPack.
    const int32_t banks = ctx.id[pak_id::kBankCount];
    return ctx.bank_count == banks && ctx.first_data_page == 2 * banks + 3 && ctx.dir_blocks == kPakDirBlocks &&
           ctx.table_block == 8 && ctx.backup_table_block == 8 * banks + 8 && ctx.dir_block == 16 * banks + 8;
}
}  // namespace

PakResult pak_id_check(const PakFsContext& ctx) {
    // With no pak there is nothing to compare, so kPakOk here does not prove that one is present.
    if (pak_state.inserted != 1) return kPakOk;
    // A record whose geometry is not the one its ID fixes does not describe this pak either (the game's
    // record is outside input like the image); its numbers never reach a loop or a table index.
    if (pak_read_block(kPakIdBlock) != ctx.id || !geometry_matches_id(ctx)) return kPakNewPack;
    return kPakOk;
}

PakResult pak_restore_id(PakFsContext& ctx, PakBlock& buffer) {
    if (pak_bank_reset(ctx) != kPakOk || pak_state.inserted != 1) return kPakNoPack;
    // 0 can mean "none found" because the copies sit in blocks 3, 4 and 6.
    uint32_t source = 0;
    for (uint32_t copy : kPakIdCopies) {
        buffer = pak_read_block(copy);
        if (pak_id_usable(buffer)) {
            source = copy;
            break;
        }
    }
    if (source == 0) return kPakIdFatal;  // the buffer holds block 6's bytes
    // Block 1 is rewritten first, then the copies other than the source, so all four end up
    // identical.
    if (pak_write_block(kPakIdBlock, buffer) != kPakOk) return kPakNoPack;
    for (uint32_t copy : kPakIdCopies) {
        if (copy != source && pak_write_block(copy, buffer) != kPakOk) return kPakNoPack;
    }
    return kPakOk;
}

namespace {

// Writes block 0 as the probe marks it for bank n and tells whether it reads back as written.
bool probe_mark(uint8_t n) {
    PakBlock block = pak_read_block(kPakProbeBlock);
    block[0] = static_cast<uint8_t>(0x80 + n);
    // Inverting bytes 1-31 makes the new content differ from the old even if byte 0 already held
    // the mark, so a refused write shows up in the comparison. A second call inverts them back.
    for (uint32_t i = 1; i < kPakBlockSize; i++) block[i] = static_cast<uint8_t>(~block[i]);
    pak_write_block(kPakProbeBlock, block);
    return pak_read_block(kPakProbeBlock) == block;
}

// Counts the banks that answer on block 0. Every bank of this image addresses the same block 0,
// so the probe ends at one bank, leaving byte 0 = 0x81 and bytes 1-31 as they were.
uint8_t probe_banks(PakFsContext& ctx) {
    if (!probe_mark(0)) return 0;
    uint8_t n = 1;
    for (;; n++) {
        if (n > 61) return 62;
        ctx.current_bank = n;
        const bool answered = probe_mark(n);
        ctx.current_bank = 0;
        if (!answered) return n;
        // Byte 0 still at 0x80 would mean bank n has a block 0 of its own, and counting would go
        // on. Here mark 1 overwrites 0x80 with 0x81, so the answer is 1.
        if (pak_read_block(kPakProbeBlock)[0] != 0x80) return n;
    }
}

}  // namespace

PakResult pak_repair_id(PakFsContext& ctx, const PakBlock& damaged, PakBlock& repaired) {
    if (pak_bank_reset(ctx) != kPakOk || pak_state.inserted != 1) return kPakNoPack;
    // The serial advances before the outcome is known, so a repair that fails later still uses up
    // its stamp.
    const uint32_t stamp = pak_state.repair_serial++;
    const uint8_t banks = probe_banks(ctx);
    ctx.current_bank = 0;
    if (pak_state.inserted != 1) return kPakNoPack;

    // repaired must not be the same object as damaged: this fill would wipe the identity, flags
    // and version before they are copied.
    repaired.fill(0);
    pak_put_u32(repaired.data() + pak_id::kRepairMarker, 0xFFFFFFFFu);
    pak_put_u32(repaired.data() + pak_id::kRepairStamp, stamp);
    std::copy_n(damaged.begin() + pak_id::kIdentity, pak_id::kIdentitySize, repaired.begin() + pak_id::kIdentity);
    // The old bit 0 is dropped and set again from the probe alone; the other 15 flag bits carry
    // over.
    uint16_t flags = pak_get_u16(damaged.data() + pak_id::kDeviceFlags) & 0xFFFE;
    if (banks > 0) flags |= 1;
    pak_put_u16(repaired.data() + pak_id::kDeviceFlags, flags);
    repaired[pak_id::kBankCount] = banks;
    repaired[pak_id::kVersion] = damaged[pak_id::kVersion];
    // Has to follow the writes to bytes 0-27, since the sums cover all of them.
    const auto [sum, inverted] = pak_id_checksum(repaired);
    pak_put_u16(repaired.data() + pak_id::kChecksum, sum);
    pak_put_u16(repaired.data() + pak_id::kInvertedChecksum, inverted);

    if (pak_write_block(kPakIdBlock, repaired) != kPakOk) return kPakNoPack;
    for (uint32_t copy : kPakIdCopies) {
        if (pak_write_block(copy, repaired) != kPakOk) return kPakNoPack;
    }
    return pak_read_block(kPakIdBlock) == repaired ? kPakOk : kPakIdFatal;
}

PakResult pak_ensure_device_bit(PakFsContext& ctx, PakBlock& id) {
    if (pak_get_u16(id.data() + pak_id::kDeviceFlags) & 1) return kPakOk;
    // A separate block keeps id unchanged unless the repair succeeds and the bit is set.
    PakBlock repaired;
    const PakResult r = pak_repair_id(ctx, id, repaired);
    if (r != kPakOk) return r;
    if (!(pak_get_u16(repaired.data() + pak_id::kDeviceFlags) & 1)) return kPakDevice;
    id = repaired;
    return kPakOk;
}

PakResult pak_fill_context(PakFsContext& ctx, const PakBlock& id) {
    // For one bank: tables at blocks 8-15, backup at 16-23, directory at 24-39, and data from page
    // 5, which is block 40.
    const int32_t banks = id[pak_id::kBankCount];
    ctx.id = id;
    ctx.version = id[pak_id::kVersion];
    ctx.bank_count = static_cast<uint8_t>(banks);
    ctx.first_data_page = 2 * banks + 3;
    ctx.dir_blocks = kPakDirBlocks;
    ctx.table_block = 8;
    ctx.backup_table_block = 8 * banks + 8;
    ctx.dir_block = 16 * banks + 8;
    // The ID and geometry are already set when this fails; only the label keeps its earlier
    // content.
    if (pak_state.inserted != 1) return kPakNoPack;
    ctx.label = pak_read_block(kPakLabelBlock);
    return kPakOk;
}

PakResult pak_read_id(PakFsContext& ctx) {
    if (pak_bank_reset(ctx) != kPakOk || pak_state.inserted != 1) return kPakNoPack;
    PakBlock id = pak_read_block(kPakIdBlock);
    if (!pak_id_usable(id)) {
        PakResult r = pak_restore_id(ctx, id);
        if (r == kPakIdFatal) {
            // After a failed restore id holds block 6's bytes, so the identity, flags and version
            // carried over come from that copy, not from block 1. The copy is needed because id
            // also receives the result.
            const PakBlock damaged = id;
            r = pak_repair_id(ctx, damaged, id);
        }
        if (r != kPakOk) return r;
    }
    const PakResult r = pak_ensure_device_bit(ctx, id);
    if (r != kPakOk) return r;
    return pak_fill_context(ctx, id);
}

namespace {

// One bank's page table as the formatter lays it out: reserved entries 0, data pages free (0x0003),
// entry 0 the full 16-bit sum of the data entries' bytes.
void write_fresh_table(uint32_t main_block, uint32_t backup_block, int32_t first_page) {
    std::array<uint8_t, kPakPageCount * 2> table{};
    uint16_t sum = 0;
    // With first_page 5 there are 123 free entries of byte sum 3, so entry 0 becomes 369 (0x0171).
    for (int32_t p = first_page; p < static_cast<int32_t>(kPakPageCount); p++) {
        pak_put_u16(table.data() + 2 * p, 0x0003);
        sum = static_cast<uint16_t>(sum + table[2 * p] + table[2 * p + 1]);
    }
    pak_put_u16(table.data(), sum);
    for (uint32_t b = 0; b < kPakBlocksPerPage; b++) {
        PakBlock block;
        std::copy_n(table.begin() + b * kPakBlockSize, kPakBlockSize, block.begin());
        pak_write_block(main_block + b, block);
        pak_write_block(backup_block + b, block);
    }
}

}  // namespace

PakResult pak_format(PakFsContext& ctx, int32_t channel) {
    if (pak_state.inserted != 1) return kPakNoPack;
    ctx.status |= kPakReady;
    ctx.channel = channel;
    // On a zeroed image neither block 1 nor a copy passes the checksum, so this ends in a repair
    // that creates the ID. An image with a usable ID and its device bit set keeps it.
    PakResult r = pak_read_id(ctx);
    if (r != kPakOk) return r;
    r = pak_bank_reset(ctx);
    if (r != kPakOk) return r;
    for (int32_t j = 0; j < ctx.dir_blocks; j++) pak_write_block(static_cast<uint32_t>(ctx.dir_block + j), PakBlock{});
    write_fresh_table(static_cast<uint32_t>(ctx.table_block), static_cast<uint32_t>(ctx.backup_table_block),
                      ctx.first_data_page);
    // Further banks have free entries from page 1 on. A bank count of 1 skips this loop.
    for (uint32_t k = 1; k < ctx.bank_count; k++) {
        write_fresh_table(ctx.table_block + 8 * k, ctx.backup_table_block + 8 * k, 1);
    }
    return kPakOk;
}

}  // namespace zrv::pak
