/*
 * Carries the game's controller, rumble and audio calls to their back ends. Game addresses are
 * passed on as plain words together with rdram, and results come back through v0.
 */
#include "n64os/src/replacements/peripheral_replacements.h"

#include "n64os/src/audio_interface.h"
#include "n64os/src/controllers.h"
#include "n64os/src/os_call.h"
#include "n64os/src/rumble.h"

namespace n64os {

using recomp::CpuContext;

// a0 queue (unused), a1 address of the bit-pattern byte, a2 status array.
void osContInit_recomp(uint8_t* rdram, CpuContext* ctx) {
    // A host byte receives the pattern first, because a1 is a game address that the back end is
    // not given. It starts at 0 so that the store below has a defined value.
    uint8_t bit_pattern = 0;
    const int32_t result = cont_init(rdram, bit_pattern, arg_word(rdram, ctx, 2));
    // A null a1 skips the store, yet the result is still returned.
    if (const uint32_t out = arg_word(rdram, ctx, 1); out != 0) recomp::store_u8(rdram, out, bit_pattern);
    return_s32(ctx, result);
}

void osContStartQuery_recomp(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, cont_start_query(rdram)); }

void osContGetQuery_recomp(uint8_t* rdram, CpuContext* ctx) { cont_get_query(rdram, arg_word(rdram, ctx, 0)); }

void osContStartReadData_recomp(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, cont_start_read_data(rdram)); }

void osContGetReadData_recomp(uint8_t* rdram, CpuContext* ctx) { cont_get_read_data(rdram, arg_word(rdram, ctx, 0)); }

void osMotorInit_recomp(uint8_t* rdram, CpuContext* ctx) {
    // a0 is the queue, a1 the pak record and a2 the controller port; start and stop take the
    // record alone and find the port in it.
    return_s32(ctx, motor_init(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_s32(rdram, ctx, 2)));
}

void osMotorStart_recomp(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, motor_start(rdram, arg_word(rdram, ctx, 0))); }

void osMotorStop_recomp(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, motor_stop(rdram, arg_word(rdram, ctx, 0))); }

void osAiSetNextBuffer_recomp(uint8_t* rdram, CpuContext* ctx) {
    ai_set_next_buffer(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1));
    // The game gets 0 whatever became of the buffer.
    return_s32(ctx, 0);
}

void osAiSetFrequency_recomp(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rate = arg_word(rdram, ctx, 0);
    ai_set_frequency(rate);
    // The requested rate is echoed unchanged: asking for 32000 returns 32000, even if the host's
    // output runs at another rate.
    return_u32_zero_extended(ctx, rate);
}

void osAiGetLength_recomp(uint8_t*, CpuContext* ctx) { return_u32_zero_extended(ctx, ai_get_length()); }

}  // namespace n64os
