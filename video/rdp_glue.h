#pragma once
// What the rest of the system calls of the RDP back end and its glue.
#include <cstdint>

namespace zrv::video {

// The framebuffer origin of a game swap call, for the glue's history of recent origins.
void rdp_vk_note_origin(uint32_t origin);
// Starts the back end over game memory (`view_bytes` of it); a negative or unknown GPU index means
// the automatic choice. False when no usable device exists.
bool rdp_vk_start(uint8_t* rdram, uint64_t view_bytes, int32_t gpu_index);

}  // namespace zrv::video
