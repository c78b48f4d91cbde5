// Racing a course backwards on the same data: every direction-dependent structure of the loaded
// track is turned around in place (orders, directions and the references that depend on them);
// positions keep their coordinates.
#include "game/call_args.h"
#include "game/kernel/geometry/path_records.h"
#include "game/race/race_progress.h"
#include "game/race/surface_mesh.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/race/track_state.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_u16;
using recomp::store_u32;

namespace {

// Swaps words in game memory until the loaded track runs the other way. Control passes from
// track_toggle_reverse through track_reverse to track_reverse_parts, which hands each structure to
// its own routine. Linked structures go through reverse_ring, point arrays through reverse_points,
// and references to a segment of a section through track_ref_reverse. Running the whole again
// swaps the same pairs back, and kReversed records which way the data now stands. The lowest step,
// exchange_bytes, moves whole 32-bit words, so its byte counts have to be multiples of 4.
void exchange_bytes(uint8_t* rdram, uint32_t a, uint32_t b, uint32_t n) {
    for (uint32_t k = 0; k < n; k += 4) {
        const uint32_t w = load_u32(rdram, a + k);
        store_u32(rdram, a + k, load_u32(rdram, b + k));
        store_u32(rdram, b + k, w);
    }
}
// Moves one halfword per side, for values that exchange_bytes cannot swap alone because it carries
// at least four bytes.
void exchange_u16(uint8_t* rdram, uint32_t a, uint32_t b) {
    const uint16_t h = load_u16(rdram, a);
    store_u16(rdram, a, load_u16(rdram, b));
    store_u16(rdram, b, h);
}

// The in-place reversal of n + 1 points: positions pair i with n - i, and `exchange_segment` swaps the
// per-segment values of i and n - 1 - i.
template <class ExchangeSegment>
void reverse_points(uint8_t* rdram, uint32_t points, int32_t n, uint32_t stride, uint32_t position_bytes,
                    ExchangeSegment exchange_segment) {
    // With n = 4 the loop runs twice: positions 0 and 4, then 1 and 3, trade places and point 2
    // stays, while segments pair as 0 with 3 and 1 with 2. With n = 3 the second round pairs
    // segment 1 with itself, which changes nothing. For n = 0 the loop does not run.
    int32_t j = n;
    for (int32_t i = 0; i < (n + 1) / 2; i++) {
        const uint32_t pi = points + stride * static_cast<uint32_t>(i);
        exchange_bytes(rdram, pi, points + stride * static_cast<uint32_t>(j), position_bytes);
        // There is one segment fewer than there are points, so the partner index drops by one
        // between the two swaps; the same value then serves as the position partner of the next
        // round.
        j = j - 1;
        exchange_segment(pi, points + stride * static_cast<uint32_t>(j));
    }
}

// Walks a ring along the links as they were, calls `fn`(item) and exchanges the item's next and
// previous; the head becomes the old head's previous item. A ring without a head is left alone.
template <class Fn>
void reverse_ring(uint8_t* rdram, uint32_t head_word, Fn fn) {
    const uint32_t head = load_u32(rdram, head_word);
    if (head == 0) return;
    uint32_t item = head;
    do {
        // The old next link has to be read before the exchange, because afterwards this word holds
        // the previous item and the walk would turn back. The ring must be closed, since only
        // meeting the head again ends the loop.
        const uint32_t next = load_u32(rdram, item + 0x00);
        fn(item);
        exchange_bytes(rdram, item + 0x00, item + 0x04, 4);
        item = next;
    } while (item != head);
    // The head's links are already exchanged, so its next word now names the old last item. A ring
    // A, B, C with head A becomes C, B, A with head C.
    store_u32(rdram, head_word, load_u32(rdram, head + 0x00));
}

// `fn`(item) on every loaded item of a part.
template <class Fn>
void for_each_loaded_item(const uint8_t* rdram, uint32_t part, Fn fn) {
    const uint32_t items = load_u32(rdram, part + track_part::kItems);
    // The count is read again on each round, while the table address is read once, so `fn` must
    // not move the table. Empty slots are passed over.
    for (int32_t i = 0; i < load_s32(rdram, part + track_part::kItemCount); i++) {
        const uint32_t item = load_u32(rdram, items + 4 * static_cast<uint32_t>(i));
        if (item != 0) fn(item);
    }
}

}  // namespace

void track_toggle_reverse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t state = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, track_reverse, load_u32(rdram, state + track_state::kData));
    // The flag flips only after the data has been turned; any non-zero value counts as reversed
    // and goes back to 0.
    store_u32(rdram, state + track_state::kReversed, load_s32(rdram, state + track_state::kReversed) == 0 ? 1 : 0);
}

