#pragma once
// What the rest of the system calls of the RDP back end and its glue: command lists from the
// microcode, scan-out requests from the renderer, captures, and the game's frame-buffer swaps. Every
// queuing call is a no-op until the back end has started.
#include <cstddef>
#include <cstdint>
#include <string>

#include "n64os/src/vi_state.h"

namespace zrv::video {

// True once the back end has started; never cleared.
bool rdp_vk_ready();
// Queues one list of RDP command records (a word count, then that many command words), after the
// VI barrier; nothing for an empty list.
void rdp_vk_submit_commands(const uint32_t* words, size_t count);
// Queues a scan-out of the retrace whose VI registers these are, stamped with the time now.
void rdp_vk_queue_scanout(const n64os::ViRegisterSnapshot& snapshot);
// Queues a PNG capture of a colour image (game-memory offset, size in pixels, 16 or 32 bits).
void rdp_vk_queue_capture(const std::string& utf8_file, int32_t address, int32_t width, int32_t height, int32_t bits);
// The framebuffer origin of a game swap call, for the glue's history of recent origins.
void rdp_vk_note_origin(uint32_t origin);
// Starts the back end over game memory (`view_bytes` of it); a negative or unknown GPU index means
// the automatic choice. False when no usable device exists.
bool rdp_vk_start(uint8_t* rdram, uint64_t view_bytes, int32_t gpu_index);

}  // namespace zrv::video
