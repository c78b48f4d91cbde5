/*
 * Holds the HLSL that the presenter compiles at start, once for vs_main and once for ps_main. The
 * vertex stage needs no vertex buffer: its triangle covers the whole viewport, so the viewport the
 * caller sets decides where the picture lands. The pixel stage then turns uv into one or nine
 * texture reads, depending on mode. The cbuffer must keep the layout of the Constants struct that
 * fills it, and the bicubic and sharp branches rely on a linear sampler being bound.
 */
#pragma once
// The presenter's shader program: one full-screen triangle from the vertex id, and a pixel stage that
// scales the frame texture by the chosen filter (0 nearest and 1 bilinear through the bound sampler,
// 2 sharp bilinear, 3 Mitchell-Netravali bicubic in nine bilinear taps).

namespace zrv::video {

// Vertex ids 0, 1 and 2 give uv (0,0), (2,0) and (0,2), which become clip positions (-1,1), (3,1)
// and (-1,-3). The bicubic branch merges its two middle weights into one tap between their texels,
// so 4x4 texels take 3x3 reads. In the sharp branch a scale of 4 gives range 0.375: cd 0.25 yields
// f 0.5, the texel's centre, while cd 0.45 yields 0.8, a blend with the neighbour.
inline constexpr const char* kPresenterShaderSource = R"(
cbuffer CB : register(b0) {
    float2 texSize;
    float2 scale;
    uint mode;
    float3 pad;
};
Texture2D frameTex : register(t0);
SamplerState frameSampler : register(s0);

struct VsOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

VsOut vs_main(uint id : SV_VertexID) {
    VsOut o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
    o.uv = uv;
    return o;
}

// Every filter is written out in ps_main: some HLSL compilers take no calls of user functions.
// The frame texture has a single level, so a plain sample reads level 0.
#define TAP(at) frameTex.Sample(frameSampler, (at)).rgb

float4 ps_main(VsOut i) : SV_Target {
    float3 c;
    if (mode == 3) {
        // Mitchell-Netravali (B = C = 1/3): little halo or ringing on the HUD's hard edges.
        float2 pos = i.uv * texSize;
        float2 cc = floor(pos - 0.5) + 0.5;
        float2 f = pos - cc;
        float2 e = 1.0 + f;
        float2 g = 1.0 - f;
        float2 h = 2.0 - f;
        float2 w0 = (-7.0 / 18.0) * e * e * e + 2.0 * e * e - (10.0 / 3.0) * e + 16.0 / 9.0;
        float2 w1 = (7.0 / 6.0) * f * f * f - 2.0 * f * f + 8.0 / 9.0;
        float2 w2 = (7.0 / 6.0) * g * g * g - 2.0 * g * g + 8.0 / 9.0;
        float2 w3 = (-7.0 / 18.0) * h * h * h + 2.0 * h * h - (10.0 / 3.0) * h + 16.0 / 9.0;
        float2 w12 = w1 + w2;
        float2 t0 = (cc - 1.0) / texSize;
        float2 t12 = (cc + w2 / w12) / texSize;
        float2 t3 = (cc + 2.0) / texSize;
        c = TAP(float2(t0.x, t0.y)) * (w0.x * w0.y) + TAP(float2(t12.x, t0.y)) * (w12.x * w0.y) +
            TAP(float2(t3.x, t0.y)) * (w3.x * w0.y) + TAP(float2(t0.x, t12.y)) * (w0.x * w12.y) +
            TAP(float2(t12.x, t12.y)) * (w12.x * w12.y) + TAP(float2(t3.x, t12.y)) * (w3.x * w12.y) +
            TAP(float2(t0.x, t3.y)) * (w0.x * w3.y) + TAP(float2(t12.x, t3.y)) * (w12.x * w3.y) +
            TAP(float2(t3.x, t3.y)) * (w3.x * w3.y);
        c = saturate(c);
    } else if (mode == 2) {
        // Flat texels; only the step between two neighbours, about one screen pixel wide, is blended.
        float2 sc = max(scale, 1.0);
        float2 px = i.uv * texSize;
        float2 tf = floor(px);
        float2 cd = (px - tf) - 0.5;  // the fraction, written out for compilers without frac
        float2 range = 0.5 - 0.5 / sc;
        float2 f = (cd - clamp(cd, -range, range)) * sc + 0.5;
        c = TAP((tf + f) / texSize);
    } else {
        c = TAP(i.uv);
    }
    return float4(c, 1.0);
}
)";

}  // namespace zrv::video