void track_reverse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t data = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, track_reverse_parts, data);
    // Both grids stay in the buffer and trade slots, so a reader of kStartGrid gets the grid for
    // the current direction without testing the flag.
    exchange_bytes(rdram, data + track_data::kStartGrid, data + track_data::kStartGridB, track_data::kStartGridBytes);
}

// References are turned by segment count alone, and reversing a section's points leaves that count
// as it is. The surface references can therefore be handled before the section chain and the shot
// references after it.
void track_reverse_parts(uint8_t* rdram, CpuContext* ctx) {
    namespace td = track_data;
    const uint32_t data = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, surface_mesh_reverse, data + td::kSurfaceParts);
    call_game(rdram, ctx, section_chain_reverse, data + td::kSectionParts);
    for (uint32_t k = 0; k < td::kRacingLines; k++) {
        call_game(rdram, ctx, racing_line_reverse, data + td::kRacingLineParts + td::kRacingLinePartBytes * k);
    }
    call_game(rdram, ctx, paths_reverse, data + td::kPathParts);
    call_game(rdram, ctx, marker_list_reverse, data + td::kMarkerList);
    call_game(rdram, ctx, shot_list_reverse, data + td::kShotList);
    // Each racing line keeps its side of the road.
    exchange_bytes(rdram, data + td::kRacingLineParts, data + td::kRacingLineParts + td::kRacingLinePartBytes,
                   track_part::kRacingLineBytes);
}

void surface_mesh_reverse(uint8_t* rdram, CpuContext* ctx) {
    for_each_loaded_item(rdram, arg_word(rdram, ctx, 0),
                         [&](uint32_t section) { call_game(rdram, ctx, surface_section_reverse_refs, section); });
}

void surface_section_reverse_refs(uint8_t* rdram, CpuContext* ctx) {
    namespace ss = surface_section;
    const uint32_t section = arg_word(rdram, ctx, 0);
    const uint32_t vertices = load_u32(rdram, section + ss::kVertices);
    for (int32_t v = 0; v < load_s32(rdram, section + ss::kVertexCount); v++) {
        // The address passed is that of the reference inside the vertex, not of the vertex itself;
        // the separate reference table below holds its references at the start of each entry.
        call_game(rdram, ctx, track_ref_reverse, vertices + surface_vertex::kBytes * static_cast<uint32_t>(v) + surface_vertex::kPathNode);
    }
    const uint32_t refs = load_u32(rdram, section + ss::kVertexRefs);
    for (int32_t e = 0; e < load_s32(rdram, section + ss::kVertexRefCount); e++) {
        call_game(rdram, ctx, track_ref_reverse, refs + vertex_ref::kBytes * static_cast<uint32_t>(e));
    }
}

// Mirrors the segment number of one reference and leaves its section number alone. That number
// indexes the section table, whose order the reversal does not touch; only the links between
// sections change. The table comes from the global track_state record, so the track being turned
// has to be the one held there.
void track_ref_reverse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ref = arg_word(rdram, ctx, 0);
    const uint16_t number = load_u16(rdram, ref + section_ref::kSection);
    // This value marks a reference without a section number of its own, so it must not be used as
    // a table index.
    if (number == section_ref::kByLayout) return;
    const uint32_t data = load_u32(rdram, track_state::kAddress + track_state::kData);
    const uint32_t section = load_u32(rdram, load_u32(rdram, data + track_data::kSectionParts + track_part::kItems) + 4u * number);
    // Segments count from 0, so in a section of 10 segments number 2 becomes 10 - 2 - 1 = 7, and a
    // second reversal gives 2 again.
    const int32_t segment = path_node_n(rdram, section) - load_u16(rdram, ref + section_ref::kSegment) - 1;
    store_u16(rdram, ref + section_ref::kSegment, static_cast<uint16_t>(segment));
}

void section_chain_reverse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t part = arg_word(rdram, ctx, 0);
    reverse_ring(rdram, part + track_part::kChainHead, [&](uint32_t section) { call_game(rdram, ctx, section_reverse_points, section); });
    // Start distances run from the head, so they are stale once head and order have changed. For
    // sections A, B, C of length 100, 50 and 70 the starts 0, 100, 150 become C at 0, B at 70 and
    // A at 120.
    call_game(rdram, ctx, section_chain_measure, part);
}

