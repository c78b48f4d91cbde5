#pragma once
// The attached DirectInput game controllers (XInput pads excepted), each read through its mapping.
// The list is rescanned at most every 2 s while empty and every 5 s otherwise, on reads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "input/pads/dinput_backend.h"
#include "input/pads/gamepad_mapping.h"

namespace zrv::input {

struct DInputDevice {
    std::unique_ptr<DInputPad> device;
    std::array<uint8_t, 16> instance{};
    int32_t profile = ProfileGeneric;
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::wstring name;
    GamepadMapping mapping{};
    int32_t failures = 0;  // consecutive failed reads
};

// The first pad's raw view for the setup screen's mapping wizard.
struct RawPadState {
    uint16_t vendor_id;
    uint16_t product_id;
    char name[128];  // UTF-8, NUL-terminated
    uint8_t buttons[32];
    int32_t axes[8];  // raw axis order
    uint32_t pov;     // hundredths of a degree, 0xFFFFFFFF centred
};

// Rescans when due: new controllers are opened and mapped, vanished ones released.
void dinput_scan();
// Makes the next dinput_scan run whatever the time.
void dinput_force_rescan();

// Reads device `index` and converts it into *pad (may be null). A device that fails 121 times in a
// row makes every further failed read rescan, so a vanished pad leaves the list.
bool dinput_read_pad(size_t index, XInputGamepad* pad);
// Held buttons of device 0 (triggers above 128 as LT and RT); false when it was not read.
bool dinput_poll_buttons(PadButtons* held);
// Raw view of device 0; the record is left as it was when the read fails.
bool dinput_read_raw(RawPadState* raw);

// Reads one device's raw state (poll, re-acquire a lost device a bounded number of times, get
// state), counting a failure on it but never forcing a rescan.
bool dinput_read_state(size_t index, RawJoyState* state);
size_t dinput_device_count();
const DInputDevice& dinput_device(size_t index);

// Learned mappings: device key ("dev_%04x_%04x") to mapping text.
void set_learned_mappings(const std::map<std::string, std::string>& mappings);
// The mapping text of a pad model: the learned one, else its vendor's built-in profile.
std::string gamepad_mapping_for(uint16_t vendor_id, uint16_t product_id);
// Records a mapping (normalised) for a pad model and applies it to its attached devices at once.
void learn_gamepad_mapping(uint16_t vendor_id, uint16_t product_id, std::string_view text);

// For tests: replaces the backend (null = the platform's) and starts with an empty list and map.
void reset_dinput(std::unique_ptr<DInputBackend> backend);

}  // namespace zrv::input
