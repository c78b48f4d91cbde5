#pragma once
// Reading the game's command streams for the null renderer's walk and its "[dump]" lines.
#include <cstdint>

namespace zrv::video {

// The 8-byte command at a game address; false (nothing read) when it lies outside game memory.
bool read_stream_command(const uint8_t* rdram, uint32_t address, uint32_t& w0, uint32_t& w1);
// True for the eight tasks from the "--dump-from" task on.
bool in_dump_window(uint64_t task_number);
// "[dump]     %3u: %08X %08X" lines for up to `limit` commands; with `stop_at_end`, up to and
// including the first 0x1A.
void dump_commands(const uint8_t* rdram, uint32_t address, uint32_t limit, bool stop_at_end);

}  // namespace zrv::video
