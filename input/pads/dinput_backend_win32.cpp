// DirectInput 8 and Raw Input behind the pad list's backend interface.
#include <windows.h>
// Must precede dinput.h, which selects its interface declarations from this value.
#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>

#include <cstring>
#include <vector>

#include "input/pads/dinput_backend.h"

namespace zrv::input {

namespace {

constexpr UINT kRawInputError = static_cast<UINT>(-1);

// XInput pads also show up as DirectInput game controllers; XInput reads them, so they are left
// out here. Their raw-input device path carries "IG_".
bool is_xinput_pad(DWORD product_data1) {
    // The usual two-step query: a null buffer yields the count, then the second call fills a list
    // of that size. When either call fails the answer is false, so the controller stays in the
    // DirectInput list.
    UINT count = 0;
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) == kRawInputError || count == 0) return false;
    std::vector<RAWINPUTDEVICELIST> list(count);
    // The list can change between the two calls, so the loop below runs to the number actually
    // returned and not to the size asked for.
    const UINT listed = GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST));
    if (listed == kRawInputError) return false;
    for (UINT i = 0; i < listed; i++) {
        if (list[i].dwType != RIM_TYPEHID) continue;
        RID_DEVICE_INFO info{};
        info.cbSize = sizeof info;
        UINT size = sizeof info;
        if (GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICEINFO, &info, &size) == kRawInputError) continue;
        if (info.dwType != RIM_TYPEHID) continue;
        // Same packing as guidProduct.Data1: product 0x1234 of vendor 0x054C compares as
        // 0x1234054C. The match is by model, not by single unit.
        if (((info.hid.dwProductId << 16) | info.hid.dwVendorId) != product_data1) continue;
        // Zeroed first and searched only when the call filled it: a failed call leaves no stale text.
        char name[512] = {};
        // For RIDI_DEVICENAME the length counts characters, which equals bytes in the ANSI call.
        UINT length = sizeof name;
        const UINT copied = GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICENAME, name, &length);
        if (copied == kRawInputError || copied == 0) continue;
        name[sizeof name - 1] = '\0';
        // One model can appear as several HID entries, so an entry without the marker does not end
        // the search.
        if (std::strstr(name, "IG_") != nullptr) return true;
    }
    return false;
}

// The context is the vector that enumerate() passes in. Each kept record is copied by value so
// that it can be used after EnumDevices returns, and enumeration continues after a skipped pad so
// that later controllers are still seen.
BOOL CALLBACK dinput_enum_device(LPCDIDEVICEINSTANCEW instance, LPVOID context) {
    if (!is_xinput_pad(instance->guidProduct.Data1))
        static_cast<std::vector<DIDEVICEINSTANCEW>*>(context)->push_back(*instance);
    return DIENUM_CONTINUE;
}

// Runs once per axis object. DIPH_BYID with the object's own dwType aims both properties at that
// axis alone; dwSize covers the whole structure and dwHeaderSize only its header, as SetProperty
// requires. The fixed range is what the stick and trigger conversions rely on: it fits int16_t,
// and adding 32768 gives 0..65535.
BOOL CALLBACK dinput_setup_axis(LPCDIDEVICEOBJECTINSTANCEW object, LPVOID context) {
    auto* device = static_cast<IDirectInputDevice8W*>(context);
    DIPROPRANGE range{};
    range.diph.dwSize = sizeof range;
    range.diph.dwHeaderSize = sizeof range.diph;
    range.diph.dwHow = DIPH_BYID;
    range.diph.dwObj = object->dwType;
    range.lMin = -32768;
    range.lMax = 32767;
    device->SetProperty(DIPROP_RANGE, &range.diph);
    DIPROPDWORD dead{};
    dead.diph.dwSize = sizeof dead;
    dead.diph.dwHeaderSize = sizeof dead.diph;
    dead.diph.dwHow = DIPH_BYID;
    dead.diph.dwObj = object->dwType;
    dead.dwData = 0;
    device->SetProperty(DIPROP_DEADZONE, &dead.diph);
    return DIENUM_CONTINUE;
}

