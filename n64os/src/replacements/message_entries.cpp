// The console's message-queue calls as game code makes them.
#include "n64os/src/message_queue.h"
#include "n64os/src/os_call.h"
#include "n64os/src/replacements/os_replacements.h"

namespace n64os {

void osCreateMesgQueue_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    osCreateMesgQueue(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_s32(rdram, ctx, 2));
}

void osSendMesg_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    // With a flag of 1 and a full queue the game thread waits inside this call, so v0 is written
    // after the wait ends.
    return_s32(ctx, send_message(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_s32(rdram, ctx, 2)));
}

void osJamMesg_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    return_s32(ctx, jam_message(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_s32(rdram, ctx, 2)));
}

void osRecvMesg_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    // Here a1 is the address of the word to fill, not a message as in the send calls; 0 drops the
    // message. An empty queue without blocking puts -1 in v0.
    return_s32(ctx, recv_message(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_s32(rdram, ctx, 2)));
}

}  // namespace n64os
