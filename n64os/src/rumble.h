#pragma once
// The rumble pak as the game's console library reaches it: the pak record is set up by osMotorInit
// and the motor switched through the host's rumble callback.
#include <cstdint>

#include "common/game_memory.h"

namespace n64os {

// OSPfs, the fields the rumble calls use (game offsets).
struct OSPfsLayout {
    static constexpr uint32_t status = 0x00;      // s32; kPfsStatusMotorInitialized once set up
    static constexpr uint32_t queue = 0x04;       // u32
    static constexpr uint32_t channel = 0x08;     // s32, the controller port
    static constexpr uint32_t activebank = 0x65;  // u8
};
constexpr int32_t kPfsStatusMotorInitialized = 0x08;

// Error codes returned to the game.
constexpr int32_t kPfsOk = 0;
constexpr int32_t kPfsErrNoPack = 1;
constexpr int32_t kPfsErrContRoller = 4;  // no standard controller (or no way to ask)
constexpr int32_t kPfsErrInvalid = 5;     // the record was not set up for rumble
constexpr int32_t kPfsErrDevice = 11;     // the pak is not a rumble pak

int32_t motor_init(uint8_t* rdram, uint32_t queue, uint32_t pfs, int32_t port);
int32_t motor_start(uint8_t* rdram, uint32_t pfs);
int32_t motor_stop(uint8_t* rdram, uint32_t pfs);

}  // namespace n64os
