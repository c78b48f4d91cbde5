/*
 * Maps the game's calls for events, video output, task start, counters and timers to the runtime's
 * versions, eleven addresses in all.
 */
#include "game/os_library/os_library_lists.h"
#include "n64os/src/replacements/event_replacements.h"

namespace zrv::game {

// The array is built once and kept for the life of the program, so repeated calls return spans
// over the same entries.
FunctionList os_event_entries() {
    static const GameFunction list[] = {
        {0x8006eee0, n64os::osSetEventMesg_recomp, kReplacement},
        {0x8006ef50, n64os::osViBlack_recomp, kReplacement},
        {0x8006f360, n64os::osViSetMode_recomp, kReplacement},
        {0x8006f3d0, n64os::osViSetSpecialFeatures_recomp, kReplacement},
        {0x8006f590, n64os::osViSwapBuffer_recomp, kReplacement},
        {0x8006f5e0, n64os::osViGetCurrentFramebuffer_recomp, kReplacement},
        {0x8006f660, n64os::osViSetEvent_recomp, kReplacement},
        {0x800718ec, n64os::osSpTaskStartGo_recomp, kReplacement},
        {0x80071930, n64os::osGetCount_recomp, kReplacement},
        {0x80075af0, n64os::osGetTime_recomp, kReplacement},
        {0x80075b80, n64os::osSetTimer_recomp, kReplacement},
    };
    return list;
}

}  // namespace zrv::game
