/*
 * Routes the game's message-queue calls (create, send, jam and receive) to the runtime, so that
 * all four work on queues kept by the same implementation.
 */
#include "game/os_library/os_library_lists.h"
#include "n64os/src/replacements/os_replacements.h"

namespace zrv::game {

FunctionList os_message_entries() {
    static const GameFunction list[] = {
        {0x8006ed70, n64os::osRecvMesg_recomp, kReplacement},
        {0x8006eeb0, n64os::osCreateMesgQueue_recomp, kReplacement},
        {0x8006f210, n64os::osSendMesg_recomp, kReplacement},
        {0x80075c60, n64os::osJamMesg_recomp, kReplacement},
    };
    return list;
}

}  // namespace zrv::game
