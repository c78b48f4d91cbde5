// Cars of one view are spliced into the ordering table only once all are drawn: two cars that overlap
// on screen at nearly the same depth could otherwise land in buckets that draw the nearer one first.
// Each car is grouped behind the cars it must follow, and groups go into the table in order.
#include "game/render/deferred_cars.h"

#include <cstdlib>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/module_lists.h"
#include "game/render/car_draw_words.h"
#include "game/render/display_list_words.h"

namespace zrv::game {

namespace cdw = car_draw;
namespace dc = deferred_cars;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_s32;
using recomp::store_u32;

namespace {

constexpr int32_t kFarBucketGap = 19;  // cars this many buckets apart are never compared
constexpr int32_t kGroundBuckets = 6;  // a ground model lies this many buckets farther than its body

// Entries are 4-byte addresses of car records, so every read of car i goes through this list.
uint32_t deferred_at(const uint8_t* rdram, int32_t i) { return load_u32(rdram, dc::kCars + 4 * static_cast<uint32_t>(i)); }
// A lower bucket number means farther away and drawn earlier, which is why the ground model's
// bucket is found by subtraction.
int32_t bucket_of(const uint8_t* rdram, uint32_t car) { return load_s32(rdram, car + cdw::kBucket); }

// Marks in the nearer car's mask that it must follow the farther one.
void order_pair(uint8_t* rdram, CpuContext* ctx, uint32_t masks[], int32_t i, int32_t j) {
    const uint32_t a = deferred_at(rdram, i), b = deferred_at(rdram, j);
    // A gap of 18 is still compared; at 19 no bit is set and the buckets alone order the pair.
    if (std::abs(bucket_of(rdram, b) - bucket_of(rdram, a)) >= kFarBucketGap) return;
    const int32_t a_left = load_s32(rdram, a + cdw::kLeftX), a_right = load_s32(rdram, a + cdw::kRightX);
    const int32_t b_left = load_s32(rdram, b + cdw::kLeftX), b_right = load_s32(rdram, b + cdw::kRightX);
    // Cars with no shared screen column need no order. Edges that just touch count as overlap.
    if (b_right < a_left || a_right < b_left) return;
    // The car whose right end is farther left is tested. Since the spans overlap, that end falls
    // within the other car's span, so the depth comparison never extrapolates. Equal right ends
    // test b.
    const bool a_tested = a_right < b_right;
    const uint32_t tested = a_tested ? a : b, other = a_tested ? b : a;
    call_game(rdram, ctx, point_in_front_of_segment, tested + cdw::kRightX, other + cdw::kLeftX);
    const bool tested_nearer = result_u32(ctx) == 1;
    const int32_t tested_index = a_tested ? i : j, other_index = a_tested ? j : i;
    const int32_t nearer = tested_nearer ? tested_index : other_index;
    const int32_t farther = tested_nearer ? other_index : tested_index;
    // Each pair is visited once and sets one bit at most, so two cars can never wait on each other
    // directly; a cycle takes at least three.
    masks[nearer] |= 1u << farther;
}

void splice_chain(uint8_t* rdram, uint32_t car, uint32_t head_word, uint32_t tail_word, int32_t bucket) {
    // A tail that still points at the car's own head word marks an empty chain.
    if (load_u32(rdram, car + tail_word) == car + head_word) return;
    const uint32_t tail_cell = load_u32(rdram, display_list_words::kOtableBuckets) + 4 * static_cast<uint32_t>(bucket);
    // The bucket's old last block must be linked to the chain before the tail cell is overwritten,
    // as that cell is the only way used here to find the block.
    store_u32(rdram, load_u32(rdram, tail_cell), load_u32(rdram, car + head_word));
    store_u32(rdram, tail_cell, load_u32(rdram, car + tail_word));
}

}  // namespace

// Flushing leaves the count alone, so this must run before the next view's first car is added or
// the earlier cars would be spliced again.
void deferred_cars_reset(uint8_t* rdram, CpuContext*) { store_s32(rdram, dc::kCount, 0); }

void deferred_car_add(uint8_t* rdram, CpuContext* ctx) {
    const int32_t n = load_s32(rdram, dc::kCount);
    store_u32(rdram, dc::kCars + 4 * static_cast<uint32_t>(n), arg_word(rdram, ctx, 0));
    store_s32(rdram, dc::kCount, n + 1);
}

void point_in_front_of_segment(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t point = arg_word(rdram, ctx, 0), segment = arg_word(rdram, ctx, 1);
    const int32_t x = load_s32(rdram, point), depth = load_s32(rdram, point + 4);
    const int32_t x0 = load_s32(rdram, segment), d0 = load_s32(rdram, segment + 4);
    const int32_t x1 = load_s32(rdram, segment + 8), d1 = load_s32(rdram, segment + 12);
    // A segment of no width would divide by zero; answering 0 makes the caller treat the tested
    // car as the farther one.
    if (x1 == x0) {
        return_s32(ctx, 0);
        return;
    }
    // The product is taken unsigned so that overflow wraps. For a segment from (10, 100) to (30,
    // 200) and a point at x 20, depth 140, it is 10 * 100 = 1000; 1000 / 20 gives a line depth of
    // 150, so the point is in front.
    const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(x - x0) * static_cast<uint32_t>(d1 - d0));
    const int32_t line = d0 + div_s32(product, x1 - x0);
    return_s32(ctx, depth < line ? 1 : 0);
}

