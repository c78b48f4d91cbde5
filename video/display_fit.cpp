/*
 * Fits one rectangle into another while keeping its proportions: the new window into the work
 * area, and a frame into the client or swap chain. Both letterboxes try the full width first and
 * fall back to the full height when the picture would be too tall, then centre the result.
 */
#include "video/display_fit.h"

#include <algorithm>
#include <cstdio>

namespace zrv::video {

ClientSize fit_client_to_work_area(int client_width, int client_height, int border_width, int border_height,
                                   int work_width, int work_height) {
    const int outer_width = client_width + border_width;
    const int outer_height = client_height + border_height;
    if (client_width <= 0 || client_height <= 0) return {client_width, client_height};
    if (outer_width <= work_width - 16 && outer_height <= work_height - 16) return {client_width, client_height};
    // Borders do not shrink, so they come off the space before the division. A 1280 x 960 client
    // with 16 x 40 borders in a 1440 x 776 area gets min(1.1, 0.75) and becomes 960 x 720.
    const double sx = static_cast<double>(work_width - 16 - border_width) / client_width;
    const double sy = static_cast<double>(work_height - 16 - border_height) / client_height;
    const double s = std::min(sx, sy);
    if (!(s > 0.2 && s < 1.0)) return {client_width, client_height};
    const ClientSize fitted{static_cast<int>(client_width * s), static_cast<int>(client_height * s)};
    std::printf("[window] a janela pedida nao cabe na area util %dx%d: janela de %dx%d\n", work_width, work_height,
                fitted.width, fitted.height);
    return fitted;
}

PixelRect gdi_letterbox(uint32_t frame_width, uint32_t frame_height, int client_width, int client_height) {
    const uint64_t w = frame_width;
    const uint64_t e = effective_frame_height(frame_width, frame_height);
    // A 320 x 240 frame in a 1920 x 1080 client would need 1440 lines, so it becomes 1440 x 1080
    // with 240 pixels on either side. The frame width must not be zero.
    int64_t dh = static_cast<int64_t>(static_cast<uint64_t>(client_width) * e / w);
    int64_t dw = client_width;
    if (client_height < dh) {
        dw = static_cast<int64_t>(w * static_cast<uint64_t>(client_height) / e);
        dh = client_height;
    }
    PixelRect r;
    r.width = static_cast<int>(dw);
    r.height = static_cast<int>(dh);
    r.x = static_cast<int>((client_width - dw) / 2);
    r.y = static_cast<int>((client_height - dh) / 2);
    return r;
}

Viewport presenter_viewport(uint32_t texture_width, uint32_t texture_height, float chain_width, float chain_height,
                            bool stretch) {
    float width = chain_width;
    float height = chain_height;
    // Stretching skips the divisions and leaves the full size with zero offsets.
    if (!stretch) {
        const float tw = static_cast<float>(texture_width);
        const float e = static_cast<float>(effective_frame_height(texture_width, texture_height));
        const float vh = e * chain_width / tw;
        if (chain_height < vh) {
            width = tw * chain_height / e;
            height = chain_height;
        } else {
            height = vh;
        }
    }
    return {(chain_width - width) / 2, (chain_height - height) / 2, width, height};
}

}  // namespace zrv::video
