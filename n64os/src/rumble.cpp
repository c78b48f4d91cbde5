/*
 * Keeps the rumble state in the game's own pak record: setup writes the port and a status flag
 * there, and start and stop rely on both.
 */
#include "n64os/src/rumble.h"

#include "n64os/src/runtime_callbacks.h"

namespace n64os {

namespace {

int32_t set_motor(uint8_t* rdram, uint32_t pfs, bool on) {
    if ((recomp::load_s32(rdram, pfs + OSPfsLayout::status) & kPfsStatusMotorInitialized) == 0) return kPfsErrInvalid;
    // Without a rumble callback the call still succeeds, and the motor request is dropped.
    if (auto set_rumble = input_callbacks().set_rumble) set_rumble(recomp::load_s32(rdram, pfs + OSPfsLayout::channel), on);
    return kPfsOk;
}

}  // namespace

int32_t motor_init(uint8_t* rdram, uint32_t queue, uint32_t pfs, int32_t port) {
    recomp::store_u32(rdram, pfs + OSPfsLayout::queue, queue);
    recomp::store_s32(rdram, pfs + OSPfsLayout::channel, port);
    recomp::store_u8(rdram, pfs + OSPfsLayout::activebank, 0xFF);
    // Cleared before the checks, so a failed setup also revokes an earlier one: with no pak this
    // returns 1, and a following motor_start returns 5.
    recomp::store_s32(rdram, pfs + OSPfsLayout::status, 0);
    const auto device_info = input_callbacks().get_connected_device_info;
    if (device_info == nullptr) return kPfsErrContRoller;
    const ConnectedDeviceInfo info = device_info(port);
    if (info.device != kDeviceController) return kPfsErrContRoller;
    if (info.pak == kPakNone) return kPfsErrNoPack;
    // Reached with some pak present: a Controller Pak (2) ends here with 11.
    if (info.pak != kPakRumble) return kPfsErrDevice;
    recomp::store_s32(rdram, pfs + OSPfsLayout::status, kPfsStatusMotorInitialized);
    return kPfsOk;
}

int32_t motor_start(uint8_t* rdram, uint32_t pfs) { return set_motor(rdram, pfs, true); }
int32_t motor_stop(uint8_t* rdram, uint32_t pfs) { return set_motor(rdram, pfs, false); }

}  // namespace n64os
