// Relocation of an unpacked track model: its drawing sets, part headers, tables and entries, and the
// two quadrilaterals whose diagonals the model stores at a third of their drawn length.
#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/race/relocation.h"
#include "game/race/track_data.h"
#include "game/render/renderer_services.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u32;

namespace {

// Non-null on the array word, then `entry_fn`(entry, base) on each of its `count_word` entries.
void track_entries(uint8_t* rdram, CpuContext* ctx, uint32_t data, uint32_t base, uint32_t array_word,
                   uint32_t count_word, uint32_t stride, recomp::recomp_func_t* entry_fn) {
    // The table address has to be relocated first, because the load below reads it back as the
    // start of the entries. The count is read once, so a step that changed it would not alter the
    // loop; a zero or negative count visits no entry, though the table word has still been
    // handled.
    call_game(rdram, ctx, reloc_ptr_nonnull, data + array_word, base);
    const uint32_t array = load_u32(rdram, data + array_word);
    const int32_t count = load_s32(rdram, data + count_word);
    for (int32_t i = 0; i < count; i++) call_game(rdram, ctx, entry_fn, array + stride * static_cast<uint32_t>(i), base);
}

// Triples the diagonal first-second about its midpoint, in x and y only.
void widen_diagonal(uint8_t* rdram, uint32_t first, uint32_t second) {
    // Both ends are loaded before either is stored, as each new end depends on both old ones. With
    // a = (0, 0) and b = (3, 0), d is (3, 0), so b becomes (6, 0) and a becomes (-3, 0): length 9
    // instead of 3, midpoint still (1.5, 0).
    const Vec2 a = load_vec2(rdram, first), b = load_vec2(rdram, second);
    const Vec2 d = {b.x - a.x, b.y - a.y};
    store_vec2(rdram, second, {b.x + d.x, b.y + d.y});
    store_vec2(rdram, first, {a.x - d.x, a.y - d.y});
}

}  // namespace

// Works in place on the model at a0, with a1 handed to each relocation step as the base. It must
// run once per unpacked model: a second pass would triple the quadrilaterals' diagonals again.
void track_data_relocate(uint8_t* rdram, CpuContext* ctx) {
    namespace td = track_data;
    const uint32_t data = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    for (uint32_t k = 0; k < td::kDlSetCount; k++) call_game(rdram, ctx, dl_set_relocate, data + td::kDlSets + dl_set::kBytes * k, base);
    call_game(rdram, ctx, reloc_block_ptr, data + td::kBlockSlot, base);
    call_game(rdram, ctx, reloc_part_header, data + td::kSurfaceParts, base);
    call_game(rdram, ctx, reloc_part_header_b, data + td::kViewSetParts, base);
    call_game(rdram, ctx, reloc_part_header_c, data + td::kSectionParts, base);
    for (uint32_t k = 0; k < td::kRacingLines; k++) {
        call_game(rdram, ctx, reloc_part_header_d, data + td::kRacingLineParts + td::kRacingLinePartBytes * k, base);
    }
    call_game(rdram, ctx, reloc_part_header_b, data + td::kPathParts, base);
    call_game(rdram, ctx, reloc_entries44, data + td::kMarkerList, base);
    call_game(rdram, ctx, reloc_entries56, data + td::kShotList, base);

    track_entries(rdram, ctx, data, base, td::kPairTable, td::kPairCount, track_entry_bytes::kPointerPair, reloc_ptr_pair);
    track_entries(rdram, ctx, data, base, td::kAnimStreams, td::kAnimStreamCount, track_entry_bytes::kAnimStream,
                  anim_stream_relocate);
    track_entries(rdram, ctx, data, base, td::kObjectNodes, td::kObjectNodeCount, track_entry_bytes::kObjectNode,
                  relocate_object_node);
    call_game(rdram, ctx, reloc_ptr_nonnull, data + td::kOptionalBlock, base);

    // Corners are 12 bytes apart, so 0x00 with 0x18 and 0x0C with 0x24 are the opposite pairs. The
    // two diagonals share no corner, so their order does not matter.
    for (uint32_t quad : {td::kQuadA, td::kQuadB}) {
        widen_diagonal(rdram, data + quad + 0x00, data + quad + 0x18);
        widen_diagonal(rdram, data + quad + 0x0C, data + quad + 0x24);
    }

    // The light record and the records after it need nothing of their own.
    call_game(rdram, ctx, reloc_ptr_nonnull, data + td::kLightRecord, base);
    // Here the count word (0x37C) lies before the array word (0x380), the reverse of the other
    // tables.
    track_entries(rdram, ctx, data, base, td::kCycleTables, td::kCycleTableCount, track_entry_bytes::kCycleTable,
                  reloc_ptr_at_c_nonnull);
}

void anim_stream_relocate(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t entry = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, reloc_table_count, entry, base);
    // For the two stream tables only the pointer in the entry is passed on; the cartridge
    // addresses they hold are not touched here.
    for (uint32_t field : {anim_stream::kOptionalA, anim_stream::kOptionalB, anim_stream::kStreamRomA, anim_stream::kStreamRomB}) {
        call_game(rdram, ctx, reloc_ptr_nonnull, entry + field, base);
    }
}

void reloc_table_count(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, reloc_ptr_nonnull, record + anim_stream::kKeys, base);
    const int32_t count = load_s32(rdram, record + anim_stream::kKeyCount);
    // The result is at least 1, so a count of 0 gives 1 and 5 gives 5, while the stored count
    // stays as it was. anim_stream_relocate ignores this result.
    return_s32(ctx, count > 0 ? count : 1);
}

}  // namespace zrv::game
