// The per-pixel pipeline of one span: attributes, colour combiner, alpha compare, depth, blender
// and the write to the colour and depth images.
//
// Every pixel is drawn with full coverage (eight of eight samples): partial coverage on edges
// comes with anti-aliasing, which is not drawn here.
#include <algorithm>
#include <cstdlib>

#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

constexpr uint32_t kFullCoverage = 7;

int32_t shade_channel(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v >> 16, 0, 255)); }

// The 18-bit depth the compare sees: 15 integer bits and 3 fraction bits of the s15.16 value.
uint32_t depth_from_attribute(int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v >> 13, 0, 0x3FFFF)); }

TexCoord coord_at(const SpanAttributes& a, int64_t dx, int64_t dy) {
    int64_t v[3];
    for (int c = 0; c < 3; ++c) v[c] = a.tex[c] + a.tex_dx[c] * dx + a.tex_dy[c] * dy;
    return texture_coord(a.perspective, v[0], v[1], v[2]);
}

// Texel 0 and texel 1 of the pixel `dx` past the span's start, and the LOD fraction. One-cycle mode
// runs the texture unit once: its texel 1 is texel 0.
void sample_pixel(const RenderState& st, const SpanAttributes& a, int64_t dx, bool two_cycle, CombinerInputs& in) {
    TexCoord c = coord_at(a, dx, 0);
    LodChoice lod;
    lod.tile0 = a.tile;
    lod.tile1 = (a.tile + 1u) & 7;
    if (st.modes.tex_lod_en) {
        TexCoord cx = coord_at(a, dx + 1, 0), cy = coord_at(a, dx, 1);
        int32_t step = std::max(std::max(std::abs(cx.s - c.s), std::abs(cx.t - c.t)),
                                std::max(std::abs(cy.s - c.s), std::abs(cy.t - c.t)));
        lod = choose_lod(st, a.tile, a.levels, step);
        in.lod_frac = lod.frac;
    }
    in.texel0 = sample_texture(st, lod.tile0, c.s, c.t);
    in.texel1 = two_cycle ? sample_texture(st, lod.tile1, c.s, c.t) : in.texel0;
}

}  // namespace

void draw_span(const RdramView& mem, const RenderState& st, int32_t y, int32_t x0, int32_t x1,
               const SpanAttributes& attrs) {
    const ImageState& img = st.color;
    const OtherModes& m = st.modes;
    if (m.cycle_type == kFill) {
        for (int32_t x = x0; x < x1; ++x) write_fill(mem, img, pixel_address(img, x, y), st.fill_color);
        return;
    }
    if (m.cycle_type == kCopy) return;  // copy mode draws texture rectangles only
    if (img.size < kSize16) return;     // 4- and 8-bit images take only fills

    const bool two_cycle = m.cycle_type == kTwoCycle;
    // The memory colour is read only where the blender can see it.
    bool reads_memory = m.image_read_en;
    for (int cy = 0; cy <= (two_cycle ? 1 : 0); ++cy)
        reads_memory |= m.blend_m1a[cy] == 1 || m.blend_m2a[cy] == 1 || m.blend_m2b[cy] == 1;
    const bool use_depth = m.z_compare_en || m.z_update_en;
    uint32_t dz_new = 1;
    if (m.z_source_prim)
        dz_new = round_depth_slope(st.prim_dz);
    else if (attrs.depth)
        dz_new = round_depth_slope(attrs.depth_slope);

    const bool textured = attrs.texture && combiner_reads_texture(st, two_cycle);

    for (int32_t x = x0; x < x1; ++x) {
        int64_t v[5];
        for (int c = 0; c < 5; ++c) v[c] = attrs.start[c] + attrs.step[c] * (x - x0);
        CombinerInputs in;
        if (attrs.shade) in.shade = Color{shade_channel(v[0]), shade_channel(v[1]), shade_channel(v[2]), shade_channel(v[3])};
        if (textured) sample_pixel(st, attrs, x - x0, two_cycle, in);
        uint32_t noise = pixel_noise(x, y);
        in.noise = static_cast<int32_t>(noise & 0xFF);
        Color c;
        if (two_cycle) {
            in.combined = run_combiner_cycle(st, st.combine[0], in);
            c = run_combiner_cycle(st, st.combine[1], in);
        } else {
            // One-cycle mode runs the combiner's second cycle.
            c = run_combiner_cycle(st, st.combine[1], in);
        }
        // Keying replaces the last cycle's alpha: the alpha compare then drops the keyed pixels.
        if (m.key_en) c.a = chroma_key_alpha(st, st.combine[1], in);

        if (m.alpha_compare_en) {
            int32_t threshold = m.dither_alpha_en ? static_cast<int32_t>((noise >> 8) & 0xFF) : st.blend.a;
            if (c.a < threshold) continue;
        }

        uint32_t z_addr = 0, z_new = 0;
        if (use_depth) {
            z_addr = (st.z_addr & ~1u) + static_cast<uint32_t>((static_cast<uint64_t>(y) * img.width + x) * 2);
            z_new = m.z_source_prim ? (uint32_t{st.prim_z} & 0x7FFF) << 3 : depth_from_attribute(v[4]);
            if (m.z_compare_en) {
                uint32_t dz_mem = 0;
                uint32_t z_mem = read_depth(mem, z_addr, dz_mem);
                if (!depth_test(m.z_mode, z_new, dz_new, z_mem, dz_mem)) continue;
            }
        }

        uint32_t addr = pixel_address(img, x, y);
        BlenderInputs b;
        b.pixel = c;
        if (reads_memory) b.memory = read_memory_color(mem, img, addr, m.image_read_en);
        b.shade_alpha = in.shade.a;
        Color out;
        if (two_cycle) {
            Color first = run_blender_cycle(st, 0, true, b, Color{});
            out = run_blender_cycle(st, 1, m.force_blend, b, first);
        } else {
            out = run_blender_cycle(st, 0, m.force_blend, b, Color{});
        }
        write_color(mem, st, addr, x, y, out, kFullCoverage);
        if (use_depth && m.z_update_en) write_depth(mem, z_addr, z_new, dz_new);
    }
}

}  // namespace rdp
