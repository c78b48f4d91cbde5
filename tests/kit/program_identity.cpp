// Test programs link the start-up sequence too: they accept the synthetic image that the build writes,
// like the test build's second program.
#include "shell/program_identity.h"

#include "synthetic_identity.h"  // written beside the image by the build

namespace zrv::shell {
extern const uint64_t program_rom_hash = ZRV_SYNTH_HASH;
extern const char* const program_rom_title = ZRV_SYNTH_TITLE;
}  // namespace zrv::shell
