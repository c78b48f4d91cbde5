// Command decoding: state commands update the render state, draw commands queue primitives.
#include <algorithm>
#include <atomic>

#include <emmintrin.h>

#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

enum Opcode : uint32_t {
    kSetKeyGB = 0x2A,
    kSetKeyR = 0x2B,
    kSetConvert = 0x2C,
    kSetScissor = 0x2D,
    kSetPrimDepth = 0x2E,
    kSetOtherModes = 0x2F,
    kTextureRect = 0x24,
    kTextureRectFlip = 0x25,
    kLoadTlut = 0x30,
    kSetTileSize = 0x32,
    kSetTile = 0x35,
    kLoadBlock = 0x33,
    kLoadTile = 0x34,
    kSyncFull = 0x29,
    kFillRect = 0x36,
    kSetFillColor = 0x37,
    kSetFogColor = 0x38,
    kSetBlendColor = 0x39,
    kSetPrimColor = 0x3A,
    kSetEnvColor = 0x3B,
    kSetCombine = 0x3C,
    kSetTextureImage = 0x3D,
    kSetZImage = 0x3E,
    kSetColorImage = 0x3F,
};

int32_t sign_extend(uint32_t v, unsigned bits) {
    uint32_t m = 1u << (bits - 1);
    v &= (m << 1) - 1;
    return static_cast<int32_t>((v ^ m) - m);
}

uint32_t field(uint32_t w, unsigned lo, unsigned bits) { return (w >> lo) & ((1u << bits) - 1); }

Color unpack_rgba8888(uint32_t w) {
    return Color{static_cast<int32_t>(w >> 24), static_cast<int32_t>((w >> 16) & 0xFF),
                 static_cast<int32_t>((w >> 8) & 0xFF), static_cast<int32_t>(w & 0xFF)};
}

// Shade words hold two channels each: r and b in the high halves, g and a in the low ones, the
// integer parts in two words and the fractions in two others. One coefficient of the four
// channels (or of s, t and w, w where blue would be), `count` of them, as s15.16: each channel's
// halves side by side (in the words' host order, a low half first), then r, g, b, a.
void store_coefficients(const uint32_t* w, unsigned int_word, unsigned frac_word, int32_t* out, int count) {
    const __m128i whole = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + int_word));
    const __m128i fraction = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + frac_word));
    // g, r, a, b, each its fraction below its integer part.
    const __m128i gras = _mm_unpacklo_epi16(fraction, whole);
    alignas(16) int32_t rgba[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(rgba), _mm_shuffle_epi32(gras, _MM_SHUFFLE(2, 3, 0, 1)));
    std::copy(rgba, rgba + count, out);
}

void decode_other_modes(OtherModes& m, uint32_t w0, uint32_t w1) {
    m.cycle_type = static_cast<uint8_t>(field(w0, 20, 2));
    m.sample_type = static_cast<uint8_t>(field(w0, 13, 1));
    m.persp_tex_en = field(w0, 19, 1);
    m.detail_tex_en = field(w0, 18, 1);
    m.sharpen_tex_en = field(w0, 17, 1);
    m.tex_lod_en = field(w0, 16, 1);
    m.en_tlut = field(w0, 15, 1);
    m.tlut_type_ia = field(w0, 14, 1);
    m.mid_texel = field(w0, 12, 1);
    m.bi_lerp0 = field(w0, 11, 1);
    m.bi_lerp1 = field(w0, 10, 1);
    m.convert_one = field(w0, 9, 1);
    m.key_en = field(w0, 8, 1);
    m.rgb_dither_sel = static_cast<uint8_t>(field(w0, 6, 2));
    m.alpha_dither_sel = static_cast<uint8_t>(field(w0, 4, 2));
    m.blend_m1a[0] = static_cast<uint8_t>(field(w1, 30, 2));
    m.blend_m1a[1] = static_cast<uint8_t>(field(w1, 28, 2));
    m.blend_m1b[0] = static_cast<uint8_t>(field(w1, 26, 2));
    m.blend_m1b[1] = static_cast<uint8_t>(field(w1, 24, 2));
    m.blend_m2a[0] = static_cast<uint8_t>(field(w1, 22, 2));
    m.blend_m2a[1] = static_cast<uint8_t>(field(w1, 20, 2));
    m.blend_m2b[0] = static_cast<uint8_t>(field(w1, 18, 2));
    m.blend_m2b[1] = static_cast<uint8_t>(field(w1, 16, 2));
    m.force_blend = field(w1, 14, 1);
    m.alpha_cvg_select = field(w1, 13, 1);
    m.cvg_times_alpha = field(w1, 12, 1);
    m.z_mode = static_cast<uint8_t>(field(w1, 10, 2));
    m.cvg_dest = static_cast<uint8_t>(field(w1, 8, 2));
    m.color_on_cvg = field(w1, 7, 1);
    m.image_read_en = field(w1, 6, 1);
    m.z_update_en = field(w1, 5, 1);
    m.z_compare_en = field(w1, 4, 1);
    m.antialias_en = field(w1, 3, 1);
    m.z_source_prim = field(w1, 2, 1);
    m.dither_alpha_en = field(w1, 1, 1);
    m.alpha_compare_en = field(w1, 0, 1);
}

