#pragma once
// The supported cartridge image's identity, fixed when the program is built (see zrv_add_program).
#include <cstdint>

namespace zrv::shell {
extern const uint64_t program_rom_hash;
extern const char* const program_rom_title;
}  // namespace zrv::shell
