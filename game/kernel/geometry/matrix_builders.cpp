// Matrices built from angles, scales, offsets and look-at vectors.
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/geometry_data.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/kernel/table_trig.h"

namespace zrv::game {

namespace {

void store_row(uint8_t* rdram, uint32_t m, unsigned row, float c0, float c1, float c2, float c3) {
    store_mtx(rdram, m, 4 * row, c0);
    store_mtx(rdram, m, 4 * row + 1, c1);
    store_mtx(rdram, m, 4 * row + 2, c2);
    store_mtx(rdram, m, 4 * row + 3, c3);
}

}  // namespace

// Rotation about x by ax, then y by ay, then z by az (fixed axes), from the table sine and cosine.
void mtx_from_euler(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const float ax = arg_float(rdram, ctx, 1), ay = arg_float(rdram, ctx, 2), az = arg_float(rdram, ctx, 3);
    const float cx = call_game_f12(rdram, ctx, cos_from_table, ax), sx = call_game_f12(rdram, ctx, sin_from_table, ax);
    const float cy = call_game_f12(rdram, ctx, cos_from_table, ay), sy = call_game_f12(rdram, ctx, sin_from_table, ay);
    const float cz = call_game_f12(rdram, ctx, cos_from_table, az), sz = call_game_f12(rdram, ctx, sin_from_table, az);
    store_row(rdram, m, 0, cz * cy, sz * cy, -sy, 0.0f);
    store_row(rdram, m, 1, sy * (sx * cz) - cx * sz, cz * cx + sy * (sx * sz), sx * cy, 0.0f);
    store_row(rdram, m, 2, sx * sz + (cz * cx) * sy, sy * (cx * sz) - sx * cz, cx * cy, 0.0f);
    store_row(rdram, m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}

// v -> ((s*v + offset) x rotation) + position. Arguments: matrix, scale, offset, angles, position.
void mtx_from_scale_rot_trans(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const float s = arg_float(rdram, ctx, 1);
    const Vec3 offset = load_vec3(rdram, arg_word(rdram, ctx, 2));
    const Vec3 angles = load_vec3(rdram, arg_word(rdram, ctx, 3));
    const Vec3 position = load_vec3(rdram, arg_word(rdram, ctx, 4));
    store_row(rdram, m, 0, s, 0.0f, 0.0f, 0.0f);
    store_row(rdram, m, 1, 0.0f, s, 0.0f, 0.0f);
    store_row(rdram, m, 2, 0.0f, 0.0f, s, 0.0f);
    store_row(rdram, m, 3, offset.x, offset.y, offset.z, 1.0f);
    // A NaN angle counts as a rotation.
    if (angles.x != 0.0f || angles.y != 0.0f || angles.z != 0.0f) {
        GameStackFrame frame(ctx, 0x50);
        const uint32_t rotation = frame.at(0x10);
        call_game(rdram, ctx, mtx_from_euler, rotation, angles.x, angles.y, angles.z);
        store_vec3(rdram, rotation + 48, position);
        call_game(rdram, ctx, mtx_mul_in_place, m, rotation);
        return;
    }
    store_mtx(rdram, m, 12, position.x + load_mtx(rdram, m, 12));
    store_mtx(rdram, m, 13, position.y + load_mtx(rdram, m, 13));
    store_mtx(rdram, m, 14, position.z + load_mtx(rdram, m, 14));
}

// As mtx_from_scale_rot_trans with scale, offset, angles and position all multiplied by the
// sixth argument; the angles are scaled too.
void mtx_from_scale_rot_trans_scaled(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const float s = arg_float(rdram, ctx, 1);
    const uint32_t offset = arg_word(rdram, ctx, 2), angles = arg_word(rdram, ctx, 3);
    const uint32_t position = arg_word(rdram, ctx, 4);
    const float factor = arg_float(rdram, ctx, 5);
    GameStackFrame frame(ctx, 0x50);
    if (factor == 1.0f) {
        call_game(rdram, ctx, mtx_from_scale_rot_trans, m, s, offset, angles, position);
        return;
    }
    const uint32_t offset2 = frame.at(0x20), angles2 = frame.at(0x2C), position2 = frame.at(0x38);
    call_game(rdram, ctx, vec3_scale, offset2, offset, factor);
    call_game(rdram, ctx, vec3_scale, angles2, angles, factor);
    call_game(rdram, ctx, vec3_scale, position2, position, factor);
    call_game(rdram, ctx, mtx_from_scale_rot_trans, m, s * factor, offset2, angles2, position2);
}

// Look-at orientation: row 2 = up (as given, not normalised), row 0 toward the target projected
// perpendicular to up, row 1 = up x forward; row 3 = position.
void mtx_orient_towards(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0), up = arg_word(rdram, ctx, 1);
    const uint32_t target = arg_word(rdram, ctx, 2), position = arg_word(rdram, ctx, 3);
    const uint32_t row0 = m, row1 = m + 16, row2 = m + 32;
    store_mtx(rdram, m, 3, 0.0f);
    store_mtx(rdram, m, 7, 0.0f);
    store_vec3(rdram, row2, load_vec3(rdram, up));
    store_mtx(rdram, m, 11, 0.0f);
    store_vec3(rdram, m + 48, load_vec3(rdram, position));
    store_mtx(rdram, m, 15, 1.0f);
    call_game(rdram, ctx, vec3_direction, row0, position, target);
    call_game(rdram, ctx, vec3_cross, row1, row2, row0);
    call_game(rdram, ctx, vec3_length, row1);
    float length = result_float(ctx);
    if (length == 0.0f) {
        // Forward parallel to up: fall back to the first world axis that the signed up vector
        // does not lean into.
        store_vec3(rdram, row0, {0.0f, 0.0f, 0.0f});
        if (load_mtx(rdram, m, 8) < 0.5f) {
            store_mtx(rdram, m, 0, 1.0f);
        } else if (load_mtx(rdram, m, 9) < 0.5f) {
            store_mtx(rdram, m, 1, 1.0f);
        } else {
            store_mtx(rdram, m, 2, 1.0f);
        }
        call_game(rdram, ctx, vec3_cross, row1, row2, row0);
        call_game(rdram, ctx, vec3_length, row1);
        length = result_float(ctx);
    }
    if (length != 0.0f) call_game(rdram, ctx, vec3_div_in_place, row1, length);
    call_game(rdram, ctx, vec3_cross, row0, row1, row2);
}

// Orientation along a direction: the look-at from the game's origin constant toward it. Callers
// set the translation row themselves where they need one.
void mtx_orient_along(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0), up = arg_word(rdram, ctx, 1), direction = arg_word(rdram, ctx, 2);
    call_game(rdram, ctx, mtx_orient_towards, m, up, direction, geometry_data::orient_origin_constant);
}

}  // namespace zrv::game
