#pragma once
// The game window of play mode and the frames shown in it.
#include <cstdint>
#include <string>

namespace zrv::video {

// Starts the window thread, waits until the window exists, then starts the presenter unless the
// configuration chose GDI; true when the window exists. Client size in pixels.
bool window_start(const std::string& utf8_title, int client_width, int client_height);
// Prints the presenter's report, stops it, destroys the window and joins its thread.
void window_stop();
// True once the window was closed or Esc was pressed; never cleared.
bool window_quit_requested();
// True while the game window is the foreground window.
bool window_is_foreground();

// The frame callbacks that the RDP back end calls: a finished frame (RGBA pixels), or a retrace without one.
void on_frame_ready(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t vi_time_us);
void on_vi_without_frame(uint64_t vi_time_us);

}  // namespace zrv::video
