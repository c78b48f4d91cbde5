// Both read the whole vector before the first write, so the destination may be the vector itself.
#include "game/race/body_axes.h"

#include "game/call_args.h"
#include "game/kernel/math_types.h"

namespace zrv::game {

namespace {

// Three sums of v's components times M[row(i, k)], each formed (t0 + t1) + t2.
template <class Index>
void weighted_sums(uint8_t* rdram, CpuContext* ctx, Index element) {
    const uint32_t dst = arg_word(rdram, ctx, 0), m = arg_word(rdram, ctx, 2);
    const Vec3 v = load_vec3(rdram, arg_word(rdram, ctx, 1));
    float out[3];
    for (unsigned i = 0; i < 3; i++) {
        out[i] = (v.x * load_mtx(rdram, m, element(i, 0)) + v.y * load_mtx(rdram, m, element(i, 1))) +
                 v.z * load_mtx(rdram, m, element(i, 2));
    }
    store_vec3(rdram, dst, {out[0], out[1], out[2]});
}

}  // namespace

void vec3_rotate_by_mtx(uint8_t* rdram, CpuContext* ctx) {
    weighted_sums(rdram, ctx, [](unsigned column, unsigned row) { return 4 * row + column; });
}

void vec3_unrotate_by_mtx(uint8_t* rdram, CpuContext* ctx) {
    weighted_sums(rdram, ctx, [](unsigned row, unsigned column) { return 4 * row + column; });
}

}  // namespace zrv::game
