// Benchmarks and fuzzers accept no cartridge image, but the library's start-up code they may link refers to the
// program's image identity.
#include "shell/program_identity.h"

namespace zrv::shell {
extern const uint64_t program_rom_hash = 0;
extern const char* const program_rom_title = "";
}  // namespace zrv::shell
