// The track's model: everything of a track that no layout changes, unpacked into the TrackData
// buffer, relocated, its part tables pointed at the cartridge, and the track's light.
#include "game/call_args.h"
#include "game/career/game_tables.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/math_types.h"
#include "game/kernel/rom_dma.h"
#include "game/kernel/vec3.h"
#include "game/race/race_progress.h"
#include "game/race/relocation.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/race/track_state.h"
#include "game/render/display_list_words.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u32;
using recomp::store_u32;

// The record keeps the requested size whatever heap_alloc returns, so only its first word can tell
// how the allocation went.
void heap_alloc_buffer(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0), size = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, heap_alloc, size);
    store_u32(rdram, record + 0, result_u32(ctx));
    store_u32(rdram, record + 4, size);
}

// The track number is used as an index unchecked, so the caller keeps it within the table. The 1
// in v0 is the one track_model_load_def leaves there.
void track_model_load(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t state = arg_word(rdram, ctx, 0), track = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, track_model_load_def, state, game_tables::kTrackDefs + track_def::kBytes * track);
}

void track_model_load_def(uint8_t* rdram, CpuContext* ctx) {
    namespace ts = track_state;
    namespace tm = track_model;
    const uint32_t state = arg_word(rdram, ctx, 0), def = arg_word(rdram, ctx, 1);
    // Both layout words stay at -1, meaning none, until track_load stores a layout number.
    store_u32(rdram, state + ts::kLayout, static_cast<uint32_t>(-1));
    store_u32(rdram, state + ts::kLayoutCopy, static_cast<uint32_t>(-1));
    call_game(rdram, ctx, set_inflate_arena, load_u32(rdram, display_list_words::kTransformListBuffer), tm::kInflateArenaBytes);

    const uint32_t data = load_u32(rdram, state + ts::kData);
    const uint32_t rom = load_u32(rdram, def + tm::kTrackDefRom);
    // Only the header is read at first, into the start of the buffer, because its first word gives
    // the model's length on the cartridge. A length of 0x1235 is rounded up to 0x1236, while
    // 0x1234 stays as it is.
    call_dma_read(rdram, ctx, data, rom, rom + compressed_loader::kHeaderBytes, compressed_loader::kHeaderBytes);
    // The parts' resources follow the model on the cartridge, at an even address.
    const uint32_t model_end = rom + ((load_u32(rdram, data) + 1) & ~1u);
    // Unpacking overwrites the header just read, so model_end has to be worked out before this
    // call.
    call_game(rdram, ctx, load_compressed, data, rom, 0u);
    // Relocation goes before the rebasing and the light, as both follow addresses stored in the
    // TrackData.
    call_game(rdram, ctx, track_data_relocate, data, data);
    call_game(rdram, ctx, track_parts_rebase_rom, data, model_end);

    const uint32_t light = load_u32(rdram, data + track_data::kLightRecord) + tm::kLightRecordDirection;
    call_game(rdram, ctx, vec3_scale, tm::kLightOffset, light, tm::kLightOffsetScale);
    const uint32_t direction = state + ts::kLightDirection;
    // The state gets its own copy, so the normalising and lowering below leave the light record
    // alone.
    store_vec3(rdram, direction, load_vec3(rdram, light));
    // Normalised first so that the lowering is taken off a unit vector, whatever length the record
    // had. With a lowering of 0.2, for example, (0.6, 0, 0.8) becomes (0.6, 0, 0.6), and the
    // second pass brings it back to unit length, about (0.71, 0, 0.71).
    call_game(rdram, ctx, vec3_normalize_in_place, direction);
    recomp::store_f32(rdram, direction + 8, recomp::load_f32(rdram, direction + 8) - recomp::load_f32(rdram, tm::kLightLowering));
    call_game(rdram, ctx, vec3_normalize_in_place, direction);

    // A newly unpacked model counts as unreversed, so the next track_load leaves its parts as they
    // come.
    store_u32(rdram, state + ts::kReversed, 0);
    return_s32(ctx, 1);
}

