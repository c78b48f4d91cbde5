#pragma once
// The DirectInput 8 calls the pad list needs, behind a small interface: the Windows body talks to
// DirectInput and Raw Input; elsewhere there is none; tests put fake pads in.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/pads/gamepad_mapping.h"

namespace zrv::input {

// DirectInput result codes the read procedure tells apart.
constexpr int32_t kDiOk = 0;
constexpr int32_t kDiErrInputLost = static_cast<int32_t>(0x8007001Eu);
constexpr int32_t kDiErrNotAcquired = static_cast<int32_t>(0x8007000Cu);

// One enumerated game controller that is not an XInput pad.
struct DInputInstance {
    std::array<uint8_t, 16> instance{};  // guidInstance: identity across scans
    uint32_t product = 0;                // guidProduct.Data1: product id << 16 | vendor id
    std::wstring name;                   // tszProductName
};

// One opened controller.
class DInputPad {
public:
    virtual ~DInputPad() = default;  // releases the device
    // Data format DIJOYSTATE2 and background, non-exclusive cooperation; false when either fails.
    virtual bool configure() = 0;
    // Every axis to the range -32768..32767 with no dead zone.
    virtual void setup_axes() = 0;
    virtual int32_t acquire() = 0;
    virtual void unacquire() = 0;
    virtual int32_t poll() = 0;
    virtual bool get_state(RawJoyState* state) = 0;
};

class DInputBackend {
public:
    virtual ~DInputBackend() = default;
    // Creates the DirectInput interface when there is none yet; false when that fails.
    virtual bool ready() = 0;
    // The attached game controllers, XInput pads left out.
    virtual std::vector<DInputInstance> enumerate() = 0;
    // Opens one controller; null when that fails.
    virtual std::unique_ptr<DInputPad> create(const DInputInstance& instance) = 0;
};

// The platform's backend (DirectInput 8 on Windows; a backend without devices elsewhere).
std::unique_ptr<DInputBackend> make_platform_dinput_backend();

}  // namespace zrv::input
