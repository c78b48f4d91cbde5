/*
 * Keeps the list of open DirectInput controllers and turns their raw state into XInput-style pads
 * or a raw view. Reads through dinput_read_pad and dinput_read_raw first run a scan, which returns
 * at once until its time is due and otherwise opens new controllers and drops absent ones. A read
 * then polls the device, re-acquires it if needed and converts the state with the mapping stored
 * on the entry. Devices, learned mappings, backend and next scan time share one state object, so a
 * change of mappings also refreshes the entries already open.
 */
#include "input/pads/dinput_devices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "input/pads/input_host.h"

namespace zrv::input {

namespace {

constexpr int64_t kScanWhileEmptyNs = 2000000000;
constexpr int64_t kScanWhileKnownNs = 5000000000;
// Compared with consecutive failures, since one good read sets the counter back to 0.
constexpr int32_t kFailuresBeforeRescan = 121;
// A device that keeps reporting its input lost is given up for this read rather than retried
// forever: the input thread must not hang on a pad that was pulled out.
constexpr int kMaxAcquireAttempts = 3;

struct DInputState {
    std::unique_ptr<DInputBackend> backend = make_platform_dinput_backend();
    std::vector<DInputDevice> devices;
    std::map<std::string, std::string> learned;
    int64_t next_scan_ns = 0;
};

// Never destroyed: at exit the devices are left to the system rather than released in some
// static-destruction order.
DInputState& state() {
    // Created on first use, which is also when the platform backend is made.
    static DInputState* s = new DInputState();
    return *s;
}

void apply_device_mapping(DInputDevice& d) {
    // A learned text for this model wins over its vendor's profile. The text is parsed into the
    // entry, so later changes to the map take effect only when this runs again.
    const auto it = state().learned.find(gamepad_mapping_key(d.vendor_id, d.product_id));
    d.mapping = parse_gamepad_mapping(it != state().learned.end() ? std::string_view(it->second)
                                                                  : std::string_view(profile_mapping_text(d.profile)));
}

bool read_device(DInputDevice& d, RawJoyState* out) {
    *out = RawJoyState{};
    // Negative results are failures; a poll that reports no effect is positive and goes straight
    // on to get_state().
    if (d.device->poll() < 0) {
        int32_t hr = d.device->acquire();
        // Only a lost input is retried, up to three acquires in all counting the one above;
        // another error ends the loop at once. However many attempts are made, the read adds one
        // failure.
        for (int attempt = 1; hr == kDiErrInputLost && attempt < kMaxAcquireAttempts; attempt++) hr = d.device->acquire();
        if (hr < 0) {
            d.failures++;
            return false;
        }
        // The earlier poll failed, so the re-acquired device is polled again before its state is
        // fetched.
        d.device->poll();
    }
    if (!d.device->get_state(out)) {
        d.failures++;
        return false;
    }
    d.failures = 0;
    return true;
}

// UTF-8 of a product name (UTF-16 on Windows, UTF-32 elsewhere), at most max_bytes long and cut
// at a character boundary.
std::string name_to_utf8(const std::wstring& name, size_t max_bytes = std::string::npos) {
    std::string s;
    for (size_t i = 0; i < name.size(); i++) {
        uint32_t c = static_cast<uint32_t>(name[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            // A surrogate pair becomes one code point: D83C DFAE gives 0x10000 + (0x3C << 10) +
            // 0x3AE = 0x1F3AE. The extra i++ skips the low half.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size()) {
                const uint32_t lo = static_cast<uint32_t>(name[i + 1]);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                    i++;
                }
            }
        }
        char buf[4];
        size_t n;
        if (c < 0x80) {
            buf[0] = static_cast<char>(c);
            n = 1;
        } else if (c < 0x800) {
            buf[0] = static_cast<char>(0xC0 | (c >> 6));
            buf[1] = static_cast<char>(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            buf[0] = static_cast<char>(0xE0 | (c >> 12));
            buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (c & 0x3F));
            n = 3;
        } else {
            buf[0] = static_cast<char>(0xF0 | (c >> 18));
            buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[3] = static_cast<char>(0x80 | (c & 0x3F));
            n = 4;
        }
        // Tested before appending, so with a limit of 127 and 126 bytes written a two-byte
        // character is left out whole. Stopping here keeps the result a true prefix of the name.
        if (s.size() + n > max_bytes) break;
        s.append(buf, n);
    }
    return s;
}

}  // namespace

void dinput_force_rescan() { state().next_scan_ns = 0; }

