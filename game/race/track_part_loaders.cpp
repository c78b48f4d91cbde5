// The part loaders of a layout: each listed item unpacked from its own resource behind the previous
// one, relocated, chained into a ring where the part is a chain, and given its per-layout block.
// Every write is checked against the TrackData buffer, and every item number and record offset
// against its table and its resource (a mod may patch the image): the first that would not fit stops
// the layout, and that part and the later ones are left with empty item tables.
#include <string>

#include "game/call_args.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/rom_dma.h"
#include "game/race/relocation.h"
#include "game/race/surface_mesh.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/race/track_state.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr uint32_t kRomEntryBytes = 12;

// What sets one part's loader apart from the others.
struct TrackPartKind {
    const char* name;
    uint32_t rom_entries;        // part table word: the TrackRomEntry array
    uint32_t chain_head;         // part table word of the ring's head, 0 = not chained
    recomp::recomp_func_t* step;  // (item, base) after unpacking, or none
    uint32_t block_count;        // item word: entries of the per-layout block, 0 = none
    uint32_t block_address;      // item word: where the block goes
    uint32_t block_entry_bytes;
    bool align16;
    uint32_t record_bytes;  // the item record's fields, which must lie inside its unpacked resource
};

const TrackPartKind kSurfaceKind = {"malha de colisao", 0x10, 0, reloc_four_ptrs, surface_section::kVertexRefCount,
                                    surface_section::kVertexRefs, 4, false, 0x20};
const TrackPartKind kViewSetKind = {"conjuntos de vista", 0x10, 0x14, reloc_linked_record, 0, 0, 0, true, 0x24};
const TrackPartKind kSectionKind = {"secoes", 0x18, track_part::kChainHead, path_chain_node_relocate, 0x1C, 0x20, 2, false, 0x28};
const TrackPartKind kRacingLineKind = {"linha de corrida", 0x14, track_part::kChainHead, nullptr, 0, 0, 0, false, 0x14};
const TrackPartKind kPathKind = {"caminhos", 0x10, 0, path_prepare, 0, 0, 0, false, 0x08};

// Set by a write that did not fit, for the rest of the layout load.
bool track_layout_stopped = false;
recomp::CappedWarning warn_track_stop(4);

void clear_item_table(uint8_t* rdram, uint32_t part, const TrackPartKind& kind) {
    const uint32_t items = load_u32(rdram, part + track_part::kItems);
    for (int32_t i = 0; i < load_s32(rdram, part + track_part::kItemCount); i++) store_u32(rdram, items + 4 * static_cast<uint32_t>(i), 0);
    if (kind.chain_head != 0) store_u32(rdram, part + kind.chain_head, 0);
}

constexpr const char* kDoesNotFit = "nao cabe no buffer da pista";

uint32_t stop_track_layout(uint8_t* rdram, uint32_t part, int32_t layout, const TrackPartKind& kind, uint32_t cursor,
                           const std::string& fault) {
    warn_track_stop("[pista] layout %d: %s %s; carga interrompida\n", layout, kind.name, fault.c_str());
    track_layout_stopped = true;
    clear_item_table(rdram, part, kind);
    return cursor;
}

