#pragma once
// Relocation of loaded data: pointers inside a loaded block are stored as offsets from the block's
// start (the load base) and become game addresses by adding it, once per load.
#include <cstdint>

#include "game/abi.h"

namespace zrv::game {

// (address of a word, base): adds the base unless the word is 0 (a null link stays null);
// v0 = the word's previous value.
void reloc_ptr_nonnull(uint8_t* rdram, CpuContext* ctx);
// (address of a word, base): adds the base whatever the word holds.
void reloc_ptr(uint8_t* rdram, CpuContext* ctx);

// The record relocators of the loaders (loaded_data_relocators.cpp). Each takes (record, base) unless
// noted; none returns anything.
#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)
ZRV_GAME_FN(reloc_display_list);        // (list, base): 0x04 and 0xFD commands up to 0xB8 or 0xDF
ZRV_GAME_FN(reloc_ptr_array);           // (array, base, count)
ZRV_GAME_FN(reloc_display_list_array);  // (array, base, count)
ZRV_GAME_FN(reloc_block5);
ZRV_GAME_FN(reloc_block_ptr);           // (slot, base): the slot, then the block it points to
ZRV_GAME_FN(dl_set_relocate);           // DlSet
ZRV_GAME_FN(reloc_part_header);
ZRV_GAME_FN(reloc_part_header_b);
ZRV_GAME_FN(reloc_part_header_c);
ZRV_GAME_FN(reloc_part_header_d);
ZRV_GAME_FN(reloc_list_ids);
ZRV_GAME_FN(reloc_list_ids_nonnull);
ZRV_GAME_FN(reloc_ptr_pair);
ZRV_GAME_FN(reloc_pairs_at_10);
ZRV_GAME_FN(reloc_pairs_at_18);
ZRV_GAME_FN(reloc_pairs_at_14);
ZRV_GAME_FN(reloc_entries44);
ZRV_GAME_FN(reloc_entries56);
ZRV_GAME_FN(reloc_linked_record);
ZRV_GAME_FN(reloc_ptr_at_c_nonnull);
ZRV_GAME_FN(reloc_four_ptrs);
ZRV_GAME_FN(bias_record_id);

// The track model's relocation (track_data_relocation.cpp).
ZRV_GAME_FN(track_data_relocate);   // (TrackData, base)
ZRV_GAME_FN(anim_stream_relocate);  // (48-byte animated-stream entry, base)
ZRV_GAME_FN(reloc_table_count);     // (record, base): v0 its count, at least 1
#undef ZRV_GAME_FN

// DlSet (40 bytes): three pointer arrays sharing one count, three display-list arrays with their own.
namespace dl_set {
constexpr uint32_t kPtrArrays = 0x00;  // three u32 at +0x00, +0x04, +0x08
constexpr uint32_t kPtrCount = 0x0C;
constexpr uint32_t kListArrays = 0x10;  // three {u32 array, s32 count} at +0x10, +0x18, +0x20
constexpr uint32_t kListArrayBytes = 8;
constexpr uint32_t kTextureLists = 0x18;  // the second display-list array: a model's texture lists
constexpr uint32_t kTextureListCount = 0x1C;
constexpr uint32_t kBytes = 40;
}  // namespace dl_set

// First bytes of display-list commands that the relocation looks at.
namespace dl_opcode {
constexpr uint8_t kLoadAddress = 0x04;  // second word: an address into the block
constexpr uint8_t kSetImage = 0xFD;     // second word: an address into the block
constexpr uint8_t kEndB8 = 0xB8;
constexpr uint8_t kEndDF = 0xDF;
}  // namespace dl_opcode

constexpr uint8_t kRecordIdBias = 123;

}  // namespace zrv::game
