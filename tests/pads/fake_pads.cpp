/*
 * Stands in for the keyboard, game memory, clock and pads that the pad code reads.
 * use_fake_devices resets the shared host and XInput objects, registers the callbacks below, and
 * gives the pad code a DirectInput backend while the test keeps a plain pointer to it. Tests then
 * change those objects directly, and the next call through a callback or pad handle sees the
 * change. stop_fake_devices takes the backend out again, so a test must not use its pointer
 * afterwards.
 */
#include "tests/pads/fake_pads.h"

#include <algorithm>
#include <cwchar>

#include "common/game_memory.h"
#include "input/pads/control_bindings.h"
#include "input/pads/dinput_devices.h"
#include "input/pads/input_host.h"
#include "input/pads/player_input.h"
#include "input/pads/scheme_judge.h"

namespace zrv::test {

namespace {

bool fake_key_down(int key) { return key >= 0 && key < 256 && fake_host().keys[static_cast<size_t>(key)]; }
uint8_t* fake_rdram() { return fake_host().memory.empty() ? nullptr : fake_host().memory.data(); }
// Returns the time from before the automatic step: with a step of 500000000, the first two reads
// after a reset give 1000000000 and 1500000000. Loops that wait on the clock end without sleeping.
int64_t fake_now() {
    const int64_t now = fake_host().now_ns;
    fake_host().now_ns += fake_host().auto_advance_ns;
    return now;
}

// Failed reads count too, so a reads value of 0 proves that XInput was not asked at all.
uint32_t fake_get_state(uint32_t user, input::XInputState* state) {
    fake_xinput().reads++;
    if (user >= 4 || !fake_xinput().connected[user]) return 1167;  // ERROR_DEVICE_NOT_CONNECTED
    state->Gamepad = fake_xinput().pads[user];
    return 0;
}

// Shares ownership of the pad with the test, so the counters can still be read after the pad code
// has destroyed the handle.
class FakePadHandle final : public input::DInputPad {
public:
    explicit FakePadHandle(std::shared_ptr<FakeDInputPad> pad) : pad_(std::move(pad)) {}
    ~FakePadHandle() override { pad_->releases++; }
    bool configure() override { return pad_->configures; }
    void setup_axes() override {}
    int32_t acquire() override {
        pad_->acquires++;
        return pad_->acquire_result;
    }
    void unacquire() override {}
    int32_t poll() override {
        pad_->polls++;
        return pad_->poll_result;
    }
    bool get_state(input::RawJoyState* state) override {
        if (!pad_->state_ok) return false;
        *state = pad_->state;
        return true;
    }

private:
    std::shared_ptr<FakeDInputPad> pad_;
};

}  // namespace

void FakeHost::store_word(uint32_t addr, uint32_t value) { recomp::store_u32(memory.data(), addr, value); }

FakeHost& fake_host() {
    static FakeHost host;
    return host;
}

FakeXInput& fake_xinput() {
    static FakeXInput x;
    return x;
}

input::XInputGetStateFn fake_xinput_opener(const wchar_t* library) {
    return std::wcscmp(library, L"xinput1_4.dll") == 0 ? fake_get_state : nullptr;
}
input::XInputGetStateFn no_xinput_opener(const wchar_t*) { return nullptr; }

std::shared_ptr<FakeDInputPad> make_fake_dinput_pad(uint16_t vendor, uint16_t product, uint8_t id, const wchar_t* name) {
    auto pad = std::make_shared<FakeDInputPad>();
    pad->instance.instance[0] = id;
    // Product in the high half, vendor in the low half: vendor 057E and product 2009 give
    // 0x2009057E.
    pad->instance.product = (static_cast<uint32_t>(product) << 16) | vendor;
    pad->instance.name = name;
    // All ones is a centred hat; 0 would mean up and press a direction.
    pad->state.rgdwPOV[0] = 0xFFFFFFFFu;
    return pad;
}

std::vector<input::DInputInstance> FakeDInputBackend::enumerate() {
    enumerations++;
    std::vector<input::DInputInstance> out;
    for (const auto& p : pads)
        if (p->attached) out.push_back(p->instance);
    return out;
}

std::unique_ptr<input::DInputPad> FakeDInputBackend::create(const input::DInputInstance& instance) {
    // Only the instance id is compared, so pads in one test need different ids or the first match
    // is opened for both.
    for (const auto& p : pads)
        if (p->instance.instance == instance.instance) return std::make_unique<FakePadHandle>(p);
    return nullptr;
}

FakeDInputBackend* use_fake_devices(unsigned scheme, bool xinput) {
    fake_host() = FakeHost{};
    fake_xinput() = FakeXInput{};
    input::set_input_host({fake_key_down, fake_rdram, fake_now});
    input::reset_xinput_loader(xinput ? fake_xinput_opener : no_xinput_opener);
    input::load_xinput(false);
    auto backend = std::make_unique<FakeDInputBackend>();
    // Taken before the move, which leaves backend null.
    FakeDInputBackend* raw = backend.get();
    input::reset_dinput(std::move(backend));
    input::reset_scheme_judge();
    input::reset_player_input();
    shell::Settings settings;
    settings.control_scheme = static_cast<int32_t>(scheme);
    input::apply_control_bindings(settings);
    return raw;
}

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

void stop_fake_devices() {
    input::reset_dinput(nullptr);
    input::reset_xinput_loader(nullptr);
    input::set_input_host({});
}

}  // namespace zrv::test
