#pragma once
// Where a frame or the window goes: the window's fit into the monitor's work area, and the
// letterboxes of the GDI paint and of the presenter. Pure arithmetic, shared by both platforms.
#include <cstdint>

namespace zrv::video {

// The client size the window is created with. When the outer size (client plus borders) does not fit
// the work area less 16 pixels per axis, both client sides shrink by one factor; a factor of 0.2 or
// less keeps the requested size. Prints the "[window]" line when it shrank.
struct ClientSize {
    int width = 0;
    int height = 0;
};
ClientSize fit_client_to_work_area(int client_width, int client_height, int border_width, int border_height,
                                   int work_width, int work_height);

// Line-doubled modes (640 x 240) keep the proportions of twice their height.
inline uint32_t effective_frame_height(uint32_t width, uint32_t height) {
    return height < width / 2 ? height * 2 : height;
}

// The GDI paint's destination rectangle for a W x H frame in a CW x CH client (integer arithmetic).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
PixelRect gdi_letterbox(uint32_t frame_width, uint32_t frame_height, int client_width, int client_height);

// The presenter's viewport for a texture in a swap chain of the given size (float arithmetic);
// `stretch` fills the swap chain.
struct Viewport {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};
Viewport presenter_viewport(uint32_t texture_width, uint32_t texture_height, float chain_width, float chain_height,
                            bool stretch);

}  // namespace zrv::video
