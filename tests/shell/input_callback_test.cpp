/*
 * Drives the shell's input callback with fake devices and a fake clock, and checks the buttons,
 * stick, device info, memory pokes and log lines that come out. Each test that reads input parses
 * options, installs its device functions and clock, then sets the time by hand before a read, so
 * results depend on chosen seconds and not on real time. The work happens in child processes
 * because options, devices, clock and memory pointer are process-wide. Log lines are checked
 * afterwards in the parent, from the child's output.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/game_memory.h"
#include "input/pads/xinput_loader.h"
#include "input/pak/pak_image.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/log_clock.h"
#include "shell/host_counters.h"
#include "shell/input_callback.h"
#include "shell/options.h"
#include "shell/timed_input.h"
#include "tests/kit/child_process.h"
#include "tests/shell/shell_test_util.h"
#include "tests/kit/game_memory_fixture.h"

namespace {

// The time source handed to the log clock. Script steps, pokes and log stamps follow it, so a test
// moves time by assigning to it before the next read.
double fixed_time = 0;
double fixed_clock() { return fixed_time; }

zrv::input::PadState fake_player1() {
    zrv::input::PadState s;
    s.buttons = 0x2000;  // Z
    s.stick_x = 0.3f;
    s.valid = 1;
    return s;
}

// Shifting by port - 1 gives each port from 1 up its own bit: port 1 yields 0x0010, port 2 would
// yield 0x0020. A read that polled the wrong port would therefore show a different button.
zrv::input::PadState fake_player(int port) {
    zrv::input::PadState s;
    s.buttons = static_cast<uint16_t>(0x0010 << (port - 1));  // R on port 1
    return s;
}

struct Read {
    bool present;
    uint16_t buttons;
    float x;
    float y;
};

// The outputs start at values no test expects as input, so a callback that leaves them alone can
// be told from one that writes zeros.
Read read_port(int port) {
    Read r{false, 0xEEEE, -9.0f, -9.0f};
    r.present = zrv::shell::get_input(port, &r.buttons, &r.x, &r.y);
    return r;
}


}  // namespace

TEST(InputCallback, MergesScriptAutopressAndDevicesAndAppliesPokesOnceMemoryExists) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        // Port 0: A with the stick up-right from t = 1 for 10 s; port 1: B with the stick left.
        zrv::test::parse_options({"--players", "2", "--play", "--autopress", "--script", "1:A:10:0:0.5:0.5;1:B:10:0:-1:0:1", "--poke",
                    "2:80100000:CAFE"});
        zrv::shell::set_input_devices({fake_player1, fake_player});
        n64os::set_log_clock_source(fixed_clock);

        // The poke was due at 2 s, but rdram_base_ptr is still null. It has to stay pending rather
        // than be dropped, which the read at 7 s below relies on.
        fixed_time = 3.0;  // due poke, but no game memory yet
        Read p0 = read_port(0);
        EXPECT_TRUE(p0.present);
        // 0x8000 is the script's A and 0x2000 the device's Z. The automatic part is asked from the
        // same function at the same second, so the test doesn't depend on its pattern.
        EXPECT_EQ(p0.buttons, 0x8000 | 0x2000 | zrv::shell::autopress_buttons(3.0));
        EXPECT_FLOAT_EQ(p0.x, 0.3f);  // the device's stick is off centre: it replaces the script's
        EXPECT_FLOAT_EQ(p0.y, 0.0f);
        EXPECT_EQ(zrv::shell::player1_buttons.load(), p0.buttons);

        Read p1 = read_port(1);
        EXPECT_TRUE(p1.present);
        EXPECT_EQ(p1.buttons, 0x4000 | 0x0010);  // no automatic presses on port 1
        EXPECT_FLOAT_EQ(p1.x, -1.0f);            // centred device: the script's stick stays
        EXPECT_FLOAT_EQ(p1.y, 0.0f);

        for (int port : {2, 3, -1, 4}) {
            const Read none = read_port(port);
            EXPECT_FALSE(none.present) << port;
            EXPECT_EQ(none.buttons, 0xEEEE) << "outputs untouched";
            EXPECT_EQ(zrv::shell::get_device_info(port), 0u) << port;
        }
        EXPECT_EQ(zrv::shell::get_device_info(0), 1u);  // no pak loaded
        EXPECT_EQ(zrv::shell::get_device_info(1), 1u);

        // From here the shell sees game memory. The poke is applied by the next port 0 read, so
        // its log line carries 7.00, the time of applying, and not the 2 s it was due.
        zrv::shell::rdram_base_ptr = mem.rdram();
        fixed_time = 7.0;
        read_port(1);  // only port 0's reads apply pokes
        EXPECT_EQ(recomp::load_u32(mem.rdram(), 0x80100000u), 0u);
        read_port(0);
        EXPECT_EQ(recomp::load_u32(mem.rdram(), 0x80100000u), 0xCAFEu);
        // Clearing the word makes a second application visible: if the poke ran again, 0xCAFE
        // would come back.
        recomp::store_u32(mem.rdram(), 0x80100000u, 0);
        read_port(0);  // once only
        EXPECT_EQ(recomp::load_u32(mem.rdram(), 0x80100000u), 0u);

        fixed_time = 20.0;  // script over: the device alone
        p0 = read_port(0);
        // The mask keeps A and B, the two buttons the script uses. At 20 s both entries, 1 s plus
        // 10 s, have ended, so just the automatic presses may still set these bits.
        EXPECT_EQ(p0.buttons & 0xC000, zrv::shell::autopress_buttons(20.0) & 0xC000);
        EXPECT_EQ(p0.buttons & 0x2000, 0x2000);
        // mem is a local of this function, so the global pointer is cleared before the memory goes
        // away.
        zrv::shell::rdram_base_ptr = nullptr;
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    EXPECT_EQ(r.exit_code, 0) << out;
    EXPECT_NE(out.find("[poke    7.00s] 0x80100000 <- 0x0000CAFE"), std::string::npos) << out;
}

TEST(InputCallback, HeadlessRunsTouchNoDevice) {
    auto r = zrv::test::run_in_child([] {
        // Without --play the fake devices must not be merged. If they were, Z (0x2000) would join
        // the buttons and the stick would read 0.3 across instead of the script's 0 and 1.
        zrv::test::parse_options({"--script", "0:A:5:0:0:1"});
        zrv::shell::set_input_devices({fake_player1, fake_player});
        n64os::set_log_clock_source(fixed_clock);
        fixed_time = 1.0;
        const Read p0 = read_port(0);
        EXPECT_TRUE(p0.present);
        EXPECT_EQ(p0.buttons, 0x8000);
        EXPECT_FLOAT_EQ(p0.x, 0.0f);
        EXPECT_FLOAT_EQ(p0.y, 1.0f);
        EXPECT_FALSE(read_port(1).present);  // one player by default
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    EXPECT_EQ(r.exit_code, 0) << out;
}

namespace {

// Global so that the plain device function below can return whatever the test last assigned.
zrv::input::PadState scripted_device;
zrv::input::PadState device_player1() { return scripted_device; }
zrv::input::PadState device_player(int) { return zrv::input::PadState{}; }

}  // namespace

TEST(InputCallback, InputLogPrintsDeviceChangesOnly) {
    auto r = zrv::test::run_in_child([] {
        n64os::host::set_env("ZRV_INPUTLOG", "");
        zrv::input::input_init();
        // The scripted B is held through every read here. Were it logged, the lines would show
        // 4000 mixed into the device's buttons.
        zrv::test::parse_options({"--play", "--script", "0:B:100"});
        zrv::shell::set_input_devices({device_player1, device_player});
        n64os::set_log_clock_source(fixed_clock);
        uint16_t buttons;
        float x, y;
        fixed_time = 1.0;
        scripted_device = {};
        zrv::shell::get_input(0, &buttons, &x, &y);  // nothing held, centred: nothing printed
        fixed_time = 2.0;
        scripted_device.buttons = 0x8000;  // A on the keyboard
        zrv::shell::get_input(0, &buttons, &x, &y);
        fixed_time = 3.0;
        scripted_device.buttons = 0;
        zrv::shell::get_input(0, &buttons, &x, &y);
        fixed_time = 4.0;
        // Same button as at 2 s, but with valid set to 1, which adds the [controle] mark to the
        // line. The release at 3 s makes this a change again.
        scripted_device = {0x8000, 0.0f, 0.0f, 1};  // A on a pad
        zrv::shell::get_input(0, &buttons, &x, &y);
        fixed_time = 5.0;
        // Buttons are unchanged and the stick has moved just 0.2 from the last printed position,
        // which is too little for a new line.
        scripted_device = {0x8000, 0.2f, 0.0f, 1};  // the stick moves by 0.2 only
        zrv::shell::get_input(0, &buttons, &x, &y);
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    EXPECT_EQ(r.exit_code, 0) << out;
    // Scripted buttons are not printed, only the device's.
    EXPECT_NE(out.find("[input    2.00s] botoes=8000 analogico=(0.00, 0.00)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[input    3.00s] botoes=0000 analogico=(0.00, 0.00)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[input    4.00s] botoes=8000 analogico=(0.00, 0.00) [controle]\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("[input    1.00s]"), std::string::npos) << out;
    EXPECT_EQ(out.find("[input    5.00s]"), std::string::npos) << out;
}

TEST(InputCallback, PortZeroReportsTheControllerPakWhileOneIsLoaded) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::parse_options({"--players", "4"});
        if (zrv::shell::get_device_info(0) != 1u) return 2;
        zrv::pak::pak_available = 1;
        // The low word says a controller is present and the high word is 2 while a pak is loaded.
        // Port 3 stays at 1, so the pak belongs to port 0 alone.
        if (zrv::shell::get_device_info(0) != ((2ull << 32) | 1u)) return 3;
        if (zrv::shell::get_device_info(3) != 1u) return 4;
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