void decode_combine(CombinerCycle (&c)[2], uint32_t w0, uint32_t w1) {
    auto u8 = [](uint32_t v) { return static_cast<uint8_t>(v); };
    c[0].rgb_a = u8(field(w0, 20, 4));
    c[0].rgb_c = u8(field(w0, 15, 5));
    c[0].alpha_a = u8(field(w0, 12, 3));
    c[0].alpha_c = u8(field(w0, 9, 3));
    c[1].rgb_a = u8(field(w0, 5, 4));
    c[1].rgb_c = u8(field(w0, 0, 5));
    c[0].rgb_b = u8(field(w1, 28, 4));
    c[1].rgb_b = u8(field(w1, 24, 4));
    c[1].alpha_a = u8(field(w1, 21, 3));
    c[1].alpha_c = u8(field(w1, 18, 3));
    c[0].rgb_d = u8(field(w1, 15, 3));
    c[0].alpha_b = u8(field(w1, 12, 3));
    c[0].alpha_d = u8(field(w1, 9, 3));
    c[1].rgb_d = u8(field(w1, 6, 3));
    c[1].alpha_b = u8(field(w1, 3, 3));
    c[1].alpha_d = u8(field(w1, 0, 3));
}

// The last serial given, alone on its cache line. The decoding thread takes two a texture load and
// rectangle; on a line it shared with flags that the drawing threads read for every span, each take
// first waited for the line to come back from them, and on the pool those takes were a sixth of the
// menu frame's decoding.
struct alignas(64) SerialCounter {
    std::atomic<uint64_t> last{0};
};
SerialCounter serials;

}  // namespace

