/*
 * Polls DirectInput pads about every 8 ms for a set time and prints a pad only when it differs
 * from what was last printed for it. Each pass scans for devices, reads the raw state of up to
 * eight and compares it with the stored copy; a difference replaces the copy and prints the raw
 * values beside the result of the pad's mapping.
 */
#include "input/pads/joytest.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "input/pads/dinput_devices.h"
#include "input/pads/input_host.h"

namespace zrv::input {

namespace {

constexpr size_t kShownDevices = 8;
constexpr int32_t kAxisNoise = 4000;

// Axes are compared with the last printed state, not the last read, so slow drift adds up until it
// shows: from 0, 4000 stays silent and 4001 prints.
bool same_state(const RawJoyState& a, const RawJoyState& b) {
    const int32_t axes_a[] = {a.lX, a.lY, a.lZ, a.lRz, a.lRx, a.lRy};
    const int32_t axes_b[] = {b.lX, b.lY, b.lZ, b.lRz, b.lRx, b.lRy};
    // Widened first, since the difference of two int32_t values can overflow.
    for (int i = 0; i < 6; i++)
        if (std::llabs(static_cast<long long>(axes_a[i]) - axes_b[i]) > kAxisNoise) return false;
    if (a.rgdwPOV[0] != b.rgdwPOV[0]) return false;
    for (unsigned n = 0; n < kRawButtonCount; n++)
        if (raw_button_pressed(a, n) != raw_button_pressed(b, n)) return false;
    return true;
}

void print_state(size_t index, const DInputDevice& d, const RawJoyState& s) {
    std::printf("[joytest] #%zu VID %04X PID %04X  X=%6ld Y=%6ld Z=%6ld Rz=%6ld Rx=%6ld Ry=%6ld POV=%5lu botoes:", index,
                d.vendor_id, d.product_id, static_cast<long>(s.lX), static_cast<long>(s.lY), static_cast<long>(s.lZ),
                static_cast<long>(s.lRz), static_cast<long>(s.lRx), static_cast<long>(s.lRy),
                static_cast<unsigned long>(s.rgdwPOV[0]));
    for (unsigned n = 0; n < kRawButtonCount; n++)
        if (raw_button_pressed(s, n)) std::printf(" %d", static_cast<int>(n));
    const XInputGamepad pad = dinput_state_to_pad(s, d.mapping);
    std::printf("  => xinput=0x%04X lt=%u rt=%u\n", pad.wButtons, pad.bLeftTrigger, pad.bRightTrigger);
}

}  // namespace

void joytest(int seconds) {
    std::printf("[joytest] procurando controles DirectInput (nao-XInput)... aperte botoes e mexa nos analogicos por %d s\n",
                seconds);
    dinput_force_rescan();
    dinput_scan();
    if (dinput_device_count() == 0)
        std::printf("[joytest] nenhum controle DirectInput encontrado (controles Xbox/XInput nao aparecem aqui)\n");

    // All zero, so a pad whose hat rests centred (0xFFFF in the low bits) prints on its first
    // read.
    RawJoyState previous[kShownDevices] = {};
    const int64_t start = input_now_ns();
    // Widened before multiplying: 3 s is already 3000000000 ns, too large for a 32-bit int.
    const int64_t duration = static_cast<int64_t>(seconds) * 1000000000;
    while (input_now_ns() - start < duration) {
        dinput_scan();
        for (size_t i = 0; i < dinput_device_count() && i < kShownDevices; i++) {
            RawJoyState s;
            if (!dinput_read_state(i, &s)) continue;
            if (same_state(s, previous[i])) continue;
            previous[i] = s;
            print_state(i, dinput_device(i), s);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    std::printf("[joytest] fim\n");
}

}  // namespace zrv::input
