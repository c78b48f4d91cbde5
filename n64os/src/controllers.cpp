/*
 * Answers the game's controller calls from the host's input callbacks, writing the results into
 * records in game memory. cont_init sets served_ports; before that, the two get calls loop over no
 * ports. The start calls only send the SI message, after a host poll in the case of a pad read,
 * and the values are fetched when the matching get call arrives.
 */
#include "n64os/src/controllers.h"

#include <atomic>

#include "n64os/src/events.h"
#include "n64os/src/runtime_callbacks.h"
#include "n64os/src/stick_octagon.h"

namespace n64os {

namespace {

// 0 until the game's first osContInit.
std::atomic<int> served_ports{0};

// Returns whether the port has a device.
bool write_port_status(uint8_t* rdram, uint32_t record, int port) {
    using L = OSContStatusLayout;
    const auto device_info = input_callbacks().get_connected_device_info;
    const ConnectedDeviceInfo info = device_info ? device_info(port) : ConnectedDeviceInfo{};
    if (info.device == kDeviceNone) {
        // Only the error byte is written here; type and status keep whatever the game's memory
        // held.
        recomp::store_u8(rdram, record + L::errno_, kContErrNoController);
        return false;
    }
    // A device that is not a standard controller gets type 0 but still counts as present, so
    // cont_init sets its bit.
    recomp::store_u16(rdram, record + L::type, info.device == kDeviceController ? kContTypeNormal : 0);
    recomp::store_u8(rdram, record + L::status, info.pak != kPakNone ? 1 : 0);
    recomp::store_u8(rdram, record + L::errno_, 0);
    return true;
}

}  // namespace

int32_t cont_init(uint8_t* rdram, uint8_t& bit_pattern, uint32_t status_array) {
    served_ports.store(kControllerPorts);
    bit_pattern = 0;
    for (int port = 0; port < kControllerPorts; port++) {
        const uint32_t record = status_array + port * OSContStatusLayout::size;
        // Devices on ports 0 and 2 give 1 | 4 = 5.
        if (write_port_status(rdram, record, port)) bit_pattern |= static_cast<uint8_t>(1u << port);
    }
    return 0;
}

int32_t cont_start_query(uint8_t*) {
    send_si_message();
    return 0;
}

void cont_get_query(uint8_t* rdram, uint32_t status_array) {
    const int ports = served_ports.load();
    for (int port = 0; port < ports; port++) write_port_status(rdram, status_array + port * OSContStatusLayout::size, port);
}

int32_t cont_start_read_data(uint8_t*) {
    // Polling comes before the message, because the message may wake the game to read the pads at
    // once.
    if (auto poll = input_callbacks().poll_input) poll();
    send_si_message();
    return 0;
}

void cont_get_read_data(uint8_t* rdram, uint32_t pad_array) {
    using L = OSContPadLayout;
    const auto get_input = input_callbacks().get_input;
    const int ports = served_ports.load();
    for (int port = 0; port < ports; port++) {
        uint16_t buttons = 0;
        float x = 0.0f, y = 0.0f;
        if (get_input == nullptr || !get_input(port, &buttons, &x, &y)) continue;
        const StickPosition stick = fold_stick_into_octagon(x, y);
        const uint32_t record = pad_array + port * L::size;
        recomp::store_u16(rdram, record + L::button, buttons);
        recomp::store_s8(rdram, record + L::stick_x, stick.x);
        recomp::store_s8(rdram, record + L::stick_y, stick.y);
        recomp::store_u8(rdram, record + L::errno_, 0);
    }
}

}  // namespace n64os