uint64_t next_state_serial() {
    // Numbered across every renderer and pass: the threads' caches must never take one state for another.
    return serials.last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Renderer::command(const uint32_t* w, unsigned n) {
    if (n < 2) return;
    uint32_t op = field(w[0], 24, 6);
    if (op >= 0x08 && op <= 0x0F) {
        decode_triangle(w, n);
        return;
    }
    switch (op) {
    case kFillRect: {
        Primitive p;
        p.kind = Primitive::kFillRect;
        p.rect = Rectangle{static_cast<int32_t>(field(w[1], 12, 12)), static_cast<int32_t>(field(w[1], 0, 12)),
                           static_cast<int32_t>(field(w[0], 12, 12)), static_cast<int32_t>(field(w[0], 0, 12))};
        queue(p);
        return;
    }
    case kSyncFull:
        flush();
        if (upscaler_) upscaler_->frame_end();
        return;
    case kTextureRect:
    case kTextureRectFlip:
    case kLoadTlut:
    case kLoadBlock:
    case kLoadTile:
    case kSetTile:
    case kSetTileSize:
    case kSetTextureImage:
        texture_command(op, w, n);
        return;
    case kSetColorImage:
    case kSetZImage:
        // Bands are rows of one image; a new image may alias the old one's rows.
        flush();
        if (op == kSetColorImage) {
            state_.color.format = static_cast<uint8_t>(field(w[0], 21, 3));
            state_.color.size = static_cast<uint8_t>(field(w[0], 19, 2));
            state_.color.width = field(w[0], 0, 10) + 1;
            state_.color.addr = RdramView::mask(w[1]);
        } else {
            state_.z_addr = RdramView::mask(w[1]);
        }
        break;
    case kSetScissor:
        state_.scissor.xh = static_cast<int32_t>(field(w[0], 12, 12));
        state_.scissor.yh = static_cast<int32_t>(field(w[0], 0, 12));
        state_.scissor.field = field(w[1], 25, 1);
        state_.scissor.keep_odd = field(w[1], 24, 1);
        state_.scissor.xl = static_cast<int32_t>(field(w[1], 12, 12));
        state_.scissor.yl = static_cast<int32_t>(field(w[1], 0, 12));
        break;
    case kSetPrimDepth:
        state_.prim_z = static_cast<uint16_t>(w[1] >> 16);
        state_.prim_dz = static_cast<uint16_t>(w[1]);
        break;
    case kSetOtherModes:
        decode_other_modes(state_.modes, w[0], w[1]);
        if (point_textures_.load(std::memory_order_relaxed)) state_.modes.sample_type = 0;
        break;
    case kSetCombine: decode_combine(state_.combine, w[0], w[1]); break;
    case kSetFillColor: state_.fill_color = w[1]; break;
    case kSetFogColor: state_.fog = unpack_rgba8888(w[1]); break;
    case kSetBlendColor: state_.blend = unpack_rgba8888(w[1]); break;
    case kSetPrimColor:
        state_.prim = unpack_rgba8888(w[1]);
        state_.prim_lod_frac = static_cast<int32_t>(field(w[0], 0, 8));
        state_.prim_min_level = static_cast<int32_t>(field(w[0], 8, 5));
        break;
    case kSetEnvColor: state_.env = unpack_rgba8888(w[1]); break;
    case kSetConvert:
        state_.k0 = sign_extend(field(w[0], 13, 9), 9);
        state_.k1 = sign_extend(field(w[0], 4, 9), 9);
        state_.k2 = sign_extend((field(w[0], 0, 4) << 5) | field(w[1], 27, 5), 9);
        state_.k3 = sign_extend(field(w[1], 18, 9), 9);
        // K4's nine bits are read as the combiner reads its inputs (-128 .. 383).
        state_.k4 = combiner_input(static_cast<int32_t>(field(w[1], 9, 9)));
        state_.k5 = sign_extend(field(w[1], 0, 9), 9);
        break;
    case kSetKeyGB:
        state_.key_width.g = static_cast<int32_t>(field(w[0], 12, 12));
        state_.key_width.b = static_cast<int32_t>(field(w[0], 0, 12));
        state_.key_center.g = static_cast<int32_t>(field(w[1], 24, 8));
        state_.key_scale.g = static_cast<int32_t>(field(w[1], 16, 8));
        state_.key_center.b = static_cast<int32_t>(field(w[1], 8, 8));
        state_.key_scale.b = static_cast<int32_t>(field(w[1], 0, 8));
        break;
    case kSetKeyR:
        state_.key_width.r = static_cast<int32_t>(field(w[1], 16, 12));
        state_.key_center.r = static_cast<int32_t>(field(w[1], 8, 8));
        state_.key_scale.r = static_cast<int32_t>(field(w[1], 0, 8));
        break;
    default:
        // Syncs, texture rectangles and tile set-up draw nothing here.
        return;
    }
    state_changed_ = true;
}

// A load changed TMEM: its version is renewed, and the palette's with it when the load changed the
// high half. (A menu's rectangles load their palette again before each: its bytes stay the same.)
void Renderer::tmem_loaded(bool wrote_high_half) {
    tmem_version_ = next_state_serial();
    if (wrote_high_half && std::memcmp(palette_bytes_.data(), tmem_ + kTmemHalf, kTmemHalf) != 0) {
        std::memcpy(palette_bytes_.data(), tmem_ + kTmemHalf, kTmemHalf);
        palette_.version = tmem_version_;
    }
}

// Tile set-up, loads and texture rectangles. A batch's primitives read the TMEM of their time: a
// load leaves them a copy (before_load), or draws the batch first when it reads what they draw.
void Renderer::texture_command(uint32_t op, const uint32_t* w, unsigned n) {
    TileDesc& tile = state_.tiles[field(w[1], 24, 3)];
    const uint32_t sl = field(w[0], 12, 12), tl = field(w[0], 0, 12);
    const uint32_t sh = field(w[1], 12, 12), th = field(w[1], 0, 12);
    switch (op) {
    case kSetTextureImage:
        tex_image_.format = static_cast<uint8_t>(field(w[0], 21, 3));
        tex_image_.size = static_cast<uint8_t>(field(w[0], 19, 2));
        tex_image_.width = field(w[0], 0, 10) + 1;
        tex_image_.addr = RdramView::mask(w[1]);
        return;
    case kSetTile:
        tile.format = static_cast<uint8_t>(field(w[0], 21, 3));
        tile.size = static_cast<uint8_t>(field(w[0], 19, 2));
        tile.line = static_cast<uint16_t>(field(w[0], 9, 9));
        tile.tmem = static_cast<uint16_t>(field(w[0], 0, 9));
        tile.palette = static_cast<uint8_t>(field(w[1], 20, 4));
        tile.clamp_t = field(w[1], 19, 1);
        tile.mirror_t = field(w[1], 18, 1);
        tile.mask_t = static_cast<uint8_t>(field(w[1], 14, 4));
        tile.shift_t = static_cast<uint8_t>(field(w[1], 10, 4));
        tile.clamp_s = field(w[1], 9, 1);
        tile.mirror_s = field(w[1], 8, 1);
        tile.mask_s = static_cast<uint8_t>(field(w[1], 4, 4));
        tile.shift_s = static_cast<uint8_t>(field(w[1], 0, 4));
        break;
    case kSetTileSize:
        tile.sl = static_cast<uint16_t>(sl);
        tile.tl = static_cast<uint16_t>(tl);
        tile.sh = static_cast<uint16_t>(sh);
        tile.th = static_cast<uint16_t>(th);
        break;
    case kLoadTile:
    case kLoadTlut:
        tile.sl = static_cast<uint16_t>(sl);
        tile.tl = static_cast<uint16_t>(tl);
        tile.sh = static_cast<uint16_t>(sh);
        tile.th = static_cast<uint16_t>(th);
        before_load(op == kLoadTile ? tile_load_span(tex_image_, tile) : tlut_load_span(tex_image_, tile));
        tmem_loaded(op == kLoadTile ? load_tile(mem_, tex_image_, tmem_, tile) : load_tlut(mem_, tex_image_, tmem_, tile));
        break;
    case kLoadBlock:
        before_load(block_load_span(tex_image_, sl, tl, sh));
        // sl, tl and sh count texels; th holds dxt, the 1.11 step of the row counter per 64-bit word.
        tile.sl = static_cast<uint16_t>(sl);
        tile.tl = static_cast<uint16_t>(tl);
        tile.sh = static_cast<uint16_t>(sh);
        tile.th = static_cast<uint16_t>(th);
        tmem_loaded(load_block(mem_, tex_image_, tmem_, tile, sl, tl, sh, th));
        break;
    default: {  // texture rectangles
        if (n < 4) return;
        Primitive p;
        p.kind = Primitive::kTexRect;
        p.rect.xl = static_cast<int32_t>(field(w[0], 12, 12));
        p.rect.yl = static_cast<int32_t>(field(w[0], 0, 12));
        p.rect.xh = static_cast<int32_t>(sh);
        p.rect.yh = static_cast<int32_t>(th);
        p.rect.tile = static_cast<uint8_t>(field(w[1], 24, 3));
        p.rect.flip = op == kTextureRectFlip;
        p.rect.s = sign_extend(w[2] >> 16, 16);
        p.rect.t = sign_extend(w[2], 16);
        p.rect.dsdx = sign_extend(w[3] >> 16, 16);
        p.rect.dtdy = sign_extend(w[3], 16);
        queue(p);
        return;
    }
    }
    state_changed_ = true;
}

void Renderer::decode_triangle(const uint32_t* w, unsigned n) {
    uint32_t op = field(w[0], 24, 6);
    Primitive p;
    p.kind = Primitive::kTriangle;
    Triangle& t = p.tri;
    t.shade = op & 4;
    bool texture = op & 2;
    t.depth = op & 1;
    unsigned need = 8 + (t.shade ? 16 : 0) + (texture ? 16 : 0) + (t.depth ? 4 : 0);
    // A command shorter than its kind leaves no sound way to draw it.
    if (n < need) return;
    t.left_major = field(w[0], 23, 1);
    t.texture = texture;
    t.levels = static_cast<uint8_t>(field(w[0], 19, 3));
    t.tile = static_cast<uint8_t>(field(w[0], 16, 3));
    t.yl = sign_extend(w[0], 14);
    t.ym = sign_extend(w[1] >> 16, 14);
    t.yh = sign_extend(w[1], 14);
    t.xl = static_cast<int32_t>(w[2]);
    t.dxldy = static_cast<int32_t>(w[3]);
    t.xh = static_cast<int32_t>(w[4]);
    t.dxhdy = static_cast<int32_t>(w[5]);
    t.xm = static_cast<int32_t>(w[6]);
    t.dxmdy = static_cast<int32_t>(w[7]);
    if (t.shade) {
        const uint32_t* s = w + 8;
        store_coefficients(s, 0, 4, t.rgba, 4);
        store_coefficients(s, 2, 6, t.drgba_dx, 4);
        store_coefficients(s, 8, 12, t.drgba_de, 4);
        store_coefficients(s, 10, 14, t.drgba_dy, 4);
    }
    if (texture) {
        // s, t and w share the shade coefficients' layout, w where blue would be.
        const uint32_t* x = w + 8 + (t.shade ? 16 : 0);
        store_coefficients(x, 0, 4, t.stw, 3);
        store_coefficients(x, 2, 6, t.dstw_dx, 3);
        store_coefficients(x, 8, 12, t.dstw_de, 3);
        store_coefficients(x, 10, 14, t.dstw_dy, 3);
    }
    if (t.depth) {
        const uint32_t* z = w + 8 + (t.shade ? 16 : 0) + (texture ? 16 : 0);
        t.z = static_cast<int32_t>(z[0]);
        t.dzdx = static_cast<int32_t>(z[1]);
        t.dzde = static_cast<int32_t>(z[2]);
        t.dzdy = static_cast<int32_t>(z[3]);
    }
    queue(p);
}

void Renderer::queue(Primitive prim) {
    // A primitive that may not be split into bands ends a batch the pool draws as it comes.
    if (stream_.active() && (!band_safe(state_, prim) || (upscaler_ && upscaler_->needs_new_batch(state_, prim)))) flush();
    if (state_changed_ || states_.empty()) {
        states_.push_back(state_);
        states_.back().serial = next_state_serial();
        state_changed_ = false;
    }
    prim.state = static_cast<uint32_t>(states_.size() - 1);
    if (batch_band_safe_ && !band_safe(states_.back(), prim)) batch_band_safe_ = false;
    if (batch_pixels_ < kPooledBatchPixels) batch_pixels_ += estimated_pixels(prim, states_.back());
    batch_.push_back(prim);
    if (batch_.size() >= kMaxBatchPrimitives)
        flush();
    else
        stream_batch();
}

}  // namespace rdp
