// The record relocators that the car and track loaders run over freshly unpacked blocks. Counts come
// from the block itself and nothing is bounds-checked: the data is relocated exactly as it was
// built, once per load.
#include "game/call_args.h"
#include "game/race/relocation.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;

namespace {

// Turns the offsets stored in loaded records into addresses by passing each pointer word, with the
// block's base, to a game function. The array functions and record functions build on two
// single-word steps, one for words that must hold an offset and one for words that may be null.
// Order matters throughout: a word is relocated first and then read back, because the next level
// is reached through the finished address. Arguments come from the game's registers through
// arg_word, and nested steps go through call_game, so each function can also be entered on its
// own.
constexpr uint32_t kCommandBytes = 8;
// The stride is wider than what is changed: reloc_ptr_pair touches the words at +0 and +4, and the
// third word of each element keeps its value.
constexpr uint32_t kPairBytes = 12;
constexpr uint32_t kBlockSlotBytes = 16;
constexpr uint32_t kBiasedRecordBytes = 20;

// For words that must hold an offset. Zero gets no special treatment here, unlike in
// reloc_nonnull_word, so the two cannot be swapped for a field that may be null.
void reloc_plain_word(uint8_t* rdram, CpuContext* ctx, uint32_t word, uint32_t base) { call_game(rdram, ctx, reloc_ptr, word, base); }
void reloc_nonnull_word(uint8_t* rdram, CpuContext* ctx, uint32_t word, uint32_t base) {
    call_game(rdram, ctx, reloc_ptr_nonnull, word, base);
}

// Non-null on the word, then the array relocator over the array it now points to.
void reloc_array_behind(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* array_fn, uint32_t word, uint32_t base,
                  uint32_t count_word) {
    reloc_nonnull_word(rdram, ctx, word, base);
    // The word is loaded again after the step above, since before it the word held only an offset.
    // A null word stays null, and both array functions used here return at once on a null array,
    // whatever the count says.
    call_game(rdram, ctx, array_fn, load_u32(rdram, word), base, load_u32(rdram, count_word));
}

// Part headers A to D: three nullable words, the layout-list array at +0x08, then each list.
void reloc_part_header_kind(uint8_t* rdram, CpuContext* ctx, uint32_t second_word, recomp::recomp_func_t* list_fn) {
    const uint32_t header = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    reloc_nonnull_word(rdram, ctx, header + 0x00, base);
    reloc_nonnull_word(rdram, ctx, header + second_word, base);
    // The pointers in the array have to be finished before the loop below follows them. The loop
    // tests only the count, so a header without lists must carry a count of zero.
    reloc_array_behind(rdram, ctx, reloc_ptr_array, header + 0x08, base, header + 0x0C);
    const uint32_t lists = load_u32(rdram, header + 0x08);
    const int32_t count = load_s32(rdram, header + 0x0C);
    for (int32_t i = 0; i < count; i++) call_game(rdram, ctx, list_fn, load_u32(rdram, lists + 4 * static_cast<uint32_t>(i)), base);
}

// reloc_ptr_pair on each 12-byte element of the array whose address is at `array_word`; the array
// address itself stays as it is.
void reloc_pair_table(uint8_t* rdram, CpuContext* ctx, uint32_t array_word) {
    const uint32_t record = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    // The array word is used as an address straight away, so it must have been relocated before
    // this call. The count is at +0x04 for each variant; only the place of the array word differs.
    // Element 2 starts at array + 24.
    const uint32_t array = load_u32(rdram, record + array_word);
    const int32_t count = load_s32(rdram, record + 0x04);
    for (int32_t i = 0; i < count; i++) call_game(rdram, ctx, reloc_ptr_pair, array + kPairBytes * static_cast<uint32_t>(i), base);
}

}  // namespace

void reloc_display_list(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t list = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    // Null has to be accepted, because reloc_display_list_array passes on entries that may be
    // null.
    if (list == 0) return;
    // Only an end opcode stops the walk, so each list must contain one. Commands are two words: in
    // a list at 0x80200000 the third command is at 0x80200010 and its operand at 0x80200014.
    for (uint32_t command = list;; command += kCommandBytes) {
        const uint8_t op = static_cast<uint8_t>(load_u32(rdram, command) >> 24);
        if (op == dl_opcode::kEndB8 || op == dl_opcode::kEndDF) return;
        // The operand word is an offset only for these two opcodes. Other commands carry plain
        // data there, which adding a base would corrupt.
        if (op == dl_opcode::kLoadAddress || op == dl_opcode::kSetImage) reloc_plain_word(rdram, ctx, command + 4, base);
    }
}

void reloc_ptr_array(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t array = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    // The count is taken as signed, so zero or a negative value relocates nothing.
    const int32_t count = static_cast<int32_t>(arg_word(rdram, ctx, 2));
    if (array == 0) return;
    for (int32_t i = 0; i < count; i++) reloc_nonnull_word(rdram, ctx, array + 4 * static_cast<uint32_t>(i), base);
}

void reloc_display_list_array(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t array = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    const int32_t count = static_cast<int32_t>(arg_word(rdram, ctx, 2));
    if (array == 0) return;
    for (int32_t i = 0; i < count; i++) {
        const uint32_t word = array + 4 * static_cast<uint32_t>(i);
        reloc_nonnull_word(rdram, ctx, word, base);
        // The entry must be relocated before it is loaded, as the display list is walked through
        // its final address.
        call_game(rdram, ctx, reloc_display_list, load_u32(rdram, word), base);
    }
}

