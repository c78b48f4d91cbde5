#pragma once
// Fake devices for the pad tests: a keyboard, game memory and a clock under the test's control,
// XInput pads by user index, and DirectInput pads behind a fake backend.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/pads/dinput_backend.h"
#include "input/pads/pad_types.h"
#include "input/pads/xinput_loader.h"

namespace zrv::test {

// The host the pad code sees: held keys, an optional game memory, a clock that only moves when told.
struct FakeHost {
    std::array<bool, 256> keys{};
    std::vector<uint8_t> memory;  // game memory from 0x80000000, empty = game not started
    int64_t now_ns = 1000000000;
    int64_t auto_advance_ns = 0;  // added after every clock read (for loops that wait on the clock)

    void press(int key) { keys[static_cast<size_t>(key)] = true; }
    void release(int key) { keys[static_cast<size_t>(key)] = false; }
    void advance_ms(double ms) { now_ns += static_cast<int64_t>(ms * 1e6); }
    void start_game() { memory.assign(0x100000, 0); }
    void store_word(uint32_t addr, uint32_t value);
};
FakeHost& fake_host();

// XInput users 0 to 3.
struct FakeXInput {
    std::array<bool, 4> connected{};
    std::array<input::XInputGamepad, 4> pads{};
    int reads = 0;
};
FakeXInput& fake_xinput();
// An opener under which only the named library offers XInputGetState (the fake one).
input::XInputGetStateFn fake_xinput_opener(const wchar_t* library);
input::XInputGetStateFn no_xinput_opener(const wchar_t* library);

// One fake DirectInput pad, shared between the test and the backend.
struct FakeDInputPad {
    input::DInputInstance instance;
    bool configures = true;
    int32_t poll_result = input::kDiOk;
    int32_t acquire_result = input::kDiOk;
    bool state_ok = true;
    input::RawJoyState state;
    int acquires = 0;
    int polls = 0;
    int releases = 0;
    bool attached = true;
};
std::shared_ptr<FakeDInputPad> make_fake_dinput_pad(uint16_t vendor, uint16_t product, uint8_t id, const wchar_t* name = L"Pad");

struct FakeDInputBackend final : input::DInputBackend {
    std::vector<std::shared_ptr<FakeDInputPad>> pads;
    bool available = true;
    int enumerations = 0;
    bool ready() override { return available; }
    std::vector<input::DInputInstance> enumerate() override;
    std::unique_ptr<input::DInputPad> create(const input::DInputInstance& instance) override;
};

// Puts the whole pad code on fakes with a fresh state: default bindings with the given scheme,
// the fake XInput (nothing connected) and the given DirectInput backend (null: none). Returns the
// backend for the test to fill.
FakeDInputBackend* use_fake_devices(unsigned scheme = input::kSchemeClassic, bool xinput = true);
// Back to the real host.
void stop_fake_devices();

// A child's output with Windows line ends made plain.
std::string without_cr(std::string text);

}  // namespace zrv::test
