/*
 * Builds 4x4 matrices in game memory and applies or converts them. Points are row vectors, so
 * translation sits in elements 12 to 14 and the left factor of a product acts first. Each float
 * builder computes in host floats and stores its result last; its fixed-point form runs it into a
 * stack temporary and converts that. In the fixed layout the integer halves of all sixteen
 * elements fill the first 32 bytes and the fractions the last 32.
 */
#include "game/sdk/sdk_matrix.h"

#include "game/console_arith.h"
#include "game/kernel/math_types.h"
#include "game/module_lists.h"
#include "game/sdk/sdk_trig.h"

namespace zrv::game {

namespace {

// Game data read by the builders.
constexpr uint32_t kRotateAngleFactor = 0x800A1980;      // f32 K
constexpr uint32_t kRotateAngleFactorCopy = 0x800E2250;  // f32, rewritten with K by every rotation
constexpr uint32_t kFieldOfViewFactor = 0x800A1990;      // f64 F

// ReflectAxes record filled by the viewing-matrix builder.
namespace reflect_axes {
constexpr uint32_t kZeroWords = 0;   // bytes 0..7
constexpr uint32_t kRight = 8;       // bytes 8..10: right axis as signed bytes
constexpr uint32_t kMarks = 16;      // bytes 16..23: 00 80 00 00 twice
constexpr uint32_t kUp = 24;         // bytes 24..26: up axis as signed bytes
}  // namespace reflect_axes

using Mtx = float[16];

void store_matrix(uint8_t* rdram, uint32_t m, const Mtx& v) {
    for (unsigned k = 0; k < 16; k++) store_mtx(rdram, m, k, v[k]);
}

void identity(Mtx& m) {
    // Indices 0, 5, 10 and 15 are the diagonal, the multiples of 5.
    for (unsigned k = 0; k < 16; k++) m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
}

float call_sqrt(uint8_t* rdram, CpuContext* ctx, float x) {
    set_arg_f12(ctx, x);
    sqrt_f(rdram, ctx);
    return result_float(ctx);
}
float call_sin(uint8_t* rdram, CpuContext* ctx, float x) {
    set_arg_f12(ctx, x);
    sin_f(rdram, ctx);
    return result_float(ctx);
}
float call_cos(uint8_t* rdram, CpuContext* ctx, float x) {
    set_arg_f12(ctx, x);
    cos_f(rdram, ctx);
    return result_float(ctx);
}

// A fixed-point builder: the float builder fills a 64-byte temporary in this routine's frame from the
// same further arguments, then the temporary is converted into the destination.
void build_fixed(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* float_builder, unsigned arg_words) {
    // The arguments are copied out before the frame opens, because opening it moves the stack
    // pointer from which stack arguments are found.
    uint32_t args[16];
    for (unsigned n = 0; n < arg_words; n++) args[n] = arg_word(rdram, ctx, n);
    const uint32_t outgoing = outgoing_area_size(arg_words);
    GameStackFrame frame(ctx, outgoing + kMtx44Size);
    const uint32_t temp = frame.at(outgoing);
    set_arg(rdram, ctx, 0, temp);
    for (unsigned n = 1; n < arg_words; n++) set_arg(rdram, ctx, n, args[n]);
    float_builder(rdram, ctx);
    set_arg(rdram, ctx, 0, temp);
    // The caller's destination was held back in args[0] while the float builder wrote to the
    // temporary.
    set_arg(rdram, ctx, 1, args[0]);
    mtx_fixed_from_float(rdram, ctx);
}

// The signed byte of an axis component in ReflectAxes: +1.0 gives 127, -1.0 gives -128.
uint8_t axis_byte(float component) {
    float q = component * 128.0f;
    // Only the top needs a limit: 1.0 scales to 128, one more than a signed byte holds, while -1.0
    // gives exactly -128.
    if (127.0f <= q) q = 127.0f;
    return static_cast<uint8_t>(trunc_to_s32(q));
}

}  // namespace

void mtx_identity_f(uint8_t* rdram, CpuContext* ctx) {
    Mtx m;
    identity(m);
    store_matrix(rdram, arg_word(rdram, ctx, 0), m);
}

// The last argument of build_fixed counts argument words with the destination included, so 1 means
// that nothing else is passed on.
void mtx_identity_fixed(uint8_t* rdram, CpuContext* ctx) { build_fixed(rdram, ctx, mtx_identity_f, 1); }

void mtx_scale_f(uint8_t* rdram, CpuContext* ctx) {
    Mtx m;
    identity(m);
    m[0] = arg_float(rdram, ctx, 1);
    m[5] = arg_float(rdram, ctx, 2);
    m[10] = arg_float(rdram, ctx, 3);
    m[15] = 1.0f;
    store_matrix(rdram, arg_word(rdram, ctx, 0), m);
}

void mtx_scale_fixed(uint8_t* rdram, CpuContext* ctx) { build_fixed(rdram, ctx, mtx_scale_f, 4); }

// Normalises the axis, converts the angle with the game's factor and fills in the rotation from
// the sine and cosine.
void mtx_rotate_axis_f(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const float angle = arg_float(rdram, ctx, 1);
    // The axis is normalised in place in this routine's own argument words: a2 and a3 go to their home
    // slots beside the stack word of z.
    const uint32_t axis = static_cast<uint32_t>(ctx->r29) + 8;
    recomp::store_u32(rdram, axis, arg_word(rdram, ctx, 2));
    recomp::store_u32(rdram, axis + 4, arg_word(rdram, ctx, 3));
    recomp::store_f32(rdram, kRotateAngleFactorCopy, recomp::load_f32(rdram, kRotateAngleFactor));
    float x, y, z, s, c;
    {
        // The frame keeps the argument area of the calls below clear of the axis words. The
        // address in axis was taken beforehand and stays valid.
        GameStackFrame frame(ctx, outgoing_area_size(3));
        set_arg(rdram, ctx, 0, axis);
        set_arg(rdram, ctx, 1, axis + 4);
        set_arg(rdram, ctx, 2, axis + 8);
        normalize_xyz(rdram, ctx);
        x = recomp::load_f32(rdram, axis);
        y = recomp::load_f32(rdram, axis + 4);
        z = recomp::load_f32(rdram, axis + 8);
        // The factor comes from the copy just written, not from the original constant.
        const float theta = angle * recomp::load_f32(rdram, kRotateAngleFactorCopy);
        s = call_sin(rdram, ctx, theta);
        c = call_cos(rdram, ctx, theta);
    }
    // Products shared by mirrored elements, which differ only in the sign of the sine term. With
    // axis (0, 0, 1), s = 1 and c = 0, m[1] is 1 and m[4] is -1, so the point (1, 0, 0) turns to
    // (0, 1, 0).
    const float ab = (x * y) * (1.0f - c);
    const float bc = (y * z) * (1.0f - c);
    const float ca = (z * x) * (1.0f - c);
    Mtx m;
    identity(m);
    m[0] = x * x + c * (1.0f - x * x);
    m[1] = ab + z * s;
    m[2] = ca - y * s;
    m[4] = ab - z * s;
    m[5] = y * y + c * (1.0f - y * y);
    m[6] = bc + x * s;
    m[8] = ca + y * s;
    m[9] = bc - x * s;
    m[10] = z * z + c * (1.0f - z * z);
    store_matrix(rdram, dst, m);
}

void mtx_rotate_axis_fixed(uint8_t* rdram, CpuContext* ctx) { build_fixed(rdram, ctx, mtx_rotate_axis_f, 5); }

// Builds a viewing matrix from the eye e, the target a and an up hint u, and records the right and
// up axes as signed bytes. The eye must differ from the target and u must not be parallel to the
// line between them; otherwise a length is zero and the results are not finite.
void mtx_view_reflect_f(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t axes = arg_word(rdram, ctx, 1);
    const Vec3 e = {arg_float(rdram, ctx, 2), arg_float(rdram, ctx, 3), arg_float(rdram, ctx, 4)};
    const Vec3 a = {arg_float(rdram, ctx, 5), arg_float(rdram, ctx, 6), arg_float(rdram, ctx, 7)};
    const Vec3 u = {arg_float(rdram, ctx, 8), arg_float(rdram, ctx, 9), arg_float(rdram, ctx, 10)};

    Vec3 l = {a.x - e.x, a.y - e.y, a.z - e.z};
    float len = call_sqrt(rdram, ctx, (l.x * l.x + l.y * l.y) + l.z * l.z);
    // The negative factor turns l around to point from the target back to the eye: eye (0, 0, 10)
    // and target (0, 0, 0) give l = (0, 0, 1).
    float f = static_cast<float>(-1.0 / static_cast<double>(len));
    l = {l.x * f, l.y * f, l.z * f};

    // The cross product of u and l; u = (0, 1, 0) and l = (0, 0, 1) give r = (1, 0, 0).
    Vec3 r = {l.z * u.y - l.y * u.z, u.z * l.x - l.z * u.x, l.y * u.x - l.x * u.y};
    len = call_sqrt(rdram, ctx, (r.x * r.x + r.y * r.y) + r.z * r.z);
    f = static_cast<float>(1.0 / static_cast<double>(len));
    r = {r.x * f, r.y * f, r.z * f};

    // The up axis is derived again from l and r, since u need not be perpendicular to the viewing
    // line.
    Vec3 up = {r.z * l.y - r.y * l.z, l.z * r.x - r.z * l.x, r.y * l.x - r.x * l.y};
    len = call_sqrt(rdram, ctx, (up.x * up.x + up.y * up.y) + up.z * up.z);
    f = static_cast<float>(1.0 / static_cast<double>(len));
    up = {up.x * f, up.y * f, up.z * f};

    // Bytes 11 to 15 and those past 26 are not written and keep their contents.
    recomp::store_u32(rdram, axes + reflect_axes::kZeroWords, 0);
    recomp::store_u32(rdram, axes + reflect_axes::kZeroWords + 4, 0);
    recomp::store_u8(rdram, axes + reflect_axes::kRight, axis_byte(r.x));
    recomp::store_u8(rdram, axes + reflect_axes::kRight + 1, axis_byte(r.y));
    recomp::store_u8(rdram, axes + reflect_axes::kRight + 2, axis_byte(r.z));
    recomp::store_u32(rdram, axes + reflect_axes::kMarks, 0x00800000u);
    recomp::store_u32(rdram, axes + reflect_axes::kMarks + 4, 0x00800000u);
    recomp::store_u8(rdram, axes + reflect_axes::kUp, axis_byte(up.x));
    recomp::store_u8(rdram, axes + reflect_axes::kUp + 1, axis_byte(up.y));
    recomp::store_u8(rdram, axes + reflect_axes::kUp + 2, axis_byte(up.z));

    // The axes form the columns, and the last row moves the eye to the origin. With the eye at (0,
    // 0, 10) looking at the origin, element 14 is -10, so the target lands at z = -10, in front of
    // the viewer.
    const Mtx m = {
        r.x, up.x, l.x, 0.0f,
        r.y, up.y, l.y, 0.0f,
        r.z, up.z, l.z, 0.0f,
        -((e.x * r.x + e.y * r.y) + e.z * r.z),
        -((e.x * up.x + e.y * up.y) + e.z * up.z),
        -((e.x * l.x + e.y * l.y) + e.z * l.z),
        1.0f,
    };
    store_matrix(rdram, dst, m);
}

// The axes address passes through unchanged, so the record goes straight to the caller's memory;
// only the matrix takes the detour through the temporary.
void mtx_view_reflect_fixed(uint8_t* rdram, CpuContext* ctx) { build_fixed(rdram, ctx, mtx_view_reflect_f, 11); }

// Builds a projection for a viewer looking along negative z and, if the norm address is not 0,
// stores a 16-bit scale for w.
void mtx_perspective_f(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t norm = arg_word(rdram, ctx, 1);
    const float fovy = arg_float(rdram, ctx, 2);
    const float aspect = arg_float(rdram, ctx, 3);
    const float near_z = arg_float(rdram, ctx, 4);
    const float far_z = arg_float(rdram, ctx, 5);
    const float scale = arg_float(rdram, ctx, 6);

    const float phi = static_cast<float>(static_cast<double>(fovy) * recomp::load_f64(rdram, kFieldOfViewFactor));
    // The cotangent is taken of half the field of view, the angle from the axis to the edge.
    const float h = phi / 2.0f;
    const float c = call_cos(rdram, ctx, h);
    const float s = call_sin(rdram, ctx, h);
    const float cot = c / s;

    Mtx m;
    identity(m);
    m[0] = cot / aspect;
    m[5] = cot;
    // Elements 10 and 14 map the near plane to -1 and the far plane to 1 after division by w = -z.
    // For near 10 and far 100 they are about -1.222 and -22.22: z = -10 gives -10 over 10, and z =
    // -100 gives 100 over 100.
    m[10] = (near_z + far_z) / (near_z - far_z);
    m[11] = -1.0f;
    m[14] = ((2.0f * near_z) * far_z) / (near_z - far_z);
    m[15] = 0.0f;
    // Scaling all sixteen elements, w's included, cancels in the division by w but changes the
    // size of the stored numbers.
    for (float& v : m) v *= scale;
    store_matrix(rdram, dst, m);

    if (norm != 0) {
        const float sum = near_z + far_z;
        uint16_t value = 0xFFFF;
        // A sum of 2 would give 65536, which no longer fits 16 bits, so sums up to 2 take 0xFFFF.
        // A sum of 110 gives 1191, and very large sums that truncate to 0 are raised to 1.
        if (!(static_cast<double>(sum) <= 2.0)) {
            value = static_cast<uint16_t>(trunc_to_s32(131072.0 / static_cast<double>(sum)));
            if (value == 0) value = 1;
        }
        recomp::store_u16(rdram, norm, value);
    }
}

void mtx_perspective_fixed(uint8_t* rdram, CpuContext* ctx) { build_fixed(rdram, ctx, mtx_perspective_f, 7); }

// Both factors are loaded completely before the product is stored, so the destination may be
// either of them.
void mtx_concat_f(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pa = arg_word(rdram, ctx, 0);
    const uint32_t pb = arg_word(rdram, ctx, 1);
    Mtx a, b, t;
    for (unsigned k = 0; k < 16; k++) {
        a[k] = load_mtx(rdram, pa, k);
        b[k] = load_mtx(rdram, pb, k);
    }
    for (unsigned i = 0; i < 4; i++) {
        for (unsigned j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (unsigned k = 0; k < 4; k++) sum = sum + a[4 * i + k] * b[4 * k + j];
            t[4 * i + j] = sum;
        }
    }
    store_matrix(rdram, arg_word(rdram, ctx, 2), t);
}

void mtx_transform_point_f(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pm = arg_word(rdram, ctx, 0);
    const float x = arg_float(rdram, ctx, 1);
    const float y = arg_float(rdram, ctx, 2);
    const float z = arg_float(rdram, ctx, 3);
    // The fourth column is not used and nothing is divided by w, so this suits matrices without
    // projection.
    for (unsigned j = 0; j < 3; j++) {
        const float v = ((x * load_mtx(rdram, pm, j) + y * load_mtx(rdram, pm, 4 + j)) + z * load_mtx(rdram, pm, 8 + j)) +
                        load_mtx(rdram, pm, 12 + j);
        recomp::store_f32(rdram, arg_word(rdram, ctx, 4 + j), v);
    }
}

void mtx_fixed_from_float(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t src = arg_word(rdram, ctx, 0);
    const uint32_t dst = arg_word(rdram, ctx, 1);
    for (unsigned r = 0; r < 4; r++) {
        for (unsigned k = 0; k < 2; k++) {
            // Truncated, not rounded, and not saturated.
            const uint32_t a = static_cast<uint32_t>(trunc_to_s32(load_mtx(rdram, src, 4 * r + 2 * k) * 65536.0f));
            const uint32_t b = static_cast<uint32_t>(trunc_to_s32(load_mtx(rdram, src, 4 * r + 2 * k + 1) * 65536.0f));
            // The first element takes the high half of both words. 1.5 becomes 0x00018000, split
            // into 0x0001 here and 0x8000 in the word 32 bytes on; -0.5 becomes 0xFFFF8000, split
            // into 0xFFFF and 0x8000.
            recomp::store_u32(rdram, dst + 8 * r + 4 * k, (a & 0xFFFF0000u) | (b >> 16));
            recomp::store_u32(rdram, dst + 32 + 8 * r + 4 * k, ((a << 16) & 0xFFFF0000u) | (b & 0xFFFFu));
        }
    }
}

void mtx_float_from_fixed(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t src = arg_word(rdram, ctx, 1);
    constexpr float kOneOver65536 = 1.0f / 65536.0f;
    for (unsigned r = 0; r < 4; r++) {
        for (unsigned k = 0; k < 2; k++) {
            const uint32_t hi = recomp::load_u32(rdram, src + 8 * r + 4 * k);
            const uint32_t lo = recomp::load_u32(rdram, src + 32 + 8 * r + 4 * k);
            // The halves are joined before the value is read as signed, so 0xFFFF and 0x8000
            // become -32768 and then -0.5.
            const int32_t a = static_cast<int32_t>((hi & 0xFFFF0000u) | (lo >> 16));
            const int32_t b = static_cast<int32_t>((hi << 16) | (lo & 0xFFFFu));
            // A float holds 24 significant bits, so large elements with long fractions are rounded
            // here.
            store_mtx(rdram, dst, 4 * r + 2 * k, static_cast<float>(a) * kOneOver65536);
            store_mtx(rdram, dst, 4 * r + 2 * k + 1, static_cast<float>(b) * kOneOver65536);
        }
    }
}

namespace {
// Entries are in rising order of game address.
const GameFunction kSdkMatrixFunctions[] = {
    {0x80070730, mtx_rotate_axis_f},
    {0x800708C4, mtx_rotate_axis_fixed},
    {0x80070920, mtx_view_reflect_f},
    {0x80070D2C, mtx_view_reflect_fixed},
    {0x80070DB0, mtx_perspective_f},
    {0x80070FE0, mtx_perspective_fixed},
    {0x80071040, mtx_transform_point_f},
    {0x800710E0, mtx_concat_f},
    {0x80071580, mtx_scale_f},
    {0x800715D4, mtx_scale_fixed},
    {0x80077290, mtx_fixed_from_float},
    {0x80077390, mtx_identity_f},
    {0x80077418, mtx_identity_fixed},
    {0x80077448, mtx_float_from_fixed},
};
}  // namespace

FunctionList sdk_matrix_functions() { return kSdkMatrixFunctions; }

}  // namespace zrv::game