uint32_t load_track_part(uint8_t* rdram, CpuContext* ctx, const TrackPartKind& kind) {
    const uint32_t part = arg_word(rdram, ctx, 0);
    uint32_t cursor = arg_word(rdram, ctx, 1);
    const int32_t layout = static_cast<int32_t>(arg_word(rdram, ctx, 2));
    const uint32_t items = load_u32(rdram, part + track_part::kItems);
    for (int32_t i = 0; i < load_s32(rdram, part + track_part::kItemCount); i++) store_u32(rdram, items + 4 * static_cast<uint32_t>(i), 0);
    if (track_layout_stopped) {
        clear_item_table(rdram, part, kind);
        return cursor;
    }
    if (kind.align16) cursor = (cursor + 15) & ~15u;

    const uint32_t list = load_u32(rdram, load_u32(rdram, part + track_part::kLayoutLists) + 4 * static_cast<uint32_t>(layout));
    const uint32_t numbers = load_u32(rdram, list + 4);
    const uint32_t entries = load_u32(rdram, part + kind.rom_entries);
    const int32_t count = load_s32(rdram, part + track_part::kItemCount);
    uint32_t previous = 0;
    for (int32_t k = 0; k < load_s32(rdram, list + 0); k++) {
        const uint32_t id = load_u16(rdram, numbers + 2 * static_cast<uint32_t>(k));
        if (static_cast<int32_t>(id) >= count) {
            return stop_track_layout(rdram, part, layout, kind, cursor,
                                     "lista o item " + std::to_string(id) + ", fora da tabela de " + std::to_string(count) + " itens");
        }
        const uint32_t entry = entries + kRomEntryBytes * id;
        const uint32_t rom = load_u32(rdram, entry + 0);
        call_game(rdram, ctx, read_rom_table_entry, rom);
        const uint32_t size = result_u32(ctx);
        if (!fits_track_buffer(rdram, cursor, cursor + size)) return stop_track_layout(rdram, part, layout, kind, cursor, kDoesNotFit);
        const uint32_t offset = load_u32(rdram, entry + 8);
        if (offset > size || size - offset < kind.record_bytes) {
            return stop_track_layout(rdram, part, layout, kind, cursor,
                                     "tem o registro do item " + std::to_string(id) + " fora do recurso (" + std::to_string(offset) +
                                         " de " + std::to_string(size) + " bytes)");
        }
        call_game(rdram, ctx, load_compressed, cursor, rom, 0u);
        const uint32_t item = cursor + offset;
        store_u32(rdram, items + 4 * id, item);
        if (kind.step != nullptr) call_game(rdram, ctx, kind.step, item, cursor);
        cursor += size;
        if (kind.chain_head != 0 && previous != 0) {
            store_u32(rdram, previous + 0, item);
            store_u32(rdram, item + 4, previous);
        }
        previous = item;
        if (kind.block_count != 0) {
            const uint32_t bytes = load_u32(rdram, item + kind.block_count) * kind.block_entry_bytes;
            const uint32_t to = load_u32(rdram, item + kind.block_address);
            if (bytes != 0 && !fits_track_buffer(rdram, to, to + bytes)) return stop_track_layout(rdram, part, layout, kind, cursor, kDoesNotFit);
            const uint32_t from = load_u32(rdram, entry + 4) + static_cast<uint32_t>(layout) * bytes;
            call_dma_read(rdram, ctx, to, from, from + bytes, bytes);
        }
    }
    if (kind.chain_head != 0 && previous != 0) {
        const uint32_t head = load_u32(rdram, items + 4u * load_u16(rdram, numbers));
        store_u32(rdram, previous + 0, head);
        store_u32(rdram, head + 4, previous);
        store_u32(rdram, part + kind.chain_head, head);
    }
    return cursor;
}

}  // namespace

bool fits_track_buffer(const uint8_t* rdram, uint32_t start, uint32_t end) {
    const uint32_t buffer = load_u32(rdram, track_state::kAddress + track_state::kData);
    const uint32_t limit = buffer + load_u32(rdram, track_state::kAddress + track_state::kDataBytes);
    return start >= buffer && end >= start && end <= limit;
}

void track_layout_load_begin() { track_layout_stopped = false; }

void surface_mesh_load(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, load_track_part(rdram, ctx, kSurfaceKind)); }
void view_sets_load(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, load_track_part(rdram, ctx, kViewSetKind)); }
void racing_lines_load(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, load_track_part(rdram, ctx, kRacingLineKind)); }
void paths_load(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, load_track_part(rdram, ctx, kPathKind)); }

void track_sections_load(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t part = arg_word(rdram, ctx, 0);
    const int32_t layout = static_cast<int32_t>(arg_word(rdram, ctx, 2));
    uint32_t cursor = load_track_part(rdram, ctx, kSectionKind);
    call_game(rdram, ctx, section_chain_measure, part);
    const uint32_t data = load_u32(rdram, track_state::kAddress + track_state::kData);
    if (!track_layout_stopped && part == data + track_data::kSectionParts && load_u32(rdram, part + track_part::kChainHead) != 0) {
        std::string fault;
        const uint32_t after = build_wall_edge_lists(rdram, ctx, data, cursor, layout, &fault);
        if (after == 0) {
            cursor = stop_track_layout(rdram, part, layout, kSectionKind, cursor, fault);
        } else {
            cursor = after;
        }
    }
    return_u32_sign_extended(ctx, cursor);
}

}  // namespace zrv::game