// Owns one reference to the device and gives it back in the destructor, so the pointer must not be
// null and must not be released by anyone else. Format and axis properties have to be set before
// the device is acquired.
class DirectInputPad final : public DInputPad {
public:
    explicit DirectInputPad(IDirectInputDevice8W* device) : device_(device) {}
    ~DirectInputPad() override { device_->Release(); }

    bool configure() override {
        // This format describes DIJOYSTATE2, the structure get_state() asks for; the two have to
        // change together.
        if (FAILED(device_->SetDataFormat(&c_dfDIJoystick2))) return false;
        // Background and non-exclusive: the pad is read whatever window has the focus.
        return SUCCEEDED(device_->SetCooperativeLevel(GetDesktopWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE));
    }
    void setup_axes() override { device_->EnumObjects(dinput_setup_axis, device_, DIDFT_AXIS); }
    int32_t acquire() override { return static_cast<int32_t>(device_->Acquire()); }
    void unacquire() override { device_->Unacquire(); }
    int32_t poll() override { return static_cast<int32_t>(device_->Poll()); }

    bool get_state(RawJoyState* state) override {
        // Read into a local first, so *state keeps its content when the call fails.
        DIJOYSTATE2 js{};
        if (FAILED(device_->GetDeviceState(sizeof js, &js))) return false;
        state->lX = js.lX;
        state->lY = js.lY;
        state->lZ = js.lZ;
        state->lRx = js.lRx;
        state->lRy = js.lRy;
        state->lRz = js.lRz;
        state->rglSlider[0] = js.rglSlider[0];
        state->rglSlider[1] = js.rglSlider[1];
        for (int i = 0; i < 4; i++) state->rgdwPOV[i] = js.rgdwPOV[i];
        // Keeps the memcpy within both button arrays should either size change.
        static_assert(sizeof state->rgbButtons == sizeof js.rgbButtons);
        std::memcpy(state->rgbButtons, js.rgbButtons, sizeof js.rgbButtons);
        return true;
    }

private:
    IDirectInputDevice8W* device_;
};

class DirectInputBackend final : public DInputBackend {
public:
    // The interface lives as long as the process: never released.
    bool ready() override {
        // Repeated calls reuse the interface; after a failure the pointer is still null, so the
        // next call tries again.
        if (direct_input_ != nullptr) return true;
        void* created = nullptr;
        if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W, &created, nullptr)))
            return false;
        direct_input_ = static_cast<IDirectInput8W*>(created);
        return direct_input_ != nullptr;
    }

    std::vector<DInputInstance> enumerate() override {
        std::vector<DIDEVICEINSTANCEW> found;
        direct_input_->EnumDevices(DI8DEVCLASS_GAMECTRL, dinput_enum_device, &found, DIEDFL_ATTACHEDONLY);
        std::vector<DInputInstance> out;
        for (const DIDEVICEINSTANCEW& d : found) {
            DInputInstance inst;
            static_assert(sizeof(GUID) == 16);
            // The GUID is kept as plain bytes so that code without Windows headers can compare it
            // between scans; create() turns the same bytes back into a GUID.
            std::memcpy(inst.instance.data(), &d.guidInstance, 16);
            inst.product = d.guidProduct.Data1;
            inst.name = d.tszProductName;
            out.push_back(std::move(inst));
        }
        return out;
    }

    std::unique_ptr<DInputPad> create(const DInputInstance& instance) override {
        GUID guid;
        std::memcpy(&guid, instance.instance.data(), 16);
        IDirectInputDevice8W* device = nullptr;
        // On success the new reference passes to the DirectInputPad, whose destructor releases it.
        if (FAILED(direct_input_->CreateDevice(guid, &device, nullptr)) || device == nullptr) return nullptr;
        return std::make_unique<DirectInputPad>(device);
    }

private:
    // Null until ready() succeeds. enumerate() and create() use it unchecked, so ready() must have
    // returned true before either is called.
    IDirectInput8W* direct_input_ = nullptr;
};

}  // namespace

std::unique_ptr<DInputBackend> make_platform_dinput_backend() { return std::make_unique<DirectInputBackend>(); }

}  // namespace zrv::input
