// Object entries as the track loader leaves them, every pointer relative to the loaded block, and
// their keyframe tracks, evaluated each frame into the records the object tree reads.
#include "game/call_args.h"
#include "game/kernel/keyframe_tracks.h"
#include "game/kernel/vec3.h"
#include "game/module_lists.h"
#include "game/race/relocation.h"
#include "game/render/track_drawing.h"

namespace zrv::game {

namespace at = anim_track;
namespace oe = object_entry;
namespace on = object_node;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;

namespace {
// Takes the address of the pointer field, not the pointer itself; callers load the field again
// afterwards to follow it.
void relocate_word(uint8_t* rdram, CpuContext* ctx, uint32_t word, uint32_t base) {
    call_game(rdram, ctx, reloc_ptr_nonnull, word, base);
}
}  // namespace

// Each pointer field is relocated before anything is read through it. Swapping a relocation with
// the call that follows it would make that call work on an offset instead of an address.
void relocate_object_node(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t entry = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, reloc_block_ptr, entry + oe::kMesh, base);
    // The root and the sound record are optional. The zero test also guards the calls that go
    // through them, which would otherwise be handed address 0.
    if (load_u32(rdram, entry + oe::kRoot) != 0) {
        relocate_word(rdram, ctx, entry + oe::kRoot, base);
        call_game(rdram, ctx, relocate_object_subnode, load_u32(rdram, entry + oe::kRoot), base);
    }
    if (load_u32(rdram, entry + oe::kSound) != 0) {
        relocate_word(rdram, ctx, entry + oe::kSound, base);
        call_game(rdram, ctx, bias_record_id, load_u32(rdram, entry + oe::kSound), base);
    }
    relocate_word(rdram, ctx, entry + oe::kTracks, base);
    // The count is signed, so zero or less relocates no track. The array address is loaded afresh
    // in each pass, after its relocation above.
    for (int32_t i = 0; i < load_s32(rdram, entry + oe::kTrackCount); i++) {
        call_game(rdram, ctx, relocate_anim_track, load_u32(rdram, entry + oe::kTracks) + at::kBytes * static_cast<uint32_t>(i), base);
    }
}

// Nodes and their parts hold no pointers of their own beyond the two arrays.
void relocate_object_subnode(uint8_t* rdram, CpuContext* ctx) {
    // Recurses depth first through the children, so stack use grows with the depth of the tree.
    // The nodes must form a real tree: one reached from two parents would have its arrays
    // relocated twice, and a cycle would never end.
    const uint32_t node = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, noop_two_args, node, base);
    relocate_word(rdram, ctx, node + on::kChildren, base);
    for (int32_t i = 0; i < load_s32(rdram, node + on::kChildCount); i++) {
        // Children take two levels of relocation, the array and then each pointer in it. The parts
        // further down are records stored inline, so only their array address is relocated.
        const uint32_t slot = load_u32(rdram, node + on::kChildren) + 4 * static_cast<uint32_t>(i);
        relocate_word(rdram, ctx, slot, base);
        call_game(rdram, ctx, relocate_object_subnode, load_u32(rdram, slot), base);
    }
    relocate_word(rdram, ctx, node + on::kParts, base);
    for (int32_t i = 0; i < load_s32(rdram, node + on::kPartCount); i++) {
        call_game(rdram, ctx, noop_two_args, load_u32(rdram, node + on::kParts) + on::kPartBytes * static_cast<uint32_t>(i), base);
    }
}

// Output and keys must both be relocated before the track is first evaluated, since evaluation
// reads the keys and writes through the output address.
void relocate_anim_track(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t track = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, reloc_table_count, track, base);
    relocate_word(rdram, ctx, track + at::kOutput, base);
    relocate_word(rdram, ctx, track + at::kKeys, base);
    for (int32_t i = 0; i < load_s32(rdram, track + at::kKeyCount); i++) {
        call_game(rdram, ctx, noop_two_args, load_u32(rdram, track + at::kKeys) + at::kKeyBytes * static_cast<uint32_t>(i), base);
    }
}

// Every track of the entry advances by the same dt; the tracks do not depend on each other's order
// unless they share an output record.
void animate_object_tracks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t entry = arg_word(rdram, ctx, 0);
    const float dt = arg_float(rdram, ctx, 1);
    for (int32_t i = 0; i < load_s32(rdram, entry + oe::kTrackCount); i++) {
        call_game(rdram, ctx, object_track_evaluate, load_u32(rdram, entry + oe::kTracks) + at::kBytes * static_cast<uint32_t>(i), dt);
    }
}

// An interval that did not move leaves the output as it was, whatever wrote it since.
void object_track_evaluate(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t track = arg_word(rdram, ctx, 0);
    const float dt = arg_float(rdram, ctx, 1);
    // Fraction and index are saved before the advance, because the comparison below needs the
    // values from before it.
    const float old_fraction = load_f32(rdram, track + at::kFraction);
    const int32_t old_index = load_s32(rdram, track + at::kKeyIndex);
    call_game(rdram, ctx, anim_track_advance, track, dt);
    const float f = load_f32(rdram, track + at::kFraction);
    const int32_t k = load_s32(rdram, track + at::kKeyIndex);
    // Exact float comparison is intended, as both values come from the same stored field. The
    // index is compared too, since a step can land on the same fraction in another interval.
    if (f == old_fraction && k == old_index) return;
    const uint32_t a = load_u32(rdram, track + at::kKeys) + at::kKeyBytes * static_cast<uint32_t>(k);
    // At fraction 0 the key is blended with itself, so a track resting on its last key does not
    // read past the array.
    const uint32_t b = f != 0.0f ? a + at::kKeyBytes : a;
    const uint32_t out = load_u32(rdram, track + at::kOutput);
    const float p = load_f32(rdram, a + at::kValue);
    // With key values 2 and 6 and fraction 0.25 this stores 2 + 4 * 0.25 = 3.
    store_f32(rdram, out + at::kValue, p + (load_f32(rdram, b + at::kValue) - p) * f);
    // The key and the output record share these offsets, 12 bytes per vector. The later key is
    // passed before the earlier one, so the argument order matters.
    for (uint32_t field : {0x18u, 0x0Cu, 0x00u}) call_game(rdram, ctx, vec3_lerp, out + field, b + field, a + field, f);
}

// Passes the context on unchanged, so the caller's arguments reach the clear as they are.
void anim_track_reset(uint8_t* rdram, CpuContext* ctx) { anim_track_clear(rdram, ctx); }

// Touches neither memory nor context, so a result already in the context survives the call.
void noop_two_args(uint8_t*, CpuContext*) {}

namespace {
// One function may stand at several addresses: the reset is listed twice and the empty function
// six times, so a change to either affects all of its entries.
const GameFunction kObjectNodeFunctions[] = {
    {0x800259D4, anim_track_reset},
    {0x800259F4, noop_two_args},
    {0x80025A04, noop_two_args},
    {0x80025A14, relocate_anim_track},
    {0x80025AB0, relocate_object_subnode},
    {0x80025854, object_track_evaluate},
    {0x80025968, animate_object_tracks},
    {0x80025B9C, relocate_object_node},
    {0x8002BF10, anim_track_reset},
    {0x80031CB8, noop_two_args},
    {0x80031D68, noop_two_args},
    {0x8003291C, noop_two_args},
    {0x800405A4, noop_two_args},
};
}  // namespace

FunctionList object_node_functions() { return kObjectNodeFunctions; }

}  // namespace zrv::game
