/*
 * Gives the game's function table the address of each controller, motor and audio-output routine
 * listed here, paired with the n64os routine that stands in for it and marked as a replacement.
 */
#include "game/os_library/os_library_lists.h"
#include "n64os/src/replacements/peripheral_replacements.h"

namespace zrv::game {

FunctionList os_peripheral_entries() {
    // Static storage keeps the array alive after the return, so a list that only refers to it
    // stays valid.
    static const GameFunction list[] = {
        {0x8006efc0, n64os::osContStartReadData_recomp, kReplacement},
        {0x8006f04c, n64os::osContGetReadData_recomp, kReplacement},
        {0x8006f970, n64os::osContInit_recomp, kReplacement},
        {0x80073730, n64os::osMotorStop_recomp, kReplacement},
        {0x800738d0, n64os::osMotorStart_recomp, kReplacement},
        {0x80073bec, n64os::osMotorInit_recomp, kReplacement},
        {0x80073ed0, n64os::osContStartQuery_recomp, kReplacement},
        {0x80073f54, n64os::osContGetQuery_recomp, kReplacement},
        {0x80074c80, n64os::osAiSetNextBuffer_recomp, kReplacement},
        {0x80074d30, n64os::osAiSetFrequency_recomp, kReplacement},
        {0x80074ea0, n64os::osAiGetLength_recomp, kReplacement},
    };
    return list;
}

}  // namespace zrv::game
