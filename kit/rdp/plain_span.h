#pragma once
// Plain spans: one-cycle spans whose pixels are all whole and written plainly (the combined colour,
// or the blender's of it and constant colours, with full coverage: see plain_writes in
// pixel_pipeline.cpp), drawn by a loop made for the tile's texel kind and filter and for what the
// combiner reads. Most texture rectangles' lines, and the runs of whole pixels inside large
// triangles, are drawn so.
#include "kit/rdp/pipeline.h"

namespace rdp {

// Pixels [x0, x1) of line y, and the row of the dither matrices it takes; their shade (r, g, b, a)
// and texture coordinates (s, t, w) at x0, s15.16; pixel x0's address in the colour image, and
// whether the pixels' addresses step by the pixel's size from it (none of them clamped: see
// pixel_address).
struct PlainSpan {
    int32_t y = 0, x0 = 0, x1 = 0;
    int32_t dither_y = 0;
    const int64_t* shade = nullptr;
    const int64_t* tex = nullptr;
    uint32_t addr = 0;
    bool stepped = false;
};

// The texture unit as the general pipeline runs it, for pixel x at texture coordinates `tex`
// (s15.16): its texels and LOD fraction into `in`.
using PixelTexels = void (*)(const RenderState& st, const TileSampler* samplers, const SpanAttributes& attrs,
                             const int64_t* tex, int32_t x, bool yuv, CombinerInputs& in);

// What a plain span reads of its state's per-thread set-up: the combiner's one-cycle plan and the
// inputs it points into, and the span's tile sampler (null when the pixels sample no texel: the
// texel, if the combiner reads one, is already in `in`); for spans whose texels no loop is made
// for, the state's eight samplers and the texture unit that runs them.
struct PlainSpanSetup {
    CombinerInputs& in;
    const CombinerPlan& plan;
    bool d_only = false;       // the cycle's A and B are one input: its result is D, clamped
    bool needs_noise = false;  // the combiner or the alpha compare reads the pixel's noise
    const TileSampler* sampler = nullptr;
    const TileSampler* samplers = nullptr;
    bool yuv = false;  // a tile holds YUV texels
    PixelTexels texture_unit = nullptr;
};

using PlainSpanLoop = void (*)(const RdramView& mem, const RenderState& st, const SpanAttributes& attrs,
                               const PlainSpan& span, const PlainSpanSetup& setup);

// The loop for a state's plain spans of `sampler`'s tile (null: spans that sample no texel), with
// shade or without, for the set-up given: one made for the tile's texel kind and filter, for what
// the combiner reads and for whether the blender passes the pixel, or else (LOD picks a tile per pixel, YUV texels convert per cycle, noise
// is worked out per pixel) the same loop running the pipeline's texture unit and working out the
// dithers and the alpha compare's threshold per pixel.
PlainSpanLoop plain_span_loop(const RenderState& st, const TileSampler* sampler, bool shade,
                              const PlainSpanSetup& setup);

// For tests: told of each span a plain loop draws, and of which kind the loop is. Null: none.
enum class PlainLoopKind : uint8_t { kMadeForTexels, kPerPixel };
using PlainSpanHook = void (*)(PlainLoopKind kind);
void set_plain_span_hook(PlainSpanHook hook);

}  // namespace rdp
