/*
 * Moves one pak file system record between game memory and a PakFsContext. Loading builds a new
 * context from the record, and storing is split in two: the state that changes during operations,
 * and the ID with its geometry. Between them the two stores cover the fields the load reads. The
 * queue word has no place in the context, so a load and store round trip leaves it untouched in
 * game memory.
 */
#include "input/pak/pak_game_record.h"

#include "common/game_memory.h"

namespace zrv::pak {

using namespace recomp;

PakFsContext pak_context_from_record(const uint8_t* rdram, uint32_t record) {
    // Numbers arrive exactly as the record holds them. pak_id_check compares the geometry with the
    // ID, so it has to pass before table_block or dir_block serves as a block number.
    PakFsContext ctx;
    ctx.status = load_u32(rdram, record + pak_record::kStatus);
    ctx.channel = load_s32(rdram, record + pak_record::kChannel);
    copy_from_game(rdram, record + pak_record::kId, ctx.id.data(), ctx.id.size());
    copy_from_game(rdram, record + pak_record::kLabel, ctx.label.data(), ctx.label.size());
    ctx.version = load_s32(rdram, record + pak_record::kVersion);
    ctx.dir_blocks = load_s32(rdram, record + pak_record::kDirBlocks);
    ctx.table_block = load_s32(rdram, record + pak_record::kTableBlock);
    ctx.backup_table_block = load_s32(rdram, record + pak_record::kBackupTableBlock);
    ctx.dir_block = load_s32(rdram, record + pak_record::kDirBlock);
    ctx.first_data_page = load_s32(rdram, record + pak_record::kFirstDataPage);
    ctx.bank_count = load_u8(rdram, record + pak_record::kBankCount);
    ctx.current_bank = load_u8(rdram, record + pak_record::kCurrentBank);
    return ctx;
}

// Leaves the record's ID and geometry alone, so changes to those in the context reach the game
// only through pak_store_geometry.
void pak_store_state(uint8_t* rdram, uint32_t record, const PakFsContext& ctx) {
    store_u32(rdram, record + pak_record::kStatus, ctx.status);
    store_s32(rdram, record + pak_record::kChannel, ctx.channel);
    store_u8(rdram, record + pak_record::kCurrentBank, ctx.current_bank);
}

void pak_store_geometry(uint8_t* rdram, uint32_t record, const PakFsContext& ctx) {
    // id and label are raw 32-byte blocks and go over as bytes, while the numbers below go through
    // the typed stores.
    copy_to_game(rdram, record + pak_record::kId, ctx.id.data(), ctx.id.size());
    copy_to_game(rdram, record + pak_record::kLabel, ctx.label.data(), ctx.label.size());
    store_s32(rdram, record + pak_record::kVersion, ctx.version);
    store_s32(rdram, record + pak_record::kDirBlocks, ctx.dir_blocks);
    store_s32(rdram, record + pak_record::kTableBlock, ctx.table_block);
    store_s32(rdram, record + pak_record::kBackupTableBlock, ctx.backup_table_block);
    store_s32(rdram, record + pak_record::kDirBlock, ctx.dir_block);
    store_s32(rdram, record + pak_record::kFirstDataPage, ctx.first_data_page);
    store_u8(rdram, record + pak_record::kBankCount, ctx.bank_count);
}

}  // namespace zrv::pak
