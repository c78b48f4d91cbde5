#include "input/pak/pak_check.h"

#include <vector>

#include "input/pak/pak_dir_entry.h"
#include "input/pak/pak_page_table.h"

namespace zrv::pak {

namespace {

// One bank's table held in a buffer, loaded only when another bank is asked for. A load that
// answers INCONSISTENT still holds the backup's entries, which the check uses.
struct TableBuffer {
    PakPageTable table{};
    int32_t bank = -1;

    PakResult load(PakFsContext& ctx, uint32_t wanted) {
        if (bank == static_cast<int32_t>(wanted)) return kPakOk;
        const PakResult r = pak_table_io(ctx, table, false, wanted);
        if (r == kPakNoPack) {
            bank = -1;
            return r;
        }
        bank = static_cast<int32_t>(wanted);
        return kPakOk;
    }
};

// Bit (k mod 8) of the byte for (bank b, page group p / 4): bank k's table may link into that group.
struct ReferenceMap {
    std::array<uint8_t, 256> bytes{};
    uint8_t& at(PakPageLink link) { return bytes[(pak_link_bank(link) % 8) * 32 + pak_link_page(link) / 4]; }
};

// Entries of bank k's table (from first(k) to 127) that equal `link`, counting up to 2.
int count_references(const PakFsContext& ctx, const PakPageTable& table, uint32_t bank, PakPageLink link) {
    int n = 0;
    for (int32_t p = pak_first_page(ctx, bank); p < static_cast<int32_t>(kPakPageCount) && n < 2; p++) {
        if (table[p] == link) n++;
    }
    return n;
}

// Walks a used entry's chain: a start page must have no reference, every later page exactly one, and
// the chain must end in 0x0001. Bounded by the number of pages, so a loop ends as bad.
PakResult entry_is_good(PakFsContext& ctx, const PakBlock& entry, TableBuffer& walk, TableBuffer& cache,
                        ReferenceMap& map, bool& good) {
    const uint32_t game = pak_entry_game(entry);
    const uint16_t company = pak_entry_company(entry);
    good = true;
    if (game == 0 && company == 0) return kPakOk;
    if (game == 0 || company == 0) {
        good = false;
        return kPakOk;
    }
    PakPageLink link = pak_entry_start(entry);
    if (link < ctx.first_data_page) {
        good = link == kPakChainEnd;
        return kPakOk;
    }
    int expected = 0;
    for (uint32_t steps = 0; steps <= kPakPageCount * ctx.bank_count; steps++) {
        const uint32_t bank = pak_link_bank(link);
        const uint32_t page = pak_link_page(link);
        if (bank >= ctx.bank_count || page == 0 || page >= kPakPageCount) break;
        if (walk.load(ctx, bank) != kPakOk) return kPakNoPack;
        int count = 0;
        for (uint32_t k = 0; k < ctx.bank_count && count < 2; k++) {
            if (k != bank && !(map.at(link) & (1u << (k % 8)))) continue;
            if (cache.load(ctx, k) != kPakOk) return kPakNoPack;
            count += count_references(ctx, cache.table, k, link);
        }
        if (count != expected) {
            good = false;
            return kPakOk;
        }
        link = walk.table[page];
        expected = 1;
        if (link < ctx.first_data_page) break;
    }
    good = link == kPakChainEnd;
    return kPakOk;
}

PakResult clear_entry(PakFsContext& ctx, uint32_t block, PakBlock entry) {
    std::fill(entry.begin(), entry.begin() + pak_dir::kReserved, 0);
    entry[pak_dir::kDataSum] = 0;
    entry[pak_dir::kDataSum + 1] = 0;
    if (pak_bank_reset(ctx) != kPakOk) return kPakNoPack;
    return pak_write_block(block, entry);
}

}  // namespace

PakResult pak_check_fs(PakFsContext& ctx) {
    if (pak_state.inserted != 1) return kPakNoPack;
    if (pak_bank_reset(ctx) != kPakOk) return kPakNoPack;
    if (pak_read_block(kPakIdBlock) != ctx.id) {
        const PakResult r = pak_read_id(ctx);
        if (r != kPakOk) return r;
    }

    ReferenceMap map;
    TableBuffer cache;
    for (uint32_t i = 0; i < ctx.bank_count; i++) {
        TableBuffer scan;
        if (scan.load(ctx, i) != kPakOk) return kPakNoPack;
        for (int32_t p = pak_first_page(ctx, i); p < static_cast<int32_t>(kPakPageCount); p++) {
            const PakPageLink e = scan.table[p];
            if (e >= ctx.first_data_page && pak_link_page(e) < kPakPageCount && pak_link_bank(e) != i) {
                map.at(e) |= static_cast<uint8_t>(1u << (i % 8));
            }
        }
    }

    TableBuffer walk;
    int cleared = 0;
    for (int32_t j = 0; j < ctx.dir_blocks; j++) {
        const uint32_t block = pak_dir_block(ctx, j);
        const PakBlock entry = pak_read_block(block);
        bool good = true;
        if (entry_is_good(ctx, entry, walk, cache, map, good) != kPakOk) return kPakNoPack;
        if (good) continue;
        if (clear_entry(ctx, block, entry) != kPakOk) return kPakNoPack;
        cleared++;
    }

    std::vector<PakPageLink> next(static_cast<size_t>(std::max(ctx.dir_blocks, 0)));
    for (int32_t j = 0; j < ctx.dir_blocks; j++) {
        const PakBlock entry = pak_read_block(pak_dir_block(ctx, j));
        const PakPageLink start = pak_entry_start(entry);
        const bool used = pak_entry_game(entry) != 0 && pak_entry_company(entry) != 0;
        next[j] = used && start >= ctx.first_data_page ? start : 0;
    }

    for (uint32_t i = 0; i < ctx.bank_count; i++) {
        TableBuffer old;
        if (old.load(ctx, i) != kPakOk) return kPakNoPack;
        PakPageTable rebuilt;
        const int32_t first = pak_first_page(ctx, i);
        for (int32_t p = 0; p < static_cast<int32_t>(kPakPageCount); p++) rebuilt[p] = p < first ? old.table[p] : kPakFreePage;
        for (PakPageLink& link : next) {
            if (pak_link_bank(link) != i || link < ctx.first_data_page) continue;
            uint32_t page = pak_link_page(link);
            PakPageLink o = link;
            // The surviving chains are loop-free; the bound only guards the table index.
            for (uint32_t steps = 0; steps < kPakPageCount && page >= 1 && page < kPakPageCount; steps++) {
                o = old.table[page];
                rebuilt[page] = o;
                if (pak_link_bank(o) != i || o < ctx.first_data_page) break;
                page = pak_link_page(o);
            }
            link = o;
        }
        if (pak_table_io(ctx, rebuilt, true, i) != kPakOk) return kPakNoPack;
    }

    ctx.status &= ~kPakRepaired;
    if (cleared > 0) ctx.status |= kPakRepaired;
    return kPakOk;
}

PakResult pak_init_fs(PakFsContext& ctx, int32_t channel) {
    if (pak_state.inserted != 1) return kPakNoPack;
    ctx.status = 0;
    ctx.channel = channel;
    ctx.current_bank = 0;
    PakBlock id = pak_read_block(kPakIdBlock);
    if (!pak_id_usable(id)) {
        // Initialisation never makes an ID from nothing: the game repairs explicitly (osPfsRepairId).
        const PakResult r = pak_restore_id(ctx, id);
        if (r != kPakOk) return r;
    }
    PakResult r = pak_ensure_device_bit(ctx, id);
    if (r != kPakOk) return r;
    r = pak_fill_context(ctx, id);
    if (r != kPakOk) return r;
    r = pak_check_fs(ctx);
    ctx.status |= kPakReady;
    return r;
}

}  // namespace zrv::pak
