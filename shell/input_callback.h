#pragma once
// The runtime's controller callbacks: what each port holds at the log clock's time, merged from the
// --script entries, --autopress and, in play mode, the player's devices; pokes that are due are
// applied on port 0's reads once game memory exists.
#include <cstdint>

#include "input/pads/pad_types.h"

namespace zrv::shell {

constexpr uint64_t kDeviceController = 1;
constexpr uint64_t kAccessoryControllerPak = 2;

// True when the port has a controller; the outputs are left alone otherwise.
bool get_input(int port, uint16_t* buttons, float* x, float* y);
// Device kind in the low 32 bits (1 controller), accessory in the high 32 bits (2 Controller Pak).
uint64_t get_device_info(int port);

// Where play mode reads the devices: player 1 and players 2 to 4. Tests put fakes here; null members
// go back to the real pads.
struct InputDevices {
    zrv::input::PadState (*player1)() = nullptr;
    zrv::input::PadState (*player)(int port) = nullptr;
};
void set_input_devices(const InputDevices& devices);

}  // namespace zrv::shell
