// The console's thread calls as game code makes them.
#include "n64os/src/os_call.h"
#include "n64os/src/replacements/os_replacements.h"
#include "n64os/src/threads.h"

namespace n64os {

void osCreateThread_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    // record, id, entry, argument, then on the stack the stack top and the priority
    osCreateThread(rdram, arg_word(rdram, ctx, 0), arg_s32(rdram, ctx, 1), arg_word(rdram, ctx, 2),
                   arg_word(rdram, ctx, 3), arg_word(rdram, ctx, 4), arg_s32(rdram, ctx, 5));
}

void osStartThread_recomp(uint8_t* rdram, recomp::CpuContext* ctx) { osStartThread(rdram, arg_word(rdram, ctx, 0)); }

void osStopThread_recomp(uint8_t* rdram, recomp::CpuContext* ctx) { osStopThread(rdram, arg_word(rdram, ctx, 0)); }

void osDestroyThread_recomp(uint8_t* rdram, recomp::CpuContext* ctx) { osDestroyThread(rdram, arg_word(rdram, ctx, 0)); }

void osSetThreadPri_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    osSetThreadPri(rdram, arg_word(rdram, ctx, 0), arg_s32(rdram, ctx, 1));
}

void osGetThreadPri_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    return_s32(ctx, osGetThreadPri(rdram, arg_word(rdram, ctx, 0)));
}

}  // namespace n64os