// The list holds one entry per car record, eight at most; the host-side arrays hold no more.
void flush_deferred_cars(uint8_t* rdram, CpuContext* ctx) {
    const int32_t count = load_s32(rdram, dc::kCount);
    const int32_t n = count < static_cast<int32_t>(dc::kSlots) ? count : static_cast<int32_t>(dc::kSlots);
    uint32_t masks[dc::kSlots] = {};
    for (int32_t i = 0; i < n; i++) {
        for (int32_t j = i + 1; j < n; j++) order_pair(rdram, ctx, masks, i, j);
    }
    for (int32_t i = 0; i < n; i++) store_u32(rdram, dc::kBehindMasks + 4 * static_cast<uint32_t>(i), masks[i]);

    int32_t group_of[dc::kSlots];
    int32_t groups = 0;
    // A group keeps the bucket of its first car; cars that join later are drawn there whatever
    // their own bucket.
    auto open_group = [&](int32_t i) {
        const uint32_t g = static_cast<uint32_t>(groups);
        store_u32(rdram, dc::member(g, 0), deferred_at(rdram, i));
        store_s32(rdram, dc::kGroupSizes + 4 * g, 1);
        store_s32(rdram, dc::kGroupBuckets + 4 * g, bucket_of(rdram, deferred_at(rdram, i)));
        group_of[i] = groups++;
    };
    int32_t left = 0;
    for (int32_t i = 0; i < n; i++) {
        group_of[i] = -1;
        if (masks[i] == 0) {
            open_group(i);
        } else {
            left++;
        }
    }
    while (left > 0) {
        int32_t placed = 0;
        for (int32_t i = 0; i < n; i++) {
            if (group_of[i] != -1) continue;
            bool ready = true;
            // All cars that this one follows must already have a group, because their group
            // numbers index the bucket table below. Cars placed earlier in the same pass count.
            for (int32_t k = 0; k < n && ready; k++) ready = (masks[i] >> k & 1) == 0 || group_of[k] != -1;
            if (!ready) continue;
            // Starting from the car's own bucket means only groups at that bucket or nearer can
            // claim it. A car at 40 that follows groups at 38 and 43 joins the one at 43; if it
            // followed only the one at 38, it would open its own at 40, which is drawn later
            // anyway.
            int32_t best = bucket_of(rdram, deferred_at(rdram, i)), chosen = -1;
            for (int32_t k = 0; k < n; k++) {
                if ((masks[i] >> k & 1) == 0) continue;
                const int32_t bucket = load_s32(rdram, dc::kGroupBuckets + 4 * static_cast<uint32_t>(group_of[k]));
                if (bucket >= best) {
                    best = bucket;
                    chosen = group_of[k];
                }
            }
            if (chosen == -1) {
                open_group(i);
            } else {
                const uint32_t g = static_cast<uint32_t>(chosen);
                const int32_t size = load_s32(rdram, dc::kGroupSizes + 4 * g);
                // Appending at the end keeps the car behind any member it must follow.
                store_u32(rdram, dc::member(g, static_cast<uint32_t>(size)), deferred_at(rdram, i));
                store_s32(rdram, dc::kGroupSizes + 4 * g, size + 1);
                group_of[i] = chosen;
            }
            placed++;
            left--;
        }
        // A cycle of cars that must each follow another: every one keeps its own place.
        if (placed == 0) {
            // With masks 2, 4 and 1, cars 0, 1 and 2 wait on one another and no pass can place
            // them. Cars that wait on such a cycle end up here too.
            for (int32_t i = 0; i < n; i++) {
                if (group_of[i] == -1) open_group(i);
            }
            left = 0;
        }
    }

    for (uint32_t g = 0; g < static_cast<uint32_t>(groups); g++) {
        const int32_t bucket = load_s32(rdram, dc::kGroupBuckets + 4 * g);
        // Clamped to the first bucket: a body at 20 puts its ground at 14, one at 4 puts it at 0.
        const int32_t ground = bucket - kGroundBuckets < 0 ? 0 : bucket - kGroundBuckets;
        for (uint32_t k = 0; k < static_cast<uint32_t>(load_s32(rdram, dc::kGroupSizes + 4 * g)); k++) {
            const uint32_t car = load_u32(rdram, dc::member(g, k));
            splice_chain(rdram, car, cdw::kBodyChain, cdw::kBodyChainTail, bucket);
            splice_chain(rdram, car, cdw::kGroundChain, cdw::kGroundChainTail, ground);
        }
    }
}

void flush_deferred_cars_node(uint8_t* rdram, CpuContext* ctx) { flush_deferred_cars(rdram, ctx); }

namespace {
const GameFunction kDeferredCarFunctions[] = {
    {0x80029830, point_in_front_of_segment},
    {0x800298B8, flush_deferred_cars},
    {0x80029E2C, flush_deferred_cars_node},
    {0x80029E50, deferred_cars_reset},
    {0x80029E60, deferred_car_add},
};
}  // namespace

FunctionList deferred_car_functions() { return kDeferredCarFunctions; }

}  // namespace zrv::game