void reloc_block5(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    // Five separate words of the block, none of them tested for null.
    for (uint32_t field : {0x08u, 0x00u, 0x18u, 0x20u, 0x10u}) reloc_plain_word(rdram, ctx, block + field, base);
}

// Only the slot's own address is tested: a stored offset of 0 is the block at the base itself.
void reloc_block_ptr(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t slot = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    if (slot == 0) return;
    reloc_plain_word(rdram, ctx, slot, base);
    // The block can be reached only once its slot holds an address, so this call must follow the
    // one above.
    call_game(rdram, ctx, reloc_block5, load_u32(rdram, slot), base);
}

void dl_set_relocate(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t set = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    for (uint32_t k = 0; k < 3; k++) {
        // The three pointer arrays share one count, so they must all have the same length.
        reloc_array_behind(rdram, ctx, reloc_ptr_array, set + dl_set::kPtrArrays + 4 * k, base, set + dl_set::kPtrCount);
    }
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t field = set + dl_set::kListArrays + dl_set::kListArrayBytes * k;
        // Unlike the pointer arrays, each list array has a count of its own, in the word right
        // after its pointer.
        reloc_array_behind(rdram, ctx, reloc_display_list_array, field, base, field + 4);
    }
}

// The four kinds differ in where their second nullable word lies and in how a list is handled;
// this one alone accepts a null word inside a list.
void reloc_part_header(uint8_t* rdram, CpuContext* ctx) { reloc_part_header_kind(rdram, ctx, 0x10, reloc_list_ids_nonnull); }
void reloc_part_header_b(uint8_t* rdram, CpuContext* ctx) { reloc_part_header_kind(rdram, ctx, 0x10, reloc_list_ids); }
void reloc_part_header_c(uint8_t* rdram, CpuContext* ctx) { reloc_part_header_kind(rdram, ctx, 0x18, reloc_list_ids); }
void reloc_part_header_d(uint8_t* rdram, CpuContext* ctx) { reloc_part_header_kind(rdram, ctx, 0x14, reloc_list_ids); }

void reloc_list_ids(uint8_t* rdram, CpuContext* ctx) {
    reloc_plain_word(rdram, ctx, arg_word(rdram, ctx, 0) + 0x04, arg_word(rdram, ctx, 1));
}

void reloc_list_ids_nonnull(uint8_t* rdram, CpuContext* ctx) {
    reloc_nonnull_word(rdram, ctx, arg_word(rdram, ctx, 0) + 0x04, arg_word(rdram, ctx, 1));
}

void reloc_ptr_pair(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    reloc_plain_word(rdram, ctx, record + 0x00, base);
    reloc_plain_word(rdram, ctx, record + 0x04, base);
}

void reloc_pairs_at_10(uint8_t* rdram, CpuContext* ctx) { reloc_pair_table(rdram, ctx, 0x10); }
void reloc_pairs_at_18(uint8_t* rdram, CpuContext* ctx) { reloc_pair_table(rdram, ctx, 0x18); }
void reloc_pairs_at_14(uint8_t* rdram, CpuContext* ctx) { reloc_pair_table(rdram, ctx, 0x14); }

// The entries of these two tables need nothing of their own, so only the array word moves.
void reloc_entries44(uint8_t* rdram, CpuContext* ctx) {
    reloc_nonnull_word(rdram, ctx, arg_word(rdram, ctx, 0) + 0x04, arg_word(rdram, ctx, 1));
}
void reloc_entries56(uint8_t* rdram, CpuContext* ctx) {
    reloc_nonnull_word(rdram, ctx, arg_word(rdram, ctx, 0) + 0x00, arg_word(rdram, ctx, 1));
}

void reloc_linked_record(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    reloc_plain_word(rdram, ctx, record + 0x18, base);
    reloc_plain_word(rdram, ctx, record + 0x20, base);
    // Read only after the word at +0x18 was relocated; the same holds for +0x20 below. The two
    // element counts are single bytes, so neither array can exceed 255 elements.
    const uint32_t slots = load_u32(rdram, record + 0x18);
    for (uint32_t i = 0; i < load_u8(rdram, record + 0x1E); i++) {
        call_game(rdram, ctx, reloc_block_ptr, slots + kBlockSlotBytes * i, base);
    }
    const uint32_t biased = load_u32(rdram, record + 0x20);
    for (uint32_t i = 0; i < load_u8(rdram, record + 0x1F); i++) {
        // bias_record_id receives the base like the others but ignores it: it changes a number,
        // not a pointer.
        call_game(rdram, ctx, bias_record_id, biased + kBiasedRecordBytes * i, base);
    }
    call_game(rdram, ctx, reloc_block_ptr, record + 0x08, base);
}

void reloc_ptr_at_c_nonnull(uint8_t* rdram, CpuContext* ctx) {
    reloc_nonnull_word(rdram, ctx, arg_word(rdram, ctx, 0) + 0x0C, arg_word(rdram, ctx, 1));
}

void reloc_four_ptrs(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    for (uint32_t field : {0x00u, 0x08u, 0x10u, 0x18u}) reloc_plain_word(rdram, ctx, record + field, base);
}

void bias_record_id(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    // The sum is cut to one byte, so it wraps modulo 256. A second call on the same record would
    // add the bias again.
    recomp::store_u8(rdram, record, static_cast<uint8_t>(load_u8(rdram, record) + kRecordIdBias));
}

}  // namespace zrv::game