void section_reverse_points(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t section = arg_word(rdram, ctx, 0);
    // The 12 bytes are the three position words. View set and wall list belong to the segment that
    // starts at a point, hence the segment pairing instead of the point pairing.
    reverse_points(rdram, section + path_node::points, path_node_n(rdram, section), path_point::size, 12, [&](uint32_t a, uint32_t b) {
        exchange_u16(rdram, a + path_point::view_set, b + path_point::view_set);
        exchange_u16(rdram, a + path_point::wall_list, b + path_point::wall_list);
    });
}

void racing_line_reverse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t part = arg_word(rdram, ctx, 0);
    // A part with no items is left alone even if its head word is not zero.
    if (load_s32(rdram, part + track_part::kItemCount) == 0 || load_u32(rdram, part + track_part::kChainHead) == 0) return;
    reverse_ring(rdram, part + track_part::kChainHead, [&](uint32_t node) { call_game(rdram, ctx, racing_line_node_reverse, node); });
}

void racing_line_node_reverse(uint8_t* rdram, CpuContext* ctx) {
    namespace rl = racing_line_node;
    const uint32_t node = arg_word(rdram, ctx, 0);
    reverse_points(rdram, node + rl::kPoints, load_s32(rdram, node + rl::kSegments), rl::kPointBytes, 8, [](uint32_t, uint32_t) {});
    // The node holds two words for this value and trades them, so the one for the other direction
    // is kept for the next reversal.
    exchange_bytes(rdram, node + rl::kSpeed, node + rl::kOther, 4);
}

void paths_reverse(uint8_t* rdram, CpuContext* ctx) {
    for_each_loaded_item(rdram, arg_word(rdram, ctx, 0), [&](uint32_t path) { call_game(rdram, ctx, path_reverse, path); });
}

// Only a path that follows the driving direction turns with the track.
void path_reverse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t path = arg_word(rdram, ctx, 0);
    // The list address is read only when the flag says that there is one.
    if (load_u32(rdram, path + path_record::flags) & path_record::has_list) {
        call_game(rdram, ctx, point_list_reverse, load_u32(rdram, path + path_record::list));
    }
}

// Unlike the sections, these lists are not measured again afterwards, so each segment's stored
// length has to travel with its segment.
void point_list_reverse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t list = arg_word(rdram, ctx, 0);
    reverse_points(rdram, list + point_list::points, load_s32(rdram, list + point_list::n), point_list::point_size, 12,
                   [&](uint32_t a, uint32_t b) { exchange_bytes(rdram, a + point_list::point_length, b + point_list::point_length, 4); });
}

// The head stays; each marker's links and its two line points are exchanged.
void marker_list_reverse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t head = load_u32(rdram, arg_word(rdram, ctx, 0));
    if (head == 0) return;
    uint32_t marker = head;
    do {
        // Read before the links trade places, for the same reason as in reverse_ring. As the head
        // word is not rewritten, M0, M1, M2 becomes M0, M2, M1.
        const uint32_t next = load_u32(rdram, marker + track_marker::kNext);
        exchange_bytes(rdram, marker + track_marker::kNext, marker + track_marker::kPrev, 4);
        exchange_bytes(rdram, marker + track_marker::kP0, marker + track_marker::kP1, 12);
        marker = next;
    } while (marker != head);
}

void shot_list_reverse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t list = arg_word(rdram, ctx, 0);
    const uint32_t shots = load_u32(rdram, list + 0x00);
    const int32_t count = load_s32(rdram, list + 0x04);
    const auto shot = [&](int32_t i) { return shots + track_shot::kBytes * static_cast<uint32_t>(i); };
    // Whole records trade places, and with an odd count the middle one stays where it is.
    for (int32_t i = 0; i < count / 2; i++) exchange_bytes(rdram, shot(i), shot(count - 1 - i), track_shot::kBytes);
    // The layout number selects both a bit of the exclusion mask and one of the shot's four-byte
    // references, so a layout must be loaded. Layout 2 tests mask bit value 4 and uses the
    // reference 8 bytes into kRefs.
    const uint32_t layout = static_cast<uint32_t>(load_s32(rdram, track_state::kAddress + track_state::kLayout));
    for (int32_t i = 0; i < count; i++) {
        // A shot excluded from the current layout keeps its reference unchanged, as do the
        // references that a shot holds for other layouts.
        if ((load_u16(rdram, shot(i) + track_shot::kExcludedLayouts) & (1u << layout)) == 0) {
            call_game(rdram, ctx, track_ref_reverse, shot(i) + track_shot::kRefs + 4 * layout);
        }
    }
}

}  // namespace zrv::game