// Turns offsets from the end of the model into cartridge addresses, which the part loaders later
// read from. It must run once per unpacked model, since a second run would add the address again.
void track_parts_rebase_rom(uint8_t* rdram, CpuContext* ctx) {
    namespace td = track_data;
    const uint32_t data = arg_word(rdram, ctx, 0), rom = arg_word(rdram, ctx, 1);
    // The number in each helper's name matches the part table word where that part's loader finds
    // its resource entries: 0x10 here, 0x18 for sections and 0x14 for racing lines.
    call_game(rdram, ctx, reloc_pairs_at_10, data + td::kSurfaceParts, rom);
    call_game(rdram, ctx, reloc_pairs_at_10, data + td::kViewSetParts, rom);
    call_game(rdram, ctx, reloc_pairs_at_18, data + td::kSectionParts, rom);
    for (uint32_t k = 0; k < td::kRacingLines; k++) {
        call_game(rdram, ctx, reloc_pairs_at_14, data + td::kRacingLineParts + td::kRacingLinePartBytes * k, rom);
    }
    call_game(rdram, ctx, reloc_pairs_at_10, data + td::kPathParts, rom);
    const uint32_t entries = load_u32(rdram, data + td::kAnimStreams);
    for (int32_t i = 0; i < load_s32(rdram, data + td::kAnimStreamCount); i++) {
        call_game(rdram, ctx, anim_stream_rebase_rom, entries + track_entry_bytes::kAnimStream * static_cast<uint32_t>(i), rom);
    }
}

// Both tables hold one word per key, and a word of 0x40 with the model ending at 0x200000 becomes
// 0x200040. A table shared by two entries would be shifted twice.
void anim_stream_rebase_rom(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t entry = arg_word(rdram, ctx, 0), rom = arg_word(rdram, ctx, 1);
    const int32_t keys = load_s32(rdram, entry + anim_stream::kKeyCount);
    for (uint32_t field : {anim_stream::kStreamRomA, anim_stream::kStreamRomB}) {
        const uint32_t table = load_u32(rdram, entry + field);
        // An entry may lack either table; an address of 0 marks that and the other is still
        // handled.
        if (table == 0) continue;
        for (int32_t k = 0; k < keys; k++) {
            const uint32_t word = table + 4 * static_cast<uint32_t>(k);
            store_u32(rdram, word, load_u32(rdram, word) + rom);
        }
    }
}

// The layout's markers in array order, linked into a ring; a marker that the layout excludes keeps
// the links it had.
void track_marker_list_build(uint8_t* rdram, CpuContext* ctx) {
    namespace ml = marker_list;
    const uint32_t list = arg_word(rdram, ctx, 0), cursor = arg_word(rdram, ctx, 1);
    // Layout 2 gives the mask 4, so a marker whose word is 0x0006 is left out of layouts 1 and 2.
    // The word has 16 bits, so it can exclude only layouts 0 to 15.
    const uint32_t excluded = 1u << arg_word(rdram, ctx, 2);
    const uint32_t markers = load_u32(rdram, list + ml::kMarkers);
    uint32_t last = 0;
    for (int32_t i = 0; i < load_s32(rdram, list + ml::kCount); i++) {
        const uint32_t marker = markers + ml::kMarkerBytes * static_cast<uint32_t>(i);
        if (recomp::load_u16(rdram, marker + ml::kExcludedLayouts) & excluded) continue;
        // No marker taken yet, so this one becomes the head; its back link waits until the ring is
        // closed.
        if (last == 0) {
            store_u32(rdram, list + ml::kHead, marker);
        } else {
            store_u32(rdram, last + track_marker::kNext, marker);
            store_u32(rdram, marker + track_marker::kPrev, last);
        }
        last = marker;
    }
    // A single marker ends up linked to itself both ways. When the layout excludes every marker,
    // the list keeps the head it had.
    if (last != 0) {
        const uint32_t head = load_u32(rdram, list + ml::kHead);
        store_u32(rdram, last + track_marker::kNext, head);
        store_u32(rdram, head + track_marker::kPrev, last);
    }
    // The links lie inside the model's own markers, so the list takes no room and the cursor goes
    // back unchanged.
    return_u32_sign_extended(ctx, cursor);
}

// The shots belong to the model: nothing to load for a layout.
void track_shot_list_load(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, arg_word(rdram, ctx, 1)); }

}  // namespace zrv::game
