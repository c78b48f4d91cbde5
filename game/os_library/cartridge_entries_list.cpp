/*
 * Puts the runtime's cartridge setup and its two DMA start routines at their game addresses, in a
 * static array that outlives the returned span.
 */
#include "game/os_library/os_library_lists.h"
#include "runtime/src/pi.h"
#include "runtime/src/rom.h"

namespace zrv::game {

FunctionList os_cartridge_entries() {
    static const GameFunction list[] = {
        {0x8006fd60, recomp::osPiStartDma_recomp, kReplacement},
        {0x80076570, recomp::osCartRomInit_recomp, kReplacement},
        {0x80076910, recomp::osEPiRawStartDma_recomp, kReplacement},
    };
    return list;
}

}  // namespace zrv::game
