#pragma once
// Where the running game's memory is, for host code that reads game state outside game threads.
#include <cstdint>

namespace zrv::shell {

// The base of game memory, or null while the game has not been started.
uint8_t* rdram_base();

}  // namespace zrv::shell
