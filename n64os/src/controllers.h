#pragma once
// The serial interface to the controllers, as the game's console library reaches it: status queries
// and pad reads answered from the host's input callbacks in the console's record layouts. Each
// operation that starts a transfer sends the SI-done message the game waits for.
#include <cstdint>

#include "common/game_memory.h"

namespace n64os {

constexpr int kControllerPorts = 4;

// OSContStatus, 4 bytes per port (game offsets).
struct OSContStatusLayout {
    static constexpr uint32_t type = 0x00;    // u16: 5 for a standard controller
    static constexpr uint32_t status = 0x02;  // u8: 1 when a pak is inserted
    static constexpr uint32_t errno_ = 0x03;  // u8
    static constexpr uint32_t size = 4;
};

// OSContPad, 6 bytes per port (game offsets).
struct OSContPadLayout {
    static constexpr uint32_t button = 0x00;   // u16, the console's button word
    static constexpr uint32_t stick_x = 0x02;  // s8
    static constexpr uint32_t stick_y = 0x03;  // s8
    static constexpr uint32_t errno_ = 0x04;   // u8
    static constexpr uint32_t size = 6;
};

constexpr uint16_t kContTypeNormal = 5;
constexpr uint8_t kContErrNoController = 8;

// osContInit: every port's status, and in `bit_pattern` bit n for each port n with a device. Returns 0.
int32_t cont_init(uint8_t* rdram, uint8_t& bit_pattern, uint32_t status_array);
int32_t cont_start_query(uint8_t* rdram);
void cont_get_query(uint8_t* rdram, uint32_t status_array);
int32_t cont_start_read_data(uint8_t* rdram);
// A port without a controller keeps its record as the game left it.
void cont_get_read_data(uint8_t* rdram, uint32_t pad_array);

}  // namespace n64os
