/*
 * Pairs the addresses of the game's thread routines, from creation to priority changes, with their
 * n64os replacements; the table is static, so it outlives the call that returns it.
 */
#include "game/os_library/os_library_lists.h"
#include "n64os/src/replacements/os_replacements.h"

namespace zrv::game {

FunctionList os_thread_entries() {
    static const GameFunction list[] = {
        {0x8006f6d0, n64os::osCreateThread_recomp, kReplacement},
        {0x8006f820, n64os::osStartThread_recomp, kReplacement},
        {0x80070360, n64os::osSetThreadPri_recomp, kReplacement},
        {0x80073f80, n64os::osDestroyThread_recomp, kReplacement},
        {0x80074090, n64os::osStopThread_recomp, kReplacement},
        {0x800761e0, n64os::osGetThreadPri_recomp, kReplacement},
    };
    return list;
}

}  // namespace zrv::game
