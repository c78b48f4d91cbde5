/*
 * Finds, describes, counts, creates, deletes and transfers files in the pak image. A directory
 * entry holds the link of a file's first page, and each page's slot in its bank's table holds the
 * link to the next, until kPakChainEnd. Operations therefore find the entry, then walk the chain,
 * loading another table whenever a link changes bank. Each begins with same_pak, and the caller
 * must hold pak_mutex throughout, because the image is shared. Changes to a table are made in a
 * local copy and count only once pak_table_io has written it.
 */
#include "input/pak/pak_file_ops.h"

#include <algorithm>

#include "input/pak/pak_dir_entry.h"
#include "input/pak/pak_page_table.h"

namespace zrv::pak {

namespace {

// Bank reset and ID check, the first steps of every operation.
PakResult same_pak(PakFsContext& ctx) {
    // The ID check runs only after a successful reset, and the first error of the two is the one
    // returned.
    const PakResult r = pak_bank_reset(ctx);
    return r != kPakOk ? r : pak_id_check(ctx);
}

// The bit is set at the end of pak_init_fs. Every operation here except pak_find_file refuses with
// INVALID without it.
bool ready(const PakFsContext& ctx) { return (ctx.status & kPakReady) != 0; }

// Any upper bound on a chain's length: a longer walk has looped.
uint32_t page_limit(const PakFsContext& ctx) { return kPakPageCount * std::max<uint32_t>(ctx.bank_count, 1); }

// Fills one data page with zero blocks: with 8 blocks to a page, page 5 is blocks 40 to 47. A page
// number out of range writes nothing. current_bank is left at 0, the value used for directory
// access.
PakResult clear_page(PakFsContext& ctx, uint32_t page, uint32_t bank) {
    ctx.current_bank = static_cast<uint8_t>(bank);
    if (page < kPakPageCount) {
        for (uint32_t b = 0; b < kPakBlocksPerPage; b++) pak_write_block(page * kPakBlocksPerPage + b, PakBlock{});
    }
    ctx.current_bank = 0;
    return pak_state.inserted == 1 ? kPakOk : kPakNoPack;
}

// What claim_pages did in one bank. pak_allocate_file uses it to join the pieces of a chain that
// runs over several banks.
struct Claim {
    int32_t start = -1;     // first page claimed in this bank, -1 when none was free
    // Includes the start page, so a single claimed page gives 1.
    int32_t claimed = 0;
    uint32_t last_page = 0;  // page to link into a later bank; 0 when the chain ended here
};

// Chains up to `needed` free pages of one bank, zero-filling each page it closes.
PakResult claim_pages(PakFsContext& ctx, PakPageTable& table, int32_t needed, uint32_t bank, Claim& claim) {
    uint32_t p = static_cast<uint32_t>(pak_first_page(ctx, bank));
    while (p < kPakPageCount && table[p] != kPakFreePage) p++;
    // A full bank is not an error: start stays -1 and the caller tries the next bank.
    if (p >= kPakPageCount) return kPakOk;
    claim.start = static_cast<int32_t>(p);
    claim.claimed = 1;
    uint32_t previous = p;
    // A page's slot can be filled only when its successor is known, so the loop always sets the
    // slot of the page before. With 3 needed and pages 5, 6 and 9 free, slot 5 links to 6, slot 6
    // links to 9, and slot 9 gets the end mark after the loop.
    for (uint32_t q = p + 1; claim.claimed < needed && q < kPakPageCount; q++) {
        if (table[q] != kPakFreePage) continue;
        table[previous] = pak_make_link(bank, q);
        if (clear_page(ctx, previous, bank) != kPakOk) return kPakNoPack;
        previous = q;
        claim.claimed++;
    }
    // The bank ran out first. The last page's slot is still marked free; the caller must put the
    // link to the next bank there before it writes this table.
    if (claim.claimed < needed) {
        claim.last_page = previous;  // linked to the next bank's first page, cleared there
        return kPakOk;
    }
    table[previous] = kPakChainEnd;
    claim.last_page = 0;
    return clear_page(ctx, previous, bank);
}

// Frees a chain's pages inside one bank; `next` receives the link that leaves the bank or ends it.
PakResult release_pages(PakFsContext& ctx, PakPageTable& table, PakPageLink start, uint32_t bank, PakPageLink& next) {
    // Both tests come before the first change, so an INCONSISTENT answer leaves the table as it
    // was loaded.
    if (!pak_link_valid(ctx, start) || pak_link_bank(start) != bank) return kPakInconsistent;
    const PakPageLink n = table[pak_link_page(start)];
    if (n != kPakChainEnd && static_cast<int32_t>(pak_link_page(n)) < pak_first_page(ctx, pak_link_bank(n))) {
        return kPakInconsistent;
    }
    next = n;
    table[pak_link_page(start)] = kPakFreePage;
    if (n == kPakChainEnd) return kPakOk;
    PakPageLink current = n;
    // For a chain 5, 6, 9 in one bank, page 5 was freed above and the loop frees 6 and 9, ending
    // with the end mark as `next`. The following link must be read before the slot is overwritten.
    while (pak_link_valid(ctx, current) && pak_link_bank(current) == bank) {
        const PakPageLink following = table[pak_link_page(current)];
        table[pak_link_page(current)] = kPakFreePage;  // a loop meets a freed page and ends
        current = following;
    }
    // May be the end mark, a link into another bank or a broken link; the caller's next pass
    // rejects the last kind.
    next = current;
    return kPakOk;
}

// Follows a file's chain one page; INVALID at the file's end, INCONSISTENT on a broken link.
PakResult next_page(PakFsContext& ctx, int32_t& loaded_bank, PakPageTable& table, PakPageLink& link) {
    // The table is read again only when the chain changes bank. Callers start with loaded_bank =
    // -1, which equals no bank and forces the first load.
    if (static_cast<int32_t>(pak_link_bank(link)) != loaded_bank) {
        const PakResult r = pak_table_io(ctx, table, false, pak_link_bank(link));
        if (r != kPakOk) return r;
        loaded_bank = static_cast<int32_t>(pak_link_bank(link));
    }
    // `link` is replaced even when the answer is an error, so after one it no longer names a page
    // of the file.
    link = table[pak_link_page(link)];
    if (!pak_link_valid(ctx, link)) return link == kPakChainEnd ? kPakInvalid : kPakInconsistent;
    return kPakOk;
}

// Relies on the numeric order of the results: NOPACK, NEW_PACK, INCONSISTENT and CONTRFAIL lie
// together. INVALID, the answer for no match, is outside, which lets allocation go on after an
// unsuccessful search.
bool is_transient(PakResult r) { return r >= kPakNoPack && r <= kPakContrFail; }

}  // namespace

// Returns the lowest file number that matches. A null name or extension is not compared, and
// company 0 with game 0 matches an empty entry, which is how allocation looks for a free one.
PakResult pak_find_file(PakFsContext& ctx, uint16_t company, uint32_t game, const PakName* name,
                        const PakExtension* extension, int32_t& file) {
    const PakResult r = same_pak(ctx);
    if (r != kPakOk) return r;
    for (int32_t j = 0; j < ctx.dir_blocks; j++) {
        if (pak_state.inserted != 1) return kPakNoPack;
        const PakBlock e = pak_read_block(pak_dir_block(ctx, j));
        if (pak_entry_company(e) != company || pak_entry_game(e) != game) continue;
        if (name && !std::equal(name->begin(), name->end(), e.begin() + pak_dir::kName)) continue;
        if (extension && !std::equal(extension->begin(), extension->end(), e.begin() + pak_dir::kExtension)) continue;
        file = j;
        return kPakOk;
    }
    // Set only after a full search; an earlier error leaves the caller's value alone.
    file = -1;
    return kPakInvalid;
}

// The size is not stored in the entry, so it is found by counting the pages of the chain. `out` is
// filled only on success.
PakResult pak_file_info(PakFsContext& ctx, int32_t file, PakFileDescription& out) {
    if (file < 0 || file >= ctx.dir_blocks || !ready(ctx)) return kPakInvalid;
    const PakResult r = same_pak(ctx);
    if (r != kPakOk) return r;
    if (pak_state.inserted != 1) return kPakNoPack;
    const uint32_t block = pak_dir_block(ctx, file);
    const PakBlock e = pak_read_block(block);
    if (block >= kPakBlockCount || pak_entry_company(e) == 0 || pak_entry_game(e) == 0) return kPakInvalid;
    PakPageLink link = pak_entry_start(e);
    if (!pak_link_valid(ctx, link)) return kPakInconsistent;
    PakPageTable table;
    int32_t loaded_bank = -1;
    uint32_t pages = 0;
    for (;;) {
        // Counts the page before following its link, so the last page, whose slot holds the end
        // mark, is included. A looping chain passes the limit and ends as INCONSISTENT.
        if (++pages > page_limit(ctx)) return kPakInconsistent;
        const uint32_t bank = pak_link_bank(link);
        if (static_cast<int32_t>(bank) != loaded_bank) {
            const PakResult load = pak_table_io(ctx, table, false, bank);
            if (load != kPakOk) return load;
            loaded_bank = static_cast<int32_t>(bank);
        }
        link = table[pak_link_page(link)];
        if (link == kPakChainEnd) break;
        if (!pak_link_valid(ctx, link)) return kPakInconsistent;
    }
    // Always whole pages: a file created with 300 bytes takes two and reports 512.
    out.size = pages * kPakPageSize;
    out.game_code = pak_entry_game(e);
    out.company_code = pak_entry_company(e);
    std::copy_n(e.begin() + pak_dir::kExtension, pak_dir::kExtensionSize, out.extension.begin());
    std::copy_n(e.begin() + pak_dir::kName, pak_dir::kNameSize, out.name.begin());
    return kPakOk;
}

PakResult pak_count_files(PakFsContext& ctx, int32_t& maximum, int32_t& used) {
    if (!ready(ctx)) return kPakInvalid;
    const PakResult r = same_pak(ctx);
    if (r != kPakOk) return r;
    if (pak_state.inserted != 1) return kPakNoPack;
    used = 0;
    for (int32_t j = 0; j < ctx.dir_blocks; j++) {
        const uint32_t block = pak_dir_block(ctx, j);
        const PakBlock e = pak_read_block(block);
        // Both codes must be non-zero for an entry to count as a file.
        if (block < kPakBlockCount && pak_entry_game(e) != 0 && pak_entry_company(e) != 0) used++;
    }
    maximum = ctx.dir_blocks;
    return kPakOk;
}

// Adds up the free slots of every bank: 3 free pages give 768 bytes. `bytes` is written only when
// all tables were read.
PakResult pak_free_bytes(PakFsContext& ctx, int32_t& bytes) {
    if (!ready(ctx)) return kPakInvalid;
    const PakResult r = same_pak(ctx);
    if (r != kPakOk) return r;
    int32_t free_pages = 0;
    for (uint32_t i = 0; i < ctx.bank_count; i++) {
        PakPageTable table;
        const PakResult load = pak_table_io(ctx, table, false, i);
        if (load != kPakOk) return load;
        // Slots below the bank's first data page do not stand for file space and are left out.
        for (int32_t p = pak_first_page(ctx, i); p < static_cast<int32_t>(kPakPageCount); p++) {
            if (table[p] == kPakFreePage) free_pages++;
        }
    }
    bytes = free_pages * static_cast<int32_t>(kPakPageSize);
    return kPakOk;
}

// Checks everything first, then claims pages, and writes the directory entry last. Until that
// final step no entry points to the new chain.
PakResult pak_allocate_file(PakFsContext& ctx, uint16_t company, uint32_t game, const PakName& name,
                            const PakExtension& extension, int32_t size, int32_t& file) {
    file = -1;
    if (company == 0 || game == 0 || !ready(ctx)) return kPakInvalid;
    PakResult r = same_pak(ctx);
    if (r != kPakOk) return r;
    r = pak_find_file(ctx, company, game, &name, &extension, file);
    // `file` now holds the number of the existing file, and the caller receives it along with
    // EXIST.
    if (r == kPakOk) return kPakExist;
    if (is_transient(r)) return r;
    int32_t free_bytes = 0;
    // If the count fails, free_bytes stays 0 and any positive size ends as DATA_FULL.
    pak_free_bytes(ctx, free_bytes);
    if (free_bytes < size) return kPakDataFull;
    // Rounds up to whole pages: 256 bytes need 1, 257 need 2. The free-space test above has
    // already turned away sizes so large that adding 255 would overflow. Zero and negative sizes
    // give no pages and are refused next.
    int32_t pages = (size + 255) / 256;
    if (pages <= 0) return kPakInvalid;
    // Looks for an empty entry; its number in `file` is where the new entry goes at the end.
    r = pak_find_file(ctx, 0, 0, nullptr, nullptr, file);
    if (is_transient(r)) return r;
    if (r != kPakOk) return kPakDirFull;

    PakPageLink start = 0;
    bool have_start = false;
    PakPageTable previous{};
    uint32_t previous_bank = 0;
    uint32_t previous_last = 0;
    int32_t end_page = -1;
    // Each bank's changed table is held back in `previous` until the next piece of the chain is
    // claimed, because the slot of its last page needs the link to that piece. Only then can it be
    // written.
    for (uint32_t i = 0; i < ctx.bank_count && pages > 0; i++) {
        PakPageTable table;
        r = pak_table_io(ctx, table, false, i);
        if (r != kPakOk) return r;
        Claim claim;
        if (claim_pages(ctx, table, pages, i, claim) != kPakOk) return kPakNoPack;
        end_page = claim.start;
        if (claim.start == -1) continue;
        const PakPageLink link = pak_make_link(i, static_cast<uint32_t>(claim.start));
        if (!have_start) {
            start = link;
            have_start = true;
        } else {
            previous[previous_last] = link;
            r = pak_table_io(ctx, previous, true, previous_bank);
            if (r != kPakOk) return r;
        }
        previous = table;
        previous_bank = i;
        previous_last = claim.last_page;
        pages = claim.claimed >= pages ? 0 : pages - claim.claimed;
    }
    // Reached with pages left over when the banks together could not supply the whole chain.
    if (pages > 0 || end_page == -1) return kPakInconsistent;
    // Entry 0 of the bank where the chain ended takes that bank in its high byte (the low byte becomes
    // the checksum), as the console library leaves it.
    previous[previous_last] = pak_make_link(previous_bank, static_cast<uint32_t>(end_page));
    r = pak_table_io(ctx, previous, true, previous_bank);
    if (r != kPakOk) return r;

    // The flags byte stays 0, so reads of the new file answer BAD_DATA until something has been
    // written to it.
    PakBlock e{};
    pak_put_u32(e.data() + pak_dir::kGameCode, game);
    pak_put_u16(e.data() + pak_dir::kCompanyCode, company);
    pak_put_u16(e.data() + pak_dir::kStartLink, start);
    std::copy(extension.begin(), extension.end(), e.begin() + pak_dir::kExtension);
    std::copy(name.begin(), name.end(), e.begin() + pak_dir::kName);
    return pak_write_block(pak_dir_block(ctx, file), e);
}

// Frees the chain first and empties the directory entry last, so the entry remains if a table
// cannot be read or written or the chain proves broken.
PakResult pak_delete_file(PakFsContext& ctx, uint16_t company, uint32_t game, const PakName& name,
                          const PakExtension& extension) {
    if (company == 0 || game == 0 || !ready(ctx)) return kPakInvalid;
    PakResult r = same_pak(ctx);
    if (r != kPakOk) return r;
    int32_t file = -1;
    r = pak_find_file(ctx, company, game, &name, &extension, file);
    if (r != kPakOk) return r;
    if (pak_state.inserted != 1) return kPakNoPack;
    const uint32_t block = pak_dir_block(ctx, file);
    PakBlock e = pak_read_block(block);
    PakPageLink link = pak_entry_start(e);
    // One pass per stretch of the chain inside a bank: a file that lies in a single bank takes one
    // pass. The limit stops a chain that keeps jumping between banks.
    for (uint32_t pass = 0;; pass++) {
        const uint32_t bank = pak_link_bank(link);
        if (bank >= ctx.bank_count || pass > page_limit(ctx)) return kPakInconsistent;
        PakPageTable table;
        r = pak_table_io(ctx, table, false, bank);
        if (r != kPakOk) return r;
        PakPageLink next = link;
        r = release_pages(ctx, table, link, bank, next);
        if (r != kPakOk) return r;
        // This bank's table is written before the next is loaded, since a chain may come back to
        // the same bank and must then see the freed slots.
        r = pak_table_io(ctx, table, true, bank);
        if (r != kPakOk) return r;
        link = next;
        if (link == kPakChainEnd) break;
    }
    // The reserved byte is the one part of the entry that outlives the file.
    const uint8_t reserved = e[pak_dir::kReserved];
    e.fill(0);
    e[pak_dir::kReserved] = reserved;
    return pak_write_block(block, e);
}

// Transfers whole 32-byte blocks inside the space the file already has; it never adds pages. A
// transfer that runs past the last page ends with INVALID, and the blocks before that point have
// already been moved.
PakResult pak_read_write_file(PakFsContext& ctx, int32_t file, uint8_t write, int32_t offset, int32_t size,
                              uint8_t* buffer) {
    // Offset and size must be multiples of 32: 64 is two blocks, 48 is refused.
    if (file < 0 || file >= ctx.dir_blocks || size <= 0 || size % 32 != 0 || offset < 0 || offset % 32 != 0 ||
        !ready(ctx)) {
        return kPakInvalid;
    }
    PakResult r = same_pak(ctx);
    if (r != kPakOk) return r;
    if (pak_state.inserted != 1) return kPakNoPack;
    const uint32_t entry_block = pak_dir_block(ctx, file);
    PakBlock e = pak_read_block(entry_block);
    if (pak_entry_company(e) == 0 || pak_entry_game(e) == 0) return kPakInvalid;
    PakPageLink page = pak_entry_start(e);
    if (!pak_link_valid(ctx, page)) return page == kPakChainEnd ? kPakInvalid : kPakInconsistent;
    const bool written_before = (e[pak_dir::kFlags] & pak_dir::kWritten) != 0;
    // Pages of a file that was never written hold nothing the game stored, so a read is refused.
    if (write == 0 && !written_before) return kPakBadData;
    // No file is longer than the pak: a farther offset is past the end without walking the chain.
    if (static_cast<uint32_t>(offset) / 256 >= page_limit(ctx)) return kPakInvalid;

    PakPageTable table;
    int32_t loaded_bank = -1;
    // Turns the offset into a page and a block within it. Offset 544 is block 17: two steps along
    // the chain leave block 1 of the third page.
    uint32_t block = static_cast<uint32_t>(offset) / kPakBlockSize;
    while (block >= kPakBlocksPerPage) {
        r = next_page(ctx, loaded_bank, table, page);
        if (r != kPakOk) return r;
        block -= kPakBlocksPerPage;
    }
    for (int32_t n = 0; n < size / 32; n++, buffer += kPakBlockSize, block++) {
        // The next link is followed only when another block is due. A transfer that ends exactly
        // at the end of the last page thus never meets the end mark, which would turn it into
        // INVALID.
        if (block == kPakBlocksPerPage) {
            r = next_page(ctx, loaded_bank, table, page);
            if (r != kPakOk) return r;
            block = 0;
        }
        if (ctx.current_bank != pak_link_bank(page)) {
            ctx.current_bank = static_cast<uint8_t>(pak_link_bank(page));
            if (pak_state.inserted != 1) return kPakNoPack;
        }
        // Block number within the bank: page 9, block 1 is 9 * 8 + 1 = 73.
        const uint32_t target = pak_link_page(page) * kPakBlocksPerPage + block;
        if (write == 1) {
            PakBlock data;
            std::copy_n(buffer, kPakBlockSize, data.begin());
            if (pak_write_block(target, data) != kPakOk) return kPakNoPack;
        } else {
            const PakBlock data = pak_read_block(target);
            std::copy(data.begin(), data.end(), buffer);
        }
    }
    // The written flag is set once, after all blocks of the first write are stored, so a first
    // write that fails midway leaves the file marked as unwritten. The bank goes back to 0 for the
    // directory block.
    if (write == 1 && !written_before) {
        ctx.current_bank = 0;
        if (pak_state.inserted != 1) return kPakNoPack;
        e[pak_dir::kFlags] |= pak_dir::kWritten;
        if (pak_write_block(entry_block, e) != kPakOk) return kPakNoPack;
    }
    return kPakOk;
}

}  // namespace zrv::pak