// Works in two passes over one enumeration: unknown instances are opened and appended, then
// entries missing from it are removed. Removal shifts later entries down, so indexes and
// references from dinput_device() hold only until the next scan that changes the list.
void dinput_scan() {
    DInputState& st = state();
    const int64_t now = input_now_ns();
    if (now < st.next_scan_ns) return;
    // Set before the backend is tried, so one that is not ready is asked again after the interval
    // and not on every read. The interval depends on the list as it was before this scan.
    st.next_scan_ns = now + (st.devices.empty() ? kScanWhileEmptyNs : kScanWhileKnownNs);
    if (!st.backend->ready()) return;

    const std::vector<DInputInstance> found = st.backend->enumerate();
    for (const DInputInstance& inst : found) {
        const bool known = std::any_of(st.devices.begin(), st.devices.end(),
                                       [&](const DInputDevice& d) { return d.instance == inst.instance; });
        if (known) continue;
        DInputDevice d;
        d.instance = inst.instance;
        // A product value of 0x1234054C splits into vendor 0x054C and product 0x1234.
        d.vendor_id = static_cast<uint16_t>(inst.product & 0xFFFF);
        d.product_id = static_cast<uint16_t>(inst.product >> 16);
        d.profile = profile_for_vendor(d.vendor_id);
        d.name = inst.name;
        apply_device_mapping(d);
        d.device = st.backend->create(inst);
        // A controller that cannot be opened or configured is not listed, so it still counts as
        // new and is tried again at the next due scan.
        if (!d.device) continue;
        if (!d.device->configure()) continue;  // dropping the entry releases the device
        d.device->setup_axes();
        // The result is not needed here: a device that was not acquired fails its first poll, and
        // read_device() acquires it then.
        d.device->acquire();
        const bool learned = st.learned.count(gamepad_mapping_key(d.vendor_id, d.product_id)) != 0;
        std::printf("[input] controle DirectInput: %s (VID %04X PID %04X, perfil %s%s)\n", name_to_utf8(d.name).c_str(), d.vendor_id,
                    d.product_id, profile_log_name(d.profile), learned ? ", mapa aprendido" : "");
        st.devices.push_back(std::move(d));
    }

    // The index moves on only past a kept entry, because erasing brings the next one into the same
    // place.
    for (size_t i = 0; i < st.devices.size();) {
        DInputDevice& d = st.devices[i];
        const bool present = std::any_of(found.begin(), found.end(),
                                         [&](const DInputInstance& inst) { return inst.instance == d.instance; });
        if (present) {
            i++;
            continue;
        }
        std::printf("[input] controle DirectInput desconectado: %s\n", name_to_utf8(d.name).c_str());
        d.device->unacquire();
        st.devices.erase(st.devices.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

size_t dinput_device_count() { return state().devices.size(); }
// Unlike the read functions, this throws std::out_of_range for an index past the end.
const DInputDevice& dinput_device(size_t index) { return state().devices.at(index); }

bool dinput_read_state(size_t index, RawJoyState* out) {
    if (index >= state().devices.size()) return false;
    return read_device(state().devices[index], out);
}

bool dinput_read_pad(size_t index, XInputGamepad* pad) {
    // Comes before the index check, so the index refers to the list as the scan leaves it.
    dinput_scan();
    DInputState& st = state();
    if (index >= st.devices.size()) return false;
    DInputDevice& d = st.devices[index];
    RawJoyState raw;
    if (!read_device(d, &raw)) {
        // Clearing the time makes the next call scan. The counter is not reset, so while reads
        // keep failing each one asks for another scan, until the device is gone from the list or
        // answers again.
        if (d.failures >= kFailuresBeforeRescan) st.next_scan_ns = 0;
        return false;
    }
    if (pad) *pad = dinput_state_to_pad(raw, d.mapping);
    return true;
}

bool dinput_poll_buttons(PadButtons* held) {
    XInputGamepad pad{};
    if (!dinput_read_pad(0, &pad)) return false;
    if (held) *held = held_buttons(pad);
    return true;
}

bool dinput_read_raw(RawPadState* raw) {
    dinput_scan();
    RawJoyState js;
    if (!dinput_read_state(0, &js)) return false;
    // A null record still scans and reads, which lets a caller ask only whether device 0 answers.
    if (raw == nullptr) return true;
    const DInputDevice& d = state().devices[0];
    std::memset(raw, 0, sizeof *raw);
    raw->pov = 0xFFFFFFFFu;
    raw->vendor_id = d.vendor_id;
    raw->product_id = d.product_id;
    // One byte is held back for the terminator that the copy below includes.
    const std::string name = name_to_utf8(d.name, sizeof raw->name - 1);
    std::memcpy(raw->name, name.c_str(), name.size() + 1);
    for (unsigned b = 0; b < kRawButtonCount; b++) raw->buttons[b] = raw_button_pressed(js, b) ? 1 : 0;
    for (unsigned a = 0; a < kRawAxisCount; a++) raw->axes[a] = raw_axis(js, a);
    raw->pov = js.rgdwPOV[0];
    return true;
}

void set_learned_mappings(const std::map<std::string, std::string>& mappings) {
    DInputState& st = state();
    if (&mappings != &st.learned) st.learned = mappings;
    // The map is replaced as a whole, so an open pad whose key is no longer present returns to its
    // vendor profile here.
    for (DInputDevice& d : st.devices) apply_device_mapping(d);
}

std::string gamepad_mapping_for(uint16_t vendor_id, uint16_t product_id) {
    const auto it = state().learned.find(gamepad_mapping_key(vendor_id, product_id));
    if (it != state().learned.end()) return it->second;
    return profile_mapping_text(profile_for_vendor(vendor_id));
}

void learn_gamepad_mapping(uint16_t vendor_id, uint16_t product_id, std::string_view text) {
    DInputState& st = state();
    // Parsing and formatting again brings the text to one form: "b:1, a:0" is stored as "A:0,B:1".
    st.learned[gamepad_mapping_key(vendor_id, product_id)] = format_gamepad_mapping(parse_gamepad_mapping(text));
    for (DInputDevice& d : st.devices)
        if (d.vendor_id == vendor_id && d.product_id == product_id) apply_device_mapping(d);
}

void reset_dinput(std::unique_ptr<DInputBackend> backend) {
    DInputState& st = state();
    // The pads go before the backend that created them is replaced, so none outlives it.
    st.devices.clear();
    st.learned.clear();
    st.next_scan_ns = 0;
    st.backend = backend ? std::move(backend) : make_platform_dinput_backend();
}

}  // namespace zrv::input
