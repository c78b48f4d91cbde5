// Cartridge PIO reads and the Controller Pak presence come from the host.
#include "common/game_memory.h"
#include "input/pak/pak_image.h"
#include "runtime/src/rom.h"
#include "shell/os_overrides.h"

namespace zrv::shell {

namespace {
constexpr uint32_t kGameEntryAddress = 0x80000400u;
constexpr uint32_t kCartridgeBase = 0x10000000u;
}  // namespace

void osPiReadIo_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    const auto pi_address = static_cast<uint32_t>(ctx->r4);
    // The top four address bits are replaced by those of the cartridge base, so 0xB0000040 and
    // 0x00000040 both read at 0x10000040.
    recomp::do_rom_pio(rdram, static_cast<uint32_t>(ctx->r5), (pi_address & 0x0FFFFFFFu) | kCartridgeBase);
    ctx->r2 = 0;
}

void osPfsPlugPattern(uint8_t* rdram, recomp::CpuContext* ctx) {
    const auto pattern = static_cast<uint32_t>(ctx->r5);
    // A null pattern pointer skips the write, yet the call still returns 0.
    if (pattern != 0) recomp::store_u8(rdram, pattern, zrv::pak::pak_present());
    ctx->r2 = 0;
}

// Yields 0xFFFFFFFF80000400, because bit 31 is set.
uint64_t game_entry_address() { return recomp::sign_extend(kGameEntryAddress); }

}  // namespace zrv::shell
